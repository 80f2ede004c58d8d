#pragma once
// Every message block between game client and game server goes through a
// NetMgr: in single player through two fixed in-process queues inside the
// record, one per direction; online through the session layer, which frames
// each block with a one-byte message type. MsgBuffer is the byte buffer in
// which blocks are built, queued and read.
//
// Cost: no allocation per message; a block is copied once into its queue.
#include <cstdint>

struct MsgBuffer {
    int32_t capacity;
    int32_t length;     // always below capacity: a buffer never fills its last byte
    uint8_t* data;      // owned by whoever owns the record
};

constexpr int32_t kNetQueueSize = 20000;
// The most one framed online message carries after its type byte.
constexpr int32_t kNetMaxBlock = 19998;
// The network id of the in-process client and of a bot.
constexpr int32_t kNetIdLocal = 255;
constexpr int32_t kNetIdBot = -2;

enum NetDirection : int {
    NetDirection_Up = 0,     // client to server
    NetDirection_Down = 1,   // server to client
};

// Sees every block that enters an in-process queue, whole, in order (tests
// and the demo recorder read the sequence of blocks from it).
typedef void (*NetTapFn)(void* user, NetDirection direction, int32_t netId, const uint8_t* data, int32_t length);

// The session layer's handle for online play: a record holding its own
// address and the layer's flags.
struct NetSession {
    NetSession* self;
    int32_t open;
    int32_t hosting;
};

struct NetMgr {
    NetMgr* self;
    NetSession* session;    // null for in-process play
    int32_t local;          // 1: in-process queues
    uint8_t upBytes[kNetQueueSize];
    uint8_t downBytes[kNetQueueSize];
    MsgBuffer up;
    MsgBuffer down;
    NetMgr* selfAgain;
    NetTapFn tap;
    void* tapUser;
};

// A buffer over caller storage of the given capacity, empty.
void MsgBuffer_Init(MsgBuffer* buffer, uint8_t* storage, int32_t capacity);
// Appends the text with its terminator when length + text length + 1 stays
// below the capacity; else appends nothing and returns 0.
int MsgBuffer_AddString(MsgBuffer* buffer, const char* text);
// Appends all of the source's bytes when the result stays below the
// capacity; else appends nothing and returns 0. Blocks go whole or not at all.
int MsgBuffer_Append(MsgBuffer* destination, const MsgBuffer* source);
// The same for a plain run of bytes.
int MsgBuffer_AddBytes(MsgBuffer* buffer, const void* bytes, int32_t count);

NetMgr* NetMgr_Create(int local);
void NetMgr_Destroy(NetMgr* netmgr);
// Client side of online play: finds and joins the server's session.
int NetMgr_StartSession(const char* serverAddress, const char* playerName);
int NetMgr_SendToServer(NetMgr* netmgr, const MsgBuffer* block, int guaranteed);
// Id -2 (a bot) returns 1 and sends nothing.
int NetMgr_SendToClient(NetMgr* netmgr, int32_t netId, const MsgBuffer* block, int guaranteed);
// Empties a queue: whatever its reader left is dropped.
void NetMgr_ClearQueue(NetMgr* netmgr, NetDirection direction);
void NetMgr_SetTap(NetMgr* netmgr, NetTapFn tap, void* user);
