#pragma once
// Sound channel commands: sonido_fx and sonido_fondo.
// The dispatcher calls each handler at its table row; every handler does
// nothing until its command lands.

struct CmdContext;

void CmdRow_SoundFx(const CmdContext& c);
void CmdRow_BackgroundSound(const CmdContext& c);
