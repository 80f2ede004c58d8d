/*
 * Assigns the level's numbers for actors, motions, the aim texture, sounds and bones by calling
 * the ServerApi index operations one row at a time. File names come from LevelIndex_Names,
 * ConfigSounds and LevelScene, so the names must be reset and the configuration readers run before
 * Game_SetWorld. Character and enemy models are chosen by testing for a level-specific file first
 * and falling back to more general ones. On the way each enemy model is opened once to measure its
 * bones into EnemyBoxes.
 */
#include "Game/LevelIndex.h"

#include <cstring>

#include "Actor/Actor.h"
#include "Base/Text.h"
#include "Game/GameGlobals.h"
#include "Game/LevelConfigScene.h"
#include "Game/LevelConfigSounds.h"
#include "Game/ServerApi.h"
#include "Vfs/Vfs.h"

LevelIndexNames LevelIndex_Names;
veExtBox EnemyBoxes[kEnemyKinds];
// Game_SetWorld walks the sound sets with kEnemyKinds and the energy table with kEnergyRows, so a
// differing size would skip rows or run past the end.
static_assert(kEnemySoundKinds == kEnemyKinds, "one sound set per enemy kind");
static_assert(kEnergyAnimations == kEnergyRows, "one sound per energy animation");

namespace {
constexpr int kPathSize = 160;

struct WeaponDefaults {
    const char* weaponModel;
    const char* projectileModel;
    const char* fireSound;
    const char* explosionSound;
};
// Row w supplies the defaults of names->weapons[w], so the row order is the weapon index that
// WeaponActor and the sound switch use.
const WeaponDefaults kWeaponDefaults[4] = {
    {"armas\\blaster.act", "", "wav\\armas\\blaster_disp.wav", "wav\\armas\\blaster_exp.wav"},
    {"armas\\glaunch.act", "armas\\grenade.act", "wav\\armas\\granada_disp.wav", "wav\\armas\\granada_exp.wav"},
    {"armas\\rlaunch.act", "armas\\rocket.act", "wav\\armas\\misil_disp.wav", "wav\\armas\\misil_exp.wav"},
    {"armas\\shredder.act", "", "wav\\armas\\desfibradora_disp.wav", ""},
};
// A null file means the name depends on the level's weapon settings and is looked up by
// WeaponActor when the row is set.
struct Fixed {
    int number;
    const char* file;
};
// The object actors in their load order; 0 marks the weapon-dependent ones.
const Fixed kObjectActors[] = {
    {2, "actors\\medKit.Act"},    {31, "actors\\medKit2.Act"}, {32, "actors\\medKit3.Act"}, {3, nullptr},
    {4, nullptr},                 {5, nullptr},                {6, "armas\\sammo.Act"},     {7, nullptr},
    {8, nullptr},                 {9, "actors\\armor.Act"},    {30, "actors\\vida.act"},    {34, "actors\\teletrans.act"},
    {10, "armas\\blaster_ammo.act"}, {11, "actors\\command.act"}, {12, "actors\\command.act"},
    {13, "actors\\command.act"}, {14, "actors\\command.act"},
};
const Fixed kFixedSounds[] = {
    {2, "wav\\puerta_abrir.wav"},  {3, "wav\\bote.wav"},       {4, "wav\\pulsar.wav"},
    {11, "wav\\recargar.wav"},     {12, "wav\\coger_arma.wav"}, {17, "wav\\objeto.wav"},
    {18, "wav\\jugador.wav"},      {21, "wav\\coger.wav"},      {22, "wav\\puerta_cerrada.wav"},
    {23, "wav\\ascensor_on.wav"},  {24, "wav\\ascensor_off.wav"}, {25, "wav\\explosion3.wav"},
    {26, "wav\\vida.wav"},         {27, "wav\\teletransporte.wav"}, {28, "wav\\recoger_bot_salud.wav"},
    {29, "wav\\recoger_bot_municion.wav"}, {30, "wav\\recoger_armadura.wav"}, {33, "wav\\checkpoint.wav"},
    {35, "wav\\explosion6.wav"},   {36, "wav\\explosion7.wav"},
};
// The order in which the numbered sounds are set.
const int kSoundOrder[] = {0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 26, 33, 27, 35, 36,
                           22, 21, 23, 24, 28, 29, 30, 25};

// The number is narrowed to 16 bits, so rows must fit in int16_t. An api without the operation
// still gets the log line.
void SetActor(ServerApi* api, int number, const char* className, const char* file)
{
    Game_Log("Cargando fichero .ACT: %s", file);
    if (api->SetActorIndex)
        api->SetActorIndex(api->owner, static_cast<int16_t>(number), className, file);
}

// A null or empty name makes no call at all, so callers can pass optional names without testing
// them.
void SetSound(ServerApi* api, int number, const char* file)
{
    if (api->SetSoundIndex && file && file[0])
        api->SetSoundIndex(api->owner, static_cast<int16_t>(number), file);
}

void SetMotion(ServerApi* api, int number, const char* name)
{
    if (api->SetMotionName && name && name[0])
        api->SetMotionName(api->owner, static_cast<int16_t>(number), name);
}

// Without a file system nothing counts as present, so the file choices below end at their most
// general name.
bool Exists(veVFile* root, const char* file)
{
    return root ? veVfs_FileExists(root, file) != 0 : false;
}

// Tries the level's own model, then the shared one: offline, level "a1" and character 3 give
// "actors\a1_player3.act", then "actors\player3.act". Online, the local player's character takes
// the "onlineplayer_" prefix and the others "onlineplayer". The second name is not tested; it is
// the answer either way.
void CharacterFile(char* out, veVFile* root, const LevelIndexNames& n, int character)
{
    const char* prefix = !n.online ? "player" : (character == n.localCharacter ? "onlineplayer_" : "onlineplayer");
    veStr_Format(out, kPathSize, "actors\\%s_%s%d.act", n.levelName, prefix, character);
    if (!Exists(root, out))
        veStr_Format(out, kPathSize, "actors\\%s%d.act", prefix, character);
}

// Covers just the numbers whose file is null in kObjectActors; number 8 lands in the default case.
// A new null row there needs its own case here, or it would get the model of weapons[1].
const char* WeaponActor(const LevelIndexNames& n, int number)
{
    switch (number) {
    case 3: return n.weapons[2].projectileModel;
    case 4: return n.weapons[2].weaponModel;
    case 5: return n.weapons[3].weaponModel;
    case 7: return n.weapons[1].projectileModel;
    default: return n.weapons[1].weaponModel;
    }
}

// Looks for the enemy model under the level's name, then the game's name, then plain
// "enemigo<kind>". The actor row is set before the file is opened, so a file that cannot be opened
// still has its name sent, but its box is not measured.
void LoadEnemy(ServerApi* api, veVFile* root, const LevelIndexNames& n, int kind)
{
    char file[kPathSize];
    veStr_Format(file, sizeof file, "actors\\%s_enemigo%d.act", n.levelName, kind);
    if (!Exists(root, file)) {
        veStr_Format(file, sizeof file, "actors\\%s_enemigo%d.act", n.gameName, kind);
        if (!Exists(root, file))
            veStr_Format(file, sizeof file, "actors\\enemigo%d.act", kind);
    }
    SetActor(api, 119 + kind, "foo", file);
    veVFile* f = veVfs_OpenFile(file, root, veVfsFlag_ReadOnly);
    if (!f) {
        Game_Error("[ERROR] No se ha podido abrir el fichero de enemigo: %s \n", file);
        return;
    }
    // Each step depends on the one before: no template, no actor, and then no box is written for
    // this kind.
    veActorTemplate* actorTemplate = veActor_ReadTemplate(f);
    veActor* actor = actorTemplate ? veActor_Create(actorTemplate) : nullptr;
    if (actor)
        veActor_GetBonesBox(actor, &EnemyBoxes[kind - 1]);
    // Released in the reverse order of creation, since the actor was built from the template.
    if (actor)
        veActor_Destroy(&actor);
    if (actorTemplate)
        veActor_DestroyTemplate(&actorTemplate);
    veVfs_Close(f);
}
} // namespace

// Clears the whole record before filling it, level name, game name, online flag and start motions
// included, so those have to be set after this call.
void LevelIndex_ResetNames(LevelIndexNames* names)
{
    *names = LevelIndexNames{};
    for (int w = 0; w < 4; ++w) {
        LevelIndexNames::Weapon& weapon = names->weapons[w];
        veStr_Copy(weapon.weaponModel, sizeof weapon.weaponModel, kWeaponDefaults[w].weaponModel);
        veStr_Copy(weapon.projectileModel, sizeof weapon.projectileModel, kWeaponDefaults[w].projectileModel);
        veStr_Copy(weapon.fireSound, sizeof weapon.fireSound, kWeaponDefaults[w].fireSound);
        veStr_Copy(weapon.explosionSound, sizeof weapon.explosionSound, kWeaponDefaults[w].explosionSound);
    }
    // Row 0 alone gets an aim spot, because Game_SetWorld reads it from that row for every weapon.
    veStr_Copy(names->weapons[0].aimSpot, sizeof names->weapons[0].aimSpot, "bmp\\weapon\\Spot_Red.Bmp");
    veStr_Copy(names->weapons[0].aimSpotAlpha, sizeof names->weapons[0].aimSpotAlpha, "bmp\\weapon\\A_Spot.Bmp");
    // The clearing above leaves 0, which is outside the character range 1-15.
    names->localCharacter = 1;
}

// "levels\a1.bsp" becomes "a1". Both separators count, and a null path gives an empty name.
void LevelIndex_SetLevelName(LevelIndexNames* names, const char* levelPath)
{
    const char* start = levelPath ? levelPath : "";
    for (const char* p = start; *p; ++p)
        if (*p == '\\' || *p == '/')
            start = p + 1;
    veStr_Copy(names->levelName, sizeof names->levelName, start);
    // Searched in the copy, after the folders are gone, so a dot in a folder name cannot cut the
    // name; "a.b.bsp" keeps "a.b".
    if (char* dot = std::strrchr(names->levelName, '.'))
        *dot = '\0';
}

// Reports 1 in every case, a null api included; a row that could not be set does not stop the
// rest.
int Game_SetWorld(ServerApi* api, const char*, veVFile* root)
{
    if (!api)
        return 1;
    const LevelIndexNames& n = LevelIndex_Names;
    const PlayerSoundSet& player = ConfigSounds.player;
    const auto& enemy = ConfigSounds.enemy;
    char file[kPathSize];

    Game_Log("Cargando modelos 3D .ACT de personajes jugadores");
    for (int character = 1; character <= 15; ++character) {
        CharacterFile(file, root, n, character);
        // Character 1 takes row 0; the others run from 250 (248 + 2) to 263 (248 + 15), clear of
        // the enemy rows 120-127.
        SetActor(api, character == 1 ? 0 : 248 + character, "PlayerClient", file);
    }
    Game_Log("Carga de modelos 3D .ACT de personajes jugadores OK");

    Game_Log("Cargando modelos 3D .ACT de sistema");
    for (const Fixed& actor : kObjectActors) {
        const char* name = actor.file ? actor.file : WeaponActor(n, actor.number);
        if (name[0])
            SetActor(api, actor.number, "foo", name);
    }
    Game_Log("Carga de modelos 3D .ACT de sistema OK");

    Game_Log("Cargando modelos 3D .ACT de personajes enemigos");
    for (int kind = 1; kind <= kEnemyKinds; ++kind)
        LoadEnemy(api, root, n, kind);
    Game_Log("Carga de modelos 3D .ACT de personajes enemigos OK");

    static const char* const kMotions[] = {"Walk", "Run", "Hit", "Die", "Idle"};
    for (int m = 0; m < 5; ++m)
        SetMotion(api, m, kMotions[m]);
    SetMotion(api, 7, "Shoot");
    SetMotion(api, 8, "Die_de_frente");
    SetMotion(api, 9, "Die_rodilla");
    SetMotion(api, 10, "Die_vueltas");
    // These numbers are not consecutive; entry m of startMotions belongs to entry m here, and an
    // empty name leaves its number unset.
    const int startNumbers[5] = {11, 12, 13, 16, 17};
    for (int m = 0; m < 5; ++m)
        SetMotion(api, startNumbers[m], n.startMotions[m]);

    if (api->SetTextureIndex && n.weapons[0].aimSpot[0])
        api->SetTextureIndex(api->owner, 0, n.weapons[0].aimSpot, n.weapons[0].aimSpotAlpha);

    Game_Log("Cargando sonidos .WAV");
    // Numbers whose file the level can change are picked in the switch, the others by a search of
    // kFixedSounds. A number found in neither keeps a null name, which SetSound skips.
    for (int number : kSoundOrder) {
        const char* name = nullptr;
        switch (number) {
        case 0: name = n.weapons[2].fireSound; break;
        case 1: name = n.weapons[2].explosionSound; break;
        case 10: name = player.healthPickup[0]; break;
        case 13: name = player.jump[0]; break;
        case 14: name = n.weapons[0].fireSound; break;
        case 15: name = n.weapons[0].explosionSound; break;
        case 16: name = n.weapons[3].fireSound; break;
        case 19: name = n.weapons[1].fireSound; break;
        default:
            for (const Fixed& s : kFixedSounds)
                if (s.number == number)
                    name = s.file;
        }
        SetSound(api, number, name);
    }
    // Pain sounds, six per enemy in 80-127, plain then "_f": e = 2, k = 4 gives number 96 from
    // slot 8.
    for (int e = 0; e < kEnemyKinds; ++e)
        for (int k = 0; k < 6; ++k)
            SetSound(api, 80 + 6 * e + k, enemy[e][4 + k]);
    // Death sounds in the same layout, in 140-187, from slots 10-15.
    for (int e = 0; e < kEnemyKinds; ++e)
        for (int k = 0; k < 6; ++k)
            SetSound(api, 140 + 6 * e + k, enemy[e][10 + k]);
    // The player's death and pain sounds fill 50-67 without a gap: 50-53 and 54-57 for death,
    // 58-62 and 63-67 for pain, the "_f" variant second each time.
    for (int k = 0; k < 4; ++k)
        SetSound(api, 50 + k, player.death[0][k]);
    for (int k = 0; k < 4; ++k)
        SetSound(api, 54 + k, player.death[1][k]);
    for (int k = 0; k < 5; ++k)
        SetSound(api, 58 + k, player.pain[0][k]);
    for (int k = 0; k < 5; ++k)
        SetSound(api, 63 + k, player.pain[1][k]);
    // The "_f" partners of numbers 10 and 13, which the loop above set from the plain variant.
    SetSound(api, 31, player.healthPickup[1]);
    SetSound(api, 32, player.jump[1]);
    // Call sounds go in pairs: 200-215 plain here, 216-231 for "_f" below. For e = 3 that is 206
    // and 207, then 222 and 223.
    for (int e = 0; e < kEnemyKinds; ++e) {
        SetSound(api, 200 + 2 * e, enemy[e][0]);
        SetSound(api, 201 + 2 * e, enemy[e][1]);
    }
    for (int e = 0; e < kEnemyKinds; ++e) {
        SetSound(api, 216 + 2 * e, enemy[e][2]);
        SetSound(api, 217 + 2 * e, enemy[e][3]);
    }
    // The energy table counts from 1 and the sound numbers from 250, so animation 5 is r = 4 and
    // number 254. Inactive animations leave their number unset.
    for (int r = 0; r < kEnergyRows; ++r)
        if (LevelScene.energy[r + 1].active)
            SetSound(api, 250 + r, LevelScene.energy[r + 1].shotSound);
    Game_Log("Carga de sonidos .WAV OK");

    if (api->SetBoneName) {
        api->SetBoneName(api->owner, 0, "ROOT");
        api->SetBoneName(api->owner, 1, "AXLE");
    }
    return 1;
}

int Game_FreeWorld(ServerApi*)
{
    return 1;
}
