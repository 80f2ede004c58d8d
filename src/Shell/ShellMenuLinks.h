#pragma once
// What the player menu reaches of the game: the menu's user options. Its
// table of game links (Shell/UiGame.h) is filled with the shell's other
// interface links (Shell/ShellUi.h).

// Copies the menu's user rows (1-10, as the ini gave them) into the player
// control's option table, where a chosen option's command file is run by
// the row number the menu sends; row 0, the menu's title, is no option.
// Call it after the game settings were read and before the host starts.
void Shell_LinkPlayerMenu(void);

// A host about to start a level: Escape waits again for that level's first
// frames (every level load also starts the count over).
void Shell_ResetMenuReady(void);

// The shell's part of every level load's resets: the start-up banner shows
// again for the new level's first seconds; then the command language's
// per-level resets for the screen size.
void Shell_ResetForLevel(int screenWidth, int screenHeight);
