#pragma once
// Variable and string commands: pone, poni, ope+, ope-, ope*, ope/, pona, opec, buscar_cadena and copiar_sub_cadena.
// The dispatcher calls each handler at its table row; every handler does
// nothing until its command lands.

struct CmdContext;

void CmdRow_SetVar(const CmdContext& c);
void CmdRow_SetVarIndexed(const CmdContext& c);
void CmdRow_OpeAdd(const CmdContext& c);
void CmdRow_OpeSub(const CmdContext& c);
void CmdRow_OpeMul(const CmdContext& c);
void CmdRow_OpeDiv(const CmdContext& c);
void CmdRow_SetVarFromVar(const CmdContext& c);
void CmdRow_OpeCompare(const CmdContext& c);
void CmdRow_FindString(const CmdContext& c);
void CmdRow_CopySubString(const CmdContext& c);
