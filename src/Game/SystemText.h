#pragma once
// The server's half of the "[SISTEMA]" text lines: it reads the requests its
// clients send as tag 30 text (chat, input answers, key commands, dialogue
// options, mouse overlays) and writes the notices it sends as tag 26 text
// (game over, the match clock, players out or gone, chat, client orders).
// The client's reader of the notices is the shell's system-line reader.
//
// A client's line is peer input: it is compared by prefix only when it is
// long enough, every number is read from at most 5 digits, and a request
// that names a player other than the sending slot's own is dropped. Names
// and texts put into a line have their field separators replaced, so a
// player's name can never add or split a field.
//
// Notices for everyone wait here until SysText_SendPending, which the
// server runs once per frame after the element controls: game over, the
// match clock, final deaths, disconnections and chat, in that order.
#include <cstdint>

#include "Base/Math.h"
#include "Game/ServerApi.h"

struct Element;
struct Server;

constexpr int kSysTextPlayers = 8;           // player numbers 1-8
constexpr int kMatchTimeSize = 17;           // 16 characters
constexpr int kSysChatNameMax = 63;

struct SysTextChat {
    int32_t pending;
    Element* sender;                         // the slot's player when it was sent
    uint32_t senderGeneration;               // and its stamp
    char text[kApiTextSize];                 // the typed text after the name field
};

struct SysTextGlobals {
    int32_t gameOverPending = 0;
    char gameOver[kApiTextSize] = {};
    // Bit n-1: player n's line waits. One bit per player, so two players
    // leaving in one frame both get their line.
    uint32_t finalDeaths = 0;
    uint32_t disconnections = 0;
    // One line per client slot: every client sends at most one per frame.
    SysTextChat chat[kSysTextPlayers] = {};
    // The match clock: game time at the first online frame of the level;
    // the match time is sent once, after the game-over line.
    veFloat matchStart = 0;
    int32_t gameOverSeen = 0;
    int32_t matchTimeSent = 0;
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    char matchTime[kMatchTimeSize] = {};
    // Bit n: client slot n, and bit t - 1: team t, had a player in this
    // level's match; the match ends only once players took part.
    uint32_t slotsSeen = 0;
    uint32_t teamsSeen = 0;
};
extern SysTextGlobals SysText;

// Clears everything waiting and the match clock; run at every level start.
void SysText_ResetForLevel(void);
// Whether a received line is a "[SISTEMA]" notice with something after its
// prefix: online, such a line goes to the system-line reader and is neither
// shown on the console nor in the message pages.
bool SysText_IsNotice(const char* line);

// One tag-30 line from the client in slot (0-7), terminated, at most 125
// characters. Lines that match nothing or break a rule change nothing.
void SysText_ParseClientLine(Server* server, int slot, const char* line);

// The notices the game rules raise for everyone; numbers outside 1-8 are
// ignored; a player's number is its element's client slot + 1. A player out
// of the game for good (no lives left):
void SysText_PlayerOutForGood(int playerNumber);
// A player whose client left the game.
void SysText_PlayerDisconnected(int playerNumber);
// Game-over lines; the texts come from the level, the host or a team name.
// Type 1: no team can win at its base any more.
void SysText_GameOverFlagNoBase(void);
// Type 2: one team survives.
void SysText_GameOverTeamSurvivor(const char* teamText);
// Type 3: nobody is left and no mission decides it.
void SysText_GameOverFreeNoMission(void);
// The end-of-game command's mission result: game type 1-3 and three texts.
void SysText_GameOverMission(int gameType, const char* first, const char* second, const char* third);

// Client orders to one slot (sent at once): the object panel (0-50), the
// energy animation of an actor row (actor 0-9999, animation 1-20), the
// local player's actor index (0 or 250-263). Values outside are not sent.
void SysText_SendObjectPanel(ServerApi* api, int slot, int panel);
void SysText_SendEnergyAnimation(ServerApi* api, int slot, int actor, int animation);
void SysText_SendCharacter(ServerApi* api, int slot, int actorIndex);

// The end of an online match by the server's game mode, once per level:
// free (3) and capture the flag (1) end when every player that took part has
// lost its last life or left; team survival (2) when, of at least two
// players in at least two teams, one team alone still has players. The
// game-over line waits like the others. SysText_SendPending runs it first.
void SysText_DetectGameOver(Server* server);
// Sends what waits for everyone; an online server's frame only.
void SysText_SendPending(Server* server);

// The match clock text of an elapsed time: "%2ih:%2im:%2is".
void SysText_FormatMatchTime(veFloat elapsed, char* out, int outSize, int32_t* hours, int32_t* minutes,
                             int32_t* seconds);
