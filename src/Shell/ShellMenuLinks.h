#pragma once
// The user options of the player menu, handed to the player control.

// Copies the menu's user rows (1-10, as the ini gave them) into the player
// control's option table, where a chosen option's command file is run by
// the row number the menu sends; row 0, the menu's title, is no option.
// Call it after the game settings were read and before the host starts.
void Shell_LinkPlayerMenu(void);
