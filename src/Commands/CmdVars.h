#pragma once
// The script variables of the level command language: the 200 named text
// variables, the per-player texts of an online game, the level-start reset,
// the event variables set before every command file runs, the conditions of
// "IF COND" lines and the %NAME% substitution of command arguments.
//
// All values are texts of at most 63 characters; numeric tests read a
// text's leading integer (Cmd_ReadInt). Names are compared without regard
// to case and cut to 63 characters alike when set and when read, so a long
// name always finds what it stored.
//
// One thread; every function here may run inside a command file.
#include <cstddef>
#include <cstdint>

struct Element;
struct ServerApi;

constexpr int kVarSlots = 200;              // slots 1-200, no slot 0
constexpr size_t kVarTextSize = 64;         // 63 characters and the terminator
constexpr int kOnlinePlayerRecords = 16;    // player indices 0-15
constexpr int kOnlinePlayerTexts = 11;
constexpr int kOnlineScoreText = 1;         // PUNTUACION
constexpr int kOnlineMoneyText = 2;         // DINERO
constexpr int kOnlineAnswerText = 3;        // a typed input answer; empty at level start
constexpr int kPredefinedVars = 20;         // the -variable pairs
constexpr size_t kCmdTextSize = 256;        // 255 characters and the terminator
constexpr size_t kDisplayNumberSize = 16;
constexpr int kTeamNameRows = 8;            // rows 1-8
// A value that names itself would be substituted for ever: the substitution
// stops after this many replacements.
constexpr int kMaxSubstitutions = 64;

struct VarSlot {
    char name[kVarTextSize];
    char value[kVarTextSize];
};

struct VarTableRecord {
    VarSlot slots[kVarSlots + 1];           // slot 0 is never used
    int32_t count;                          // names taken
    // A hash of each taken slot's case-folded name: a lookup compares the
    // names of matching keys only, instead of folding all 200 names.
    uint32_t keys[kVarSlots + 1];
};

struct OnlinePlayerVarsRecord {
    char texts[kOnlinePlayerTexts][kVarTextSize];
};

struct PredefinedVar {
    char name[kVarTextSize];
    char value[kVarTextSize];
};

// The module's state in one record, so that a test starts afresh with one
// assignment (CmdVars = CmdVarsGlobals{}).
struct CmdVarsGlobals {
    VarTableRecord table{};
    OnlinePlayerVarsRecord online[kOnlinePlayerRecords]{};
    // Display texts kept in step with PUNTUACION and DINERO of player 0
    // ("%06d"), mirrored into the head-up display's counters.
    char scoreText[kDisplayNumberSize] = "000000";
    char moneyText[kDisplayNumberSize] = "000000";
    char bestScoreText[kDisplayNumberSize] = "000000";
    // What a saved game or the carry-over settings hand the next level
    // start; "NOHAY" when nothing is carried.
    char carriedScore[kVarTextSize] = "NOHAY";
    char carriedMoney[kVarTextSize] = "NOHAY";
    // Set when the level was entered through CARGAR_NIVEL: the level start
    // keeps PUNTUACION and DINERO.
    int32_t levelChangeMark = 0;
    // The -variable pairs of the command line, applied at every level start.
    PredefinedVar predefined[kPredefinedVars]{};
    // The screen size the last level start received.
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    // The level's team names, rows 1-8, for EVENTO_NOM_EQUIPO_ONLINE; empty
    // until a reader fills them.
    char teamNames[kTeamNameRows + 1][kVarTextSize]{};
};
extern CmdVarsGlobals CmdVars;

// The side the command language runs on: an online game at all, and the
// server of one.
bool Cmd_Online(void);
bool Cmd_OnlineServer(void);
// The player index of an element: its character number (0-15) in an online
// game on the server, 0 in every other case and for none.
int Cmd_PlayerIndex(const Element* player);

// The leading integer of a text: leading white space, a sign, digits;
// saturated to 32 bits; 0 for a text without leading digits or null.
int32_t Cmd_ReadInt(const char* text);

// Sets a variable; the value is cut to 63 characters (the caller's text is
// left as it is). A full table drops a new name without a message. An
// index outside 0-15 stores no per-player text.
void Var_Set(const char* name, int index, const char* value);
// The variable's value into out (kVarTextSize bytes) and its integer; "0"
// for a name never set. Names holding ".act" count the inventory entries of
// player index that hold that object.
int Var_Get(char* out, int index, const char* name);
// The level-start reset, before the level's configuration is read.
void Var_ResetForLevel(int width, int height);
// The names of the online teams A-H (rows 1-8) in the interface language,
// which EVENTO_NOM_EQUIPO_ONLINE reads; no level entity renames them.
void Cmd_SetDefaultTeamNames(void);
// The per-level reset of the object names.
void Inventory_ClearObjectNames(void);

// The event variables of a command file run, with index 0. player and
// second may be null; api may be null (no game time).
void CmdFile_SetEventVariables(ServerApi* api, const Element* player, const Element* second);

// The text of an "IF COND" line after its keyword: 1 true, 0 false.
int Cmd_EvalConditions(const char* text);
// One condition NAME=VALUE, NAME!VALUE, NAME>VALUE or NAME<VALUE.
int Cmd_EvalCondition(const char* text);

// Replaces every %NAME% pair of text, at most kMaxSubstitutions times; the
// result (cut to 255 characters) goes to out, kCmdTextSize bytes. text and
// out may not overlap.
void Cmd_SubstituteVariables(const char* text, int index, char* out);
// Replaces the first pair: 1, or -1 when the text has no complete pair
// (out is then a copy of text). out holds kCmdTextSize bytes.
int Cmd_SubstituteOne(const char* text, char* out, int index);
// The characters of text from index from (inclusive) up to index to
// (exclusive) or its end, into out of outSize bytes (always terminated).
void Cmd_CopyRange(const char* text, char* out, size_t outSize, int from, int to);
// The 0-based position of the first needle in text; 0xFFFF when absent (or
// past 0xFFFE).
uint16_t Cmd_FindPos(const char* text, const char* needle);
