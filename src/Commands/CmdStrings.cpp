#include "Commands/CmdStrings.h"

#include "Commands/CmdDispatch.h"

void CmdRow_SetVar(const CmdContext&) {}
void CmdRow_SetVarIndexed(const CmdContext&) {}
void CmdRow_OpeAdd(const CmdContext&) {}
void CmdRow_OpeSub(const CmdContext&) {}
void CmdRow_OpeMul(const CmdContext&) {}
void CmdRow_OpeDiv(const CmdContext&) {}
void CmdRow_SetVarFromVar(const CmdContext&) {}
void CmdRow_OpeCompare(const CmdContext&) {}
void CmdRow_FindString(const CmdContext&) {}
void CmdRow_CopySubString(const CmdContext&) {}
