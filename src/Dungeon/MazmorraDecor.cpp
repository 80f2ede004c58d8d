// Level decorations: not placed yet.
#include "Dungeon/Mazmorra.h"

void Mazmorra_DecorateRooms(MazmorraState*) {}
void Mazmorra_CorridorLamps(MazmorraState*) {}
void Mazmorra_PlaceDecorations(MazmorraState*) {}
