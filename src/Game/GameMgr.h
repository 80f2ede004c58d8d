#pragma once
// The game manager: the main window, the engine, the sound device, the
// console and the current level. It owns the main window and the engine
// object (which owns the bound render driver); the frame bracket, gamma and
// statistics go through the engine. No level is loaded yet, and there is no
// sound device, camera or console to own.
#include <cstdint>

#include "Game/GameGlobals.h"
#include "Platform/Window.h"

struct veEngine;
struct veSoundDevice;
struct veWorld;
struct veCamera;
struct veBitmap;
struct Console;

constexpr int kGameMgrWindowWidth = 570;
constexpr int kGameMgrWindowHeight = 440;

struct GameMgr {
    veEngine* engine;
    veSoundDevice* soundDevice;   // null when no device was found
    Console* console;             // renewed by GameMgr_SetDriverMode
    PlatWindow window;
    int frameOpen;                // set by the shell after a frame start, cleared after its end
    veWorld* world;               // null while no level is loaded
    uint32_t screenSize;          // width in the high 16 bits, height in the low 16
    veCamera* camera;
    int farClip;                  // a frame start clears the screen while set
    float gamma;
    int showStats;
};

// Creates the window (client 570 x 440, caption applicationTitle) and the
// engine for the current directory, which lists the render drivers of its
// driver table found there. Null on any failure.
GameMgr* GameMgr_Create(void* instance, const char* applicationTitle);
// Frees everything the game manager owns (the engine stops and unloads its
// driver) and clears *mgr.
void GameMgr_Destroy(GameMgr** mgr);
// Effect pool, effect manager and procedural textures; the step is clamped
// to 0.001-0.1 s. Returns 0 on failure.
int GameMgr_Frame(GameMgr* mgr, float step);
// Frees the camera and the console before a driver or mode change.
void GameMgr_FreeView(GameMgr* mgr);
// Adopts the screen size (limited to 320-8000 by 200-8000) and creates the
// camera and the console for it. Returns 0 on failure.
int GameMgr_SetDriverMode(GameMgr* mgr, int width, int height);
// Ends an open frame, clears the screen in a frame of its own (drawing the
// bitmap or the text when given) and ends it; a frame that was open is
// begun again, so the frame loop's bracket stays balanced and the
// frame-open flag is left alone. Returns 0 on failure.
int GameMgr_ClearBackground(GameMgr* mgr, int site, veBitmap* bitmap, const char* text, int x, int y);
// Frees the current level.
void GameMgr_FreeWorld(GameMgr* mgr);
// Sizes the window's client area and centres it on the desktop.
void GameMgr_PlaceWindow(PlatWindow window, int width, int height);

// The engine's frame bracket: start (clearing the screen when clear is set)
// and finish. The frame-open flag is the caller's. Return 0 on failure.
int GameMgr_BeginFrame(GameMgr* mgr, int clear);
int GameMgr_EndFrame(GameMgr* mgr);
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
