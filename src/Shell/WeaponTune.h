#pragma once
// The weapon adjustment mode, a tool for level authors: while a level turns
// it on, keys move, turn and scale the current weapon's model, its shot
// origin and its projectile live, and Space writes the values of all four
// weapons to ".\ajustes_armas.ini" as the level's weapon configuration
// sections, ready to be pasted into a level.
//
// Keys: O cycles the sub-mode (weapon position, shot origin, orientation);
// R/E, Y/H, J/V move along z, y, x; L/K scale; Space saves. Each key is read
// by its default code through the player's rebinding (KeyRemap).
#include "Platform/Window.h"
#include "ShellApi/HudTables.h"

constexpr const char* kWeaponTuneFile = ".\\ajustes_armas.ini";

enum : int {
    WeaponTune_Position = 1,
    WeaponTune_ShotOrigin = 2,
    WeaponTune_Orientation = 3,
};
// The sub-mode, WeaponTune_Position at start.
extern int WeaponTuneMode;

// One frame of the mode for the client's current weapon: all weapons and
// endless ammunition while it runs, the keys read only while window has the
// keyboard focus. Does nothing on an online client (a server's peer must
// not change the weapons of a game it joined).
void Weapon_TuneKeys(const HudClient* client, PlatWindow window);
// Writes the values of weapons 1-4 to kWeaponTuneFile in one piece (a
// temporary file and a rename, so an old file is replaced whole). Returns 1,
// or 0 when the file could not be written.
int Weapon_SaveTuning(void);
