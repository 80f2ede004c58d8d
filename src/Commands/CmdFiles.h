#pragma once
// The file and ini-variable commands. buscar_cadena_fichero,
// fichero_a_variable, variable_a_fichero, dame_longitud_fichero and
// eliminar_fichero work on files of the program's root file system (names
// relative to the program folder); CARGAVARIABLE, SALVAVARIABLE and
// BORRAVARIABLE keep variables in ini files of the levels folder
// (".\levels\FILE") through the platform's private-profile service.
//
// A file name comes from a level's script and may carry a player's typed
// text through a variable: a name holding "..", a drive or stream ":" or a
// leading "\" or "/" would leave the command's folder, so it is refused
// with an error-log entry and the command does nothing more (the search and
// size commands then report their not-found results). Names are cut to 63
// characters before the check. A section or key of the ini commands that
// holds a control character is refused alike. Reads never take more than
// the 63 characters a variable holds, whatever the file holds.
//
// The ini commands end the program on a failed profile call, with their
// "[ERROR %d] en comando ..." texts; a key that holds an empty value reads
// as an empty variable. One thread, inside a command file; none of these
// runs from a client's queue of forwarded lines.
#include <cstddef>

struct CmdContext;

constexpr size_t kCmdFileNameKept = 63;
constexpr const char* kLevelsFolder = ".\\levels\\";

// buscar_cadena_fichero FILE N TEXT: the 1-based offset of the N-th match
// of TEXT (compared without regard to case; matches may overlap) into
// POS_CADENA_ENCONTRADA, 0 when the file has fewer or cannot be opened. 1.
int Cmd_FindStringInFile(const char* args);
// fichero_a_variable FILE VAR FROM TO: bytes FROM..TO (from 1; TO 0 is the
// end of the file), at most 63, into VAR; empty when the file is missing or
// shorter than FROM. 1.
int Cmd_FileToVariable(const char* args);
// variable_a_fichero VAR FILE: creates or empties FILE and writes the value
// of VAR, or with VAR "todas" one "%d: %s = %s\r\n" line per taken slot. 1.
int Cmd_VariableToFile(const char* args);
// dame_longitud_fichero FILE VAR: the file's size in bytes, "-1" when it
// cannot be opened. 1.
int Cmd_GetFileLength(const char* args);
// eliminar_fichero FILE: deletes the file; a missing one is not reported. 1.
int Cmd_DeleteFile(const char* args);
// CARGAVARIABLE SECTION VAR FILE: VAR from key VAR of the section ("0" when
// the key is missing). 1.
int Cmd_LoadVariable(const char* args);
// SALVAVARIABLE SECTION VAR FILE: the value of VAR as key VAR. 1.
int Cmd_SaveVariable(const char* args);
// BORRAVARIABLE SECTION KEY FILE: removes the key. 1.
int Cmd_DeleteVariable(const char* args);

// The dispatcher's rows 33-40.
void CmdRow_FindStringInFile(const CmdContext& c);
void CmdRow_FileToVar(const CmdContext& c);
void CmdRow_VarToFile(const CmdContext& c);
void CmdRow_FileLength(const CmdContext& c);
void CmdRow_DeleteFile(const CmdContext& c);
void CmdRow_LoadIniVar(const CmdContext& c);
void CmdRow_SaveIniVar(const CmdContext& c);
void CmdRow_EraseIniVar(const CmdContext& c);
