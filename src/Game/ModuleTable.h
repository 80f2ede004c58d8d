#pragma once
// The program's module table: every module's section of the table the engine
// is created with (Engine/ModuleTable.h), filled by the modules themselves.
// The game side links every module above the engine, so it is the one place
// that can name them all.
#include "Engine/ModuleTable.h"

// Clears the table, then has each module fill its own section. A module that
// gains entries adds its fill call here.
void Game_FillModuleTable(veModuleTable* table);
