#pragma once
// The maze and dungeon generator, as the driver dialog's two generator
// buttons start it. The generator itself is not here yet: a run writes
// nothing and returns at once.

enum : int {
    Mazmorra_Maze = 1,     // a maze from ".\mazmorra.ini"
    Mazmorra_Dungeon = 2,  // a dungeon from the dungeon design tool's export
};

// Writes the level source "levels\mazmorra.map" of the given kind and shows
// its result message; returns when done.
void Mazmorra_Generate(int kind);
// How many runs were asked for in this process (tests).
int Mazmorra_RunCount(void);
