/*
 * Drives the client's move builder with set input and checks the move it makes, the client's
 * prediction, and the movement sounds and menu keys worked in the same pass. A typical test builds
 * a ClientRig, puts key codes in KeysHeld() and mouse or view state in GameVars, calls
 * Client_SampleInput or Client_SendMove, then reads the client's input fields. The prediction and
 * element tests queue server records through the rig and let Client_Frame take them in. Much of
 * the state is global (ClientMoveVars, PlayerMovement, PlayerCtl, Weapons, Game_Imports), so a
 * test that changes what the rig does not own has to put it back, by hand or through PlayerState.
 */
#include "ClientSupport.h"

#include "Game/Level.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelWeapons.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/Spawn.h"
#include "Platform/Audio.h"
#include "Platform/Window.h"
#include "ShellApi/HudTables.h"
#include "datakit/SoundFiles.h"

namespace {

using clienttest::ClientRig;
using clienttest::Errors;
using clienttest::KeysHeld;
using clienttest::kOwn;

// These are Windows virtual-key codes. Letter and digit keys need no constants, since their codes
// equal the capital letters and digits in ASCII, which is why the tests write 'V' or '3' directly.
constexpr int kUp = 0x26, kDown = 0x28, kLeft = 0x25, kRight = 0x27, kShift = 0x10;
constexpr int kHome = 0x24, kDelete = 0x2E, kControl = 0x11;
constexpr veFloat kDt = 0.01f;

// One row of held keys with the move expected from them. NAN can mark "no change" in yaw because
// no heading equals it, but for the same reason it has to be found with std::isnan and not by
// comparison.
struct ArrowCase {
    const char* name;
    std::vector<int> keys;
    int directionMode;
    veFloat forward;
    uint16_t buttons;
    veFloat yaw;   // NAN: unchanged from 0.25
};

// Walks the table through one sample per row. With directionMode 0 the arrows walk and strafe and
// leave the yaw alone; with 1 an arrow sets a fixed heading and the move is forward along it, so
// Down gives +s at 3.141592 and not -s.
TEST(ClientMoveSample, ArrowKeysMakeForwardStrafeAndHeadings)
{
    const veFloat s = kMoveDefaultSpeed;
    const ArrowCase cases[] = {
        {"up", {kUp}, 0, s, 0, NAN},
        {"down", {kDown}, 0, -s, 0, NAN},
        {"up wins over down", {kUp, kDown}, 0, s, 0, NAN},
        {"left strafes one way", {kLeft}, 0, 0, MoveButton_StrafeA, NAN},
        {"right strafes the other", {kRight}, 0, 0, MoveButton_StrafeB, NAN},
        {"shift holds the arrows back", {kUp, kShift}, 0, 0, 0, NAN},
        {"fixed heading up", {kUp}, 1, s, 0, 0.0f},
        {"fixed heading down", {kDown}, 1, s, 0, 3.141592f},
        {"fixed heading right", {kRight}, 1, s, 0, 4.712388f},
        {"fixed heading left", {kLeft}, 1, s, 0, 1.570796f},
    };
    for (const ArrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig per row matters because the keys are inserted into the held set, not assigned.
        // With Up left over from the first row, the "down" row would hold both keys and read s
        // where it expects -s.
        ClientRig rig;
        ASSERT_TRUE(rig.Ready());
        ClientMoveVars.directionMode = c.directionMode;
        // The starting yaw equals none of the four fixed headings, so a row that should leave the
        // yaw alone cannot pass by having it set to 0.
        rig.client->inputYaw = 0.25f;
        KeysHeld().insert(c.keys.begin(), c.keys.end());
        Client_SampleInput(rig.client, kDt);
        EXPECT_FLOAT_EQ(rig.client->inputForward, c.forward);
        EXPECT_EQ(rig.client->inputButtons, c.buttons);
        EXPECT_FLOAT_EQ(rig.client->inputYaw, std::isnan(c.yaw) ? 0.25f : c.yaw);
    }
}

// Shows that the walking speed is read from PlayerMovement.playerSpeed at the time of the sample,
// and that movementLocked suppresses walking, strafing and jumping without disturbing the held
// keys, so they act again as soon as it is cleared.
TEST(ClientMoveSample, TheGameRulesSpeedDrivesTheMoveAndTheMovementLockHoldsItStill)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    // The speed is global and outlives the rig, so it is kept here and put back on the last line.
    const veFloat keep = PlayerMovement.playerSpeed;
    PlayerMovement.playerSpeed = 300.0f;           // velocidad 300, say
    KeysHeld().insert(kUp);
    Client_SampleInput(rig.client, kDt);
    EXPECT_FLOAT_EQ(rig.client->inputForward, 300.0f);

    int32_t& locked = PlayerCtl.movementLocked;
    locked = 1;                                    // mov0
    KeysHeld().insert(kLeft);
    // Bit 0x2 is the right button, which jumps. The clock then moves a whole second on, past the
    // half-second jump interval, so that a missing jump bit is the lock's doing and not the
    // interval's.
    GameVars.MouseButtons = 0x2;
    rig.client->clientTime += 1.0f;
    Client_SampleInput(rig.client, kDt);
    EXPECT_FLOAT_EQ(rig.client->inputForward, 0.0f);
    EXPECT_EQ(rig.client->inputButtons & (MoveButton_Jump | MoveButton_StrafeA | MoveButton_StrafeB), 0);
    locked = 0;                                    // mov1
    Client_SampleInput(rig.client, kDt);
    EXPECT_FLOAT_EQ(rig.client->inputForward, 300.0f);
    // Up has been held since the first sample and Left since the lock, so both the forward speed
    // and the strafe bit come back in the same move.
    EXPECT_NE(rig.client->inputButtons & MoveButton_StrafeA, 0);
    GameVars.MouseButtons = 0;
    PlayerMovement.playerSpeed = keep;
}

// A line typed into the console while playing, say "volar 1 2", neither
// walks on its V, changes weapon on its digits nor uses on its spaces; the
// arrows, which the console does not type, still walk.
TEST(ClientMoveSample, KeysTheConsoleTypesWaitWhileItIsOpen)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    ClientMoveVars.walkAllowed = 1;
    const int online = c->online;
    c->online = 0;                                 // the walk key is the offline game's
    // Slot 2 has to be owned, here with 3 rounds, or the '3' key would be refused with the console
    // closed as well and the test would prove nothing.
    c->itemValues[2] = kMoveItemOwned | 3;
    for (const int open : {1, 0}) {
        // The unary plus turns the captureless lambda into a plain function pointer, which gives
        // both arms of the conditional a common type with nullptr. A null pointer here stands for
        // a closed console.
        Game_Imports.move.consoleOpen = open ? +[] { return 1; } : nullptr;
        c->weapon = 0;
        KeysHeld() = {'V', '3', ' '};
        Client_SampleInput(c, kDt);
        // With the console closed V walks at a forward value of 1, far below the arrows'
        // kMoveDefaultSpeed, so this also tells the walk key from an arrow.
        EXPECT_FLOAT_EQ(c->inputForward, open ? 0.0f : 1.0f) << open;
        EXPECT_EQ(c->weapon, open ? 0 : 2) << open;
        EXPECT_EQ((c->inputButtons & MoveButton_Use) != 0, !open) << open;
        // Checked in both passes: the arrow walks at full speed whether or not the console is
        // open.
        KeysHeld() = {kUp};
        Client_SampleInput(c, kDt);
        EXPECT_FLOAT_EQ(c->inputForward, kMoveDefaultSpeed) << open;
    }
    c->online = online;
}

// The weapons start a first-person shot from the eye and a death in first
// person keeps the fallen body's view by the move's first-person bit.
TEST(ClientMoveSample, TheMiddleButtonZoomsTheFirstPersonViewWhoseMovesCarryTheFirstPersonBit)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    const int keepView = GameVars.FirstPersonView;
    // Static so that the lambda, which must be captureless to become a function pointer, can reach
    // it. It is cleared because a static keeps its contents if the test is run again in the same
    // process.
    static std::vector<std::string> played;
    played.clear();
    Game_Imports.move.playSound = [](const char* file) { played.push_back(file); };
    GameVars.FirstPersonView = 1;
    Client_SampleInput(c, kDt);
    EXPECT_NE(c->inputButtons & MoveButton_FirstPerson, 0);
    std::vector<veFloat> zooms;
    // The zoom goes 1, 0.5, 0.25, 0.1 and back to 1, so five presses cover the whole round and the
    // first step of the next. The off sound belongs to the step back to 1, hence its fourth place
    // in the list.
    for (int press = 0; press < 5; ++press) {
        KeysHeld() = {0x04};
        Client_SampleInput(c, kDt);
        Client_SampleInput(c, kDt);                // held: one step per press
        KeysHeld().clear();
        // A sample without the key lets the next pass count as a new press; without it the button
        // would look held through all five.
        Client_SampleInput(c, kDt);
        zooms.push_back(ClientMoveVars.zoom);
    }
    EXPECT_EQ(zooms, (std::vector<veFloat>{0.5f, 0.25f, 0.1f, 1.0f, 0.5f}));
    EXPECT_EQ(played, (std::vector<std::string>{"wav/zoom_on.wav", "wav/zoom_on.wav", "wav/zoom_on.wav",
                                                "wav/zoom_off.wav", "wav/zoom_on.wav"}));
    // A third-person view is neither zoomed nor first person, and the
    // button does nothing there.
    GameVars.FirstPersonView = 0;
    // The zoom stands at 0.5 from the fifth press. Leaving first person puts it back to 1 without
    // a sound, so the list of played files stays at five although the button is down.
    KeysHeld() = {0x04};
    Client_SampleInput(c, kDt);
    KeysHeld().clear();
    EXPECT_FLOAT_EQ(ClientMoveVars.zoom, 1.0f);
    EXPECT_EQ(c->inputButtons & MoveButton_FirstPerson, 0);
    EXPECT_EQ(played.size(), 5u);
    // The bit tells how the player sees: an open menu page sends it too.
    GameVars.FirstPersonView = 1;
    ClientViewVars.menuOpen = 1;
    Client_SampleInput(c, kDt);
    ClientViewVars.menuOpen = 0;
    // Compared for equality and not by mask: with the menu open the first-person bit is the one
    // bit the move may carry.
    EXPECT_EQ(c->inputButtons, MoveButton_FirstPerson);
    GameVars.FirstPersonView = keepView;
}

// Checks the turning rate against time and the pitch against its stop. 100 samples of 0.01 s at 3
// radians a second make 3.0 radians of yaw, with a tolerance for the rounding of a hundred
// additions.
TEST(ClientMoveSample, TurningKeysTurnThreeRadiansASecondAndPitchStops)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    KeysHeld() = {kDelete, kHome};
    for (int i = 0; i < 100; ++i)
        Client_SampleInput(rig.client, kDt);
    EXPECT_NEAR(rig.client->inputYaw, 3.0f, 1e-3f);
    EXPECT_FLOAT_EQ(rig.client->inputPitch, kMovePitchLimit);
    // Four more seconds with the key still down: the pitch has to rest on the limit itself,
    // neither passing it nor wrapping round.
    for (int i = 0; i < 400; ++i)
        Client_SampleInput(rig.client, kDt);
    EXPECT_FLOAT_EQ(rig.client->inputPitch, kMovePitchLimit);
}

// The mouse turn is added to the view on each sample once levelShown is set. The yaw runs 0, 0.2,
// 0.4 and stays at 0.4 when the turn is NAN; the pitch goes to 0.1 and, inverted, back to 0.
TEST(ClientMoveSample, MouseLooksOnlyOnceTheLevelIsShownAndNeverTakesNonFiniteTurns)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    GameVars.MouseTurnX = 0.2f;
    GameVars.MouseTurnY = 0.1f;
    Client_SampleInput(rig.client, kDt);
    EXPECT_FLOAT_EQ(rig.client->inputYaw, 0.0f);
    ClientMoveVars.levelShown = 1;
    Client_SampleInput(rig.client, kDt);
    EXPECT_FLOAT_EQ(rig.client->inputYaw, 0.2f);
    EXPECT_FLOAT_EQ(rig.client->inputPitch, 0.1f);
    ClientMoveVars.invertMouse = 1;
    Client_SampleInput(rig.client, kDt);
    EXPECT_FLOAT_EQ(rig.client->inputPitch, 0.0f);
    // A NAN added once would make the yaw NAN for good, since any sum with it is NAN again. The
    // turn is therefore dropped whole and the yaw keeps the 0.4 of the sample before.
    GameVars.MouseTurnX = NAN;
    Client_SampleInput(rig.client, kDt);
    EXPECT_TRUE(std::isfinite(rig.client->inputYaw));
    EXPECT_FLOAT_EQ(rig.client->inputYaw, 0.4f);
}

// The button is held throughout, so the jump bit has to come and go by the clock: 100 samples of
// 0.01 s make one second, which has room for two jumps.
TEST(ClientMoveSample, RightButtonJumpsAtMostEveryHalfSecond)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    GameVars.MouseButtons = 0x2;
    int jumps = 0;
    for (int i = 0; i < 100; ++i) {
        // The jump interval is measured on clientTime, which the test must advance itself;
        // sampling alone is not relied on to move it.
        rig.client->clientTime += kDt;
        Client_SampleInput(rig.client, kDt);
        jumps += (rig.client->inputButtons & MoveButton_Jump) ? 1 : 0;
    }
    EXPECT_EQ(jumps, 2);
}

// Takes the conditions for the fire bit away one at a time with the left button held: first the
// level is not yet shown, then the weapon view is hidden, and last the slot is owned but has no
// rounds.
TEST(ClientMoveSample, FireNeedsTheLevelShownAmmunitionAndAVisibleWeapon)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    GameVars.MouseButtons = 0x1;
    // An item value packs the owned flag together with the round count, here 5. The bare flag
    // further down therefore means an owned weapon that is empty.
    c->itemValues[0] = kMoveItemOwned | 5;
    Client_SampleInput(c, kDt);
    EXPECT_FALSE(c->inputButtons & MoveButton_Fire) << "before the level is shown";
    ClientMoveVars.levelShown = 1;
    Client_SampleInput(c, kDt);
    EXPECT_TRUE(c->inputButtons & MoveButton_Fire);
    c->itemValues[ItemEntry_WeaponHidden] = 1;
    Client_SampleInput(c, kDt);
    EXPECT_FALSE(c->inputButtons & MoveButton_Fire) << "weapon view hidden";
    c->itemValues[ItemEntry_WeaponHidden] = 0;
    c->itemValues[0] = kMoveItemOwned;
    static int empties;
    empties = 0;
    // Adding 100 for any other slot means that a total of 2 can come only from two calls for slot
    // 0.
    Game_Imports.move.playEmpty = [](int slot) { empties += slot == 0 ? 1 : 100; };
    // Firing empty repeats at the weapon's refire interval. The 50 samples of 0.01 s make half a
    // second, and with an interval of 0.3 s that holds two empty sounds.
    Weapons[0].refireInterval = 0.3f;
    for (int i = 0; i < 50; ++i) {
        c->clientTime += kDt;
        Client_SampleInput(c, kDt);
        EXPECT_FALSE(c->inputButtons & MoveButton_Fire) << "no ammunition";
    }
    EXPECT_EQ(empties, 2) << "once per refire interval over half a second";
    // Weapons is a global table, so the changed interval goes back to its default for the tests
    // that follow.
    Weapon_SetDefaults(0, &Weapons[0]);
}

// The digit keys count from 1 and the slots from 0, so '3' selects slot 2. Control steps to the
// next owned slot and wraps round: from 2 it passes the unowned slots to 0, and from 0 it passes
// slot 1 to 2.
TEST(ClientMoveSample, WeaponKeysAndNextWeaponSkipSlotsNotOwned)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    c->itemValues[2] = kMoveItemOwned | 3;
    KeysHeld() = {'2'};
    Client_SampleInput(c, kDt);
    EXPECT_EQ(c->weapon, 0) << "slot 1 is not owned";
    KeysHeld() = {'3'};
    Client_SampleInput(c, kDt);
    EXPECT_EQ(c->weapon, 2);
    KeysHeld() = {kControl};
    Client_SampleInput(c, kDt);
    EXPECT_EQ(c->weapon, 0) << "slot 3 is skipped back to the blaster";
    // Control is let go for one sample, so that the second use is a new press and not the first
    // one still held.
    KeysHeld().clear();
    Client_SampleInput(c, kDt);
    KeysHeld() = {kControl};
    Client_SampleInput(c, kDt);
    EXPECT_EQ(c->weapon, 2) << "slot 1 is skipped";
}

// Selecting a firstPersonOnly weapon forces the view and remembers the three view settings;
// selecting another weapon gives them back. The remembered values are those from before the
// weapon, not the ones changed while it was held.
TEST(ClientMoveSample, AFirstPersonOnlyWeaponHoldsTheViewInFirstPersonUntilAnotherIsSelected)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    // The whole entry is copied, since Weapons is global and the last line must restore it.
    const WeaponConfig kept = Weapons[3];
    Weapons[3].firstPersonOnly = 1;
    c->itemValues[0] = kMoveItemOwned | 20;
    c->itemValues[3] = kMoveItemOwned | 50;
    GameVars.FirstPersonView = 0;
    // Set to the opposite of what the forced view uses, so that both the forcing and the later
    // return show as changes.
    GameVars.CrosshairHiddenView = 1;
    GameVars.ViewExtraSwitch = 0;
    Client_SampleInput(c, kDt);
    EXPECT_EQ(GameVars.FirstPersonView, 0) << "the blaster leaves the level's view";

    KeysHeld() = {'4'};
    Client_SampleInput(c, kDt);
    ASSERT_EQ(c->weapon, 3);
    EXPECT_EQ(GameVars.FirstPersonView, 1);
    EXPECT_EQ(GameVars.CrosshairHiddenView, 0);
    EXPECT_NE(c->inputButtons & MoveButton_FirstPerson, 0) << "its first move already shoots from the eye";
    // A view key while the weapon is held does not take it out of first person.
    GameVars.FirstPersonView = 0;
    // This 1 is written while the view is forced, so it must be neither obeyed nor remembered:
    // after '1' is pressed the switch reads 0, its value before the weapon was taken.
    GameVars.ViewExtraSwitch = 1;
    KeysHeld().clear();
    Client_SampleInput(c, kDt);
    EXPECT_EQ(GameVars.FirstPersonView, 1);
    EXPECT_EQ(GameVars.ViewExtraSwitch, 0);

    KeysHeld() = {'1'};
    Client_SampleInput(c, kDt);
    ASSERT_EQ(c->weapon, 0);
    EXPECT_EQ(GameVars.FirstPersonView, 0) << "the view before the weapon comes back";
    EXPECT_EQ(GameVars.CrosshairHiddenView, 1);
    EXPECT_EQ(GameVars.ViewExtraSwitch, 0);

    // A level load lets a held view go: the new level's settings stand and
    // the next weapon change gives back nothing of the old level.
    KeysHeld() = {'4'};
    Client_SampleInput(c, kDt);
    ASSERT_EQ(ClientMoveVars.firstPersonForced, 1);
    // Reading a configuration clears the forced mark. If it stayed set, the next weapon change
    // would write the previous level's view settings over the new ones.
    Cfg_ReadConfiguracion(nullptr);
    EXPECT_EQ(ClientMoveVars.firstPersonForced, 0);
    Weapons[3] = kept;
}

// The table is indexed by the key a control normally uses and yields the key to test in its place.
// An entry outside 0 to 255, such as 9999, marks a control that no key works.
TEST(ClientMoveSample, RemappedKeysAreReadThroughTheTableAndUnboundOnesNever)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    int32_t remap[256];
    // Starts as the identity, so the controls not changed below keep their own keys.
    for (int i = 0; i < 256; ++i)
        remap[i] = i;
    remap[kUp] = 'W';
    remap[kDown] = 9999;
    Game_Imports.move.keyRemap = remap;
    KeysHeld() = {'W'};
    Client_SampleInput(rig.client, kDt);
    EXPECT_FLOAT_EQ(rig.client->inputForward, kMoveDefaultSpeed);
    KeysHeld() = {kUp};
    Client_SampleInput(rig.client, kDt);
    EXPECT_FLOAT_EQ(rig.client->inputForward, 0.0f);
    // Down is refused for its table entry of 9999, while -1 and 256 are refused as indexes, since
    // they lie just outside the 256 entries.
    EXPECT_EQ(Client_KeyDown(kDown, rig.client), 0);
    EXPECT_EQ(Client_KeyDown(-1, rig.client), 0);
    EXPECT_EQ(Client_KeyDown(256, rig.client), 0);
}

// Fire and jump moved to keys on the controls page act from those keys; the
// buttons they left no longer fire or jump.
TEST(ClientMoveSample, FireAndJumpMovedToKeysActFromThoseKeys)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    ClientMoveVars.levelShown = 1;
    c->itemValues[0] = kMoveItemOwned | 5;
    int32_t remap[256];
    for (int i = 0; i < 256; ++i)
        remap[i] = i;
    Game_Imports.move.keyRemap = remap;
    // 0x3 is both mouse buttons at once: 0x1 fires and 0x2 jumps.
    GameVars.MouseButtons = 0x3;
    // The clock moves on a second before each sample here. Otherwise the jump interval or the
    // weapon's refire interval could hold a bit back and be mistaken for an effect of the key
    // table.
    c->clientTime += 1.0f;
    Client_SampleInput(c, kDt);
    EXPECT_NE(c->inputButtons & MoveButton_Fire, 0) << "fire still on the left button";
    EXPECT_NE(c->inputButtons & MoveButton_Jump, 0) << "jump still on the right button";
    // A gamepad row bound to fire and jump holds the buttons' own key codes.
    GameVars.MouseButtons = 0;
    // 0x01 and 0x02 are the Windows key codes of the left and right buttons. With MouseButtons at
    // 0, the bits can come only from these codes in the held set.
    KeysHeld() = {0x01, 0x02};
    c->clientTime += 1.0f;
    Client_SampleInput(c, kDt);
    EXPECT_NE(c->inputButtons & MoveButton_Fire, 0) << "fire from the left button's key code";
    EXPECT_NE(c->inputButtons & MoveButton_Jump, 0) << "jump from the right button's key code";
    KeysHeld() = {};
    GameVars.MouseButtons = 0x3;

    // Fire and jump are looked up under the mouse buttons' key codes, so changing these two
    // entries moves them to K and L. From then on the 0x3 in MouseButtons must be ignored.
    remap[0x01] = 'K';
    remap[0x02] = 'L';
    c->clientTime += 1.0f;
    Client_SampleInput(c, kDt);
    EXPECT_EQ(c->inputButtons & (MoveButton_Fire | MoveButton_Jump), 0) << "the buttons were moved away";
    GameVars.MouseButtons = 0;
    KeysHeld() = {'K', 'L'};
    c->clientTime += 1.0f;
    Client_SampleInput(c, kDt);
    EXPECT_NE(c->inputButtons & MoveButton_Fire, 0);
    EXPECT_NE(c->inputButtons & MoveButton_Jump, 0);
}

// While a page of the player menu is open its keys and clicks are the
// menu's: the move carries no walking, turning, firing or jumping.
TEST(ClientMoveSample, AnOpenMenuPageKeepsTheKeysAndButtonsFromTheMove)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    ClientMoveVars.levelShown = 1;
    c->itemValues[0] = kMoveItemOwned | 5;
    // The input is chosen so that each leak would show in a different field: Down in inputForward,
    // Delete in inputYaw and the buttons in inputButtons.
    KeysHeld() = {kDown, kDelete};
    GameVars.MouseButtons = 0x3;
    c->clientTime += 1.0f;
    ClientViewVars.menuOpen = 1;
    Client_SampleInput(c, kDt);
    ClientViewVars.menuOpen = 0;
    EXPECT_FLOAT_EQ(c->inputForward, 0.0f);
    EXPECT_FLOAT_EQ(c->inputYaw, 0.0f);
    EXPECT_EQ(c->inputButtons, 0);
    // The same input is sampled again with the menu closed. That it acts now shows that the zeros
    // above came from the menu and not from input that does nothing.
    Client_SampleInput(c, kDt);
    EXPECT_FLOAT_EQ(c->inputForward, -kMoveDefaultSpeed);
    EXPECT_GT(c->inputYaw, 0.0f);
    EXPECT_NE(c->inputButtons & MoveButton_Fire, 0);
    GameVars.MouseButtons = 0;
}

// A bounce is a flag that one sample consumes. It turns the move against the last arrow used:
// after Up it gives -2 times the speed even though the key has been let go.
TEST(ClientMoveSample, ActorBounceTurnsTheMoveAgainstTheLastKey)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    KeysHeld() = {kUp};
    Client_SampleInput(rig.client, kDt);
    KeysHeld().clear();
    ClientMoveVars.actorBounce = 1;
    Client_SampleInput(rig.client, kDt);
    EXPECT_FLOAT_EQ(rig.client->inputForward, -2.0f * kMoveDefaultSpeed) << "the previous frame's key";
    EXPECT_EQ(ClientMoveVars.actorBounce, 0);
    // Left alone gives MoveButton_StrafeA. In the frame of the bounce it has to give StrafeB, and
    // the mask over both bits shows that A is not sent along with it.
    KeysHeld() = {kLeft};
    ClientMoveVars.actorBounce = 1;
    Client_SampleInput(rig.client, kDt);
    EXPECT_EQ(rig.client->inputButtons & (MoveButton_StrafeA | MoveButton_StrafeB), MoveButton_StrafeB);
}

// An online client predicts without gravity, so its player on flat floor
// counts as in the air: Up still walks forward there, and only a bounce
// pushes six times the speed against the key.
TEST(ClientMoveSample, AnOnlinePlayerInTheAirWalksForwardAndABounceThereShovesItBack)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    c->ownElement = kOwn;
    c->elements[kOwn].used = 1;
    // The own element has to be in use and named by ownElement for its movement state to count in
    // the samples below.
    c->elements[kOwn].movementState = 1;
    KeysHeld() = {kUp};
    Client_SampleInput(c, kDt);
    EXPECT_FLOAT_EQ(c->inputForward, kMoveDefaultSpeed);
    ClientMoveVars.actorBounce = 1;
    Client_SampleInput(c, kDt);
    EXPECT_FLOAT_EQ(c->inputForward, -6.0f * kMoveDefaultSpeed);
    // The bounce was spent by the sample before, so Down now gives the plain backward speed,
    // neither turned round nor multiplied.
    KeysHeld() = {kDown};
    Client_SampleInput(c, kDt);
    EXPECT_FLOAT_EQ(c->inputForward, -kMoveDefaultSpeed);
}

// Follows a simulated stick from detection to full deflection. The first sample records the
// centre, a small deflection is ignored and a full one walks backward, as positive Y means towards
// the player. The gamepad rows run once per sample whatever the stick does.
TEST(ClientMoveSample, JoystickMovesOnlyPastItsDeadZoneAndRunsTheGamepadRows)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    Plat_JoystickSimulate(1);
    static int gamepadRuns;
    gamepadRuns = 0;
    // Makes the next sample look for a joystick again; the result of an earlier look would
    // otherwise stand.
    ClientMoveVars.joystickChecked = 0;
    ClientMoveVars.useGamepad = 1;
    Game_Imports.move.gamepadKeys = [] { return ++gamepadRuns, 0; };
    Client_SampleInput(rig.client, kDt);
    ASSERT_EQ(ClientMoveVars.joystickFound, 1);
    EXPECT_EQ(ClientMoveVars.joyCentre[1], kPlatJoyAxisCentre);
    // A script line begins with its frame, so one Plat_FrameTick brings 36000, inside the dead
    // zone, and the next brings 65535, the end of the axis.
    ASSERT_GE(Plat_InputScriptLoadText("0 joyaxis y 36000\n1 joyaxis y 65535\n"), 0);
    Plat_FrameTick();
    Client_SampleInput(rig.client, kDt);
    EXPECT_FLOAT_EQ(rig.client->inputForward, 0.0f) << "within 5,000 of the centre";
    Plat_FrameTick();
    Client_SampleInput(rig.client, kDt);
    EXPECT_LT(rig.client->inputForward, -0.9f * kMoveDefaultSpeed);
    // Three samples so far, three runs. The sample with the menu open makes the fourth.
    EXPECT_EQ(gamepadRuns, 3);
    // With a page of the player menu open the rows still press and release
    // their keys, which work the menu; the stick walks no one.
    ClientViewVars.menuOpen = 1;
    Client_SampleInput(rig.client, kDt);
    ClientViewVars.menuOpen = 0;
    EXPECT_EQ(gamepadRuns, 4);
    EXPECT_FLOAT_EQ(rig.client->inputForward, 0.0f);
    Plat_JoystickSimulate(0);
}

// "Usar Gamepad" ties only the gamepad's button rows to the setting: a stick
// walks and turns with the setting off (its default), and the rows stay off.
TEST(ClientMoveSample, TheStickMovesWithTheGamepadSettingOffAndOnlyTheRowsWaitForIt)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    Plat_JoystickSimulate(1);
    static int gamepadRuns;
    gamepadRuns = 0;
    ClientMoveVars.joystickChecked = 0;
    ClientMoveVars.useGamepad = 0;
    Game_Imports.move.gamepadKeys = [] { return ++gamepadRuns, 0; };
    // Both script lines carry the current frame number, so the one Plat_FrameTick below delivers
    // the Y and the Z deflection together.
    const std::string next = std::to_string(Plat_FrameNumber());
    ASSERT_GE(Plat_InputScriptLoadText((next + " joyaxis y 65535\n" + next + " joyaxis z 0\n").c_str()), 0);
    // This sample finds the stick before the script has moved it, so the full deflection
    // afterwards counts as movement.
    Client_SampleInput(rig.client, kDt);
    ASSERT_EQ(ClientMoveVars.joystickFound, 1);
    Plat_FrameTick();
    const veFloat yawBefore = rig.client->inputYaw;
    Client_SampleInput(rig.client, kDt);
    EXPECT_LT(rig.client->inputForward, -0.9f * kMoveDefaultSpeed) << "the stick walks";
    EXPECT_GT(rig.client->inputYaw, yawBefore) << "the Z axis turns";
    EXPECT_EQ(gamepadRuns, 0) << "the button rows wait for the setting";
    // The simulated stick belongs to the platform layer and not to the rig, so it is taken away
    // again for the tests that follow.
    Plat_JoystickSimulate(0);
}

// Client_SendMove samples the input and writes the move in one call. A move that fires has the
// two-byte weapon slot appended, which makes 27 + 2 = 29 bytes; the receiver can tell the two
// kinds by their length.
TEST(ClientMoveSend, MoveBlockIs27BytesAnd29WithFireCarryingTheSlot)
{
    ClientRig rig(ClientMode_InProcess);
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    ASSERT_EQ(Client_SendMove(c, kDt), 1);
    auto moves = rig.TakeMoves();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].second, kMoveBytes);

    ClientMoveVars.levelShown = 1;
    GameVars.MouseButtons = 0x1;
    c->itemValues[2] = kMoveItemOwned | 4;
    c->weapon = 2;
    ASSERT_EQ(Client_SendMove(c, kDt), 1);
    // Asserted and not merely expected, because the copy below reads the two bytes after
    // kMoveBytes and is meaningful only if they were written.
    ASSERT_EQ(rig.net->up.length, kMoveWeaponBytes);
    uint16_t slot;
    // Copied with memcpy because the slot begins at the odd offset 27, where reading through a
    // uint16_t pointer could be misaligned.
    std::memcpy(&slot, rig.net->up.data + kMoveBytes, sizeof slot);
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(Client_QueuedMoves(c), 0) << "an in-process client never queues";
}

// Covers both ends of the queue. A pop from the empty queue returns 0 and reports an error; a push
// beyond kMaxQueuedMoves is refused with another, and the moves already queued stay.
TEST(ClientMoveQueue, EmptyPopAndTheThousandthMoveAreCriticalAndTheLatterIsTheLostServer)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    EXPECT_EQ(Client_PopMove(rig.client), 0);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "[ERROR] Pila de movimientos desbordada.\n");
    MoveNode move{};
    for (int i = 0; i < kMaxQueuedMoves; ++i)
        ASSERT_EQ(Client_PushMove(rig.client, &move), 1);
    EXPECT_EQ(Client_PushMove(rig.client, &move), 0);
    // The text compared here is in Latin-1 bytes: \xA1 is the opening exclamation mark and \xF3
    // the accented o. The escape stops before the "n" that follows because n is not a hexadecimal
    // digit.
    ASSERT_EQ(Errors().size(), 2u);
    // No server that answers lets a thousand moves wait for its records.
    EXPECT_EQ(Errors()[1], "[ERROR] \xA1 Se ha perdido la conexi\xF3n con el servidor !\n");
    EXPECT_EQ(Client_QueuedMoves(rig.client), kMaxQueuedMoves);
    Client_ClearMoves(rig.client);
    // The count kept in ClientMoveVars has to return to zero together with the queue.
    EXPECT_EQ(ClientMoveVars.queued, 0);
}

// Joins the rig's network client to a level: the own element at the
// position, network state 4.
Element JoinOwn(ClientRig& rig, veVec3 at)
{
    // Nothing reaches the client's elements yet: the tags, the header at 0.01 s and the record
    // wait for the test's next Client_Frame. The server's element is returned so that a test can
    // change it and send it again as a later record.
    Element server = ClientRig::ServerPlayer(at, 0.0f);
    rig.client->netState = NetState_Playing;
    rig.client->ownSlot = 0;
    rig.OwnElementTag(kOwn);
    rig.ViewElementTag(kOwn);
    rig.Header(0.01f);
    rig.Record(&server, kOwn);
    return server;
}

// Runs 40 frames against a server that answers five moves late. The player must stand where its
// own moves put it in each frame, so every record has to be followed by a replay of the moves it
// does not yet include.
TEST(ClientPrediction, OwnMovesLeadTheHeldBackAcknowledgementsAndReplayOverEachRecord)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    const veVec3 start{0, 20, 0};
    Element server = JoinOwn(rig, start);
    KeysHeld() = {kUp};
    // In frame 10 nine moves have been sent and the record covers 9 - 5 = 4 of them. Replaying the
    // five others and adding the new move gives 4 + 5 + 1 = 10 steps, the position expected for
    // frame 10.
    constexpr int kLag = 5;
    std::vector<veFloat> sent;
    veFloat serverTime = 0.01f;
    for (int frame = 1; frame <= 40; ++frame) {
        // The first frame uses the header and record that JoinOwn has already queued.
        if (frame > 1) {
            // The server has applied the moves up to kLag frames ago.
            const int acknowledged = static_cast<int>(sent.size()) - kLag;
            // moveTime names the last move the server has applied. Up to frame 6 that is none,
            // since sent.size() - kLag is not yet positive, and 0 stands in without indexing sent.
            server.moveTime = acknowledged > 0 ? sent[acknowledged - 1] : 0.0f;
            server.transform.TZ = start.z - kMoveDefaultSpeed * kDt * static_cast<veFloat>(acknowledged > 0 ? acknowledged : 0);
            serverTime += kDt;
            rig.Header(serverTime);
            rig.Record(&server, kOwn);
        }
        ASSERT_EQ(Client_Frame(c, kDt), 1);
        for (const auto& m : rig.TakeMoves())
            sent.push_back(m.first);
        ASSERT_EQ(sent.size(), static_cast<size_t>(frame));
        const Element& own = c->elements[kOwn];
        EXPECT_NEAR(own.position.z, start.z - kMoveDefaultSpeed * kDt * static_cast<veFloat>(frame), 1e-2f) << frame;
        // The queue grows by one move a frame until frame 6. From frame 7 on each record releases
        // one move and the frame adds one, so it stays at kLag + 1 = 6.
        EXPECT_EQ(Client_QueuedMoves(c), frame <= kLag ? frame : kLag + 1) << frame;
    }
    EXPECT_TRUE(Errors().empty());
}

// Checks one reconciliation by itself: moves the record already includes are dropped, and the rest
// are applied again from the record's position.
TEST(ClientPrediction, RecordAtTheThirdMoveLeavesTwoMovesReplayed)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    JoinOwn(rig, {0, 20, 0});
    ASSERT_EQ(Client_Frame(c, kDt), 1);
    rig.TakeMoves();
    // The joining frame queued a move of its own, which would spoil the count, so the queue is
    // emptied before the five known moves go in.
    Client_ClearMoves(c);
    for (int i = 1; i <= 5; ++i) {
        const MoveNode move{.clientTime = 0.1f * static_cast<veFloat>(i), .step = 0.1f, .forward = 100.0f,
                            .pitch = 0.0f, .yaw = 0.0f, .position = {}, .buttons = 0, .weapon = 0, .item = 0,
                            .value = 0, .next = nullptr};
        ASSERT_EQ(Client_PushMove(c, &move), 1);
    }
    Element& own = c->elements[kOwn];
    // The moves are stamped 0.1 to 0.5. A record at 0.3 includes the third as well, so those at
    // 0.4 and 0.5 remain.
    own.moveTime = 0.3f;
    own.position = {0, 20, -500};
    Client_Reconcile(c, &own);
    EXPECT_EQ(Client_QueuedMoves(c), 2);
    // Two moves of 0.1 s at speed 100 and yaw 0 go 20 units towards negative z, from -500 to -520.
    // previousPosition keeps the record's own -500, which is where the replay began.
    EXPECT_NEAR(own.position.z, -500.0f - 2 * 100.0f * 0.1f, 1e-3f);
    EXPECT_FLOAT_EQ(own.previousPosition.z, -500.0f);
}

TEST(ClientPrediction, NonFiniteMovesAreNeverApplied)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    JoinOwn(rig, {0, 20, 0});
    ASSERT_EQ(Client_Frame(c, kDt), 1);
    // Taken after the joining frame, which has already made a move, so that any later difference
    // is due to the bad move alone.
    const veFloat z = c->elements[kOwn].position.z;
    const MoveNode bad{.clientTime = 1.0f, .step = 0.1f, .forward = NAN, .pitch = 0.0f, .yaw = INFINITY,
                       .position = {}, .buttons = 0, .weapon = 0, .item = 0, .value = 0, .next = nullptr};
    Client_ApplyMove(c, &bad);
    EXPECT_FLOAT_EQ(c->elements[kOwn].position.z, z);
    // The stored command is checked as well, because an unchanged position would not reveal a NAN
    // left there for the next move to use.
    EXPECT_TRUE(std::isfinite(c->move.cmd.forward));
}

// A frame header whose server time is below the previous one comes from a
// faulty or hostile server: no element changes, none is freed. The next
// header in order frees what it did not bring.
TEST(ClientElements, AnOutOfOrderHeaderChangesNoElementAndTheNextInOrderFreesWhatItLacks)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    Element own = JoinOwn(rig, {0, 20, 0});
    // A second element besides the player's own, so that there is one the last frame can leave
    // out.
    constexpr int kDoor = 9;
    Element door = ClientRig::ServerPlayer({100, 0, 100}, 0.0f);
    door.controlIndex = -1;
    rig.Record(&door, kDoor);
    ASSERT_EQ(Client_Frame(c, kDt), 1);
    ASSERT_TRUE(c->elements[kDoor].used);
    ASSERT_TRUE(c->elements[kOwn].used);

    // 0.005 is below the 0.01 of the joining frame, which makes this header late. The door's new x
    // of 500 must not arrive, and the own element must survive although this frame has no record
    // of it.
    rig.Header(0.005f);
    door.transform.TX = 500;
    rig.Record(&door, kDoor);
    ASSERT_EQ(Client_Frame(c, kDt), 1);
    EXPECT_EQ(c->frameInOrder, 0);
    EXPECT_TRUE(c->elements[kDoor].used);
    EXPECT_TRUE(c->elements[kOwn].used);
    EXPECT_FLOAT_EQ(c->elements[kDoor].position.x, 100.0f) << "the late record is discarded";

    // 0.02 is compared with the last time accepted, 0.01, so this frame counts. It brings the own
    // element but not the door, and the door is freed.
    rig.Header(0.02f);
    rig.Record(&own, kOwn);
    ASSERT_EQ(Client_Frame(c, kDt), 1);
    EXPECT_FALSE(c->elements[kDoor].used);
    EXPECT_TRUE(c->elements[kOwn].used);
    EXPECT_TRUE(Errors().empty());
}

// The player's movement settings back to the program's own, before and
// after each of these tests.
struct PlayerState {
    PlayerState() { Reset(); }
    // The tests declare this object ahead of the sounds and the rig. Locals are destroyed in
    // reverse order, so this reset runs after both of them are gone and nothing they do on the way
    // out can undo it.
    ~PlayerState() { Reset(); }
    static void Reset()
    {
        PlayerMovement = MovementGlobals{};
        PlayerCtl = PlayerControlGlobals{};
        Game_Imports.player = PlayerLinks{};
        PlayerSpawn = SpawnGlobals{};
        GameConfig = LevelGameConfig{};
    }
};

constexpr int kCrouchKey = 'C';

// Follows crouching through its two requests, with the test playing the part of the slide move
// that answers them. The press is an event consumed once, while standing up is asked for in each
// frame in which the player is crouched and the key is up.
TEST(ClientMoveCrouch, TheKeysPressBecomesTheCrouchRequestAndLettingGoAsksToStand)
{
    PlayerState player;
    ClientRig rig(ClientMode_InProcess);
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    MovementGlobals& m = PlayerMovement;

    KeysHeld() = {kCrouchKey};
    GameVars.KeyCMoveRequest = 1;                    // the window procedure saw the press
    ASSERT_EQ(Client_SendMove(c, kDt), 1);
    EXPECT_EQ(m.crouchRequest, 1);
    EXPECT_EQ(GameVars.KeyCMoveRequest, 0) << "one press, one request";
    EXPECT_EQ(m.standUpRequest, 0);

    // Sets the state the slide move would leave behind: the request is answered and the player is
    // down.
    m.crouchRequest = 0;                    // the slide move crouched the player
    m.crouched = 1;
    ASSERT_EQ(Client_SendMove(c, kDt), 1);
    EXPECT_EQ(m.standUpRequest, 0) << "held: stays down";

    KeysHeld().clear();
    ASSERT_EQ(Client_SendMove(c, kDt), 1);
    EXPECT_EQ(m.standUpRequest, 1) << "let go";
    // Clears the request but leaves the player crouched, as when there is no room overhead. A
    // request made just once, on letting go, would leave the player down for good.
    m.standUpRequest = 0;                   // no room: the slide move kept it down
    ASSERT_EQ(Client_SendMove(c, kDt), 1);
    EXPECT_EQ(m.standUpRequest, 1) << "asks again until it fits";

    m.standUpRequest = 0;
    m.crouched = 0;
    ASSERT_EQ(Client_SendMove(c, kDt), 1);
    EXPECT_EQ(m.standUpRequest, 0) << "a standing player asks nothing";
}

// Letting go is judged through the key table too. With the crouch control moved to K, holding K
// keeps the player down, while holding the old C counts as the key being up and asks to stand.
TEST(ClientMoveCrouch, ARemappedCrouchKeyIsTheOneThatHoldsThePlayerDown)
{
    PlayerState player;
    ClientRig rig(ClientMode_InProcess);
    ASSERT_TRUE(rig.Ready());
    int32_t remap[256];
    for (int i = 0; i < 256; ++i)
        remap[i] = i;
    remap[kCrouchKey] = 'K';
    Game_Imports.move.keyRemap = remap;
    PlayerMovement.crouched = 1;
    KeysHeld() = {'K'};
    ASSERT_EQ(Client_SendMove(rig.client, kDt), 1);
    EXPECT_EQ(PlayerMovement.standUpRequest, 0);
    KeysHeld() = {kCrouchKey};
    ASSERT_EQ(Client_SendMove(rig.client, kDt), 1);
    EXPECT_EQ(PlayerMovement.standUpRequest, 1);
}

// The level's fourteen movement sounds (ground, water, lava and the two
// flight sounds), looping and paused as the loader leaves them.
class SurfaceSounds {
public:
    SurfaceSounds()
    {
        BASS_Init(1, 44100, 0, nullptr, nullptr);
        datakit::WavFile f;
        f.pcm = datakit::Tone(440, 0.5, 11025, 1, 8000);
        // The streams play straight from this memory, so it is a member and outlives them: the
        // destructor's body frees BASS before the members are destroyed.
        wav_ = datakit::WriteWav(f);
        for (int i = 0; i < kMovementSounds; ++i) {
            const uint32_t h = BASS_StreamCreateFile(1, wav_.data(), 0, wav_.size(), 0x80);
            // Started and then paused at once, so that the channel is already set to loop and
            // whatever picks a sound has merely to let it run on.
            BASS_StreamPlay(h, 0, BASS_SAMPLE_LOOP);
            BASS_ChannelPause(h);
            GameLevel.movementSounds[i] = h;
        }
    }
    ~SurfaceSounds()
    {
        // The handles are cleared in the level before BASS_Free makes them invalid, so no later
        // code finds a handle to a stream that is gone.
        for (uint32_t& h : GameLevel.movementSounds)
            h = 0;
        BASS_Free();
    }
    bool Ready() const
    {
        // Stream creation returns 0 when it fails. The tests assert this first, since a missing
        // sound would otherwise pass for one that is correctly silent.
        for (int i = 0; i < kMovementSounds; ++i)
            if (!GameLevel.movementSounds[i])
                return false;
        return true;
    }
    // The slots that play.
    static std::vector<int> Playing()
    {
        std::vector<int> slots;
        // Slots are visited in ascending order, so a list of expected sounds must be in slot order
        // too, as with MoveSound_Thrust before MoveSound_Flying.
        for (int i = 0; i < kMovementSounds; ++i)
            if (GameLevel.movementSounds[i] && BASS_ChannelIsActive(GameLevel.movementSounds[i]) == BASS_ACTIVE_PLAYING)
                slots.push_back(i);
        return slots;
    }

private:
    datakit::Bytes wav_;
};

// Each row sets one surface and checks which loop runs after a single move. A sound needs movement
// as well as a surface, and movingUnderWater and movingInLava follow the same rule: under water
// but still, both the sound and the flag are off.
TEST(ClientMoveSounds, TheSurfaceUnderAMovingPlayerPicksItsLoopingSound)
{
    struct Case {
        const char* what;
        int ground, water, head, lava, custom;  // custom: 1-8, 0 none
        std::vector<int> keys;
        int dead;
        std::vector<int> playing;
        int underWater, inLava;
    } cases[] = {
        {"walking on the ground", 1, 0, 0, 0, 0, {kUp}, 0, {MoveSound_Steps}, 0, 0},
        {"standing still", 1, 0, 0, 0, 0, {}, 0, {}, 0, 0},
        {"strafing counts as moving", 1, 0, 0, 0, 0, {kLeft}, 0, {MoveSound_Steps}, 0, 0},
        {"wading", 0, 1, 0, 0, 0, {kUp}, 0, {MoveSound_StepsWater}, 0, 0},
        {"swimming under water", 0, 0, 1, 0, 0, {kDown}, 0, {MoveSound_UnderWater}, 1, 0},
        {"still under water", 0, 0, 1, 0, 0, {}, 0, {}, 0, 0},
        {"in lava", 0, 0, 0, 1, 0, {kUp}, 0, {MoveSound_Lava}, 0, 1},
        {"on metal, the first custom surface", 0, 0, 0, 0, 1, {kUp}, 0, {MoveSound_Metal}, 0, 0},
        {"on shallow snow, the eighth", 0, 0, 0, 0, 8, {kUp}, 0, {MoveSound_ShallowSnow}, 0, 0},
        {"dead", 1, 0, 0, 0, 0, {kUp}, 1, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerState player;
        SurfaceSounds sounds;
        ASSERT_TRUE(sounds.Ready());
        ClientRig rig(ClientMode_InProcess);
        ASSERT_TRUE(rig.Ready());
        // Surface sounds depend on this level setting, which the reset in PlayerState leaves off.
        PlayerSpawn.start.footsteps = 1;
        PlayerCtl.surfaceGround = c.ground;
        PlayerCtl.surfaceWater = c.water;
        PlayerCtl.surfaceHeadUnderWater = c.head;
        PlayerCtl.surfaceLava = c.lava;
        // The table counts custom surfaces from 1 so that 0 can mean none, while the array counts
        // from 0: surface 8 is surfaceCustom[7].
        if (c.custom)
            PlayerCtl.surfaceCustom[c.custom - 1] = 1;
        rig.client->itemValues[ItemEntry_Dead] = static_cast<uint16_t>(c.dead);
        KeysHeld().insert(c.keys.begin(), c.keys.end());
        ASSERT_EQ(Client_SendMove(rig.client, kDt), 1);
        EXPECT_EQ(SurfaceSounds::Playing(), c.playing);
        EXPECT_EQ(PlayerMovement.movingUnderWater, c.underWater);
        EXPECT_EQ(PlayerMovement.movingInLava, c.inLava);
    }
}

// Carries one player through several states, which the table of single moves cannot show: the old
// loop must pause when another starts, when the player stops and when it dies.
TEST(ClientMoveSounds, ASurfaceChangeSwapsTheLoopAndStoppingOrADeathPausesIt)
{
    PlayerState player;
    SurfaceSounds sounds;
    ASSERT_TRUE(sounds.Ready());
    ClientRig rig(ClientMode_InProcess);
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    PlayerSpawn.start.footsteps = 1;
    KeysHeld() = {kUp};
    PlayerCtl.surfaceLava = 1;
    ASSERT_EQ(Client_SendMove(c, kDt), 1);
    EXPECT_EQ(SurfaceSounds::Playing(), std::vector<int>{MoveSound_Lava});
    PlayerCtl.surfaceLava = 0;
    PlayerCtl.surfaceGround = 1;
    ASSERT_EQ(Client_SendMove(c, kDt), 1);
    EXPECT_EQ(SurfaceSounds::Playing(), std::vector<int>{MoveSound_Steps});
    EXPECT_EQ(PlayerMovement.movingInLava, 0);
    KeysHeld().clear();
    ASSERT_EQ(Client_SendMove(c, kDt), 1);
    EXPECT_TRUE(SurfaceSounds::Playing().empty());

    // The player dies swimming: the control clears its head-under-water flag.
    KeysHeld() = {kUp};
    PlayerCtl.surfaceGround = 0;
    PlayerCtl.surfaceHeadUnderWater = 1;
    ASSERT_EQ(Client_SendMove(c, kDt), 1);
    ASSERT_EQ(PlayerMovement.movingUnderWater, 1);
    PlayerCtl.surfaceHeadUnderWater = 0;
    // The move now has neither a surface nor a living player, so the flag set by the last move has
    // to be cleared although nothing says any more that the player was under water.
    c->itemValues[ItemEntry_Dead] = 1;
    ASSERT_EQ(Client_SendMove(c, kDt), 1);
    EXPECT_TRUE(SurfaceSounds::Playing().empty());
    EXPECT_EQ(PlayerMovement.movingUnderWater, 0);
}

TEST(ClientMoveSounds, WithoutTheLevelsFootstepsNoSurfaceSoundPlays)
{
    PlayerState player;
    SurfaceSounds sounds;
    ASSERT_TRUE(sounds.Ready());
    ClientRig rig(ClientMode_InProcess);
    ASSERT_TRUE(rig.Ready());
    // Moving under water would play a sound and set movingUnderWater if footsteps were on. With
    // the setting left at its default, neither may happen.
    PlayerCtl.surfaceHeadUnderWater = 1;
    KeysHeld() = {kUp};
    ASSERT_EQ(Client_SendMove(rig.client, kDt), 1);
    EXPECT_TRUE(SurfaceSounds::Playing().empty());
    EXPECT_EQ(PlayerMovement.movingUnderWater, 0);
}


// The surface flag says ground in all three rows, so the difference comes from movementState
// alone, which silences the steps offline and is ignored online.
TEST(ClientMoveSounds, OfflineAPlayerInTheAirMakesNoFootsteps)
{
    constexpr int kOwn = 3;
    struct Case {
        const char* what;
        int online;
        int state;
        std::vector<int> playing;
    } cases[] = {
        {"offline on the ground", 0, MoveState_Ground, {MoveSound_Steps}},
        {"offline in the air", 0, MoveState_Air, {}},
        // An online client predicts without gravity: its player is always
        // in the air there, and the surface flags alone decide.
        {"online in the air", 1, MoveState_Air, {MoveSound_Steps}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerState player;
        SurfaceSounds sounds;
        ASSERT_TRUE(sounds.Ready());
        ClientRig rig(ClientMode_InProcess);
        ASSERT_TRUE(rig.Ready());
        rig.client->online = c.online;
        rig.client->ownElement = kOwn;
        rig.client->elements[kOwn].movementState = c.state;
        PlayerSpawn.start.footsteps = 1;
        PlayerCtl.surfaceGround = 1;
        KeysHeld() = {kUp};
        ASSERT_EQ(Client_SendMove(rig.client, kDt), 1);
        EXPECT_EQ(SurfaceSounds::Playing(), c.playing);
    }
}

// The surface, the key and the pause are the same in both rows; the client's mode alone decides
// whether the pause silences the steps.
TEST(ClientMoveSounds, APauseThatHoldsThePlayerSilencesItsFootsteps)
{
    struct Case {
        const char* what;
        int mode;
        std::vector<int> playing;
    } cases[] = {
        {"a game this process serves", ClientMode_InProcess, {}},
        // A network client's own pause leaves its player to the server.
        {"a network client", ClientMode_Network, {MoveSound_Steps}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerState player;
        SurfaceSounds sounds;
        ASSERT_TRUE(sounds.Ready());
        ClientRig rig(ClientMode_InProcess);
        ASSERT_TRUE(rig.Ready());
        // The rig is built in process for both rows, and the mode is changed afterwards to stand
        // for a network client. It goes back at the end of the loop so that the rig is taken down
        // in the mode it was built in.
        rig.client->mode = c.mode;
        PlayerSpawn.start.footsteps = 1;
        PlayerCtl.surfaceGround = 1;
        PlayerCtl.paused = 1;
        KeysHeld() = {kUp};
        ASSERT_EQ(Client_SendMove(rig.client, kDt), 1);
        EXPECT_EQ(SurfaceSounds::Playing(), c.playing);
        rig.client->mode = ClientMode_InProcess;
    }
}

// The two flight sounds have a level setting each and may run together. Flying also replaces the
// footsteps: with both settings off the player makes no sound at all, although the ground flag and
// the footsteps setting are on.
TEST(ClientMoveSounds, TheFlightSoundsLoopWhileTheFlyingPlayerMoves)
{
    struct Case {
        const char* what;
        int thrust, flyingSound;   // the level's two flight sound settings
        int flying, dead, online;
        std::vector<int> keys;
        std::vector<int> playing;
    } cases[] = {
        {"both on, flying forward", 1, 1, 1, 0, 0, {kUp}, {MoveSound_Thrust, MoveSound_Flying}},
        {"strafing counts as moving", 1, 1, 1, 0, 0, {kLeft}, {MoveSound_Thrust, MoveSound_Flying}},
        {"online alike", 1, 1, 1, 0, 1, {kUp}, {MoveSound_Thrust, MoveSound_Flying}},
        {"only the thrust", 1, 0, 1, 0, 0, {kUp}, {MoveSound_Thrust}},
        {"only the flying sound", 0, 1, 1, 0, 0, {kUp}, {MoveSound_Flying}},
        {"hovering still", 1, 1, 1, 0, 0, {}, {}},
        {"not flying: footsteps instead", 1, 1, 0, 0, 0, {kUp}, {MoveSound_Steps}},
        {"dead", 1, 1, 1, 1, 0, {kUp}, {}},
        {"settings off", 0, 0, 1, 0, 0, {kUp}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerState player;
        SurfaceSounds sounds;
        ASSERT_TRUE(sounds.Ready());
        ClientRig rig(ClientMode_InProcess);
        ASSERT_TRUE(rig.Ready());
        rig.client->online = c.online;
        PlayerSpawn.start.footsteps = 1;
        PlayerCtl.surfaceGround = 1;
        GameConfig.flyingSounds[0] = c.thrust;
        GameConfig.flyingSounds[1] = c.flyingSound;
        PlayerMovement.flying = c.flying;
        rig.client->itemValues[ItemEntry_Dead] = static_cast<uint16_t>(c.dead);
        KeysHeld() = std::set<int>(c.keys.begin(), c.keys.end());
        ASSERT_EQ(Client_SendMove(rig.client, kDt), 1);
        EXPECT_EQ(SurfaceSounds::Playing(), c.playing);
    }
}

// Footsteps are left off here, so landing must end in silence; with them on, a step sound could
// take over from the flight sounds and the list would not be empty.
TEST(ClientMoveSounds, TheFlightSoundsPauseWhenThePlayerStopsOrLands)
{
    PlayerState player;
    SurfaceSounds sounds;
    ASSERT_TRUE(sounds.Ready());
    ClientRig rig(ClientMode_InProcess);
    ASSERT_TRUE(rig.Ready());
    GameConfig.flyingSounds[0] = GameConfig.flyingSounds[1] = 1;
    PlayerMovement.flying = 1;
    KeysHeld() = {kUp};
    ASSERT_EQ(Client_SendMove(rig.client, kDt), 1);
    ASSERT_EQ(SurfaceSounds::Playing(), (std::vector<int>{MoveSound_Thrust, MoveSound_Flying}));
    KeysHeld().clear();
    ASSERT_EQ(Client_SendMove(rig.client, kDt), 1);
    EXPECT_TRUE(SurfaceSounds::Playing().empty());
    KeysHeld() = {kUp};
    ASSERT_EQ(Client_SendMove(rig.client, kDt), 1);
    ASSERT_EQ(SurfaceSounds::Playing().size(), 2u);
    PlayerMovement.flying = 0;   // jugadorvolar0, the console or the end music
    ASSERT_EQ(Client_SendMove(rig.client, kDt), 1);
    EXPECT_TRUE(SurfaceSounds::Playing().empty());
}

// One frame of the move builder with these keys held, a tenth of a second on.
void FrameHolding(ClientRig& rig, std::set<int> keys)
{
    // The clock moves by 0.1 s while the sample is told 0.01 s, so time limits kept on clientTime
    // pass in few frames. A call with an empty set serves as letting go of the keys.
    KeysHeld() = std::move(keys);
    rig.client->clientTime += 0.1f;
    Client_SampleInput(rig.client, kDt);
}

// Holds the modes passed to the pause hook. It is a function so that the captureless lambda
// installed as that hook can reach the list.
std::vector<int>& MusicCalls()
{
    static std::vector<int> calls;
    return calls;
}

TEST(ClientMoveMenuKeys, EachKeyActsOncePerPressAndPauseKeepsItsRepeatGuard)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    // The test changes the pause state, which is global, so the whole structure is kept and put
    // back at the end.
    const PlayerControlGlobals keepCtl = PlayerCtl;
    MusicCalls().clear();
    Game_Imports.saveGame.PauseAllChannels = [](int mode) {
        MusicCalls().push_back(mode);
        return 1;
    };
    // Held over three frames, each key switches its state once.
    for (int i = 0; i < 3; ++i)
        FrameHolding(rig, {'P', 'O', 'I'});
    EXPECT_EQ(PlayerCtl.paused, 1);
    EXPECT_EQ(GameVars.ClientPaused, 1);
    EXPECT_EQ(ClientHudState.objectivesOpen, 1);
    EXPECT_EQ(ClientHudState.inventoryOpen, 1);
    EXPECT_EQ(MusicCalls(), std::vector<int>{1});
    FrameHolding(rig, {});
    FrameHolding(rig, {'O', 'I'});
    EXPECT_EQ(ClientHudState.objectivesOpen, 0);
    EXPECT_EQ(ClientHudState.inventoryOpen, 0);

    // A second pause press inside half a second of the first does nothing.
    FrameHolding(rig, {});
    // The clock jumps well past the first pause, so this press at 10.1 s is accepted and resumes
    // the game. The next, at 10.3 s, comes 0.2 s later and is ignored, while the one at 11.0 s is
    // accepted again.
    rig.client->clientTime = 10.0f;
    FrameHolding(rig, {'P'});
    ASSERT_EQ(PlayerCtl.paused, 0);
    FrameHolding(rig, {});
    FrameHolding(rig, {'P'});
    EXPECT_EQ(PlayerCtl.paused, 0);
    rig.client->clientTime += 0.5f;
    FrameHolding(rig, {});
    FrameHolding(rig, {'P'});
    EXPECT_EQ(PlayerCtl.paused, 1);
    // The hook gets 1 on pausing and 2 on resuming. The ignored press left no call, so three
    // accepted presses give three entries.
    EXPECT_EQ(MusicCalls(), (std::vector<int>{1, 2, 1}));

    // The console's typing holds every letter back.
    FrameHolding(rig, {});
    Game_Imports.move.consoleOpen = [] { return 1; };
    FrameHolding(rig, {'I', 'O'});
    EXPECT_EQ(ClientHudState.inventoryOpen, 0);
    EXPECT_EQ(ClientHudState.objectivesOpen, 0);
    PlayerCtl = keepCtl;
    Game_Imports.saveGame.PauseAllChannels = nullptr;
}

// E and R move the inventory choice on and back, H and Y the action, but only while the inventory
// is open. The move then carries the object of the chosen cell and the number of the action.
TEST(ClientMoveMenuKeys, SelectionKeysMoveTheInventoryMenuAndTheMoveCarriesItsChoice)
{
    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    // Two neighbouring cells get different objects, so inputItem shows which cell was chosen: 5
    // for the second entry and 7 for the third.
    InventoryRows[0][2].object = 5;
    InventoryRows[0][3].object = 7;
    InventorySelected = 2;
    InventoryFrameX = 100;
    InventoryFrameY = 50;
    // Closed, the selection keys do nothing and the move carries nothing.
    FrameHolding(rig, {'E', 'H'});
    EXPECT_EQ(InventorySelected, 2);
    EXPECT_EQ(ActionSelected, 1);
    EXPECT_EQ(rig.client->inputItem, 0);

    ClientHudState.inventoryOpen = 1;
    // E and H were held in the closed menu, so they are let go first; the frame after this one
    // then counts as a new press.
    FrameHolding(rig, {});
    FrameHolding(rig, {'E', 'H'});
    EXPECT_EQ(InventorySelected, 3);
    EXPECT_EQ(InventoryFrameX, 100 + kInventoryCellStep);
    EXPECT_EQ(ActionSelected, 2);
    // The buttons are sampled before these keys: the next move carries the
    // new choice.
    FrameHolding(rig, {});
    EXPECT_EQ(rig.client->inputItem, 7);
    EXPECT_EQ(rig.client->inputValue, 2);
    // The way back undoes both steps, the frame's x position included, so the marker cannot drift
    // away from the selected cell.
    FrameHolding(rig, {'R', 'Y'});
    EXPECT_EQ(InventorySelected, 2);
    EXPECT_EQ(InventoryFrameX, 100);
    EXPECT_EQ(ActionSelected, 1);
    FrameHolding(rig, {});
    EXPECT_EQ(rig.client->inputItem, 5);
    // Neither list goes past its first entry.
    InventorySelected = 1;
    FrameHolding(rig, {});
    FrameHolding(rig, {'R', 'Y'});
    EXPECT_EQ(InventorySelected, 1);
    EXPECT_EQ(ActionSelected, 1);
    // The rows, the selection and the frame position are global tables and are put back to their
    // starting values.
    HudTables_Reset();
}

// Checks two keys that depend on being online, in opposite ways: J starts flying offline and only
// if the level allows it, while Shift with the arrows scrolls messages online and does nothing
// offline.
TEST(ClientMoveMenuKeys, FlyingKeyWorksOfflineWhereTheLevelAllowsItAndShiftArrowsScrollOnline)
{
    struct Case {
        const char* name;
        int online, setting, flyingAfter;
    };
    const Case cases[] = {
        {"offline, allowed", 0, 1, 1},
        {"offline, not allowed", 0, 0, 0},
        {"online", 1, 1, 0},
    };
    const MovementGlobals keepMove = PlayerMovement;
    const LevelGameConfig keepConfig = GameConfig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientRig rig;
        ASSERT_TRUE(rig.Ready());
        rig.client->online = c.online;
        GameConfig.flyingSetting = c.setting;
        // Cleared for each row, or the flight begun in the first row would still be on when the
        // second expects 0.
        PlayerMovement.flying = 0;
        FrameHolding(rig, {'J'});
        EXPECT_EQ(PlayerMovement.flying, c.flyingAfter);
    }
    PlayerMovement = keepMove;
    GameConfig = keepConfig;

    ClientRig rig;
    ASSERT_TRUE(rig.Ready());
    static std::vector<int> scrolled;
    scrolled.clear();
    Game_Imports.move.scrollMessages = [](int lines) { scrolled.push_back(lines); };
    rig.client->online = 1;
    KeysHeld() = {kShift, kUp};
    // Unlike the menu keys, a held scroll key repeats, but at intervals and not on each sample: 35
    // samples give three steps of one line. Up scrolls by -1 and Down by +1.
    for (int i = 0; i < 35; ++i) {   // 0.35 s of frames
        rig.client->clientTime += kDt;
        Client_SampleInput(rig.client, kDt);
    }
    EXPECT_EQ(scrolled, (std::vector<int>{-1, -1, -1}));
    // Lets the repeat interval run out after the last step, so that the Down that follows is not
    // held back by it.
    rig.client->clientTime += 0.2f;
    FrameHolding(rig, {kShift, kDown});
    EXPECT_EQ(scrolled.back(), 1);
    rig.client->online = 0;
    scrolled.clear();
    FrameHolding(rig, {kShift, kDown});
    EXPECT_TRUE(scrolled.empty());
}

} // namespace
