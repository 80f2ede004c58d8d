// The player commands: what a command file does to the players themselves.
#include "Commands/CmdPlayer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Base/Text.h"
#include "Commands/CmdArgs.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdRecipients.h"
#include "Commands/CmdTimers.h"
#include "Commands/CmdVars.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/LevelConfig.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelConfigScene.h"
#include "Game/LevelWeapons.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/Server.h"
#include "Game/ServerApi.h"
#include "Game/Spawn.h"
#include "Game/SystemText.h"
#include "Rules/Damage.h"
#include "Rules/Weapons.h"
#include "ShellApi/HudTables.h"

namespace {

// Characters taken from each argument of the jump and speed commands; the largest value accepted,
// speed 20000, needs five.
constexpr size_t kShortToken = 7;
constexpr int kFullDamage = 100;
constexpr int kLifeSound = 26;
constexpr int kTeleportSound = 27;
constexpr int kTeleportEffect = 1;
constexpr int kCheckpointSound = 33;
constexpr veFloat kCheckpointRise = 5;
constexpr veFloat kAheadRise = 5;
constexpr int kShredderSlot = 3;
constexpr int kEnergyShotSounds = 249;      // sound 249 + n is energy weapon n's shot
constexpr veFloat kEnergyPush = 3.0f;
constexpr veFloat kEnergyLift = 15.0f;
constexpr int kLastOrderActor = 9999;       // the order carries four digits

// A null api counts as not being the server, so the handlers that ask here skip their server half
// instead of reading through it.
bool ServerSide(const ServerApi* api) { return api && api->side == ApiSide_Server; }

// The value comes in as 64 bits so that a sum of two 32-bit amounts can't wrap before it is
// limited: armour 90 plus 2147483647 gives 100, not a negative number.
int32_t Clamp(int64_t value, int32_t low, int32_t high)
{
    return static_cast<int32_t>(value < low ? low : value > high ? high : value);
}

// The entry's amount and has-item flag to the element's own client.
void SendEntry(ServerApi* api, Element* e, int entry)
{
    // The message carries both fields as they stand now, so change the amount and the flag before
    // calling. An element without a client slot has nobody to tell and is skipped.
    if (api && api->SetClientItem && e->clientSlot >= 0)
        api->SetClientItem(api->owner, e->clientSlot, entry, e->itemAmount[entry], e->hasItem[entry]);
}

// Sounds that belong to a player play at its eyes: its shot height above
// its position.
veVec3 EyePoint(const Element* e)
{
    return veVec3{e->position.x, e->position.y + e->shotOffset.y, e->position.z};
}

// An element keeps its place in several fields. They are all written together, the two earlier
// positions included, so that none still holds the point it left and the jump doesn't look like a
// movement between two places.
void PlaceAt(Element* e, veVec3 at)
{
    e->position = at;
    e->transform.TX = at.x;
    e->transform.TY = at.y;
    e->transform.TZ = at.z;
    e->previousPosition = at;
    e->lastPosition = at;
}

// The weapon slot a weapon command names: the digit 1-4 in its word
// (DAR_ARMA_2_JUGADOR is slot 1); -1 for none.
int SlotOfWord(const char* word)
{
    // The first digit from 1 to 4 decides, wherever it stands in the word; other characters,
    // digits outside that range included, are passed over. A null word gives -1.
    for (const char* p = word; p && *p; ++p)
        if (*p >= '1' && *p <= '4')
            return *p - '1';
    return -1;
}

// Command files number weapons from 1, so slot 1 is written to TIENE_ARMA_2_JUGADOR and
// NIVEL_ARMA_2_JUGADOR. The names carry no player: when several recipients are handled, the values
// of the last one stay.
void SetWeaponVariables(int slot, const char* has, const char* level)
{
    char name[kVarTextSize];
    veStr_Format(name, sizeof name, "TIENE_ARMA_%d_JUGADOR", slot + 1);
    Var_Set(name, 0, has);
    veStr_Format(name, sizeof name, "NIVEL_ARMA_%d_JUGADOR", slot + 1);
    Var_Set(name, 0, level);
}

// The one character the actor index of a player stands for: actor 0 is
// character 1, 250-263 are 2-15.
int CharacterOfActor(int actorIndex)
{
    if (actorIndex == 0)
        return 1;
    // Actor 250 gives 2 and actor 263 gives 15. The 0 for any other actor means no character,
    // which callers must not use as a place in CharactersInUse.
    return actorIndex >= 250 && actorIndex <= 263 ? actorIndex - 248 : 0;
}

} // namespace

// A missing number and a written 0 look the same to the caller. A command for which 0 is an order
// of its own has to count the tokens itself, as CmdRow_AllowFiring does.
int Cmd_FirstNumber(const char* args)
{
    const CmdTokens t(args, 1, kCmdArgsSize - 1);
    return t.count ? Cmd_ReadInt(t.text[0]) : 0;
}

// The first entity with the number decides, even if its point is not finite: the search doesn't go
// on to a later one with the same number. An entity without a number reads as -1. As (0, 0, 0)
// also means none, an entity exactly at the origin can't be told from a missing one.
veVec3 Cmd_FindPositionEntity(veWorld* world, int number)
{
    for (const veLevelEntity* entity = Cfg_Next(world, kPositionClass, nullptr); entity;
         entity = Cfg_Next(world, kPositionClass, entity)) {
        CfgEntity e;
        if (!Cfg_Open(&e, world, entity) || Cfg_Int(&e, 1, -1) != number)
            continue;
        const veVec3 at = Cfg_Point(&e, 0, veVec3{0, 0, 0});
        return std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z) ? at : veVec3{0, 0, 0};
    }
    return veVec3{0, 0, 0};
}

// On an online server the character is first reserved in CharactersInUse, then the element takes
// the actor index, scale and bounds. Last, either the player's own client is told or, for this
// machine's player, the local globals follow. Bad input returns before anything is changed.
int Cmd_SetCharacter(ServerApi* api, const char* args, Element* player)
{
    if (!player || !args || !args[0])
        return 1;
    const int n = static_cast<int16_t>(Cmd_FirstNumber(args));
    if (n < 1 || n > kCharacterCount)
        return 1;
    const int actor = Player_ActorIndexOfCharacter(n);
    // Must come before the in-use test: the player's present character is marked as used, by the
    // player itself, and asking for it again would be refused with the error text.
    if (player->actorIndex == actor)
        return 1;
    const bool server = ServerSide(api);
    if (server && Cmd_OnlineServer()) {
        if (CharactersInUse[n]) {
            if (player->clientSlot >= 0)
                ServerApi_SendText(api, player->clientSlot, 0,
                                   Game_Text("[ERROR] El personaje %d lo esta usando otro jugador",
                                             "[ERROR] The character %d is being used by another player"),
                                   n);
            return 1;
        }
        // The old character is released only after the refusal above, so a refused player keeps
        // the one it has.
        const int present = CharacterOfActor(player->actorIndex);
        if (present)
            CharactersInUse[present] = 0;
        CharactersInUse[n] = 1;
    }
    if (server) {
        player->actorIndex = static_cast<int16_t>(actor);
        player->baseActorIndex = static_cast<uint16_t>(actor);
    }
    // Size and collision bounds belong to the character and change with it; without a row for the
    // actor the element keeps its former ones.
    if (const PlayerCharacter* row = Player_CharacterRow(player->actorIndex)) {
        player->scale = row->modelScale;
        player->bounds = row->standing;
        player->crouchBounds = row->crouched;
        player->standingNotSaved = 1;
    }
    // A player who isn't the host has its screen on another machine. It gets a message, and the
    // return keeps the lines below from giving this machine's own player that character.
    if (Cmd_Online() && player->itemAmount[ItemEntry_HostPlayer] == 0) {
        SysText_SendCharacter(api, player->clientSlot, actor);
        return 1;
    }
    SysLines.localActor = static_cast<int16_t>(actor);
    SysLines.eyeHeight = 0;
    // The rest of the program knows this machine's player by its character
    // number (the camera's model, the crouch, the key commands): it follows.
    Game_Imports.shell.characterNumber = n;
    return 1;
}

// Both arguments are required, and a strength outside 0-5000 leaves the former jump and its end
// time alone.
int Cmd_SetJump(const char* args, Element* player, ServerApi* api)
{
    const CmdTokens t(args, 2, kShortToken);
    if (!player || t.count < 2)
        return 1;
    const int strength = Cmd_ReadInt(t.text[0]);
    if (strength < 0 || strength > kMaxJumpImpulse)
        return 1;
    const veFloat seconds = static_cast<veFloat>(std::atof(t.text[1]));
    player->jumpImpulse = strength;
    // The end is an absolute time, with 0 for no end. "1200 8.5" at time 100 sets strength 1200
    // until 108.5; seconds that are not finite count as 0.
    player->jumpOverrideEnd = seconds != 0 && std::isfinite(seconds) ? ServerApi_GetTime(api) + seconds : 0;
    return 1;
}

// The speed is one value for the whole machine, not a field of an element, which is why
// CmdRow_Speed sends the command to the recipients' clients. "900 10" at time 50 sets speed 900
// and the restore time 60; a speed out of range changes neither.
int Cmd_SetSpeed(const char* args, ServerApi* api)
{
    const CmdTokens t(args, 2, kShortToken);
    if (t.count < 2)
        return 1;
    const int speed = Cmd_ReadInt(t.text[0]);
    if (speed < 0 || speed > kMaxPlayerSpeed)
        return 1;
    const int seconds = Cmd_ReadInt(t.text[1]);
    PlayerMovement.playerSpeed = static_cast<veFloat>(speed);
    PlayerCtl.speedRestoreTime = seconds != 0 ? ServerApi_GetTime(api) + static_cast<veFloat>(seconds) : 0;
    return 1;
}

// A negative number takes armour away: 80 and 30 give 100, 20 and -50 give 0. The has-item flag is
// set even when the amount ends at 0.
void CmdRow_IncArmour(const CmdContext& c)
{
    const int n = Cmd_FirstNumber(c.args);
    Cmd_EachRecipient([&](Element* e) {
        e->itemAmount[ItemEntry_Armour] =
            Clamp(static_cast<int64_t>(e->itemAmount[ItemEntry_Armour]) + n, 0, kMaxArmour);
        e->hasItem[ItemEntry_Armour] = 1;
        SendEntry(c.api, e, ItemEntry_Armour);
    });
}

void CmdRow_GiveWeapon(const CmdContext& c)
{
    // Slot 0, the weapon commands call 1, is refused here and in CmdRow_TakeWeapon, so these two
    // commands neither give nor take it.
    const int slot = SlotOfWord(c.word);
    if (slot < 1)
        return;
    Cmd_EachRecipient([&](Element* e) {
        // A recipient who already has the weapon is left as it is: no refill, no switch to that
        // slot and no new variables.
        if (e->hasItem[slot])
            return;
        e->hasItem[slot] = 1;
        e->weaponSlot = static_cast<int16_t>(slot);
        ServerApi_SetClientWeapon(c.api, e->clientSlot, slot);
        e->itemAmount[slot] = veMath_Truncate(Weapons[slot].ammoWithWeapon);
        SendEntry(c.api, e, slot);
        char level[kVarTextSize];
        veStr_Format(level, sizeof level, "%d", e->itemAmount[slot]);
        SetWeaponVariables(slot, "1", level);
    });
}

void CmdRow_TakeWeapon(const CmdContext& c)
{
    const int slot = SlotOfWord(c.word);
    if (slot < 1)
        return;
    Cmd_EachRecipient([&](Element* e) {
        if (!e->hasItem[slot])
            return;
        // The flag is cleared before another slot is chosen, so the weapon being taken no longer
        // counts as owned during the choice. The client is told last, when the amount is 0 as
        // well.
        e->hasItem[slot] = 0;
        if (e->weaponSlot == slot)
            Weapon_SelectBestSlot(e, c.api);
        e->itemAmount[slot] = 0;
        SendEntry(c.api, e, slot);
        SetWeaponVariables(slot, "0", "0");
    });
}

void CmdRow_IncAmmo(const CmdContext& c)
{
    // Unlike giving and taking, ammunition also works for slot 0. Recipients without the weapon
    // are passed over, and a negative number takes rounds away down to 0.
    const int slot = SlotOfWord(c.word);
    if (slot < 0)
        return;
    const int n = Cmd_FirstNumber(c.args);
    // Slot 3, weapon 4 in the commands, holds up to 200 and the others 100: 90 and 30 make 120
    // there but 100 elsewhere.
    const int cap = slot == kShredderSlot ? kMaxShredderAmmo : kMaxPlayerAmmo;
    Cmd_EachRecipient([&](Element* e) {
        if (!e->hasItem[slot])
            return;
        e->itemAmount[slot] = Clamp(static_cast<int64_t>(e->itemAmount[slot]) + n, 0, cap);
        SendEntry(c.api, e, slot);
    });
}

void CmdRow_AddLife(const CmdContext& c)
{
    Cmd_EachRecipient([&](Element* e) {
        // At the limit of 40 there is neither a message nor a sound.
        if (e->itemAmount[ItemEntry_Lives] >= kMaxLives)
            return;
        ++e->itemAmount[ItemEntry_Lives];
        SendEntry(c.api, e, ItemEntry_Lives);
        const veVec3 at = EyePoint(e);
        ServerApi_PlaySoundAt(c.api, kLifeSound, &at);
    });
}

// Goes through Player_Damage like CmdRow_Damage, with the armour-piercing amount in place of a
// number from the command.
void CmdRow_Kill(const CmdContext& c)
{
    Cmd_EachRecipient([&](Element* e) { Player_Damage(c.api, nullptr, e, kArmourPiercingDamage, 0, 0, 0); });
}

void CmdRow_Damage(const CmdContext& c)
{
    // The lower limit keeps a negative number from reaching Player_Damage, where it would be a
    // negative amount; 250 counts as 100.
    const int n = Clamp(Cmd_FirstNumber(c.args), 0, kFullDamage);
    Cmd_EachRecipient([&](Element* e) { Player_Damage(c.api, nullptr, e, n, 0, 0, 0); });
}

void CmdRow_Heal(const CmdContext& c)
{
    if (!ServerSide(c.api))
        return;
    const int n = Clamp(Cmd_FirstNumber(c.args), 0, kFullDamage);
    Cmd_EachRecipient([&](Element* e) { Player_Heal(c.api, e, n, 0.0f); });
}

void CmdRow_Teleport(const CmdContext& c)
{
    const int n = Cmd_FirstNumber(c.args);
    if (n < 1 || n > kLastPositionNumber)
        return;
    const veVec3 to = Cmd_FindPositionEntity(c.world, n);
    // The origin is the answer for no such entity, so nobody is moved there.
    if (to.x == 0 && to.y == 0 && to.z == 0)
        return;
    Cmd_EachRecipient([&](Element* e) {
        // Copied before PlaceAt overwrites it: the effect and its sound belong at the place being
        // left. All recipients arrive at the same point.
        const veVec3 from = e->position;
        ServerApi_Explosion(c.api, kTeleportEffect, &from, kTeleportSound);
        PlaceAt(e, to);
    });
}

// Ahead is the negative third axis of the player's transform. With distance 100, position (10, 20,
// 30), AZ 0 and CZ 1 the variables become 10, 25 and -70. Height follows the position plus 5, not
// the direction looked in. With several recipients the last one's point stays.
void CmdRow_PointAhead(const CmdContext& c)
{
    const veFloat d = static_cast<veFloat>(Cmd_FirstNumber(c.args));
    Cmd_EachRecipient([&](Element* e) {
        const veFloat x = e->position.x - d * e->transform.AZ;
        const veFloat y = e->position.y + kAheadRise;
        const veFloat z = e->position.z - d * e->transform.CZ;
        char text[kVarTextSize];
        veStr_Format(text, sizeof text, "%.0f", static_cast<double>(x));
        Var_Set("POSICION_X_FRENTE_JUGADOR", 0, text);
        veStr_Format(text, sizeof text, "%.0f", static_cast<double>(y));
        Var_Set("POSICION_Y_FRENTE_JUGADOR", 0, text);
        veStr_Format(text, sizeof text, "%.0f", static_cast<double>(z));
        Var_Set("POSICION_Z_FRENTE_JUGADOR", 0, text);
    });
}

void CmdRow_Character(const CmdContext& c)
{
    // Only the first recipient changes, because two players can't hold one character; the event
    // player stands in when the list is empty.
    Element* first = CmdDispatch.recipients[0];
    Cmd_SetCharacter(c.api, c.args, first ? first : c.player);
}

void CmdRow_Jump(const CmdContext& c)
{
    Cmd_EachRecipient([&](Element* e) { Cmd_SetJump(c.args, e, c.api); });
}

void CmdRow_Speed(const CmdContext& c)
{
    // The arguments go out unchecked and each machine that runs the command checks them itself.
    // The server changes its own speed only when the forward returns 1.
    if (Cmd_ForwardToClients(c.api, c.word, c.player, CmdForward_Recipients, c.args))
        Cmd_SetSpeed(c.args, c.api);
}

void CmdRow_LockMovement(const CmdContext& c)
{
    if (!Cmd_ForwardToClients(c.api, c.word, c.player, CmdForward_Recipients, c.args))
        return;
    const int seconds = Cmd_FirstNumber(c.args);
    if (seconds < 0 || seconds > kMaxLockSeconds)
        return;
    // 0 seconds locks until CmdRow_FreeMovement; 30 seconds at time 100 sets the end to 130. A
    // number outside 0-600 has already returned without locking.
    PlayerCtl.movementLockUntil = seconds != 0 ? ServerApi_GetTime(c.api) + static_cast<veFloat>(seconds) : 0;
    PlayerCtl.movementLocked = 1;
}

void CmdRow_FreeMovement(const CmdContext& c)
{
    if (!Cmd_ForwardToClients(c.api, c.word, c.player, CmdForward_Recipients, ""))
        return;
    PlayerCtl.movementLocked = 0;
    PlayerCtl.movementLockUntil = 0;
}

void CmdRow_AllowFiring(const CmdContext& c)
{
    // The token is counted rather than read through Cmd_FirstNumber, whose 0 for empty arguments
    // would forbid firing.
    const CmdTokens t(c.args, 1, kCmdArgsSize - 1);
    if (!t.count)
        return;
    const int n = Cmd_ReadInt(t.text[0]);
    if (n != 0 && n != 1)
        return;
    Cmd_EachRecipient([&](Element* e) {
        // The entry holds the opposite of the argument: 1 allows firing and stores 0, 0 forbids it
        // and stores 1, the value CmdRow_EnergyWeapon tests for.
        e->itemAmount[ItemEntry_WeaponHidden] = n == 0 ? 1 : 0;
        SendEntry(c.api, e, ItemEntry_WeaponHidden);
    });
}

void CmdRow_Checkpoint(const CmdContext& c)
{
    // The answer tells whether this machine also has to make the request for its own player. It is
    // kept until the end because the server saves the respawn point and plays the sound whatever
    // the answer is.
    const int result = Cmd_ForwardToClients(c.api, "chkp", c.player, CmdForward_EventPlayer, "");
    if (ServerSide(c.api) && c.player) {
        Element* e = c.player;
        // Saved 5 units above where the player stands: height 12 is kept as 17.
        e->savedRespawnPosition = veVec3{e->position.x, e->position.y + kCheckpointRise, e->position.z};
        const veVec3 at = EyePoint(e);
        ServerApi_PlaySoundAt(c.api, kCheckpointSound, &at);
    }
    if (result)
        PlayerCtl.checkpointRequest = 1;
}

void CmdRow_FlyingEnergy(const CmdContext& c)
{
    HudBar& bar = HudBars[kFlyingBar];
    // The number may be negative; a bar at 70 given 50 stops at 100. The bar belongs to this
    // machine's display, not to an element.
    bar.value = Clamp(static_cast<int64_t>(bar.value) + Cmd_FirstNumber(c.args), 0, kFlyingEnergyMax);
}

void CmdRow_FlyOn(const CmdContext&)
{
    if (PlayerMovement.flying)
        return;
    PlayerMovement.flying = 1;
    HudBars[kFlyingBar].counting = 1;
    HudBars[kFlyingBar].shown = 1;
}

void CmdRow_FlyOff(const CmdContext&)
{
    // Ends only the state 1 that CmdRow_FlyOn sets; any other value is left alone, and the bar
    // with it.
    if (PlayerMovement.flying != 1)
        return;
    PlayerMovement.flying = 0;
    HudBars[kFlyingBar].counting = 0;
    HudBars[kFlyingBar].shown = 0;
}

void CmdRow_EnergyWeapon(const CmdContext& c)
{
    Element* e = c.player;
    const int n = Cmd_FirstNumber(c.args);
    // The order of the tests matters: the range of n has to be known before it picks a row of
    // LevelScene.energy.
    if (!e || e->itemAmount[ItemEntry_WeaponHidden] == 1 || n < 1 || n > kEnergyAnimations ||
        !LevelScene.energy[n].active)
        return;
    const EnergyAnimation& animation = LevelScene.energy[n];
    // Sound and damage come from the server alone, so the blast isn't dealt again on a client that
    // runs this row. Weapon 3 plays sound 252.
    if (ServerSide(c.api)) {
        const veVec3 at = EyePoint(e);
        ServerApi_PlaySoundAt(c.api, kEnergyShotSounds + n, &at);
        Cmd_BlastDamage(e, &e->position, 1, static_cast<uint8_t>(n), animation.count, kEnergyPush, kEnergyLift,
                        animation.size, ServerApi_GetTime(c.api), c.api);
    }
    const int actor = e->actorIndex;
    // The order has fixed widths, four digits for the actor and two for the weapon: actor 250 with
    // weapon 3 is sent as "#025003#". A larger actor index would shift the digits, so it isn't
    // sent.
    if (Cmd_Online() && actor >= 0 && actor <= kLastOrderActor)
        ServerApi_SendText(c.api, 0, 1, "[SISTEMA]ORDEN_CLIENTE:ORDEN_ARMAEN#%04d%02d#", actor, n);
    if (actor >= 0 && actor < kClientActorRows)
        SysLines.weapons[actor] = ClientWeaponState{n, 0.0f, 0};
}
