#pragma once
// What the level command language sets for the program shell.

// A program that a command asks to start when the program ends in order
// (Calvid_Exit); empty or "nada" for none. Windows-1252.
extern char ProgramToRun[260];
