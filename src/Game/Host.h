#pragma once
// The host of one game session (single player, online server or online
// client) and the start-up record the shell hands to it. Until the network
// play lands this is a stand-in: a host with no server, no client and no
// level, whose frame does nothing.
#include <cstdint>

#include "Platform/Window.h"

struct GameMgr;
struct NetMgr;
struct Server;
struct Client;

enum : int {
    HostMode_Single = 1,
    HostMode_Server = 2,
    HostMode_Client = 4,
};
// The start state with which a host starts without a level.
constexpr int kHostStartNoLevel = 4;
constexpr int kHostTextSize = 128;

struct HostSetup {
    PlatWindow window;
    char playerName[kHostTextSize];    // online: three code bytes, then the name
    char levelPath[kHostTextSize];     // "levels\<map>", empty for none
    char serverAddress[kHostTextSize]; // empty: the local machine
    int mode;                          // HostMode_*
    int startState;
};

struct Host {
    GameMgr* gameMgr;
    NetMgr* netMgr;
    Server* server;   // null when absent
    Client* client;   // null when absent
};

// Creates the host for setup->mode. Null on failure.
Host* Host_Create(const HostSetup* setup, uint32_t screenSize);
// The step is clamped to 0.001-0.1 s; the server frame runs first, then the
// client frame. Returns 0 on failure.
int Host_Frame(Host* host, float step);
// Destroys the server, the client and the network manager and frees the
// current level; the record itself stays the caller's to free.
void Host_Destroy(Host* host);
// Draws the client's view. Returns 0 on failure.
int Client_RenderFrame(Client* client, float step);
