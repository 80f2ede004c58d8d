/*
 * Turns the server's message blocks into a local copy of the level's elements and advances that
 * copy once a frame. Client_Frame drives it: blocks go through Client_ParseServerBlock, which
 * changes the Client's tables, then the elements and camera are updated, and outside demo playback
 * queued commands run, the player's move is sent and the temporary elements are stepped. The time
 * of the last frame header links reading and updating, since an element not stamped with it is
 * dropped. A network client loads files and looks up control procedures itself, while an
 * in-process client reads past the level and index row records. Game code calls back through the
 * ServerApi table filled at creation, whose owner is the Client.
 */
#include "Game/Client.h"
#include "Game/Session.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "Base/Heap.h"
#include "Base/Text.h"
#include "Game/ClientMessages.h"
#include "Game/ClientMove.h"
#include "Game/ClientView.h"
#include "Game/FxEvents.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/Level.h"
#include "Game/Movement.h"
#include "Game/SystemText.h"
#include "Engine/Sound.h"
#include "World/Collision.h"
#include "World/World.h"

namespace {

// These lists go to Client_SafeResourceName, which walks them until the null entry, so each must
// keep its terminator.
const char* const kLevelFolders[] = {"levels", nullptr};
const char* const kActorFolders[] = {"actors", "armas", "objetos", nullptr};
const char* const kActorExtensions[] = {".act", nullptr};
const char* const kBitmapFolders[] = {"bmp", nullptr};
const char* const kBitmapExtensions[] = {".bmp", ".jpg", nullptr};
const char* const kSoundFolders[] = {"wav", nullptr};
const char* const kSoundExtensions[] = {".wav", nullptr};

Client* Owner(void* owner) { return static_cast<Client*>(owner); }

bool IsNetwork(const Client* client) { return client->mode == ClientMode_Network; }

// The length test comes first so that name + length - n cannot point before the start of a name
// shorter than the suffix.
bool HasSuffix(const char* name, size_t length, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return length >= n && veStr_ICompare(name + length - n, suffix) == 0;
}

// effectRow must be the element's own row in effects: i for temporary element i,
// kClientTempElements + i for element i, so element 3 has row 13. Clearing statusCopy keeps the
// next element in that row from inheriting the old record of its effects.
void ReleaseElement(Client* client, Element* element, int effectRow)
{
    client->effects[effectRow].statusCopy = 0;
    Client_ReleaseElement(client, element);
}

// An index outside the table, such as the -1 of an element without a procedure, gives null, so
// callers test the result before calling it.
ControlProc LookUp(const Client* client, int16_t index)
{
    return index >= 0 && index < kControlProcCount ? client->controls[index] : nullptr;
}

// Level-dependent bounds of a received record: the actor index names a
// row of its table (a world model with flag 0x8, a texture row with 0x40,
// an actor row otherwise) and the motion a row of the motion names.
bool RecordFitsTables(const Client* client, const ElementRecord& rec, const Element& current)
{
    // A field the record does not carry keeps its current value, so the check covers the
    // combination that would result. A record that changes only the flags can move an old actor
    // index to another table with fewer rows, and is refused for that.
    const uint16_t flags = (rec.mask & Change_Flags) ? rec.flags : current.copy.flags;
    const int16_t actor = (rec.mask & Change_ActorIndex) ? rec.actorIndex : current.copy.actorIndex;
    const uint8_t motion = (rec.mask & Change_Motion) ? rec.motion : current.copy.motion;
    // 255 is let through without a row, so it never indexes the motion names.
    if (motion != 255 && motion >= kNameRows)
        return false;
    // -1 passes under any flags; other negative indices are refused below.
    if (actor == -1)
        return true;
    if (actor < 0)
        return false;
    // The bound here is the loaded level's own model count, so without a GameMgr no world model
    // index is accepted.
    if (flags & ElementFlag_WorldModel)
        return client->gameMgr && actor < client->gameMgr->modelCount;
    if (flags & ElementFlag_Sprite)
        return actor < kTextureRows;
    return actor < kActorIndexRows;
}

// Reads one element record into the client's own table. Returns 0 when the
// record is bad, which ends the block.
int ReadElementRecord(Client* client, veReader* reader, bool apply)
{
    ElementRecord rec;
    if (!Protocol_ReadElement(reader, &rec))
        return 0;
    Element* element = &client->elements[rec.index];
    if (!RecordFitsTables(client, rec, *element))
        return 0;
    // The record has been read in full by now, so the reader stands at the next tag even though a
    // change from an out-of-order frame is dropped.
    if (!apply)
        return 1;
    element->used = 1;
    // This stamp keeps the element alive: UpdateElements frees a used element whose stamp differs
    // from serverTime.
    element->lastUpdateTime = client->serverTime;
    Protocol_ApplyElement(element, &rec);
    // Records carry procedure indices, not pointers, so a network client resolves them in its own
    // controls table after the record has been applied.
    if (IsNetwork(client)) {
        element->control = LookUp(client, element->controlIndex);
        element->touch = LookUp(client, element->touchIndex);
    }
    // Element rows follow the temporary ones in effects, hence the offset.
    client->effects[kClientTempElements + rec.index].status = element->statusBits;
    if (IsNetwork(client))
        Client_Reconcile(client, element);
    return 1;
}

// Three results: -1 when the record ran short, 0 for a slot out of range, already reported, and 1
// for a good slot. The parser turns -1 into a quiet end of the block and 0 into a failure. The
// site number only tells the callers apart in the message.
int CheckSlot(veReader* reader, uint8_t slot, int site)
{
    if (!reader->ok())
        return -1;
    if (slot >= kMaxClientSlots) {
        Game_Error("[ERROR %d] Se ha sobrepasado el l\xEDmite del \xEDndice de 'Cliente'.\n", site);
        return 0;
    }
    return 1;
}

// Both the element the view leaves and the one it enters get shownActor -1, provided they have an
// actor. The range test also covers a previous value of -1, when there was no view element yet.
void SetViewElementTag(Client* client, int index)
{
    const int previous = client->viewElement;
    client->viewElement = index;
    for (int i : {previous, index})
        if (i >= 0 && i < kMaxElements && client->elements[i].actor)
            client->elements[i].shownActor = -1;
}

// The index must already be a valid element; the parser filters out -1. clientSlot takes ownSlot
// as it is at this moment, so the own slot record has to come before this one, otherwise the
// element gets -1.
void SetOwnElement(Client* client, int index)
{
    if (!IsNetwork(client))
        return;
    client->ownElement = index;
    Element* e = &client->elements[index];
    if (e->actor && client->gameMgr && client->gameMgr->world)
        veWorld_ChangeActorFlags(e->actor, client->gameMgr->world, 10);
    e->used = 1;
    e->owner = nullptr;
    e->clientSlot = client->ownSlot;
    e->shotOffset = {0.0f, 130.0f, 0.0f};
}

// Rows that are not player actors keep the sent name. For player rows the name is built from the
// row: row 0 is character 1 and gives onlineplayer1.act, or onlineplayer_1.act when the shell's
// characterNumber is also 1. Other player rows give row + 8 cut to a byte, so 250 would wrap to 2.
void PlayerActorFile(char* out, size_t size, int row, const char* sent)
{
    if (!Physics_IsPlayerActor(row)) {
        veStr_Copy(out, size, sent);
        return;
    }
    const int character = row == 0 ? 1 : static_cast<uint8_t>(row + 8);
    if (character == Game_Imports.shell.characterNumber)
        veStr_Format(out, size, "actors\\onlineplayer_%d.act", character);
    else
        veStr_Format(out, size, "actors\\onlineplayer%d.act", character);
}

// Tags 9-13. An in-process client shares the server's rows and only reads
// past them.
int ReadIndexRow(Client* client, veReader* reader, uint8_t tag)
{
    const int32_t row = reader->i32();
    const char* first = Protocol_ReadString(reader, 127);
    // Only a texture row carries a second string. The other tags get a non-null default, so the
    // test below fails only on a string that could not be read.
    const char* second = tag == Tag_TextureRow ? Protocol_ReadString(reader, 127) : "";
    if (!reader->ok() || !first || !second)
        return 0;
    const int32_t rows = (tag == Tag_MotionRow || tag == Tag_BoneRow) ? kNameRows : kActorIndexRows;
    if (row < 0 || row >= rows)
        return 0;
    // Both strings are consumed before this return, which leaves the reader at the next tag for an
    // in-process client too.
    if (!IsNetwork(client) || !client->gameMgr)
        return 1;
    GameMgr* gm = client->gameMgr;
    switch (tag) {
    case Tag_ActorRow: {
        char file[64];
        // The sent name is checked even for a player row, where PlayerActorFile then replaces it.
        // The limit is the size of file, so an accepted name is copied whole.
        if (!Client_SafeResourceName(first, sizeof file, kActorFolders, kActorExtensions)) {
            Game_Error("[ERROR] Asignando el \xEDndice %d del 'actor' .ACT: %s\n", row, first);
            return 0;
        }
        PlayerActorFile(file, sizeof file, row, first);
        if (!GameMgr_SetActorIndex(row, gm, file)) {
            Game_Error("[ERROR] Asignando el \xEDndice %d del 'actor' .ACT: %s\n", row, file);
            return 0;
        }
        return 1;
    }
    case Tag_MotionRow:
    case Tag_BoneRow: {
        // Motion and bone names have the same row type and count, so the tag only selects the
        // table. No file is opened for them, which is why the name is not checked against a
        // folder.
        NameIndexRow& r = (tag == Tag_MotionRow ? gm->motionNames : gm->boneNames)[row];
        veStr_Copy(r.name, sizeof r.name, first);
        r.used = 1;
        return 1;
    }
    case Tag_TextureRow:
        // The second bitmap is optional: it is checked only when it has at least one character,
        // and GameMgr_SetTextureIndex runs only once the names have passed.
        if (!Client_SafeResourceName(first, 128, kBitmapFolders, kBitmapExtensions) ||
            (second[0] && !Client_SafeResourceName(second, 128, kBitmapFolders, kBitmapExtensions)) ||
            !GameMgr_SetTextureIndex(second, gm, row, first)) {
            Game_Error("[ERROR] Asignando el \xEDndice %d de las texturas: %s %s\n", row, first, second);
            return 0;
        }
        return 1;
    // The parser passes five tags to this function and four are handled above, so this branch is
    // the sound row.
    default:
        if (!Client_SafeResourceName(first, 128, kSoundFolders, kSoundExtensions) ||
            !GameMgr_SetSoundIndex(row, gm, first)) {
            Game_Error("[ERROR] Asignando el \xEDndice %d del sonido %s\n", row, first);
            return 0;
        }
        return 1;
    }
}

int LoadLevelTag(Client* client, const char* name)
{
    if (!name[0]) {
        Game_Error("[ERROR] No existe nombre de nivel.\n");
        return 0;
    }
    // An in-process client shares the GameMgr in which the server loads the level, so loading it
    // here as well would be a second load.
    if (!IsNetwork(client))
        return 1;
    if (!Client_SafeResourceName(name, kServerLevelNameSize, kLevelFolders, nullptr)) {
        Game_Error("[ERROR] Asignando el manejador de nivel.\n");
        return 0;
    }
    // The order matters: elements and unacknowledged moves are released while the old level is
    // still loaded, then the table and the clocks are reset. With serverTime back at 0, the first
    // header of the new level counts as in order even if its time is lower than the last one of
    // the old level.
    Client_FreeElements(client);
    Client_ClearMoves(client);
    Client_ResetElements(client);
    if (!GameMgr_LoadLevel(client->gameMgr, name)) {
        Game_Error("[ERROR] Asignando el manejador de nivel.\n");
        return 0;
    }
    return 1;
}

// Does nothing until there is a world and a view element, and timeSinceHeader does not advance
// until then either.
void UpdateElements(Client* client, veFloat dt)
{
    if (!client->gameMgr || !client->gameMgr->world || client->viewElement < 0)
        return;
    client->timeSinceHeader += dt;
    // A header older than the one before it came with no records of this
    // frame (they are discarded): every element would look stale, and
    // nothing the server has not ended may be freed for that.
    const bool outOfOrder = client->serverTime < client->previousServerTime;
    for (int i = 0; i < kMaxElements; ++i) {
        Element* e = &client->elements[i];
        if (!e->used)
            continue;
        // An element the latest frame did not mention is gone on the server. With serverTime at
        // 12.1, one stamped 12.0 is released and one stamped 12.1 stays. When no header arrives
        // serverTime does not change, so the stamps still match and nothing is freed.
        if (e->lastUpdateTime != client->serverTime && !outOfOrder) {
            ReleaseElement(client, e, kClientTempElements + i);
            Client_InitElement(e);
            continue;
        }
        // A failure leaves the loop at once, so the remaining elements and the camera are not
        // updated this frame.
        if (!Client_ElementFrame(client, e, 0))
            return;
        e->control = LookUp(client, e->controlIndex);
        // Between server frames a network client carries other elements on by running their
        // control procedure with no move command. The player's own element is left out here, as
        // are all elements during a demo.
        if (IsNetwork(client) && i != client->ownElement && !Client_DemoPlaying(client) && e->control) {
            e->control(&client->api, e, nullptr, dt);
            Element_RefreshPosition(e);
        }
    }
    Client_UpdateCamera(client);
}

// Temporary elements have no server records behind them, so their control procedure is what moves
// them and one without a procedure is skipped. The status bits are copied after that call and
// before Client_ElementFrame, so the frame sees this step's bits.
void UpdateTempElements(Client* client, veFloat dt)
{
    for (int i = 0; i < kClientTempElements; ++i) {
        Element* e = &client->temps[i];
        if (!e->used || !e->control)
            continue;
        e->control(&client->api, e, nullptr, dt);
        client->effects[i].status = e->statusBits;
        Element_RefreshPosition(e);
        Client_ElementFrame(client, e, 1);
    }
}

// ---- The client's ServerApi operations ----
MoveCmd* GetClientMove(void* owner, int slot)
{
    Client* client = Owner(owner);
    return slot == client->ownSlot ? &client->move.cmd : nullptr;
}

// Before the model moves, the player's own element is tested against the new transform. If it
// cannot be pushed clear, the mover's blocked callback runs and 0 is returned with the model still
// in its old place. Otherwise the player is moved to the pushed position first and the model
// follows. Without a world or a world model nothing is placed, yet the result is 1.
int MoveModel(void* owner, Element* mover, const veXform* transform)
{
    Client* client = Owner(owner);
    veWorld* world = client->gameMgr ? client->gameMgr->world : nullptr;
    if (!mover || !transform)
        return 0;
    if (client->ownElement >= 0 && world && mover->worldModel) {
        Element* own = &client->elements[client->ownElement];
        if (!(own->flags & ElementFlag_WorldModel)) {
            const veVec3 position = {own->transform.TX, own->transform.TY, own->transform.TZ};
            // Starts at the current position, so the player stays put if the test writes no push.
            veVec3 pushed = position;
            if (!veCollision_ModelMoveTest(mover->worldModel, transform, world, &own->bounds.Min, &own->bounds.Max,
                                           &position, &pushed)) {
                if (mover->blocked)
                    mover->blocked(&client->api, mover, own);
                return 0;
            }
            own->transform.TX = pushed.x;
            own->transform.TY = pushed.y;
            own->transform.TZ = pushed.z;
            // Both positions take the pushed point, so the push leaves no difference between them.
            own->position = pushed;
            own->previousPosition = pushed;
        }
    }
    if (world && mover->worldModel) {
        // The world receives the whole transform, but the mover's own copy takes only the
        // translation, so its rotation part is not updated here.
        veWorld_PlaceModel(mover->worldModel, transform);
        mover->position = {transform->TX, transform->TY, transform->TZ};
        mover->transform.TX = transform->TX;
        mover->transform.TY = transform->TY;
        mover->transform.TZ = transform->TZ;
    }
    return 1;
}

veWorld* GetWorld(void* owner)
{
    GameMgr* gm = Owner(owner)->gameMgr;
    return gm ? gm->world : nullptr;
}

veFloat GetGameTime(void* owner)
{
    GameMgr* gm = Owner(owner)->gameMgr;
    return gm ? gm->gameTime : 0.0f;
}

// Takes the first unused temporary element and ignores the name argument. When all are in use it
// reports an error and returns null. moveTime starts at the current command's client time.
Element* SpawnElement(void* owner, const char*)
{
    Client* client = Owner(owner);
    for (Element& e : client->temps) {
        if (e.used)
            continue;
        Client_InitElement(&e);
        e.used = 1;
        e.moveTime = client->move.cmd.clientTime;
        return &e;
    }
    Game_Error("[ERROR] No se ha podido a\xF1" "adir jugador.\n");
    return nullptr;
}

// The effect row is found from the table the pointer lies in: temps[3] gives row 3 and elements[3]
// row 13. A pointer outside both tables is ignored. Clearing the element also clears used, which
// makes the place available again.
void FreeElement(void* owner, Element* element)
{
    Client* client = Owner(owner);
    if (!element)
        return;
    int row = -1;
    if (element >= client->temps && element < client->temps + kClientTempElements)
        row = static_cast<int>(element - client->temps);
    else if (element >= client->elements && element < client->elements + kMaxElements)
        row = kClientTempElements + static_cast<int>(element - client->elements);
    if (row < 0)
        return;
    ReleaseElement(client, element, row);
    std::memset(element, 0, sizeof *element);
}

void SetControl(void* owner, int16_t index, ControlProc process)
{
    if (index >= 0 && index < kControlTableSize)
        Owner(owner)->controls[index] = process;
}

// The table is reset first, so operations the client does not provide keep their default value.
// The owner set here is what Owner() casts back to a Client in every operation above.
void BuildApi(Client* client)
{
    ServerApi& api = client->api;
    api = ServerApi{};
    api.side = ApiSide_Client;
    api.GetClientMove = GetClientMove;
    api.MoveModel = MoveModel;
    api.GetWorld = GetWorld;
    api.GetGameTime = GetGameTime;
    api.SpawnElement = SpawnElement;
    api.FreeElement = FreeElement;
    api.SetControl = SetControl;
    api.owner = client;
}

// Sends one record as a block of its own. A record that does not fit the 512 bytes fails in
// Protocol_Add, and then nothing is sent.
int SendSmall(Client* client, const ProtoRecord& record, int guaranteed)
{
    uint8_t bytes[512];
    MsgBuffer block;
    MsgBuffer_Init(&block, bytes, sizeof bytes);
    return Protocol_Add(&block, record) && NetMgr_SendToServer(client->netMgr, &block, guaranteed);
}
// A sound of the level's table, heard from the camera: louder the nearer,
// panned by its side, silent out of sight. Nothing without a world, a sound
// device or a loaded row.
constexpr float kSoundRadius = 500.0f;
// The sound value of an explosion record that asks for no sound; the parser tests it before
// calling PlayIndexedSound.
constexpr int kNoExplosionSound = 255;
constexpr float kSoundVelocity = 2.0f;

void PlayIndexedSound(Client* client, int sound, const veVec3& at)
{
    GameMgr* gm = client->gameMgr;
    if (!gm || !gm->world || !gm->soundDevice || sound < 0 || sound >= kSoundRows)
        return;
    const SoundIndexRow& row = gm->soundRows[sound];
    if (!row.used || !row.definition)
        return;
    float volume = 0.0f, pan = 0.0f, frequency = 1.0f;
    // Client_Frame reads blocks before UpdateElements updates the camera, so a sound is placed
    // against the camera as it stood before this frame's update.
    if (!veSound_PositionalParams(&client->camera, &at, gm->world, kSoundRadius, kSoundVelocity, &volume, &pan,
                                  &frequency))
        return;
    veSound_StartDef(gm->soundDevice, row.definition, volume, pan, frequency, 0);
}

} // namespace

int Client_SafeResourceName(const char* name, int size, const char* const* folders, const char* const* extensions)
{
    if (!name || !name[0] || !folders)
        return 0;
    const size_t length = std::strlen(name);
    // The length must stay below size to leave room for the terminator: with size 64 the longest
    // accepted name has 63 characters.
    if (length >= static_cast<size_t>(size) || name[0] == '\\' || name[0] == '/')
        return 0;
    // This refuses two dots anywhere, so a plain file name such as a..b.bmp is turned down too.
    if (std::strstr(name, "..") || std::strchr(name, ':'))
        return 0;
    bool inFolder = false;
    for (const char* const* f = folders; *f && !inFolder; ++f) {
        const size_t n = std::strlen(*f);
        inFolder = length > n + 1 && veStr_INCompare(name, *f, n) == 0 && (name[n] == '\\' || name[n] == '/');
    }
    if (!inFolder)
        return 0;
    if (!extensions)
        return 1;
    for (const char* const* e = extensions; *e; ++e)
        if (HasSuffix(name, length, *e))
            return 1;
    return 0;
}

// The memory comes zeroed, so only fields with another starting value are set. The indices need an
// explicit -1 because 0 is a valid element or slot. BuildApi has to run before Client_Main, which
// is handed the api table. The pending text is global, so creating a client clears it for the
// whole program.
Client* Client_Create(veEngine* engine, int mode, GameMgr* gameMgr, NetMgr* netMgr, uint32_t screenSize, int online,
                      const GameRules* rules)
{
    Client* client = static_cast<Client*>(veHeap_AllocateClear(sizeof(Client)));
    if (!client)
        return nullptr;
    client->self = client;
    client->selfAgain = client;
    client->engine = engine;
    client->mode = mode;
    client->gameMgr = gameMgr;
    client->netMgr = netMgr;
    client->screenSize = screenSize;
    client->online = online;
    Client_ResetElements(client);
    veXform_SetIdentity(&client->camera);
    client->viewElement = -1;
    client->ownElement = -1;
    client->ownSlot = -1;
    client->echoTime = -1.0f;
    Demo_Init(&client->demo);
    GameVars.PendingServerTextFlag = 0;
    GameVars.PendingServerText[0] = '\0';
    BuildApi(client);
    Client_Main(&client->api, rules);
    return client;
}

// The elements and moves are released before the memory that holds them. The engine, GameMgr and
// NetMgr were passed in by the creator and are not freed here.
void Client_Destroy(Client* client)
{
    if (!client)
        return;
    Client_FreeElements(client);
    Client_ClearMoves(client);
    Demo_Close(&client->demo);
    veHeap_Free(client);
}

// Clearing each element drops its used flag, so a second call finds nothing to release.
void Client_FreeElements(Client* client)
{
    for (int i = 0; i < kMaxElements; ++i) {
        Element* e = &client->elements[i];
        if (!e->used)
            continue;
        ReleaseElement(client, e, kClientTempElements + i);
        std::memset(e, 0, sizeof *e);
    }
    for (int i = 0; i < kClientTempElements; ++i) {
        Element* e = &client->temps[i];
        if (!e->used)
            continue;
        ReleaseElement(client, e, i);
        std::memset(e, 0, sizeof *e);
    }
}

// Initialises the elements without releasing them, so on a live client Client_FreeElements must
// come first, as in LoadLevelTag. Temporary elements are not touched.
void Client_ResetElements(Client* client)
{
    for (Element& e : client->elements)
        Client_InitElement(&e);
    client->clientTime = 0.0f;
    client->serverTime = 0.0f;
    client->previousServerTime = 0.0f;
}

// The state changes before the acknowledgement is sent and stays changed if sending fails. The
// record is sent as guaranteed.
int Client_SetNetState(Client* client, int32_t state)
{
    client->netState = state;
    ProtoRecord record;
    record.U8(Tag_Ack);
    record.I32(state);
    if (!SendSmall(client, record, 1)) {
        Game_Error("[ERROR] Cambiando estado de red en 'Cliente'. Fallo enviando mensajes de red.\n");
        return 0;
    }
    return 1;
}

// Sends the text held in GameVars, cut to kClientTextMax, and does not clear it, which is left to
// the caller.
int Client_SendText(Client* client)
{
    ProtoRecord record;
    record.U8(Tag_ClientText);
    record.Str(GameVars.PendingServerText, kClientTextMax);
    if (!SendSmall(client, record, 1)) {
        Game_Error("[ERROR] Enviando mensaje a 'Servidor'. Fallo enviando mensajes de red.\n");
        return 0;
    }
    return 1;
}

// A result of 1 does not mean that the whole block was used: a short or bad record also ends it
// with 1, and what was applied before stays applied. Only failures that must stop the client give
// 0.
int Client_ParseServerBlock(Client* client, const uint8_t* data, int32_t length)
{
    if (!data || length <= 0)
        return 1;
    veReader reader(data, static_cast<size_t>(length));
    // Records carry no length, only a tag followed by fields. Each case must therefore read
    // exactly its own fields, and after a bad record the start of the next cannot be found, so the
    // rest of the block is given up.
    while (reader.ok() && reader.remaining() > 0) {
        const uint8_t tag = reader.u8();
        switch (tag) {
        case Tag_JoinReply: {
            const int32_t version = reader.i32();
            const int32_t status = reader.i32();
            if (!reader.ok())
                return 1;
            if (status == 66) {
                Game_Error("[ERROR] No puedes usar el n\xFAmero de personaje seleccionado, ya est\xE1 siendo usado por otro "
                           "jugador.\nDebes seleccionar otro (entre 1 y 15) en el par\xE1metro '-personaje' del acceso "
                           "directo que has usado para iniciar el juego.");
                return 0;
            }
            if (status == 67) {
                Game_Error("[ERROR] No puedes usar el n\xFAmero de personaje seleccionado en este juego.");
                return 0;
            }
            if (version != 1 || status != 0) {
                Game_Error("[ERROR] Versi\xF3n de servidor incorrecta: %i.%i", version, status);
                return 0;
            }
            break;
        }
        case Tag_FrameHeader: {
            const veFloat time = reader.f32();
            const veFloat ping = reader.f32();
            if (!reader.ok() || !std::isfinite(time) || !std::isfinite(ping))
                return 1;
            // The old time is saved before it is replaced. After 5.3, a header of 5.2 sets
            // previousServerTime to 5.3 and frameInOrder to 0, so the changes that follow are read
            // but not applied. The next header is compared with 5.2, and an equal time counts as
            // in order.
            client->previousServerTime = client->serverTime;
            client->timeSinceHeader = 0.0f;
            client->serverTime = time;
            client->frameInOrder = time >= client->previousServerTime;
            client->echoTime = time;
            client->ping = ping;
            break;
        }
        // Changes are accepted only while playing and full records only while the level is being
        // set up. The server must therefore send the net state record before the kind of element
        // record that depends on it.
        case Tag_ElementChange:
            if (client->netState != NetState_Playing) {
                Game_Error("[ERROR] Estados de red del jugador incorrectos.\n");
                return 0;
            }
            if (!ReadElementRecord(client, &reader, client->frameInOrder != 0))
                return 1;
            break;
        case Tag_ElementFull:
            if (client->netState != NetState_Level) {
                Game_Error("[ERROR] Estados de red del nivel incorrectos.\n");
                return 0;
            }
            // Full records are applied whatever the order of the headers.
            if (!ReadElementRecord(client, &reader, true))
                return 1;
            break;
        case Tag_ViewElement: {
            const uint16_t index = reader.u16();
            if (!reader.ok() || index >= kMaxElements)
                return 1;
            SetViewElementTag(client, index);
            break;
        }
        case Tag_ActorRow:
        case Tag_MotionRow:
        case Tag_BoneRow:
        case Tag_TextureRow:
        case Tag_SoundRow:
            if (!ReadIndexRow(client, &reader, tag))
                return 1;
            break;
        case Tag_Level: {
            const char* name = Protocol_ReadString(&reader, kServerLevelNameSize - 1);
            if (!name)
                return 1;
            if (!LoadLevelTag(client, name))
                return 0;
            break;
        }
        case Tag_Sound: {
            const uint16_t sound = reader.u16();
            veVec3 at;
            at.x = reader.f32();
            at.y = reader.f32();
            at.z = reader.f32();
            if (!reader.ok() || sound >= kSoundRows || !std::isfinite(at.x) || !std::isfinite(at.y) ||
                !std::isfinite(at.z))
                return 1;
            PlayIndexedSound(client, sound, at);
            break;
        }
        case Tag_OwnSlot: {
            const uint8_t slot = reader.u8();
            const int ok = CheckSlot(&reader, slot, 1);
            if (ok <= 0)
                return ok < 0 ? 1 : 0;
            client->ownSlot = slot;
            break;
        }
        case Tag_SlotActive:
        case Tag_SlotName:
        case Tag_SlotScore:
        case Tag_SlotHealth:
        case Tag_SlotItem:
        case Tag_SlotWeapon: {
            const uint8_t slot = reader.u8();
            const int ok = CheckSlot(&reader, slot, tag - Tag_SlotActive + 2);
            if (ok <= 0)
                return ok < 0 ? 1 : 0;
            ClientRow& row = client->rows[slot];
            if (tag == Tag_SlotActive) {
                const uint8_t active = reader.u8();
                if (!reader.ok())
                    return 1;
                row.active = active;
            } else if (tag == Tag_SlotName) {
                const char* name = Protocol_ReadString(&reader, kClientNameSize - 1);
                if (!name)
                    return 1;
                veStr_Copy(row.name, sizeof row.name, name);
            } else if (tag == Tag_SlotScore || tag == Tag_SlotHealth) {
                const int32_t value = reader.i32();
                if (!reader.ok())
                    return 1;
                (tag == Tag_SlotScore ? row.score : row.health) = value;
            } else if (tag == Tag_SlotItem) {
                const uint8_t entry = reader.u8();
                const uint16_t value = reader.u16();
                if (!reader.ok() || entry >= kElementItemCount)
                    return 1;
                // Item and weapon values belong to the client itself, not to the slot's row. The
                // top bit says whether the item is held and the low byte is the amount: 0x8005
                // gives hasItem 1 and amount 5, 0x0005 gives hasItem 0 and amount 5. The raw value
                // is kept even while there is no own element.
                client->itemValues[entry] = value;
                if (client->ownElement >= 0) {
                    Element& own = client->elements[client->ownElement];
                    own.hasItem[entry] = (value & 0x8000) ? 1 : 0;
                    own.itemAmount[entry] = value & 0xFF;
                }
            } else {
                const int16_t weapon = reader.i16();
                if (!reader.ok())
                    return 1;
                client->weapon = static_cast<uint16_t>(weapon);
            }
            break;
        }
        case Tag_Explosion: {
            veVec3 at;
            at.x = reader.f32();
            at.y = reader.f32();
            at.z = reader.f32();
            const int type = reader.u8();
            const int sound = reader.u8();
            if (!reader.ok())
                return 1;
            if (!GameFx_Spawn(client->gameMgr, at, type))
                return 0;
            if (sound != kNoExplosionSound && std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z))
                PlayIndexedSound(client, sound, at);
            break;
        }
        case Tag_Text: {
            const char* text = Protocol_ReadString(&reader, kApiTextSize - 1);
            if (!text)
                return 1;
            if (Game_Imports.shell.ConsoleMessage)
                Game_Imports.shell.ConsoleMessage(text);
            // An online "[SISTEMA]" line is for the system-line reader, not
            // the screen.
            if (!client->online || !SysText_IsNotice(text))
                ClientMessages_Add(text);
            break;
        }
        case Tag_OwnElement: {
            const int32_t index = reader.i32();
            if (!reader.ok() || index < -1 || index >= kMaxElements)
                return 1;
            // -1 is a valid record but changes nothing; ownElement keeps its earlier value.
            if (index >= 0)
                SetOwnElement(client, index);
            break;
        }
        case Tag_NetState: {
            const int32_t state = reader.i32();
            if (!reader.ok() || !Protocol_ValidNetState(state))
                return 1;
            // The new state applies at once, so later records in this same block are already
            // checked against it.
            if (!Client_SetNetState(client, state)) {
                Game_Error("[ERROR] Cambiando estados de red.\n");
                return 0;
            }
            break;
        }
        case Tag_Closing:
            Game_Error("[ERROR] \xA1 Se ha perdido la conexi\xF3n con el servidor !\n");
            return 0;
        // With an unknown tag the number of bytes to skip is unknown too, so reading cannot go on.
        default:
            Game_Error("[ERROR] Mensaje '%i' desconocido recibido del servidor.\n", tag);
            return 0;
        }
    }
    return 1;
}

namespace {
// Blocks read per frame at most; the rest wait for the next frame.
constexpr int kMaxSessionReadsPerFrame = 512;
} // namespace

// Returns 0 when reading, parsing or sending fails. All blocks of the frame are read before the
// elements are updated, so the stale test uses the last header received.
int Client_Frame(Client* client, veFloat dt)
{
    if (!client)
        return 0;
    client->clientTime += dt;
    client->echoTime = -1.0f;
    for (int n = 0; n < kMaxSessionReadsPerFrame; ++n) {
        ClientBlock block{};
        // A negative result is a failure, 0 means no block is waiting and a positive one means
        // that block is filled.
        const int got = Client_NextBlock(client, &block);
        if (got < 0)
            return 0;
        if (got == 0)
            break;
        if (!Client_ParseServerBlock(client, block.data, block.length)) {
            Game_Error("[ERROR] Creando 'frame'. Leyendo mensajes del 'Servidor'.\n");
            return 0;
        }
        // Without pacing a demo gives one block per frame.
        if (Client_DemoPlaying(client) && !client->demo.paced)
            break;
    }
    UpdateElements(client, dt);
    // A demo has no live server to answer, so commands, moves and temporary elements are skipped.
    if (Client_DemoPlaying(client))
        return 1;
    // The commands the server forwarded for the client's own player
    // (Game_Imports.client).
    const GameClientImports& imports = Game_Imports.client;
    if (imports.RunQueuedCommands && client->ownElement >= 0 && client->ownElement < kMaxElements)
        imports.RunQueuedCommands(&client->api, &client->elements[client->ownElement]);
    if (client->netState == NetState_Playing && !Client_SendMove(client, dt)) {
        Game_Error("[ERROR] Creando 'frame'. Enviando movimientos al 'Servidor'.\n");
        return 0;
    }
    // Runs last, so an element spawned by the queued commands is stepped in the same frame.
    UpdateTempElements(client, dt);
    return 1;
}
