// The player control process on small written levels: walking, strafing,
// jumps, hazards, falls, requests, key commands and the checks on a peer's
// move.
#include "PlaySupport.h"

#include "Platform/Platform.h"
#include "Platform/Window.h"
#include "Game/GameImports.h"

#include <cmath>
#include <map>

using namespace playtest;

namespace {

// The game step of these tests. Expected distances and frame counts below are worked out for 100
// frames a second.
constexpr veFloat kDt = 0.01f;

// What the command language was asked to do, in order.
struct Calls {
    std::vector<std::string> files;
    std::vector<std::string> lines;
    // Keyed by name and player number, as in DINERO#3. A later write replaces an earlier one, so
    // this shows final values, not their order.
    std::map<std::string, std::string> vars;
    std::vector<int> damage;
};
// The links are plain function pointers and cannot capture the fixture, so they reach its record
// through this pointer. SetUp points it at the running test's own record.
Calls* calls = nullptr;

class PlayerControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Called without keeping the links, so each test starts with none. The PlayWorld
        // constructor resets too but keeps them, which is why Link may be called before a world is
        // made.
        PlayWorld::ResetGameState();
        calls = &seen;
    }
    void Link()
    {
        PlayerLinks& l = Game_Imports.player;
        l.RunFile = [](const char* f, ServerApi*, Element*) {
            calls->files.push_back(f);
            return 1;
        };
        l.Execute = [](ServerApi*, Element*, const char* line) {
            calls->lines.push_back(line);
            return 1;
        };
        l.SetVariable = [](const char* n, int p, const char* v) {
            calls->vars[std::string(n) + "#" + std::to_string(p)] = v;
        };
        // Only the amount is noted and no health is taken, so a player can be hurt again and again
        // without dying in the middle of a count.
        l.Damage = [](ServerApi*, Element*, Element*, int amount, int) { calls->damage.push_back(amount); };
    }
    Calls seen;
};

// A player at rest on the floor of the test room.
Element* Rested(PlayWorld& w, int slot = 0)
{
    Element* e = w.NewPlayer(slot);
    // Two seconds with an empty move bring the player from its spawn height down to the floor. The
    // velocity is then zeroed, so that distances measured afterwards start from true rest.
    w.Settle(e);
    EXPECT_EQ(e->movementState, MoveState_Ground);
    e->velocity = veVec3{0, 0, 0};
    return e;
}

TEST_F(PlayerControl, WalkingForwardCoversTheDistanceOfItsSpeedAndFriction)
{
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = Rested(w);
    const veVec3 start = e->position;
    w.moves[0].forward = 700;
    w.Run(e, 100, kDt);
    // Each frame gains 700 x dt and keeps 1 - 7 x dt of it: 100 frames from
    // rest cover 86.72 units along -z.
    EXPECT_NEAR(start.z - e->position.z, 86.72f, 0.3f);
    EXPECT_NEAR(e->position.x, start.x, 1e-3);
    EXPECT_NEAR(e->position.y, start.y, 0.2f);
    EXPECT_EQ(e->motion, PlayerMotion_Run);
    // At the limit a frame advances about speed x dt / 7.
    const veVec3 before = e->position;
    w.Run(e, 1, kDt);
    // At the limit the gain of 7 per frame equals what friction takes, so the speed before
    // friction is 100 and a frame covers 700 x 0.01 / 7 = 1 unit.
    EXPECT_NEAR(before.z - e->position.z, 700 * kDt / 7, 0.1f);
}

TEST_F(PlayerControl, TwoHundredFramesForwardFollowTheViewByTheRule)
{
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = Rested(w);
    const veVec3 start = e->position;
    const veFloat yaw = 0.7f;
    w.moves[0].forward = 700;
    w.moves[0].yaw = yaw;
    w.Run(e, 200, kDt);
    // The order inside the loop matters: the step is taken before friction. With friction first,
    // the 186.7 units would shrink to 93 percent, about 173.6, far outside the tolerance of 0.5.
    double v = 0, distance = 0;
    for (int i = 0; i < 200; ++i) {
        v += 700 * kDt;
        distance += v * kDt;
        v *= 1 - 7 * kDt;
    }
    EXPECT_NEAR(e->position.x - start.x, -std::sin(yaw) * distance, 0.5);
    EXPECT_NEAR(e->position.z - start.z, -std::cos(yaw) * distance, 0.5);
    EXPECT_NEAR(e->position.y, start.y, 0.2f);
}

TEST_F(PlayerControl, TheViewsYawTurnsTheWalkAndStrafeGoesAcrossIt)
{
    // Directions are unit vectors on the floor. With yaw 0 forward is -z, so the quarter turn must
    // lead to -x, and a negative forward speed to +z.
    struct Case {
        const char* what;
        veFloat yaw;
        uint16_t buttons;
        veFloat forward;
        veVec3 direction;
    } cases[] = {
        {"yaw a quarter turn", 1.5707963f, 0, 700, {-1, 0, 0}},
        {"strafe one way", 0, MoveButton_StrafeRight, 0, {-1, 0, 0}},
        {"strafe the other way", 0, MoveButton_StrafeLeft, 0, {1, 0, 0}},
        {"backwards", 0, 0, -700, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        PlayWorld w(datakit::Play_TestRoom());
        Element* e = Rested(w);
        const veVec3 start = e->position;
        w.moves[0] = MoveCmd{};
        w.moves[0].yaw = c.yaw;
        w.moves[0].buttons = c.buttons;
        w.moves[0].forward = c.forward;
        w.Run(e, 50, kDt);
        veVec3 d;
        veVec3_Subtract(&e->position, &start, &d);
        // Height is dropped so that a small settling on the floor does not tilt the direction.
        d.y = 0;
        // Guards the normalizing below: a player who hardly moved would otherwise give a direction
        // made of rounding noise. Forward, 50 frames cover about 37 units.
        ASSERT_GT(veVec3_Length(&d), 20) << c.what;
        veVec3_Normalize(&d);
        EXPECT_NEAR(d.x, c.direction.x, 1e-3) << c.what;
        EXPECT_NEAR(d.z, c.direction.z, 1e-3) << c.what;
    }
}

TEST_F(PlayerControl, AJumpAddsTheImpulseOnTheGroundAndAFifthInWater)
{
    struct Case {
        const char* what;
        veVec3 at;
        int voice;
        veFloat expectedVy;
        int sound;
    } cases[] = {
        {"on the ground", {0, 5.1f, 0}, 0, 600, 32},
        {"with the voice flag", {0, 5.1f, 0}, 1, 600, 13},
        {"in water", {-336, 5.1f, 264}, 0, 120, 32},
    };
    for (const Case& c : cases) {
        PlayWorld w(datakit::Play_TestRoom());
        Element* e = Rested(w);
        e->position = c.at;
        // The element was moved by hand, so its movement state is worked out again here. Without
        // it, the water case would still jump as if from the ground.
        Physics_ContentsState(&w.api, e);
        PlayerSpawn.characters[0].voice = c.voice;
        // Drops whatever sounded while the player settled, so the list checked below holds the
        // jump alone.
        w.sounds.clear();
        w.moves[0].buttons = MoveButton_Jump;
        PlayerSpawn.start.waterGravity = 1;
        // Taken before the control runs, because the jump changes the state while the expected
        // values depend on the one it started in.
        const int32_t state = e->movementState;
        // The control is called directly instead of through Run, so the clock has to be advanced
        // here.
        w.time += kDt;
        Player_Control(&w.api, e, nullptr, kDt);
        // The first frame's friction of the state it was in.
        const veFloat k = state == MoveState_Ground ? 7 : 2.5f;
        // One frame of gravity takes 16 on the ground and a twentieth of that, 0.8, in water. The
        // ground jump ends near (600 - 16) x 0.99 = 578.2, the water jump near (120 - 0.8) x 0.975
        // = 116.2.
        const veFloat gravity = state == MoveState_Ground ? 1600 * kDt : 1600 * kDt * 0.05f;
        if (state == MoveState_Ground)
            EXPECT_NEAR(e->velocity.y, (c.expectedVy - gravity) * (1 - 1 * kDt), 2) << c.what;
        else
            EXPECT_NEAR(e->velocity.y, (c.expectedVy - gravity) * (1 - k * kDt), 2) << c.what;
        EXPECT_EQ(w.sounds, std::vector<int>{c.sound}) << c.what;
    }
}

TEST_F(PlayerControl, AJumpFromTheAirIsTakenOnlyJustAfterLeavingTheGround)
{
    struct Case {
        veFloat timeInAir;
        bool jumps;
    } cases[] = {{0.0f, true}, {0.2f, true}, {0.3f, false}, {0.5f, false}};
    for (const Case& c : cases) {
        PlayWorld w(datakit::Play_TestRoom());
        Element* e = w.NewPlayer();
        // High enough that one frame cannot reach the floor, so a jump here can come only from the
        // grace after leaving the ground. The cases place its end between 0.2 and 0.3 s.
        e->position = veVec3{0, 150, 0};
        e->movementState = MoveState_Air;
        // The control adds this frame's step before it tests the grace.
        e->timeInAir = c.timeInAir == 0 ? 0 : c.timeInAir - kDt;
        w.moves[0].buttons = MoveButton_Jump;
        w.Run(e, 1);
        // Without a jump the frame's gravity leaves the velocity below zero, so its sign alone
        // tells the two outcomes apart.
        EXPECT_EQ(e->velocity.y > 0, c.jumps) << c.timeInAir;
    }
}

TEST_F(PlayerControl, NothingJumpsOnAClientOrWhilePaused)
{
    for (int paused = 0; paused < 2; ++paused) {
        // The first pass is a running client, the second a paused server, so each has exactly one
        // reason to refuse the jump.
        PlayWorld w(datakit::Play_TestRoom(), paused ? ApiSide_Server : ApiSide_Client);
        Element* e = Rested(w);
        PlayerCtl.paused = paused;
        w.moves[0].buttons = MoveButton_Jump;
        w.Run(e, 1);
        EXPECT_LE(e->velocity.y, 0) << paused;
    }
}

TEST_F(PlayerControl, APausedServerHoldsItsPlayerStillUntilItResumes)
{
    const struct {
        int side;
        bool held;
    } cases[] = {
        {ApiSide_Server, true},
        // A network client's own pause never holds what its server moves.
        {ApiSide_Client, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        PlayWorld w(datakit::Play_TestRoom(), c.side);
        Element* e = Rested(w);
        // Set after the player has come to rest, since a paused server would not have let it fall
        // to the floor.
        PlayerCtl.paused = 1;
        const veVec3 start = e->position;
        w.moves[0].forward = 700;
        w.moves[0].buttons = MoveButton_StrafeRight;
        w.Run(e, 50, kDt);
        // Compared exactly on purpose: a held player must not creep even by a rounding error.
        EXPECT_EQ(start.z == e->position.z && start.x == e->position.x, c.held);
        if (!c.held)
            continue;
        // In the air it hangs there, and falls once the game resumes.
        e->position.y += 100;
        e->movementState = MoveState_Air;
        const veFloat high = e->position.y;
        // The walk and strafe are released, so from here on only gravity could move the player.
        w.moves[0] = MoveCmd{};
        w.Run(e, 20, kDt);
        EXPECT_EQ(e->position.y, high);
        PlayerCtl.paused = 0;
        w.Run(e, 20, kDt);
        EXPECT_LT(e->position.y, high);
    }
}

TEST_F(PlayerControl, FallsHurtByTheirDrop)
{
    Link();
    // The drops lie around the steps of the rule: 250 is still free, 1199 costs 20 and 1200 costs
    // 90.
    struct Case {
        veFloat drop;
        int damage;
    } cases[] = {{249, 0}, {250, 0}, {300, 5}, {400, 10}, {800, 20}, {1199, 20}, {1200, 90}};
    for (const Case& c : cases) {
        PlayWorld w(datakit::Play_TestRoom());
        Element* e = Rested(w);
        seen.damage.clear();
        PlayerSpawn.start.fallDamage = 1;
        e->falling = 1;
        // The fall is staged: the player already stands on the floor, and the start height is set
        // so that the measured drop is exactly the case's value. One frame then completes the
        // landing.
        e->fallStartHeight = e->position.y + c.drop;
        w.Run(e, 1);
        // A harmless drop expects an empty list, so the rule must not call Damage with 0 either.
        EXPECT_EQ(seen.damage, c.damage ? std::vector<int>{c.damage} : std::vector<int>{}) << c.drop;
        // The fall has to end with the landing, or the next frame would charge for it again.
        EXPECT_EQ(e->falling, 0) << c.drop;
    }
}

TEST_F(PlayerControl, LavaBurnsEveryHalfSecondAndWaterDrownsAfter22Seconds)
{
    Link();
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = Rested(w);
    e->position = veVec3{-136, 5.1f, 264};
    // 105 frames are 1.05 s, which holds the hits at the start, near 0.5 s and near 1.0 s, but not
    // a fourth.
    w.Run(e, 105);
    // Lava: at once, then every 0.5 s.
    EXPECT_EQ(seen.damage, (std::vector<int>{20, 20, 20}));
    EXPECT_EQ(PlayerCtl.surfaceLava, 1) << "the local player's surface";

    // Under water with the head in it: the first damage after 22 s, then
    // every 15 s.
    seen.damage.clear();
    // A box only 60 high above the origin, so that the head is under water in this pool. The
    // character's box and both of the element's copies are changed together, so that no larger one
    // comes back.
    PlayerSpawn.characters[0].standing = veExtBox{{-30, -5, -30}, {30, 60, 30}};
    e->bounds = PlayerSpawn.characters[0].standing;
    e->savedStandingBounds = e->bounds;
    e->position = veVec3{-336, 5.1f, 264};
    // Starts the count from zero, so that the first damage falls near frame 2200 of the loop
    // below.
    e->angleTimer = 0;
    std::vector<int> frames;
    // The second hit is due near frame 3700, so the cap of 4000 leaves room for it and still ends
    // the loop if no damage comes.
    for (int frame = 1; frame <= 4000 && frames.size() < 2; ++frame) {
        const size_t before = seen.damage.size();
        w.Run(e, 1);
        if (seen.damage.size() > before)
            frames.push_back(frame);
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NEAR(frames[0], 2200, 2);
    EXPECT_NEAR(frames[1] - frames[0], 1500, 2);
    EXPECT_EQ(seen.damage, (std::vector<int>{5, 5}));
    EXPECT_EQ(PlayerCtl.surfaceHeadUnderWater, 1);
}

TEST_F(PlayerControl, ADeadPlayerIsNotMovedAndConsumesNoRequest)
{
    Link();
    struct Case {
        const char* what;
        int32_t state;
        int32_t exec;
    } cases[] = {{"dying", MoveState_Dying, 0}, {"dead", MoveState_Dead, 0}, {"program running", MoveState_Air, 2}};
    for (const Case& c : cases) {
        PlayWorld w(datakit::Play_TestRoom());
        // Not settled, so the player hangs at its spawn height of 50. Finding it there after five
        // frames shows that not even gravity was applied.
        Element* e = w.NewPlayer();
        e->movementState = c.state;
        PlayerCtl.execState = c.exec;
        PlayerCtl.levelStartFlag = 1;
        std::strcpy(PlayerCtl.levelStartFile, "inicio.txt");
        w.moves[0].forward = 700;
        w.Run(e, 5);
        EXPECT_FLOAT_EQ(e->position.y, 50) << c.what;
        // The request must stay pending, not be dropped, so that it can run once the player is
        // able to act.
        EXPECT_EQ(PlayerCtl.levelStartFlag, 1) << c.what;
        EXPECT_TRUE(seen.files.empty()) << c.what;
    }
}

TEST_F(PlayerControl, OneShotRequestsRunOnceOnTheServerOnly)
{
    Link();
    for (int side = ApiSide_Server; side <= ApiSide_Client; ++side) {
        seen = Calls{};
        PlayWorld w(datakit::Play_TestRoom(), side);
        Link();
        Element* e = w.NewPlayer();
        PlayerCtl.levelStartFlag = 1;
        std::strcpy(PlayerCtl.levelStartFile, "inicio.txt");
        PlayerCtl.pendingFixedCamera = 3;
        // Three frames for requests that may run once: a flag that was not cleared would show up
        // as a repeated entry.
        w.Run(e, 3);
        // A client clears the request as well, although it does not run the file.
        EXPECT_EQ(PlayerCtl.levelStartFlag, 0);
        EXPECT_EQ(PlayerCtl.pendingFixedCamera, 0);
        if (side == ApiSide_Server)
            EXPECT_EQ(seen.files, std::vector<std::string>{"inicio.txt"});
        else
            EXPECT_TRUE(seen.files.empty()) << "a client runs no command file";
        EXPECT_EQ(seen.lines, std::vector<std::string>{"CAM1 3"}) << "the level's start camera is either side's view";
    }
}

TEST_F(PlayerControl, ATimedFixedCameraHandsTheViewBackOnEitherSide)
{
    // A network client's cam1 comes forwarded from the server and sets the
    // client's own return time: only the client can switch its view back.
    for (int side = ApiSide_Server; side <= ApiSide_Client; ++side) {
        seen = Calls{};
        PlayWorld w(datakit::Play_TestRoom(), side);
        Link();
        Element* e = w.NewPlayer();
        PlayerCtl.fixedCameraReturn = 0.05f;
        // The world's clock starts at 0, so four frames reach 0.04 s, short of the 0.05 s set.
        // Three more pass it, and the single CAM0 shows that the view is handed back once.
        w.Run(e, 4);
        EXPECT_TRUE(seen.lines.empty()) << side << ": not before its time";
        w.Run(e, 3);
        EXPECT_EQ(seen.lines, std::vector<std::string>{"CAM0"}) << side;
        // Zero means that no return is pending, which keeps the following frames from switching
        // again.
        EXPECT_FLOAT_EQ(PlayerCtl.fixedCameraReturn, 0) << side;
    }
}

TEST_F(PlayerControl, PanelSelectionsFillTheirTwoVariables)
{
    Link();
    // Selections above 1000 are messages, numbered from there: 1003 gives message 3. Smaller ones
    // are overlays and pass unchanged. The variable of the other kind is written as 0, so it
    // cannot keep an older choice.
    struct Case {
        int selection;
        const char* overlay;
        const char* message;
    } cases[] = {{64, "64", "0"}, {1003, "0", "3"}, {1, "1", "0"}};
    for (const Case& c : cases) {
        PlayWorld w(datakit::Play_TestRoom());
        Element* e = w.NewPlayer();
        std::strcpy(PlayerCtl.panelSelectionFile, "panel.txt");
        PlayerCtl.pendingPanelSelection = c.selection;
        PlayerCtl.selectionPlayer = 0;
        // Cleared after the spawn, so that only what this one frame does is checked.
        seen = Calls{};
        w.Run(e, 1);
        EXPECT_EQ(seen.vars["EVENTO_NUM_OVERLAY_SELECCIONADO#0"], c.overlay);
        EXPECT_EQ(seen.vars["EVENTO_NUM_MSJ_SELECCIONADO#0"], c.message);
        EXPECT_EQ(seen.files, std::vector<std::string>{"panel.txt"});
        EXPECT_EQ(PlayerCtl.pendingPanelSelection, 0);
    }
}

TEST_F(PlayerControl, InitialMoneyGoesToEveryPlayerNumberOnAnOnlineServer)
{
    Link();
    PlayWorld w(datakit::Play_TestRoom());
    // These must follow the world, because its constructor resets both the shell links and the
    // network role.
    Game_Imports.shell.online = 1;
    NetworkRole = 1;
    Element* e = w.NewPlayer();
    PlayerSpawn.start.initialMoney = 150;
    w.Run(e, 2);
    // All 16 player numbers are paid although only one player has spawned, so someone who joins
    // later finds the money there.
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(seen.vars["DINERO#" + std::to_string(p)], "150") << p;
    // Cleared once handed out, or the next frame would write the starting sum over what players
    // have spent.
    EXPECT_EQ(PlayerSpawn.start.initialMoney, 0);
}

TEST_F(PlayerControl, APeersMoveIsClampedAndBoundedBeforeUse)
{
    PlayerMovement.playerSpeed = PlayerMovement.normalPlayerSpeed = 700;
    struct Case {
        const char* what;
        MoveCmd in;
        veFloat forward, pitch, yaw;
        uint16_t weapon, value;
    } cases[] = {
        {"not finite", {0, NAN, INFINITY, NAN, NAN, 0, 0, 0, 0, {0, 0, 0}}, 0, 0, 0, 0, 0},
        {"too fast, looking too far", {0, 1e9f, 3, 1, 0, 0, 0, 3, 1, {0, 0, 0}}, 4200, 1.5f, 1, 1, 3},
        {"indices past their tables", {0, -1e9f, -3, 0, 0, 0, 0, 51, 9, {0, 0, 0}}, -4200, -1.5f, 0, 2, 0},
    };
    for (const Case& c : cases) {
        MoveCmd m = c.in;
        Player_SanitizeMove(&m, 2);
        EXPECT_FLOAT_EQ(m.forward, c.forward) << c.what;
        EXPECT_FLOAT_EQ(m.pitch, c.pitch) << c.what;
        EXPECT_FLOAT_EQ(m.yaw, c.yaw) << c.what;
        EXPECT_TRUE(std::isfinite(m.fifth)) << c.what;
        EXPECT_EQ(m.weapon, c.weapon) << c.what;
        EXPECT_EQ(m.value, c.value) << c.what;
        EXPECT_LE(m.item, kObjectCount) << c.what;
    }
    // Through the control the element never leaves the room.
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = Rested(w);
    w.moves[0] = MoveCmd{0, 1e30f, NAN, NAN, 0, MoveButton_Fire | MoveButton_Use, 60000, 200, 9, {0, 0, 0}};
    w.Run(e, 200);
    EXPECT_TRUE(std::isfinite(e->position.x) && std::isfinite(e->position.z));
    // The walk at the clamped speed lasts two seconds, and the room's bound at -1024 must still
    // hold the player in.
    EXPECT_GT(e->position.z, -1024);
    EXPECT_LT(e->weaponSlot, 4);

    // A server rebuilds the move from the peer's values at every fetch: the
    // rotation never takes them raw.
    w.api.GetClientMove = [](void*, int) -> MoveCmd* {
        static MoveCmd fresh;
        // Filled again at each call, so cleaning done on an earlier fetch is lost. Each use in the
        // control has to work on values it has cleaned itself.
        fresh = MoveCmd{0, 700, NAN, INFINITY, NAN, 0, 0, 0, 0, {0, 0, 0}};
        return &fresh;
    };
    w.Run(e, 5);
    // Reads the transform as twelve floats in a row starting at AX, so it depends on that layout.
    const veFloat* m = &e->transform.AX;
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(std::isfinite(m[i])) << i;
}

TEST_F(PlayerControl, ASelectionNamesItsActionToThePlayersClient)
{
    Link();
    PlayWorld w(datakit::Play_TestRoom());
    static std::vector<std::string>* texts;
    std::vector<std::string> sent;
    // SendText is a plain function pointer, so the lambda reaches the local list through this
    // static pointer.
    texts = &sent;
    w.api.SendText = [](void*, int, int, const char* text) { texts->push_back(text); };
    // Written after the world is made, as its constructor blanks the action words. The move's
    // value counts from 1, so value 2 picks the entry at index 1.
    std::strcpy(ActionWords[1], "Abrir");
    std::strcpy(PlayerCtl.selectionFile, "usar.txt");
    Element* e = w.NewPlayer();
    w.moves[0].buttons = MoveButton_Use;
    w.moves[0].value = 2;
    w.moves[0].item = 0;
    w.Run(e, 1);
    EXPECT_EQ(sent, std::vector<std::string>{"ACCION: Abrir "});
    EXPECT_EQ(seen.vars["ACCION_SELECCIONADA#0"], "Abrir");
    EXPECT_EQ(seen.files, std::vector<std::string>{"usar.txt"});
    // The button stays held for another half second, which is inside the one-second lock, so no
    // second text may go out.
    w.Run(e, 50);
    EXPECT_EQ(sent.size(), 1u) << "one selection a second";
}

// Adds a headless window to the fixture, because key rows read the platform's key state, which
// needs a window with the focus.
class PlayerKeys : public PlayerControl {
protected:
    void SetUp() override
    {
        PlayerControl::SetUp();
        // Ends whatever an earlier test may have left running, so the backend is chosen before a
        // fresh start.
        Plat_Shutdown();
        Plat_SetBackend(PlatBackend_Headless);
        ASSERT_EQ(Plat_Init(), 1);
        ASSERT_NE(Plat_WindowCreate("Zorvane", 64, 48), nullptr);
    }
    void TearDown() override { Plat_Shutdown(); }

    // Loads a script of input events, ticks once so that those due take effect, and empties the
    // message queue. A failed load leaves only this function, so a caller should check the key
    // state itself where it matters.
    static void Hold(const char* script)
    {
        ASSERT_GT(Plat_InputScriptLoadText(script), 0);
        Plat_FrameTick();
        PlatMsg m{};
        while (Plat_PeekMessage(&m, 1)) {
        }
    }
};

TEST_F(PlayerKeys, KeyRowsRunOnTheServerUntilTheEndRowAndRepeatAtTheirInterval)
{
    Link();
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = w.NewPlayer();
    KeyCommandRow* k = PlayerCtl.keys;
    k[0] = KeyCommandRow{1, 'A', 1.0f, 0, "a.txt"};
    k[1] = KeyCommandRow{1, 'B', 1.0f, 0, "b.txt"};
    k[2] = KeyCommandRow{1, 0, 1.0f, 0, "fin"};
    // The row is otherwise complete, so it is its key alone that ends the search. The C row behind
    // it is held down too, yet must not run.
    k[2].key = kKeyCommandEnd;
    k[3] = KeyCommandRow{1, 'C', 1.0f, 0, "c.txt"};
    Hold("0 focus 1\n0 keydown A\n0 keydown C\n");
    // Makes sure the scripted key arrived, so that a failure below points at the key rows and not
    // at the input.
    ASSERT_EQ(Player_KeyDown('A'), 1);
    // 1.5 s at an interval of 1 s gives two runs: one at the press and one a second later. The B
    // row stays silent because its key is up.
    w.Run(e, 150);
    EXPECT_EQ(seen.files, (std::vector<std::string>{"a.txt", "a.txt"})) << "1.5 s held, C past the end row";
    // A is still held, so another 1.5 s would add runs if the open console did not block them.
    PlayerCtl.consoleOpen = 1;
    w.Run(e, 150);
    EXPECT_EQ(seen.files.size(), 2u) << "the console takes the keys";
}

TEST_F(PlayerKeys, AClientSendsOnlyTheLastKeyRowOfAFrame)
{
    PlayWorld w(datakit::Play_TestRoom(), ApiSide_Client);
    // Set after the world is made, as its constructor puts the character number back to 1, and
    // before the player spawns with the same number.
    Game_Imports.shell.characterNumber = 3;
    Element* e = w.NewPlayer(0, 3);
    KeyCommandRow* k = PlayerCtl.keys;
    k[0] = KeyCommandRow{1, 'A', 1.0f, 0, "a.txt"};
    k[1] = KeyCommandRow{1, 'B', 1.0f, 0, "b.txt"};
    Hold("0 focus 1\n0 keydown A\n0 keydown B\n");
    w.Run(e, 1);
    // Both keys are down, but there is one pending text, so the later row replaces the earlier one
    // and a single command goes to the server.
    EXPECT_STREQ(GameVars.PendingServerText, "[SISTEMA]TECLACOM:#0251#01#");
    EXPECT_EQ(GameVars.PendingServerTextFlag, 1);
    // No key is released here. Losing the focus alone must make A read as up.
    Hold("1 focus 0\n");
    EXPECT_EQ(Player_KeyDown('A'), 0) << "another window has the focus";
}

} // namespace
