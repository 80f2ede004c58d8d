// The variable and string commands.
#include "Commands/CmdStrings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Base/Text.h"
#include "Commands/CmdArgs.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdRecipients.h"
#include "Commands/CmdVars.h"
#include "Game/Element.h"
#include "Game/Server.h"

namespace {

constexpr size_t kNameKept = kVarTextSize - 1;
constexpr size_t kNumberKept = 5;
constexpr size_t kRandomKept = 7;
constexpr int kRandomRange = 32768;          // a draw is 0-32767
constexpr int kOnlinePlayerRows = 8;
constexpr const char* kPlayerDrawName = "numjug";

enum class Operation { Add, Subtract, Multiply, Divide };

bool IsDelimiter(char c) { return c == ' ' || c == ','; }

const char* SkipDelimiters(const char* p)
{
    while (IsDelimiter(*p))
        ++p;
    return p;
}

// The shared sequence of the standard library that the other random
// choices of the game draw from.
int RandomDraw() { return std::rand() & 0x7FFF; }

int32_t Saturate(int64_t value)
{
    return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value);
}

bool IsPerPlayer(const char* name)
{
    return veStr_ICompare(name, "PUNTUACION") == 0 || veStr_ICompare(name, "DINERO") == 0;
}

// NAME=VALUE: the name before the first "=", the value after it, each cut
// to 63 characters; false when either is empty.
bool SplitAssignment(const char* text, char (&name)[kVarTextSize], char (&value)[kVarTextSize])
{
    text = SkipDelimiters(text);
    const char* equals = std::strchr(text, '=');
    if (!equals)
        return false;
    veStr_CopyN(name, sizeof name, text, static_cast<size_t>(equals - text));
    veStr_Copy(value, sizeof value, equals + 1);
    return name[0] && value[0];
}

// Stores the value for one recipient. On an online server PUNTUACION and
// DINERO live per player and are mirrored by the player's client, which
// gets the value first; the result says whether the command goes on to the
// next recipient (only for those two names).
bool Store(const CmdContext& c, Element* recipient, int index, const char* name, const char* value)
{
    const bool perPlayer = Cmd_OnlineServer() && IsPerPlayer(name);
    if (perPlayer) {
        char line[kCmdTextSize];
        veStr_Format(line, sizeof line, "%s=%s", name, value);
        Cmd_ForwardToClients(c.api, "PONE", recipient, CmdForward_EventPlayer, line);
    }
    Var_Set(name, index, value);
    return perPlayer;
}

// Runs each (recipient, index, arguments) for the recipients of a variable
// command while it returns true. The arguments are substituted with the
// recipient's own index: a %PUNTUACION% reads that player's score. A line a
// server forwarded was substituted there and runs as sent.
template <typename Each>
void EachVariableRecipient(const CmdContext& c, Each&& each)
{
    char text[kCmdTextSize];
    auto argumentsFor = [&](int index) -> const char* {
        if (c.queued || !c.written || !std::strchr(c.written, '%'))
            return c.args;
        Cmd_SubstituteVariables(c.written, index, text);
        return text;
    };
    // Offline every index is 0 and only the first recipient counts; the
    // variables do not need a player, so a command with nobody to act on
    // still sets them.
    if (!Cmd_Online() || !CmdDispatch.recipients[0]) {
        Element* only = Cmd_Online() ? c.player : CmdDispatch.recipients[0];
        each(only, c.index, argumentsFor(c.index));
        return;
    }
    for (Element* recipient : CmdDispatch.recipients) {
        if (!recipient)
            return;
        const int index = Cmd_PlayerIndex(recipient);
        if (!each(recipient, index, argumentsFor(index)))
            return;
    }
}

void Assign(const CmdContext& c, bool fromVariable)
{
    EachVariableRecipient(c, [&](Element* recipient, int index, const char* text) {
        char name[kVarTextSize], value[kVarTextSize];
        if (!SplitAssignment(text, name, value))
            return true;
        if (fromVariable) {
            char other[kVarTextSize];
            veStr_Copy(other, sizeof other, value);
            Var_Get(value, index, other);
        }
        return Store(c, recipient, index, name, value);
    });
}

void Operate(const CmdContext& c, Operation operation)
{
    EachVariableRecipient(c, [&](Element* recipient, int index, const char* text) {
        const CmdTokens t(text, 2, kNameKept);
        if (t.count < 2)
            return true;
        char current[kVarTextSize];
        const int64_t a = Var_Get(current, index, t.text[0]);
        const int64_t b = Cmd_ReadInt(t.text[1]);
        int64_t result = 0;
        switch (operation) {
        case Operation::Add: result = a + b; break;
        case Operation::Subtract: result = a - b; break;
        case Operation::Multiply: result = a * b; break;
        case Operation::Divide: result = b == 0 ? 0 : a / b; break;
        }
        char value[kVarTextSize];
        veStr_Format(value, sizeof value, "%i", Saturate(result));
        return Store(c, recipient, index, t.text[0], value);
    });
}

bool OnlineRowUsed(int row)
{
    if (!CurrentServer || row < 1 || row > kOnlinePlayerRows)
        return false;
    const ClientSlot& slot = CurrentServer->slots[row - 1];
    return slot.active && slot.player;
}

} // namespace

int Cmd_SetRandom(const char* args, int index)
{
    char name[kVarTextSize], limit[kVarTextSize];
    if (!args || !SplitAssignment(args, name, limit))
        return 1;
    char value[kVarTextSize];
    if (Cmd_Online() && veStr_ICompare(name, kPlayerDrawName) == 0) {
        for (int draw = 0; draw < kPlayerDrawLimit; ++draw) {
            const int row = RandomDraw() * kOnlinePlayerRows / kRandomRange + 1;
            if (OnlineRowUsed(row)) {
                veStr_Format(value, sizeof value, "%i", row);
                Var_Set(kPlayerDrawName, index, value);
                return 1;
            }
        }
        return 1;
    }
    char kept[kRandomKept + 1];
    veStr_Copy(kept, sizeof kept, limit);
    // Seven digits times a 15-bit draw needs more than 32 bits.
    const int64_t n = Cmd_ReadInt(kept);
    const int64_t drawn = n <= 0 ? 0 : n * RandomDraw() / kRandomRange + 1;
    veStr_Format(value, sizeof value, "%i", Saturate(drawn));
    Var_Set(name, index, value);
    return 1;
}

bool Cmd_ReadSearchArgs(const char* args, char* first, size_t firstSize, int* wanted, char* text)
{
    char number[kNumberKept + 1];
    const char* p = Cmd_CutWord(args ? args : "", first, firstSize);
    p = Cmd_CutWord(p, number, sizeof number);
    if (!first[0] || !number[0] || !*p)
        return false;
    // The text runs from after the delimiter that ended N up to a comma;
    // blanks inside it and at its front are searched for too.
    const char* start = p + 1;
    size_t length = 0;
    while (start[length] && start[length] != ',')
        ++length;
    veStr_CopyN(text, kVarTextSize, start, length);
    if (!text[0])
        return false;
    *wanted = Cmd_ReadInt(number);
    if (*wanted < 1)
        *wanted = 1;
    return true;
}

int Cmd_FindString(const char* args)
{
    char var[kVarTextSize], text[kVarTextSize];
    int wanted = 0;
    if (!Cmd_ReadSearchArgs(args, var, sizeof var, &wanted, text))
        return 1;
    char value[kVarTextSize];
    Var_Get(value, 0, var);
    int position = 0;
    int seen = 0;
    for (const char* at = std::strstr(value, text); at; at = std::strstr(at + 1, text)) {
        if (++seen == wanted) {
            position = static_cast<int>(at - value) + 1;
            break;
        }
    }
    char result[kVarTextSize];
    veStr_Format(result, sizeof result, "%d", position);
    Var_Set(kFoundPositionVar, 0, result);
    return 1;
}

int Cmd_CopySubstring(const char* args)
{
    static const size_t kKeep[] = {kNameKept, kNameKept, kNumberKept, kNumberKept};
    const CmdTokens t(args, 4, kKeep);
    if (t.count < 4)
        return 1;
    char value[kVarTextSize];
    Var_Get(value, 0, t.text[0]);
    const int length = static_cast<int>(std::strlen(value));
    int from = Cmd_ReadInt(t.text[2]);
    const int to = Cmd_ReadInt(t.text[3]);
    if (to <= 0 || from > length || to < from)
        return 1;
    if (from < 1)
        from = 1;
    char piece[kVarTextSize];
    Cmd_CopyRange(value, piece, sizeof piece, from - 1, to < length ? to : length);
    Var_Set(t.text[1], 0, piece);
    return 1;
}

void CmdRow_SetVar(const CmdContext& c) { Assign(c, false); }
void CmdRow_SetVarFromVar(const CmdContext& c) { Assign(c, true); }
void CmdRow_OpeAdd(const CmdContext& c) { Operate(c, Operation::Add); }
void CmdRow_OpeSub(const CmdContext& c) { Operate(c, Operation::Subtract); }
void CmdRow_OpeMul(const CmdContext& c) { Operate(c, Operation::Multiply); }
void CmdRow_OpeDiv(const CmdContext& c) { Operate(c, Operation::Divide); }
void CmdRow_SetRandom(const CmdContext& c) { Cmd_SetRandom(c.args, c.index); }

// opec NAME TEXT: the text runs from after the delimiter that ended the
// name, so it may begin with a blank or a comma of its own.
void CmdRow_Append(const CmdContext& c)
{
    char name[kVarTextSize];
    const char* p = Cmd_CutWord(c.args, name, sizeof name);
    if (!name[0] || !*p || !p[1])
        return;
    char text[kVarTextSize];
    veStr_Copy(text, sizeof text, p + 1);
    char value[kCmdTextSize];
    Var_Get(value, c.index, name);
    veStr_Append(value, sizeof value, text);
    Var_Set(name, c.index, value);
}

void CmdRow_FindString(const CmdContext& c) { Cmd_FindString(c.args); }
void CmdRow_CopySubString(const CmdContext& c) { Cmd_CopySubstring(c.args); }
