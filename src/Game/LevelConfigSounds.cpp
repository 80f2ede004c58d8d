/*
 * Fills the shared ConfigSounds record with wav paths: defaults first, then whatever the level's
 * configuration entities name instead. Both readers walk their entity class with Cfg_Next, open
 * each entity and hand its numbered text fields to TakeSound, which leaves either a path or the
 * slot's default. Game_SetWorld later turns the record into sound numbers, so the readers have to
 * run before it.
 */
#include "Game/LevelConfigSounds.h"

#include "Base/Text.h"

ConfigSoundTables ConfigSounds;

namespace {
constexpr const char* kEnemyClass = "ConfigSonidosEne";
constexpr const char* kPlayerClass = "ConfigSonidosJug";

// "daño" is written with the Latin-1 letter, as the files are named.
const char* const kEnemyDefaults[kEnemySoundSlots] = {
    "wav\\emite_ene1a.wav", "wav\\emite_ene1b.wav", "wav\\emite_ene1a_f.wav", "wav\\emite_ene1b_f.wav",
    "wav\\da\xF1o1a.wav",   "wav\\da\xF1o1b.wav",   "wav\\da\xF1o1c.wav",     "wav\\da\xF1o1a_f.wav",
    "wav\\da\xF1o1b_f.wav", "wav\\da\xF1o1c_f.wav", "wav\\muerto1a.wav",      "wav\\muerto1b.wav",
    "wav\\muerto1c.wav",    "wav\\muerto1a_f.wav",  "wav\\muerto1b_f.wav",    "wav\\muerto1c_f.wav",
};

void ResetEnemy(ConfigSoundTables& t)
{
    for (auto& set : t.enemy)
        for (int slot = 0; slot < kEnemySoundSlots; ++slot)
            veStr_Copy(set[slot], kCfgPathSize, kEnemyDefaults[slot]);
}

// File numbers start at 1 while the rows start at 0: f = 1, k = 2 writes "wav\dolor3_f.wav" into
// pain[1][2].
void ResetPlayer(PlayerSoundSet& p)
{
    for (int f = 0; f < 2; ++f) {
        const char* suffix = f ? "_f" : "";
        for (int k = 0; k < kPlayerDeathSounds; ++k)
            veStr_Format(p.death[f][k], kCfgPathSize, "wav\\muerte%d%s.wav", k + 1, suffix);
        for (int k = 0; k < kPlayerPainSounds; ++k)
            veStr_Format(p.pain[f][k], kCfgPathSize, "wav\\dolor%d%s.wav", k + 1, suffix);
        veStr_Format(p.jump[f], kCfgPathSize, "wav\\saltar%s.wav", suffix);
        veStr_Format(p.healthPickup[f], kCfgPathSize, "wav\\coger_vida%s.wav", suffix);
    }
}

// One sound field into its slot: "wav\<text>" (".wav" added when absent);
// a blank field, which would name "wav\.wav", puts the slot's default back,
// so a later entity's blank field undoes an earlier one's sound.
void TakeSound(const CfgEntity* e, int place, char* slot, const char* fallback)
{
    char path[kCfgPathSize];
    if (!Cfg_MakePath(path, sizeof path, "wav\\", Cfg_String(e, place), ".wav") ||
        veStr_ICompare(path, "wav\\.wav") == 0)
        veStr_Copy(path, sizeof path, fallback);
    veStr_Copy(slot, kCfgPathSize, path);
}
} // namespace

// Also runs for the global ConfigSounds during static initialisation; the default table holds only
// string literals, so it is ready by then.
ConfigSoundTables::ConfigSoundTables() : enemy{}, player{}
{
    ResetEnemy(*this);
    ResetPlayer(player);
}

int Cfg_ReadConfigSonidosEne(veWorld* world)
{
    ResetEnemy(ConfigSounds);
    // Places: kind 1, active 2, death 3-8 (slots 10-15), pain 9-14 (slots
    // 4-9), calls 15-18 (slots 0-3).
    for (const veLevelEntity* it = Cfg_Next(world, kEnemyClass, nullptr); it; it = Cfg_Next(world, kEnemyClass, it)) {
        CfgEntity e;
        Cfg_Open(&e, world, it);
        // Kinds outside 1-8 are dropped before kind - 1 becomes a row index; kind 0 would
        // otherwise address row -1.
        const int32_t kind = Cfg_Int(&e, 1, 0);
        if (kind < 1 || kind > kEnemySoundKinds || !Cfg_Int(&e, 2, 0))
            continue;
        auto& set = ConfigSounds.enemy[kind - 1];
        for (int k = 0; k < 6; ++k) {
            // The "_f" slots follow the plain ones directly, so one run of six covers both: k = 4
            // takes place 7 into slot 14, whose default is "wav\muerto1b_f.wav".
            TakeSound(&e, 3 + k, set[EnemySound_Death + k], kEnemyDefaults[EnemySound_Death + k]);
            TakeSound(&e, 9 + k, set[EnemySound_Pain + k], kEnemyDefaults[EnemySound_Pain + k]);
        }
        for (int k = 0; k < 4; ++k)
            TakeSound(&e, 15 + k, set[EnemySound_Call + k], kEnemyDefaults[EnemySound_Call + k]);
    }
    return 1;
}

int Cfg_ReadConfigSonidosJug(veWorld* world)
{
    PlayerSoundSet& p = ConfigSounds.player;
    ResetPlayer(p);
    // The fallbacks cannot come from p, which by the second entity may hold the first one's
    // sounds; this copy keeps the pure defaults at hand.
    PlayerSoundSet defaults{};
    ResetPlayer(defaults);
    // Places: pain 1-5, pain "_f" 6-10, death 11-14, death "_f" 15-18,
    // jump 19 and 20, health pickup 21 and 22.
    for (const veLevelEntity* it = Cfg_Next(world, kPlayerClass, nullptr); it;
         it = Cfg_Next(world, kPlayerClass, it)) {
        CfgEntity e;
        Cfg_Open(&e, world, it);
        for (int f = 0; f < 2; ++f) {
            // With f = 1, k = 2 the place is 1 + 5 + 2 = 8, the third "_f" pain sound.
            for (int k = 0; k < kPlayerPainSounds; ++k)
                TakeSound(&e, 1 + 5 * f + k, p.pain[f][k], defaults.pain[f][k]);
            for (int k = 0; k < kPlayerDeathSounds; ++k)
                TakeSound(&e, 11 + 4 * f + k, p.death[f][k], defaults.death[f][k]);
            TakeSound(&e, 19 + f, p.jump[f], defaults.jump[f]);
            TakeSound(&e, 21 + f, p.healthPickup[f], defaults.healthPickup[f]);
        }
    }
    return 1;
}
