// The set-piece commands on the demo level loaded with its effects: lights,
// coronas, the bolt's hum and model controllers switched by number or key,
// a controller's model placed by bloque_posicion, the switch commands sent
// on to every client of an online server, and doors and platforms set
// moving or at rest by PLATAFORMA_ANIM.
#include "Commands/CmdSetPieces.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdFile.h"
#include "Commands/CmdRecipients.h"
#include "Engine/Sound.h"
#include "Fx/Corona.h"
#include "Fx/FxLevelSupport.h"
#include "Fx/FxPool.h"
#include "Fx/ModelCtl.h"
#include "Fx/SetPieces.h"
#include "Game/Door.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Rules/EntityRulesSupport.h"
#include "datakit/FxPoolData.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// The demo level with two more lights of number 2 and two controllers:
// the door's model under key 4, the crate's under key 0.
datakit::LevelDesc SetPieceLevel()
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    // Together with the demo's own light this makes three, numbered 1, 2, 2 in level order. The
    // strings compared with Lights depend on that order.
    for (int i = 0; i < 2; ++i) {
        datakit::GameDynamicLight l;
        l.position = veVec3{400, 100, 60.0f + 80 * static_cast<float>(i)};
        l.radiusFunction = "m";
        l.number = 2;
        l.name = "luz_segunda_" + std::to_string(i);
        datakit::GameData_AddDynamicLight(d, l);
    }
    datakit::GameModelController door;
    door.model = "puerta1_modelo";
    door.key = 4;
    door.name = "bloque_puerta";
    datakit::FxData_AddModelController(d, door);
    datakit::GameModelController crate;
    crate.model = "caja1_modelo";
    // Key 0 names this controller alone, whereas a light number of 0 reaches every light.
    crate.key = 0;
    crate.name = "bloque_caja";
    datakit::FxData_AddModelController(d, crate);
    return d;
}

// Fixture that loads the level with its effects and gives the commands a server interface whose
// texts are collected in sent. The tests run lines through Exec and read the results from the
// global tables of lights, coronas, bolts and controllers.
class SetPieces : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This switch is global and one of the tests changes it, so it is put back before the
        // level is loaded.
        ModelCtls.stopped = 0;
        CmdDispatch = CmdDispatchGlobals{};
        FxPool_SetGameLinks(&level.fx.mgr->links);
        ASSERT_EQ(level.Load(SetPieceLevel()), 1) << (gametest::Errors().empty() ? "" : gametest::Errors()[0]);
        // The callbacks below capture nothing and reach the fixture through this pointer, so it
        // must be set before a command runs.
        Self() = this;
        api.side = ApiSide_Server;
        api.owner = this;
        api.GetWorld = [](void*) { return Self()->level.fx.mgr->world; };
        api.SendText = [](void*, int slot, int all, const char* text) {
            Self()->sent.push_back({slot, all, text});
        };
    }
    // The dispatch state, the movers and the network role are global and outlive the fixture. A
    // test that went online would otherwise leave the next one sending its commands to clients.
    void TearDown() override
    {
        CmdDispatch = CmdDispatchGlobals{};
        Movers = MoverGlobals{};
        Game_Imports.movers = MoverLinks{};
        NetworkRole = 0;
        Game_Imports.shell.online = 0;
        Self() = nullptr;
    }
    int Exec(const std::string& line)
    {
        // The command gets a writable copy with its closing zero, not the caller's string. The
        // first recipient is cleared, so the lines run without a player.
        std::vector<char> text(line.begin(), line.end());
        text.push_back('\0');
        CmdDispatch.recipients[0] = nullptr;
        return Cmd_Execute(&api, nullptr, text.data());
    }
    // Returns a reference to the static pointer, so that SetUp and TearDown can assign through the
    // call.
    static SetPieces*& Self()
    {
        static SetPieces* self = nullptr;
        return self;
    }
    // The active fields of the lights in their level order.
    static std::string Lights()
    {
        std::string s;
        for (int i = 0; i < DynLights.count; ++i)
            s += DynLights.lights[i].active ? '1' : '0';
        return s;
    }
    static ModelCtl& Controller(int32_t key)
    {
        // The first controller with the key is returned. Without one the caller gets an empty
        // record whose model is null, so a test checks the model before it relies on the result.
        for (int i = 0; i < ModelCtls.count; ++i)
            if (ModelCtls.controllers[i].key == key)
                return ModelCtls.controllers[i];
        static ModelCtl none{};
        return none;
    }
    static veXform Placed(const ModelCtl& c)
    {
        // Gives a copy of the transform as it is now, so a result kept by a test can be compared
        // with the model's later place.
        veXform x;
        veWorld_CopyModelTransform(&x, c.model);
        return x;
    }

    // One call of SendText as it was made: the slot, the mark for all clients and the text.
    struct Sent {
        int slot, all;
        std::string text;
    };
    fxtest::LevelFixture level;
    ServerApi api{};
    std::vector<Sent> sent;
};

TEST_F(SetPieces, LightsSwitchByNumberAndZeroSwitchesThemAll)
{
    ASSERT_EQ(DynLights.count, 3);
    ASSERT_EQ(Lights(), "111");
    // Each step starts from the lights the step before left: after luz0 2 only the first is on,
    // and luz1 2 brings back both lights of number 2. In the last row all are on, so 256 taken as
    // 0 after a cut to eight bits would show as 000.
    const struct {
        const char* line;
        const char* lights;
    } steps[] = {
        {"luz0 2", "100"}, {"luz1 2", "111"}, {"luz0 1", "011"}, {"luz0 0", "000"}, {"luz1 0", "111"},
        {"luz0 256", "111"}, {"luz0 -1", "111"}, {"luz0 7", "111"},
    };
    for (const auto& s : steps) {
        // The command returns 1 for the numbers that switch nothing as well.
        EXPECT_EQ(Exec(s.line), 1);
        EXPECT_EQ(Lights(), s.lights) << s.line;
    }
}

TEST_F(SetPieces, CoronasSwitchByANumberFromOne)
{
    ASSERT_EQ(Coronas.count, 1);
    Exec("cor0 1");
    EXPECT_EQ(Coronas.coronas[0].active, 0);
    // The corona is off at this point, so a 0 that meant all of them would turn it on.
    Exec("cor1 0");
    EXPECT_EQ(Coronas.coronas[0].active, 0) << "0 is no corona's number and not all of them";
    Exec("cor1 1");
    EXPECT_EQ(Coronas.coronas[0].active, 1);
    // The corona is on again here, so a 256 that reached it would show.
    Exec("cor0 256");
    EXPECT_EQ(Coronas.coronas[0].active, 1);
}

TEST_F(SetPieces, TheBoltsHumStopsAndStartsAgain)
{
    veSoundDevice* device = level.fx.mgr->soundDevice;
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(Electric.count, 1);
    ElectricBolt& bolt = Electric.bolts[0];
    // The channel is kept in a local because the bolt's own field becomes 0 when the hum stops,
    // and the device must still be asked about the old channel.
    const int32_t channel = bolt.loopChannel;
    ASSERT_NE(channel, 0);
    Exec("son0 0");
    Exec("son0 -1");
    EXPECT_EQ(veSound_IsPlaying(device, channel), 1) << "numbers of 0 or less name no bolt";
    Exec("son0 1");
    EXPECT_EQ(bolt.loopChannel, 0);
    EXPECT_EQ(veSound_IsPlaying(device, channel), 0);
    Exec("son1 1");
    // The hum may start again on another channel, so only a number other than 0 is expected, not
    // the old one.
    ASSERT_NE(bolt.loopChannel, 0);
    EXPECT_EQ(veSound_IsPlaying(device, bolt.loopChannel), 1);
    // A second son1 keeps the one channel playing.
    const int32_t playing = bolt.loopChannel;
    Exec("son1 1");
    EXPECT_EQ(bolt.loopChannel, playing);
}

TEST_F(SetPieces, ControllersSwitchByTheirKeyAndResumeWhereTheyStopped)
{
    ModelCtl& door = Controller(4);
    ModelCtl& crate = Controller(0);
    ASSERT_TRUE(door.model && crate.model);
    FxPool* pool = level.fx.mgr->fxPool;
    // Five ticks of 0.1 bring the clock to 0.5. The check allows a small difference, as the sum of
    // floats need not be exact.
    for (int i = 0; i < 5; ++i)
        level.fx.mgr->links.TickFxPool(pool, 0.1f);
    Exec("blq0 4");
    EXPECT_EQ(door.active, 0);
    EXPECT_EQ(crate.active, 1) << "key 0 is a key of its own";
    const float stoppedAt = door.clock;
    EXPECT_NEAR(stoppedAt, 0.5f, 1e-4);
    // Half a second passes for the pool while the door's controller is stopped, and its clock must
    // not move.
    level.fx.mgr->links.TickFxPool(pool, 0.5f);
    EXPECT_FLOAT_EQ(door.clock, stoppedAt);
    // Switching on does not reset the clock: one more tick of 0.1 takes it from 0.5 to 0.6.
    Exec("blq1 4");
    level.fx.mgr->links.TickFxPool(pool, 0.1f);
    EXPECT_NEAR(door.clock, stoppedAt + 0.1f, 1e-4);
    Exec("blq0 0");
    EXPECT_EQ(crate.active, 0);
    EXPECT_EQ(door.active, 1);
}

TEST_F(SetPieces, BlockPositionPlacesTheModelAbsolutelyOrMovesIt)
{
    ModelCtl& door = Controller(4);
    veVec3 pivot;
    // The given coordinates are where the model's origin should be, while the transform holds the
    // shift from its place in the level. That is why the checks below subtract the pivot.
    veWorld_GetModelOrigin(door.model, &pivot);
    FxPool* pool = level.fx.mgr->fxPool;
    level.fx.mgr->links.TickFxPool(pool, 0.5f);
    level.fx.mgr->links.TickFxPool(pool, 0.01f);
    const veXform moving = Placed(door);
    // The door must have left its start height, or the later check that its height is kept would
    // prove nothing.
    ASSERT_GT(moving.TY, 100);

    // All three left out: nothing, not even a stop.
    Exec("bloque_posicion 4 ABS NO no No");
    EXPECT_EQ(door.active, 1);

    Exec("bloque_posicion 4 abs 100 NO 50");
    // Placing the model stops its controller and sets the clock to 0, unlike blq0, which keeps the
    // clock.
    EXPECT_EQ(door.active, 0);
    EXPECT_FLOAT_EQ(door.clock, 0);
    veXform x = Placed(door);
    EXPECT_FLOAT_EQ(x.TX, 100 - pivot.x);
    EXPECT_FLOAT_EQ(x.TY, moving.TY) << "its height kept";
    EXPECT_FLOAT_EQ(x.TZ, 50 - pivot.z);
    EXPECT_FLOAT_EQ(x.AX, 1);
    // Inactive, the controller leaves it there.
    level.fx.mgr->links.TickFxPool(pool, 0.3f);
    EXPECT_FLOAT_EQ(Placed(door).TX, 100 - pivot.x);

    Exec("bloque_posicion 4 REL 100 NO 50");
    x = Placed(door);
    // REL adds to the place the model has now: x goes from 100 to 200 and z from 50 to 100, while
    // NO again keeps the height.
    EXPECT_FLOAT_EQ(x.TX, 200 - pivot.x);
    EXPECT_FLOAT_EQ(x.TY, moving.TY);
    EXPECT_FLOAT_EQ(x.TZ, 100 - pivot.z);
    // Values are whole numbers cut to 16 bits; a missing token does nothing.
    Exec("bloque_posicion 4 ABS 65636 0 0");
    // 65636 - 65536 is 100, so x comes back from 200 to 100.
    EXPECT_FLOAT_EQ(Placed(door).TX, 100 - pivot.x);
    Exec("bloque_posicion 4 ABS 1 2");
    EXPECT_FLOAT_EQ(Placed(door).TX, 100 - pivot.x);
    // blq1 starts it from the path's start.
    Exec("blq1 4");
    level.fx.mgr->links.TickFxPool(pool, 0.01f);
    // The placement set the clock to 0, so after one short tick the model is back near height 0,
    // where its path begins, and no longer at the height it was given.
    EXPECT_NEAR(Placed(door).TY, 0, 1e-3);
}

TEST_F(SetPieces, TheModelsSwitchHoldsControllersAndMoversAlike)
{
    // One call sets two flags of opposite sense: no gives stopped 1 for the controllers and
    // modelsActive 0 for the movers. The word is read without regard to case.
    Cmd_SetModelsActive("no");
    EXPECT_EQ(ModelCtls.stopped, 1);
    EXPECT_EQ(Movers.modelsActive, 0);
    Cmd_SetModelsActive("SI");
    EXPECT_EQ(ModelCtls.stopped, 0);
    EXPECT_EQ(Movers.modelsActive, 1);
}

TEST_F(SetPieces, AnOnlineServerSendsTheSwitchesToEveryClientAndRunsThemToo)
{
    NetworkRole = 1;
    Game_Imports.shell.online = 1;
    Exec("luz0 2");
    Exec("blq0 4");
    ASSERT_EQ(sent.size(), 2u);
    // A single send marked for all clients is expected for each command, not one for each slot.
    EXPECT_EQ(sent[0].all, 1);
    EXPECT_EQ(sent[0].text, "[SISTEMA]TELE_COM_CLI:luz0 2#");
    EXPECT_EQ(sent[1].text, "[SISTEMA]TELE_COM_CLI:blq0 4#");
    // Sending does not replace running: the server's own lights and controller are switched too.
    EXPECT_EQ(Lights(), "100");
    EXPECT_EQ(Controller(4).active, 0);
    // The clients may run them from their queue.
    EXPECT_EQ(Cmd_QueuedLineAllowed("luz0 2"), 1);
    EXPECT_EQ(Cmd_QueuedLineAllowed("bloque_posicion 4 ABS 1 2 3"), 1);
    EXPECT_EQ(Cmd_QueuedLineAllowed("son1 1"), 1);
}

TEST_F(SetPieces, TheDemosSwitchPutsTheBoltCornerOutAndItsButtonLightsItAgain)
{
    // The command files are read through this file system, so it must be set before CmdFile_Run.
    Game_Imports.shell.vfsRoot = veVfs_GetMainSystem();
    ASSERT_NE(Electric.bolts[0].loopChannel, 0);
    EXPECT_EQ(CmdFile_Run("apagar", &api, nullptr, nullptr), 1);
    // Only the first light goes out. The two of number 2 added by SetPieceLevel are not part of
    // the corner and stay on.
    EXPECT_EQ(Lights(), "011");
    EXPECT_EQ(Coronas.coronas[0].active, 0);
    EXPECT_EQ(Electric.bolts[0].loopChannel, 0);
    EXPECT_EQ(CmdFile_Run("encender", &api, nullptr, nullptr), 1);
    EXPECT_EQ(Lights(), "111");
    EXPECT_EQ(Coronas.coronas[0].active, 1);
    EXPECT_NE(Electric.bolts[0].loopChannel, 0);
    // The level runs offline here, so nothing may be sent. The text after the check is only worked
    // out when it fails, when the list has a first entry.
    EXPECT_TRUE(sent.empty()) << sent.front().text;
}

TEST_F(SetPieces, RecordsOfAnotherWorldAreLeftAlone)
{
    // 0 would mean every light, but without a world none may be switched and the count returned is
    // 0.
    EXPECT_EQ(FxSet_LightSwitch(nullptr, 0, 0), 0);
    // This address is no world at all. It only has to differ from the one the records belong to,
    // and the calls must not read through it.
    veWorld* other = reinterpret_cast<veWorld*>(&sent);
    EXPECT_EQ(FxSet_CoronaSwitch(other, 1, 0), 0);
    EXPECT_EQ(FxSet_BlockSwitch(other, 4, 0), 0);
    EXPECT_EQ(FxSet_StopBlocks(other, 4, nullptr, nullptr), 0);
    EXPECT_EQ(FxSet_BoltSound(other, 1, 0), 0);
    EXPECT_EQ(Lights(), "111");
    EXPECT_EQ(Coronas.coronas[0].active, 1);
}

// PLATAFORMA_ANIM on the server's elements of the demo's door and a
// platform in the second room.
struct PlatformWorld : rulestest::EntityWorld {
    // The function is static because its result goes to the base class's constructor, before this
    // object's own members exist.
    static datakit::LevelDesc Desc()
    {
        datakit::LevelDesc d = datakit::GameData_Orvak();
        datakit::LevelBrush plate;
        plate.min = veVec3{300, 0, 20};
        plate.max = veVec3{360, 16, 80};
        plate.model = 5;
        d.brushes.push_back(plate);
        // The list is enlarged first, so that index 5 exists. The origin given next is the centre
        // of the plate: (300 + 360) / 2 = 330, 16 / 2 = 8 and (20 + 80) / 2 = 50.
        d.modelOrigins.resize(6, veVec3{0, 0, 0});
        d.modelOrigins[5] = veVec3{330, 8, 50};
        datakit::LevelMoverDesc m;
        m.className = "MovingPlat";
        m.name = "MovingPlat_ascensor";
        m.model = 5;
        m.origin = veVec3{330, 8, 50};
        datakit::Level_AddMover(d, m);
        d.motions.push_back(datakit::LevelMotion{5, datakit::Level_SlideMotion(veVec3{0, 100, 0}, 1.0f, 0.0f)});
        // The door's name is set in capitals, so that Door3 in a command can only match it when
        // case is ignored.
        rulestest::SetField(d, "Door", "%Name%", "DOOR3");
        return d;
    }
    PlatformWorld() : EntityWorld(Desc())
    {
        // The dispatch state is global, so it starts fresh here and is cleared again in the
        // destructor. Both elements are spawned before any command looks for them by name.
        CmdDispatch = CmdDispatchGlobals{};
        door = SpawnAll(kDoorClass, Door_Spawn);
        plat = SpawnAll(kMovingPlatClass, MovingPlat_Spawn);
    }
    ~PlatformWorld() { CmdDispatch = CmdDispatchGlobals{}; }
    int Exec(const std::string& line)
    {
        std::vector<char> text(line.begin(), line.end());
        text.push_back('\0');
        CmdDispatch.recipients[0] = nullptr;
        return Cmd_Execute(&api, nullptr, text.data());
    }
    Element* door = nullptr;
    Element* plat = nullptr;
};

TEST(PlatformAnim, SetsANamedDoorOrPlatformMovingOrAtRest)
{
    PlatformWorld w;
    ASSERT_TRUE(w.door && w.plat);
    ASSERT_TRUE(playtest::Errors().empty()) << playtest::Errors().front();
    // A time other than 0 shows which states reset it: plain 1 leaves 1.5, and 1_INICIO sets it to
    // 0.
    w.door->motionTime = 1.5f;
    w.Exec("PLATAFORMA_ANIM door3 1");
    EXPECT_EQ(w.door->movementState, MoveState_Mover) << "the class follows from the name with regard to case";
    w.Exec("PLATAFORMA_ANIM Door3 1");
    EXPECT_EQ(w.door->movementState, MoveState_MoverReturn);
    EXPECT_TRUE(w.door->flags & ElementFlag_ModelLinkOpen);
    EXPECT_FLOAT_EQ(w.door->motionTime, 1.5f) << "it moves on from where it is";
    w.Exec("PLATAFORMA_ANIM Door3 1_INICIO");
    EXPECT_FLOAT_EQ(w.door->motionTime, 0);
    w.Exec("PLATAFORMA_ANIM Door3 0");
    EXPECT_EQ(w.door->movementState, MoveState_Mover) << "the entity's name DOOR3 matches without regard to case";
    EXPECT_FALSE(w.door->flags & ElementFlag_ModelLinkOpen);

    w.Exec("PLATAFORMA_ANIM movingplat_ascensor 1");
    EXPECT_EQ(w.plat->movementState, MoveState_Mover);
    w.Exec("PLATAFORMA_ANIM MovingPlat_ascensor 1");
    EXPECT_EQ(w.plat->movementState, MoveState_MoverReturn);
    // Half a second in steps of 0.01 moves the platform off its start, so the return to height 0
    // checked below is a real change. The world's clock is advanced with each step.
    for (int i = 0; i < 50; ++i) {
        w.time += 0.01f;
        Model_PathControl(&w.api, w.plat, nullptr, 0.01f);
    }
    EXPECT_GT(w.plat->transform.TY, 20);
    // The suffix is accepted in small letters as well. With it the platform is put back at once,
    // transform and position both, without waiting for another tick.
    w.Exec("PLATAFORMA_ANIM MovingPlat_ascensor 0_inicio");
    EXPECT_EQ(w.plat->movementState, MoveState_Mover);
    EXPECT_FLOAT_EQ(w.plat->motionTime, 0);
    EXPECT_FLOAT_EQ(w.plat->transform.TY, 0) << "at its start pose";
    EXPECT_FLOAT_EQ(w.plat->position.y, 0);
    // Names too short, not of a class, or of nothing; states unknown.
    for (const char* line : {"PLATAFORMA_ANIM Dor3 1", "PLATAFORMA_ANIM Puerta3 1", "PLATAFORMA_ANIM Door9 1",
                             "PLATAFORMA_ANIM Plataforma_1 1", "PLATAFORMA_ANIM Door3 abierta", "PLATAFORMA_ANIM Door3"})
        w.Exec(line);
    // The door was at rest before the loop, so a line that reached it with state 1 would have
    // changed this. The lines are also ignored without an error.
    EXPECT_EQ(w.door->movementState, MoveState_Mover);
    EXPECT_TRUE(playtest::Errors().empty()) << playtest::Errors().front();
}

TEST(PlatformAnim, ResettingAModelWithoutItsPathIsACriticalError)
{
    PlatformWorld w;
    // The platform's motion is swapped for one without a path.
    w.plat->worldModel = w.Model(0);
    // Putting the platform at its start pose needs the path, so the missing one is reported here,
    // exactly once and with the name as it was typed in the command.
    w.Exec("PLATAFORMA_ANIM MovingPlat_ascensor 0_inicio");
    ASSERT_EQ(playtest::Errors().size(), 1u);
    // The accented letter is the single byte F3, as in Latin-1, and the escape ends before the n,
    // which is no hex digit. A two-byte UTF-8 letter would not match.
    EXPECT_EQ(playtest::Errors()[0], "[ERROR] en comando 'PLATAFORMA_ANIM'. No existe una animaci\xF3n en el 'model' "
                                     "asociado a la zorvane MovingPlat_ascensor \n");
}

} // namespace
