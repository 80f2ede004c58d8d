#pragma once
#include <cstdint>

// Hands the game side the command language: the player control's and the
// movers' runners, the variable setter and the per-level reset. The shell
// fills its imports with Commands_FillImports (Shell_FillGameImports) and
// sets the -variable pairs of its command line before every host.
struct GameImports;

// The level-start reset of the command language, for the game manager's
// ResetForLevel link: variables, inventories, object names, command
// timers and file watches.
void Commands_ResetForLevel(int screenWidth, int screenHeight);
// The defaults of the first load of a game (after program start or a new
// game from the menu), for the game manager's FirstLoadDefaults link: the
// team names, which a later level without its own keeps.
void Commands_FirstLoadDefaults(void);
// The -variable pairs, in order; later calls replace the earlier list.
// Names and values are cut to 63 characters; pairs past the 20th are dropped.
void Commands_SetPredefinedVars(const char* const* names, const char* const* values, int count);
// Fills the command language's entries of the game side's imports: the
// player control's RunFile, Execute, SetVariable, stored input answers and
// start element's game control, and the movers' section.
void Commands_FillImports(GameImports* imports);
// Leaves a command file for the player control's next pass, as the
// console's "+name" asks.
void Commands_RequestConsoleFile(const char* name);
