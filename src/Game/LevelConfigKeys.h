#pragma once
// The level's key commands: each TeclaComandos entity binds a key to a
// command file in the next free row of the player control's key-command
// table (Game/PlayerControl.h). The rows are set free only at the first
// level of a game, so a later level adds its keys after those of the
// levels before it. Runs in the level load, one thread.
struct veWorld;

// Never fails: 1. An entity that finds no free row is ignored; one whose
// key name is blank (or whose file is blank) leaves its row free.
int Cfg_ReadTeclaComandos(veWorld* world);
