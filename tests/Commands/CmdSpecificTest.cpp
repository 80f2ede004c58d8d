// The specific actor, animation and target symbol commands through the
// dispatcher: over records made here, and over the demo level loaded with
// its guardian for the texture and animation commands.
#include "Actor/Actor.h"
#include "Actor/Body.h"
#include "CmdTestSupport.h"
#include "Commands/CmdSpecific.h"
#include "Game/GameImports.h"
#include "Game/GameTestSupport.h"
#include "Game/LevelConfig.h"
#include "Game/PlayerControl.h"
#include "Rules/SpecificActor.h"
#include "Rules/WeaponView.h"
#include "World/Entities.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using cmdtest::CmdFixture;

// Runs the commands on specific actors and checks what they leave in the data. SpecificCommands
// points the global SpecificActors at three records of its own, so one command changes plain
// fields that can be read at once, with no level loaded. SpecificLevelCommands writes a level
// description to disk and loads it, because textures need a real body and animations need world
// entities; errors come back as the texts collected in sent. In both, a line goes through
// Cmd_Execute, which finds the target by entity or actor name.
class SpecificCommands : public CmdFixture {
protected:
    void SetUp() override
    {
        CmdFixture::SetUp();
        GameVars = GameGlobals{};
        SpecificActors = SpecificActorState{};
        std::memset(records, 0, sizeof records);
        // The first two share an actor name that differs only in case, to show that one name
        // selects both; the third is the one that must stay untouched.
        Name(0, "SpecificActor_uno", "robot");
        Name(1, "SpecificActor_dos", "ROBOT");
        Name(2, "SpecificActor_tres", "caja");
        SpecificActors.actors = records;
        SpecificActors.count = 3;
    }
    void TearDown() override
    {
        // The global points into this fixture's own records, so it is cleared before they go away.
        SpecificActors = SpecificActorState{};
        CmdFixture::TearDown();
    }
    void Name(int i, const char* entity, const char* actor)
    {
        std::strcpy(records[i].entityName, entity);
        std::strcpy(records[i].actorName, actor);
        // Three different values, so that a coordinate kept, added to or mixed up with another can
        // be told apart.
        records[i].position = veVec3{10, 20, 30};
    }
    void Execute(const std::string& line)
    {
        char text[256];
        std::strcpy(text, line.c_str());
        ASSERT_EQ(Cmd_Execute(&api, nullptr, text), 1) << line;
    }

    SpecificActor records[3];
};

TEST_F(SpecificCommands, SecondsShowOrHideAtOnceAndTurnBackLater)
{
    // With the clock at 10, five seconds give 15: vis1 shows now and hides at 15, vis0 hides now
    // and shows at 15.
    time = 10;
    Execute("vis1 caja 5");
    EXPECT_EQ(records[2].visible, 1);
    EXPECT_EQ(records[2].hideAt, 15.0f);
    Execute("vis0 caja 5");
    EXPECT_EQ(records[2].visible, 0);
    EXPECT_EQ(records[2].showAt, 15.0f);
    // Without seconds, both times go and the change is due at once.
    Execute("vis1 caja");
    EXPECT_EQ(records[2].hideAt, 0.0f);
    // Due at once is written as one second before now, 10 - 1 = 9, because 0 means that no time is
    // set.
    EXPECT_EQ(records[2].showAt, 9.0f);
    // At time 1 the same sum would give 0 and the change would be lost as no time set. So the
    // value must be something other than 0, yet not later than now.
    time = 1;
    Execute("vis0 caja");
    EXPECT_NE(records[2].hideAt, 0.0f);
    EXPECT_LE(records[2].hideAt, 1.0f);
}

TEST_F(SpecificCommands, ActorNamesSelectEveryCopyAndAnEntityNameOnlyItself)
{
    Execute("motc robot Andar");
    EXPECT_STREQ(records[0].continuousMotion, "Andar");
    EXPECT_STREQ(records[1].continuousMotion, "Andar");
    EXPECT_STREQ(records[2].continuousMotion, "");
    // A time left over from an earlier motion; the new one-shot motion must begin from 0.
    records[1].motionTime = 0.7f;
    Execute("moti SpecificActor_dos Saludo");
    EXPECT_STREQ(records[1].oneShotMotion, "Saludo");
    EXPECT_EQ(records[1].motionTime, 0.0f);
    EXPECT_STREQ(records[0].oneShotMotion, "");
    // The entity rule is case-sensitive: this is an actor name no one has.
    Execute("vis0 specificactor_uno");
    EXPECT_EQ(records[0].visible, 0);
    // visible was 0 from the start, so it proves little. The untouched hideAt is what shows that
    // the line found no record, since vis0 would have set it.
    EXPECT_EQ(records[0].hideAt, 0.0f);
}

TEST_F(SpecificCommands, PlacesAddWithRelAndKeepTheCoordinatesMarkedNo)
{
    // Worked through: x is 10 + 0 = 10, y is marked NO and stays 20, z is 30 + 100 = 130.
    Execute("specif_posicion SpecificActor_uno rel 0 NO 100");
    EXPECT_EQ(records[0].position.x, 10.0f);
    EXPECT_EQ(records[0].position.y, 20.0f);
    EXPECT_EQ(records[0].position.z, 130.0f);
    // Here the entity name is found in lower case too, unlike with vis0. The commas separate as
    // spaces do, and 40000 is held to 32767, the largest value taken.
    Execute("specif_posicion specificactor_uno abs 5,NO,40000");
    EXPECT_EQ(records[0].position.x, 5.0f);
    EXPECT_EQ(records[0].position.z, 32767.0f);
    Execute("specif_orientacion SpecificActor_dos REL 90 0 0");
    EXPECT_EQ(records[1].orientation.x, 90.0f);
    // Neither line may move the record: the first keeps all three coordinates, the second lacks
    // the third value and is dropped whole, so x is not set to 1.
    Execute("specif_posicion SpecificActor_tres abs NO NO NO");
    Execute("specif_posicion SpecificActor_tres abs 1 2");
    EXPECT_EQ(records[2].position.x, 10.0f);
}

TEST_F(SpecificCommands, TheTargetSymbolHidesWithoutMoving)
{
    // NO keeps a coordinate here as well, so only x and z are checked.
    Execute("MOSTRAR_SIMBOLO_OBJETIVO 3 100 NO -20");
    EXPECT_EQ(GameVars.TargetSymbol, 3);
    EXPECT_EQ(GameVars.TargetSymbolAt[0], 100.0f);
    EXPECT_EQ(GameVars.TargetSymbolAt[2], -20.0f);
    // 0 hides the symbol, and its place stays as it was for the next time it is shown.
    Execute("MOSTRAR_SIMBOLO_OBJETIVO 0 NO NO NO");
    EXPECT_EQ(GameVars.TargetSymbol, 0);
    EXPECT_EQ(GameVars.TargetSymbolAt[0], 100.0f);
    // 10 is outside the range of symbols, so the symbol stays hidden.
    Execute("MOSTRAR_SIMBOLO_OBJETIVO 10 1 1 1");
    EXPECT_EQ(GameVars.TargetSymbol, 0);
}

TEST_F(SpecificCommands, AttachingAsksForTheLocalPlayerAndDetachingUndoesAnAttachment)
{
    // Given values first, so that the request can be seen to clear them: an attached actor must
    // neither block nor react to touch.
    records[0].solid = 1;
    std::strcpy(records[0].touchFile, "tocar");
    Execute("UNIR_SPECIF_JUGADOR SpecificActor_uno 1 Bip01 R Hand");
    EXPECT_EQ(records[0].attachState, SpecificAttach_Requested);
    EXPECT_EQ(records[0].solid, 0);
    EXPECT_STREQ(records[0].touchFile, "");
    // The bone name ends at the first space, so only Bip01 of the three words is kept.
    EXPECT_STREQ(records[0].bone, "Bip01");
    EXPECT_EQ(SpecificActors.attachToLocal, 1);
    // Detach only undoes a made attachment.
    Execute("UNIR_SPECIF_JUGADOR SpecificActor_uno 0 Bip01");
    EXPECT_EQ(records[0].attachState, SpecificAttach_Requested);
    // The step that completes a request does not run in this test, so the finished state is set by
    // hand.
    records[0].attachState = SpecificAttach_Attached;
    Execute("UNIR_SPECIF_JUGADOR SpecificActor_uno 0 Bip01");
    EXPECT_EQ(records[0].attachState, SpecificAttach_Detach);
}

TEST_F(SpecificCommands, AClientDropsAttachCodesNoServerMakes)
{
    // Both values together make this side an online client, which takes the player from a code in
    // the command and not from its own element.
    NetworkRole = 2;
    Game_Imports.shell.online = 1;
    struct Case {
        const char* code;
        int player;
    };
    // The first two codes carry players 3 and 2. The long ones do not even fit in 32 bits, and the
    // last two are numbers that fit but are no valid code; all four must leave the player at -1.
    const Case cases[] = {
        {"8003", 3},
        {"4002", 2},
        {"-44010048003", -1},
        {"44010048003", -1},
        {"-28769", -1},
        {"40768", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        records[0].attachState = SpecificAttach_None;
        // Put back for every case, so a -1 afterwards comes from this code and not from the one
        // before.
        SpecificActors.attachPlayer = -1;
        const std::string args = std::string("SpecificActor_uno ") + c.code + " Bip01";
        Cmd_AttachSpecifToPlayer(nullptr, args.c_str(), &api, nullptr);
        EXPECT_EQ(SpecificActors.attachPlayer, c.player);
    }
    NetworkRole = 0;
    Game_Imports.shell.online = 0;
}

// ---- Over the demo level ----

class SpecificLevelCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        Rules_SetLevelLinks(&fx.mgr->links);
        std::memset(&api, 0, sizeof api);
        api.side = ApiSide_Server;
        // The callbacks get this pointer back as their first argument and cast it to the fixture,
        // which is how lambdas without captures reach the world and the sent list.
        api.owner = this;
        api.GetWorld = [](void* o) { return static_cast<SpecificLevelCommands*>(o)->fx.mgr->world; };
        api.SendText = [](void* o, int, int, const char* text) { static_cast<SpecificLevelCommands*>(o)->sent.push_back(text); };
        CmdDispatch = CmdDispatchGlobals{};
        NetworkRole = 0;
    }
    void TearDown() override { GameMgr_FreeWorld(fx.mgr); }
    // Writes the description as a level file and loads it under the same name without the
    // extension; 1 means it loaded.
    int Load(const datakit::LevelDesc& d)
    {
        fx.Write("levels\\cmdtest.bsp", datakit::Level_Write(d));
        return GameMgr_LoadLevel(fx.mgr, "levels\\cmdtest");
    }
    void Execute(const std::string& line)
    {
        char text[256];
        std::strcpy(text, line.c_str());
        // The result is not checked here, unlike in SpecificCommands, because several lines are
        // meant to be refused; the tests look at sent instead.
        Cmd_Execute(&api, nullptr, text);
    }

    gametest::Fixture fx;
    ServerApi api{};
    std::vector<std::string> sent;
};

TEST_F(SpecificLevelCommands, TexturesOutsideTheBodysMaterialsOrMissingFilesAreReported)
{
    ASSERT_EQ(Load(datakit::GameData_Orvak()), 1);
    // Textures are numbered from 1 for the script, so 0 is just below the range, and the upper end
    // 4 is the number of materials in the guardian's body.
    Execute("specif_cambiar_textura SpecificActor_guardian 0 1 NO 255 255 255");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "[ERROR] Numero de textura 0 fuera de rango (1 a 4)");
    Execute("specif_cambiar_textura SpecificActor_guardian 1 nada.bmp NO 255 255 255");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], "[ERROR] No existe el fichero de la textura: bmp\\texturas\\nada.bmp");
    // A name that would leave the textures folder is never opened.
    Execute("specif_cambiar_textura SpecificActor_guardian 1 ..\\levels\\orvak.bsp NO 255 255 255");
    ASSERT_EQ(sent.size(), 3u);
    // rfind from position 0 compares only the start of the text, so the check does not depend on
    // how the rest of the path is written.
    EXPECT_EQ(sent[2].rfind("[ERROR] No existe el fichero de la textura: ", 0), 0u);
    // Another material of the body: the shirt takes the face.
    const SpecificActor* a = SpecificActor_FindByEntity("SpecificActor_guardian");
    ASSERT_NE(a, nullptr);
    veBitmap* face = nullptr;
    // The command counts materials from 1 and veBody_GetMaterial from 0: the line below gives
    // texture 2, index 1, to material 3, index 2.
    veBody_GetMaterial(a->actorTemplate->body, 1, nullptr, &face, nullptr, nullptr, nullptr);
    Execute("specif_cambiar_textura SpecificActor_guardian 3 2 NO 200 100 50");
    // Still 3, so the change was made without a new report.
    EXPECT_EQ(sent.size(), 3u);
    veBitmap* shirt = nullptr;
    float r = 0;
    veBody_GetMaterial(a->actorTemplate->body, 2, nullptr, &shirt, &r, nullptr, nullptr);
    EXPECT_EQ(shirt, face);
    EXPECT_EQ(r, 200.0f);
}

TEST_F(SpecificLevelCommands, AniPosMovesTheAnimationsOfItsNumberOnly)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    if (!datakit::GameData_Declared(d, "Animacion"))
        datakit::Level_AddTypedef(d, "Animacion",
                                  {{"origin", "point"}, {"a", "int"}, {"sonido", "string"}, {"b", "int"},
                                   {"al_inicio", "int"}, {"fotogramas", "string"}, {"c", "int"}, {"e", "int"},
                                   {"numero", "int"}});
    // The animation reader opens its sound: any of the level's tones.
    for (const auto& f : std::filesystem::directory_iterator("wav"))
        if (f.path().extension() == ".wav") {
            // One sound is enough, so the first one found is copied under the name the reader asks
            // for and the search ends.
            std::filesystem::copy_file(f.path(), "wav/animacion.wav", std::filesystem::copy_options::overwrite_existing);
            break;
        }
    // Two animations that differ in number and place: the first is to be moved, the second shows
    // that the others are left alone.
    d.entities.push_back({{"classname", "Animacion"}, {"origin", "1 2 3"}, {"numero", "5"}});
    d.entities.push_back({{"classname", "Animacion"}, {"origin", "7 8 9"}, {"numero", "6"}});
    ASSERT_EQ(Load(d), 1) << (gametest::Errors().empty() ? "" : gametest::Errors()[0]);
    // Reads the origins from the world's entities again on every call, in their order in the
    // level, so it sees what a command has just written there.
    auto origins = [this] {
        std::vector<veVec3> out;
        veWorld* w = fx.mgr->world;
        for (const veLevelEntity* e = Cfg_Next(w, "Animacion", nullptr); e; e = Cfg_Next(w, "Animacion", e)) {
            CfgEntity f;
            Cfg_Open(&f, w, e);
            out.push_back(Cfg_Point(&f, 0, veVec3{0, 0, 0}));
        }
        return out;
    };
    // 0 and 256 are numbers outside the range, and three times NO asks for no change, so after
    // these lines the first animation is still at x 1.
    Execute("ani_pos 0 50 50 50");
    Execute("ani_pos 256 50 50 50");
    Execute("ani_pos 5 NO NO NO");
    EXPECT_EQ(origins()[0].x, 1.0f);
    // From 1 2 3 the first becomes 1 50 60, with x kept by NO, and the one numbered 6 keeps its 8.
    Execute("ani_pos 5 NO 50 60");
    const std::vector<veVec3> after = origins();
    EXPECT_EQ(after[0].x, 1.0f);
    EXPECT_EQ(after[0].y, 50.0f);
    EXPECT_EQ(after[0].z, 60.0f);
    EXPECT_EQ(after[1].y, 8.0f);
}

} // namespace
