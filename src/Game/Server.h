#pragma once
// The authority of a game: the level's 512 elements, their control
// processes, 8 client slots (human players and single-player bots), the
// moves the clients send, and the element changes sent to every client at a
// rate that follows its ping. The host runs Server_Frame once per frame,
// before the client frame.
//
// Everything a client sends is checked before it is used: a record that runs
// past its block ends the block, values outside their tables drop the
// record, and nothing taken from a block is ever used as an index without a
// bound.
#include <cstdint>

#include "Game/Element.h"
#include "Game/NetMgr.h"
#include "Game/Protocol.h"
#include "Game/ServerApi.h"

struct Client;
struct GameMgr;

constexpr int kMaxClientSlots = 8;
constexpr int kPingSamples = 10;
constexpr int kClientNameSize = 64;
constexpr int kServerLevelNameSize = 128;
// What the server reads of one client's blocks in one frame online; the
// rest waits for the next frame.
constexpr int kServerReceivesPerFrame = 256;

struct MoveCmd {
    veFloat clientTime;
    veFloat forward;
    veFloat pitch;
    veFloat yaw;
    veFloat fifth;
    uint16_t buttons;
    uint16_t item;
    uint16_t value;
    uint16_t weapon;
    veVec3 vector;
};

struct ClientSlot {
    int32_t active;
    int32_t validated;
    int32_t netId;               // 255 in-process, -2 bot
    int32_t netState;
    int32_t stateAcked[kNetStateCount];
    Element* player;
    veFloat previousMoveTime;
    veFloat lastMoveTime;
    veFloat forward;
    veFloat pitch;
    veFloat yaw;
    veFloat reservedValue;
    uint16_t buttons;
    uint16_t item;
    uint16_t value;
    veVec3 reservedVector;
    MoveCmd moveCopy;
    char name[kClientNameSize];
    int32_t score;
    int32_t health;
    int32_t pingSampleCount;
    veFloat pingSamples[kPingSamples];
    veFloat ping;
    int32_t itemFlags[kElementItemCount];
    uint16_t itemValues[kElementItemCount];
    uint16_t weapon;
    uint16_t pendingMasks[kMaxElements];
    veFloat nextUpdateTime;
    // Health regeneration: a drop of the health marks the slot damaged,
    // which holds the healing off for 10 s; then 5 points every 5 s.
    int32_t damaged;
    veFloat regenStart;
    veFloat nextRegen;
    // Moves whose control ran in this server frame; past kMaxMovesPerFrame
    // a move is stored but not run, so a flood of moves cannot hold the
    // frame (a real client sends about one per frame).
    int32_t movesThisFrame;
};
constexpr int32_t kMaxMovesPerFrame = 32;

struct Server {
    Client* localClient;
    ServerApi api;
    GameMgr* gameMgr;
    NetMgr* netMgr;
    int32_t reserved;
    ClientSlot slots[kMaxClientSlots];
    Element elements[kMaxElements];
    ControlProc controls[kControlTableSize];
    int32_t elementCount;
    int32_t classCount;
    ClassSlot classes[kMaxClasses];
    char levelName[kServerLevelNameSize];
    int32_t newLevel;
    LevelLoadFn levelLoad;
    LevelFreeFn levelFree;
    LevelFreeFn pendingLevelFree;
    int32_t changeCounters[kChangeFieldCount];
    int32_t bytesSent;
    const GameRules* rules;
    int32_t botsAdded;
    int32_t botSet;
    // Builds the game manager's level at a level start: GameMgr_LoadLevel,
    // replaced only where the level comes from elsewhere (a test's world).
    int (*loadGameLevel)(GameMgr* gameMgr, const char* levelName);
    // Error-log entries this server wrote for blocks the full in-process
    // queue refused; past a few, a flood leaves no more.
    int32_t droppedBlocksReported;
};

// A joining player: the name carries a prefix byte, the character and the
// team in its first three characters online.
struct JoinRecord {
    const char* name;
    int32_t netId;
};

// The process-wide server, published by the host; null when none.
extern Server* CurrentServer;
// Characters in use by online players and allowed by the level, by number.
extern int32_t CharactersInUse[16];
extern int32_t CharactersAllowed[16];

Server* Server_Create(GameMgr* gameMgr, NetMgr* netMgr, Client* localClient, const char* levelName,
                      const GameRules* rules);
void Server_Destroy(Server* server);
int Server_Frame(Server* server, GameMgr* gameMgr, veFloat dt);

// Copies a name a peer gave into out, which holds size bytes, without its
// control characters: printed into the log and every console, a CR or LF
// would forge lines. The prefix of an online name (a byte, then a
// character number up to 15 and the team) is kept as it is.
void Server_CleanPeerName(char* out, size_t size, const char* name);
int Server_AddClient(Server* server, const JoinRecord* join);
int Server_RemoveClient(int32_t netId, Server* server, const char* name);
void Server_DropClientSlot(Server* server, int slot);
int Server_SendToAll(Server* server, const MsgBuffer* block, int guaranteed);
int Server_FreeLevel(Server* server);
int Server_ResetLevel(Server* server);

// Reads one block of a client's records: moves, acknowledgements and text
// lines. Returns 1; a bad record ends the block.
int Server_ParseClientBlock(Server* server, int slot, const uint8_t* data, int32_t length);
// Writes the element with all fields into the in-process client's element
// of the same index.
void Server_RefreshLocalCopy(Server* server, Element* element);

// Sections of the server in their own files.
void Server_FillApi(Server* server);
int Server_ValidateClient(Server* server, int slot, int reason);
int Server_SendLevel(Server* server, int slot);
int Server_SendInitialData(Server* server, int slot);
int Server_SendClientUpdates(Server* server);
int Server_SendToSlot(Server* server, int slot, const MsgBuffer* block, int guaranteed);
// A block of one record, to one slot or to every client; a failed send
// removes the client.
int Server_SendRecord(Server* server, int slot, const ProtoRecord& record, int guaranteed);
void Server_SendRecordToAll(Server* server, const ProtoRecord& record, int guaranteed);
void Server_UpdateBots(Server* server);
veFloat Server_UpdatePeriod(veFloat ping);
