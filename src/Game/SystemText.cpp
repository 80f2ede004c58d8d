/*
 * Handles the server side of the "[SISTEMA]" lines in two halves that meet in the one SysText
 * record. SysText_ParseClientLine checks a client's line against the player in its slot, then
 * stores a chat line here or a key, menu or panel request in PlayerCtl. The notice functions only
 * mark bits or write a waiting game-over text. SysText_SendPending, run once per server frame,
 * looks for the end of the match and then empties everything that waits. The orders to one client
 * skip this queue and go out at once.
 */
#include "Game/SystemText.h"

#include <bit>
#include <cstdarg>
#include <cstring>

#include "Base/Text.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/PlayerControl.h"
#include "Game/Server.h"
#include "Game/Spawn.h"
#include "ShellApi/HudTables.h"

SysTextGlobals SysText;

namespace {
constexpr size_t kPrefixLength = 9;          // "[SISTEMA]"
// One more than the 14 characters of "[SISTEMA]CHAT:", so something must follow the keyword. The
// two-number minimums work the same way: 18 + 1 for TECLACOM and OPCIUSER, 22 + 1 for
// MOUSEOVERLAY.
constexpr size_t kMinChat = 15;
// The record byte is the 17th character; a line must reach it.
constexpr size_t kMinInput = 17;
constexpr size_t kRecordByte = 16;
constexpr size_t kMinTwoShort = 19;
constexpr size_t kMinTwoLong = 23;
// Five digits give at most 99999, so the sum in ReadTwoNumbers cannot overflow an int.
constexpr size_t kMaxDigits = 5;
constexpr uint8_t kNamePrefix = 27;
constexpr int kTeamShift = 13;
constexpr int kMaxAnswer = 63;
constexpr int kLastPanel = 50;
constexpr int kLastAnimation = 20;
constexpr int kLastActorDigits = 9999;

// minLength is longer than the keyword, so that a caller may read at a fixed place behind it, as
// StoreAnswer does with the record byte.
bool HasPrefix(const char* line, size_t length, const char* keyword, size_t minLength)
{
    return length >= minLength && std::strncmp(line, keyword, std::strlen(keyword)) == 0;
}

// A field separator or a control byte would change how a receiver splits
// the line: each becomes a blank.
void CopyFieldText(char* out, size_t outSize, const char* text)
{
    veStr_Copy(out, outSize, text ? text : "");
    // The cast matters where char is signed: an accented letter would be negative there, count as
    // below 32 and be blanked.
    for (char* p = out; *p; ++p)
        if (*p == '#' || *p == ':' || static_cast<uint8_t>(*p) < 32)
            *p = ' ';
}

// The numeric fields of "KEYWORD:#n#m#": 1-5 digits each.
bool ReadTwoNumbers(const char* line, int* first, int* second)
{
    // "[SISTEMA]TECLACOM:#12#3#" gives 12 and 3. The outputs are written only when both numbers
    // are good, so a refused line leaves the caller's values alone.
    const char* p = std::strchr(line, '#');
    int values[2] = {0, 0};
    for (int& value : values) {
        if (!p)
            return false;
        ++p;
        size_t digits = 0;
        value = 0;
        while (p[digits] >= '0' && p[digits] <= '9' && digits < kMaxDigits) {
            value = value * 10 + (p[digits] - '0');
            ++digits;
        }
        // A sixth digit stands where the '#' must be, so a longer number is refused and not cut
        // short. A minus sign fails as well, and the results are therefore 0 or more.
        if (digits == 0 || p[digits] != '#')
            return false;
        // p now rests on the closing '#', which is also the opening one of the next number.
        p += digits;
    }
    *first = values[0];
    *second = values[1];
    return true;
}

// Null for a slot out of range or not active. An active slot can still hold no player, so callers
// test the result and not the slot.
Element* SlotPlayer(Server* server, int slot)
{
    if (!server || slot < 0 || slot >= kMaxClientSlots)
        return nullptr;
    ClientSlot& s = server->slots[slot];
    return s.active ? s.player : nullptr;
}

// Three status bits, 13 to 15, hold the team less one: bits of 0 mean team 1, bits of 7 team 8.
int TeamOf(const Element* player) { return ((player->statusBits >> kTeamShift) & 7) + 1; }

void StoreAnswer(Element* player, const char* line)
{
    const uint8_t recordByte = static_cast<uint8_t>(line[kRecordByte]);
    // Record 0 cannot travel as its own byte, because a zero would end the string; 'B' carries it.
    const int record = recordByte == 'B' ? 0 : recordByte;
    // The name's character byte picks the record: only the sender's own.
    if (record != player->onlineCharacter || !Game_Imports.player.StoredAnswer)
        return;
    const char* hash = std::strchr(line, '#');
    if (!hash)
        return;
    const char* start = hash + 1;
    const char* end = std::strchr(start, '#');
    // The closing '#' may be missing; the answer then runs to the end of the line. Anything past
    // 63 characters is cut off.
    size_t length = end ? static_cast<size_t>(end - start) : std::strlen(start);
    if (length > kMaxAnswer)
        length = kMaxAnswer;
    char* answer = Game_Imports.player.StoredAnswer(record);
    if (answer)
        veStr_CopyN(answer, kMaxAnswer + 1, start, length);
}

void StoreChat(int slot, Element* player, const char* line)
{
    const char* hash = std::strchr(line, '#');
    if (!hash || hash[1] == '\0')
        return;
    // One place per slot: a second line that arrives before the send replaces the first. '#' and
    // ':' may stay in the text, since it is the last field of the line BuildChatLine makes;
    // control bytes become blanks.
    SysTextChat& chat = SysText.chat[slot];
    veStr_Copy(chat.text, sizeof chat.text, hash + 1);
    for (char* p = chat.text; *p; ++p)
        if (static_cast<uint8_t>(*p) < 32)
            *p = ' ';
    chat.sender = player;
    // The generation tells this player from a later one that reuses the same element; SendChat
    // compares it before it reads the sender.
    chat.senderGeneration = Element_Generation(player);
    chat.pending = 1;
}

// The attribute makes the compiler check the arguments against the format. It stands on a separate
// declaration because GCC does not accept it in this place on a definition.
void SetGameOver(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// One game-over text waits at a time, so a later call before the send replaces the earlier text.
void SetGameOver(char* out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    veStr_FormatV(out, kApiTextSize, format, args);
    va_end(args);
    SysText.gameOverPending = 1;
}

// Player 3 sets bit 2, the value 4. Marking a player twice before the send still gives one line,
// and a number outside 1-8 would shift to a bit that no one reads or out of the word.
void MarkPlayer(uint32_t* bits, int playerNumber)
{
    if (playerNumber >= 1 && playerNumber <= kSysTextPlayers)
        *bits |= 1u << (playerNumber - 1);
}

void SendToSlot(Server* server, int slot, const char* text)
{
    // The text goes in as an argument and not as the format, so a percent sign typed by a player
    // is sent as it is.
    ServerApi_SendText(&server->api, slot, 0, "%s", text);
}

// The format must take exactly one int, the player number. Lines go out in rising player order,
// and the bits are cleared afterwards so that none is repeated next frame.
void SendPlayerLines(Server* server, uint32_t* bits, const char* format)
{
    for (int n = 1; n <= kSysTextPlayers; ++n) {
        if (!(*bits & (1u << (n - 1))))
            continue;
        char line[kApiTextSize];
        veStr_Format(line, sizeof line, format, n);
        ServerApi_SendText(&server->api, 0, 1, "%s", line);
    }
    *bits = 0;
}

// The whole chat line: the name field rebuilt from the sender's slot, so a
// client can neither speak as another player nor break the fields.
void BuildChatLine(const Server* server, int slot, const SysTextChat& chat, char* out)
{
    // The sender is read without a test here; SendChat has already made sure that it is still the
    // slot's player.
    const Element* player = chat.sender;
    char name[kSysChatNameMax + 1];
    CopyFieldText(name, sizeof name, server->slots[slot].name);
    const int character = Player_CharacterOfActor(player->actorIndex);
    // Character and team go in as raw bytes. Neither may be zero, which would end the line early:
    // the team is 1-8, and a character of 0 is sent as 1.
    veStr_Format(out, kApiTextSize, "[SISTEMA]CHAT:%c%c%c%s#%s", kNamePrefix, character >= 1 ? character : 1,
                 TeamOf(player), name, chat.text);
}

void SendChat(Server* server, int slot)
{
    SysTextChat& chat = SysText.chat[slot];
    // Cleared before any return, so a line that cannot be delivered is dropped and not tried again
    // next frame.
    chat.pending = 0;
    // The sender may have left before the line goes out: its slot must
    // still hold the same element.
    const Element* sender = Element_IfSame(chat.sender, chat.senderGeneration);
    if (!sender || SlotPlayer(server, slot) != sender)
        return;
    char line[kApiTextSize];
    BuildChatLine(server, slot, chat, line);
    const char* text = chat.text;
    if (text[0] >= '<' && text[1] >= '1' && text[1] <= '8') {
        // The digit is a player number, one above the slot: '3' means slot 2. If no player is
        // there, the sender alone gets an error text.
        const int target = text[1] - '0';
        if (!SlotPlayer(server, target - 1)) {
            ServerApi_SendText(&server->api, slot, 0,
                               Game_Text("[ERROR] No existe el jugador numero %d",
                                         "[ERROR] There is no player number %d"),
                               target);
            return;
        }
        // The name holds no '#', so the first one ends the name field and the digit lies two
        // places on: "#<3hello" goes out as "#<*hello".
        char* digit = std::strchr(line, '#') + 2;
        *digit = '*';
        SendToSlot(server, target - 1, line);
        // The sender sees its own private line too, but just once when it wrote to itself.
        if (target - 1 != slot)
            SendToSlot(server, slot, line);
        return;
    }
    if (text[0] == '-') {
        // A team line goes only to the sender's team.
        const int team = TeamOf(chat.sender);
        // The sender's slot is part of this loop, so a client sees its own team line. Bot slots
        // are passed over.
        for (int s = 0; s < kMaxClientSlots; ++s) {
            const Element* other = SlotPlayer(server, s);
            if (other && server->slots[s].netId != kNetIdBot && TeamOf(other) == team)
                SendToSlot(server, s, line);
        }
        return;
    }
    ServerApi_SendText(&server->api, 0, 1, "%s", line);
}
} // namespace

void SysText_ResetForLevel(void)
{
    // The defaults also clear gameOverSeen and matchTimeSent, without which the next level's match
    // could not end, and a matchStart of 0 makes the next online frame start the clock.
    SysText = SysTextGlobals{};
}

bool SysText_IsNotice(const char* line)
{
    return line && std::strlen(line) > kPrefixLength && std::strncmp(line, "[SISTEMA]", kPrefixLength) == 0;
}

void SysText_ParseClientLine(Server* server, int slot, const char* line)
{
    Element* player = SlotPlayer(server, slot);
    if (!player || !line)
        return;
    const size_t length = std::strlen(line);
    if (length < kPrefixLength || std::strncmp(line, "[SISTEMA]", kPrefixLength) != 0)
        return;
    // PlayerCtl holds one waiting request of each kind for the whole server, so a later line
    // replaces an earlier one even from another client. Menu and panel requests share
    // selectionPlayer.
    PlayerControlGlobals& g = PlayerCtl;
    int first = 0, second = 0;
    if (HasPrefix(line, length, "[SISTEMA]CHAT:", kMinChat)) {
        StoreChat(slot, player, line);
    } else if (HasPrefix(line, length, "[SISTEMA]INPUT:", kMinInput)) {
        StoreAnswer(player, line);
    } else if (HasPrefix(line, length, "[SISTEMA]TECLACOM:", kMinTwoShort)) {
        // The first number must be the sender's own actor index. The row needs just an upper
        // limit, as ReadTwoNumbers gives no negative values.
        if (ReadTwoNumbers(line, &first, &second) && first == player->actorIndex && second < kKeyCommandRows) {
            g.pendingKeyPlayer = first;
            g.pendingKeyRow = second;
        }
    } else if (HasPrefix(line, length, "[SISTEMA]OPCIUSER:", kMinTwoShort)) {
        if (ReadTwoNumbers(line, &first, &second) && first == player->actorIndex && second < kPlayerMenuOptions) {
            g.selectionPlayer = first;
            g.pendingMenuOption = second;
        }
    } else if (HasPrefix(line, length, "[SISTEMA]MOUSEOVERLAY:", kMinTwoLong)) {
        if (ReadTwoNumbers(line, &first, &second) && first == player->actorIndex) {
            g.selectionPlayer = first;
            // Stored as read, 0 to 99999; unlike the key row and the menu option it is not held
            // against a table size here.
            g.pendingPanelSelection = second;
        }
    }
}

void SysText_PlayerOutForGood(int playerNumber)
{
    MarkPlayer(&SysText.finalDeaths, playerNumber);
}

void SysText_PlayerDisconnected(int playerNumber)
{
    MarkPlayer(&SysText.disconnections, playerNumber);
}

void SysText_GameOverFlagNoBase(void)
{
    SetGameOver(SysText.gameOver, "[SISTEMA]GAMEOVER_BANDERA_NO_BASE:%i:", 1);
}

void SysText_GameOverTeamSurvivor(const char* teamText)
{
    char team[kApiTextSize];
    // A '#' or ':' in the team's name would otherwise split the last field of the line.
    CopyFieldText(team, sizeof team, teamText);
    SetGameOver(SysText.gameOver, "[SISTEMA]GAMEOVER_EQUIPO_SUPERVIVIENTE:%i:%s#%s", 2, "-----", team);
}

void SysText_GameOverFreeNoMission(void)
{
    SetGameOver(SysText.gameOver, "[SISTEMA]GAMEOVER_LIBRE_NO_MISION:%i:", 3);
}

void SysText_GameOverMission(int gameType, const char* first, const char* second, const char* third)
{
    // Another game type leaves a waiting game-over text untouched.
    if (gameType < 1 || gameType > 3)
        return;
    char a[kApiTextSize], b[kApiTextSize], c[kApiTextSize];
    CopyFieldText(a, sizeof a, first);
    CopyFieldText(b, sizeof b, second);
    CopyFieldText(c, sizeof c, third);
    SetGameOver(SysText.gameOver, "[SISTEMA]GAMEOVER_LIBRE_SI_MISION:%i#%s#%s#%s#", gameType, a, b, c);
}

void SysText_SendObjectPanel(ServerApi* api, int slot, int panel)
{
    if (panel >= 0 && panel <= kLastPanel)
        ServerApi_SendText(api, slot, 0, "[SISTEMA]ORDEN_CLIENTE:ORDEN_PANOBJ#%i#", panel);
}

void SysText_SendEnergyAnimation(ServerApi* api, int slot, int actor, int animation)
{
    // The limits keep the two numbers at four and two digits, so they can be told apart without a
    // separator: actor 12 with animation 3 is sent as "001203".
    if (actor >= 0 && actor <= kLastActorDigits && animation >= 1 && animation <= kLastAnimation)
        ServerApi_SendText(api, slot, 0, "[SISTEMA]ORDEN_CLIENTE:ORDEN_ARMAEN#%04d%02d#", actor, animation);
}

void SysText_SendCharacter(ServerApi* api, int slot, int actorIndex)
{
    if (actorIndex == 0 || (actorIndex >= 250 && actorIndex <= 263))
        ServerApi_SendText(api, slot, 0, "[SISTEMA]ORDEN_CLIENTE:ORDEN_PEMAXY#%i#", actorIndex);
}

void SysText_FormatMatchTime(veFloat elapsed, char* out, int outSize, int32_t* hours, int32_t* minutes,
                             int32_t* seconds)
{
    // A clock that went backwards or past a day's worth of hours still
    // gives a short text.
    double total = elapsed > 0 ? static_cast<double>(elapsed) : 0.0;
    // The cap of 356400 seconds keeps the hours at two digits. 3725.8 seconds become 3725, which
    // is 1 hour, 2 minutes and 5 seconds: " 1h: 2m: 5s".
    if (total > 99.0 * 3600.0)
        total = 99.0 * 3600.0;
    const int32_t whole = static_cast<int32_t>(total);
    *hours = whole / 3600;
    *minutes = whole / 60 % 60;
    *seconds = whole % 60;
    veStr_Format(out, static_cast<size_t>(outSize), "%2ih:%2im:%2is", *hours, *minutes, *seconds);
}

void SysText_DetectGameOver(Server* server)
{
    SysTextGlobals& t = SysText;
    const int mode = Game_Imports.shell.onlineGameMode;
    // A text that already waits, such as a mission result, is not overwritten, and after one game
    // over the level raises no other from here.
    if (!server || mode < 1 || mode > 3 || t.gameOverPending || t.gameOverSeen)
        return;
    // The server's own view: the players of the client slots, each in the
    // game until it has lost its last life (its game-over entry) or left.
    uint32_t teamsIn = 0;
    int playersIn = 0;
    for (int s = 0; s < kMaxClientSlots; ++s) {
        const ClientSlot& slot = server->slots[s];
        const Element* player = slot.player;
        if (!slot.active || slot.netId == kNetIdBot || !player || !player->used)
            continue;
        const uint32_t team = 1u << (TeamOf(player) - 1);
        // The seen bits are added to and not taken back during a level, so a player who has left
        // still counts as having taken part.
        t.slotsSeen |= 1u << s;
        t.teamsSeen |= team;
        if (!player->itemAmount[ItemEntry_GameOver]) {
            ++playersIn;
            teamsIn |= team;
        }
    }
    // A server that no one has joined yet also has no players in the game; without this test it
    // would end the match at once.
    if (!t.slotsSeen)
        return;
    if (mode == 2) {
        // One team left standing of at least two that played.
        if (std::popcount(t.slotsSeen) < 2 || std::popcount(t.teamsSeen) < 2 || std::popcount(teamsIn) != 1)
            return;
        // With teams 1 and 3 seen (binary 101) and team 1 out, teamsIn is 100: one bit set, two
        // zeros below it, so team 3 has won.
        const int team = std::countr_zero(teamsIn) + 1;
        char name[kApiTextSize];
        Game_TeamName(team, name, sizeof name);
        SysText_GameOverTeamSurvivor(name);
        return;
    }
    // No one is left who could still carry the flag home or play on.
    if (playersIn > 0)
        return;
    if (mode == 1)
        SysText_GameOverFlagNoBase();
    else
        SysText_GameOverFreeNoMission();
}

void SysText_SendPending(Server* server)
{
    if (!server || !Game_Imports.shell.online)
        return;
    SysTextGlobals& t = SysText;
    // Run before the sending below, so that a game over found in this frame also goes out in this
    // frame.
    SysText_DetectGameOver(server);
    const veFloat now = ServerApi_GetTime(&server->api);
    // 0 stands for a clock that has not started.
    if (t.matchStart == 0)
        t.matchStart = now;
    if (t.gameOverPending) {
        t.gameOverPending = 0;
        t.gameOverSeen = 1;
        ServerApi_SendText(&server->api, 0, 1, "%s", t.gameOver);
    }
    // Follows the game-over line in the same call. A further game-over line later in the level is
    // still sent, but the match time is not repeated.
    if (t.gameOverSeen && !t.matchTimeSent) {
        t.matchTimeSent = 1;
        SysText_FormatMatchTime(now - t.matchStart, t.matchTime, kMatchTimeSize, &t.hours, &t.minutes, &t.seconds);
        ServerApi_SendText(&server->api, 0, 1, "[SISTEMA]TIEMPO_PARTIDA:%s", t.matchTime);
    }
    SendPlayerLines(server, &t.finalDeaths, "[SISTEMA]JUGADOR_MUERTO_DEFINITIVO:%i:");
    SendPlayerLines(server, &t.disconnections, "[SISTEMA]JUGADOR_DESCONECTADO:%i:");
    for (int slot = 0; slot < kSysTextPlayers; ++slot)
        if (t.chat[slot].pending)
            SendChat(server, slot);
}
