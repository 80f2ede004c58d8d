#pragma once
// Dialogues: text files "comandos\<name>.dlg" whose lines the client shows
// on screen (dial), optionally with up to four answers, each a command file
// that the game control runs when the player presses the digit key 1-4
// (opci, offline only).
//
// A dialogue file is outside data: at most 8,190 bytes are read, each line
// keeps at most 255 characters and at most 128 lines are kept, so no file
// can overrun the table. Names stay inside "comandos\": a name with "..",
// ":" or a leading separator loads nothing.
#include <cstddef>
#include <cstdint>

struct CmdContext;

constexpr int kDialogueLines = 128;              // lines 1-128
constexpr size_t kDialogueLineSize = 256;        // 255 characters and the terminator
constexpr size_t kDialogueBufferSize = 8192;
constexpr size_t kDialogueReadBytes = 8190;      // the text always ends in two zero bytes

struct DialogueLinesRecord {
    char lines[kDialogueLines + 1][kDialogueLineSize]{};   // line 0 is never used
    uint8_t count = 0;
    // Set while the client shows lines 1..count; choosing an option clears it.
    uint8_t shown = 0;
};
extern DialogueLinesRecord Dialogues;

// Loads "comandos\<name>" (".dlg" added unless the name holds ".dlg" or
// ".DLG"; in the enciphered mode "<name>.dlg.enc", deciphered keyed by the
// ".dlg" name). A file that cannot be opened is the critical error of its
// mode. An empty name does nothing; an empty file keeps the shown flag.
void Dialogue_Load(const char* name);
// Splits length bytes of text into the table as command files are split
// (a carriage return ends a line, tabs and line feeds vanish, lines are
// trimmed, empty lines and lines starting with "'" or ";" skipped); keeps
// at most 128. Lines after the count keep their old text. Returns the count.
int Dialogue_SplitLines(const char* text, size_t length);

// The dispatcher's rows: dial DIALOGUE and opci DIALOGUE O1 O2 O3 O4.
void CmdRow_Dialogue(const CmdContext& c);
void CmdRow_DialogueOptions(const CmdContext& c);
