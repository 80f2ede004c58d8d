/*
 * Carries message blocks between the game client and the game server. The local argument of
 * NetMgr_Create picks the route: a local record appends blocks to one of its two in-process
 * queues, any other hands them to the veCSNetMgr session calls, which refuse nothing here but need
 * an open session first. On the client NetMgr_StartSession joins a server before online sends can
 * work. Every append ends in MsgBuffer_AddBytes, so one length test guards both the queues and the
 * blocks that callers build.
 */
#include "Game/NetMgr.h"

#include <cstring>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "Game/Session.h"

namespace {
constexpr const char* kSource = ".\\NetMgr";
constexpr const char* kSessionSource = ".\\CSNetMgr";

// netId goes only to the tap: the queue stores the block's bytes alone, with no id or length added
// between blocks. The tap runs after the append, so it never sees a block that a full queue
// refused.
int SendLocal(NetMgr* netmgr, NetDirection direction, int32_t netId, const MsgBuffer* block)
{
    MsgBuffer* queue = direction == NetDirection_Up ? &netmgr->up : &netmgr->down;
    if (!MsgBuffer_Append(queue, block))
        return 0;
    if (netmgr->tap)
        netmgr->tap(netmgr->tapUser, direction, netId, block->data, block->length);
    return 1;
}
} // namespace

void MsgBuffer_Init(MsgBuffer* buffer, uint8_t* storage, int32_t capacity)
{
    buffer->capacity = capacity;
    buffer->length = 0;
    buffer->data = storage;
}

// The test is >=, so one byte stays free: with capacity 20000 and length 19990, 9 bytes fit and 10
// are refused.
int MsgBuffer_AddBytes(MsgBuffer* buffer, const void* bytes, int32_t count)
{
    if (!buffer || !buffer->data || count < 0)
        return 0;
    // 64-bit sum: a huge count cannot wrap past the test.
    if (static_cast<int64_t>(buffer->length) + count >= buffer->capacity)
        return 0;
    // A count of 0 succeeds without reading bytes, which may then be null.
    if (count)
        std::memcpy(buffer->data + buffer->length, bytes, static_cast<size_t>(count));
    buffer->length += count;
    return 1;
}

int MsgBuffer_AddString(MsgBuffer* buffer, const char* text)
{
    if (!text)
        return 0;
    const size_t length = std::strlen(text);
    // The terminator adds one to the length, and the sum must still fit a signed 32-bit count.
    if (length >= static_cast<size_t>(INT32_MAX))
        return 0;
    return MsgBuffer_AddBytes(buffer, text, static_cast<int32_t>(length + 1));
}

int MsgBuffer_Append(MsgBuffer* destination, const MsgBuffer* source)
{
    if (!source)
        return 0;
    return MsgBuffer_AddBytes(destination, source->data, source->length);
}

NetMgr* NetMgr_Create(int local)
{
    NetMgr* netmgr = static_cast<NetMgr*>(veHeap_AllocateClear(sizeof(NetMgr)));
    if (!netmgr) {
        veError_Add(kSource, 56, " [ERROR_SEC 1] Creando gestor de procesos de red.\n");
        return nullptr;
    }
    // Both queues point into the record itself, so a byte copy of the record would still write to
    // the old one's storage.
    MsgBuffer_Init(&netmgr->up, netmgr->upBytes, kNetQueueSize);
    MsgBuffer_Init(&netmgr->down, netmgr->downBytes, kNetQueueSize);
    netmgr->local = local ? 1 : 0;
    if (!local) {
        netmgr->session = static_cast<NetSession*>(veHeap_AllocateClear(sizeof(NetSession)));
        if (!netmgr->session) {
            veError_Add(kSessionSource, 90, nullptr);
            veError_Add(kSource, 72, " [ERROR_SEC 2] Creando gestor de procesos de red.\n");
            veHeap_Free(netmgr);
            return nullptr;
        }
        netmgr->session->self = netmgr->session;
    }
    netmgr->self = netmgr;
    netmgr->selfAgain = netmgr;
    return netmgr;
}

void NetMgr_Destroy(NetMgr* netmgr)
{
    if (!netmgr)
        return;
    // Only an online record has a session. An open one is closed, otherwise just the hosting state
    // is cleared, and both happen before the handle is freed.
    if (netmgr->session) {
        if (veCSNetMgr_IsOpen())
            veCSNetMgr_Close();
        else
            veCSNetMgr_ClearHosting();
        netmgr->session->open = 0;
        netmgr->session->hosting = 0;
        netmgr->session->self = nullptr;
        veHeap_Free(netmgr->session);
    }
    veHeap_Free(netmgr);
}

// Connecting, finding a session and joining can each fail; each adds its own error and returns 0.
// The first session listed is the one joined.
int NetMgr_StartSession(const char* serverAddress, const char* playerName)
{
    veCSNetMgr_ClearFlags();
    int32_t count = 0;
    SessionInfo* list = nullptr;
    if (!veNetplay_Create() || !veNetplay_Connect(serverAddress, &count, &list)) {
        veError_Add(kSource, 163, " [ERROR_SEC] Iniciando sesi\xF3n de red.");
        return 0;
    }
    char text[512];
    if (count < 1) {
        veStr_Format(text, sizeof text,
                     " [ERROR_SEC] No se ha podido conectar con el servidor de Zorvane 3D en la direcci\xF3n: %s \n",
                     serverAddress ? serverAddress : "");
        veError_Add(kSource, 172, text);
        return 0;
    }
    if (!veCSNetMgr_Join(&list[0], playerName)) {
        veStr_Format(text, sizeof text,
                     " [ERROR_SEC] No se ha podido iniciar la sesi\xF3n con el servidor de Zorvane 3D en la direcci\xF3n: "
                     "%s \n",
                     serverAddress ? serverAddress : "");
        veError_Add(kSource, 180, text);
        return 0;
    }
    return 1;
}

int NetMgr_SendToServer(NetMgr* netmgr, const MsgBuffer* block, int guaranteed)
{
    if (!netmgr || !block)
        return 0;
    // The guaranteed flag plays no part in process: a block is either in the queue or refused at
    // once.
    if (netmgr->local)
        return SendLocal(netmgr, NetDirection_Up, kNetIdLocal, block);
    if (!netmgr->session || !veCSNetMgr_IsOpen() || block->length > kNetMaxBlock)
        return 0;
    return veCSNetMgr_SendToServer(block->length, guaranteed, block->data);
}

int NetMgr_SendToClient(NetMgr* netmgr, int32_t netId, const MsgBuffer* block, int guaranteed)
{
    // Tested before the null checks, so a send to a bot succeeds even without a NetMgr or a block.
    if (netId == kNetIdBot)
        return 1;
    if (!netmgr || !block)
        return 0;
    if (netmgr->local)
        return SendLocal(netmgr, NetDirection_Down, netId, block);
    if (!netmgr->session || !veCSNetMgr_IsOpen() || block->length > kNetMaxBlock)
        return 0;
    return veCSNetMgr_SendToPlayer(block->length, netId, guaranteed, block->data);
}

void NetMgr_ClearQueue(NetMgr* netmgr, NetDirection direction)
{
    if (!netmgr)
        return;
    (direction == NetDirection_Up ? netmgr->up : netmgr->down).length = 0;
}

// There is one tap at a time: a new one replaces the last, and null switches it off.
void NetMgr_SetTap(NetMgr* netmgr, NetTapFn tap, void* user)
{
    if (!netmgr)
        return;
    netmgr->tap = tap;
    netmgr->tapUser = user;
}
