#pragma once
// The game manager: the one owner of what outlives a level (the main window,
// the engine with its bound render driver, the positional sound device, the
// camera) and of the current level's shared data: its world, its BSP models
// in world order, the level's system textures and the four index tables
// through which server and client name actors, motion and bone names,
// textures and sounds by number. Level loading and freeing are in
// Game/Level.h.
//
// Failures of the game layer are fatal: the "[ERROR" texts go to the shell's
// critical-error exit (Game_Error) and the " [ERROR_SEC]" texts only add an
// error-log entry naming ".\GameMgr". The critical exit does not return in
// the program; when it does (tests), the operation still returns its
// failure result. One thread; nothing is locked.
#include <cstddef>
#include <cstdint>

#include "Game/GameGlobals.h"
#include "Platform/Window.h"

struct veEngine;
struct veSoundDevice;
struct veWorld;
struct veCamera;
struct veBitmap;
struct veActor;
struct veActorTemplate;
struct veBspModel;
struct veVFile;
struct Console;
struct GameMgr;
struct FxPool;
struct veVec3;
struct ProcEngine;
struct EffectManager;
struct GameImports;

constexpr int kGameMgrWindowWidth = 570;
constexpr int kGameMgrWindowHeight = 440;
constexpr int kMinScreenWidth = 320;
constexpr int kMinScreenHeight = 200;
constexpr int kMaxScreenSide = 8000;
constexpr float kFarClipDistance = 1500.0f;

// The level's index tables: the rows through which server and client name
// actors, motion and bone names, textures and sounds by number.
constexpr int kActorIndexRows = 512;
constexpr int kNameRows = 128;
constexpr int kTextureRows = 512;
constexpr int kSoundRows = 512;
constexpr int kMaxLevelModels = 256;
constexpr size_t kIndexNameSize = 32;   // motion and bone names: 31 characters
constexpr int kLevelReaderSlots = 40;

struct ActorIndexRow {
    int32_t used;
    char file[64];
    veActorTemplate* actorTemplate;
    veActor* actor;               // attached to the world
};
struct NameIndexRow {
    int32_t used;
    char name[kIndexNameSize];
};
struct TextureIndexRow {
    int32_t used;
    char file[128];
    char alphaFile[128];          // empty: no alpha companion
    veBitmap* bitmap;             // registered with the world
};
struct SoundIndexRow {
    int32_t used;
    char file[128];
    int32_t definition;           // the definition's id in the sound device's list
};

// What the game manager reaches above its own layer: the shell's head-up
// display assets and memory report, the command language's sound files and
// channels, the effect systems and the procedural textures. The mgr section
// of the game side's imports (Game/GameImports.h), handed over at creation
// and copied. Every entry may be null: that step of a level load or of a
// frame is left out (tests, and the parts of the game not built yet); the
// effect pool's, the effect manager's and the procedures' entries come as
// whole sets.
struct GameMgrLinks {
    // Head-up display fonts and pictures of a level; 0 is fatal.
    int (*LoadHudFonts)(veWorld* world);
    int (*LoadHudGraphics)(veWorld* world);
    // A picture fitted to width x height; the name may lack its extension,
    // and the one found is written back into path. Null when none exists.
    veBitmap* (*LoadImage)(char* path, size_t size, int width, int height);
    // Waits, pumping window messages, until a mouse button, space, escape
    // or return is down or the program is told to quit.
    void (*WaitIntroKey)(void);
    // Takes the head-up display pictures out of the world, which is still alive.
    int (*FreeHudGraphics)(veWorld* world);
    // The system's memory figures into the process log.
    void (*MemoryData)(void);
    // Looks a sound up under "wav\": the path found replaces the name (cut to
    // size) and 1 is returned; 0 when no such file exists. The end-of-game
    // music (Game_EndMusic) finds its file with it too; null: no level sound
    // and no end-of-game music is found.
    int (*FindSoundFile)(char* name, size_t size);
    // The level's background music "%s_fondo" on its command-language
    // channel; a missing file is no error.
    void (*StartLevelMusic)(const char* levelName);
    // Stops and frees the command language's sound channels.
    void (*FreeScriptSounds)(void);
    // The volume (0-100) of the level's music channel, as the level's
    // Configuracion gives it once it is read.
    void (*SetMusicVolume)(int volume);
    // The level's effect pool: created for the world (null is fatal),
    // ticked with the frame step (0 is fatal), destroyed and freed.
    FxPool* (*CreateFxPool)(veWorld* world);
    int (*TickFxPool)(FxPool* pool, float step);
    void (*DestroyFxPool)(FxPool* pool);
    // Starts an effect of a type (Game/FxEvents.h) at a position: 1 when
    // started or when the pool is full, 0 for a type it does not know.
    int (*SpawnFx)(FxPool* pool, const veVec3* position, int type);
    // The level's effect manager: created for the engine, camera and world
    // (null is fatal), ticked each frame (0 is fatal), destroyed.
    EffectManager* (*CreateEffectManager)(veEngine* engine, veCamera* camera, veWorld* world);
    int (*TickEffectManager)(EffectManager* manager);
    void (*DestroyEffectManager)(EffectManager* manager);
    // Procedural textures from the level's open ".prc" file (null: none),
    // animated with the frame step (0 is fatal), destroyed.
    ProcEngine* (*CreateProcedures)(veVFile* file, veWorld* world);
    int (*AnimateProcedures)(ProcEngine* engine, float step);
    void (*DestroyProcedures)(ProcEngine* engine);
    // The saved game: 1 when read, with the level name to continue at left
    // in the pending game action (Game/Level.h); 0 when there is none.
    int (*LoadSavedGame)(void);
    // The best-score record of the game, read on its first level.
    void (*LoadRecord)(void);
    // The per-level resets and the first-load defaults of the parts above
    // the game manager (inventories, script variables, timers, head-up
    // display tables, key commands).
    void (*ResetForLevel)(int screenWidth, int screenHeight);
    void (*FirstLoadDefaults)(void);
    // CRC-32 of a level file read from disk, for enciphered levels.
    uint32_t (*LevelFileCrc)(const char* path);
    // Readers of configuration entities by their load order (the
    // LevelRead_* numbers of Game/Level.h); entry 0 is unused. A reader
    // given here replaces the game manager's own for that order.
    int (*readers[kLevelReaderSlots])(GameMgr* mgr);
    // The level actors' release while the world lives: the weapon view's
    // textures, the specific actors, the weapon models; 0 is a secondary
    // error of the release.
    int (*FreeWeaponViewTextures)(veWorld* world);
    int (*FreeSpecificActors)(veWorld* world);
    int (*FreeWeaponView)(veWorld* world);
};

// Fields in their documented order; the shell's own settings follow.
struct GameMgr {
    GameMgr* self;
    float gameTime;               // advanced by every frame, 0 when a level is freed
    veEngine* engine;
    veSoundDevice* soundDevice;   // null when no device was found
    Console* console;             // the shell's, for the current screen size
    PlatWindow window;
    int frameOpen;                // 1 between a begin frame and its end frame
    FxPool* fxPool;               // null without a level
    veBitmap* shadowBitmap;
    veBitmap* bloodBitmap;
    veWorld* world;               // null while no level is loaded
    int modelCount;
    veBspModel* models[kMaxLevelModels];  // the world's models in world order
    uint32_t screenSize;          // width in the high 16 bits, height in the low 16
    veCamera* camera;             // covers the whole screen
    ActorIndexRow actorRows[kActorIndexRows];
    NameIndexRow motionNames[kNameRows];
    NameIndexRow boneNames[kNameRows];
    TextureIndexRow textureRows[kTextureRows];
    SoundIndexRow soundRows[kSoundRows];
    ProcEngine* procEngine;       // null when the level has no ".prc" file
    EffectManager* effectManager;
    GameMgr* selfAgain;

    int farClip;                  // the camera's far clip; a frame start clears the screen while set
    float gamma;
    int showStats;
    int farClipOption;            // the FarClip option or the level's fog: the camera clips at 1500
    GameMgrLinks links;
};

// The screen size the manager keeps packed, as its two halves.
inline int GameMgr_ScreenWidth(const GameMgr* mgr) { return static_cast<int>(mgr->screenSize >> 16); }
inline int GameMgr_ScreenHeight(const GameMgr* mgr) { return static_cast<int>(mgr->screenSize & 0xFFFF); }

// Creates the window (client 570 x 440, caption applicationTitle), the
// engine for the current directory (which lists the render drivers found
// there) and the sound device. A missing sound device is tolerated (a
// secondary entry; the field stays null). The game side's imports are
// checked first (GameImports_Check) and installed as the imports in use
// (Game_Imports); a record that lacks a required entry, or none, fails the
// creation with an error-log entry naming each missing entry and nothing
// made. Null on any other failure, with the partly built record destroyed.
GameMgr* GameMgr_Create(void* instance, const char* applicationTitle, const GameImports* imports);
// Logs the release, frees the level's sounds, stops BASS, frees the
// camera, the level, the sound device and the engine (which stops and
// unloads its driver), then the window and the record; clears *mgr.
void GameMgr_Destroy(GameMgr** mgr);
// Clamps the step to 0.001-0.1 s, adds it to the game time and ticks the
// effect pool, the effect manager and the procedural textures when present.
// 0 after a fatal failure.
int GameMgr_Frame(GameMgr* mgr, float step);
// Frees the camera before a driver or mode change; the console is the
// shell's and is only forgotten.
void GameMgr_FreeView(GameMgr* mgr);
// Adopts the screen size (320-8000 by 200-8000, else fatal) and creates the
// camera for it: z scale 1.0, far clip at 1500 while farClip is set.
// Returns 0 on failure.
int GameMgr_SetDriverMode(GameMgr* mgr, int width, int height);
// Shows one screen outside the frame loop: ends an open frame, draws a
// frame of its own cleared as asked (with the text at x, y when given),
// and when a frame was open on entry begins a new one with clear 1, so the
// caller's bracket stays balanced. Returns 0 on failure.
int GameMgr_ClearBackground(GameMgr* mgr, int clear, veBitmap* bitmap, const char* text, int x, int y);
// Sizes the window's client area and centres it on the desktop.
void GameMgr_PlaceWindow(PlatWindow window, int width, int height);

// The engine's frame bracket. The frame-open flag is the shell's, which
// checks it before each call with the system's own texts. Return 0 on
// failure.
int GameMgr_BeginFrame(GameMgr* mgr, int clear);
int GameMgr_EndFrame(GameMgr* mgr);

// Stops and frees every BASS handle the level holds (menu, movement and
// interface sounds, the end-of-game music and the script channels), each
// as music and as a stream, and clears it.
void GameMgr_FreeSounds(GameMgr* mgr);

// The index operations: each fills one row (index checked against its
// table). Fatal with a frame open, without a world, or when the file cannot
// be read; return 1, or 0 after a fatal failure. The sound operation does
// nothing without a sound device.
int GameMgr_SetActorIndex(int index, GameMgr* mgr, const char* file);
int GameMgr_SetTextureIndex(const char* alphaFile, GameMgr* mgr, int index, const char* file);
int GameMgr_SetSoundIndex(int index, GameMgr* mgr, const char* file);
// Sets a motion or bone name row (the name cut to 31 characters); 0 for an
// index outside the table.
int GameMgr_SetMotionName(GameMgr* mgr, int index, const char* name);

// The sound device's master volume (0-1).
void GameMgr_SetMasterVolume(GameMgr* mgr, float volume);
// The engine's statistics switch and gamma.
void GameMgr_SetShowStats(GameMgr* mgr, int on);
float GameMgr_GetGamma(const GameMgr* mgr);
int GameMgr_ApplyGamma(GameMgr* mgr, float gamma);
// One intro slide: registered with the engine and drawn whole and centred in
// a cleared frame; GameMgr_DropSlide takes it out of the engine again and
// destroys it. A failed draw only adds an error-log entry.
void GameMgr_ShowSlide(GameMgr* mgr, veBitmap* slide);
void GameMgr_DropSlide(GameMgr* mgr, veBitmap** slide);
