// Command models and command volumes on the demo level: their spawn and its
// critical errors, who may trigger them, the debounce and re-arm delay, a
// volume that is used up, and the spinning icon.
#include "EntityRulesSupport.h"

#include "Rules/CommandModel.h"
#include "ShellApi/HudTables.h"

#include <cmath>

using namespace rulestest;

namespace {

// One frame is a hundredth of a second, so 300 calls in a loop stand for three seconds of contact.
constexpr veFloat kDt = 0.01f;

// The tests edit their LevelDesc first and build the EntityWorld from it afterwards, so both
// helpers spawn from a level that already holds the changed fields.
Element* SpawnButton(EntityWorld& w) { return w.SpawnAll(kCommandModelClass, CommandModel_Spawn); }
Element* SpawnSwitch(EntityWorld& w) { return w.SpawnAll(kCommandClass, Command_Spawn); }

TEST(CommandModel, SpawnsLinkedToItsModelAtItsPathsStart)
{
    EntityWorld w(datakit::GameData_Orvak());
    Element* button = SpawnButton(w);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(playtest::Errors().empty()) << playtest::Errors().front();
    EXPECT_EQ(button->flags, 0x801);
    EXPECT_EQ(button->controlIndex, kCommandModelControlIndex);
    EXPECT_TRUE(Val(button->control) == &CommandModel_Control);
    EXPECT_TRUE(Val(button->touch) == &CommandModel_Touch);
    // The link must hold in both directions: the element keeps the index and pointer of model 3,
    // and the model's user data leads back to the element.
    EXPECT_EQ(button->actorIndex, 3);
    EXPECT_EQ(Val(button->worldModel), w.Model(3));
    EXPECT_EQ(veWorld_GetModelUserData(w.Model(3)), button);
    // An AX of 1 and a TX of 0 mean that the start of the path neither turns the model's x axis
    // nor shifts it along x.
    EXPECT_FLOAT_EQ(button->transform.AX, 1);
    EXPECT_FLOAT_EQ(button->transform.TX, 0);
}

TEST(CommandModel, AModelWithoutMotionOrPathIsACriticalError)
{
    // The three edits fail one stage later each time: no model named, a model without a motion, a
    // motion without a path. Lambdas that capture nothing convert to the plain function pointer.
    const struct {
        void (*edit)(datakit::LevelDesc&);
        const char* error;
    } cases[] = {
        {[](datakit::LevelDesc& d) { DropField(d, "CommandModel", "model"); },
         "[ERROR] Creando 'model' con zorvane 'CommandModel'. No hay un 'model' asociado a la zorvane 'boton1'\n"},
        {[](datakit::LevelDesc& d) {
             // Erases the motions of model 3, the button's own, and leaves the model itself, so
             // the first check passes and the second one fails.
             d.motions.erase(std::remove_if(d.motions.begin(), d.motions.end(),
                                            [](const datakit::LevelMotion& m) { return m.model == 3; }),
                             d.motions.end());
         },
         "[ERROR] Creando 'model' con zorvane 'CommandModel'. No hay una animaci\xF3n en el 'model' asociado a la "
         "zorvane 'boton1'\n"},
        {[](datakit::LevelDesc& d) {
             // Here the motion stays but its text is replaced by the minimal one, so the search
             // for a motion succeeds and the missing path is what gets reported.
             for (datakit::LevelMotion& m : d.motions)
                 if (m.model == 3)
                     m.text = datakit::Level_MinimalMotion();
         },
         "[ERROR] Creando 'model' con zorvane 'CommandModel'. No hay ruta para la animaci\xF3n del 'model' asociado a "
         "la zorvane 'boton1'\n"},
    };
    for (const auto& c : cases) {
        // A fresh description for each round keeps one case's edit out of the next.
        datakit::LevelDesc d = datakit::GameData_Orvak();
        c.edit(d);
        EntityWorld w(d);
        SpawnButton(w);
        // A count of exactly one shows that the spawn stops at its first error, and that errors of
        // the previous round are not carried over. It is an ASSERT because the next line reads
        // entry 0.
        ASSERT_EQ(playtest::Errors().size(), 1u) << c.error;
        EXPECT_EQ(playtest::Errors()[0], c.error);
    }
}

TEST(CommandModel, APlayersTouchAndAPlayersShotRunTheirFiles)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    // The shot gets a file of its own, so the list of run files tells a touch ("encender") from a
    // hit ("disparo").
    SetField(d, "CommandModel", "shot_file", "disparo");
    EntityWorld w(d);
    Element* button = SpawnButton(w);
    Element* player = w.NewPlayer();
    w.time = 5;
    CommandModel_Touch(&w.api, button, player, 0);
    ASSERT_EQ(w.files.size(), 1u);
    EXPECT_EQ(w.files[0].file, "encender");
    EXPECT_EQ(w.files[0].player, player);
    EXPECT_EQ(w.files[0].second, nullptr);

    // A rocket of the player's, past the hold-off of the touch.
    Element* rocket = w.NewElement("Weapon_Rocket");
    // The owner is what ties the rocket to a player: the file below runs for the owner, not for
    // the rocket that made the contact.
    rocket->owner = player;
    rocket->hitCode = 1003;
    w.time = 8;
    CommandModel_Touch(&w.api, button, rocket, 0);
    ASSERT_EQ(w.files.size(), 2u);
    EXPECT_EQ(w.files[1].file, "disparo");
    EXPECT_EQ(w.files[1].player, player);
    EXPECT_EQ(w.vars["PROYECTIL_IMPACTA_MODEL"], "3");
    // The touch uses up the hit code and leaves 0 behind.
    EXPECT_EQ(rocket->hitCode, 0);

    // Neither an element that is no player nor an ownerless shot counts.
    Element* crate = w.NewElement("caja");
    // Four seconds after the last run no hold-off is left, so the two refusals below can only come
    // from who is touching.
    w.time = 12;
    CommandModel_Touch(&w.api, button, crate, 0);
    Element* stray = w.NewElement("Weapon_Rocket");
    // The stray rocket carries a hit code like the one above but has no owner, which shows that
    // the code alone is not enough.
    stray->hitCode = 1001;
    CommandModel_Touch(&w.api, button, stray, 0);
    EXPECT_EQ(w.files.size(), 2u);
    EXPECT_TRUE(playtest::Errors().empty()) << playtest::Errors().front();
}

TEST(CommandModel, ItsDebounceIsTheDoors)
{
    for (int mode : {0, 1}) {
        datakit::LevelDesc d = datakit::GameData_Orvak();
        SetField(d, "CommandModel", "debounce_mode", std::to_string(mode));
        EntityWorld w(d);
        Element* button = SpawnButton(w);
        Element* player = w.NewPlayer();
        // Three seconds of contact, one touch a frame: once in mode 0; the
        // hold-off of mode 1 lets it through again after 2 s.
        w.time = 1;
        // The touches run from 1.01 s to 4 s. In mode 1 the first one runs the file and another
        // gets through about two seconds later, near 3 s; a third would have to wait until about 5
        // s.
        for (int i = 0; i < 300; ++i) {
            w.time += kDt;
            CommandModel_Touch(&w.api, button, player, 0);
        }
        EXPECT_EQ(w.Runs("encender"), mode == 0 ? 1 : 2) << "mode " << mode;
        // The control rests the model once its next time has passed.
        button->movementState = MoveState_MoverReturn;
        CommandModel_Control(&w.api, button, nullptr, kDt);
        // At 4 s mode 1 is still inside the hold-off of its second run, so the model stays in its
        // return state, while mode 0 has nothing left to wait for and goes to rest.
        EXPECT_EQ(button->movementState, mode == 0 ? MoveState_Mover : MoveState_MoverReturn) << "mode " << mode;
    }
}

TEST(CommandModel, AModelThatNeedsTheUseKeyWaitsForIt)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    SetField(d, "CommandModel", "needs_use_key", "1");
    EntityWorld w(d);
    Element* button = SpawnButton(w);
    Element* player = w.NewPlayer();
    w.time = 2;
    CommandModel_Touch(&w.api, button, player, 0);
    // The refused touch must not start a hold-off either: the touch with the key held comes one
    // second later and has to run the file.
    EXPECT_EQ(w.files.size(), 0u);
    w.moves[0].buttons = MoveButton_Use;
    w.time = 3;
    CommandModel_Touch(&w.api, button, player, 0);
    EXPECT_EQ(w.files.size(), 1u);

    // Takes the data away from a button that worked a moment ago. The touch must answer with an
    // error message instead of reading through the null pointer.
    button->entityData = nullptr;
    // Six seconds after the run, so that a hold-off cannot end the touch before it looks at the
    // data.
    w.time = 9;
    CommandModel_Touch(&w.api, button, player, 0);
    ASSERT_EQ(playtest::Errors().size(), 1u);
    EXPECT_EQ(playtest::Errors()[0], "[ERROR] Datos perdidos de una zorvane 'CommandModel'\n");
}

TEST(Command, SpawnsItsVolumeAndIcon)
{
    // Icon n gives actor 10 + n, so 2 becomes 12 and 4 becomes 14, while 7 falls back to 11, the
    // actor of icon 1.
    const struct {
        const char* what;
        int icon;
        int hintBox;
        int visibility;
        // Half sizes as the level states them; box below holds what the spawn must make of them.
        veVec3 half;
        int16_t actor;
        // Full size with the hint box, a hundredth of it without.
        veFloat scale;
        // Visibility 1 sets 0x100, 2 sets both bits of 0x300, and the unknown mode 3 sets neither.
        uint16_t radar;
        // A half size below 5 is raised to 5, so {2, -3, 5} becomes {5, 5, 5} and a negative
        // number cannot turn the box inside out.
        veVec3 box;
    } cases[] = {
        {"the demo's", 1, 1, 0, {28, 80, 28}, 11, 1.0f, 0, {28, 80, 28}},
        {"icon 4 without hint box", 4, 0, 0, {10, 10, 10}, 14, 0.01f, 0, {10, 10, 10}},
        {"an icon out of range, on the radar", 7, 0, 1, {10, 10, 10}, 11, 0.01f, 0x100, {10, 10, 10}},
        {"half sizes below 5, radar beyond range", 2, 0, 2, {2, -3, 5}, 12, 0.01f, 0x300, {5, 5, 5}},
        {"an unknown visibility mode", 1, 0, 3, {10, 10, 10}, 11, 0.01f, 0, {10, 10, 10}},
    };
    for (const auto& c : cases) {
        datakit::LevelDesc d = datakit::GameData_Orvak();
        SetField(d, "Command", "icon", std::to_string(c.icon));
        SetField(d, "Command", "hint_box", std::to_string(c.hintBox));
        SetField(d, "Command", "visibility", std::to_string(c.visibility));
        SetField(d, "Command", "half_x", datakit::GameData_Number(c.half.x));
        SetField(d, "Command", "half_y", datakit::GameData_Number(c.half.y));
        SetField(d, "Command", "half_z", datakit::GameData_Number(c.half.z));
        EntityWorld w(d);
        Element* e = SpawnSwitch(w);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(playtest::Errors().empty()) << c.what;
        // The radar marks are status bits: the volume stays replicated.
        EXPECT_EQ(e->flags, 0x804) << c.what;
        // The mask leaves other status bits out of the comparison.
        EXPECT_EQ(e->statusBits & 0x300, c.radar) << c.what;
        EXPECT_EQ(e->actorIndex, c.actor) << c.what;
        EXPECT_EQ(e->baseActorIndex, static_cast<uint16_t>(c.actor)) << c.what;
        EXPECT_EQ(e->motion, 255) << c.what;
        EXPECT_FLOAT_EQ(e->scale, c.scale) << c.what;
        // One face is read per axis, with Min.y as the negative half size, since the box is
        // centred on the element.
        EXPECT_FLOAT_EQ(e->bounds.Max.x, c.box.x) << c.what;
        EXPECT_FLOAT_EQ(e->bounds.Min.y, -c.box.y) << c.what;
        EXPECT_FLOAT_EQ(e->bounds.Max.z, c.box.z) << c.what;
        // Position, transform and previous position are each sampled in one coordinate; the three
        // copies of the place have to be filled together at spawn.
        EXPECT_FLOAT_EQ(e->position.x, 208) << c.what;
        EXPECT_FLOAT_EQ(e->transform.TY, 80) << c.what;
        EXPECT_FLOAT_EQ(e->previousPosition.z, 40) << c.what;
        EXPECT_TRUE(Val(e->touch) == &Command_Touch);
        EXPECT_TRUE(Val(e->control) == &Command_Control);
    }
}

TEST(Command, MissingOrForeignDataIsACriticalError)
{
    EntityWorld w(datakit::GameData_Orvak());
    // A null data block is the first error; the layout is not asked for in this case.
    Command_Spawn(&w.api, w.NewElement(kCommandClass), nullptr, "interruptor1");
    ASSERT_EQ(playtest::Errors().size(), 1u);
    EXPECT_EQ(playtest::Errors()[0], "[ERROR 01] Datos perdidos de la zorvane interruptor1 \n");

    // A level that does not declare the class has no layout to read.
    datakit::LevelDesc d = datakit::GameData_Orvak();
    d.entities.erase(std::remove_if(d.entities.begin(), d.entities.end(),
                                    [](const datakit::LevelEntity& e) {
                                        // The class declaration is known by its second pair, and
                                        // the size test in front keeps e[1] from reading past a
                                        // shorter entity.
                                        return e.size() > 1 && e[1] == std::make_pair(std::string("%typename%"),
                                                                                      std::string("Command"));
                                    }),
                     d.entities.end());
    EntityWorld bare(d);
    // The block is zeroed but not null, so the spawn gets past the check for lost data and fails
    // on the missing layout, with error 02 instead of 01.
    uint8_t block[64] = {};
    Command_Spawn(&bare.api, bare.NewElement(kCommandClass), block, "interruptor1");
    ASSERT_EQ(playtest::Errors().size(), 1u);
    EXPECT_EQ(playtest::Errors()[0], "[ERROR 02] Datos corruptos de la zorvane interruptor1 \n");
}

TEST(Command, RunsAgainForAPlayerOnlyAfterItsRearmDelay)
{
    // The re-arm delay gives the same counts in both debounce modes.
    for (int mode : {0, 1}) {
        datakit::LevelDesc d = datakit::GameData_Orvak();
        SetField(d, "Command", "rearm", "3");
        SetField(d, "Command", "debounce_mode", std::to_string(mode));
        EntityWorld w(d);
        Element* sw = SpawnSwitch(w);
        Element* player = w.NewPlayer();
        w.time = 1;
        Command_Touch(&w.api, sw, player, 0);
        ASSERT_EQ(w.Runs("apagar"), 1) << "mode " << mode;
        EXPECT_EQ(w.files[0].player, player);
        // Out and in again, one and two and a half seconds later: too early.
        for (veFloat t : {2.0f, 3.5f}) {
            w.time = t;
            Command_Touch(&w.api, sw, player, 0);
        }
        EXPECT_EQ(w.Runs("apagar"), 1) << "mode " << mode;
        // The run at 1 s blocks the volume until 4 s. The refused touches at 2 s and 3.5 s must
        // not restart the delay, or this one would be refused too.
        w.time = 4.05f;
        Command_Touch(&w.api, sw, player, 0);
        EXPECT_EQ(w.Runs("apagar"), 2) << "mode " << mode;
        // A reusable volume keeps its element after running, unlike the one with reusable set to 0
        // further down.
        EXPECT_TRUE(sw->used);
    }
}

TEST(Command, OnlyAnEnabledVolumeAndOnlyPlayersTriggerIt)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    SetField(d, "Command", "active", "0");
    EntityWorld w(d);
    Element* sw = SpawnSwitch(w);
    Element* player = w.NewPlayer();
    w.time = 1;
    Command_Touch(&w.api, sw, player, 0);
    EXPECT_EQ(w.files.size(), 0u);

    // A second world from the unedited level has the volume enabled, so the crate is turned away
    // for what it is.
    EntityWorld on(datakit::GameData_Orvak());
    Element* live = SpawnSwitch(on);
    Element* crate = on.NewElement("caja");
    on.time = 1;
    Command_Touch(&on.api, live, crate, 0);
    EXPECT_EQ(on.files.size(), 0u);
    // A client's api never runs it.
    on.api.side = ApiSide_Client;
    // Volume and player would both do here; the client side of the api is the one thing that stops
    // the run.
    Command_Touch(&on.api, live, on.NewPlayer(), 0);
    EXPECT_EQ(on.files.size(), 0u);
}

TEST(Command, AVolumeThatIsNotReusableRunsOnceAndIsGone)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    SetField(d, "Command", "reusable", "0");
    EntityWorld w(d);
    Element* sw = SpawnSwitch(w);
    Element* player = w.NewPlayer();
    w.time = 1;
    Command_Touch(&w.api, sw, player, 0);
    EXPECT_EQ(w.Runs("apagar"), 1);
    // The run gives the element's slot back, so sw must not be taken for the volume after this
    // touch.
    EXPECT_FALSE(sw->used);
}

TEST(Command, TheArmedIconSpinsInItsHintBox)
{
    EntityWorld w(datakit::GameData_Orvak());
    Element* sw = SpawnSwitch(w);
    Element* player = w.NewPlayer();
    w.time = 1;
    Command_Control(&w.api, sw, nullptr, 0.25f);
    // AX is the cosine of the turn, and 0.25 s at 2 rad/s makes 0.5 rad. The position below stays
    // put, so the icon turns on the spot.
    EXPECT_NEAR(std::acos(sw->transform.AX), 0.5f, 1e-3) << "2 rad/s";
    EXPECT_FLOAT_EQ(sw->transform.TX, 208);
    EXPECT_EQ(w.OncePolygons(), 6);

    // While its re-arm delay runs, it rests; a hidden icon comes back once
    // the delay is over.
    Command_Touch(&w.api, sw, player, 0);
    // Copied after the touch, so the comparison covers only the control call made during the
    // delay.
    const veXform before = sw->transform;
    sw->actorIndex = -1;
    w.time = 2;
    Command_Control(&w.api, sw, nullptr, 0.25f);
    EXPECT_FLOAT_EQ(sw->transform.AX, before.AX);
    EXPECT_EQ(sw->actorIndex, -1);
    // 2.5 s after the touch the level's own delay is over: the same control call brings actor 11
    // back and turns it again.
    w.time = 3.5f;
    Command_Control(&w.api, sw, nullptr, 0.25f);
    EXPECT_EQ(sw->actorIndex, 11);
    EXPECT_NE(sw->transform.AX, before.AX);
}

} // namespace
