#include "Commands/CmdTimers.h"

#include "Commands/CmdDispatch.h"

void CmdRow_FxExplosion(const CmdContext&) {}
void CmdRow_StartTimer(const CmdContext&) {}
