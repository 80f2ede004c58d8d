#pragma once
// The variable and string commands: pone, poni, ope+, ope-, ope*, ope/,
// pona, opec, buscar_cadena and copiar_sub_cadena. They compute with the
// script variables (CmdVars.h); numbers are the leading integers of the
// values, written back with "%i" and kept within 32 bits (a sum or product
// that leaves them stops at its end instead of wrapping).
//
// pone, poni and the four ope commands act on each recipient in turn with
// the recipient's own player index, so that on an online server PUNTUACION
// and DINERO are set per player; for those two names the server also sends
// each recipient's client the line "PONE NAME=VALUE", and for every other
// name the command ends after the first recipient. Offline, or with no
// recipient at all, they run once with the event player's index. One
// thread, inside a command file or a forwarded line.
#include <cstddef>
#include <cstdint>

struct CmdContext;

// The search commands' result variable.
constexpr const char* kFoundPositionVar = "POS_CADENA_ENCONTRADA";
// pona numjug draws online player numbers until one is in use; a game with
// none stops after this many draws and leaves numjug as it was.
constexpr int kPlayerDrawLimit = 256;

// pona NAME=N: NAME gets a random whole number 1..N ("0" when N is 0 or
// below). In an online game the name numjug draws a used online player row
// 1..8 instead. 1.
int Cmd_SetRandom(const char* args, int index);
// buscar_cadena VAR N TEXT: the 1-based position of the N-th (overlapping)
// occurrence of TEXT in VAR into POS_CADENA_ENCONTRADA, 0 when there are
// fewer. 1.
// The arguments of the text searches, "FIRST N TEXT": FIRST cut to
// firstSize, N (at least 1) into wanted, and TEXT (kVarTextSize bytes) from
// after the blank or comma that ended N up to a comma. false when one of
// them is missing or TEXT is empty.
bool Cmd_ReadSearchArgs(const char* args, char* first, size_t firstSize, int* wanted, char* text);
int Cmd_FindString(const char* args);
// copiar_sub_cadena SOURCE TARGET FROM TO: characters FROM..TO (from 1,
// both included) of SOURCE into TARGET. 1.
int Cmd_CopySubstring(const char* args);

// The dispatcher's rows 1-8, 31 and 32.
void CmdRow_SetVar(const CmdContext& c);
void CmdRow_SetVarFromVar(const CmdContext& c);
void CmdRow_OpeAdd(const CmdContext& c);
void CmdRow_OpeSub(const CmdContext& c);
void CmdRow_OpeMul(const CmdContext& c);
void CmdRow_OpeDiv(const CmdContext& c);
void CmdRow_SetRandom(const CmdContext& c);
void CmdRow_Append(const CmdContext& c);
void CmdRow_FindString(const CmdContext& c);
void CmdRow_CopySubString(const CmdContext& c);
