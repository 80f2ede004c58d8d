#pragma once
// The sound sets a level may replace: per enemy kind its calls, pain and
// death sounds, and the player's pain, death, jump and health-pickup
// sounds, each with its "_f" variant for characters whose voice flag is
// clear. The readers of ConfigSonidosEne and ConfigSonidosJug rewrite both
// tables at every level load (defaults first); the level index tables send
// them to the clients as sound numbers. Paths are "wav\..." names of the
// root file system, always terminated.
#include "Game/LevelConfig.h"

struct veWorld;

constexpr int kEnemySoundKinds = 8;     // enemy kinds 1-8
constexpr int kEnemySoundSlots = 16;
constexpr int kPlayerDeathSounds = 4;
constexpr int kPlayerPainSounds = 5;

// Slots of an enemy kind's set.
enum : int {
    EnemySound_Call = 0,        // 0-1, "_f" 2-3
    EnemySound_CallF = 2,
    EnemySound_Pain = 4,        // 4-6, "_f" 7-9
    EnemySound_PainF = 7,
    EnemySound_Death = 10,      // 10-12, "_f" 13-15
    EnemySound_DeathF = 13,
};

// [0] the plain variant, [1] the "_f" one.
struct PlayerSoundSet {
    char death[2][kPlayerDeathSounds][kCfgPathSize];
    char pain[2][kPlayerPainSounds][kCfgPathSize];
    char jump[2][kCfgPathSize];
    char healthPickup[2][kCfgPathSize];
};

// Both tables in one record, built with their defaults, so that a test
// starts over with one assignment (ConfigSounds = ConfigSoundTables{}).
struct ConfigSoundTables {
    ConfigSoundTables();
    char enemy[kEnemySoundKinds][kEnemySoundSlots][kCfgPathSize];  // kind k in row k - 1
    PlayerSoundSet player;
};
extern ConfigSoundTables ConfigSounds;

// Both write all the defaults of their table, then: ConfigSonidosEne every
// active entity of a kind 1-8 writes that kind's set; ConfigSonidosJug every
// entity in turn, the last one winning. A field becomes "wav\<text>" with
// ".wav" added when absent; a blank field keeps the slot's default. Never
// fail: 1.
int Cfg_ReadConfigSonidosEne(veWorld* world);
int Cfg_ReadConfigSonidosJug(veWorld* world);
