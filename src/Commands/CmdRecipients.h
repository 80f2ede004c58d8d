#pragma once
// Who a command is meant for online, and how it reaches them: the recipient
// selection words, the forwarding of a command to the clients as a
// "[SISTEMA]TELE_COM_CLI:" line, the client's queue that runs those lines
// for its local player, and the action-key order of triggers.
//
// A forwarded line comes from the network. A client queues and runs it only
// when its command is on the allow-list of the commands a server sends (the
// display, bars, overlays, textures, sounds, camera, a few variables and
// the player's own copy of its inventory);
// nothing that starts a program, opens, writes or deletes a file, loads a
// level or ends the game is ever run from the queue. Queued lines run as
// written, without a second variable substitution, and a critical error
// inside one is logged and drops the line instead of ending the program.
#include <cstdint>

#include "Base/Math.h"

struct Element;
struct ServerApi;

constexpr int kRecipientTokenSize = 16;      // 15 characters and the terminator
constexpr veFloat kActionKeyGap = 0.3f;

// Forwarding targets.
enum : int {
    CmdForward_All = 1,
    CmdForward_Recipients = 2,
    CmdForward_EventPlayer = 3,
};

// Adds the element to the selection being built (include 1; no duplicates,
// nothing when full) or removes it (include 0). 0 for no element, else 1.
int Cmd_SetRecipient(Element* element, int include);
// The element of the first used online player row whose character is n.
Element* Cmd_FindPlayerByCharacter(int character);

// Sends "[SISTEMA]TELE_COM_CLI:WORD ARGS#" (arguments cut so the line keeps
// its closing "#" within 255 characters) to the clients of the mode; returns
// whether the server must run the command itself. Off an online server
// nothing is sent and the result is 1.
int Cmd_ForwardToClients(ServerApi* api, const char* word, Element* player, int mode, const char* args);

// Whether a forwarded command line ("WORD ARGS") may be queued and run on a
// client; the shell's system-line reader asks it of every forwarded line.
int Cmd_QueuedLineAllowed(const char* command);
// The same for a command already found: its table row and its arguments.
bool Cmd_QueuedRowAllowed(int row, const char* args);
// Runs the client's queued lines for its local player; 1 always.
int Cmd_RunQueued(ServerApi* api, Element* player);

// A player touching a trigger that asks for the action key: the order (or,
// for the host and offline, the local prompt) once per touch, again only
// after a gap of more than 0.3 s. times holds 8 floats, one per player index.
int Cmd_SendActionKeyOrder(ServerApi* api, veFloat* times, Element* player);

// The element's character number 1-15 on an online server, else 0.
uint8_t Player_OnlineCharacter(const Element* element);
// The player index 0-7 from status bits 7-9.
uint8_t Player_OnlineIndex(const Element* element);
