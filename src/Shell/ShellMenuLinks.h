#pragma once
// What the player menu and the console reach of the game: the menu's user
// options, the local player's number and the console's flying switches.

// Copies the menu's user rows (1-10, as the ini gave them) into the player
// control's option table, where a chosen option's command file is run by
// the row number the menu sends; row 0, the menu's title, is no option.
// Also links the menu's local player number and the console's VOLAR/FLY and
// NOCLIP to the game. Call it after the game settings were read and before
// the host starts.
void Shell_LinkPlayerMenu(void);
