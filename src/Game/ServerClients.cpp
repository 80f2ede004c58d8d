// The server's client slots: joining, validation, leaving, bots, the level
// data each client receives and the blocks the clients send.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Game/Client.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/Server.h"
#include "Game/ClientView.h"
#include "Game/Spawn.h"
#include "Game/SystemText.h"
#include "ShellApi/HudTables.h"

namespace {
// The oldest echo ReadMove takes as a ping sample, in game time. With the game at 10.0, an echo of
// 7.5 gives a sample of 2.5 and counts, while an echo of 7.4 is ignored.
constexpr veFloat kMaxPingSample = 2.5f;
constexpr veFloat kMaxPitch = 1.5f;
// Server_UpdateBots passes this as the reason, and Server_ValidateClient looks for a name prefix
// only when the reason is lower. A normal join passes its slot number instead, so slot numbers
// have to stay below 98.
constexpr int kReasonBot = 98;

// Clients may join before any level is there: the callers use this test to leave out the rules'
// spawn, the level data and the movement step until a world exists.
bool WorldLoaded(const Server* server) { return server->gameMgr && server->gameMgr->world; }

const char* SideName(int slot) { return slot == 0 ? "Srv" : "Cli"; }

// A send that fails because the peer went has already removed its slot and
// announced the departure: that is the client's end, not the server's.
bool Departed(const Server* server, int slot) { return !server->slots[slot].active; }

// Sends the state first and records it only when the send succeeded, so the slot never claims a
// state its client was not sent. The acknowledgement flag is cleared here and set again by
// Server_ParseClientBlock when a Tag_Ack names the same state; the state is used as an index there
// and here.
int SetNetState(Server* server, int slot, int32_t state)
{
    ProtoRecord record;
    record.U8(Tag_NetState);
    record.I32(state);
    if (!Server_SendRecord(server, slot, record, 1)) {
        if (!Departed(server, slot))
            Game_Error("[ERROR 1J] Enviando datos del nivel a los 'Clientes'. Fallo enviando mensajes de red.\n");
        return 0;
    }
    server->slots[slot].netState = state;
    server->slots[slot].stateAcked[state] = 0;
    return 1;
}

// One block holding a record per used row of a table, in row order.
template <typename Row, typename Fill>
int SendRows(Server* server, int slot, uint8_t tag, const Row* rows, int count, Fill fill)
{
    uint8_t bytes[kNetQueueSize];
    MsgBuffer block;
    MsgBuffer_Init(&block, bytes, kNetMaxBlock + 1);
    for (int i = 0; i < count; ++i) {
        if (!rows[i].used)
            continue;
        ProtoRecord record;
        record.U8(tag);
        // The row number travels with each record because unused rows are skipped: with only rows
        // 0 and 3 in use, the records carry 0 and 3, not 0 and 1.
        record.I32(i);
        fill(record, rows[i]);
        // A refused record means the block is full: the block is sent, emptied and given the same
        // record again. A second refusal, now by an empty block, means the record can never fit,
        // and the whole table fails.
        if (!Protocol_Add(&block, record)) {
            if (!Server_SendToSlot(server, slot, &block, 1))
                return 0;
            block.length = 0;
            if (!Protocol_Add(&block, record))
                return 0;
        }
    }
    // A table without used rows sends nothing and still succeeds; otherwise the last, partly
    // filled block goes out here.
    return block.length == 0 || Server_SendToSlot(server, slot, &block, 1);
}

// Sends the level's name, the five index tables and the client's own element, all guaranteed. It
// needs the game manager, which holds the tables, but not a world.
int SendLevelData(Server* server, int slot)
{
    GameMgr* gm = server->gameMgr;
    if (!gm)
        return 0;
    ProtoRecord level;
    level.U8(Tag_Level);
    level.Str(server->levelName, kServerLevelNameSize - 1);
    if (!Server_SendRecord(server, slot, level, 1))
        return 0;
    // The chain stops at the first table that fails. That matters because a failed send may
    // already have removed the client, and further blocks would go to an inactive slot.
    const bool sent =
        SendRows(server, slot, Tag_ActorRow, gm->actorRows, kActorIndexRows,
                 [](ProtoRecord& r, const ActorIndexRow& row) { r.Str(row.file, sizeof row.file - 1); }) &&
        SendRows(server, slot, Tag_MotionRow, gm->motionNames, kNameRows,
                 [](ProtoRecord& r, const NameIndexRow& row) { r.Str(row.name, sizeof row.name - 1); }) &&
        SendRows(server, slot, Tag_BoneRow, gm->boneNames, kNameRows,
                 [](ProtoRecord& r, const NameIndexRow& row) { r.Str(row.name, sizeof row.name - 1); }) &&
        SendRows(server, slot, Tag_TextureRow, gm->textureRows, kTextureRows,
                 [](ProtoRecord& r, const TextureIndexRow& row) {
                     r.Str(row.file, sizeof row.file - 1);
                     r.Str(row.alphaFile, sizeof row.alphaFile - 1);
                 }) &&
        SendRows(server, slot, Tag_SoundRow, gm->soundRows, kSoundRows,
                 [](ProtoRecord& r, const SoundIndexRow& row) { r.Str(row.file, sizeof row.file - 1); });
    if (!sent)
        return 0;
    const Element* player = server->slots[slot].player;
    ProtoRecord own;
    own.U8(Tag_OwnElement);
    // The element goes over the wire as its index in the server's array, so a player at elements +
    // 5 is sent as 5. An index of -1 tells the client that it has no element.
    own.I32(player ? static_cast<int32_t>(player - server->elements) : -1);
    return Server_SendRecord(server, slot, own, 1);
}

// The table goes to every client and not just to the newcomer, so the same send tells the others
// about the new slot. All active slots have to fit into the one block: a record that doesn't fit
// gives 0 and nothing is sent. A client lost during the send doesn't show in the result, because
// Server_SendToAll returns 1 regardless.
int SendClientTable(Server* server)
{
    uint8_t bytes[2048];
    MsgBuffer block;
    MsgBuffer_Init(&block, bytes, sizeof bytes);
    for (int s = 0; s < kMaxClientSlots; ++s) {
        const ClientSlot& slot = server->slots[s];
        if (!slot.active)
            continue;
        // The slot's four entries share one record, so the block takes a slot whole or not at all.
        ProtoRecord record;
        record.U8(Tag_SlotActive);
        record.U8(static_cast<uint8_t>(s));
        record.U8(1);
        record.U8(Tag_SlotName);
        record.U8(static_cast<uint8_t>(s));
        record.Str(slot.name, kClientNameSize - 1);
        record.U8(Tag_SlotScore);
        record.U8(static_cast<uint8_t>(s));
        record.I32(slot.score);
        record.U8(Tag_SlotHealth);
        record.U8(static_cast<uint8_t>(s));
        record.I32(slot.health);
        if (!Protocol_Add(&block, record))
            return 0;
    }
    return Server_SendToAll(server, &block, 1);
}

// Both callers clear the slot's active flag first, so the announcement passes over the leaver and
// reaches the others only.
void SendSlotInactive(Server* server, int slot)
{
    ProtoRecord record;
    record.U8(Tag_SlotActive);
    record.U8(static_cast<uint8_t>(slot));
    record.U8(0);
    Server_SendRecordToAll(server, record, 1);
}

// Reads the whole move before storing anything, so a cut or non-finite move leaves the slot
// untouched. After that the work is in layers: the controls and the ping sample are kept even
// without a world, and only the last part, which runs the player's control for the time passed,
// needs a world and an element.
void ReadMove(Server* server, int s, veReader* reader)
{
    ClientSlot& slot = server->slots[s];
    const veFloat clientTime = reader->f32();
    const veFloat echo = reader->f32();
    const veFloat forward = reader->f32();
    veFloat pitch = reader->f32();
    const veFloat yaw = reader->f32();
    const uint16_t buttons = reader->u16();
    const uint16_t item = reader->u16();
    const uint16_t value = reader->u16();
    // The weapon is in the block only when its button bit is set. Reading it regardless would take
    // two bytes of whatever follows and put the next tag out of step. Without the bit, the slot's
    // present weapon stands in and nothing changes.
    const uint16_t weapon = (buttons & kMoveButtonWeapon) ? reader->u16() : slot.weapon;
    if (!reader->ok())
        return;
    // NaN would pass the "later" test and the step clamp below.
    if (!std::isfinite(clientTime) || !std::isfinite(echo) || !std::isfinite(forward) || !std::isfinite(pitch) ||
        !std::isfinite(yaw))
        return;
    // A pitch past the limit is held at it rather than refused: 2.0 becomes 1.5 and -3.0 becomes
    // -1.5.
    pitch = pitch > kMaxPitch ? kMaxPitch : (pitch < -kMaxPitch ? -kMaxPitch : pitch);
    slot.forward = forward;
    slot.pitch = pitch;
    slot.yaw = yaw;
    slot.buttons = buttons;
    slot.item = item;
    slot.value = value;
    // Only a slot that indexes the four weapons is taken.
    if (weapon < 4)
        slot.weapon = weapon;
    const veFloat gameTime = server->gameMgr ? server->gameMgr->gameTime : 0.0f;
    // The echo becomes the ping, and the ping the projectiles' catch-up
    // time: only a plausible echo counts.
    if (echo >= 0.0f && gameTime - echo >= 0.0f && gameTime - echo <= kMaxPingSample) {
        slot.pingSamples[slot.pingSampleCount % kPingSamples] = gameTime - echo;
        // The samples form a ring that overwrites its oldest entry. The counter wraps at a
        // multiple of kPingSamples, so it can't overflow and the ring position runs on from the
        // last entry to entry 0 without a jump.
        slot.pingSampleCount = (slot.pingSampleCount + 1) % (kPingSamples * 1000);
    }
    if (!WorldLoaded(server))
        return;
    if (!slot.player) {
        Game_Error("[ERROR] Asignando jugador a 'Cliente'.");
        return;
    }
    // The new time is stored even when it lies before the last one, so a client whose clock
    // started again loses one move and not all of them. After 12.0, a move at 0.5 runs no step,
    // but the next at 0.55 is measured from 0.5 and runs a step of about 0.05.
    slot.previousMoveTime = slot.lastMoveTime;
    slot.lastMoveTime = clientTime;
    if (!(clientTime > slot.previousMoveTime))
        return;
    // A move over the limit still left its controls and its time in the slot above, so the time it
    // covered is not made up by a later move.
    if (slot.movesThisFrame >= kMaxMovesPerFrame)
        return;
    ++slot.movesThisFrame;
    veFloat dt = clientTime - slot.previousMoveTime;
    // One move never runs a step longer than 0.1 or shorter than 0.001. After a gap of 0.5 the
    // player moves for 0.1 and the rest of the gap is lost.
    dt = dt < 0.001f ? 0.001f : (dt > 0.1f ? 0.1f : dt);
    Element* player = slot.player;
    player->moveTime = clientTime;
    player->catchUpTime = slot.ping;
    if (player->control) {
        if (!player->control(&server->api, player, nullptr, dt))
            Game_Error("[ERROR] Procesando control de elemento.\n");
        Element_RefreshPosition(player);
    }
    Server_RefreshLocalCopy(server, player);
}

// The four bot sets: each bot client of a game takes the colour of its row
// of the set the game drew (the names are all "-----").
constexpr int kBotSets = 4;
// One row for each bot, as Server_UpdateBots wants four at most. TintBot leaves a bot past the
// last row without a colour.
constexpr int kBotSetRows = 4;
const veFloat kBotColours[kBotSets][kBotSetRows][3] = {
    {{255, 50, 50}, {255, 50, 255}, {0, 255, 0}, {255, 229, 94}},
    {{255, 50, 50}, {0, 50, 255}, {255, 229, 94}, {0, 255, 0}},
    {{255, 50, 50}, {0, 255, 0}, {0, 50, 255}, {255, 229, 94}},
    {{255, 50, 50}, {255, 50, 255}, {0, 50, 255}, {176, 232, 82}},
};

// Drawn on first use from the generator the level load seeded.
void ChooseBotSet(Server* server)
{
    // A value outside 0-3 means that no set has been drawn yet. Once drawn, the set is kept, so
    // bots added later take their colours from the same one.
    if (server->botSet < 0 || server->botSet >= kBotSets)
        server->botSet = std::rand() % kBotSets;
}

// The in-process client shows the new bot in its row's colour.
void TintBot(Server* server, const ClientSlot& slot, int row)
{
    Client* client = server->localClient;
    if (!client || !slot.active || !slot.player || row < 0 || row >= kBotSetRows)
        return;
    const long index = slot.player - server->elements;
    if (index < 0 || index >= kMaxElements)
        return;
    // The two element arrays run in parallel: a bot at element 12 of the server is tinted at
    // element 12 of the in-process client.
    Client_TintActor(client, &client->elements[index], kBotColours[server->botSet][row]);
}
} // namespace

// The record and block sends in the document all end here. A return of 0 can mean that the client
// is gone: when a remote client's send is refused, it is removed on the spot, its element freed
// and its departure announced. Callers that go on using the slot after a failure have to test its
// active flag again, which is what Departed is for.
int Server_SendToSlot(Server* server, int slot, const MsgBuffer* block, int guaranteed)
{
    if (slot < 0 || slot >= kMaxClientSlots || !server->slots[slot].active)
        return 0;
    ClientSlot& s = server->slots[slot];
    if (NetMgr_SendToClient(server->netMgr, s.netId, block, guaranteed))
        return 1;
    // The in-process queue refuses a block only when this frame's blocks
    // have filled it; the single player's client is not lost for that (the
    // game would go on without its player): the block alone is.
    if (s.netId == kNetIdLocal && server->netMgr && server->netMgr->local) {
        // A few entries tell the story; a flood must not grow the log.
        constexpr int kReported = 8;
        if (server->droppedBlocksReported < kReported) {
            ++server->droppedBlocksReported;
            veError_Add(".\\Servidor", __LINE__, " server: the local queue is full, a block is dropped");
        }
        return 0;
    }
    // The removal announces itself through Server_SendToAll, which can fail for another client and
    // come back here. This comes to an end because Server_RemoveClient clears the active flag
    // before it sends, so each nested removal leaves one active slot fewer.
    Server_RemoveClient(s.netId, server, s.name);
    return 0;
}

// Returns 1 whatever became of the single sends. The active flag is read anew for each slot,
// because a failed send can remove clients while the loop runs. Bots are passed over, since no
// client program stands behind them.
int Server_SendToAll(Server* server, const MsgBuffer* block, int guaranteed)
{
    for (int s = 0; s < kMaxClientSlots; ++s)
        if (server->slots[s].active && server->slots[s].netId != kNetIdBot)
            Server_SendToSlot(server, s, block, guaranteed);
    return 1;
}

namespace {
// Room for the largest record: a block stays short of its capacity.
struct RecordBlock {
    uint8_t bytes[sizeof(ProtoRecord::bytes) + 1];
    MsgBuffer block;
    // The block works on the bytes of this same struct, so a filled RecordBlock has to stay in
    // place until it has been sent. A record that doesn't fit gives false, and the callers then
    // send nothing.
    bool Fill(const ProtoRecord& record)
    {
        MsgBuffer_Init(&block, bytes, sizeof bytes);
        return Protocol_Add(&block, record) != 0;
    }
};
} // namespace

int Server_SendRecord(Server* server, int slot, const ProtoRecord& record, int guaranteed)
{
    RecordBlock one;
    return one.Fill(record) && Server_SendToSlot(server, slot, &one.block, guaranteed);
}

void Server_SendRecordToAll(Server* server, const ProtoRecord& record, int guaranteed)
{
    RecordBlock one;
    if (one.Fill(record))
        Server_SendToAll(server, &one.block, guaranteed);
}

// Takes a client from the level state to the playing state, with the level data in between, so the
// client hears that it may play only after everything else was sent. Online, every used element is
// sent as well. Each step stops the rest on failure, and an error is logged only if the slot is
// still active. SendLevelData fails without a game manager, which is why the frame header below
// can read the game time directly.
int Server_SendLevel(Server* server, int slot)
{
    if (!SetNetState(server, slot, NetState_Level)) {
        if (!Departed(server, slot))
            Game_Error("[ERROR 1] Cambiando estado de red de 'Cliente'.\n");
        return 0;
    }
    if (!SendLevelData(server, slot)) {
        if (!Departed(server, slot))
            Game_Error("[ERROR] Enviando datos del nivel a 'Cliente'.\n");
        return 0;
    }
    if (Game_Imports.shell.online) {
        uint8_t bytes[kNetQueueSize];
        MsgBuffer block;
        MsgBuffer_Init(&block, bytes, kNetMaxBlock + 1);
        ProtoRecord header;
        header.U8(Tag_FrameHeader);
        header.F32(server->gameMgr->gameTime);
        header.F32(server->slots[slot].ping);
        Protocol_Add(&block, header);
        for (int i = 0; i < kMaxElements; ++i) {
            Element* e = &server->elements[i];
            if (!e->used)
                continue;
            ProtoRecord record;
            record.U8(Tag_ElementFull);
            // The newcomer has no earlier copy to apply changes to, so each element is sent with
            // its full mask.
            Protocol_BuildElement(&record, e, i, kChangeAll);
            if (Protocol_Add(&block, record))
                continue;
            // A record never straddles two blocks: this one starts the next,
            // under the same frame header.
            if (!Server_SendToSlot(server, slot, &block, 1)) {
                if (!Departed(server, slot))
                    Game_Error("[ERROR] Enviando datos a 'Cliente'.\n");
                return 0;
            }
            block.length = 0;
            Protocol_Add(&block, header);
            Protocol_Add(&block, record);
        }
        // The last block goes out even when no element is in use; it then holds only the frame
        // header.
        if (!Server_SendToSlot(server, slot, &block, 1)) {
            if (!Departed(server, slot))
                Game_Error("[ERROR] Enviando datos a 'Cliente'.\n");
            return 0;
        }
    }
    if (!SetNetState(server, slot, NetState_Playing)) {
        if (!Departed(server, slot))
            Game_Error("[ERROR 2] Cambiando estado de red de 'Cliente'.\n");
        return 0;
    }
    return 1;
}

// The client learns its own slot number before the table of all slots arrives, and the level comes
// last. Without a world the first two are enough and the call succeeds.
int Server_SendInitialData(Server* server, int slot)
{
    ProtoRecord own;
    own.U8(Tag_OwnSlot);
    own.U8(static_cast<uint8_t>(slot));
    if (!Server_SendRecord(server, slot, own, 1) || !SendClientTable(server))
        return 0;
    // SendClientTable reports success even when this very client was lost during it, so the slot
    // itself has to be asked.
    if (!server->slots[slot].active)
        return 0;
    return !WorldLoaded(server) || Server_SendLevel(server, slot);
}

// Gives the slot a player element, lets the rules spawn in it and tells the client its index.
// Online, a name may start with a three-byte prefix: byte 1 is the character and byte 2 the team.
// It returns 0 when no element is free, the rules refuse, the slot went inactive or the last send
// failed.
int Server_ValidateClient(Server* server, int s, int reason)
{
    ClientSlot& slot = server->slots[s];
    int character = 1;
    int team = 1;
    if (reason < kReasonBot && Game_Imports.shell.online && std::strlen(slot.name) >= 3) {
        character = static_cast<uint8_t>(slot.name[1]);
        team = static_cast<uint8_t>(slot.name[2]);
        // The team feeds the status bits, the team rows 1-8 and a character
        // code of the join text: anything else is team 1.
        if (team < 1 || team > 8)
            team = 1;
        // A second byte above 15 is taken as part of a plain name, which stays whole: "Pablo" has
        // 'a', 97, there. With 4 and 2 in bytes 1 and 2 before "Pablo", the character is 4, the
        // team 2 and the name becomes "Pablo". The bytes overlap, hence memmove, and the + 1
        // brings the terminator along.
        if (character <= 15) {
            std::memmove(slot.name, slot.name + 3, std::strlen(slot.name + 3) + 1);
            CharactersInUse[character] = 1;
        }
    }
    Element* player = server->api.SpawnElement(server, slot.name);
    if (!player) {
        Game_Error("[ERROR] Validando jugador 'Cliente'. No se pueden crear m\xE1s jugadores 'Cliente'.");
        return 0;
    }
    slot.player = player;
    player->clientSlot = s;
    if (!slot.validated && WorldLoaded(server)) {
        const GameRules* rules = server->rules;
        if (slot.netId == kNetIdBot) {
            if (rules && rules->BotSpawnClient && !rules->BotSpawnClient(&server->api, player, slot.name)) {
                Game_Error("[ERROR] Validando Bot 'Cliente'. Fallo creando 'Bot' 'Cliente'.\n");
                return 0;
            }
        } else if (rules && rules->PlayerSpawn &&
                   !rules->PlayerSpawn(&server->api, player, character, team, slot.name, reason)) {
            if (Game_Imports.shell.online)
                return 0;
            Game_Error("[ERROR] Validando jugador 'Cliente'. Fallo creando jugador 'Cliente'.\n");
            return 0;
        }
    }
    // The rules' spawn can drop the client through the api, which frees the element as well; the
    // slot must not be marked validated after that.
    if (!slot.active)
        return 0;
    slot.validated = 1;
    ProtoRecord own;
    own.U8(Tag_OwnElement);
    own.I32(static_cast<int32_t>(player - server->elements));
    if (!Server_SendRecord(server, s, own, 1))
        return 0;
    Server_RefreshLocalCopy(server, player);
    return 1;
}

// Copies a name without its control characters, but leaves a prefix alone, as its character and
// team bytes are small numbers that would otherwise be dropped. The bytes 'x', 4, 2, 'A', 7, 'n'
// become 'x', 4, 2, 'A', 'n'. A null name gives an empty one, and with no room at all nothing is
// written.
void Server_CleanPeerName(char* out, size_t size, const char* name)
{
    if (!out || size == 0)
        return;
    out[0] = 0;
    if (!name)
        return;
    constexpr size_t kPrefix = 3;
    constexpr uint8_t kMaxPrefixCharacter = 15;
    const size_t length = std::strlen(name);
    // Uses the same limit of 15 as Server_ValidateClient, so both agree on what a prefix is. In
    // "Eva" byte 1 is 'v', so nothing is spared and every byte is filtered.
    const size_t kept = length >= kPrefix && static_cast<uint8_t>(name[1]) <= kMaxPrefixCharacter ? kPrefix : 0;
    size_t at = 0;
    // One byte is held back for the terminator: an out of 8 bytes takes 7 at most.
    for (size_t i = 0; i < length && at + 1 < size; ++i) {
        const uint8_t c = static_cast<uint8_t>(name[i]);
        if (i >= kept && (c < 0x20 || c == 0x7F))
            continue;
        out[at++] = name[i];
    }
    out[at] = 0;
}

// Runs a join from start to end: first free slot, reply, joined state, validation, initial data,
// announcement. It returns 0 only when no slot is free. Once a slot was taken the join counts as
// handled and the result is 1, even if the client went again on the way.
int Server_AddClient(Server* server, const JoinRecord* join)
{
    int s = 0;
    while (s < kMaxClientSlots && server->slots[s].active)
        ++s;
    if (s == kMaxClientSlots)
        return 0;
    const char* name = join->name ? join->name : "";
    if (Game_Imports.shell.online)
        Game_ServerPrintf(Game_Text("[SRV] Jugador %s conectando en slot %i\n", "[SRV] Player %s connected in slot %i\n"),
                           SideName(s), s);
    ClientSlot& slot = server->slots[s];
    // The clear removes everything the last user left behind, such as ping samples, move times and
    // pending masks.
    std::memset(&slot, 0, sizeof slot);
    Server_CleanPeerName(slot.name, sizeof slot.name, name);
    slot.netId = join->netId;
    // Set before the first send, because Server_SendToSlot refuses an inactive slot.
    slot.active = 1;
    int32_t status = 0;
    const size_t nameLength = std::strlen(slot.name);
    // Character and team are read now, while the prefix is still there; Server_ValidateClient cuts
    // it off, and the log and the joining text below need both.
    const int character = nameLength >= 2 ? static_cast<uint8_t>(slot.name[1]) : 1;
    const int team = nameLength >= 3 && slot.name[2] >= 1 && slot.name[2] <= 8 ? slot.name[2] : 1;
    if (Game_Imports.shell.online && character <= 15) {
        const char* shown = nameLength >= 3 ? slot.name + 3 : "";
        if (CharactersInUse[character]) {
            Game_ServerPrintf(Game_Text("[SRV] Jugador %s no puede usar el personaje %d en uso\n",
                                         "[SRV] Player %s can't connect with character %d in use\n"),
                               shown, character);
            // A refusal travels only as the status of the reply, and the join carries on here.
            // Both tests run, so a character that is both in use and not allowed is answered with
            // 67.
            status = 66;
        }
        if (!CharactersAllowed[character]) {
            Game_ServerPrintf(
                Game_Text("[SRV] Jugador %s no puede usar el personaje %d\n", "[SRV] Player %s can't connect with character %d\n"),
                shown, character);
            status = 67;
        }
    }
    ProtoRecord reply;
    reply.U8(Tag_JoinReply);
    reply.I32(1);
    reply.I32(status);
    if (!Server_SendRecord(server, s, reply, 1))
        return 1;
    if (!SetNetState(server, s, NetState_Joined))
        return 1;
    Server_ValidateClient(server, s, s);
    if (!slot.active)
        return 1;
    if (!Server_SendInitialData(server, s)) {
        if (Departed(server, s))
            return 1;
        Game_ServerPrintf("[SRV] Enviando informaci\xF3n inicial al jugador %s\n", slot.name);
        // The slot is still active, so no failed send has cleaned up yet and the removal has to be
        // made here.
        Server_RemoveClient(slot.netId, server, slot.name);
        return 1;
    }
    if (Game_Imports.shell.online) {
        Game_ServerPrintf(Game_Text("[SRV] Jugador %s conectado:%s Pers:%i\n", "[SRV] Player %s connected:%s Char:%i\n"),
                           SideName(s), slot.name, character);
        // Slot 0 joins without an announcement. The %c carries 8 + team, from 9 for team 1 to 16
        // for team 8, so it is never a zero that would end the text.
        if (s > 0)
            ServerApi_SendText(&server->api, s, 1,
                               Game_Text("\x02%c Jugador %s se ha unido al juego", "\x02%c Player %s has joined the game"),
                               8 + team, slot.name);
    }
    return 1;
}

namespace {
// The character a player element was spawned with (1 without an element).
int CharacterOf(const Element* player) { return player ? Player_CharacterOfActor(player->actorIndex) : 1; }
} // namespace

// Looks for the id among active slots only, so a second removal of the same client finds nothing
// and returns 0. The name passed in serves just for that message; the other texts use the slot's
// own.
int Server_RemoveClient(int32_t netId, Server* server, const char* name)
{
    int s = 0;
    while (s < kMaxClientSlots && !(server->slots[s].active && server->slots[s].netId == netId))
        ++s;
    if (s == kMaxClientSlots) {
        Game_ServerPrintf(Game_Text("[SRV] Jugador %s no encontrado para desconectarlo. ID %i\n",
                                     "[SRV] Player %s not found to disconnect. ID %i\n"),
                           name ? name : "", netId);
        return 0;
    }
    ClientSlot& slot = server->slots[s];
    // Read before the element is freed, as the character is needed further down to release it.
    const int character = CharacterOf(slot.player);
    // The leaver's row of the players' table: its team colours the leaving
    // text; then the row is out of the game and left, and loses its name so
    // that the next player of this number shows its own.
    int team = 1;
    if (Game_Imports.shell.online) {
        // Players are numbered from 1 in the table, so slot 0 has row 1.
        ScoreRow& row = ScoreRows[s + 1];
        if (row.team >= 1 && row.team <= 8)
            team = row.team;
        row = ScoreRow{};
        row.outForGood = 1;
        row.disconnected = 1;
    }
    // Inactive first: a send failing on the way out must not come back here.
    slot.active = 0;
    if (slot.player)
        server->api.FreeElement(server, slot.player);
    slot.player = nullptr;
    SendSlotInactive(server, s);
    Game_ServerPrintf(Game_Text("[SRV] Jugador %s desconectado Jug:%i Pers:%i\n",
                                 "[SRV] Player %s disconnected Ply:%i Char:%i\n"),
                       slot.name, s + 1, character);
    SysText_PlayerDisconnected(s + 1);
    ServerApi_SendText(&server->api, s, 1, Game_Text("\x02%c Jugador %s desconectado", "\x02%c Player %s disconnected"),
                       8 + team, slot.name);
    // A join refused for a character in use still plays with it until it
    // goes; its leaving must not free the character of the one who has it.
    bool held = false;
    // The leaver is already inactive at this point, so it doesn't count as a holder of its own
    // character.
    for (const ClientSlot& other : server->slots)
        held = held || (other.active && other.player && CharacterOf(other.player) == character);
    if (character >= 0 && character < 16 && !held)
        CharactersInUse[character] = 0;
    if (server->rules && server->rules->ResetInventory)
        server->rules->ResetInventory(character);
    return 1;
}

// Works by slot number, which the bots need because they all share one network id. Unlike
// Server_RemoveClient it prints nothing and leaves the score row and the characters in use as they
// are. The flag is cleared before the element is freed and the others are told.
void Server_DropClientSlot(Server* server, int slot)
{
    if (slot < 0 || slot >= kMaxClientSlots)
        return;
    ClientSlot& s = server->slots[slot];
    s.active = 0;
    if (s.player)
        server->api.FreeElement(server, s.player);
    s.player = nullptr;
    SendSlotInactive(server, slot);
}

// Brings the number of bots to the wanted one, held to 0-4: a setting of 7 gives four bots and -1
// gives none. When the number already fits, nothing happens.
void Server_UpdateBots(Server* server)
{
    ChooseBotSet(server);
    const int wanted = Game_Imports.shell.botsWanted < 0 ? 0 : (Game_Imports.shell.botsWanted > 4 ? 4 : Game_Imports.shell.botsWanted);
    if (server->botsAdded == wanted)
        return;
    // Bots join once their rules exist; until then the wanted number stays
    // unmet and nothing is added.
    if (!server->rules || !server->rules->BotSpawnClient)
        return;
    while (server->botsAdded < wanted) {
        int s = 0;
        while (s < kMaxClientSlots && server->slots[s].active)
            ++s;
        if (s == kMaxClientSlots) {
            Game_Error("[ERROR] No se ha podido a\xF1" "adir 'Bot' 'Cliente' en modo de un solo jugador");
            return;
        }
        ClientSlot& slot = server->slots[s];
        std::memset(&slot, 0, sizeof slot);
        veStr_Copy(slot.name, sizeof slot.name, "-----");
        slot.netId = kNetIdBot;
        slot.active = 1;
        if (!Server_ValidateClient(server, s, kReasonBot) || !Server_SendInitialData(server, s))
            Server_DropClientSlot(server, s);
        Game_ServerPrintf("[SRV] 'Cliente' Bot conectado ID %i\n", kNetIdBot);
        // The row is the bot's place in the order of joining, so this comes before the count goes
        // up: the first bot takes row 0. For a bot dropped just above, the slot is inactive and
        // TintBot does nothing.
        TintBot(server, slot, server->botsAdded);
        ++server->botsAdded;
    }
    while (server->botsAdded > wanted) {
        // Searches from the top, so the bot in the highest slot leaves first. The count goes down
        // even if no bot was found, which lets the outer loop end.
        for (int s = kMaxClientSlots - 1; s >= 0; --s) {
            if (server->slots[s].active && server->slots[s].netId == kNetIdBot) {
                Server_DropClientSlot(server, s);
                break;
            }
        }
        --server->botsAdded;
    }
}

// Works through the tags of one block until it is used up, a read fails or the client leaves. The
// active flag is tested for each tag because a control or the rules can drop the client halfway.
// Each case has to read exactly its own fields, or the next tag is taken from the wrong byte. A
// slot without a player element ignores the whole block.
int Server_ParseClientBlock(Server* server, int s, const uint8_t* data, int32_t length)
{
    if (s < 0 || s >= kMaxClientSlots || !data || length <= 0)
        return 1;
    ClientSlot& slot = server->slots[s];
    if (!slot.active || !slot.player)
        return 1;
    veReader reader(data, static_cast<size_t>(length));
    while (reader.ok() && reader.remaining() > 0 && slot.active) {
        const uint8_t tag = reader.u8();
        switch (tag) {
        case Tag_Move:
            ReadMove(server, s, &reader);
            break;
        case Tag_Ack: {
            const int32_t state = reader.i32();
            // The state comes from the client and is used as an index, so it is checked before the
            // flag is set.
            if (reader.ok() && Protocol_ValidNetState(state))
                slot.stateAcked[state] = 1;
            break;
        }
        case Tag_ClientText: {
            const char* text = Protocol_ReadString(&reader, kClientTextMax);
            if (text)
                SysText_ParseClientLine(server, s, text);
            if (text && server->rules && server->rules->ServerTextLine)
                server->rules->ServerTextLine(&server->api, s, text);
            break;
        }
        default:
            // Unknown tags are skipped one byte at a time.
            break;
        }
    }
    return 1;
}
