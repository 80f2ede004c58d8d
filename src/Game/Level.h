#pragma once
// Level loading and freeing. GameMgr_LoadLevel turns a level name into a
// playable level inside the game manager: it settles the level file from the
// pending game action, resets the game's per-level state, loads the level's
// BASS sounds, frees the previous level, builds the world from the ".bsp"
// file, runs the readers of the level's configuration entities in their
// fixed order around the effect pool and the system textures, and sets the
// light styles. GameMgr_FreeWorld frees it all again.
//
// Every failure of the loader is a critical error with the system's own
// text (Game_Error); the loader then returns 0 at once, leaving what it had
// built for GameMgr_FreeWorld. It must run between frames, never while a
// screen frame is open. One thread.
#include <cstddef>
#include <cstdint>

#include "Base/Math.h"

struct GameMgr;
struct veBitmap;
struct veWorld;

constexpr size_t kLevelPathSize = 256;
constexpr size_t kLevelNameSize = 128;
constexpr size_t kPendingActionSize = 64;
constexpr int kMenuSounds = 4;
constexpr int kMovementSounds = 14;
constexpr int kInterfaceSounds = 5;
constexpr int kTeams = 8;
constexpr int kBloodSplashes = 2;
constexpr int kHealthLevels = 4;
constexpr int kObjectiveSymbols = 9;
constexpr int kLevelLightStyles = 12;

// Movement sounds by their slot; the player control resumes and pauses them.
enum : int {
    MoveSound_Steps = 0,
    MoveSound_StepsWater,
    MoveSound_UnderWater,
    MoveSound_Lava,
    MoveSound_Metal,
    MoveSound_ShallowWater,
    MoveSound_Wood,
    MoveSound_Grass,
    MoveSound_Pavement,
    MoveSound_Earth,
    MoveSound_Snow,
    MoveSound_ShallowSnow,
    MoveSound_Thrust,
    MoveSound_Flying,
};

// Interface sounds by their slot.
enum : int {
    UiSound_Chat = 0,
    UiSound_ConsoleKey,
    UiSound_Enter,
    UiSound_Pause,
    UiSound_NoAmmo,
};

// The pending game actions the player menu, the save-game loader and the
// command language leave for the next level load.
constexpr const char* kActionLoadGame = "cargar partida";
constexpr const char* kActionStartGame = "comenzar partida";
constexpr const char* kActionLoadLevel = "cargar nivel";

// The level-wide state of the game layer: what the loader settles, the
// level's BASS handles and the system textures the client draws with.
// Zeroed at program start; a test resets it with one assignment.
struct LevelGlobals {
    char pendingAction[kPendingActionSize];  // one of kAction*, or empty
    char levelName[kLevelNameSize];          // the current level, without folder
    char gameName[kLevelNameSize];           // the game's first level (the Map option)
    char commandLevel[kLevelNameSize];       // set by the level-load command
    int firstLoadDone;                       // 0 until a level of this game was loaded
    int levelStarting;                       // set by every load, cleared by the level's first game pass
    float levelClock;
    int freeGarbageSetting;                  // the setting "Liberar_memoria_basura"
    uint32_t levelCrc;                       // CRC-32 of an enciphered level file
    int cursorHidden;                        // the first level load hides the system cursor

    uint32_t menuSounds[kMenuSounds];
    uint32_t movementSounds[kMovementSounds];
    uint32_t interfaceSounds[kInterfaceSounds];
    uint32_t endMusic;

    veBitmap* bloodSplashes[kBloodSplashes];
    veBitmap* teamPointers[kTeams];
    veBitmap* playerMarkers[kTeams];
    veBitmap* flagPointer;
    veBitmap* healthLevels[kHealthLevels];
    veBitmap* objectiveSymbols[kObjectiveSymbols];
};
extern LevelGlobals GameLevel;

// The readers of the configuration entities by their load order; a reader
// of a part above the game manager comes through GameMgrLinks::readers at
// its order. A reader returns 0 for the loader's critical error.
enum : int {
    LevelRead_Animacion = 1,
    LevelRead_ConfigArmaUno,
    LevelRead_ConfigArmaDos,
    LevelRead_ConfigArmaTres,
    LevelRead_ConfigArmaCuatro,
    LevelRead_DeathMatchStart,
    LevelRead_ConfigSonidosEne,
    LevelRead_ConfigSonidosJug,
    LevelRead_ItemHealth,
    LevelRead_ItemArmor,
    LevelRead_ItemVida,
    LevelRead_Objetivo,
    LevelRead_ConfigPersonaje,
    LevelRead_FxNiebla,
    LevelRead_TeclaComandos,
    LevelRead_FxArmaEnergia,
    LevelRead_ItemObject,       // the last before the effect pool
    LevelRead_Configuracion,    // the first after the light styles
    LevelRead_ConfigEnemigos,
    LevelRead_Marcador,
    LevelRead_ConfigRadar,
    LevelRead_MarcadorBarra,
    LevelRead_VolarJugador,
    LevelRead_PlaceHudBars,     // no log lines; its result is ignored
    LevelRead_AccionMenu,
    LevelRead_CamaraFija,
    LevelRead_EquipoOnline,
    LevelRead_Corona,
    LevelRead_ElectricBolt,
    LevelRead_DynamicLight,
    LevelRead_LuzJugador,
    LevelRead_ModelController,  // only its log lines
    LevelRead_SpecificActor,
    LevelRead_CheckLights,      // no log lines; its result is ignored
    LevelRead_FxLluvia,         // the first after the effect manager
    LevelRead_FxSprite,
    LevelRead_FxSurtidor,
    LevelRead_VerArma,
    LevelRead_Count,
};

// The level's general settings that the loader itself acts on, written by
// the reader of the Configuracion entity (zero without one).
struct LevelSettings {
    int shadowSwitch;       // actor shadows wanted (the setting "sombras_dinamicas" = "no" forces it off)
    int shadowValue;        // 0-3: shadow-casting lights
    int clearAlphaTable;    // every actor alpha back to 0 after the readers
    int encipheredFiles;    // the level file's CRC-32 is kept
};
extern LevelSettings GameLevelSettings;

// The player start: exactly one DeathMatchStart entity per level.
extern veVec3 PlayerStartOrigin;
int Cfg_ReadDeathMatchStart(veWorld* world);

// The light styles 0-11 every level starts with.
extern const char* const kLevelLightStylePatterns[kLevelLightStyles];

// Loads the level named by path ("levels\<name>", ".BSP" added when the
// name has no extension) or by the pending game action. Returns 1, or 0
// after a critical error.
int GameMgr_LoadLevel(GameMgr* mgr, const char* path);
// Frees the current level (index rows, effect pool, system textures, world,
// procedures) and sets the game time to 0. Never stops early: a part that
// fails adds its secondary entry and makes the result 0.
int GameMgr_FreeWorld(GameMgr* mgr);
// The screens shown while a level loads: the level's cover
// "bmp\intros\<level>_portada", which waits for a key, then the loading
// screen "bmp\intros\<level>_cargando" (else the interface language's
// "bmp\intros\cargando.bmp" or "cargando_eng.bmp", else a line of text).
// The loading picture stays registered with the engine until
// GameMgr_DropIntro, at the end of the load. No frame may be open.
void GameMgr_ShowIntro(GameMgr* mgr);
void GameMgr_DropIntro(GameMgr* mgr);
// Appends ".BSP" unless the name has an extension: scanning back from the
// last character, a "." met before a "/" counts as one. The first character
// is never examined. The path is cut to size.
void GameMgr_AddBspExt(char* path, size_t size);
// A name that is exactly one path component: not empty, no "\", "/" or ":"
// and not "..". Names a save file may hand to the loader.
int Level_IsSingleComponent(const char* name);
// Every file name that a level's data gives (an entity's actor, a
// configuration entity's model, sound or picture) passes here before it is
// opened: it must stay inside the program's folder, as the names of
// scripts and of the server do (relative, no parent step, no drive or
// stream). A refused name adds " [ERROR] Fichero fuera de la carpeta del
// juego: NAME" to the error log and gives 0; the caller then fails as for a
// file it cannot open. Null and empty names pass: they name no file.
int Level_FileNameInside(const char* name);
