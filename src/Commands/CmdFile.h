#pragma once
// Command files: the text files under "comandos\" that the level's triggers
// name. CmdFile_Run reads one, cuts it into lines, sets the event variables,
// resets the recipients and runs the lines with their IF COND / ELSE / ENDIF
// blocks; every other line is an action line of commands joined by ACCI,
// each carried out by the dispatcher (Cmd_Execute).
//
// Runs on the server side only: on an online client nothing runs. A run is
// not re-entrant (one line table for the program): a run asked for while
// one is under way is refused with an error-log entry, so code that
// commands can reach defers its files while CmdFile_Running is set.
#include <cstddef>
#include <cstdint>

struct Element;
struct ServerApi;

constexpr int kCmdLineEntries = 255;          // entries 1-255; 0 is never used
constexpr int kCmdKeptLines = 254;            // the entry after the last holds "fin"
constexpr size_t kCmdLineSize = 256;          // 255 characters and the terminator
constexpr size_t kCmdReadBufferSize = 16384;
constexpr size_t kCmdReadBytes = 16382;       // the text always ends in two zero bytes
// The longest name with its extension, so that "comandos\" and it fit 63.
constexpr size_t kCmdFileNameMax = 54;

struct CmdFileGlobals {
    char lines[kCmdLineEntries + 1][kCmdLineSize]{};
    // 1 from the split of a file until its lines have run.
    int32_t running = 0;
    uint8_t buffer[kCmdReadBufferSize]{};
};
extern CmdFileGlobals CmdFiles;

// Runs "comandos\<name>" for the event player and a second element (either
// may be null). Returns the file's event result (1 or 0); 1 when there was
// nothing to run (null or empty name, an online client, a run under way);
// 0 when the file does not exist, after telling client slot 0. An empty
// file, and a block without its ENDIF, are critical errors.
int CmdFile_Run(const char* name, ServerApi* api, Element* player, Element* second);
// Splits a zero-terminated text into the line table.
void CmdFile_LoadLines(const char* text);
// Runs the line table; name only names the file in the critical error.
int CmdFile_ExecuteLines(ServerApi* api, Element* player, const char* name);
// The entry that closes the block around start (an ENDIF, or an ELSE when
// elseCounts), skipping nested blocks; 0 when "fin" or the table's end comes
// first.
int CmdFile_FindBlockEnd(int start, int elseCounts);
// Remove leading / trailing white space in place; null is left alone.
void CmdFile_TrimLeft(char* text);
void CmdFile_TrimRight(char* text);
// One action line: its commands in order; an unknown word skips the rest.
void Cmd_ExecuteActions(ServerApi* api, Element* player, const char* line);
