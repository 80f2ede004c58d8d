/*
 * Runs the server's side of a game and carries it from one level to the next. Server_Create
 * prepares the state and the class registry and leaves the loading to Server_Frame, which starts a
 * level when newLevel is set. In a frame with a world, client blocks are parsed first, then the
 * element controls run, then texts, bots and client updates follow, so the updates are sent after
 * this frame's moves and controls. An in-process client also gets its element copies rewritten
 * straight from the server's. On a level change the old level's free functions must run before the
 * elements are reset.
 */
#include "Game/Server.h"
#include "Game/Session.h"

#include <cstring>

#include "Base/Heap.h"
#include "Base/Text.h"
#include "Engine/Engine.h"
#include "Game/Client.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/Level.h"
#include "Game/SystemText.h"
#include "Vfs/Vfs.h"
#include "World/Entities.h"
#include "World/World.h"

Server* CurrentServer;
int32_t CharactersInUse[16];
int32_t CharactersAllowed[16];

namespace {
constexpr int kEntityNameSize = 200;
constexpr int kCatchUpSteps = 20;          // a late element's owed time, run in twentieths

// gameMgr is tested too, because Server_Frame stores whatever manager the host passes, null
// included.
bool WorldLoaded(const Server* server) { return server->gameMgr && server->gameMgr->world; }

// The step itself has already run when this is entered, as its call is the first argument. Texts
// go through "%s" so that a percent sign in them is not taken as a format.
void RunStartProcess(int ok, const char* fatal, const char* done)
{
    if (!ok)
        Game_Error("%s", fatal);
    Game_Log("%s", done);
}

// Walks the registered classes in registration order and makes one element for each level entity
// of that class. Returns 0 at the first element that cannot be made or whose spawn function
// refuses; a class with no entities in the level is just skipped.
int SpawnLevelClasses(Server* server)
{
    if (server->classCount == 0) {
        Game_Error("[ERROR] Iniciando 'clases' del nivel.\n");
        return 0;
    }
    veWorld* world = server->gameMgr->world;
    for (int c = 0; c < server->classCount; ++c) {
        const ClassSlot& cls = server->classes[c];
        veEntityGroup* set = veWorld_FindEntitySet(world, cls.name);
        if (!set)
            continue;
        for (veLevelEntity* entity = veEntity_NextInSet(set, nullptr); entity;
             entity = veEntity_NextInSet(set, entity)) {
            Element* element = server->api.SpawnElement(server, cls.name);
            if (!element)
                return 0;
            char name[kEntityNameSize] = "";
            veEntity_CopyName(entity, sizeof name, name);
            // Data and free function are set before the spawn call, so the spawn function finds
            // them in place and Server_FreeLevel can release the element even when the spawn
            // fails.
            element->entityData = veEntity_GetData(entity);
            element->free = cls.free;
            if (cls.spawn && !cls.spawn(&server->api, element, element->entityData, name))
                return 0;
        }
    }
    // Server_ResetLevel left the slots without a player and not validated, so active clients are
    // validated again here, after the level's own elements exist.
    for (int s = 0; s < kMaxClientSlots; ++s)
        if (server->slots[s].active)
            Server_ValidateClient(server, s, 99);
    return 1;
}

// A client that cannot be sent the level loses its slot; the level start goes on, so the result is
// 1 in any case.
int SendLevelToAll(Server* server)
{
    for (int s = 0; s < kMaxClientSlots; ++s) {
        ClientSlot& slot = server->slots[s];
        // A client that went while it was sent the level is already out.
        if (slot.active && !Server_SendLevel(server, s) && slot.active)
            Server_RemoveClient(slot.netId, server, slot.name);
    }
    return 1;
}

// Stops at the first step that fails. Clients are sent the level last, when its elements and the
// players are in place.
int PrepareLevel(Server* server)
{
    if (server->levelLoad && !server->levelLoad(&server->api, server->levelName, Game_Imports.shell.vfsRoot)) {
        Game_Error("[ERROR] Preparando el nivel %s \n", server->levelName);
        return 0;
    }
    if (!SpawnLevelClasses(server)) {
        Game_Error("[ERROR] Creando el nivel %s \n", server->levelName);
        return 0;
    }
    if (!SendLevelToAll(server)) {
        Game_Error("[ERROR] Enviando datos del nivel a los jugadores 'Cliente'.\n");
        return 0;
    }
    return 1;
}

// The order matters: the old level is freed while its elements and their entity data are still
// there, then the slots and elements are reset, and only then is the new world built and filled.
void StartLevel(Server* server)
{
    Game_Log("\n** Iniciando procesos principales **");
    // Cleared before any work, so a level change requested during the start stays set for the next
    // frame.
    server->newLevel = 0;
    SysText_ResetForLevel();
    RunStartProcess(Server_FreeLevel(server), "[ERROR] Liberando memoria del nivel.\n", "Proceso principal 01 OK");
    RunStartProcess(Server_ResetLevel(server), "[ERROR] Inicializando datos por defecto del nivel.\n",
                    "Proceso principal 02 OK");
    // Server_RefreshLocalCopy writes used elements only and would leave the old level's copies
    // standing, so the client's elements are reset here.
    if (server->localClient)
        Client_ResetElements(server->localClient);
    Game_Log("Proceso principal 03 OK");
    RunStartProcess(server->loadGameLevel(server->gameMgr, server->levelName), "[ERROR] Asignando datos del nivel.\n",
                    "Proceso principal 04 OK");
    // PrepareLevel reads the world without a test of its own, so the check has to come first.
    RunStartProcess(WorldLoaded(server) && PrepareLevel(server), "[ERROR] Preparando datos del nivel.\n",
                    "Proceso principal 05 OK");
    // Until this line levelFree still belongs to the level before, which is what Server_FreeLevel
    // had to call above. The new level's function takes over once the level is up.
    server->levelFree = server->pendingLevelFree;
    Game_Log(">>>> Inicio del nivel en 3D OK <<<<");
}

void RunControl(Server* server, Element* element, veFloat dt)
{
    if (!element->control(&server->api, element, nullptr, dt))
        Game_Error("[ERROR] Procesando control de elemento.\n");
    Element_RefreshPosition(element);
}

// The in-process player (net id 255) counts as remote here as well; only bots are left out. The
// player test matters because an element can name a client's slot without being that client's
// player, and then its control runs in RunControls like any other.
bool OwnedByRemotePlayer(const Server* server, const Element* element)
{
    const int slot = element->clientSlot;
    if (slot < 0 || slot >= kMaxClientSlots)
        return false;
    const ClientSlot& s = server->slots[slot];
    return s.active && s.netId != kNetIdBot && s.player == element;
}

// Runs the control of each used element once per frame, except for human players, whose controls
// run with the moves they send, and for late elements, which first work off the time they owe.
int RunControls(Server* server, veFloat dt)
{
    for (int i = 0; i < kMaxElements; ++i) {
        Element* element = &server->elements[i];
        if (!element->used || !element->control)
            continue;
        if (OwnedByRemotePlayer(server, element)) {
            Element_RefreshPosition(element);
        } else if (element->catchUpTime > 0.0f) {
            // Counted, not subtracted: twenty float steps of a twentieth
            // often leave a remainder above 0 that would earn a 21st.
            const veFloat step = element->catchUpTime / kCatchUpSteps;
            // With 1.0 s owed, 20 steps of 0.05 s run in this frame in place of the usual dt. A
            // control may free its element or drop its own control, hence the test before each
            // step.
            for (int k = 0; k < kCatchUpSteps && element->used && element->control; ++k)
                RunControl(server, element, step);
            // Any value not above 0 means nothing is owed, so the next frame uses dt again.
            element->catchUpTime = -1.0f;
        } else {
            RunControl(server, element, dt);
        }
        Server_RefreshLocalCopy(server, element);
    }
    return 1;
}

constexpr int kStatsColumn = 2;
constexpr int kStatsTop = 140;
constexpr int kStatsLineStep = 15;

// With the statistics on, each client's ping is drawn on this frame's screen
// under the engine's own figures: one line per active slot, never a console
// line (that would add one per client and frame). A long name is cut so the
// line still fits the engine's text queue.
void ShowPing(Server* server, const ClientSlot& slot, int n)
{
    GameMgr* gm = server->gameMgr;
    if (!gm || !gm->engine || !gm->showStats)
        return;
    char ping[32];
    veStr_Format(ping, sizeof ping, "%2.2f", slot.ping * 1000.0f);
    // The room left for the name is the queue's limit less the fixed text and the number. A ping
    // of 0.045 s prints as "45.00", 5 characters, which with the 16 fixed ones leaves the limit
    // minus 21.
    const int room = kEngineTextMaxLength - static_cast<int>(std::strlen("Client: , Ping: ") + std::strlen(ping));
    char line[kEngineTextMaxLength + 1];
    // A name that still carries its three choice bytes (single player keeps
    // them) is shown without them.
    const char* name = slot.name;
    // The length test keeps a name of three characters or fewer from being skipped whole.
    if (static_cast<uint8_t>(name[0]) < ' ' && std::strlen(name) > 3)
        name += 3;
    veStr_Format(line, sizeof line, "Client: %.*s, Ping: %s", room > 0 ? room : 0, name, ping);
    // n starts at 1, so the first line is at 140 + 15 = 155 and the eighth at 260.
    veEngine_PrintAt(gm->engine, kStatsColumn, kStatsTop + kStatsLineStep * n, "%s", line);
}

// The average is kept up to date with the statistics off as well; only ShowPing looks at that
// switch. n counts active slots, so free slots leave no gap on the screen.
void UpdatePings(Server* server)
{
    int n = 0;
    for (ClientSlot& slot : server->slots) {
        if (!slot.active)
            continue;
        ++n;
        veFloat sum = 0.0f;
        for (veFloat sample : slot.pingSamples)
            sum += sample;
        // 0.1 is one over kPingSamples and must change with it. The divisor is ten however many
        // samples have been taken.
        slot.ping = sum * 0.1f;
        ShowPing(server, slot, n);
    }
}
} // namespace

// Returns null when the memory cannot be had. The caller publishes the result in CurrentServer; it
// is not done here.
Server* Server_Create(GameMgr* gameMgr, NetMgr* netMgr, Client* localClient, const char* levelName,
                      const GameRules* rules)
{
    Server* server = static_cast<Server*>(veHeap_AllocateClear(sizeof(Server)));
    if (!server)
        return nullptr;
    server->gameMgr = gameMgr;
    server->netMgr = netMgr;
    server->localClient = localClient;
    server->rules = rules;
    server->botSet = -1;
    server->loadGameLevel = GameMgr_LoadLevel;
    // Must come before Server_Main, which registers classes and controls through these operations
    // without testing most of them.
    Server_FillApi(server);
    Server_ResetLevel(server);
    for (Element& element : server->elements)
        Server_InitElement(&element);
    // Server_Main fills the registry from here on, so the count has to be zero first.
    server->classCount = 0;
    server->botsAdded = 0;
    Server_Main(&server->api, levelName, rules);
    if (Game_Imports.shell.online)
        Game_ServerPrintf("%s", Game_Text("[SRV] Servidor creado\n", "[SRV] Server created\n"));
    return server;
}

void Server_Destroy(Server* server)
{
    if (!server)
        return;
    // Done first, while the api, the elements and the slots that the free functions may use still
    // exist.
    Server_FreeLevel(server);
    ProtoRecord record;
    record.U8(Tag_Closing);
    uint8_t bytes[8];
    MsgBuffer block;
    MsgBuffer_Init(&block, bytes, sizeof bytes);
    Protocol_Add(&block, record);
    // The result of the send is ignored: the slots go away with the server, so there is no client
    // to remove.
    for (const ClientSlot& slot : server->slots)
        if (slot.active)
            NetMgr_SendToClient(server->netMgr, slot.netId, &block, 1);
    if (CurrentServer == server)
        CurrentServer = nullptr;
    veHeap_Free(server);
}

// Runs the level's own free function, then those of the elements. When the level's function
// returns 0, this returns 0 before any element is touched.
int Server_FreeLevel(Server* server)
{
    // The first level start finds no callback of a level before it.
    if (server->levelFree && !server->levelFree(&server->api)) {
        Game_Error("[ERROR] Liberando datos del nivel.\n");
        return 0;
    }
    for (Element& element : server->elements) {
        if (!element.free)
            continue;
        // Taken out of the element before the call, so a free function that leads back here, or a
        // later Server_Destroy, cannot run it twice.
        ElementFreeFn free = element.free;
        element.free = nullptr;
        free(&server->api, &element, element.entityData);
    }
    return 1;
}

// Clears only what is tied to a level. Connection, name and score stay in the slot, and the class
// registry and control table are kept for the next level.
int Server_ResetLevel(Server* server)
{
    for (Element& element : server->elements)
        Server_InitElement(&element);
    server->elementCount = 0;
    for (ClientSlot& slot : server->slots) {
        // The player pointer leads into the elements just reset, so it must not outlive them.
        slot.player = nullptr;
        slot.validated = 0;
        slot.previousMoveTime = 0.0f;
        slot.lastMoveTime = 0.0f;
        slot.nextUpdateTime = 0.0f;
    }
    return 1;
}

namespace {

// A peer cannot keep the frame in its receive loop: what is left waits for
// the next frame.
constexpr int kMaxSessionReadsPerFrame = 512;

// Takes events until the session has none left or the limit for a frame is reached. A lost session
// ends the reading at once.
void ReadSession(Server* server)
{
    for (int n = 0; n < kMaxSessionReadsPerFrame; ++n) {
        int32_t event = 0, sender = 0, length = 0;
        const uint8_t* data = nullptr;
        if (!veCSNetMgr_ServerReceive(&event, &sender, &length, &data) || event == SessionEvent_None)
            return;
        char name[kClientNameSize] = "";
        // Only for these two events is the data a name; for game data it is a block of records.
        if (event == SessionEvent_PlayerJoined || event == SessionEvent_PlayerLeft)
            Server_CleanPeerName(name, sizeof name, reinterpret_cast<const char*>(data));
        switch (event) {
        case SessionEvent_GameData: {
            int s = 0;
            // The slot is found by the sender's net id, not by anything in the block. A sender
            // without an active slot has its block dropped with a log line.
            while (s < kMaxClientSlots && !(server->slots[s].active && server->slots[s].netId == sender))
                ++s;
            if (s == kMaxClientSlots)
                Game_ServerPrintf("[SRV] Error buscando 'ClientID'\n");
            else
                Server_ParseClientBlock(server, s, data, length);
            break;
        }
        case SessionEvent_PlayerJoined: {
            // The record points at the name buffer of this loop pass, so it is valid only during
            // the call.
            const JoinRecord join = {name, sender};
            if (!Server_AddClient(server, &join)) {
                Game_ServerPrintf("[SRV] No se ha podido crear el jugador %s\n", name);
                // Every slot is taken: without a word the player would
                // wait for the join reply for ever. Its session ends, so it
                // stops with its own lost-session error.
                veCSNetMgr_DropPlayer(sender);
            }
            break;
        }
        case SessionEvent_PlayerLeft:
            Server_RemoveClient(sender, server, name);
            break;
        case SessionEvent_SessionLost:
            Game_Error("[ERROR] Se ha perdido la sesi\xF3n de red.\n");
            return;
        default:
            break;
        }
    }
}

} // namespace

// Returns 0 only without a server. The local client's time is set first, because
// Server_RefreshLocalCopy stamps the copies with it.
int Server_Frame(Server* server, GameMgr* gameMgr, veFloat dt)
{
    if (!server)
        return 0;
    server->gameMgr = gameMgr;
    if (server->localClient && gameMgr)
        server->localClient->serverTime = gameMgr->gameTime;
    if (server->newLevel)
        StartLevel(server);
    // Comes after StartLevel, which is what brings the world in. Having no world yet is not a
    // failure.
    if (!WorldLoaded(server))
        return 1;
    // Reset before any block is parsed, as the limit on moves counts from here.
    for (ClientSlot& slot : server->slots)
        slot.movesThisFrame = 0;
    NetMgr* net = server->netMgr;
    if (net && net->local) {
        // The whole up queue is one block from the in-process client.
        for (int s = 0; s < kMaxClientSlots; ++s) {
            if (server->slots[s].active && server->slots[s].netId == kNetIdLocal) {
                Server_ParseClientBlock(server, s, net->up.data, net->up.length);
                break;
            }
        }
        // Emptied even when no slot took the block, so old data is not parsed again and the queue
        // cannot fill up.
        net->up.length = 0;
    } else if (net && net->session) {
        ReadSession(server);
    }
    RunControls(server, dt);
    SysText_SendPending(server);
    Server_UpdateBots(server);
    if (!Server_SendClientUpdates(server))
        Game_Error("[ERROR] Actualizando informaci\xF3n de 'Clientes'.\n");
    UpdatePings(server);
    return 1;
}

// Passes the element through a wire record and back, so the in-process client sees packed values
// as a network client does. The copy is touched only after the record was built and read in full.
void Server_RefreshLocalCopy(Server* server, Element* element)
{
    Client* client = server->localClient;
    if (!client || !WorldLoaded(server) || !element->used)
        return;
    const int index = static_cast<int>(element - server->elements);
    if (index < 0 || index >= kMaxElements)
        return;
    ProtoRecord record;
    Protocol_BuildElement(&record, element, index, kChangeAll);
    if (record.failed)
        return;
    veReader reader(record.bytes, static_cast<size_t>(record.length));
    ElementRecord decoded;
    if (!Protocol_ReadElement(&reader, &decoded))
        return;
    Element* copy = &client->elements[index];
    copy->used = 1;
    copy->lastUpdateTime = client->serverTime;
    Protocol_ApplyElement(copy, &decoded);
    // A record rebuilds the transform from the angles; the local copy takes
    // the server's own place, angles and transform (a mover's path pose has
    // no angles). Motion time and scale come through as the wire packs them,
    // as on a network client.
    copy->position = element->position;
    copy->angles = element->angles;
    copy->transform = element->transform;
    // The index comes from the record just applied. Index 3 gives the client's control 3; -1 is
    // valid but means none, so it gives null, as does 15.
    copy->control = ServerApi_ValidControlIndex(copy->controlIndex) && copy->controlIndex >= 0
                        ? client->controls[copy->controlIndex]
                        : nullptr;
    // The entries for server elements follow the first kClientTempElements ones, hence the offset.
    client->effects[kClientTempElements + index].status = copy->statusBits;
}
