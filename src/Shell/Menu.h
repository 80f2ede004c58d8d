#pragma once
// The player menu and its key bindings. Until they land: a menu that never
// opens and bindings that are not kept.
struct Menu;

// Builds the player menu for this pass. Returns 1 or 0.
int Gmenu_Create(void);
// Draws the open menu.
void Menu_Draw(Menu* menu);
// Writes the key bindings file. Returns 1 or 0.
int Keys_Save(void);
