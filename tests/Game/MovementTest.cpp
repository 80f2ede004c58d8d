// Movement physics on small written levels: falling onto the floor, the dead
// zone, ledges, bouncing, creases, the contents states, flying, the start
// check and the crouch.
#include "PlaySupport.h"
#include "Game/GameImports.h"

#include <cmath>

using namespace playtest;

namespace {

// Drives the movement code directly, without a running game. A test builds a PlayWorld, takes an
// element from it, gives it a body and a velocity, and steps it with Physics_MoveElement, usually
// kDt (a hundredth of a second) at a time; the result is read back from the element's position,
// velocity, bounds and movementState. Flying, no-clip and crouching are not arguments but fields
// of the global PlayerMovement, so they have to be set after the PlayWorld exists and before the
// move that should see them.
constexpr veFloat kDt = 0.01f;

// A hundred frames are one second of game time. The result of Physics_MoveElement is dropped here,
// so a test that cares about it calls the function itself.
void Move(PlayWorld& w, Element* e, int frames, veFloat gravity = 1600, veFloat bounce = 1.0f, int keep = 0)
{
    for (int i = 0; i < frames; ++i)
        Physics_MoveElement(&w.api, e, gravity, bounce, keep, kDt);
}

TEST(Movement, ABodyFallsOntoTheFloorAndRestsFiveAboveIt)
{
    PlayWorld w(datakit::Play_TestRoom());
    ASSERT_NE(w.world, nullptr);
    Element* e = w.NewElement("body");
    MakeBody(e, veVec3{0, 100, 0});
    // Ten frames are 0.1 s: 160 u/s without friction, a little over 150 with it, and only about 8
    // units of fall, so the floor plays no part yet.
    Move(w, e, 10);
    // Free fall at 1600 u/s² with the air's friction of 1 per second.
    EXPECT_LT(e->velocity.y, -100);
    // The 95 units down to the resting height take roughly 0.35 s. The rest of the two seconds
    // shows that the body stays put once it has landed.
    Move(w, e, 190);
    EXPECT_NEAR(e->position.y, 5, 0.2f);
    EXPECT_EQ(e->movementState, MoveState_Ground);
    EXPECT_FLOAT_EQ(e->velocity.y, 0);
}

TEST(Movement, SmallVelocityComponentsAreDroppedBeforeTheyAreIntegrated)
{
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = w.NewElement("body");
    MakeBody(e, veVec3{0, 100, 0});
    e->velocity = veVec3{0.15f, -0.19f, 0.3f};
    // With a step of one second and no gravity, the distance moved equals the velocity. The 0.15
    // and -0.19 vanish while 0.3 arrives in full, so the cut lies between 0.19 and 0.3 and
    // friction may not shorten the move itself.
    Physics_MoveElement(&w.api, e, 0, 1.0f, 0, 1.0f);
    EXPECT_FLOAT_EQ(e->position.x, 0);
    EXPECT_FLOAT_EQ(e->position.y, 100);
    EXPECT_FLOAT_EQ(e->position.z, 0.3f);
}

TEST(Movement, AFortyUnitLedgeIsClimbedAndASixtyUnitOneIsNot)
{
    // Both ledges are approached in the same way along -z; only x selects which of the two stands
    // in the path.
    struct Case {
        const char* what;
        veFloat x;
        bool climbs;
    } cases[] = {{"40-unit ledge", -200, true}, {"60-unit ledge", 200, false}};
    for (const Case& c : cases) {
        PlayWorld w(datakit::Play_TestRoom());
        Element* e = w.NewElement("body");
        MakeBody(e, veVec3{c.x, 5.1f, -200});
        for (int i = 0; i < 100; ++i) {
            // Set again every frame because friction and a blocking ledge take speed away.
            // Unhindered, the body would go 300 units in the hundred frames, far enough to reach
            // the ledge.
            e->velocity.z = -300;
            Physics_MoveElement(&w.api, e, 1600, 1.0f, 0, kDt);
        }
        if (c.climbs) {
            EXPECT_NEAR(e->position.y, datakit::kPlayLedgeLowTop + 5, 0.3f) << c.what;
            // The climber has to be at least 30 units past the ledge's front, the stopped body at
            // least 30 units before it, so a body hanging on the edge fails either way.
            EXPECT_LT(e->position.z, datakit::kPlayLedgeFront - 30) << c.what;
        } else {
            EXPECT_NEAR(e->position.y, 5, 0.3f) << c.what;
            EXPECT_GE(e->position.z, datakit::kPlayLedgeFront + 30) << c.what;
        }
        EXPECT_EQ(e->movementState, MoveState_Ground) << c.what;
    }
}

TEST(Movement, ASettledGrenadeStopsAtAWallWhileAFallingOneBouncesOff)
{
    // The previous height alone separates the cases: 200 equals the present height, so the grenade
    // counts as settled, while 230 means it came down 30 units.
    struct Case {
        const char* what;
        veFloat previousY;
        bool bounces;
    } cases[] = {{"settled", 200, false}, {"still falling", 230, true}};
    for (const Case& c : cases) {
        PlayWorld w(datakit::Play_TestRoom());
        Element* e = w.NewElement("grenade");
        e->actorIndex = 5;
        e->bounds = veExtBox{{-4, -4, -4}, {4, 4, 4}};
        e->position = veVec3{500, 200, 100};
        e->previousPosition = veVec3{500, c.previousY, 100};
        e->movementState = MoveState_Air;
        e->velocity = veVec3{1600, 0, 0};
        // The step covers 16 units, but only 8 lie between the box's side at 504 and the wall at
        // 512, so the wall is hit within this one move. As a clip factor, 1.8 turns 1600 into 1600
        // - 1.8 x 1600 = -1280; the -1000 bound leaves room for friction.
        Physics_MoveElement(&w.api, e, 0, 1.8f, 1, kDt);
        if (c.bounces) {
            EXPECT_LT(e->velocity.x, -1000) << c.what;
        } else {
            EXPECT_FLOAT_EQ(e->velocity.x, 0) << c.what;
        }
        // The centre has to stay a half width of 4 short of the wall in both cases, whether the
        // grenade stops or bounces.
        EXPECT_LT(e->position.x, 512 - 4) << c.what;
    }
}

TEST(Movement, ACornerOfTwoWallsLeavesTheCreaseAndThreePlanesStop)
{
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = w.NewElement("body");
    // Into the corner x 512, z 512, high above the floor: the fall goes on
    // along the walls' crease.
    MakeBody(e, veVec3{480, 150, 480});
    e->velocity = veVec3{600, -300, 600};
    // In 0.1 s the body wants 60 units towards each wall, where the planes are only 32 away, and
    // 30 units down, which ends at 120 and clear of the floor. Both walls take their component and
    // the fall is left whole.
    Physics_SlideMove(e, &w.api, 1.0f, 0, 0.1f);
    EXPECT_FLOAT_EQ(e->velocity.x, 0);
    EXPECT_FLOAT_EQ(e->velocity.z, 0);
    EXPECT_FLOAT_EQ(e->velocity.y, -300);
    // On the floor in that corner the floor is the third plane.
    MakeBody(e, veVec3{480, 5.1f, 480});
    e->velocity = veVec3{600, -300, 600};
    // The same push from 5.1 also runs into the floor. Three planes leave no direction to slide
    // in, so the whole velocity has to go, not just the parts into the walls.
    Physics_SlideMove(e, &w.api, 1.0f, 0, 0.1f);
    EXPECT_FLOAT_EQ(veVec3_Length(&e->velocity), 0);
}

TEST(Movement, ContentsGiveTheStatesWithWaterBeforeLava)
{
    struct Case {
        const char* what;
        veVec3 at;
        int32_t state;
    } cases[] = {
        {"water", {-336, 5.1f, 264}, MoveState_Water},
        {"lava", {-136, 5.1f, 264}, MoveState_Lava},
        {"water and lava", {64, 5.1f, 264}, MoveState_Water},
        {"no gravity", {214, 100, 64}, MoveState_NoGravity},
        {"drag", {-336, 5.1f, 64}, MoveState_Drag},
    };
    for (const Case& c : cases) {
        PlayWorld w(datakit::Play_TestRoom());
        Element* e = w.NewElement("body");
        MakeBody(e, c.at);
        // Starting from the ground state shows that the volume's contents set the new state, and
        // gives the state to which the element returns outside.
        e->movementState = MoveState_Ground;
        Physics_ContentsState(&w.api, e);
        EXPECT_EQ(e->movementState, c.state) << c.what;
        EXPECT_NE(Physics_ContentsSpeed(e), 0) << c.what;
        // Out of the volume the element is back on the ground.
        e->position = veVec3{0, 5.1f, -100};
        // The second call uses the same element, so it proves that the state and the speed are
        // taken back on leaving, not only set on entering.
        Physics_ContentsState(&w.api, e);
        EXPECT_EQ(e->movementState, MoveState_Ground) << c.what;
        EXPECT_EQ(Physics_ContentsSpeed(e), 0) << c.what;
    }
}

TEST(Movement, VolumesScaleGravityOrRemoveIt)
{
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = w.NewElement("body");
    MakeBody(e, veVec3{214, 100, 64});
    // The state is written by hand because the move goes by movementState; gravity is still passed
    // as 1600 and must have no effect.
    e->movementState = MoveState_NoGravity;
    Move(w, e, 1);
    EXPECT_FLOAT_EQ(e->velocity.y, 0);
    MakeBody(e, veVec3{-336, 50, 264});
    e->movementState = MoveState_Water;
    Physics_MoveElement(&w.api, e, 1600, 1.0f, 0, kDt);
    // 1600 x 0.01 x 0.05 = 0.8 down, then the water's friction of 2.5.
    EXPECT_NEAR(e->velocity.y, -0.8f * (1 - 2.5f * kDt), 1e-4);
}

TEST(Movement, DyingBodiesLandAsDeadAndKeepTheirState)
{
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = w.NewElement("body");
    MakeBody(e, veVec3{-336, 60, 264});
    // The body starts above the water spot of the contents test. Landing must turn dying into
    // dead, and the water around it must not overwrite that with its own state.
    e->movementState = MoveState_Dying;
    Move(w, e, 100);
    EXPECT_EQ(e->movementState, MoveState_Dead) << "in water, yet dead";
}

TEST(Movement, AFlyingPlayerWithNoClipPassesThroughWalls)
{
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = w.NewElement("player");
    MakeBody(e, veVec3{0, 100, -200});
    PlayerMovement.flying = 1;
    PlayerMovement.noClip = 1;
    for (int i = 0; i < 100; ++i) {
        // Renewed each frame so that friction cannot shorten the flight: 400 units in a second
        // lead from z -200 to about -600, past the -500 asked for below.
        e->velocity = veVec3{0, 0, -400};
        Physics_MoveElement(&w.api, e, 1600, 1.0f, 0, kDt);
    }
    EXPECT_LT(e->position.z, -500) << "through the ledge";
    // Clearing the velocity each frame would not hide gravity: it would still pull 0.16 units a
    // frame, 16 over the run, far beyond this tolerance.
    EXPECT_NEAR(e->position.y, 100, 1e-3) << "no gravity while flying";
    EXPECT_EQ(e->movementState, MoveState_Air);
}

TEST(Movement, AFlyingPlayerWithoutNoClipIsStoppedByWalls)
{
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = w.NewElement("player");
    // This is the lane of the 60-unit ledge, entered near the floor, so the flight meets its front
    // instead of passing above it.
    MakeBody(e, veVec3{200, 5.1f, -200});
    PlayerMovement.flying = 1;
    for (int i = 0; i < 100; ++i) {
        e->velocity = veVec3{0, 0, -400};
        Physics_MoveElement(&w.api, e, 1600, 1.0f, 0, kDt);
    }
    EXPECT_GT(e->position.z, datakit::kPlayLedgeFront);
}

TEST(Movement, ANoClipFlightThatEndedLeavesTheNextFlightToTheWalls)
{
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = w.NewElement("player");
    MakeBody(e, veVec3{200, 5.1f, -200});
    // A no-clip flight ends without the console (the flying energy, a
    // command): the player walks a frame, then flies again another way.
    PlayerMovement.noClip = 1;
    PlayerMovement.flying = 0;
    // This single move with flying off is where the no-clip has to lose its hold. The flight after
    // it sets only flying, and would run 400 units through the ledge if anything were left over.
    Physics_MoveElement(&w.api, e, 1600, 1.0f, 0, kDt);
    PlayerMovement.flying = 1;
    for (int i = 0; i < 100; ++i) {
        e->velocity = veVec3{0, 0, -400};
        Physics_MoveElement(&w.api, e, 1600, 1.0f, 0, kDt);
    }
    EXPECT_GT(e->position.z, datakit::kPlayLedgeFront);
}

TEST(Movement, ASolidStartStopsTheGameOnTheFirstMoveAndIsUndoneLater)
{
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = w.NewElement("player");
    MakeBody(e, veVec3{-200, 20, -400});
    e->firstMove = 1;
    EXPECT_EQ(Physics_CheckStart(&w.api, e), 0);
    // An assertion rather than an expectation, since the next check reads the first entry and an
    // empty list has none.
    ASSERT_EQ(Errors().size(), 1u);
    // The accented letters are single bytes given as hex escapes, and the text is compared byte
    // for byte. A hex escape swallows every hex digit after it, so a letter from a to f right
    // behind one would need the literal split.
    EXPECT_EQ(Errors()[0], "[ERROR] La posici\xF3n inicial del jugador (zorvane 'DeathMatchStart') est\xE1 colisionando "
                           "con zonas s\xF3lidas del nivel.\nMueve la zorvane 'DeathMatchStart' a otra posici\xF3n o "
                           "agranda la habitaci\xF3n.\n");
    EXPECT_EQ(e->firstMove, 0u);

    // The element still stands in the solid spot, but firstMove is now 0. The check therefore puts
    // it back to the previous position and returns 1, and the error count stays at one.
    e->previousPosition = veVec3{-200, 50, -200};
    EXPECT_EQ(Physics_CheckStart(&w.api, e), 1);
    EXPECT_FLOAT_EQ(e->position.z, -200);
    EXPECT_EQ(Errors().size(), 1u);
}

TEST(Movement, AnOnlineClientPredictsItsPlayerWithoutGravity)
{
    PlayWorld w(datakit::Play_TestRoom(), ApiSide_Client);
    Game_Imports.shell.online = 1;
    NetworkRole = 2;
    Element* player = w.NewElement("player");
    MakeBody(player, veVec3{0, 100, 0});
    Element* grenade = w.NewElement("grenade");
    MakeBody(grenade, veVec3{100, 100, 0}, 5);
    // Player and grenade get the same ten moves under the same gravity, so only the kind of
    // element can explain that one hangs and the other falls.
    Move(w, player, 10);
    Move(w, grenade, 10);
    EXPECT_FLOAT_EQ(player->position.y, 100);
    EXPECT_LT(grenade->position.y, 100);
}

TEST(Movement, NonFiniteValuesNeverReachTheSweeps)
{
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = w.NewElement("body");
    MakeBody(e, veVec3{0, 100, 0});
    e->velocity = veVec3{NAN, 0, INFINITY};
    // The move reports success, but the bad velocity is zeroed as a whole and gravity is not added
    // either. NaN compares false with everything, so an ordinary range check would not be enough
    // to catch it.
    EXPECT_EQ(Physics_MoveElement(&w.api, e, 1600, 1.0f, 0, kDt), 1);
    EXPECT_FLOAT_EQ(e->position.y, 100);
    EXPECT_FLOAT_EQ(veVec3_Length(&e->velocity), 0);
    e->velocity = veVec3{10, 0, 0};
    // Here the velocity is good and the time step is not; the element has to stay where it is.
    Physics_MoveElement(&w.api, e, 1600, 1.0f, 0, NAN);
    EXPECT_FLOAT_EQ(e->position.x, 0);
}

TEST(Movement, CarriedObjectsKeepTheirVelocityWithoutAFrictionRule)
{
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = w.NewElement("item");
    MakeBody(e, veVec3{0, 100, 0}, 60);
    e->movementState = MoveState_Carried;
    e->velocity = veVec3{100, 0, 0};
    Physics_MoveElement(&w.api, e, 0, 1.0f, 0, kDt);
    // The air's friction of 1 per second would have left 99 after this step.
    EXPECT_FLOAT_EQ(e->velocity.x, 100);
}

TEST(Movement, CrouchHalvesTheSpeedAndALowCeilingKeepsThePlayerDown)
{
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = w.NewPlayer();
    w.Settle(e);
    ASSERT_EQ(e->movementState, MoveState_Ground);
    PlayerMovement.crouchRequest = 1;
    w.Run(e, 1);
    EXPECT_EQ(PlayerMovement.crouched, 1);
    EXPECT_EQ(PlayerMovement.crouchRequest, 0);
    EXPECT_FLOAT_EQ(PlayerMovement.playerSpeed, PlayerMovement.normalPlayerSpeed / 2);
    // The crouch flag and the halved speed come with the first run, the lower box only with the
    // next one, hence a second run before the bounds are read.
    w.Run(e, 1);
    EXPECT_FLOAT_EQ(e->bounds.Max.y, 110) << "the crouched box from the next move";

    // Under the block 150 above the floor the standing box does not fit.
    e->position = veVec3{400, 5.1f, 300};
    PlayerMovement.standUpRequest = 1;
    w.Run(e, 1);
    EXPECT_EQ(PlayerMovement.crouched, 1);
    // Away from the block the same request succeeds, which shows that the ceiling had refused it
    // before.
    e->position = veVec3{0, 5.1f, 0};
    PlayerMovement.standUpRequest = 1;
    w.Run(e, 1);
    EXPECT_EQ(PlayerMovement.crouched, 0);
    EXPECT_FLOAT_EQ(PlayerMovement.playerSpeed, PlayerMovement.normalPlayerSpeed);
}

TEST(Movement, PlayerClipOverACrouchedPlayerKeepsItDown)
{
    // Player clip 150 above the floor, clear of the room's other pieces: the
    // crouched box fits under it, the standing box would reach into it.
    datakit::LevelDesc d = datakit::Play_TestRoom();
    datakit::Level_AddBrush(d, veVec3{-450, 150, -250}, veVec3{-250, 384, -50}, Contents_PlayerClip);
    PlayWorld w(d);
    ASSERT_NE(w.world, nullptr);
    Element* e = w.NewPlayer();
    w.Settle(e);
    PlayerMovement.crouchRequest = 1;
    w.Run(e, 2);
    ASSERT_EQ(PlayerMovement.crouched, 1);
    // The spot is the middle of the clip brush. The previous position is set as well because the
    // movement code also reads it; left behind, it would describe a long jump across the room.
    e->position = e->previousPosition = veVec3{-350, 5.1f, -150};
    w.Run(e, 5);
    PlayerMovement.standUpRequest = 1;
    w.Run(e, 2);
    EXPECT_EQ(PlayerMovement.crouched, 1);
    // With its top 110 above the position, the crouched box reaches 115.1 and passes under the
    // brush at 150.
    EXPECT_FLOAT_EQ(e->bounds.Max.y, 110);
    // Still able to walk out from under it.
    for (int i = 0; i < 100; ++i) {
        e->velocity.x = 300;
        w.Run(e, 1);
    }
    // The brush ends at x -250. At 300 units a second the player could get from -350 to about -50,
    // so -200 means it really came out.
    EXPECT_GT(e->position.x, -200);
}

TEST(Movement, TheViewPointIsAheadOfTheFirstPersonCameraOrAboveThePlayer)
{
    // No world is built here, so the shared game state is reset explicitly.
    PlayWorld::ResetGameState();
    GameVars.FirstPersonView = 1;
    veXform_SetIdentity(&PlayerMovement.camera);
    PlayerMovement.camera.TX = 10;
    veVec3 p{};
    // The camera sits at x 10 without rotation. The view point lies 10 below it and 25 along -z,
    // which gives 10, -10, -25.
    Player_ViewPoint(&p);
    EXPECT_FLOAT_EQ(p.x, 10);
    EXPECT_FLOAT_EQ(p.y, -10);
    EXPECT_FLOAT_EQ(p.z, -25);
    GameVars.FirstPersonView = 0;
    PlayerMovement.localPlayerPosition = veVec3{1, 2, 3};
    Player_ViewPoint(&p);
    // In third person the point is 210 above the player: 2 + 210 = 212. It is also stored in
    // PlayerMovement, where the next line reads it.
    EXPECT_FLOAT_EQ(p.y, 212);
    EXPECT_FLOAT_EQ(PlayerMovement.viewPoint.y, 212);
}

} // namespace
