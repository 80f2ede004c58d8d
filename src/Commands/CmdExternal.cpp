#include "Commands/CmdExternal.h"

#include "Commands/CmdDispatch.h"

void CmdRow_Exec(const CmdContext&) {}
void CmdRow_ExitGame(const CmdContext&) {}
void CmdRow_ExecProcess(const CmdContext&) {}
void CmdRow_CreateFileWatch(const CmdContext&) {}
void CmdRow_StopFileWatch(const CmdContext&) {}
