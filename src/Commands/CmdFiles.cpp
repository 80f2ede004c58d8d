#include "Commands/CmdFiles.h"

#include "Commands/CmdDispatch.h"

void CmdRow_FindStringInFile(const CmdContext&) {}
void CmdRow_FileToVar(const CmdContext&) {}
void CmdRow_VarToFile(const CmdContext&) {}
void CmdRow_FileLength(const CmdContext&) {}
void CmdRow_DeleteFile(const CmdContext&) {}
void CmdRow_LoadIniVar(const CmdContext&) {}
void CmdRow_SaveIniVar(const CmdContext&) {}
void CmdRow_EraseIniVar(const CmdContext&) {}
