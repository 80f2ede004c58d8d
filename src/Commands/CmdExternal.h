#pragma once
// External programs, file-watch processes and leaving the game: EXEC, SALIRJUEGO, exec_proceso, crear_procfich and desactivar_procfich.
// The dispatcher calls each handler at its table row; every handler does
// nothing until its command lands.

struct CmdContext;

void CmdRow_Exec(const CmdContext& c);
void CmdRow_ExitGame(const CmdContext& c);
void CmdRow_ExecProcess(const CmdContext& c);
void CmdRow_CreateFileWatch(const CmdContext& c);
void CmdRow_StopFileWatch(const CmdContext& c);
