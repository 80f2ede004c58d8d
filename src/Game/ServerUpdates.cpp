// The server's update blocks: which elements changed, and each client's
// block of those changes at the rate its ping allows.
//
// An update block is at most 19,998 bytes, the most one online message
// carries. Records are never cut: one that does not fit closes the block,
// and the next block of the same frame starts with the same frame header, so
// the client sees one frame in several blocks and frees nothing for it.
#include "Game/Client.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/Movement.h"
#include "Game/Server.h"
#include "Game/ServerApi.h"
#include "Game/Spawn.h"
#include "ShellApi/HudTables.h"

namespace {
bool Replicated(const Element& e)
{
    return e.used && !(e.flags & ElementFlag_NotReplicated) && e.control;
}

void DetectChanges(Server* server)
{
    for (Element& e : server->elements) {
        if (!Replicated(e))
            continue;
        const uint16_t mask = Protocol_DiffElement(&e, server->changeCounters);
        if (!mask)
            continue;
        const int index = static_cast<int>(&e - server->elements);
        for (ClientSlot& slot : server->slots)
            if (slot.active)
                slot.pendingMasks[index] |= mask;
    }
}

struct UpdateBlock {
    uint8_t bytes[kNetMaxBlock + 1];
    MsgBuffer block;
    ProtoRecord header;
};

// Sends the block and starts the next with the frame header. A block the
// in-process queue refuses is dropped without removing the local player:
// the server writes that client's elements directly every frame.
int Flush(Server* server, int slot, UpdateBlock* u)
{
    server->bytesSent += u->block.length;
    ClientSlot& s = server->slots[slot];
    int sent = 1;
    if (s.netId == kNetIdLocal && server->netMgr && server->netMgr->local)
        NetMgr_SendToClient(server->netMgr, s.netId, &u->block, 0);
    else
        sent = Server_SendToSlot(server, slot, &u->block, 0);
    u->block.length = 0;
    Protocol_Add(&u->block, u->header);
    return sent;
}

void SendUpdate(Server* server, int slot, UpdateBlock* u)
{
    ClientSlot& s = server->slots[slot];
    MsgBuffer_Init(&u->block, u->bytes, sizeof u->bytes);
    u->header = ProtoRecord{};
    u->header.U8(Tag_FrameHeader);
    u->header.F32(server->gameMgr->gameTime);
    u->header.F32(s.ping);
    Protocol_Add(&u->block, u->header);
    for (int i = 0; i < kMaxElements && s.active; ++i) {
        Element* e = &server->elements[i];
        if (!Replicated(*e))
            continue;
        ProtoRecord record;
        record.U8(Tag_ElementChange);
        Protocol_BuildElement(&record, e, i, s.pendingMasks[i]);
        if (!Protocol_Add(&u->block, record)) {
            if (!Flush(server, slot, u))
                return;
            Protocol_Add(&u->block, record);
        }
        s.pendingMasks[i] = 0;
    }
    if (s.active)
        Flush(server, slot, u);
}
constexpr int32_t kRegenBelow = 50;
constexpr veFloat kRegenHoldOff = 10.0f;
constexpr veFloat kRegenPeriod = 5.0f;
constexpr int32_t kRegenAmount = 5;
constexpr veFloat kRegenSilent = 0.1f;

// A player under half health heals slowly once it has gone 10 s without
// damage. The dead are left alone: healing them would stand them up with
// a few points and no respawn.
void Regenerate(Server* server, ClientSlot& slot, veFloat now)
{
    if (!PlayerSpawn.start.healthRegeneration || slot.health >= kRegenBelow)
        return;
    if (slot.damaged) {
        slot.regenStart = now + kRegenHoldOff;
        slot.nextRegen = 0.0f;
        slot.damaged = 0;
    }
    if (now <= slot.regenStart || now <= slot.nextRegen)
        return;
    Element* player = slot.player;
    if (!player || !player->used || player->health <= 0 || player->movementState == MoveState_Dying ||
        player->movementState == MoveState_Dead)
        return;
    slot.nextRegen = now + kRegenPeriod;
    if (server->rules && server->rules->HealPlayer)
        server->rules->HealPlayer(&server->api, player, kRegenAmount, kRegenSilent);
}
} // namespace

veFloat Server_UpdatePeriod(veFloat ping)
{
    const veFloat ms = ping * 1000.0f;
    if (ms < 100.0f)
        return 0.1f * ping;
    if (ms < 300.0f)
        return 0.15f * ping;
    if (ms < 700.0f)
        return 0.2f * ping;
    if (ms < 1000.0f)
        return 0.25f * ping;
    if (ms < 2500.0f)
        return 0.3f * ping;
    return 1.0f;
}

int Server_SendClientUpdates(Server* server)
{
    if (!server->gameMgr)
        return 0;
    DetectChanges(server);
    const veFloat now = server->gameMgr->gameTime;
    UpdateBlock update;
    for (int s = 0; s < kMaxClientSlots; ++s) {
        ClientSlot& slot = server->slots[s];
        if (!slot.active || slot.netId == kNetIdBot || slot.netState != NetState_Playing ||
            !slot.stateAcked[NetState_Playing] || slot.nextUpdateTime > now)
            continue;
        SendUpdate(server, s, &update);
        slot.nextUpdateTime = now + Server_UpdatePeriod(slot.ping);
        // The scoreboard shows the server each player's ping: row n is
        // player n online (slot n - 1), row 0 in single player.
        const int row = Game_Imports.shell.online ? s + 1 : 0;
        if (row < kScoreRows)
            ScoreRows[row].ping = slot.ping;
        if (slot.active)
            Regenerate(server, slot, now);
    }
    return 1;
}
