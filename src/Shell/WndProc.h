#pragma once
// The procedure of the program's one window and the mouse look.
//
// Calvid_WndProc runs only inside the message pumps of Calvid_Main, between
// frames: it tells the driver about moves and focus, clips the cursor while
// the program is active, turns a display change of a windowed mode into a
// restart, swallows system commands, hands keys and mouse buttons to the
// player menu and carries out its actions (new host, quit), and runs the hot
// keys (four views, key C, the player's light, the crosshair, screenshots and
// the console). Calvid_MouseLook runs once per frame.
#include <cstddef>
#include <cstdint>

#include "Platform/Window.h"

struct Console;

// The window procedure's globals, in one record a test resets with one
// assignment.
struct WndProcGlobals {
    // Set while the program is active and the cursor is clipped to the
    // window. The mouse look recentres the cursor only while it is set.
    int CursorClipped = 1;
    // The screenshot sound's definition id, 0 until first loaded.
    int ScreenshotSound = 0;
};
extern WndProcGlobals WndProcVars;

// What the window procedure drives in the console, the player menu, the key
// bindings, the head-up display and the sound device, handed over once at
// start-up (ShellUi_InstallLinks). The menu's key entry and the console's
// are required; the others are optional, with what happens without them
// given at each. Until links are handed over (the shell's own tests) every
// entry counts as missing: the menu answers action 1 (nothing to do) and
// the console counts as closed. The console entries are called only with a
// console.
struct WndProcLinks {
    // Required. Gmenu_HandleKey: the action code for a key data word and a
    // key code.
    int (*MenuHandleKey)(intptr_t keyData, uintptr_t virtualKey);
    // Optional: the text of the player menu's player-name field; null or
    // empty keeps the name already in HostSetup, as does a missing entry.
    const char* (*MenuPlayerName)(void);
    // Optional. KeyRemap: the key the player chose for a default key code
    // (0-255). Missing: the hot keys are the default keys.
    int (*RemapKey)(int defaultCode);
    // Required, the five console entries.
    int (*ConsoleIsOpen)(Console* console);
    void (*ConsoleSetOpen)(Console* console, int open);
    // Empties the text: first, write, line length and lines shown set to 0.
    void (*ConsoleClear)(Console* console);
    // Console_KeyInput.
    void (*ConsoleKeyInput)(Console* console, int code, int typed);
    // Console_Printf with "%s": the text is printed as it is.
    void (*ConsolePrint)(Console* console, const char* text);
    // Optional: switches the head-up display's crosshair on or off. Missing:
    // key F only counts as the Enter it sends.
    void (*HudToggleCrosshair)(void);
    // Optional, as a pair: veSound_ReadDef on ShellSound (the definition id,
    // 0 when the file cannot be read) and veSound_StartDef at full volume.
    // Missing: screenshots are taken without their sound.
    int (*SoundLoad)(const char* fileName);
    void (*SoundPlay)(int soundId);
};
// Takes a copy of the links: 1 when taken. A table without a required entry
// or with half the sound pair is refused whole (one error-log entry per
// fault, naming the entry), as is a null one: 0, the links in use unchanged.
int WndProc_SetLinks(const WndProcLinks* links);
// Test hooks: the links in use, and an unchecked hand-over so that a test
// stands in for single entries and leaves the others missing (null: none,
// the state at start).
WndProcLinks WndProc_GetLinks(void);
void WndProc_SetTestLinks(const WndProcLinks* links);

// Returns as stated per message; messages it does not handle get the
// default window procedure's result.
intptr_t Calvid_WndProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Once per frame, before the host's frame: shows a question the level's
// commands asked (ConsoleNoticeState 1) and makes the new host of a level
// change (HostRecreateRequested), as the next message would, so that a
// request made with no input (a timer, a trigger, a script) is acted on in
// the next frame.
void Calvid_TakeFrameRequests(void);

// Once per frame, while the window has the keyboard focus: stores the cursor
// in MouseX/MouseY and, while MouseLookEnabled is set, turns its distance
// from the centre of a width x height client area into MouseTurnX/MouseTurnY
// and, while CursorClipped is set, puts it back on the centre. A failed
// coordinate conversion adds an error-log entry and changes nothing more.
void Calvid_MouseLook(PlatWindow window, int width, int height);

// The first free screenshot number: "capturas\pantalla_%03d.bmp" for N from
// 0 to 998 is free when the file-system root does not hold it and, with an
// OpenGL driver, the ".tga" of that number does not exist either. Writes the
// two names of that number (either buffer may be null) and returns N; -1
// when all 999 are taken.
int Calvid_FindScreenshotName(char* bmpName, size_t bmpSize, char* tgaName, size_t tgaSize);
