#pragma once
// File and ini-variable commands: buscar_cadena_fichero, fichero_a_variable, variable_a_fichero, dame_longitud_fichero, eliminar_fichero, CARGAVARIABLE, SALVAVARIABLE and BORRAVARIABLE.
// The dispatcher calls each handler at its table row; every handler does
// nothing until its command lands.

struct CmdContext;

void CmdRow_FindStringInFile(const CmdContext& c);
void CmdRow_FileToVar(const CmdContext& c);
void CmdRow_VarToFile(const CmdContext& c);
void CmdRow_FileLength(const CmdContext& c);
void CmdRow_DeleteFile(const CmdContext& c);
void CmdRow_LoadIniVar(const CmdContext& c);
void CmdRow_SaveIniVar(const CmdContext& c);
void CmdRow_EraseIniVar(const CmdContext& c);
