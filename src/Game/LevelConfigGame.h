#pragma once
// The level's game-wide rules beyond its player start: the general
// settings of the Configuracion entity, the character table of the
// ConfigPersonaje entities, the flying player (VolarJugador), the online
// teams (EquipoOnline) and the state a previous run of the program carries
// over through the settings file. The readers run in the level load, one
// thread; their targets are read by the player control, damage and death,
// the client's move builder and camera, the spawn and the command language.
#include <cstddef>
#include <cstdint>

#include "Base/Math.h"
#include "Game/LevelConfig.h"

struct veWorld;

constexpr int kCameraValues = 6;            // camera values 1-6
constexpr size_t kLevelFileNameSize = 64;
constexpr size_t kCharacterListSize = 128;
constexpr size_t kCharacterListPiece = 16;
constexpr int kFlyingBar = 11;

// The Configuracion entity's settings that no older table holds. Its
// reader writes these defaults at every level load, then applies the first
// entity of the class. The command files it names for the player control
// go to PlayerCtl, the shadow and cipher switches to GameLevelSettings,
// the lava damage to the player start, the currency to the head-up display.
struct LevelGameConfig {
    int32_t musicVolume = -1;               // 0-100; -1: the level gives none
    // The four view fields as given; also the permissions of the view keys.
    int32_t firstPersonView = 0;
    int32_t thirdPersonView = 0;
    int32_t thirdViewMode = 0;
    int32_t fourthViewMode = 0;
    int32_t cameraMode = 0;
    int32_t savedCameraMode = 0;
    int32_t cameraOffset[3] = {};
    int32_t savedCameraOffset[3] = {};
    // Index 1-6; the defaults frame a chase view from above and behind.
    int32_t cameraValue[kCameraValues + 1] = {0, 200, 300, 150, 350, 20, 300};
    veFloat cameraAngle1 = 0.349066f;       // radians (20 degrees)
    veFloat cameraAngle2 = 6.283184f;       // radians (360 degrees)
    int32_t clientSetting = 0;
    int32_t headBob = 0;                    // camera setting 7
    int32_t clearSetting = 0;
    int32_t cameraSetting8 = 1;             // 67 when the level sets it
    int32_t moveFlag = 0;                   // the weapon adjustment mode of the move builder
    int32_t cameraSwitch = 0;
    // The field after the music volume: set, the console refuses its cheats
    // on this level.
    int32_t cheatsOff = 0;
    // Run at a player's death (lives left or none), damage and respawn.
    char deathFile[kLevelFileNameSize] = {};
    char finalDeathFile[kLevelFileNameSize] = {};
    char damageFile[kLevelFileNameSize] = {};
    char respawnFile[kLevelFileNameSize] = {};
    // VolarJugador: the flying settings the move builder and the end music
    // read, and whether the level has the class (the flying-energy flag).
    int32_t flyingSetting = 0;
    int32_t flyingSounds[2] = {};
    int32_t flyingEnergy = 0;
};
extern LevelGameConfig GameConfig;

// Configuracion: defaults, then the first entity. Never fails: 1.
int Cfg_ReadConfiguracion(veWorld* world);
// Clears the 15 allowed-character flags and sets those the comma list
// names (numbers 1-15; the text is taken up to 127 characters, each piece
// up to 15). Returns 1.
int Cfg_ParseCharacterList(const char* text);
// ConfigPersonaje: each active entity whose mode matches the game (0
// offline, non-zero online) gives its character's row. The table itself was
// written for the game's kind by the player start's reader of this load.
int Cfg_ReadConfigPersonaje(veWorld* world);
// VolarJugador: at most one entity (a second is the critical error, and 0);
// configures the flying-energy bar 11 for the screen size.
int Cfg_ReadVolarJugador(veWorld* world, int screenWidth, int screenHeight);
// EquipoOnline: clears the eight team rows, then each active entity with a
// team letter A-H (its first character, upper case) gives its row. 1.
int Cfg_ReadEquipoOnline(veWorld* world);
// Only when the program was started with the Salirjuego option, which it
// clears: lives, money, score and the game's first level from
// ".\zorvane3d.ini". Whether values were read.
int Cfg_ReadCarryOver(void);

// A bar's screen position along one axis: the given value when above 0,
// the screen size plus it when below 0, centred for the image size at 0.
int32_t Cfg_PlaceOnScreen(int32_t given, int32_t screenSize, int32_t imageSize);
