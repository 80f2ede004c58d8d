/*
 * Feeds .prc texts to the procedural texture engine and checks the instances it makes, the
 * messages it leaves on bad input and the frames it animates. The procedure used throughout is
 * Contador, whose calls are recorded in Calls(), so each test can compare creates, destroys and
 * animates with the engine's own tables and with the textures' reference counts. The animation
 * tests keep a fixed order: textures are marked as drawn in a render, then the engine is stepped.
 * Switches sit in global queues outside the engine, so they can be queued before one exists.
 */
#include "ProcTestSupport.h"
#include "Procedurals/ProcTypes.h"

#include <string>

using proctest::Calls;
using proctest::CriticalErrors;
using proctest::ErrorTrail;
using proctest::MarkDrawn;
using proctest::NextRender;
using proctest::PrcFile;
using proctest::ProcFixture;

namespace {

// Compared as a whole with the recorded critical errors, so the final line end is part of the
// expected text.
const char* const kSyntaxError = "[ERROR] Procesando el fichero .prc de este nivel.\n";
const char* const kSyntaxLog = "Revisa la sintaxis del contenido del fichero .prc de este nivel.";

using ProcEngineRead = ProcFixture;
using ProcEngineAnimate = ProcFixture;

// The keyword matches in any case and in the middle of a line, and its brace may come on a later
// line. An entry behind other words on its line is ignored, yet one that follows a closing
// parenthesis counts, which is how "wbm: agua Contador" becomes the third instance. Whatever comes
// after the closing brace is not read.
TEST_F(ProcEngineRead, EntriesAreCutOutOfAnyLayoutOfTheBlock)
{
    ASSERT_NE(Read("Texturas animadas del nivel: PROCEDURALS texto\n"
                   "otra cosa {\n"
                   "  un comentario wbm: FUEGO Contador(no)\n"
                   "\tWbM:  fuego\tcontador(pow, 1 (2) 3)\n"
                   "wbn: AGUA Contador  \n"
                   "   (varias\n"
                   "lineas) wbm: agua Contador\n"
                   "wbm: FUEGO Contador\n"
                   "} wbm: FUEGO Contador(no)\n"
                   "wbm: FUEGO Contador(no)\n"),
              nullptr);
    EXPECT_TRUE(CriticalErrors().empty());
    ASSERT_EQ(engine->instanceCount, 4);
    // Only the outermost parentheses are stripped, and a line break inside them is kept. The last
    // two entries have no parentheses and hand over an empty text.
    EXPECT_EQ(Calls().params, (std::vector<std::string>{"pow, 1 (2) 3", "varias\nlineas", "", ""}));
    const veBitmap* bitmaps[] = {fire, water, water, fire};
    // The second entry is the one written with wbn, which makes an instance that starts switched
    // off.
    const int active[] = {1, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(engine->instances[i].bitmap, bitmaps[i]) << i;
        EXPECT_EQ(engine->instances[i].active, active[i]) << i;
    }
    EXPECT_EQ(engine->typeCount, 1) << "a descriptor of another version is refused";
    EXPECT_EQ(engine->types[0].useCount, 4);
    // Two of the four instances use the fire, and each holds two references: 2 x 2 = 4 above the
    // starting count.
    EXPECT_EQ(fire->references, fireRefs + 2 + 2) << "the engine's and the procedure's of each";
}

// A text without the keyword is no error: the engine exists but is empty. "procedural" lacks the
// final s, so its block is not taken for one.
TEST_F(ProcEngineRead, FilesWithoutProceduresGiveAnEngineWithoutInstances)
{
    for (const char* text : {"", "nada de nada\n", "procedural {\nwbm: FUEGO Contador\n}\n"}) {
        ErrorTrail trail;
        ASSERT_NE(Read(text), nullptr) << text;
        EXPECT_EQ(engine->instanceCount, 0) << text;
        EXPECT_FALSE(trail.Added()) << text;
        ProcEng_Destroy(&engine);
    }
    // A null file counts as a level without procedures.
    engine = ProcEng_Create(world, nullptr);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->instanceCount, 0);
    EXPECT_TRUE(CriticalErrors().empty());
}

TEST_F(ProcEngineRead, AClosingBraceAtTheEndOfTheFileNeedsNoLineEnd)
{
    ASSERT_NE(Read("procedurals\r\n{\r\nwbm: FUEGO Contador(a)\r\n}"), nullptr);
    EXPECT_EQ(engine->instanceCount, 1);
    EXPECT_TRUE(CriticalErrors().empty());
}

TEST_F(ProcEngineRead, SyntaxFailuresLeaveTheLogLineAndEndTheProgram)
{
    // Both lengths are chosen to overflow: 1100 characters for the line buffer and 4100 for the
    // parameter buffer. Either must end as a syntax failure, not as a text cut short.
    const std::string longLine(1100, 'x');
    const std::string longParams = "procedurals {\nwbm: FUEGO Contador(" + std::string(4100, 'p') + ")\n}\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no opening brace", "procedurals\nwbm: FUEGO Contador\n}\n"},
        {"nothing after the brace", "procedurals {   \n\n"},
        {"a block never closed", "procedurals {\nwbm: FUEGO Contador(a)\n"},
        {"parameters never closed", "procedurals {\nwbm: FUEGO Contador(a (b)\n}\n"},
        {"a line longer than the reader's buffer", "procedurals {\n" + longLine + "\n}\n"},
        {"parameters longer than their buffer", longParams},
    };
    for (const auto& c : cases) {
        CriticalErrors().clear();
        // The recorder starts anew for each case, so the create and destroy counts compared below
        // belong to that case alone.
        Calls() = proctest::Recorder{};
        ErrorTrail trail;
        EXPECT_EQ(Read(c.text), nullptr) << c.what;
        EXPECT_EQ(CriticalErrors(), std::vector<std::string>{kSyntaxError}) << c.what;
        EXPECT_TRUE(trail.Has(kSyntaxLog)) << c.what;
        EXPECT_TRUE(trail.Names("proceng")) << c.what;
        // Equal counts show that a failed read leaves no instance behind, however many entries
        // were accepted before the error.
        EXPECT_EQ(Calls().creates, Calls().destroys) << c.what;
    }
    EXPECT_EQ(fire->references, fireRefs) << "instances made before the failure are destroyed";
}

// The first entry is good and already has its instance when LAVA is looked up, so the failure has
// to undo it: one create, one destroy, and the fire's count back at its start.
TEST_F(ProcEngineRead, AMissingTextureEndsTheProgramNamingIt)
{
    EXPECT_EQ(Read("procedurals {\nwbm: FUEGO Contador\nwbm: LAVA Contador(x)\n}\n"), nullptr);
    EXPECT_EQ(CriticalErrors(),
              std::vector<std::string>{
                  "[ERROR] Procesando el fichero .prc de este nivel. La textura 'LAVA' no existe en el nivel.\n"});
    EXPECT_EQ(Calls().creates, 1);
    EXPECT_EQ(Calls().destroys, 1);
    EXPECT_EQ(fire->references, fireRefs);
}

// The two messages name the procedure differently. The critical error repeats the spelling of the
// level's file, while the log uses the descriptor's name once one is found: "contador" in the file
// gives 'Contador' in the log.
TEST_F(ProcEngineRead, AProcedureThatCannotBeAddedEndsTheProgramWithItsReason)
{
    const struct {
        const char* what;
        bool refuse;
        bool clear;
        const char* procedure;
        const char* log;
    } cases[] = {
        {"unknown", false, false, "Humo", "Procedimiento 'Humo' no disponible en el sistema."},
        {"refused by create", true, false, "contador", "Procedimiento 'Contador' inv\xE1lido."},
        {"no bitmap left", false, true, "Contador", "Texturas inv\xE1lidas del procedimiento 'Contador'."},
    };
    // Fetched while the record still points at the water, because one case empties that pointer
    // and it must be restored afterwards.
    veWBitmapRecord* slot = veWorld_FindBitmapRecord(world, water);
    for (const auto& c : cases) {
        CriticalErrors().clear();
        Calls() = proctest::Recorder{};
        // The flags are set after the recorder is replaced, since the replacement would wipe them.
        Calls().refuseCreate = c.refuse;
        Calls().clearBitmap = c.clear;
        ErrorTrail trail;
        EXPECT_EQ(Read(std::string("procedurals {\nwbm: AGUA ") + c.procedure + "(1)\n}\n"), nullptr) << c.what;
        // The literal is split after \xF1 because the letters "ad" that follow are hexadecimal
        // digits and would be read as part of the escape.
        EXPECT_EQ(CriticalErrors(),
                  std::vector<std::string>{std::string("[ERROR] Procesando el fichero .prc de este nivel. No se ha "
                                                       "podido a\xF1" "adir el procedimiento '") +
                                           c.procedure + "' para la textura 'AGUA' del nivel.\n"})
            << c.what;
        EXPECT_TRUE(trail.Has(c.log)) << c.what;
        // A refused create is counted but yields nothing to destroy, so that case ends with one
        // create more than destroys.
        EXPECT_EQ(Calls().creates, Calls().destroys + (c.refuse ? 1 : 0)) << c.what;
        // The cleared slot is the world's own: put its texture back.
        if (c.clear)
            slot->bitmap = water;
    }
    EXPECT_EQ(water->references, waterRefs);
}

// The 255th instance is accepted and the 256th ends the load. The one over the limit names the
// water, so the error can be told apart from the fire entries before it.
TEST_F(ProcEngineRead, TheEngineHoldsAtMost255Instances)
{
    std::string text = "procedurals {\n";
    for (int i = 0; i < 255; ++i)
        text += "wbm: FUEGO Contador\n";
    ASSERT_NE(Read(text + "}\n"), nullptr);
    EXPECT_EQ(engine->instanceCount, 255);
    ProcEng_Destroy(&engine);

    ErrorTrail trail;
    EXPECT_EQ(Read(text + "wbm: AGUA Contador\n}\n"), nullptr);
    EXPECT_TRUE(trail.Has("Alcanzado el n\xFAmero m\xE1ximo de procedimientos."));
    ASSERT_EQ(CriticalErrors().size(), 1u);
    EXPECT_NE(CriticalErrors()[0].find("'Contador' para la textura 'AGUA'"), std::string::npos);
    // All 255 fire instances of the failed load have given back their references.
    EXPECT_EQ(fire->references, fireRefs);
}

TEST_F(ProcEngineRead, TextHelpersPutTheFileBackWhenTheyFindNothing)
{
    PrcFile prc("  abcPROCedurals  ");
    uint32_t at = 0;
    ASSERT_EQ(ProcEng_FindKeyword(prc.file, "procedurals"), 1);
    ASSERT_EQ(veVfs_Tell(prc.file, &at), 1);
    // Two blanks, "abc" and the eleven letters of the keyword: 2 + 3 + 11 = 16, the place just
    // after the match.
    EXPECT_EQ(at, 16u);
    EXPECT_EQ(ProcEng_SkipSpace(prc.file), 0);
    EXPECT_EQ(ProcEng_FindKeyword(prc.file, "x"), 0);
    EXPECT_EQ(ProcEng_FindKeyword(prc.file, ""), 0);
    ASSERT_EQ(veVfs_Tell(prc.file, &at), 1);
    // Only blanks remain after 16, so the three calls above fail, and the position shows that they
    // undid whatever they read.
    EXPECT_EQ(at, 16u);

    PrcFile params(" \n ((a)(b)) c");
    char out[16];
    ASSERT_EQ(ProcEng_ReadParams(params.file, out, sizeof out), 1);
    EXPECT_STREQ(out, "(a)(b)");
    ASSERT_EQ(ProcEng_ReadParams(params.file, out, sizeof out), 1);
    EXPECT_STREQ(out, "") << "no parenthesis: the empty text, the file at the word";
    ASSERT_EQ(veVfs_Tell(params.file, &at), 1);
    // Index 12 is the letter c. The blank before it was skipped, but the word itself stays unread
    // for the next caller.
    EXPECT_EQ(at, 12u);
}

TEST_F(ProcEngineAnimate, OnlyActiveInstancesOfDrawnTexturesAreAnimated)
{
    ASSERT_NE(Read("procedurals {\nwbm: FUEGO Contador\nwbn: AGUA Contador\n}\n"), nullptr);
    for (int frame = 0; frame < 5; ++frame) {
        NextRender(world);
        MarkDrawn(world, water);
        ASSERT_EQ(ProcEng_Animate(engine, 0.02f), 1);
    }
    EXPECT_EQ(Calls().animates, 0) << "the fire is not drawn and the water is off";

    // The switch takes effect in the same step that consumes it, and the water is still marked
    // from the last loop pass. Both textures are then animated in instance order.
    ASSERT_EQ(ProcEng_QueueSwitch(water, 1), 1);
    MarkDrawn(world, fire);
    ASSERT_EQ(ProcEng_Animate(engine, 0.02f), 1);
    EXPECT_EQ(Calls().animated, (std::vector<veBitmap*>{fire, water}));
    EXPECT_EQ(ProcSwitches.count, 0);

    Calls().animated.clear();
    // Switches are applied in the order they were queued, so the last one for a texture decides.
    ProcEng_QueueSwitch(water, 0);
    ProcEng_QueueSwitch(water, 1);
    ProcEng_QueueSwitch(fire, 0);
    NextRender(world);
    MarkDrawn(world, water);
    ASSERT_EQ(ProcEng_Animate(engine, 0.02f), 1);
    EXPECT_EQ(Calls().animated, (std::vector<veBitmap*>{water})) << "off and on in one frame stays on";
}

// The fire comes first and fails, so the water is never tried. The queue is left as it was, with
// its one switch still waiting.
TEST_F(ProcEngineAnimate, AFailedAnimationStopsTheFrameAndKeepsTheSwitches)
{
    ASSERT_NE(Read("procedurals {\nwbm: FUEGO Contador\nwbm: AGUA Contador\n}\n"), nullptr);
    MarkDrawn(world, fire);
    MarkDrawn(world, water);
    Calls().failAnimate = true;
    ProcEng_QueueSwitch(water, 1);
    ErrorTrail trail;
    EXPECT_EQ(ProcEng_Animate(engine, 0.02f), 0);
    EXPECT_EQ(Calls().animates, 1);
    EXPECT_TRUE(trail.Has("Procesando efectos en texturas asignadas en el fichero .prc de este nivel."));
    EXPECT_EQ(ProcSwitches.count, 1);
}

TEST_F(ProcEngineAnimate, SwitchesWaitForAnEngineAndTheQueueHoldsSixtyFour)
{
    for (int i = 0; i < kProcMaxSwitches; ++i)
        EXPECT_EQ(ProcEng_QueueSwitch(water, i & 1), 1);
    // The queue is full here; a further switch is refused and overwrites nothing.
    EXPECT_EQ(ProcEng_QueueSwitch(water, 1), 0);
    // Cut down by hand to a single "on" for the water. The engine read next starts that texture
    // off, so one animation proves that creating an engine keeps waiting switches.
    ProcSwitches.count = 1;
    ProcSwitches.entries[0] = ProcSwitch{water, 1};
    ASSERT_NE(Read("procedurals {\nwbn: AGUA Contador\n}\n"), nullptr);
    MarkDrawn(world, water);
    ASSERT_EQ(ProcEng_Animate(engine, 0.02f), 1);
    EXPECT_EQ(Calls().animates, 1);
}

// A level's switches end with it: the next level's commands find room in
// both queues however many this one left unconsumed.
TEST_F(ProcEngineAnimate, SwitchesLeftWhenTheLevelEndsAreDropped)
{
    ASSERT_NE(Read("procedurals {\nwbm: AGUA Contador\n}\n"), nullptr);
    // Runs until the queue refuses, which fills it whatever its size.
    while (ProcEng_QueueSwitch(water, 0))
        ;
    while (ProcAnim_QueueSwitch("nadie", 1))
        ;
    ProcEng_Destroy(&engine);
    EXPECT_EQ(ProcSwitches.count, 0);
    EXPECT_EQ(AnimSwitches.count, 0);
    EXPECT_EQ(ProcEng_QueueSwitch(water, 1), 1);
    EXPECT_EQ(ProcAnim_QueueSwitch("lava", 1), 1);
    EXPECT_STREQ(AnimSwitches.entries[0].name, "lava");
}

TEST_F(ProcEngineAnimate, DestroyReleasesEveryInstanceAndClearsThePointer)
{
    ASSERT_NE(Read("procedurals {\nwbm: FUEGO Contador\nwbm: FUEGO Contador\n}\n"), nullptr);
    EXPECT_EQ(fire->references, fireRefs + 4);
    ProcEng_Destroy(&engine);
    EXPECT_EQ(engine, nullptr);
    EXPECT_EQ(Calls().destroys, 2);
    EXPECT_EQ(fire->references, fireRefs);
    // The pointer is already null here, and the next call passes no pointer at all; both must
    // simply return.
    ProcEng_Destroy(&engine);
    ProcEng_Destroy(nullptr);
}

} // namespace
