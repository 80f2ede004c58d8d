#pragma once
// Command timers and explosions: tem1 and fx_explosion.
// The dispatcher calls each handler at its table row; every handler does
// nothing until its command lands.

struct CmdContext;

void CmdRow_FxExplosion(const CmdContext& c);
void CmdRow_StartTimer(const CmdContext& c);
