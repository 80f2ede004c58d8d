#pragma once
// CAMBIAR_PARAMETRO: settings of bots, items, lights, coronas, specific actors and the radar changed while the level runs.
// The dispatcher calls each handler at its table row; every handler does
// nothing until its command lands.

struct CmdContext;

void CmdRow_ChangeParameter(const CmdContext& c);
