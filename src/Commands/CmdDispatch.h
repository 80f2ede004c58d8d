#pragma once
// The command dispatcher: one command word and its arguments, looked up in
// the fixed table of 128 keywords (compared in order, without regard to
// case) and handed to that keyword's handler. Also the recipient list the
// commands act on and the command timer rows that tem1 and tem0 use.
#include <cstddef>
#include <cstdint>

#include "Base/Math.h"

struct Element;
struct ServerApi;
struct veVFile;
struct veWorld;

constexpr int kCmdKeywordCount = 128;
constexpr size_t kCmdWordSize = 32;          // 31 characters and the terminator
constexpr size_t kCmdArgsSize = 256;         // 255 characters and the terminator
constexpr int kRecipientSlots = 8;
constexpr int kCmdTimerRows = 32;            // rows 1-32
constexpr int kScriptTimerRows = 30;         // rows 1-30 belong to tem1 and tem0
constexpr size_t kCmdTimerFileSize = 64;

// A row of the command table.
enum : uint8_t {
    CmdRow_NeedsArgs = 0x1,     // does nothing with empty arguments
    CmdRow_Raw = 0x2,           // arguments as written, no %NAME% substitution
    CmdRow_OnlineOnly = 0x4,    // compared only in an online game
};

// What a handler receives.
struct CmdContext {
    ServerApi* api;
    veWorld* world;
    Element* player;            // the event player, or null
    int index;                  // the event player's index for variables
    const char* word;           // the command word as written
    const char* args;           // substituted unless the row is raw
    // The arguments before substitution: the variable commands substitute
    // them again with each recipient's own index.
    const char* written;
    int queued;                 // 1 for a line a server forwarded, run as sent
};
typedef void (*CmdHandler)(const CmdContext& context);

struct CmdKeyword {
    const char* word;
    uint8_t flags;
    CmdHandler handler;         // every row has one
};
// Rows 1-128 in the order of comparison, at indices 0-127.
extern const CmdKeyword kCmdKeywords[kCmdKeywordCount];

struct CmdTimer {
    int32_t active;
    veFloat fireTime;           // game time
    char file[kCmdTimerFileSize];
    Element* player;
    Element* second;
    // Their stamps (Element_Generation): a row fires only for the elements
    // it was armed for, never for newer ones in their slots.
    uint32_t playerGeneration;
    uint32_t secondGeneration;
};

struct CmdDispatchGlobals {
    // The players commands act on, from the front; a null entry ends it.
    Element* recipients[kRecipientSlots] = {};
    // The selection being built by Cmd_SelectRecipients, with gaps.
    Element* selecting[kRecipientSlots] = {};
    CmdTimer timers[kCmdTimerRows + 1] = {};   // row 0 is never used
};
extern CmdDispatchGlobals CmdDispatch;

// Rebuilds the recipient list from a selection text: "auto" (any case) is
// the event player alone (online player row 1 without one); otherwise the
// words TODOS, INJEVT/EXJEVT, INQEVT/EXQEVT, INJn/EXJn (row 1-8), INPn/EXPn
// (character 1-15), INQn/EXQn (team 1-8), split at blanks and commas, in
// order. Words of 3 characters or fewer and unknown words do nothing.
int Cmd_SelectRecipients(Element* player, const char* words);

// Carries out one command. Returns 0 when, offline, the word is not in the
// table (after telling every client); 1 in every other case. line is the
// caller's writable text.
int Cmd_Execute(ServerApi* api, Element* player, char* line);
// A line the server forwarded: run only when its command is on the queue's
// allow-list, and without %NAME% substitution (the server substituted it
// before it sent it).
int Cmd_ExecuteQueued(ServerApi* api, Element* player, char* line);
// The word at text after any blanks and commas, cut to out (outSize bytes);
// returns where the word ends. Commands and recipient words split alike.
const char* Cmd_CutWord(const char* text, char* out, size_t outSize);
// The file system the commands read and write: the shell's root, or the
// main system when the shell has none (tests, tools).
veVFile* Cmd_FileRoot(void);
// The table row (1-128) of a word as the dispatcher would pick it on the
// current side; 0 for none.
int Cmd_FindKeyword(const char* word);
