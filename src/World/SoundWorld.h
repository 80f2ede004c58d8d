#pragma once
// The world's answers to positional sound: which leaf holds a point, whether
// something solid lies between two points and whether one leaf sees another.
#include "Engine/ModuleTable.h"

// Fills the sound section of the module table.
void veWorld_FillSoundEntries(veModuleTable* table);
