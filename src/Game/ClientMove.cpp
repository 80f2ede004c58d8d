#include "Game/ClientMove.h"

#include <cmath>
#include <new>

#include "Base/Heap.h"
#include "Game/Client.h"
#include "Game/ClientCamera.h"
#include "Game/ClientView.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/Level.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelWeapons.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/Protocol.h"
#include "Game/Spawn.h"
#include "Platform/Audio.h"
#include "Platform/Window.h"
#include "ShellApi/HudTables.h"

ClientMoveState ClientMoveVars;

namespace {
// Default keys, as the remapping table names them.
constexpr int kVkShift = 0x10, kVkControl = 0x11, kVkMiddleButton = 0x04;
constexpr int kVkLeftButton = 0x01, kVkRightButton = 0x02;
constexpr int kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
constexpr int kVkEnd = 0x23, kVkHome = 0x24, kVkInsert = 0x2D, kVkDelete = 0x2E;
constexpr int kVkSpace = 0x20, kVkWalk = 'V', kVkCrouch = 'C';
constexpr int kVkLeftShift = 0xA0, kVkRightShift = 0xA1;
constexpr int kKeyTableSize = 256;

constexpr int kMouseLeft = 0x1, kMouseRight = 0x2;

// The keys acting on a fresh press, by their default keys: pause,
// objectives panel, inventory, object selection + and -, action selection
// + and -, flying.
enum MenuKey : int { MenuKey_Pause, MenuKey_Objectives, MenuKey_Inventory, MenuKey_ObjectNext, MenuKey_ObjectBack,
                     MenuKey_ActionNext, MenuKey_ActionBack, MenuKey_Fly, MenuKey_Count };
constexpr int kMenuKeys[MenuKey_Count] = {'P', 'O', 'I', 'E', 'R', 'H', 'Y', 'J'};
static_assert(sizeof ClientMoveState{}.menuKeysDown == MenuKey_Count, "one fresh-press state per menu key");

constexpr veFloat kHeadingUp = 0.0f;
constexpr veFloat kHeadingDown = 3.141592f;
constexpr veFloat kHeadingRight = 4.712388f;
constexpr veFloat kHeadingLeft = 1.570796f;
constexpr veFloat kZoomSteps[] = {1.0f, 0.5f, 0.25f, 0.1f};
constexpr int kZoomStepCount = 4;
constexpr veFloat kBouncePush = 2.0f;
constexpr veFloat kAirPush = 6.0f;
constexpr int32_t kMoveStateAir = 1;
constexpr int kJoyAxes = 4;
constexpr int32_t kJoyDeflectionRange = 32767;
// The ground, water and lava sounds, the first slots of the level's
// movement sounds; the footsteps setting of the level switches all of them.
constexpr int kSurfaceSounds = MoveSound_ShallowSnow + 1;

bool Finite(veFloat v) { return std::isfinite(v); }

bool MoveFinite(const MoveNode* m)
{
    return Finite(m->clientTime) && Finite(m->step) && Finite(m->forward) && Finite(m->pitch) && Finite(m->yaw) &&
           Finite(m->position.x) && Finite(m->position.y) && Finite(m->position.z);
}

veFloat Clamp(veFloat v, veFloat low, veFloat high) { return v < low ? low : (v > high ? high : v); }

int Held(const Client* client, int key) { return Client_KeyDown(key, client); }

bool ShiftHeld(const Client* client)
{
    return Held(client, kVkShift) || Held(client, kVkLeftShift) || Held(client, kVkRightShift);
}

// The console is open and takes the typed keys: the letters, digits and
// space bar it writes never act on the game meanwhile.
bool ConsoleTyping()
{
    const ClientMoveLinks& links = Game_Imports.move;
    return links.consoleOpen && links.consoleOpen();
}

bool Owned(const Client* client, int slot) { return (client->itemValues[slot] & kMoveItemOwned) != 0; }

void CheckJoystick(ClientMoveState& s)
{
    if (s.joystickChecked)
        return;
    s.joystickChecked = 1;
    PlatJoyInfo info{};
    s.joystickFound = Plat_JoystickCount() > 0 && Plat_JoystickRead(0, &info);
    Game_Log(s.joystickFound ? "Detectado Joystick / Gamepad" : "No detectado Joystick / Gamepad");
    if (!s.joystickFound)
        return;
    const uint32_t axes[kJoyAxes] = {info.x, info.y, info.z, info.r};
    for (int i = 0; i < kJoyAxes; ++i)
        s.joyCentre[i] = axes[i];
}

// Deflection of one axis in -1..1 beyond the dead zone, 0 inside it.
veFloat JoyDeflection(const ClientMoveState& s, int axis, uint32_t value)
{
    const int32_t offset = static_cast<int32_t>(value) - static_cast<int32_t>(s.joyCentre[axis]);
    if (offset > -kMoveJoystickDeadZone && offset < kMoveJoystickDeadZone)
        return 0.0f;
    return Clamp(static_cast<veFloat>(offset) / static_cast<veFloat>(kJoyDeflectionRange), -1.0f, 1.0f);
}

void SampleJoystick(Client* client, veFloat speed, veFloat rate)
{
    ClientMoveState& s = ClientMoveVars;
    PlatJoyInfo info{};
    if (!s.joystickFound || !Plat_JoystickRead(0, &info))
        return;
    const veFloat y = JoyDeflection(s, 1, info.y);
    const veFloat x = JoyDeflection(s, 0, info.x);
    if (y != 0.0f)
        client->inputForward = -y * speed;
    if (x != 0.0f) {
        if (s.directionMode)
            client->inputYaw -= x * rate;
        else
            client->inputButtons |= x < 0.0f ? MoveButton_StrafeA : MoveButton_StrafeB;
    }
    client->inputYaw -= JoyDeflection(s, 2, info.z) * rate;
    client->inputPitch -= JoyDeflection(s, 3, info.r) * rate;
}

// A side arrow: in the direction mode a walk to its fixed heading, else a
// strafe. Returns whether the key is held.
bool SideKey(Client* client, int key, veFloat heading, uint16_t strafe, veFloat speed)
{
    if (!Held(client, key))
        return false;
    if (ClientMoveVars.directionMode) {
        client->inputForward = speed;
        client->inputYaw = heading;
    } else {
        client->inputButtons |= strafe;
    }
    return true;
}

// The arrow keys; returns the movement key pressed last this frame.
uint8_t SampleArrows(Client* client, veFloat speed)
{
    const ClientMoveState& s = ClientMoveVars;
    if (ShiftHeld(client))
        return MoveKey_None;
    uint8_t last = MoveKey_None;
    if (Held(client, kVkUp)) {
        client->inputForward = speed;
        if (s.directionMode)
            client->inputYaw = kHeadingUp;
        last = MoveKey_Up;
    } else if (Held(client, kVkDown)) {
        client->inputForward = s.directionMode ? speed : -speed;
        if (s.directionMode)
            client->inputYaw = kHeadingDown;
        last = MoveKey_Down;
    }
    if (SideKey(client, kVkRight, kHeadingRight, MoveButton_StrafeB, speed))
        last = MoveKey_Right;
    if (SideKey(client, kVkLeft, kHeadingLeft, MoveButton_StrafeA, speed))
        last = MoveKey_Left;
    return last;
}

void SampleLook(Client* client, veFloat rate)
{
    const ClientMoveState& s = ClientMoveVars;
    if (Held(client, kVkHome))
        client->inputPitch += rate;
    if (Held(client, kVkEnd))
        client->inputPitch -= rate;
    if (Held(client, kVkInsert))
        client->inputYaw -= rate;
    if (Held(client, kVkDelete))
        client->inputYaw += rate;
    if (s.levelShown && Finite(GameVars.MouseTurnX) && Finite(GameVars.MouseTurnY)) {
        client->inputYaw += GameVars.MouseTurnX;
        client->inputPitch += s.invertMouse ? -GameVars.MouseTurnY : GameVars.MouseTurnY;
    }
}

// The middle button steps the first-person view's zoom; leaving first
// person (a view key, a fixed camera) sees the world at 1 again.
void StepZoom(Client* client)
{
    ClientMoveState& s = ClientMoveVars;
    const int down = Held(client, kVkMiddleButton);
    const int fresh = down && !s.zoomWasDown;
    s.zoomWasDown = down;
    if (!GameVars.FirstPersonView)
        s.zoom = 1.0f;
    if (!fresh || !GameVars.FirstPersonView)
        return;
    int step = 0;
    while (step < kZoomStepCount && kZoomSteps[step] != s.zoom)
        ++step;
    step = step >= kZoomStepCount ? 1 : (step + 1) % kZoomStepCount;
    s.zoom = kZoomSteps[step];
    if (Game_Imports.move.playSound)
        Game_Imports.move.playSound(step == 0 ? "wav/zoom_off.wav" : "wav/zoom_on.wav");
}

// Fire and jump sit on the left and right buttons until the controls page
// moves them to another key: then that key is read, as every other bound
// function is, and the button no longer acts. On the buttons, the button's
// own key code held also counts: that is what a gamepad row bound to fire
// or jump presses.
bool ButtonHeld(const Client* client, int button, int mask)
{
    const int32_t* remap = Game_Imports.move.keyRemap;
    if (remap && remap[button] != button)
        return Held(client, button) != 0;
    return (GameVars.MouseButtons & mask) != 0 || Held(client, button) != 0;
}

void SampleButtons(Client* client)
{
    ClientMoveState& s = ClientMoveVars;
    const bool dead = client->itemValues[ItemEntry_Dead] == 1;
    const bool weaponHidden = client->itemValues[ItemEntry_WeaponHidden] == 1;
    if (ButtonHeld(client, kVkRightButton, kMouseRight) && client->clientTime >= s.nextJumpTime) {
        client->inputButtons |= MoveButton_Jump;
        s.nextJumpTime = client->clientTime + kMoveJumpInterval;
    }
    if (ButtonHeld(client, kVkLeftButton, kMouseLeft) && !dead && s.levelShown && !weaponHidden)
        client->inputButtons |= MoveButton_Fire;
    StepZoom(client);
    if (Held(client, kVkSpace) && !ConsoleTyping())
        client->inputButtons |= MoveButton_Use;
    // While the inventory menu is open the move carries its selected object
    // and action.
    if (ClientHudState.inventoryOpen) {
        const int slot = InventorySelected;
        client->inputItem = slot >= 1 && slot <= kInventorySlots ? InventoryRows[0][slot].object : 0;
        client->inputValue = ActionSelected;
    } else {
        client->inputItem = 0;
        client->inputValue = 0;
    }
}

// The first-person bit tells the server how this player sees, not what it
// pressed: it goes with every move, an open menu page's too, so that a
// death then still keeps the first-person fall.
void MarkFirstPerson(Client* client)
{
    if (GameVars.FirstPersonView)
        client->inputButtons |= MoveButton_FirstPerson;
}

// Whether a menu key went down since the last frame; a held key acts once.
bool FreshPress(Client* client, int key)
{
    ClientMoveState& s = ClientMoveVars;
    const bool down = Held(client, kMenuKeys[key]) != 0;
    const bool fresh = down && !s.menuKeysDown[key];
    s.menuKeysDown[key] = down ? 1 : 0;
    return fresh;
}

// The pause key stops the game rules (the player control holds the players
// still and the weapons, bots and weapon view wait on the pause flag too;
// online that is the host's game, not a network client's) and the command
// language's sounds, the level music among them, and a second press starts
// both again.
void TogglePause(Client* client)
{
    ClientMoveState& s = ClientMoveVars;
    if (client->clientTime < s.nextPauseTime)
        return;
    s.nextPauseTime = client->clientTime + kMovePauseInterval;
    const int pause = PlayerCtl.paused ? 0 : 1;
    PlayerCtl.paused = pause;
    GameVars.ClientPaused = pause;
    if (Game_Imports.saveGame.PauseAllChannels)
        Game_Imports.saveGame.PauseAllChannels(pause ? 1 : 2);
    if (Game_Imports.move.playPauseSound)
        Game_Imports.move.playPauseSound();
}

// The object selection of the inventory menu, one slot on or back, with its
// frame one grid cell along; the head-up display wraps the frame into the
// grid and sends a selection of an empty slot back to the first object.
void MoveObjectSelection(int by)
{
    const int slot = InventorySelected + by;
    if (slot < 1 || slot > kInventorySlots)
        return;
    InventorySelected = static_cast<int16_t>(slot);
    if (InventoryFrameX != 0 || InventoryFrameY != 0)
        InventoryFrameX += by * kInventoryCellStep;
}

// Step 7 of the move builder: the keys that switch states rather than move.
// The letters wait while the console is open, as its typing holds them.
void SampleMenuKeys(Client* client)
{
    ClientMoveState& s = ClientMoveVars;
    const bool typing = ConsoleTyping();
    bool fresh[MenuKey_Count] = {};
    for (int key = 0; key < MenuKey_Count; ++key)
        fresh[key] = FreshPress(client, key) && !typing;
    if (fresh[MenuKey_Pause])
        TogglePause(client);
    if (fresh[MenuKey_Objectives])
        ClientHudState.objectivesOpen = ClientHudState.objectivesOpen ? 0 : 1;
    if (fresh[MenuKey_Inventory])
        ClientHudState.inventoryOpen = ClientHudState.inventoryOpen ? 0 : 1;
    if (ClientHudState.inventoryOpen) {
        if (fresh[MenuKey_ObjectNext])
            MoveObjectSelection(1);
        if (fresh[MenuKey_ObjectBack])
            MoveObjectSelection(-1);
        if (fresh[MenuKey_ActionNext] && ActionSelected < kActionWords)
            ++ActionSelected;
        if (fresh[MenuKey_ActionBack] && ActionSelected > 1)
            --ActionSelected;
    }
    if (fresh[MenuKey_Fly] && !client->online && GameConfig.flyingSetting)
        PlayerMovement.flying = PlayerMovement.flying ? 0 : 1;
    // Shift with Up or Down looks through the console's older lines.
    const auto scroll = Game_Imports.move.scrollMessages;
    if (client->online && ShiftHeld(client) && scroll && client->clientTime >= s.nextScrollTime) {
        const int lines = Held(client, kVkUp) ? -1 : (Held(client, kVkDown) ? 1 : 0);
        if (lines) {
            scroll(lines);
            s.nextScrollTime = client->clientTime + kMoveScrollInterval;
        }
    }
}

void SampleWeapon(Client* client)
{
    ClientMoveState& s = ClientMoveVars;
    const bool typing = ConsoleTyping();
    for (int slot = 0; slot < kMoveWeaponSlots; ++slot)
        if (!typing && Held(client, '1' + slot) && (Owned(client, slot) || s.allWeapons))
            client->weapon = static_cast<uint16_t>(slot);
    const int control = Held(client, kVkControl);
    if (control && !s.nextWeaponWasDown) {
        client->weapon = static_cast<uint16_t>((client->weapon + 1) % kMoveWeaponSlots);
        Client_NextWeapon(client);
    }
    s.nextWeaponWasDown = control;
    if (!(client->inputButtons & MoveButton_Fire) || client->weapon >= kMoveWeaponSlots)
        return;
    const int slot = client->weapon;
    if ((client->itemValues[slot] & 0xFF) != 0)
        return;
    client->inputButtons &= static_cast<uint16_t>(~MoveButton_Fire);
    if (client->clientTime >= s.nextEmptySound[slot]) {
        s.nextEmptySound[slot] = client->clientTime + Weapons[slot].refireInterval;
        if (Game_Imports.move.playEmpty)
            Game_Imports.move.playEmpty(slot);
    }
}

// While the selected weapon is first-person only the view stays in first
// person (the view keys and commands cannot leave it); selecting another
// weapon gives back the view it had. A fixed camera of the level commands
// keeps its own view meanwhile.
void KeepFirstPersonWeapon(Client* client)
{
    ClientMoveState& s = ClientMoveVars;
    const int slot = client->weapon;
    const bool wanted = slot < kMoveWeaponSlots && Weapons[slot].firstPersonOnly != 0;
    if (ClientCamera.fixedCamera != 0)
        return;
    if (wanted) {
        if (!s.firstPersonForced) {
            s.firstPersonForced = 1;
            s.savedView[0] = GameVars.FirstPersonView;
            s.savedView[1] = GameVars.CrosshairHiddenView;
            s.savedView[2] = GameVars.ViewExtraSwitch;
        }
        GameVars.FirstPersonView = 1;
        GameVars.CrosshairHiddenView = 0;
        GameVars.ViewExtraSwitch = 0;
    } else if (s.firstPersonForced) {
        s.firstPersonForced = 0;
        GameVars.FirstPersonView = s.savedView[0];
        GameVars.CrosshairHiddenView = s.savedView[1];
        GameVars.ViewExtraSwitch = s.savedView[2];
    }
}

// A solid specific actor pushes the player back against its last movement
// key; online, a player in the air over an actor jumps off it, or a bounce
// pushes it harder against the key, so that no one stays stuck on top of one.
void ApplyBounce(Client* client, uint8_t key, veFloat speed)
{
    ClientMoveState& s = ClientMoveVars;
    const uint8_t bounceKey = key != MoveKey_None ? key : s.lastMoveKey;
    const bool bounced = s.actorBounce != 0;
    if (bounced) {
        s.actorBounce = 0;
        if (bounceKey == MoveKey_Up)
            client->inputForward = -kBouncePush * speed;
        else if (bounceKey == MoveKey_Down)
            client->inputForward = kBouncePush * speed;
        else if (bounceKey == MoveKey_Left)
            client->inputButtons = static_cast<uint16_t>((client->inputButtons & ~MoveButton_StrafeA) | MoveButton_StrafeB);
        else if (bounceKey == MoveKey_Right)
            client->inputButtons = static_cast<uint16_t>((client->inputButtons & ~MoveButton_StrafeB) | MoveButton_StrafeA);
    }
    const Element* own = Client_OwnElement(client);
    if (!client->online || client->mode != ClientMode_Network || !own || own->movementState != kMoveStateAir)
        return;
    if (s.standingOnActor) {
        if (client->clientTime > s.nextActorJumpTime) {
            client->inputButtons |= MoveButton_Jump;
            s.nextActorJumpTime = client->clientTime + kMoveJumpInterval;
        }
    } else if (bounced && bounceKey == MoveKey_Up) {
        // Only a bounce pushes: an online client predicts without gravity,
        // so its player counts as in the air on flat floor too, where the
        // Up key must still walk forward.
        client->inputForward = -kAirPush * speed;
    } else if (bounced && bounceKey == MoveKey_Down) {
        client->inputForward = kAirPush * speed;
    }
}

int SendMoveBlock(Client* client)
{
    const MoveCmd& cmd = client->move.cmd;
    ProtoRecord record;
    record.U8(Tag_Move);
    record.F32(cmd.clientTime);
    record.F32(client->echoTime);
    record.F32(cmd.forward);
    record.F32(cmd.pitch);
    record.F32(cmd.yaw);
    record.U16(cmd.buttons);
    record.U16(cmd.item);
    record.U16(cmd.value);
    if (cmd.buttons & MoveButton_Fire)
        record.U16(cmd.weapon);
    uint8_t bytes[64];
    MsgBuffer block;
    MsgBuffer_Init(&block, bytes, sizeof bytes);
    return Protocol_Add(&block, record) && NetMgr_SendToServer(client->netMgr, &block, 0);
}

// The window procedure leaves the crouch key's press in KeyCMoveRequest; it
// becomes the movement's one-shot crouch request. Once the key is let go a
// crouched player asks to stand up every frame: the slide move stands it up
// only where the standing box fits, so under a low ceiling it stays down
// until it walks out.
void SampleCrouch(const Client* client)
{
    MovementGlobals& m = PlayerMovement;
    if (GameVars.KeyCMoveRequest) {
        GameVars.KeyCMoveRequest = 0;
        m.crouchRequest = 1;
    } else if (m.crouched && !Held(client, kVkCrouch)) {
        m.standUpRequest = 1;
    }
}

// A paused loop resumes, a playing one pauses; a loop in any other state
// (not loaded, stopped) is left alone.
void SetLoopPlaying(uint32_t handle, bool play)
{
    if (!handle)
        return;
    const int active = BASS_ChannelIsActive(handle);
    if (play && active == BASS_ACTIVE_PAUSED)
        BASS_ChannelResume(handle);
    else if (!play && active == BASS_ACTIVE_PLAYING)
        BASS_ChannelPause(handle);
}

// A move of this frame that walks or strafes, as the player control counts
// a moving player.
bool Moving(const Client* client)
{
    // The pause holds the player of a game this process serves; a network
    // client's player still goes where its server moves it.
    if (PlayerCtl.paused && client->mode != ClientMode_Network)
        return false;
    return client->inputForward != 0.0f || (client->inputButtons & (MoveButton_StrafeA | MoveButton_StrafeB)) != 0;
}

bool Dead(const Client* client) { return client->itemValues[ItemEntry_Dead] == 1; }

// Offline the own element is the server's copy, whose state says whether the
// player is off the ground. An online client predicts without gravity, so
// its element counts as in the air on flat floor too; there the surface
// flags alone decide.
bool InTheAirOffline(Client* client)
{
    if (client->online)
        return false;
    const Element* own = Client_OwnElement(client);
    return own && own->movementState == kMoveStateAir;
}

// The looping sound of the surface the local player moves on (its surface
// flags, from the player control), or -1 for silence.
int SurfaceSound(Client* client)
{
    const PlayerControlGlobals& g = PlayerCtl;
    if (!Moving(client) || PlayerMovement.flying || Dead(client) || InTheAirOffline(client))
        return -1;
    if (g.surfaceHeadUnderWater)
        return MoveSound_UnderWater;
    if (g.surfaceLava)
        return MoveSound_Lava;
    if (g.surfaceWater)
        return MoveSound_StepsWater;
    for (int i = 0; i < kSurfaceCustomCount; ++i)
        if (g.surfaceCustom[i])
            return MoveSound_Metal + i;
    return g.surfaceGround ? MoveSound_Steps : -1;
}

// Resumes the sound of this frame's surface and pauses the others. The
// loader leaves every movement sound looping and paused, so only a change
// of state calls into the sound library. The under-water and lava flags
// tell the rest of the game which of the two loops plays; a death clears
// them, and the next frame pauses their sounds.
void UpdateSurfaceSounds(Client* client)
{
    MovementGlobals& m = PlayerMovement;
    if (!PlayerSpawn.start.footsteps) {
        m.movingUnderWater = m.movingInLava = 0;
        return;
    }
    const int sound = SurfaceSound(client);
    m.movingUnderWater = sound == MoveSound_UnderWater;
    m.movingInLava = sound == MoveSound_Lava;
    for (int i = 0; i < kSurfaceSounds; ++i)
        SetLoopPlaying(GameLevel.movementSounds[i], i == sound);
}

// The flight thrust "volar" and the flying sound "volando", each switched
// on by its setting of the level's flying player: they loop while the
// player flies and moves and pause otherwise, on either kind of client.
void UpdateFlyingSounds(const Client* client)
{
    const bool flying = PlayerMovement.flying && !Dead(client) && Moving(client);
    for (int i = 0; i < 2; ++i)
        if (GameConfig.flyingSounds[i])
            SetLoopPlaying(GameLevel.movementSounds[MoveSound_Thrust + i], flying);
}

// The move as the control processes read it, with its time step.
void SetClientMove(Client* client, const MoveNode* move)
{
    MoveCmd& cmd = client->move.cmd;
    cmd.clientTime = move->clientTime;
    cmd.forward = move->forward;
    cmd.pitch = move->pitch;
    cmd.yaw = move->yaw;
    cmd.fifth = 0.0f;
    cmd.buttons = move->buttons;
    cmd.item = move->item;
    cmd.value = move->value;
    cmd.weapon = move->weapon;
    client->move.step = move->step;
}
} // namespace

int Client_KeyDown(int virtualKey, const Client* client)
{
    const ClientMoveLinks& links = Game_Imports.move;
    if (virtualKey < 0 || virtualKey >= kKeyTableSize)
        return 0;
    int key = virtualKey;
    if (links.keyRemap) {
        key = links.keyRemap[virtualKey];
        // The shell keeps unbound entries outside 1-254; they never index
        // the key state.
        if (key < 1 || key > 254)
            return 0;
    }
    if (links.keyHeldBack && links.keyHeldBack(key))
        return 0;
    if (links.keyHeld)
        return links.keyHeld(key) ? 1 : 0;
    const PlatWindow window = client && client->gameMgr ? client->gameMgr->window : PlatWindow{};
    return window && Plat_WindowIsActive(window) && Plat_IsKeyDown(key) ? 1 : 0;
}

void Client_NextWeapon(Client* client)
{
    uint16_t slot = static_cast<uint16_t>(client->weapon % kMoveWeaponSlots);
    for (int step = 0; step < 5 && slot != 0 && !Owned(client, slot); ++step)
        slot = static_cast<uint16_t>((slot + 1) % kMoveWeaponSlots);
    client->weapon = slot;
}

void Client_SampleInput(Client* client, veFloat dt)
{
    ClientMoveState& s = ClientMoveVars;
    CheckJoystick(s);
    s.playerSpeed = PlayerMovement.playerSpeed;  // the level's, a command's (velocidad) or the crouch's
    const veFloat speed = Finite(s.playerSpeed) ? s.playerSpeed : kMoveDefaultSpeed;
    const veFloat rate = kMoveTurnRate * dt;
    client->inputForward = 0.0f;
    client->inputButtons = 0;
    const bool gamepad = s.useGamepad && s.joystickFound;
    // The gamepad rows press and release keys through the window's queue,
    // so they run with the player menu open too: its pages are worked with
    // those keys, and a button let go there must let its key go.
    if (gamepad && Game_Imports.move.gamepadKeys)
        Game_Imports.move.gamepadKeys();
    // An open page of the player menu takes the keys and buttons: the
    // arrows that move through it must not walk the player, nor the click
    // that chooses an item fire the weapon.
    if (ClientViewVars.menuOpen) {
        MarkFirstPerson(client);
        return;
    }
    const uint8_t key = SampleArrows(client, speed);
    if (s.walkAllowed && !client->online && Held(client, kVkWalk) && !ConsoleTyping())
        client->inputForward = 1.0f;
    SampleLook(client, rate);
    // The stick is read whenever a joystick was found; only the gamepad's
    // button rows wait for the gamepad setting.
    if (s.joystickFound)
        SampleJoystick(client, speed, rate);
    if (!Finite(client->inputYaw))
        client->inputYaw = 0.0f;
    if (!Finite(client->inputPitch))
        client->inputPitch = 0.0f;
    client->inputPitch = Clamp(client->inputPitch, -kMovePitchLimit, kMovePitchLimit);
    SampleButtons(client);
    SampleWeapon(client);
    KeepFirstPersonWeapon(client);
    MarkFirstPerson(client);
    SampleMenuKeys(client);
    ApplyBounce(client, key, speed);
    if (key != MoveKey_None)
        s.lastMoveKey = key;
    if (PlayerCtl.movementLocked) {
        client->inputForward = 0.0f;
        client->inputButtons &= static_cast<uint16_t>(~(MoveButton_Jump | MoveButton_StrafeA | MoveButton_StrafeB));
    }
}

int Client_SendMove(Client* client, veFloat dt)
{
    if (!client)
        return 1;
    if (Game_Imports.move.externalProgram)
        Game_Imports.move.externalProgram();
    if (ClientMoveVars.inputOff)
        return 1;
    if (GameConfig.moveFlag && Game_Imports.move.tuneWeapons && client->mode != ClientMode_Network)
        Game_Imports.move.tuneWeapons(client);
    Client_SampleInput(client, dt);
    SampleCrouch(client);
    UpdateSurfaceSounds(client);
    UpdateFlyingSounds(client);
    Element* own = Client_OwnElement(client);
    const MoveNode move = {
        .clientTime = client->clientTime,
        .step = dt,
        .forward = client->inputForward,
        .pitch = client->inputPitch,
        .yaw = client->inputYaw,
        .position = own ? own->position : veVec3{0.0f, 0.0f, 0.0f},
        .buttons = client->inputButtons,
        .weapon = client->weapon,
        .item = client->inputItem,
        .value = static_cast<uint16_t>(client->inputValue),
        .next = nullptr,
    };
    SetClientMove(client, &move);
    if (!SendMoveBlock(client)) {
        Game_Error("[ERROR] Enviando mensajes de movimientos al 'Servidor'.\n");
        return 0;
    }
    if (client->mode != ClientMode_Network || !own)
        return 1;
    Client_ApplyMove(client, &move);
    return Client_PushMove(client, &move);
}

void Client_ApplyMove(Client* client, const MoveNode* move)
{
    if (!client || !move || !client->gameMgr || !client->gameMgr->world || !MoveFinite(move))
        return;
    SetClientMove(client, move);
    Element* own = Client_OwnElement(client);
    if (!own || !own->control)
        return;
    own->control(&client->api, own, nullptr, move->step);
    Element_RefreshPosition(own);
}

int Client_PushMove(Client* client, const MoveNode* move)
{
    ClientMoveState& s = ClientMoveVars;
    if (s.queued >= kMaxQueuedMoves) {
        // Every record of a server that answers drops the moves it applied:
        // a network client whose queue fills has heard from no server for
        // that many frames, before the session's silence limit can tell.
        if (client->mode == ClientMode_Network)
            Game_Error("[ERROR] \xA1 Se ha perdido la conexi\xF3n con el servidor !\n");
        else
            Game_Error("[ERROR] Superado el n\xFAmero m\xE1ximo de movimientos.\n");
        return 0;
    }
    MoveNode* node = static_cast<MoveNode*>(veHeap_Allocate(sizeof(MoveNode)));
    if (!node) {
        Game_Error("[ERROR] A\xF1" "adiendo movimiento. Memoria insuficiente.\n");
        return 0;
    }
    *node = *move;
    node->next = nullptr;
    if (client->moveTail)
        client->moveTail->next = node;
    else
        client->moveHead = node;
    client->moveTail = node;
    ++s.queued;
    return 1;
}

int Client_PopMove(Client* client)
{
    ClientMoveState& s = ClientMoveVars;
    MoveNode* node = client->moveHead;
    if (!node) {
        Game_Error("[ERROR] Pila de movimientos desbordada.\n");
        return 0;
    }
    if (s.queued <= 0) {
        Game_Error("[ERROR] El n\xFAmero de movimientos es negativo.\n");
        return 0;
    }
    client->moveHead = node->next;
    if (!client->moveHead)
        client->moveTail = nullptr;
    veHeap_Free(node);
    --s.queued;
    return 1;
}

void Client_ClearMoves(Client* client)
{
    if (!client)
        return;
    while (client->moveHead) {
        MoveNode* node = client->moveHead;
        client->moveHead = node->next;
        veHeap_Free(node);
        if (ClientMoveVars.queued > 0)
            --ClientMoveVars.queued;
    }
    client->moveTail = nullptr;
}

Element* Client_OwnElement(Client* client)
{
    const int own = client->ownElement;
    return own >= 0 && own < kMaxElements ? &client->elements[own] : nullptr;
}

int Client_QueuedMoves(const Client* client)
{
    int count = 0;
    for (const MoveNode* node = client ? client->moveHead : nullptr; node; node = node->next)
        ++count;
    return count;
}

void Client_Reconcile(Client* client, Element* element)
{
    if (!client || !element)
        return;
    Client_ElementFrame(client, element, 0);
    if (element != Client_OwnElement(client))
        return;
    // The record's reading, and the element frame with a world, placed the
    // transform at the received state.
    element->previousPosition = element->position;
    const veFloat acknowledged = element->moveTime;
    while (client->moveHead && !(client->moveHead->clientTime > acknowledged))
        if (!Client_PopMove(client))
            return;
    for (const MoveNode* node = client->moveHead; node; node = node->next)
        Client_ApplyMove(client, node);
    for (int i = 0; i < kClientTempElements; ++i) {
        Element* temp = &client->temps[i];
        if (temp->used && !(temp->moveTime > acknowledged))
            Client_ReleaseTemp(client, i);
    }
}
