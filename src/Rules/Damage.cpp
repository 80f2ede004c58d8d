/*
 * Takes players and bots through damage, death and respawn, and runs the level's command files at
 * those moments. Player_RadiusDamage passes each element it reaches to Player_Damage, which lowers
 * armour and health and calls Player_Kill once health is gone. Player_Kill hands a dead player to
 * Player_DeadControl, which tilts the view and brings the player back when lives and time allow. A
 * file that would start inside another one is either deferred through the imports or put into the
 * queue in Rules, which Rules_RunQueuedFiles empties later. Damage is worked out on the server
 * side, and the new values are sent to the player's client.
 */
#include "Rules/Damage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Base/Text.h"
#include "Game/DeathMatch.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelWeapons.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/SaveGame.h"
#include "Game/Server.h"
#include "Game/ServerApi.h"
#include "Game/Spawn.h"
#include "Game/SystemText.h"
#include "Rules/BotMind.h"
#include "Rules/ItemObject.h"
#include "Rules/Weapons.h"
#include "ShellApi/HudTables.h"
#include "World/Collision.h"

// Holds what outlives a single call: the queue of waiting files with its fill count, and the
// number of players out of lives.
RulesGlobals Rules;

namespace {
// The share of a hit that 100 points of armour take off; less armour takes off proportionally
// less.
constexpr veFloat kArmourAbsorbs = 0.7f;
constexpr veFloat kKnockbackLift = 30;
constexpr veFloat kOwnBlastPush = 2.65f;
// Radians per second: a view that starts level reaches the limit of a quarter turn down after
// about 0.79 s.
constexpr veFloat kDeadPitchRate = 2;
constexpr veFloat kDeadPitchLimit = -1.5708f;
constexpr veFloat kBodyGravity = 1600;
constexpr int kHealSoundVoice = 10;
constexpr int kHealSoundPlain = 31;
constexpr int kRespawnSound = 18;
constexpr int kRespawnExplosion = 1;
constexpr int kMaxHealth = 100;
constexpr int kBotActorFirst = 120;
constexpr int kBotActorLast = 127;
constexpr uint16_t kRadiusKindBit = 0x2;
constexpr uint16_t kMoveFirstPerson = 0x40;
constexpr int kGrenadeRadius = 350;
constexpr int kRocketRadius = 320;

// What the rules keep of a player in its element's class block: the view
// pitch of a dead player. The client rewrites its move's pitch with every
// move, so the tilt cannot live there.
struct PlayerRuleState {
    veFloat deadPitch;
};
// LoadState and StoreState copy this many bytes, so a larger state would run past the settings
// block.
static_assert(sizeof(PlayerRuleState) <= kElementSettingsSize, "the rule state fits the class block");

// Copies the bytes instead of casting the block, so the block needs no particular type or
// alignment.
PlayerRuleState LoadState(const Element* e)
{
    PlayerRuleState s;
    std::memcpy(&s, e->settings, sizeof s);
    return s;
}

void StoreState(Element* e, const PlayerRuleState& s) { std::memcpy(e->settings, &s, sizeof s); }

// The view tilts down from where the player looked when it died, not from
// level: a player killed looking at the floor does not see the view snap up
// first. A peer's pitch beyond straight up or down is held at the bound.
veFloat DeathPitch(const MoveCmd* move)
{
    // No move, or a pitch that is not a number, starts the tilt from level.
    if (!move || !std::isfinite(move->pitch))
        return 0;
    // A pitch of -0.5 is kept as it is, while 1.9 is held at 1.5708.
    return std::fmin(std::fmax(move->pitch, kDeadPitchLimit), -kDeadPitchLimit);
}

// A null api counts as a client, so damage without an api does nothing.
bool ClientSide(const ServerApi* api) { return !api || api->side == ApiSide_Client; }
bool IsPlayer(const Element* e) { return e && Physics_IsPlayerActor(e->actorIndex); }
bool IsBot(const Element* e) { return e && Rules_IsBotActor(e->actorIndex); }
// Unlike the tests above it, this one needs a real element.
bool Dying(const Element* e) { return e->movementState == MoveState_Dying || e->movementState == MoveState_Dead; }
bool Online() { return Game_Imports.shell.online != 0; }
bool GodMode() { return Game_CheatOn(Game_Imports.cheats.godMode); }
// Masked to 0..32767 whatever the library's RAND_MAX is; Player_Kill's choice of a death motion
// relies on that range.
int Rand() { return std::rand() & 0x7FFF; }
Element* OwnerOf(const Element* attacker) { return attacker ? attacker->owner : nullptr; }

// Without the import no file counts as running, and files then start at once.
bool Running() { return Game_Imports.rules.Running && Game_Imports.rules.Running(); }

void Defer(int row, const char* file, Element* player, Element* second)
{
    if (Game_Imports.rules.Defer)
        Game_Imports.rules.Defer(row, file, player, second);
}

// A level file for a victim: run now, or left for the game control's next
// pass when it would start inside another command file.
void RunOrDefer(ServerApi* api, int row, const char* file, Element* player, Element* second)
{
    // The file must not be null here; an empty name means there is nothing to run.
    if (!file[0])
        return;
    if (Running())
        Defer(row, file, player, second);
    else
        Rules_RunFile(api, file, player, second);
}

// An element without a client slot has its amounts on the server only, and nothing is sent for it.
void SendItem(ServerApi* api, Element* e, int entry, int value, int flag)
{
    if (e->clientSlot >= 0 && api->SetClientItem)
        api->SetClientItem(api->owner, e->clientSlot, entry, value, flag);
}

// Changes the server's amount and the client's together; writing itemAmount alone would leave the
// client showing the old value.
void SetEntry(ServerApi* api, Element* e, int entry, int value)
{
    e->itemAmount[entry] = value;
    SendItem(api, e, entry, value, e->hasItem[entry]);
}

veVec3 SoundPoint(const Element* e) { return veVec3{e->position.x, e->position.y + e->bounds.Max.y, e->position.z}; }

// An actor without a character row gets voice 1.
int VoiceOf(const Element* e)
{
    const PlayerCharacter* row = Player_CharacterRow(e->actorIndex);
    return row ? row->voice : 1;
}

// Players draw one of five sounds, 58 to 62 or 63 to 67 by voice. Bots have six rows per actor,
// three for each sound set: actor 122 gives k = 2, so 92 to 94 or 95 to 97. Any other element gets
// -1, which the caller takes as silence.
int PainSound(const Element* e)
{
    if (IsPlayer(e))
        return (VoiceOf(e) ? 58 : 63) + Rand() % 5;
    if (IsBot(e)) {
        const int k = e->actorIndex - kBotActorFirst;
        return (e->botSoundSet ? 80 : 83) + 6 * k + Rand() % 3;
    }
    return -1;
}

// Built like PainSound, with four sounds per player voice: 50 to 53 or 54 to 57. Bot actor 122
// gets 152 to 154 or 155 to 157. Unlike PainSound there is no silent case, as other elements fall
// back to 140 to 142.
int DeathSound(const Element* e)
{
    if (IsPlayer(e))
        return (VoiceOf(e) ? 50 : 54) + Rand() % 4;
    if (IsBot(e)) {
        const int k = e->actorIndex - kBotActorFirst;
        return (e->botSoundSet ? 140 : 143) + 6 * k + Rand() % 3;
    }
    return 140 + Rand() % 3;
}

// Which weapon hit, for the scripts: the projectile's control names it, a
// code given by a command wins.
void SetHitVariable(const Element* attacker, uint8_t code)
{
    if (!Game_Imports.rules.SetVariable)
        return;
    char value[16] = "0";
    // A command's code 7 gives "7E", a projectile of weapon 3 gives "3", and a hit with neither
    // leaves "0".
    if (code != 0) {
        veStr_Format(value, sizeof value, "%dE", static_cast<int>(code));
    } else if (attacker) {
        const int weapon = Weapon_OfControl(attacker->control);
        if (weapon > 0)
            veStr_Format(value, sizeof value, "%d", weapon);
    }
    Game_Imports.rules.SetVariable("PROYECTIL_IMPACTA_JUGBOT", 0, value);
}

// Adds a push of the given strength to the victim's velocity, away from the attacker. The aim
// point lies 30 above the victim's position, so a hit at ground level also lifts.
void Knockback(const Element* attacker, Element* victim, veFloat knockback)
{
    if (!attacker || !std::isfinite(knockback))
        return;
    const veVec3 centre{victim->position.x, victim->position.y + kKnockbackLift, victim->position.z};
    veVec3 d;
    veVec3_Subtract(&centre, &attacker->position, &d);
    const Element* owner = attacker->owner;
    // With the shooter at 0, the victim's centre at 100 and the bolt already at 120, the plain
    // difference would point back to the shooter. The bolt has then flown at least as far as the
    // centre, and the shot's own direction is used.
    if (attacker->actorIndex == 0 && owner) {
        veVec3 e, f;
        veVec3_Subtract(&attacker->position, &owner->position, &e);
        veVec3_Subtract(&centre, &owner->position, &f);
        // A bolt that flew past the victim's centre pushes along the shot.
        if (veVec3_Length(&e) >= veVec3_Length(&f))
            d = e;
    }
    // A zero distance has no direction; d stays zero and the push has no effect.
    if (veVec3_Length(&d) > 0)
        veVec3_Normalize(&d);
    // One bad component would spread into the victim's velocity and from there into its position.
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z))
        return;
    veVec3_AddScaled(&victim->velocity, knockback, &d, &victim->velocity);
}

// Keeps the file name as a copy and both elements with their generations, so that
// Rules_RunQueuedFiles can tell whether a slot has been freed in between. When the queue is full
// the new file is dropped and those waiting stay.
void QueueFile(const char* file, Element* player, Element* second)
{
    if (Rules.queued >= kQueuedFiles)
        return;
    QueuedFile& q = Rules.queue[Rules.queued++];
    veStr_Copy(q.file, sizeof q.file, file);
    q.player = player;
    q.second = second;
    q.playerGeneration = Element_Generation(player);
    q.secondGeneration = Element_Generation(second);
}

// A negative amount of lives means they are not counted, as does the unlimited setting.
bool LivesCounted(const Element* e) { return !PlayerSpawn.start.unlimitedLives && e->itemAmount[ItemEntry_Lives] >= 0; }

// Player_Kill takes the life off before it asks this, so a player dying with 1 life has none left
// here.
bool HasLives(const Element* e) { return !LivesCounted(e) || e->itemAmount[ItemEntry_Lives] >= 1; }

// Just the low byte of the team counts: team 1 gives 9. The texts print the result with %c, as a
// single character.
int TeamColour(const Element* e) { return (e->itemAmount[ItemEntry_Team] & 0xFF) + 8; }

void DropFlag(ServerApi* api, Element* victim)
{
    if (!victim->itemAmount[ItemEntry_FlagCarrier])
        return;
    SetEntry(api, victim, ItemEntry_FlagCarrier, 0);
    victim->statusBits = static_cast<uint16_t>(victim->statusBits & ~StatusBit_FlagCarrier);
    ItemObject_DropFlag(victim->position);
    char team[64];
    Game_TeamName(victim->itemAmount[ItemEntry_Team], team, sizeof team);
    ServerApi_SendText(api, victim->clientSlot, 0,
                       Game_Text("El jugador %s del equipo %s ha perdido la bandera al morir",
                                 "The player %s of team %s has lost the flag to die"),
                       victim->playerName, team);
}

// An online player out of lives: its own row of the players' table (not
// every row whose name holds its name) is out for good, and the clients
// are told in the game control's next pass.
void MarkOutForGood(const Element* victim)
{
    // Row 0 and rows beyond the table are refused before ScoreRows is indexed.
    const int row = Player_TeamRow(victim);
    if (row < 1 || row >= kScoreRows)
        return;
    ScoreRows[row].playing = 0;
    ScoreRows[row].outForGood = 1;
    SysText_PlayerOutForGood(row);
}

// The credit goes to the attacker's owner; without an owner that has a client, just the victim's
// health is sent. The cases are tried in order: own death, team mate, bot, opponent. Only the last
// adds a frag.
void CreditKill(ServerApi* api, Element* attacker, Element* victim)
{
    ServerApi_SetClientHealth(api, victim->clientSlot, victim->health);
    Element* k = OwnerOf(attacker);
    if (!k || k->clientSlot < 0)
        return;
    if (k == victim) {
        ServerApi_SendText(api, k->clientSlot, 0, "%s", Game_Text("Te has matado a ti mismo", "You've killed yourself"));
    } else if (Online() && k->itemAmount[ItemEntry_Team] == victim->itemAmount[ItemEntry_Team]) {
        ServerApi_SendText(api, k->clientSlot, 0, Game_Text("Has matado a %s, un amigo", "You killed %s, a friend"),
                           victim->playerName);
        ServerApi_SendText(api, victim->clientSlot, 0,
                           Game_Text("Te ha matado %s, un amigo", "You've been killed by %s, a friend"), k->playerName);
    } else if (Online() && victim->clientSlot < 0) {
        // Bot kills share the score call with frags but are sent with 1000 added, so the third one
        // goes out as 1003.
        ++k->botKills;
        ServerApi_SetClientScore(api, k->clientSlot, 1000 + k->botKills);
    } else if (Online()) {
        ServerApi_SendText(api, k->clientSlot, 0, Game_Text("%c Has matado a %s", "%c You killed %s"),
                           TeamColour(victim), victim->playerName);
        ServerApi_SendText(api, victim->clientSlot, 0, Game_Text("%c Te ha matado %s", "%c You've been killed by %s"),
                           TeamColour(k), k->playerName);
        ++k->frags;
    }
    // Sent for a suicide or a team mate as well, where frags is unchanged.
    if (victim->clientSlot >= 0)
        ServerApi_SetClientScore(api, k->clientSlot, k->frags);
}

void TakeWeapons(ServerApi* api, Element* e)
{
    if (e->clientSlot < 0 || !PlayerSpawn.start.loseWeapons)
        return;
    e->itemAmount[0] = 0;
    // Starts at 1: slot 0 loses its amount but keeps its hasItem mark, as it becomes the selected
    // slot below.
    for (int slot = 1; slot < kWeaponSlots; ++slot) {
        e->hasItem[slot] = 0;
        e->itemAmount[slot] = 0;
    }
    // Sends in a second pass, slot 0 included, after the server's values have all been cleared.
    for (int slot = 0; slot < kWeaponSlots; ++slot)
        Player_SendItem(slot, e, api);
    e->weaponSlot = 0;
    ServerApi_SetClientWeapon(api, e->clientSlot, 0);
}

// Undoes what Player_Kill set and places the player. Health is only sent here, because Player_Kill
// has already refilled it.
void Respawn(ServerApi* api, Element* e, MoveCmd* move)
{
    const Element* start = Player_FindStart(api);
    // Without a start nothing is changed, so the player stays dead and Player_DeadControl tries
    // again on its next pass.
    if (!start)
        return;
    StoreState(e, PlayerRuleState{0});
    if (move)
        move->pitch = 0;
    // Control function and index go back together: death had set the index to -1 to stop the
    // client's prediction.
    e->control = Player_Control;
    e->controlIndex = 0;
    e->movementState = MoveState_Ground;
    e->motion = PlayerMotion_Run;
    e->motionTime = 0;
    e->flags = static_cast<uint16_t>(e->flags & ~ElementFlag_DiedInFirstPerson);
    e->transform = start->transform;
    e->position = veVec3{start->transform.TX, start->transform.TY, start->transform.TZ};
    Player_PlaceAtTeamRespawn(e);
    const veVec3 zero{0, 0, 0};
    // Applied last, so a saved position that differs from zero wins over both the start and the
    // team's place.
    if (veVec3_Compare(&e->savedRespawnPosition, &zero, 0) == 0) {
        e->position = e->savedRespawnPosition;
        e->transform.TX = e->position.x;
        e->transform.TY = e->position.y;
        e->transform.TZ = e->position.z;
    }
    // Both earlier positions move along, so the jump from the place of death does not look like
    // movement.
    e->lastPosition = e->position;
    e->previousPosition = e->position;
    e->velocity = zero;
    ServerApi_Explosion(api, kRespawnExplosion, &e->position, kRespawnSound);
    SetEntry(api, e, ItemEntry_Dead, 0);
    if (Online()) {
        e->actorIndex = static_cast<int16_t>(e->baseActorIndex);
        // The standing height is taken back only if one was saved; otherwise the present height
        // stays.
        e->bounds.Max.y = e->savedStandingBounds.Max.y > 0 ? e->savedStandingBounds.Max.y : e->bounds.Max.y;
        e->respawnTime = 0;
    }
    ServerApi_SetClientHealth(api, e->clientSlot, e->health);
    // Runs last, so the file finds the player alive, placed and with its control restored.
    if (GameConfig.respawnFile[0])
        Rules_RunFile(api, GameConfig.respawnFile, e);
}
} // namespace

bool Rules_IsBotActor(int actorIndex) { return actorIndex >= kBotActorFirst && actorIndex <= kBotActorLast; }

// Two bits hold four bands: above 75 sets both, above 50 only Mid, above 25 only High, and 25 or
// less neither. So 60 gives Mid and 30 gives High. It has to be called again after health changes.
int Player_HealthFlags(Element* e)
{
    uint16_t bits = static_cast<uint16_t>(e->statusBits & ~(StatusBit_HealthHigh | StatusBit_HealthMid));
    if (e->health > 75)
        bits |= StatusBit_HealthHigh | StatusBit_HealthMid;
    else if (e->health > 50)
        bits |= StatusBit_HealthMid;
    else if (e->health > 25)
        bits |= StatusBit_HealthHigh;
    e->statusBits = bits;
    return 1;
}

// Returns 0 in one case, a player under god mode, and 1 otherwise, even if nothing was hurt.
// Player_RadiusDamage stops on that 0.
int Player_Damage(ServerApi* api, Element* attacker, Element* victim, int32_t damage, veFloat knockback, uint8_t code,
                  veFloat)
{
    if (ClientSide(api) || !victim)
        return 1;
    if (IsBot(OwnerOf(attacker)) && IsBot(victim))
        return 1;
    if (Dying(victim) || victim->kindBits == 0)
        return 1;
    const bool player = IsPlayer(victim);

    int32_t d = damage;
    int32_t& armour = victim->itemAmount[ItemEntry_Armour];
    // This special value strips the armour first, so the full 100 reaches the health; ordinary
    // damage is held to 0..100.
    if (d == kArmourPiercingDamage) {
        armour = 0;
        d = 100;
    } else if (d > 100) {
        d = 100;
    } else if (d < 1) {
        d = 0;
    }
    // Uses the armour from before the hit. With 100 armour a hit of 50 leaves 50 - 0.7 * 50 = 15;
    // with 30 armour a hit of 40 leaves 31.6.
    veFloat effective = d - armour * 0.01f * kArmourAbsorbs * d;
    if (effective < 0)
        effective = 0;
    // Such an element loses no health, but its armour, its damage file and the knockback still
    // follow.
    if (!player && victim->nonPlayerDamage == 0)
        effective = 0;
    // Armour pays the whole hit and not just the share it absorbed, down to zero.
    armour = armour - d < 0 ? 0 : armour - d;
    SendItem(api, victim, ItemEntry_Armour, armour, victim->hasItem[ItemEntry_Armour]);

    // Set before any damage or death file runs, so those files can read which weapon hit.
    SetHitVariable(attacker, code);
    if (GodMode() && player)
        return 0;

    // Armour here is what remains after the hit. A player going from 100 to 50 has the 15 halved
    // to 7.5 and loses 7; one going from 30 to 0 loses the full 31.6, cut to 31.
    const int32_t loss = veMath_Truncate(player && armour > 0 ? effective * 0.5 : effective);
    victim->health = victim->health - loss;
    Player_HealthFlags(victim);
    Knockback(attacker, victim, knockback);

    Element* second = OwnerOf(attacker);
    if (!player && victim->botDamageFile[0]) {
        // A hit without an owner is credited to the host player, so the file still has an event
        // player.
        Element* eventPlayer = second ? second : PlayerCtl.hostPlayer;
        // A queued file's result comes too late to matter here. Run at once, a nonzero result
        // empties the health, and the check below turns that into a kill.
        if (Running())
            QueueFile(victim->botDamageFile, eventPlayer, victim);
        else if (Rules_RunFile(api, victim->botDamageFile, eventPlayer, victim) != 0)
            victim->health = 0;
    }
    if (player)
        RunOrDefer(api, kDamageTimerRow, GameConfig.damageFile, victim, second);

    if (victim->health <= 0)
        Player_Kill(api, attacker, victim);
    // Read after Player_Kill, which may have refilled the health for the respawn; the client gets
    // that final value.
    ServerApi_SetClientHealth(api, victim->clientSlot, victim->health);

    // A hit during the hit motion does not restart it. A victim that has just died gets this
    // motion too, but Player_DeadControl puts the death motion back on each pass.
    if (victim->motion != PlayerMotion_Hit)
        victim->motionTime = 0;
    victim->motion = PlayerMotion_Hit;

    const int sound = PainSound(victim);
    // The hurt span is started only when none is active, so further hits do not prolong it.
    if (IsBot(victim) && !victim->botHurtState && victim->botHurtDuration != 0) {
        const veFloat now = ServerApi_GetTime(api);
        victim->botHurtStart = now;
        victim->botHurtEnd = now + victim->botHurtDuration;
        victim->botHurtState = 1;
    }
    if (sound >= 0) {
        const veVec3 at = SoundPoint(victim);
        ServerApi_PlaySoundAt(api, sound, &at);
    }
    return 1;
}

// The order matters: the life is taken before the death file is chosen, health is refilled before
// CreditKill sends it, and the element enters the dying state only after the files had their turn.
int Player_Kill(ServerApi* api, Element* attacker, Element* victim)
{
    if (!api || !victim)
        return 1;
    const bool player = IsPlayer(victim);
    Element* second = OwnerOf(attacker);
    if (!player)
        Bot_OnDeathStart(api, attacker, victim);
    if (player) {
        // Stops at 0, since a negative amount would mean uncounted lives. From 2 the player drops
        // to 1 and gets the death file; from 1 to 0, the final one.
        if (LivesCounted(victim) && victim->itemAmount[ItemEntry_Lives] > 0)
            --victim->itemAmount[ItemEntry_Lives];
        SendItem(api, victim, ItemEntry_Lives, victim->itemAmount[ItemEntry_Lives], 0);
        if (Online())
            ServerApi_SendText(api, -1, 1, Game_Text("%c%c %s ha muerto", "%c%c %s has died"), 2,
                               TeamColour(victim), victim->playerName);
        DropFlag(api, victim);
        const bool livesLeft = HasLives(victim);
        RunOrDefer(api, kDeathTimerRow, livesLeft ? GameConfig.deathFile : GameConfig.finalDeathFile, victim, second);
        if (!livesLeft) {
            SetEntry(api, victim, ItemEntry_GameOver, 1);
            if (Online()) {
                ++Rules.playersOut;
                ServerApi_SendText(api, -1, 1, Game_Text("%c%c Fin de partida para %s", "%c%c Game over for %s"), 2,
                                   TeamColour(victim), victim->playerName);
                MarkOutForGood(victim);
            }
            Game_SaveRecord();
        }
        if (victim->clientSlot >= 0) {
            // Filled already at death, so Respawn merely has to send it; a player without lives
            // stays at 0.
            victim->health = livesLeft ? PlayerSpawn.start.startHealth : 0;
            victim->statusBits |= StatusBit_HealthHigh | StatusBit_HealthMid;
        }
    }
    // Tested again here because the bot's death handling or a file above may have freed the
    // element, which leaves its slot zeroed.
    if (victim->kindBits == 0)
        return 1;
    CreditKill(api, attacker, victim);

    victim->movementState = MoveState_Dying;
    // Bots are known by their actor or, for an element with a client slot, by the api's answer.
    // They go to Bot_OnDeathEnd and do not get the dead player's control.
    if (!IsBot(victim) && !(api->IsBot && victim->clientSlot >= 0 && api->IsBot(api->owner, victim->clientSlot))) {
        victim->control = Player_DeadControl;
        // The client must not predict a dead player with the player control.
        victim->controlIndex = -1;
        StoreState(victim, PlayerRuleState{DeathPitch(ServerApi_GetClientMove(api, victim->clientSlot))});
    } else {
        Bot_OnDeathEnd(api, victim);
    }
    victim->motion = PlayerMotion_Die;
    victim->motionTime = 0;
    static const uint8_t kDeathMotions[4] = {PlayerMotion_Die, PlayerMotion_DieFront, PlayerMotion_DieKnees,
                                             PlayerMotion_DieSpin};
    // Maps 0..32767 evenly onto 0..3: 8191 gives 0, 8192 gives 1 and 32767 gives 3.
    victim->deathVariant = kDeathMotions[Rand() * 4 / 32768];
    const veVec3 at = SoundPoint(victim);
    ServerApi_PlaySoundAt(api, DeathSound(victim), &at);

    if (player) {
        // The crouch and the speed are this machine's player's: another
        // player's death must not stand the host up from behind cover.
        if (!Online() || victim->itemAmount[ItemEntry_HostPlayer] != 0) {
            PlayerMovement.crouched = 0;
            PlayerMovement.playerSpeed = PlayerMovement.normalPlayerSpeed;
        }
        const MoveCmd* move = ServerApi_GetClientMove(api, victim->clientSlot);
        if (move && (move->buttons & kMoveFirstPerson))
            victim->flags |= ElementFlag_DiedInFirstPerson;
        SetEntry(api, victim, ItemEntry_Dead, 1);
        TakeWeapons(api, victim);
        // Dying at 100 with a delay of 5 allows the return from 105 on; Player_DeadControl
        // compares this with the clock.
        victim->respawnTime = ServerApi_GetTime(api) + PlayerSpawn.start.respawnDelay;
    }
    return 1;
}

// Hurts the elements within the radius that have the kind bit, are not dying and have a clear line
// from the source. Damage does not fall off with distance. Blasts owned by a bot do nothing.
int Player_RadiusDamage(ServerApi* api, Element* source, int32_t damage, veFloat knockback, veFloat radius, veFloat dt)
{
    if (ClientSide(api) || !source || !api->NextElementNear)
        return 1;
    if (IsBot(source->owner))
        return 1;
    veWorld* world = ServerApi_GetWorld(api);
    for (Element* e = api->NextElementNear(api->owner, source, nullptr, nullptr, radius); e;
         e = api->NextElementNear(api->owner, source, e, nullptr, radius)) {
        if (!(e->kindBits & kRadiusKindBit) || Dying(e))
            continue;
        // Anything the trace meets between the blast and the element's position shields it
        // completely.
        if (world && veCollision_TraceSegment(world, &source->position, &e->position, kMoveSweepMask, veQuery_Models,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr))
            continue;
        // The owner's own blast pushes harder: a knockback of 100 becomes 265.
        const veFloat push = e == source->owner ? knockback * kOwnBlastPush : knockback;
        // The blast is recognised by its exact radius, so callers have to pass precisely 350 or
        // 320. Immunity 2 covers the first, 3 or more covers both.
        if (e->weaponImmunity >= 2 && radius == kGrenadeRadius)
            continue;
        if (e->weaponImmunity >= 3 && radius == kRocketRadius)
            continue;
        // God mode's 0 ends the walk, and elements after that player are not reached.
        if (Player_Damage(api, source, e, damage, push, 0, dt) == 0)
            return 0;
    }
    return 1;
}

// Only players gain health; other elements are just capped at 100 and get their flags and the
// sound. A mode of exactly 0.1f leaves out both the text and the sound.
int Player_Heal(ServerApi* api, Element* e, int32_t amount, veFloat mode)
{
    if (!e)
        return 1;
    if (amount < 0)
        amount = 0;
    const bool player = IsPlayer(e);
    if (player && e->health >= kMaxHealth)
        return 1;
    // Compares with 100 - amount, so a huge amount cannot overflow the sum. At 90 with 25, 90 > 75
    // gives 100, though the message still names 25.
    if (player)
        e->health = e->health > kMaxHealth - amount ? kMaxHealth : e->health + amount;
    if (e->health > kMaxHealth)
        e->health = kMaxHealth;
    const bool silent = mode == 0.1f;
    if (player && e->clientSlot >= 0) {
        ServerApi_SetClientHealth(api, e->clientSlot, e->health);
        if (!silent)
            ServerApi_SendText(api, e->clientSlot, 0,
                               Game_Text("Consigues %.0f puntos de salud", "You get %.0f health points"),
                               static_cast<double>(amount));
    }
    Player_HealthFlags(e);
    if (!silent) {
        const veVec3 at = SoundPoint(e);
        ServerApi_PlaySoundAt(api, VoiceOf(e) ? kHealSoundVoice : kHealSoundPlain, &at);
    }
    return 1;
}

int Player_DeadControl(ServerApi* api, Element* e, Element*, veFloat dt)
{
    if (!api || !e)
        return 1;
    // Set on each pass, which also replaces the hit motion left by Player_Damage; without a
    // variant the plain death motion is used.
    e->motion = e->deathVariant ? e->deathVariant : static_cast<uint8_t>(PlayerMotion_Die);
    if (e->actorIndex >= 0 && api->GetMotionTimes) {
        veFloat start = 0, end = 0;
        api->GetMotionTimes(api->owner, e, e->motion, &start, &end);
        e->motionTime += dt;
        // Held at the end, so the body stays in its last pose instead of starting over.
        if (e->motionTime > end)
            e->motionTime = end;
        if (e->motionTime < start)
            e->motionTime = start;
    }
    MoveCmd* move = ServerApi_GetClientMove(api, e->clientSlot);
    PlayerRuleState state = LoadState(e);
    state.deadPitch -= kDeadPitchRate * dt;
    // Written as a negation so that a pitch that is not a number also ends at the limit. No
    // respawn is considered until the tilt is complete.
    if (!(state.deadPitch > kDeadPitchLimit)) {
        state.deadPitch = kDeadPitchLimit;
        StoreState(e, state);
        const veFloat delay = PlayerSpawn.start.respawnDelay;
        // With no delay the player returns by pressing jump. With one, jumping does not help: the
        // return comes by itself once respawnTime is reached.
        bool allowed = delay == 0;
        bool jump = move && (move->buttons & MoveButton_Jump);
        if (!allowed && ServerApi_GetTime(api) >= e->respawnTime) {
            allowed = true;
            jump = true;
        }
        if (jump && allowed && HasLives(e) && !e->itemAmount[ItemEntry_GameOver]) {
            // Returns at once, as the lines below would write the dead pitch over the one Respawn
            // has just reset.
            Respawn(api, e, move);
            return 1;
        }
    } else {
        StoreState(e, state);
    }
    if (move)
        move->pitch = state.deadPitch;
    if (e->actorIndex >= 0)
        Element_SetRotation(api, e);
    // The body keeps moving under gravity, so a player killed in the air still falls.
    Physics_MoveElement(api, e, kBodyGravity, 1.0f, 0, dt);
    return 1;
}

int Rules_RunFile(ServerApi* api, const char* file, Element* player, Element* second)
{
    if (!file || !file[0] || !Game_Imports.rules.RunFile)
        return 1;
    return Game_Imports.rules.RunFile(file, api, player, second);
}

void Rules_SetVariable(const char* name, const char* value)
{
    if (Game_Imports.rules.SetVariable)
        Game_Imports.rules.SetVariable(name, 0, value);
}

// Keeps a waiting file in the queue of Rules, where RunOrDefer uses the imports' Defer, and
// accepts a null name.
void Rules_RunOrQueueFile(ServerApi* api, const char* file, Element* player, Element* second)
{
    if (!file || !file[0])
        return;
    if (Running())
        QueueFile(file, player, second);
    else
        Rules_RunFile(api, file, player, second);
}

void Rules_RunQueuedFiles(ServerApi* api)
{
    // While a file is still running the queue is left as it is for a later call.
    if (Running())
        return;
    const int count = Rules.queued;
    QueuedFile files[kQueuedFiles];
    // The queue is copied and emptied before anything runs, so files queued meanwhile go into free
    // places and wait for the next call instead of overwriting these.
    std::memcpy(files, Rules.queue, sizeof files);
    Rules.queued = 0;
    // A bot freed since (its last life spent) leaves its slot zeroed: the
    // file then runs without it, and not at all for a freed event player.
    for (int i = 0; i < count; ++i) {
        const QueuedFile& q = files[i];
        Element* second = Element_IfSame(q.second, q.secondGeneration);
        // A file queued without a player still runs; one whose player's generation has changed is
        // skipped.
        if (!q.player || Element_IfSame(q.player, q.playerGeneration))
            Rules_RunFile(api, q.file, q.player, second);
    }
}
