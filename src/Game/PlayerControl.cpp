/*
 * Runs one frame of a player element, on the server and on a network client. Player_Control first
 * serves pending requests and timers, then bounds the client's move, turns it into velocity and
 * lets Physics_MoveElement carry the element. Only after that does it read the world contents,
 * since surface flags, hazards, animation and fall damage all depend on the new position and
 * movement state. Command files, shots' damage from hazards and jumps belong to the server side.
 * PlayerCtl and PlayerMovement are shared by all players of the process, so per-player requests
 * carry an actor index. Player_Rules publishes the control function to the rest of the game.
 */
#include "Game/PlayerControl.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "Base/Text.h"
#include "Game/DeathMatch.h"
#include "Game/Door.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/LevelWeapons.h"
#include "Game/Movement.h"
#include "Game/Server.h"
#include "Game/ServerApi.h"
#include "Game/Spawn.h"
#include "World/Collision.h"
#include "ShellApi/HudTables.h"
#include "World/World.h"

// One record per process. On a server each player's control call passes through it in turn, so a
// value left by one player is visible to the next unless it is set again.
PlayerControlGlobals PlayerCtl;

namespace {

constexpr veFloat kAirControl = 0.15f;
constexpr veFloat kLedgeGrace = 0.3f;
constexpr veFloat kLiquidJumpScale = 0.2f;
constexpr veFloat kBoxMargin = 10;
constexpr veFloat kLavaInterval = 0.5f;
// The first damage comes after 22 seconds with the head under water. The timer then restarts at 7,
// so further damage follows every 15 seconds.
constexpr veFloat kDrownStart = 22.0f;
constexpr veFloat kDrownAfterDamage = 7.0f;
constexpr int kDrownDamage = 5;
constexpr veFloat kCheckpointShown = 5.0f;
constexpr veFloat kSelectionInterval = 1.0f;
constexpr veFloat kMotionRate = 0.004f;
constexpr int kJumpSoundVoice = 13;
constexpr int kJumpSoundPlain = 32;
constexpr int kMoneyPlayers = 16;
// Panel selections share one number: 1 to 64 is an overlay, and anything higher is a message
// number plus 1000.
constexpr int kOverlayCount = 64;
constexpr int kMessageBase = 1000;
// A legitimate client sends at most six times the move speed (a bounce off
// a solid actor online).
constexpr veFloat kMaxForwardFactor = 6;
// The bit at index i sets surfaceCustom[i], so the order matters. Index 6 is the same bit as
// Contents_Drag: a drag volume sets that flag too.
constexpr int32_t kCustomSurfaceBits[kSurfaceCustomCount] = {0x80000,  0x100000,  0x200000,  0x400000,
                                                               0x800000, 0x1000000, 0x2000000, 0x4000000};

bool ServerSide(const ServerApi* api) { return api->side == ApiSide_Server; }
bool Online() { return Game_Imports.shell.online != 0; }
int LocalPlayer() { return Player_ActorIndexOfCharacter(Game_Imports.shell.characterNumber); }
veFloat Now(ServerApi* api) { return ServerApi_GetTime(api); }

// Command files never run on a client: a peer cannot make another machine
// run anything.
void RunFile(ServerApi* api, const char* file, Element* player)
{
    if (ServerSide(api) && file && file[0] && Game_Imports.player.RunFile)
        Game_Imports.player.RunFile(file, api, player);
}

// The fixed-camera lines switch this machine's own view, so they run on
// either side: a network client that a forwarded cam1 put on a timed camera
// must hand its view back itself when the time is up.
void Execute(ServerApi* api, Element* player, const char* line)
{
    if (Game_Imports.player.Execute)
        Game_Imports.player.Execute(api, player, line);
}

void SetVar(const char* name, int player, const char* value)
{
    if (Game_Imports.player.SetVariable)
        Game_Imports.player.SetVariable(name, player, value);
}

void Damage(ServerApi* api, Element* victim, int amount)
{
    if (Game_Imports.player.Damage)
        Game_Imports.player.Damage(api, nullptr, victim, amount, 0);
}

// The spawn table holds ten rows, starting at the jump motion. A motion outside that range counts
// as undefined and never indexes the table.
bool MotionDefined(int motion)
{
    const int row = motion - PlayerMotion_Jump;
    return row >= 0 && row < 10 && PlayerSpawn.start.motionDefined[row];
}

// Without a world the result stays zeroed, which reads as empty space. out is overwritten whole,
// so callers can reuse one result for several tests.
int32_t BoxContents(veWorld* world, veVec3 at, const veExtBox& box, int32_t flags, veContentsResult* out,
                    ElementFilterContext* filter)
{
    veContentsResult r{};
    if (world)
        veCollision_TestBox(world, &at, &box.Min, &box.Max, flags, -1,
                            filter ? Element_IgnoreSelfAndOwner : nullptr, filter, &r);
    if (out)
        *out = r;
    return r.contents;
}

// A box 20 units wide and 10 high under the middle of the top face. Bounds of -16 to 16 across and
// -40 to 40 in height give -10 to 10 across and 30 to 40 in height.
veExtBox HeadBox(const veExtBox& b)
{
    const veFloat cx = b.Min.x + (b.Max.x - b.Min.x) * 0.5f;
    const veFloat cz = b.Min.z + (b.Max.z - b.Min.z) * 0.5f;
    return veExtBox{{cx - kBoxMargin, b.Max.y - kBoxMargin, cz - kBoxMargin}, {cx + kBoxMargin, b.Max.y, cz + kBoxMargin}};
}

// The time restarts only on a change, so callers can ask for the same motion every frame without
// holding it at its first pose.
void SetMotion(Element* e, uint8_t motion)
{
    if (e->motion != motion) {
        e->motion = motion;
        e->motionTime = 0;
    }
}

// The server goes by the host marker among the element's item amounts; a client compares the actor
// index with that of its own character.
bool IsLocalPlayer(const ServerApi* api, const Element* e)
{
    return ServerSide(api) ? e->itemAmount[ItemEntry_HostPlayer] != 0 : e->actorIndex == LocalPlayer();
}

// Steps 4-20: the one-shot requests that other parts of the program leave.
void DeliverRequests(ServerApi* api, Element* e)
{
    PlayerControlGlobals& g = PlayerCtl;
    const bool server = ServerSide(api);
    // The state is cleared before the file runs, so a prompt raised while it runs stays pending
    // for a later frame. The flags below follow the same order.
    if (!Online() && g.promptState == 3) {
        g.promptState = 0;
        SetVar("INPUT", 0, g.promptAnswer);
        RunFile(api, g.promptFile, e);
    }
    // Online the wait belongs to the element and lasts until its stored answer is not empty.
    // Clearing the answer's first character afterwards consumes it, so one answer runs one file.
    if (server && Online() && e->inputPending != 0 && Game_Imports.player.StoredAnswer) {
        char* answer = Game_Imports.player.StoredAnswer(e->onlineCharacter);
        if (answer && answer[0]) {
            e->inputPending = 0;
            SetVar("INPUT", 0, answer);
            RunFile(api, e->commandFile, e);
            e->commandFile[0] = 0;
            answer[0] = 0;
        }
    }
    if (g.levelChangeFlag) {
        g.levelChangeFlag = 0;
        RunFile(api, g.levelChangeFile, e);
    }
    if (g.levelStartFlag) {
        g.levelStartFlag = 0;
        RunFile(api, g.levelStartFile, e);
    }
    if (g.checkpointRequest) {
        g.checkpointRequest = 0;
        g.checkpointUntil = Now(api) + kCheckpointShown;
    }
}

void VisitKeyCommands(ServerApi* api, Element* e)
{
    PlayerControlGlobals& g = PlayerCtl;
    const bool server = ServerSide(api);
    if (!IsLocalPlayer(api, e))
        return;
    for (int row = 0; row < kKeyCommandRows; ++row) {
        KeyCommandRow& k = g.keys[row];
        // The first end marker closes the table; rows behind it are not looked at, even active
        // ones.
        if (k.key == kKeyCommandEnd)
            break;
        if (!k.active || g.consoleOpen || !Player_KeyDown(k.key))
            continue;
        // Each row keeps its own deadline, so a held key repeats at that row's interval without
        // delaying other keys.
        const veFloat time = Now(api);
        if (!(time > k.nextTime))
            continue;
        k.nextTime = time + k.repeatInterval;
        if (server) {
            RunFile(api, k.file, e);
        } else {
            // A client sends its actor index and the row, not the file name: actor 250 and row 3
            // end the text with #0250#03#.
            std::snprintf(GameVars.PendingServerText, kPendingServerTextSize, "[SISTEMA]TECLACOM:#%04d#%02d#", e->actorIndex,
                          row);
            GameVars.PendingServerTextFlag = 1;
        }
    }
}

void HandleSelections(ServerApi* api, Element* e)
{
    PlayerControlGlobals& g = PlayerCtl;
    if (!ServerSide(api))
        return;
    // The request waits until its own player's turn comes round, and is consumed even when the row
    // is out of range, so a bad row cannot stay pending.
    if (Online() && g.pendingKeyRow != kNoPendingRow && g.pendingKeyPlayer == e->actorIndex) {
        if (g.pendingKeyRow >= 0 && g.pendingKeyRow < kKeyCommandRows)
            RunFile(api, g.keys[g.pendingKeyRow].file, e);
        g.pendingKeyPlayer = 0;
        g.pendingKeyRow = kNoPendingRow;
    }
    if (g.pendingMenuOption != kNoPendingRow && g.selectionPlayer == e->actorIndex) {
        if (g.pendingMenuOption >= 0 && g.pendingMenuOption < kPlayerMenuOptions) {
            const PlayerMenuOption& o = g.menu[g.pendingMenuOption];
            // Host-only options run just for the local player of the server's machine; for others
            // the selection is dropped.
            if (o.enabled && (!o.hostOnly || g.selectionPlayer == LocalPlayer()))
                RunFile(api, o.file, e);
        }
        g.selectionPlayer = 0;
        g.pendingMenuOption = kNoPendingRow;
    }
    if (g.pendingPanelSelection != 0 && g.selectionPlayer == e->actorIndex) {
        if (g.panelSelectionFile[0]) {
            char overlay[16] = "0", message[16] = "0";
            const int sel = g.pendingPanelSelection;
            // Selection 12 gives overlay 12 and message 0; selection 1007 gives overlay 0 and
            // message 7. The variable that does not apply keeps the text 0.
            if (sel >= 1 && sel <= kOverlayCount)
                std::snprintf(overlay, sizeof overlay, "%d", sel);
            else if (sel > kOverlayCount)
                std::snprintf(message, sizeof message, "%d", sel - kMessageBase);
            SetVar("EVENTO_NUM_OVERLAY_SELECCIONADO", 0, overlay);
            SetVar("EVENTO_NUM_MSJ_SELECCIONADO", 0, message);
            RunFile(api, g.panelSelectionFile, e);
        }
        g.selectionPlayer = 0;
        g.pendingPanelSelection = 0;
    }
}

void HandleTimedValues(ServerApi* api, Element* e)
{
    PlayerControlGlobals& g = PlayerCtl;
    const bool server = ServerSide(api);
    if (g.consoleRunFlag) {
        g.consoleRunFlag = 0;
        RunFile(api, g.consoleRunFile, e);
    }
    // Zero means no money is due. Resetting the amount after use keeps the next player's control
    // call from granting it again.
    if (PlayerSpawn.start.initialMoney != 0) {
        char money[16];
        std::snprintf(money, sizeof money, "%i", PlayerSpawn.start.initialMoney);
        if (Online() && server)
            for (int p = 0; p < kMoneyPlayers; ++p)
                SetVar("DINERO", p, money);
        else
            SetVar("DINERO", 0, money);
        PlayerSpawn.start.initialMoney = 0;
    }
    // In these timers a deadline of 0 means not running. That is why each one is set back to 0
    // once it has passed.
    if (g.fixedCameraReturn != 0 && Now(api) > g.fixedCameraReturn) {
        g.fixedCameraReturn = 0;
        Execute(api, e, "CAM0");
    }
    if (g.pendingFixedCamera != 0) {
        char line[32];
        std::snprintf(line, sizeof line, "CAM1 %d", g.pendingFixedCamera);
        Execute(api, e, line);
        g.pendingFixedCamera = 0;
    }
    // The flag is rewritten each frame while a deadline is set. With no deadline it is left alone,
    // so a lock set without a time limit stays.
    if (g.movementLockUntil != 0) {
        if (Now(api) < g.movementLockUntil) {
            g.movementLocked = 1;
        } else {
            g.movementLocked = 0;
            g.movementLockUntil = 0;
        }
    }
    if (server) {
        // Jump reads the shared impulse, so the server loads each player's own value first. The
        // copy precedes the expiry test: a restored impulse counts from the next frame.
        g.jumpImpulse = e->jumpImpulse;
        if (e->jumpOverrideEnd != 0 && Now(api) > e->jumpOverrideEnd) {
            e->jumpOverrideEnd = 0;
            e->jumpImpulse = PlayerSpawn.start.jumpImpulse;
        }
    }
    if (g.speedRestoreTime != 0 && Now(api) > g.speedRestoreTime) {
        g.speedRestoreTime = 0;
        PlayerMovement.playerSpeed = PlayerSpawn.start.speed;
    }
    if (g.checkpointUntil != 0) {
        if (Now(api) < g.checkpointUntil) {
            g.checkpointShown = 1;
        } else {
            g.checkpointShown = 0;
            g.checkpointUntil = 0;
        }
    }
}

// Both variables go back to 0 on each call, also when the interval holds the selection back, so no
// earlier choice lingers in them.
void UseSelect(ServerApi* api, Element* e, const MoveCmd& move)
{
    SetVar("ACCION_SELECCIONADA", 0, "0");
    SetVar("OBJETO_SELECCIONADO", 0, "0");
    const veFloat time = Now(api);
    if (move.value == 0 || !(time > e->nextSelectionTime))
        return;
    e->nextSelectionTime = time + kSelectionInterval;
    char number[16];
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(move.item));
    SetVar("OBJETO_SELECCIONADO", 0, number);
    // Item 0 stands for no object. Action values start at 1, so value 1 reads ActionWords[0];
    // Player_SanitizeMove has bounded both beforehand.
    const char* object = move.item > 0 ? Objects[move.item].name : "";
    const char* action = ActionWords[move.value - 1];
    SetVar("ACCION_SELECCIONADA", 0, action);
    // The word - still sets the variables, but is neither announced to the client nor followed by
    // the selection file.
    if (std::strcmp(action, "-") != 0) {
        ServerApi_SendText(api, e->clientSlot, 0, Game_Text("ACCION: %s %s", "ACTION: %s %s"), action, object);
        RunFile(api, PlayerCtl.selectionFile, e);
    }
}

void Fire(ServerApi* api, Element* e, const MoveCmd& move, veFloat dt)
{
    e->weaponSlot = static_cast<int16_t>(move.weapon);
    // Set before the interval test, so Animate sees a held trigger as firing even in frames
    // between two shots.
    PlayerCtl.firedThisFrame = 1;
    const int slot = e->weaponSlot;
    const veFloat time = Now(api);
    if (!(time > e->nextFireSlot[slot]))
        return;
    // The deadline is kept per slot: waiting for one weapon does not hold back another.
    e->nextFireSlot[slot] = time + Weapons[slot].refireInterval;
    // The shot may leave from another slot than the move's (the weapons
    // switch away from one the player lacks or has emptied): the client
    // hears of every slot the shot changed, not only of the move's.
    int32_t amounts[kWeaponSlots];
    uint8_t owned[kWeaponSlots];
    for (int i = 0; i < kWeaponSlots; ++i) {
        amounts[i] = e->itemAmount[i];
        owned[i] = e->hasItem[i];
    }
    if (Game_Imports.player.FireCurrent)
        Game_Imports.player.FireCurrent(api, e, dt);
    if (!api->SetClientItem)
        return;
    // The move's slot is always reported, so the client hears of a shot that changed nothing; the
    // others only when their amount or ownership differs from the snapshot.
    for (int i = 0; i < kWeaponSlots; ++i)
        if (i == slot || e->itemAmount[i] != amounts[i] || e->hasItem[i] != owned[i])
            api->SetClientItem(api->owner, e->clientSlot, i, e->itemAmount[i], e->hasItem[i]);
}

// Ends a player's frame where it stands: the transform takes the position,
// and the position is where the next frame starts from.
void SettlePosition(Element* e)
{
    e->transform.TX = e->position.x;
    e->transform.TY = e->position.y;
    e->transform.TZ = e->position.z;
    e->previousPosition = e->position;
}

void Jump(ServerApi* api, Element* e, const MoveCmd& move)
{
    PlayerControlGlobals& g = PlayerCtl;
    if (!ServerSide(api) || g.paused || g.gameOver || g.jumpImpulse <= 0)
        return;
    const bool held = (move.buttons & MoveButton_Jump) != 0;
    // Non-zero inside lava, water, no gravity or drag, where a jump needs no ground underfoot.
    const int s = Physics_ContentsSpeed(e);
    const int32_t state = e->movementState;
    if (!PlayerMovement.crouched && held) {
        const bool grace = state == MoveState_Air && e->timeInAir > 0 && e->timeInAir < kLedgeGrace;
        if (s != 0 || state == MoveState_Ground || grace) {
            const PlayerCharacter* row = Player_CharacterRow(e->actorIndex);
            const veVec3 top{e->position.x, e->position.y + e->bounds.Max.y, e->position.z};
            ServerApi_PlaySoundAt(api, row && row->voice ? kJumpSoundVoice : kJumpSoundPlain, &top);
            g.jumpedThisFrame = 1;
            // Ground and air take the full impulse, the volumes a fifth: an impulse of 300 adds
            // 300 on the ground and 60 in water.
            const bool plain = state == MoveState_Ground || state == MoveState_Air;
            e->velocity.y += plain ? static_cast<veFloat>(g.jumpImpulse) : kLiquidJumpScale * g.jumpImpulse;
        }
    }
    // Flight adds the full impulse on every frame the key is held in the air or in a volume, on
    // top of what the branch above gave.
    if (!PlayerMovement.crouched && PlayerMovement.flying && held && (s != 0 || e->movementState == MoveState_Air))
        e->velocity.y += static_cast<veFloat>(g.jumpImpulse);
}

// The box the surface flags are measured with: the element's own on the
// server, the character's standing box on a client.
veExtBox SurfaceBox(const ServerApi* api, const Element* e)
{
    // A character without a row falls back to the element's own bounds.
    if (!ServerSide(api))
        if (const PlayerCharacter* row = Player_CharacterRow(e->actorIndex))
            return row->standing;
    return e->bounds;
}

// The local player's surface flags from the contents of its surface box and
// of that box's head, given as head.
void UpdateSurfaces(Element* e, veWorld* world, const veExtBox& box, int32_t head)
{
    PlayerControlGlobals& g = PlayerCtl;
    g.surfaceWater = g.surfaceHeadUnderWater = g.surfaceLava = 0;
    std::memset(g.surfaceCustom, 0, sizeof g.surfaceCustom);
    // Ground is the default and is withdrawn by whichever surface is found below.
    g.surfaceGround = 1;
    const int32_t c = BoxContents(world, e->position, box, veQuery_Models, nullptr, nullptr);
    // The contents bit alone is not enough: the movement state must agree, so a box that merely
    // reaches into water while the player is in another state sets no flag.
    if ((c & Contents_Water) && e->movementState == MoveState_Water) {
        g.surfaceWater = 1;
        g.surfaceGround = 0;
    }
    if ((c & Contents_Lava) && e->movementState == MoveState_Lava) {
        g.surfaceLava = 1;
        g.surfaceGround = 0;
    }
    for (int i = 0; i < kSurfaceCustomCount; ++i)
        if (c & kCustomSurfaceBits[i]) {
            g.surfaceCustom[i] = 1;
            g.surfaceGround = 0;
        }
    // A submerged head replaces the plain water flag, so the two are not set together.
    if ((head & Contents_Water) && e->movementState == MoveState_Water) {
        g.surfaceHeadUnderWater = 1;
        g.surfaceWater = 0;
        g.surfaceGround = 0;
    } else {
        g.surfaceHeadUnderWater = 0;
    }
}

// Takes null and the player itself, and filters both. The touch function runs only for an element
// in use whose flags ask for contact touches.
void TouchLinked(ServerApi* api, Element* other, Element* e)
{
    if (other && other != e && other->used && other->touch && (other->flags & ElementFlag_TouchOnContact))
        other->touch(api, other, e, 0);
}

// head: the contents at the head of the element's box.
void Hazards(ServerApi* api, Element* e, veWorld* world, int32_t head, veFloat dt)
{
    const int32_t state = e->movementState;
    // angleTimer serves here as the wait until the next lava damage. It is usually spent on entry,
    // so lava hurts at once and then every half second.
    if (state != MoveState_Dying && state != MoveState_Dead && e->angleTimer > 0)
        e->angleTimer -= dt;
    if (state == MoveState_Lava && e->angleTimer <= 0) {
        Damage(api, e, PlayerSpawn.start.lavaDamage);
        e->angleTimer = kLavaInterval;
    }
    // One frame with the head out of the water sets the time back to 0, so surfacing briefly
    // restores the full 22 seconds.
    if ((head & Contents_Water) && e->movementState == MoveState_Water) {
        e->timeUnderWater += dt;
        if (e->timeUnderWater >= kDrownStart) {
            Damage(api, e, kDrownDamage);
            e->timeUnderWater = kDrownAfterDamage;
        }
    } else {
        e->timeUnderWater = 0;
    }
    // Grown by 10 units on every side, the box also finds things the player stands against without
    // overlapping them.
    const veExtBox grown{{e->bounds.Min.x - kBoxMargin, e->bounds.Min.y - kBoxMargin, e->bounds.Min.z - kBoxMargin},
                         {e->bounds.Max.x + kBoxMargin, e->bounds.Max.y + kBoxMargin, e->bounds.Max.z + kBoxMargin}};
    veContentsResult r{};
    BoxContents(world, e->position, grown, veQuery_Models, &r, nullptr);
    if (r.model)
        TouchLinked(api, static_cast<Element*>(veWorld_GetModelUserData(r.model)), e);
    // The filter skips the player and its owner; without it the actor test could return the
    // player's own actor.
    ElementFilterContext filter{api, e};
    BoxContents(world, e->position, grown, veQuery_Actors, &r, &filter);
    if (r.actor)
        TouchLinked(api, ServerApi_ElementOfActor(api, r.actor), e);
}

void Animate(ServerApi* api, Element* e, const MoveCmd& move, veFloat dt)
{
    PlayerControlGlobals& g = PlayerCtl;
    const bool crouched = PlayerMovement.crouched != 0;
    const int32_t state = e->movementState;
    const veFloat speed = veVec3_Length(&e->velocity);
    // A state with a motion of its own, such as swimming, suppresses the walk and run motions even
    // while movement keys are held.
    const bool ownMotion = (state == MoveState_Air && MotionDefined(PlayerMotion_Jump)) ||
                           (state == MoveState_Water && MotionDefined(PlayerMotion_Swim)) ||
                           (state == MoveState_NoGravity && MotionDefined(PlayerMotion_NoGravity));
    const bool moving = ((move.buttons & (MoveButton_StrafeRight | MoveButton_StrafeLeft)) || move.forward != 0) &&
                        !ownMotion;
    if (moving)
        SetMotion(e, crouched ? PlayerMotion_CrouchWalk : PlayerMotion_Run);
    if (moving && speed > 0.1f) {
        // The step follows the distance covered, so the legs keep pace with the ground: speed 700
        // for 0.02 seconds gives 0.056. Walking backwards makes it negative.
        const veFloat amount = dt * speed * kMotionRate;
        Element_AdvanceMotion(api, e, e->motion, move.forward < 0 ? -amount : amount, 1);
    } else {
        const bool fired = g.firedThisFrame != 0;
        // Idle is refused wherever a later line may pick another motion. Switching to idle and
        // back within one frame would set motionTime to 0 each time and freeze that motion at its
        // start.
        if (e->motion != PlayerMotion_Hit && e->motion != PlayerMotion_Idle && !fired && !crouched &&
            !g.jumpedThisFrame && !ownMotion)
            SetMotion(e, PlayerMotion_Idle);
        if (state == MoveState_NoGravity && MotionDefined(PlayerMotion_NoGravity) && !fired && !crouched)
            SetMotion(e, PlayerMotion_NoGravity);
        if (state == MoveState_Water && MotionDefined(PlayerMotion_Swim) && !fired) {
            SetMotion(e, PlayerMotion_Swim);
            // A swimmer cannot stay crouched. The request is one-shot and takes effect in a later
            // slide move.
            if (crouched)
                PlayerMovement.standUpRequest = 1;
        }
        if (crouched && e->motion != PlayerMotion_Hit && e->motion != PlayerMotion_CrouchIdle)
            SetMotion(e, PlayerMotion_CrouchIdle);
        // These tests run in rising priority: a shot overrides the motions chosen above it, while
        // the jump motion waits until no shot is fired.
        if (fired && !crouched)
            SetMotion(e, PlayerMotion_Shoot);
        // Despite its name the flag outlives the frame: it holds the jump motion during the flight
        // and is dropped here once the state is no longer air.
        if (state != MoveState_Air)
            g.jumpedThisFrame = 0;
        else if (g.jumpedThisFrame && !fired && MotionDefined(PlayerMotion_Jump))
            SetMotion(e, PlayerMotion_Jump);
    }

    veFloat start = 0, end = 0;
    if (api->GetMotionTimes)
        api->GetMotionTimes(api->owner, e, e->motion, &start, &end);
    const veFloat span = end - start;
    veFloat t = e->motionTime + dt;
    // The hit motion plays once and hands over to idle; the others loop.
    if (e->motion == PlayerMotion_Hit) {
        if ((dt >= 0 && t >= end) || (dt < 0 && t <= start)) {
            e->motion = PlayerMotion_Idle;
            t = 0;
        }
    } else if (t > end) {
        // Without motion times (0 and 0, a network client) the time simply
        // runs on until the server's next record.
        t -= span;
    } else if (t < start) {
        t += span;
    }
    e->motionTime = t;
}

void FallDamage(ServerApi* api, Element* e)
{
    if (!ServerSide(api) || !PlayerSpawn.start.fallDamage)
        return;
    if (e->movementState == MoveState_Air) {
        // The height is latched in the first airborne frame, so the drop is measured from where
        // the fall was noticed, not from the top of a jump.
        if (e->falling == 0) {
            e->fallStartHeight = e->position.y;
            e->falling = 1;
        }
        return;
    }
    if (e->falling == 0)
        return;
    // Any state but air ends the fall, water included. Falling from height 900 to 50 is a drop of
    // 850 and costs 20.
    e->falling = 0;
    const veFloat drop = e->fallStartHeight - e->position.y;
    int amount = 0;
    if (drop >= 1200)
        amount = 90;
    else if (drop >= 800)
        amount = 20;
    else if (drop >= 400)
        amount = 10;
    else if (drop > 250)
        amount = 5;
    if (amount)
        Damage(api, e, amount);
}

// Must come before fmin and fmax, which ignore a NaN and return the other argument: an unfiltered
// NaN forward would turn into the full backward limit.
veFloat Finite(veFloat v) { return std::isfinite(v) ? v : 0; }

} // namespace

void Player_ResetLevelState(void)
{
    PlayerCtl.gameOver = 0;
    PlayerCtl.movementLockUntil = 0;
    PlayerCtl.movementLocked = 0;
    PlayerCtl.speedRestoreTime = 0;
    PlayerCtl.checkpointRequest = 0;
    PlayerCtl.checkpointUntil = 0;
    PlayerCtl.checkpointShown = 0;
    // A pending change becomes the flag that DeliverRequests looks for, so the level change file
    // runs in a player's next control frame on the server.
    if (PlayerCtl.levelChangePending) {
        PlayerCtl.levelChangePending = 0;
        PlayerCtl.levelChangeFlag = 1;
    }
}

// Every row becomes an end marker, which makes the table empty, with a one-second repeat and a
// default file name ready for rows filled in later.
void Player_ResetKeyCommands(void)
{
    for (KeyCommandRow& k : PlayerCtl.keys) {
        k = KeyCommandRow{};
        k.key = kKeyCommandEnd;
        k.repeatInterval = 1.0f;
        veStr_Copy(k.file, sizeof k.file, "tecla_comandos.ini");
    }
}

void Player_SanitizeMove(MoveCmd* m, int currentWeapon)
{
    if (!m)
        return;
    // The larger of the two speeds counts, and at least 1, so the limit never reaches 0. At speed
    // 700 forward is held within -4200 and 4200.
    const veFloat speed = std::fmax(std::fmax(PlayerMovement.playerSpeed, PlayerMovement.normalPlayerSpeed), 1.0f);
    const veFloat limit = kMaxForwardFactor * (std::isfinite(speed) ? speed : 1.0f);
    m->forward = std::fmin(std::fmax(Finite(m->forward), -limit), limit);
    m->pitch = std::fmin(std::fmax(Finite(m->pitch), -kMaxPitch), kMaxPitch);
    // Brings any finite angle into -pi to pi: a yaw of 7 becomes about 0.717.
    m->yaw = std::remainder(Finite(m->yaw), 2 * std::numbers::pi_v<veFloat>);
    m->fifth = Finite(m->fifth);
    // An unknown weapon keeps the current one, or slot 0 when that is out of range too, because
    // Fire uses the number as an index.
    if (m->weapon > 3)
        m->weapon = static_cast<uint16_t>(currentWeapon >= 0 && currentWeapon <= 3 ? currentWeapon : 0);
    // 0 means no action or no object, so an out-of-range number turns into no selection instead of
    // a table index.
    if (m->value > kActionWords)
        m->value = 0;
    if (m->item > kObjectCount)
        m->item = 0;
}

int Player_Control(ServerApi* api, Element* e, Element*, veFloat dt)
{
    if (!api || !e)
        return 1;
    PlayerControlGlobals& g = PlayerCtl;
    const bool server = ServerSide(api);
    // A broken time step becomes a frame of no duration, which keeps NaN out of the timers and the
    // velocity.
    if (!std::isfinite(dt))
        dt = 0;
    if (server && e->itemAmount[ItemEntry_HostPlayer] != 0)
        g.hostPlayer = e;
    if (e->movementState == MoveState_Dying || e->movementState == MoveState_Dead) {
        // The dead skip the surface update below, so the local player's lava and head-under-water
        // flags would otherwise stay set.
        if (e->actorIndex == LocalPlayer()) {
            g.surfaceLava = 0;
            g.surfaceHeadUnderWater = 0;
        }
        return 1;
    }
    if (g.execState == 2)
        return 1;

    // Requests and timers come before the move, so a restored speed already applies to this
    // frame's walking.
    DeliverRequests(api, e);
    VisitKeyCommands(api, e);
    HandleSelections(api, e);
    HandleTimedValues(api, e);
    // The all-weapons cheat arms the player as soon as it is switched on,
    // not at its next shot: the client lets the player choose only the
    // weapons it has heard of.
    if (server && Game_Imports.player.GrantCheatWeapons)
        Game_Imports.player.GrantCheatWeapons(api, e);

    MoveCmd* movePtr = ServerApi_GetClientMove(api, e->clientSlot);
    if (!movePtr)
        return 1;
    // Bounds the stored move in place, then copies it. Everything below indexes tables with these
    // numbers, and the copy keeps them fixed while command files and shots run.
    Player_SanitizeMove(movePtr, e->weaponSlot);
    const MoveCmd move = *movePtr;

    e->age += dt;
    Element_SetRotation(api, e);
    // A paused game holds its players where they stand, as it holds their
    // jumps and shots: no walk, fall, hazard, touch or motion until it
    // resumes, and the velocity waits for that. The pause is the server's
    // (offline the only player's; online the host's, for every player): a
    // network client's own pause never holds the player its server moves.
    if (server && g.paused) {
        g.firedThisFrame = 0;
        SettlePosition(e);
        return 1;
    }

    const veFloat yaw = move.yaw;
    // At yaw 0 forward is (0, 0, -1) and right is (-1, 0, 0); neither has a height part, so
    // looking up or down does not change walking speed.
    const veVec3 strafe{-std::cos(yaw), 0, std::sin(yaw)};
    veVec3 forward{-std::sin(yaw), 0, -std::cos(yaw)};
    // In flight and in the volumes forward follows the full view direction, so the player can
    // climb and dive. The range test relies on lava, water, no gravity and drag being numbered in
    // a row.
    if (PlayerMovement.flying || (e->movementState >= MoveState_Lava && e->movementState <= MoveState_Drag))
        forward = veVec3{-e->transform.AZ, -e->transform.BZ, -e->transform.CZ};

    // Cleared before Fire can set it; Animate reads it at the end of the same frame.
    g.firedThisFrame = 0;
    if (move.buttons & MoveButton_Use)
        UseSelect(api, e, move);
    if (move.buttons & MoveButton_Fire)
        Fire(api, e, move, dt);

    // Away from the ground steering has 15 percent of its strength: speed 700 for 0.02 seconds
    // adds 14 on the ground and 2.1 elsewhere.
    const veFloat a = e->movementState == MoveState_Ground ? dt : dt * kAirControl;
    if (move.forward != 0)
        veVec3_AddScaled(&e->velocity, move.forward * a, &forward, &e->velocity);
    // Strafing uses the game-wide speed rather than a value from the move. Both strafe keys
    // together cancel out.
    if (move.buttons & MoveButton_StrafeRight)
        veVec3_AddScaled(&e->velocity, PlayerMovement.playerSpeed * a, &strafe, &e->velocity);
    if (move.buttons & MoveButton_StrafeLeft)
        veVec3_AddScaled(&e->velocity, -PlayerMovement.playerSpeed * a, &strafe, &e->velocity);

    // Counted before Jump, which compares it with the grace time. The state is still the one the
    // previous move left.
    if (e->movementState == MoveState_Air)
        e->timeInAir += dt;
    else
        e->timeInAir = 0;

    Jump(api, e, move);

    // Throws the player back and up: a velocity of (100, -200, 0) becomes (-100, 400, 0).
    if (g.actorBounce && e->movementState == MoveState_Air) {
        e->velocity.y = -2 * e->velocity.y;
        e->velocity.x = -e->velocity.x;
        e->velocity.z = -e->velocity.z;
    }

    const veFloat gravity =
        (e->movementState == MoveState_Water && !PlayerSpawn.start.waterGravity) ? 0 : kPlayerGravity;
    // Updates position, velocity and movement state together. Everything below reads the new
    // values, so it must not move ahead of this call.
    Physics_MoveElement(api, e, gravity, 1.0f, 0, dt);

    veWorld* world = ServerApi_GetWorld(api);
    // On the server the surface box is the element's own, so the local
    // player's surface flags and the drowning read one head test.
    const bool local = IsLocalPlayer(api, e);
    const veExtBox box = SurfaceBox(api, e);
    const int32_t head =
        local || server ? BoxContents(world, e->position, HeadBox(box), veQuery_Models, nullptr, nullptr) : 0;
    // The surface flags describe a single player, so other players' frames must not overwrite
    // them.
    if (local)
        UpdateSurfaces(e, world, box, head);
    if (server)
        Hazards(api, e, world, head, dt);
    Animate(api, e, move, dt);
    FallDamage(api, e);

    Element_SetRotation(api, e);
    // Comes last, because previousPosition is the place the next move falls back to when it starts
    // inside something solid.
    SettlePosition(e);
    return 1;
}

const GameRules* Player_Rules(void)
{
    // Built once, on the first call, and the same table is returned from then on.
    static GameRules rules = [] {
        GameRules r{};
        r.controls[0] = Player_Control;
        r.spawn[RuleClass_DeathMatchStart] = DeathMatchStart_Spawn;
        Mover_AddRules(&r);
        r.ClearPlayerStart = Player_ClearStart;
        r.PlayerSpawn = Player_Spawn;
        return r;
    }();
    return &rules;
}
