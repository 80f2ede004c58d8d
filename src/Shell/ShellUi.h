#pragma once
// The links of the shell's interface modules, filled in one place: what the
// console hands on, what the console and the player menu need of the game
// side, the sound library the interface sounds play through, and what the
// window procedure drives in the console, the player menu, the key bindings,
// the head-up display and the sound device. Each section is its module's
// table, where each entry says whether it is required.
#include "Shell/Console.h"
#include "Shell/UiGame.h"
#include "Shell/UiSound.h"
#include "Shell/WndProc.h"

struct ShellUiLinks {
    ConsoleLinks console;
    UiGameLinks game;
    UiSoundLinks sound;
    WndProcLinks window;
};

// Fills every entry the program has; each section passes its module's
// setter. The entries read the shell's state of the moment (ShellVars, the
// host, the head-up display's layout), so one filling serves every pass.
void ShellUi_FillLinks(ShellUiLinks* links);
// Fills the links and hands each module its section; a refused section is a
// critical error. Run once at start-up, before the first pass.
void ShellUi_InstallLinks(void);
