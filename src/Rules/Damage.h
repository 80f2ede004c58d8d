#pragma once
// Damage, death and respawn: every loss of health goes through
// Player_Damage (weapons, hazards, bots, damage commands). It applies armour,
// knockback, the pain motion and sound, the level's damage command files and
// the event variable that tells scripts what hit, and hands a victim whose
// health reaches 0 to Player_Kill, which counts lives, sends the kill
// messages and scores, drops the flag, plays the death and gives a dead
// player Player_DeadControl until it respawns. Player_RadiusDamage spreads
// an explosion over the elements around it (no fall-off with distance).
//
// Server side only: the damage functions return at once on a client's api.
// One thread, inside control processes and entity functions. Command files
// are never started inside another one: while one runs, the level's damage
// and death files go to the command timer rows 31 and 32 (the game control
// runs them in its next pass; a second deferral replaces the first) and a
// bot's own files wait in a short queue that Rules_RunQueuedFiles empties.
// The level's damage, death and respawn files are its Configuracion
// entity's (Game/LevelConfigGame.h).
#include <cstddef>
#include <cstdint>

#include "Base/Math.h"

struct Element;
struct ServerApi;

constexpr int kRulesFileSize = 64;
constexpr int kDamageTimerRow = 31;
constexpr int kDeathTimerRow = 32;
constexpr int kQueuedFiles = 8;
constexpr int kArmourPiercingDamage = 200;

// Item-table entries of the rules past the weapons.
enum : int {
    ItemEntry_Armour = 16,
    ItemEntry_FlagCarrier = 36,
};

// Motions of a dying player.
enum : uint8_t {
    PlayerMotion_Die = 3,
    PlayerMotion_DieFront = 8,
    PlayerMotion_DieKnees = 9,
    PlayerMotion_DieSpin = 10,
};

// The status bits of the health bands and of the flag carrier.
enum : uint16_t {
    StatusBit_HealthHigh = 0x400,
    StatusBit_HealthMid = 0x800,
    StatusBit_FlagCarrier = 0x1000,
};

struct QueuedFile {
    char file[kRulesFileSize];
    Element* player;
    Element* second;
    uint32_t playerGeneration;  // Element_Generation stamps of the two
    uint32_t secondGeneration;
};

// The rules' program-wide state in one record, so a test resets it with
// one assignment.
struct RulesGlobals {
    // DeathMatchStart: show the weapon model (the weapon-view switch).
    int32_t weaponView = 0;
    int32_t playersOut = 0;
    // A bot's own damage and death files asked for while a file ran.
    QueuedFile queue[kQueuedFiles] = {};
    int32_t queued = 0;
};
extern RulesGlobals Rules;

// 1 for the actor indices of bots (120-127).
bool Rules_IsBotActor(int actorIndex);

// 1, or 0 for a player victim while god mode is on. attacker may be null.
int Player_Damage(ServerApi* api, Element* attacker, Element* victim, int32_t damage, veFloat knockback, uint8_t code,
                  veFloat dt);
// Called when the victim's health is 0 or less. Result 1.
int Player_Kill(ServerApi* api, Element* attacker, Element* victim);
// 1, or 0 when a Player_Damage call returned 0 (the rest is not visited).
int Player_RadiusDamage(ServerApi* api, Element* source, int32_t damage, veFloat knockback, veFloat radius, veFloat dt);
// mode exactly 0.1 heals silently. Result 1.
int Player_Heal(ServerApi* api, Element* element, int32_t amount, veFloat mode);
int Player_HealthFlags(Element* element);
// Control of a dead player until it respawns.
int Player_DeadControl(ServerApi* api, Element* self, Element* other, veFloat dt);
// Runs a command file of the rules' own (an entity's or an object's) for a
// player, through the imports; an empty or missing name runs nothing and
// counts as run (1).
int Rules_RunFile(ServerApi* api, const char* file, Element* player, Element* second = nullptr);
// Sets a script variable through the imports (its index 0).
void Rules_SetVariable(const char* name, const char* value);
// A bot's own file (touch, death): run now, or queued while a command file
// runs, as the bot damage file is.
void Rules_RunOrQueueFile(ServerApi* api, const char* file, Element* player, Element* second);
// Runs the bot files that waited for a command file to end; nothing while
// one still runs.
void Rules_RunQueuedFiles(ServerApi* api);
