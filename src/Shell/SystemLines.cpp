/*
 * Turns one text line from the server into changes to SysLines, ScoreRows and NetCmdQueue.
 * Console_ParseSystemLine copies the text after the nine-character prefix into a bounded,
 * terminated Body, matches its keyword and calls the handler for that kind of line. The handlers
 * cut out their fields by position or through SplitFields, and check a number's range before using
 * it as an index. Game-over and chat lines are handled whether or not CommandLineVars.IsServer is
 * set; the player, clock, order and forwarded-command lines take effect only while it is clear.
 */
#include "Shell/SystemLines.h"

#include <cstring>

#include "Base/Text.h"
#include "Commands/CmdRecipients.h"
#include "Shell/Config.h"
#include "Shell/UiSound.h"
#include "Shell/UiText.h"
#include "ShellApi/HudTables.h"

namespace {
constexpr size_t kPrefixLength = 9; // "[SISTEMA]"
constexpr size_t kFieldSize = 32;   // order names, arguments: 31 characters
constexpr size_t kChatNameMax = 31;
constexpr size_t kChatMessageMax = 119;
constexpr size_t kMinForwardedCommand = 5;
// A chat body is read by position: "CHAT:" fills 0 to 4, byte 7 is the team, and the name runs
// from 8 to the first "#".
constexpr int kTeamByte = 7;
constexpr int kNameStart = 8;
constexpr int kUiNoOne = 123;
constexpr int kUiNone = 124;
constexpr int kUiAllDead = 125;
constexpr const char* kChatMarker = ">---------<";

// One body, cut to what a line may carry, and its length.
struct Body {
    char text[kSystemLineBodyMax + 1];
    size_t length;
};

// Callers pass a minLength above the keyword's own length, so a match also promises the byte after
// it: "GAMEOVER_BANDERA_BASE:" has 22 characters and asks for 23, which guarantees the mode digit
// at index 22.
bool StartsWith(const Body& body, const char* keyword, size_t minLength)
{
    const size_t n = std::strlen(keyword);
    return body.length >= minLength && std::strncmp(body.text, keyword, n) == 0;
}

// Fields of a copy of the body: the text up to the first ":", then the
// texts between "#" separators. A run of separators counts as one, so no
// field is ever empty. fields holds maxFields buffers of fieldSize bytes one
// after another; each field is cut to its buffer.
int SplitFields(const Body& body, char* fields, int maxFields, size_t fieldSize)
{
    int count = 0;
    size_t i = 0;
    char separator = ':';
    while (i < body.length && count < maxFields) {
        while (i < body.length && body.text[i] == separator)
            ++i;
        if (i >= body.length)
            break;
        const size_t start = i;
        while (i < body.length && body.text[i] != separator)
            ++i;
        veStr_CopyN(fields + static_cast<size_t>(count) * fieldSize, fieldSize, body.text + start, i - start);
        ++count;
        // Only the first field ends at ":". Stepping over it here leaves later colons in the text,
        // so "ORDEN_CLIENTE:ORDEN_PANOBJ#12" gives "ORDEN_CLIENTE", "ORDEN_PANOBJ" and "12".
        if (separator == ':' && i < body.length)
            ++i;
        separator = '#';
    }
    return count;
}

void SetGameOverFlags(void)
{
    SysLines.gameOver = 1;
    SysLines.gameOverPanel = 1;
}

void SetText(int index, const char* text, size_t length)
{
    veStr_CopyN(SysLines.gameOverText[index], kGameOverTextSize, text, length);
}

// The character after the first ":" names the game mode.
void FollowMode(const Body& body)
{
    const char* colon = std::strchr(body.text, ':');
    if (!colon)
        return;
    const char* name = nullptr;
    switch (colon[1]) {
    case '1': name = UiText_Pick("Capturar la bandera", "Capture the flag"); break;
    case '2': name = UiText_Pick("Pelea a muerte", "Deathmatch"); break;
    case '3': name = UiText_Pick("Libre", "Free"); break;
    // An unknown digit leaves the previous mode name standing.
    default: return;
    }
    veStr_Copy(SysLines.gameMode, kGameOverTextSize, name);
}

// "keyword" then the mode digit and ":", then text 1 "#" text 2. A "#"
// before the first text's position would make a negative range: ignored.
void WinnerLine(const Body& body, size_t textStart)
{
    const char* hash = std::strchr(body.text, '#');
    if (hash) {
        const size_t at = static_cast<size_t>(hash - body.text);
        if (at < textStart)
            return;
        SetText(0, body.text + textStart, at - textStart);
        SetText(1, hash + 1, std::strlen(hash + 1));
    }
    // A line without "#" still raises the game-over flags, with texts 0 and 1 left as they were.
    SetGameOverFlags();
    FollowMode(body);
}

void NobodyLine(const Body& body, bool allDead)
{
    veStr_Copy(SysLines.gameOverText[0], kGameOverTextSize, UiText_Get(kUiNoOne));
    veStr_Copy(SysLines.gameOverText[1], kGameOverTextSize, UiText_Get(kUiNone));
    if (allDead)
        veStr_Copy(SysLines.gameOverText[2], kGameOverTextSize, UiText_Get(kUiAllDead));
    SetGameOverFlags();
    FollowMode(body);
}

void MissionLine(const Body& body)
{
    char fields[5][kGameOverTextSize] = {};
    const int count = SplitFields(body, fields[0], 5, kGameOverTextSize);
    // Keyword, mode digit, then the three texts; texts 1 and 2 are needed.
    if (count < 4)
        return;
    // With only four fields, the third text comes from a zeroed buffer and so clears the old one.
    // Empty texts pull later ones forward: "3#A##C" after the keyword puts A in text 0 and C in
    // text 1.
    for (int text = 0; text < 3; ++text)
        veStr_Copy(SysLines.gameOverText[text], kGameOverTextSize, fields[2 + text]);
    SetGameOverFlags();
    FollowMode(body);
}

// "1"-"8" at the position; 0 for anything else.
int PlayerAt(const Body& body, size_t at)
{
    const char c = at < body.length ? body.text[at] : '\0';
    return c >= '1' && c <= '8' ? c - '0' : 0;
}

void ChatLine(const Body& body)
{
    const char* hash = std::strchr(body.text, '#');
    // A "#" before index 8 would make the name length negative, and a non-zero hash[1] keeps hash
    // + 2 at or before the terminator.
    if (!hash || hash - body.text < kNameStart || hash[1] == '\0')
        return;
    const uint8_t team = static_cast<uint8_t>(body.text[kTeamByte]);
    const char mark = hash[1];
    const bool teamLine = mark == '-';
    // A "-" mark limits the line to clients whose PlayerName[2] equals its team byte; the others
    // drop it before any state changes.
    if (teamLine && static_cast<uint8_t>(CommandLineVars.PlayerName[2]) != team)
        return;
    char name[kChatNameMax + 1];
    veStr_CopyN(name, sizeof name, body.text + kNameStart, static_cast<size_t>(hash - body.text) - kNameStart);
    char message[kChatMessageMax + 1];
    veStr_Copy(message, sizeof message, hash + 2);
    const char colour = teamLine ? 3 : 2;
    veStr_Format(SysLines.chatLine, kChatRowSize, "%c%c<%s>: %s", colour, static_cast<char>(team + 8), name, message);

    if (SysLines.chatWrite == 0) {
        for (int row = 1; row <= kChatHistoryRows; ++row)
            SysLines.chat[row][0] = '\0';
        SysLines.chatWrite = 1;
        SysLines.chatFirst = 1;
    }
    const int write = SysLines.chatWrite;
    veStr_Copy(SysLines.chat[write], kChatRowSize, SysLines.chatLine);
    // The marker sits below the newest message and is overwritten by the next one; the last row
    // has no row after it to hold one.
    if (write + 1 <= kChatHistoryRows)
        veStr_Copy(SysLines.chat[write + 1], kChatRowSize, kChatMarker);
    // Once a message lands on the last visible row, the view moves down by one so that the
    // marker's row comes into it too.
    if (SysLines.chatFirst + kChatVisibleRows - 1 == write)
        ++SysLines.chatFirst;
    // After the last row this becomes 0, which makes the next message clear the history and start
    // again at row 1.
    SysLines.chatWrite = static_cast<uint8_t>(write + 1 >= kChatHistoryRows ? 0 : write + 1);
    UiSound_Play("mensaje_chat");
}

// Digits only, at most count of them, all of them present.
bool ReadNumber(const char* text, size_t count, int* value)
{
    int n = 0;
    for (size_t i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        n = n * 10 + (text[i] - '0');
    }
    *value = n;
    return true;
}

bool ReadWhole(const char* text, int* value)
{
    const size_t length = std::strlen(text);
    // Four digits cap the value at 9999, so the sum in ReadNumber can't overflow. The empty string
    // needs its own refusal, because ReadNumber accepts zero digits as 0.
    return length > 0 && length <= 4 && ReadNumber(text, length, value);
}

void OrderLine(const Body& body)
{
    // Zeroed so that an order without an argument sees an empty string, which ReadWhole refuses
    // and ORDEN_TECACC never reads.
    char fields[3][kFieldSize] = {};
    if (SplitFields(body, fields[0], 3, kFieldSize) < 2)
        return;
    const char* order = fields[1];
    const char* argument = fields[2];
    int value = 0;
    if (std::strcmp(order, "ORDEN_PANOBJ") == 0) {
        if (!ReadWhole(argument, &value) || value > kObjectCount)
            return;
        SysLines.objectPanel = static_cast<uint16_t>(value);
        // Panel 0 is accepted and stored, but requests no timer.
        if (value != 0)
            SysLines.objectPanelTimer = kHudTimerRequest;
    } else if (std::strcmp(order, "ORDEN_TECACC") == 0) {
        SysLines.actionKeyTimer = kHudTimerRequest;
    } else if (std::strcmp(order, "ORDEN_ARMAEN") == 0) {
        int actor = 0, weapon = 0;
        // The argument is four digits of actor, then two of weapon: "025007" sets row 250 to
        // weapon 7 and zeroes the rest of that row. The length test comes first so that ReadNumber
        // stays inside the text.
        if (std::strlen(argument) < 6 || !ReadNumber(argument, 4, &actor) || !ReadNumber(argument + 4, 2, &weapon) ||
            actor >= kClientActorRows)
            return;
        SysLines.weapons[actor] = ClientWeaponState {weapon, 0.0f, 0};
    } else if (std::strcmp(order, "ORDEN_PEMAXY") == 0) {
        if (!ReadWhole(argument, &value) || (value != 0 && (value < 250 || value >= kClientActorRows)))
            return;
        SysLines.eyeHeight = 0.0f;
        SysLines.localActor = static_cast<int16_t>(value);
    }
}

// The command runs to the line's last "#": its arguments may hold "#".
void ForwardLine(const Body& body)
{
    constexpr size_t kKeywordLength = 13; // "TELE_COM_CLI:"
    const char* start = body.text + kKeywordLength;
    const char* end = std::strrchr(start, '#');
    if (!end || static_cast<size_t>(end - start) < kMinForwardedCommand)
        return;
    char command[kNetCmdTextSize];
    veStr_CopyN(command, sizeof command, start, static_cast<size_t>(end - start));
    // The check sees the copy already cut to the slot size, so the text that is approved is
    // exactly the text that is queued.
    if (!Cmd_QueuedLineAllowed(command))
        return;
    // Commands use slots from 1 up, while slot 0's used field is the running count. With no free
    // slot the command is dropped.
    for (int slot = 1; slot <= kNetCmdSlots; ++slot) {
        if (NetCmdQueue[slot].used)
            continue;
        veStr_Copy(NetCmdQueue[slot].text, kNetCmdTextSize, command);
        NetCmdQueue[slot].used = 1;
        ++NetCmdQueue[0].used;
        return;
    }
}
} // namespace

int Console_ParseSystemLine(const char* line)
{
    if (!line)
        return 1;
    size_t prefix = 0;
    // Stopping at the terminator keeps a line shorter than nine characters from being read past
    // its end. The characters are counted, not compared, so the caller must pass only lines that
    // begin with "[SISTEMA]".
    while (prefix < kPrefixLength && line[prefix] != '\0')
        ++prefix;
    if (prefix < kPrefixLength)
        return 1;
    Body body;
    const char* start = line + kPrefixLength;
    body.length = 0;
    while (body.length < kSystemLineBodyMax && start[body.length] != '\0')
        ++body.length;
    std::memcpy(body.text, start, body.length);
    body.text[body.length] = '\0';

    if (StartsWith(body, "GAMEOVER_BANDERA_BASE:", 23))
        WinnerLine(body, 24);
    else if (StartsWith(body, "GAMEOVER_BANDERA_NO_BASE:", 26))
        NobodyLine(body, false);
    else if (StartsWith(body, "GAMEOVER_EQUIPO_SUPERVIVIENTE:", 31))
        WinnerLine(body, 32);
    else if (StartsWith(body, "GAMEOVER_LIBRE_NO_MISION:", 26))
        NobodyLine(body, true);
    else if (StartsWith(body, "GAMEOVER_LIBRE_SI_MISION:", 26))
        MissionLine(body);
    else if (StartsWith(body, "JUGADOR_MUERTO_DEFINITIVO:", 27)) {
        const int player = PlayerAt(body, 26);
        if (!CommandLineVars.IsServer && player) {
            ScoreRows[player].playing = 0;
            ScoreRows[player].outForGood = 1;
        }
    } else if (StartsWith(body, "JUGADOR_DESCONECTADO:", 22)) {
        const int player = PlayerAt(body, 21);
        if (!CommandLineVars.IsServer && player) {
            ScoreRows[player].playing = 0;
            ScoreRows[player].outForGood = 1;
            ScoreRows[player].disconnected = 1;
        }
    } else if (StartsWith(body, "TIEMPO_PARTIDA:", 16)) {
        if (!CommandLineVars.IsServer)
            veStr_Copy(SysLines.matchClock, kMatchClockSize, body.text + 15);
    } else if (StartsWith(body, "CHAT:", 14))
        ChatLine(body);
    else if (StartsWith(body, "ORDEN_CLIENTE:", 15)) {
        if (!CommandLineVars.IsServer)
            OrderLine(body);
    } else if (StartsWith(body, "TELE_COM_CLI:", 14)) {
        if (!CommandLineVars.IsServer)
            ForwardLine(body);
    }
    return 1;
}
