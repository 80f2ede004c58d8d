#pragma once
// The effect systems' entry points for the command language's set-piece
// commands (luz0/luz1, cor0/cor1, son0/son1, blq0/blq1, bloque_posicion),
// and the level animation's playback for ani1 and ani0 (CmdPlayback).
// The shell hands them down before every host.
struct CmdFxLinks;

// Fills every entry of links.
void Fx_SetCommandLinks(CmdFxLinks* links);
