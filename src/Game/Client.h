#pragma once
// The game client: reads the server's message blocks, keeps its own copies
// of the 512 elements, sends the player's moves and draws each frame. In
// single player and on an online server it is an in-process client (mode 1)
// that shares the server's GameMgr; on an online client it is a network
// client (mode 2) that loads the level and its index rows itself.
//
// A server block is read record by record: a record that runs short, names
// an element or a row outside its table, carries a non-finite value or a
// control index other than -1 and 0-14 ends the block there; a name a
// network client would open must be a plain relative name in its tag's
// folder, else the tag's own critical error follows.
#include <cstdint>

#include "Game/DemoFile.h"
#include "Game/Element.h"
#include "Game/NetMgr.h"
#include "Game/Server.h"
#include "Game/ServerApi.h"

struct GameMgr;
struct MoveNode;
struct veEngine;

constexpr int kClientTempElements = 10;
constexpr int kClientEffectRows = kClientTempElements + kMaxElements;

enum : int32_t {
    ClientMode_InProcess = 1,
    ClientMode_Network = 2,
};

// The status bits an element's effects were last made from (rows 0-9 the
// temporary elements, 10-521 elements 0-511).
struct ClientEffectRow {
    uint16_t status;
    uint16_t statusCopy;
};

struct ClientRow {
    int32_t active;
    char name[kClientNameSize];
    int32_t score;
    int32_t health;
};

struct ClientMove {
    MoveCmd cmd;
    veFloat step;
};

struct Client {
    Client* self;
    uint32_t screenSize;
    int32_t mode;
    veEngine* engine;
    NetMgr* netMgr;
    GameMgr* gameMgr;
    int32_t netState;
    int32_t online;
    int32_t viewElement;          // -1 none
    veXform camera;
    veFloat clientTime;
    veFloat ping;
    veFloat serverTime;
    int32_t frameInOrder;
    veFloat previousServerTime;
    veFloat timeSinceHeader;
    veFloat echoTime;             // -1 when no header arrived this frame
    ClientMove move;
    veFloat inputForward;
    veFloat inputPitch;
    veFloat inputYaw;
    uint16_t inputButtons;
    uint16_t inputItem;
    int32_t inputValue;
    MoveNode* moveTail;           // unacknowledged moves, oldest at the head
    MoveNode* moveHead;
    Element elements[kMaxElements];
    Element temps[kClientTempElements];
    ClientEffectRow effects[kClientEffectRows];
    ControlProc controls[kControlTableSize];
    ClientRow rows[kMaxClientSlots];
    int32_t ownSlot;
    uint16_t itemValues[kElementItemCount];
    uint16_t weapon;
    int32_t ownElement;           // -1 none
    ServerApi api;
    DemoState demo;
    Client* selfAgain;
};

// Whether the client plays demo files in place of a live server: it then
// sends no moves, runs no temporary elements and extrapolates nothing.
inline bool Client_DemoPlaying(const Client* client) { return client->demo.mode == DemoMode_Playing; }

Client* Client_Create(veEngine* engine, int mode, GameMgr* gameMgr, NetMgr* netMgr, uint32_t screenSize, int online,
                      const GameRules* rules);
void Client_Destroy(Client* client);
void Client_FreeElements(Client* client);
void Client_ResetElements(Client* client);
int Client_Frame(Client* client, veFloat dt);
// Draws the client's view and sends the pending text line. Returns 0 on
// failure.
int Client_RenderFrame(Client* client, veFloat dt);
int Client_SetNetState(Client* client, int32_t state);
int Client_SendText(Client* client);
int Client_SendMove(Client* client, veFloat dt);
// Reads one server block. Returns 1; a critical protocol error returns 0
// after its critical exit.
int Client_ParseServerBlock(Client* client, const uint8_t* data, int32_t length);

// Whether a name a server sends may be opened by a network client: a
// relative name without "..", ":" or a leading separator, shorter than
// size, in one of the folders with one of the extensions given
// ("levels\\" with any extension when extensions is null).
int Client_SafeResourceName(const char* name, int size, const char* const* folders,
                            const char* const* extensions);
