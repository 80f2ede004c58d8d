#pragma once
// External programs, file-watch processes and leaving the game: EXEC,
// SALIRJUEGO, exec_proceso, crear_procfich and desactivar_procfich. The
// commands only record requests in the game control's record (GameCtl);
// the game control and the client's move sampling carry them out frame by
// frame, and the shell's orderly exit starts the program SALIRJUEGO names.
//
// Programs always start from an argument vector through the platform layer,
// never through a shell, so no character of a script's text can chain a
// second command. exec_proceso hands a document (an existing file of the
// program's folder that is no Windows program kind) to the desktop's
// opener, as the Windows shell's "open" does. On an online server
// exec_proceso starts nothing: its fields are substituted, and a remote
// player's typed answer can reach them through a variable. File names that scripts give stay inside the
// program's folder: relative, without "..", ":" or a leading separator.
//
// A level's scripts are data from whoever made the level, so by default
// nothing they name is started: EXEC and exec_proceso keep their states and
// waits (the game still minimises, waits and comes back) and leave a log
// line instead, and exec_proceso reports a refused start. Only the setting
// "programas_externos" = "si" of ".\zorvane3d.ini" (which no command can
// write) lets them start programs. SALIRJUEGO's after-exit command line is
// kept only when it restarts this program, unless the setting allows any.
struct CmdContext;
struct ServerApi;

// The dispatcher's rows.
void CmdRow_Exec(const CmdContext& c);
void CmdRow_ExitGame(const CmdContext& c);
void CmdRow_ExecProcess(const CmdContext& c);
void CmdRow_CreateFileWatch(const CmdContext& c);
void CmdRow_StopFileWatch(const CmdContext& c);

// exec_proceso FILE PARAMETERS SHOW PAUSE AFTERFILE WAIT WINDOW.
void Cmd_ExecProcess(const char* args, ServerApi* api);
// crear_procfich N TRIGGER FILE DELETE REPEAT / desactivar_procfich N.
void Cmd_CreateFileWatch(const char* args);
void Cmd_StopFileWatch(const char* args);
// The level start: every file-watch row off, and no test scheduled.
void Cmd_ResetFileWatches(void);

// Starts the words of a line (double quotes group blanks) as an argument
// vector, so no shell ever sees the text; a first word naming this program
// by its Windows name runs the running executable. show is the Windows show
// command a level gives (Plat_StartProgramShown: 0 starts it hidden, with
// nothing of it on the game's terminal). 1 when started.
int Cmd_StartProgramLine(const char* line, int show = 1);
// Whether the scripts may start other programs: the imports' entry
// gameControl.ProgramsAllowed when set, else the setting above (read afresh each time; starts are rare).
bool Cmd_ProgramsAllowed(void);
// Whether a name that a script gives is one of the program's own files (the
// program, its driver, its settings): those are never written or deleted.
bool Cmd_ProgramFile(const char* name);
