/*
 * Decides which players a command acts on and on which machines it runs. Cmd_SelectRecipients
 * turns a list of words into a working set in CmdDispatch.selecting and packs that into
 * CmdDispatch.recipients, so it has to run before Cmd_ForwardToClients sends a line to the
 * recipients. The forward's answer tells the caller whether to run the command here too. Lines
 * waiting in NetCmdQueue are run by Cmd_RunQueued, and Cmd_QueuedLineAllowed judges by keyword and
 * first argument whether a line may be queued. Players are found through the slots of
 * CurrentServer.
 */
#include "Commands/CmdRecipients.h"

#include <cstring>
#include <initializer_list>

#include "Base/Text.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdVars.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Server.h"
#include "Game/ServerApi.h"
#include "Game/Spawn.h"
#include "ShellApi/HudTables.h"

namespace {
// Bits 13-15 of an element's status hold its team less one, and bits 7-9 its player index.
constexpr int kTeamShift = 13;
constexpr int kPlayerBitsShift = 7;
constexpr size_t kForwardPrefixLength = 22;  // "[SISTEMA]TELE_COM_CLI:"
constexpr size_t kShortToken = 3;
constexpr int kMaxCharacter = 15;
constexpr int kRowBanner = 52;               // CAMBIAR_PARAMETRO
constexpr int kRowSystemValue = 107;         // establecer_valor_sistema
constexpr const char* kActionKeyOrder = "[SISTEMA]ORDEN_CLIENTE:ORDEN_TECACC#%1#";

bool IsDelimiter(char c) { return c == ' ' || c == ','; }

// Online player row n (1-8): the server's client slot n - 1 while it holds
// a player.
Element* RowPlayer(int row)
{
    // Without a current server every row reads as empty, and then only the event player can be
    // selected, through AUTO or INJEVT.
    if (!CurrentServer || row < 1 || row > kRecipientSlots)
        return nullptr;
    ClientSlot& slot = CurrentServer->slots[row - 1];
    return slot.active ? slot.player : nullptr;
}

// Status bits 0x4000 shifted by 13 give 2, which is team 3; the result lies in 1-8.
int TeamOf(const Element* e) { return ((e->statusBits >> kTeamShift) & 7) + 1; }

int CharacterOf(const Element* e) { return Player_CharacterOfActor(e->actorIndex); }

// Exactly count digits after the prefix, read as one number; -1 otherwise.
int TokenNumber(const char* token, size_t from, size_t minDigits, size_t maxDigits)
{
    // The length is checked first, which also bounds the number. "INP12" read from position 3
    // gives 12, while "INP1x" and "INP123" give -1 with a maximum of two digits.
    const size_t length = std::strlen(token);
    if (length < from + minDigits || length > from + maxDigits)
        return -1;
    int n = 0;
    for (size_t i = from; i < length; ++i) {
        if (token[i] < '0' || token[i] > '9')
            return -1;
        n = n * 10 + (token[i] - '0');
    }
    return n;
}

void SetRow(int row, int include)
{
    if (Element* e = RowPlayer(row))
        Cmd_SetRecipient(e, include);
}

void SetTeam(int team, int include)
{
    for (int row = 1; row <= kRecipientSlots; ++row) {
        Element* e = RowPlayer(row);
        if (e && TeamOf(e) == team)
            Cmd_SetRecipient(e, include);
    }
}

// Tokens change the set in the order they are written: "INQ2 EXJ3" takes in team 2 and then drops
// row 3, and the reverse order would keep it. Unknown tokens are ignored.
void ApplyToken(Element* player, const char* token)
{
    CmdDispatchGlobals& d = CmdDispatch;
    if (veStr_ICompare(token, "TODOS") == 0) {
        for (int row = 1; row <= kRecipientSlots; ++row)
            if (Element* e = RowPlayer(row))
                d.selecting[row - 1] = e;
        return;
    }
    // The whole words come before the IN and EX prefixes, because INJEVT would otherwise be taken
    // as row selection with a bad number.
    if (veStr_ICompare(token, "INJEVT") == 0 || veStr_ICompare(token, "EXJEVT") == 0) {
        Cmd_SetRecipient(player, token[0] == 'I' || token[0] == 'i');
        return;
    }
    if (veStr_ICompare(token, "INQEVT") == 0 || veStr_ICompare(token, "EXQEVT") == 0) {
        if (player)
            SetTeam(TeamOf(player), token[0] == 'I' || token[0] == 'i');
        return;
    }
    const bool include = veStr_INCompare(token, "IN", 2) == 0;
    if (!include && veStr_INCompare(token, "EX", 2) != 0)
        return;
    // Clearing this bit turns a small ASCII letter into its capital, so "inj2" works like "INJ2".
    const char kind = static_cast<char>(token[2] & ~0x20);
    if (kind == 'J') {
        const int row = TokenNumber(token, 3, 1, 1);
        if (row >= 1 && row <= kRecipientSlots)
            SetRow(row, include);
    } else if (kind == 'P') {
        const int character = TokenNumber(token, 3, 1, 2);
        if (character >= 1 && character <= kMaxCharacter)
            Cmd_SetRecipient(Cmd_FindPlayerByCharacter(character), include);
    } else if (kind == 'Q') {
        const int team = token[3] - '0';
        if (team >= 1 && team <= kRecipientSlots)
            SetTeam(team, include);
    }
}

// True for the player who sits at the server machine itself, whose client slot has the local
// network id.
bool IsServersOwn(ServerApi* api, const Element* e)
{
    if (!api || !api->GetClientSlot || e->clientSlot < 0 || e->clientSlot >= kMaxClientSlots)
        return false;
    const ClientSlot* slot = api->GetClientSlot(api->owner, e->clientSlot);
    return slot && slot->netId == kNetIdLocal;
}

bool HasClient(const Element* e) { return e && e->clientSlot >= 0 && e->clientSlot < kMaxClientSlots; }

void SendLine(ServerApi* api, const Element* e, const char* line)
{
    // The line is passed as an argument, not as the format, so percent signs in it arrive
    // unchanged.
    ServerApi_SendText(api, e->clientSlot, 0, "%s", line);
}

// The first argument of a command's arguments, up to a blank, a comma or
// (for variable names) an "=".
void FirstArgument(const char* args, char* out, size_t outSize)
{
    // From " DINERO=5" this takes "DINERO".
    while (IsDelimiter(*args))
        ++args;
    size_t n = 0;
    while (args[n] && !IsDelimiter(args[n]) && args[n] != '=')
        ++n;
    veStr_CopyN(out, outSize, args, n);
}

} // namespace

// Decides by table row, and for some rows by the first argument, whether a queued line may run.
// Rows 1-6 pass only for the variables PUNTUACION and DINERO. Rows are numbers of the command
// table, so a change of its order has to be followed here.
bool Cmd_QueuedRowAllowed(int row, const char* args)
{
    char first[kCmdArgsSize];
    FirstArgument(args, first, sizeof first);
    if (row >= 1 && row <= 6)
        return veStr_ICompare(first, "PUNTUACION") == 0 || veStr_ICompare(first, "DINERO") == 0;
    if (row == kRowBanner) {
        // The first argument is an entity name and must be longer than its class name: "Corona1"
        // passes, "Corona" doesn't. The classes are those whose changes are sent to clients.
        for (const char* cls : {"DynamicLight", "Corona", "SpecificActor", "ConfigRadar"})
            if (std::strncmp(first, cls, std::strlen(cls)) == 0 && std::strlen(first) > std::strlen(cls))
                return true;
        return false;
    }
    // Has to stand before the ranges below, since row 107 lies within 81-119 and would pass there
    // with any argument.
    if (row == kRowSystemValue)
        return veStr_ICompare(first, "destinatarios_comandos") != 0;
    // Row 75, pinv, is the "PINV" line with which the inventory keeps a
    // remote player's copy of its objects in step; it changes only that copy.
    return (row >= 56 && row <= 60) || (row >= 63 && row <= 79) ||
           (row >= 81 && row <= 119);
}

namespace {
// A critical error inside a queued line is the server's line, not this
// client's fault: it is logged and the line dropped.
void LogInsteadOfExit(const char* text)
{
    Game_Log("%s", text);
}
} // namespace

// Both lists are emptied first, so null or unknown words leave no recipients rather than the
// former ones. AUTO bypasses the working set and takes the event player or, without one, row 1.
int Cmd_SelectRecipients(Element* player, const char* words)
{
    CmdDispatchGlobals& d = CmdDispatch;
    for (int i = 0; i < kRecipientSlots; ++i) {
        d.recipients[i] = nullptr;
        d.selecting[i] = nullptr;
    }
    if (!words)
        return 1;
    if (veStr_ICompare(words, "AUTO") == 0) {
        d.recipients[0] = player ? player : RowPlayer(1);
        return 1;
    }
    const char* p = words;
    while (*p) {
        char token[kRecipientTokenSize];
        p = Cmd_CutWord(p, token, sizeof token);
        // Shorter tokens can't be valid, as the shortest is like "INJ1". The test also ensures
        // that ApplyToken finds a character at positions 2 and 3.
        if (std::strlen(token) > kShortToken)
            ApplyToken(player, token);
    }
    // Removals leave gaps in the working set. Packing closes them, so recipients[0] is empty only
    // when nobody was selected, which CmdRow_Character relies on.
    int out = 0;
    for (Element* e : d.selecting)
        if (e)
            d.recipients[out++] = e;
    return 1;
}

// The whole set is searched for the element before a free place is used, so adding it again
// doesn't enter it twice. Removing an absent element, or adding to a full set, changes nothing and
// still returns 1; 0 is for a null element.
int Cmd_SetRecipient(Element* element, int include)
{
    if (!element)
        return 0;
    Element** set = CmdDispatch.selecting;
    int freeSlot = -1;
    for (int i = 0; i < kRecipientSlots; ++i) {
        if (set[i] == element) {
            if (!include)
                set[i] = nullptr;
            return 1;
        }
        if (!set[i] && freeSlot < 0)
            freeSlot = i;
    }
    if (include && freeSlot >= 0)
        set[freeSlot] = element;
    return 1;
}

Element* Cmd_FindPlayerByCharacter(int character)
{
    for (int row = 1; row <= kRecipientSlots; ++row) {
        Element* e = RowPlayer(row);
        if (e && CharacterOf(e) == character)
            return e;
    }
    return nullptr;
}

// Returns 1 when the caller has to run the command on this machine and 0 when the clients alone
// do. Anywhere but on an online server nothing is sent and the answer is 1.
int Cmd_ForwardToClients(ServerApi* api, const char* word, Element* player, int mode, const char* args)
{
    if (!Cmd_OnlineServer() || !word)
        return 1;
    // The arguments give way so the line still ends in its "#": a cut line
    // would lose its end on the client.
    char command[kCmdWordSize];
    veStr_Copy(command, sizeof command, word);
    // Taken from the buffer are the end mark, the 22 characters of the prefix, the command word,
    // and two more for the blank and the "#".
    const size_t room = kApiTextSize - 1 - kForwardPrefixLength - std::strlen(command) - 2;
    char cut[kApiTextSize];
    veStr_CopyN(cut, sizeof cut, args ? args : "", room);
    char line[kApiTextSize];
    veStr_Format(line, sizeof line, "[SISTEMA]TELE_COM_CLI:%s %s#", command, cut);
    switch (mode) {
    case CmdForward_All:
        ServerApi_SendText(api, 0, 1, "%s", line);
        return 1;
    case CmdForward_Recipients: {
        bool sent = false, own = false;
        for (Element* e : CmdDispatch.recipients) {
            // An entry without a client, such as an empty place in the list, can't receive a line
            // and doesn't count as sent.
            if (!HasClient(e))
                continue;
            SendLine(api, e, line);
            sent = true;
            own = own || IsServersOwn(api, e);
        }
        // With nobody to send to, the server is the only one left to run it.
        return !sent || own ? 1 : 0;
    }
    case CmdForward_EventPlayer:
        if (!HasClient(player))
            return 1;
        SendLine(api, player, line);
        return IsServersOwn(api, player) ? 1 : 0;
    default:
        return 1;
    }
}

int Cmd_QueuedLineAllowed(const char* command)
{
    if (!command)
        return 0;
    char word[kCmdWordSize];
    const char* p = Cmd_CutWord(command, word, sizeof word);
    const int row = Cmd_FindKeyword(word);
    // Row 0 means an unknown keyword. The step past p skips the separator after the word, but not
    // the end of the text when there are no arguments.
    return row != 0 && Cmd_QueuedRowAllowed(row, *p ? p + 1 : "") ? 1 : 0;
}

int Cmd_RunQueued(ServerApi* api, Element* player)
{
    // Entry 0 of the queue holds the number of waiting lines in its used field; the lines
    // themselves start at entry 1.
    int count = NetCmdQueue[0].used;
    if (count == 0 || !player)
        return 1;
    // The program's error handler is replaced while the lines run and must be put back on the way
    // out, so don't add a return inside the loop.
    void (*error)(const char*) = Game_Imports.shell.Error;
    Game_Imports.shell.Error = LogInsteadOfExit;
    for (int slot = 1; slot <= kNetCmdSlots && count > 0; ++slot) {
        NetCmdSlot& s = NetCmdQueue[slot];
        if (!s.used)
            continue;
        // The entry is released and its text copied before the line runs, so the command works on
        // its own copy whatever happens to the queue meanwhile.
        s.used = 0;
        --count;
        NetCmdQueue[0].used = static_cast<uint8_t>(count);
        char line[kCmdTextSize];
        veStr_Copy(line, sizeof line, s.text);
        Cmd_ExecuteQueued(api, player, line);
    }
    NetCmdQueue[0].used = 0;
    Game_Imports.shell.Error = error;
    return 1;
}

// The time is stored on every call, sent or not, so calls that keep coming within kActionKeyGap
// give one order, and the next comes only after a longer pause. The times array needs eight
// entries, one for each player index.
int Cmd_SendActionKeyOrder(ServerApi* api, veFloat* times, Element* player)
{
    if (!times)
        return 1;
    const int index = Player_OnlineIndex(player);
    const veFloat now = ServerApi_GetTime(api);
    if (now - times[index] > kActionKeyGap) {
        // A remote player gets the order as a line; for the server's own player, or offline, the
        // timer is set directly.
        if (Cmd_Online() && HasClient(player) && !IsServersOwn(api, player))
            ServerApi_SendText(api, player->clientSlot, 0, "%s", kActionKeyOrder);
        else
            SysLines.actionKeyTimer = kHudTimerRequest;
    }
    times[index] = now;
    return 1;
}

uint8_t Player_OnlineCharacter(const Element* element)
{
    // Only an online server gives a character here, while Player_OnlineIndex answers on any online
    // machine.
    if (!element || !Cmd_OnlineServer())
        return 0;
    return static_cast<uint8_t>(CharacterOf(element));
}

uint8_t Player_OnlineIndex(const Element* element)
{
    if (!element || !Cmd_Online())
        return 0;
    // Status bits 0x180 give index 3. Index 0 is also the answer offline or for a null element, so
    // it doesn't prove there is a player.
    return static_cast<uint8_t>((element->statusBits >> kPlayerBitsShift) & 7);
}
