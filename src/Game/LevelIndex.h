#pragma once
// The level index tables: the numbers by which server and clients name the
// actors, motions, bones, textures and sounds of a level, so that element
// updates and sound messages stay short. The server's level set-up calls
// Game_SetWorld once the level is loaded; it assigns every number through
// the ServerApi index operations, which fill the server's rows and are sent
// to every client.
#include "Base/Math.h"

struct ServerApi;
struct veVFile;

constexpr int kEnemyKinds = 8;
// The item objects' actor rows, one per ItemObject entity of the level in
// spawn order (object k has row kItemObjectActorFirst + k). They lie past
// every fixed row (characters end at 263), so that a level's 100 objects
// never take the enemies' rows 120-127; server and client must agree on
// this range, since the client draws, marks and hints objects by it.
constexpr int kItemObjectActorFirst = 300;
constexpr int kItemObjectActorCount = 100;
constexpr int kItemObjectActorLast = kItemObjectActorFirst + kItemObjectActorCount - 1;
constexpr bool LevelIndex_IsItemObjectRow(int row)
{
    return row >= kItemObjectActorFirst && row <= kItemObjectActorLast;
}
constexpr int kEnergyRows = 20;
constexpr int kIndexFileSize = 128;

// The file names the level's configuration entities give the tables. The
// level loader fills them as it reads those entities; until a reader has
// run its entries hold the defaults below (LevelIndex_ResetNames). The
// player's and the enemies' sounds and the energy animations' shot sounds
// come from their readers' own tables (Game/LevelConfigSounds.h,
// Game/LevelConfigScene.h).
struct LevelIndexNames {
    struct Weapon {
        char projectileModel[kIndexFileSize];
        char weaponModel[kIndexFileSize];
        char fireSound[kIndexFileSize];
        char explosionSound[kIndexFileSize];
        char aimSpot[kIndexFileSize];
        char aimSpotAlpha[kIndexFileSize];
    } weapons[4];
    // The motion names that DeathMatchStart gives numbers 11, 12, 13, 16, 17.
    char startMotions[5][32];
    // The current level's name and the game's name, for the file choices.
    char levelName[kIndexFileSize];
    char gameName[kIndexFileSize];
    // The local player's character (1-15) and whether the game is online.
    int localCharacter;
    int online;
};
extern LevelIndexNames LevelIndex_Names;

// The enemy box table: the bounds of each enemy model's bones, rows 120-127.
extern veExtBox EnemyBoxes[kEnemyKinds];

void LevelIndex_ResetNames(LevelIndexNames* names);
// The level's name from its path: the part after the last folder
// separator, without its extension.
void LevelIndex_SetLevelName(LevelIndexNames* names, const char* levelPath);

// The load callback of the level set-up; returns 1. The second argument is
// ignored; root is the file system in which the file choices are tested.
int Game_SetWorld(ServerApi* api, const char* ignored, veVFile* root);
// The free callback; the rows are emptied with the level.
int Game_FreeWorld(ServerApi* api);
