#pragma once
// The host binds one game together: it creates the network manager, the
// game client and, where this process serves the game, the game server, in
// the arrangement the mode asks for, and runs one frame of server and client
// per main-loop pass.
#include <cstdint>

#include "Platform/Window.h"

struct GameMgr;
struct GameRules;
struct NetMgr;
struct Server;
struct Client;

enum : int {
    HostMode_Single = 1,
    HostMode_Server = 2,
    HostMode_NoSession = 3,
    HostMode_Client = 4,
};
// The start state with which a host starts without a level: the process
// runs no server of its own.
constexpr int kHostStartNoLevel = 4;
constexpr int kHostStartNoServer = 1;
constexpr int kHostTextSize = 128;

// Filled by the shell from the command line, the settings and the menus.
struct HostSetup {
    PlatWindow window;
    char playerName[kHostTextSize];    // three code bytes, then the name
    char levelPath[kHostTextSize];     // "levels\<map>", empty for none
    char serverAddress[kHostTextSize]; // empty: the local network
    int mode;                          // HostMode_*
    int startState;
    GameMgr* gameMgr;                  // the process's game manager
    const GameRules* rules;            // the game rules' entries, null for none
};

struct Host {
    int32_t reserved;
    int32_t mode;
    struct veEngine* engine;    // refreshed from the game manager every frame
    uint32_t screenSize;        // width x 65536 + height
    GameMgr* gameMgr;
    NetMgr* netMgr;
    Server* server;             // null unless this process serves
    Client* client;             // null in mode 3
};

// 0 none (single player), 1 server, 2 client.
extern int32_t NetworkRole;

// After every successful frame the host calls the frame observer of the
// game side's imports when it is set (Game_Imports.host.FrameObserver): the
// one way for a driver outside the game (a test that plays one game between
// two processes) to watch both sides and steer them with the platform's
// keys. Null in the program.

// Creates the host for setup->mode. Null on failure, after destroying what
// was made.
Host* Host_Create(const HostSetup* setup, uint32_t screenSize);
// The step is clamped to 0.001-0.1 s; the server frame runs first, then the
// client frame; each in-process queue is emptied after its reader's frame.
// Returns 0 on failure.
int Host_Frame(Host* host, float step);
// Destroys the server, the client and the network manager and frees the
// current level; the record itself stays the caller's to free.
void Host_Destroy(Host* host);
