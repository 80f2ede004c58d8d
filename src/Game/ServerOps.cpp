// The server's ServerApi operations.
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "Base/Text.h"
#include "Game/Client.h"
#include "Game/GameGlobals.h"
#include "Game/GameMgr.h"
#include "Game/Server.h"
#include "Actor/Actor.h"
#include "Actor/Motion.h"
#include "World/Collision.h"
#include "World/World.h"

namespace {
// Each operation gets its server as an untyped pointer. The cast holds because Server_FillApi
// stores the server itself as the api's owner.
Server* Owner(void* owner) { return static_cast<Server*>(owner); }

bool SlotInRange(int slot) { return slot >= 0 && slot < kMaxClientSlots; }

// Gives null and prints a line for a slot that is out of range or inactive, so callers only need
// to test the result.
ClientSlot* ActiveSlot(Server* server, int slot)
{
    if (!SlotInRange(slot) || !server->slots[slot].active) {
        Game_ServerPrintf("[SRV] Error 'Cliente' %d no activo\n", slot);
        return nullptr;
    }
    return &server->slots[slot];
}

void AddClass(void* owner, const char* name, SpawnFn spawn, FreeFn free)
{
    Server* server = Owner(owner);
    ServerApi_AddClass(server->classes, &server->classCount, name, spawn, free);
}

// Only records the request: the name and both functions are kept and newLevel is raised, while
// nothing is loaded or freed here.
void SetLevel(void* owner, LevelLoadFn load, LevelFreeFn free, const char* levelName)
{
    Server* server = Owner(owner);
    if (!veStr_Copy(server->levelName, sizeof server->levelName, levelName))
        server->levelName[0] = '\0';   // a cut path would open another file: it fails to open instead
    server->levelLoad = load;
    server->pendingLevelFree = free;
    server->newLevel = 1;
}

// A negative index is refused before it reaches the game manager. The unnamed argument is not
// used. Rows marked as used go to each client that receives the level data.
void SetActorIndex(void* owner, int16_t index, const char*, const char* file)
{
    Server* server = Owner(owner);
    if (index < 0 || !GameMgr_SetActorIndex(index, server->gameMgr, file))
        Game_Error("[ERROR] Asignando \xEDndice de 'actor' .ACT: %s", file ? file : "");
}

// An index outside the table is ignored without a message, and setting a row again replaces its
// name. The used mark is what makes SendRows include the row and GetMotionTimes accept it.
void SetName(NameIndexRow* rows, int16_t index, const char* name)
{
    if (index < 0 || index >= kNameRows)
        return;
    veStr_Copy(rows[index].name, sizeof rows[index].name, name);
    rows[index].used = 1;
}

void SetMotionName(void* owner, int16_t index, const char* name)
{
    if (GameMgr* gm = Owner(owner)->gameMgr)
        SetName(gm->motionNames, index, name);
}

void SetBoneName(void* owner, int16_t index, const char* name)
{
    if (GameMgr* gm = Owner(owner)->gameMgr)
        SetName(gm->boneNames, index, name);
}

void SetTextureIndex(void* owner, int16_t index, const char* bitmapFile, const char* alphaFile)
{
    // A null alpha file is passed on as an empty string, so the game manager gets a string for it
    // in either case.
    if (index < 0 || !GameMgr_SetTextureIndex(alphaFile ? alphaFile : "", Owner(owner)->gameMgr, index, bitmapFile))
        Game_Error("[ERROR] No se ha podido establecer el \xEDndice de la textura: %s \n", bitmapFile ? bitmapFile : "");
}

void SetSoundIndex(void* owner, int16_t index, const char* file)
{
    if (index < 0 || !GameMgr_SetSoundIndex(index, Owner(owner)->gameMgr, file))
        Game_Error("[ERROR] No se ha podido establecer el \xEDndice del sonido: %s \n", file ? file : "");
}

// Sent without guarantee to every active client except bots, so a lost sound is not repeated.
// Without a position the sound is placed at the origin.
void PlaySoundAt(void* owner, int sound, const veVec3* position)
{
    Server* server = Owner(owner);
    ProtoRecord record;
    record.U8(Tag_Sound);
    record.U16(static_cast<uint16_t>(sound));
    record.Vec3(position ? *position : veVec3{});
    for (int s = 0; s < kMaxClientSlots; ++s)
        if (server->slots[s].active && server->slots[s].netId != kNetIdBot)
            Server_SendRecord(server, s, record, 0);
}

// Type and sound travel as one byte each, so both have to lie in 0-255 to arrive whole: a sound of
// 256 would arrive as 0. PlaySoundAt has 16 bits for its number.
void Explosion(void* owner, int type, const veVec3* position, int sound)
{
    ProtoRecord record;
    record.U8(Tag_Explosion);
    record.Vec3(position ? *position : veVec3{});
    record.U8(static_cast<uint8_t>(type));
    record.U8(static_cast<uint8_t>(sound));
    Server_SendRecordToAll(Owner(owner), record, 0);
}

// Null only for a number out of range. An inactive slot is returned as well, so the caller has to
// look at its active flag.
ClientSlot* GetClientSlot(void* owner, int slot)
{
    return SlotInRange(slot) ? &Owner(owner)->slots[slot] : nullptr;
}

// A slot's score or health: kept in the slot and sent as a slot record to
// every client. Each client's players' table takes a player back into the
// game when its health is not 0, so the others must hear of a health of 0
// too: sent to its own client alone, a remote player who lost the last life
// came back in the table with the health of its join.
void SetSlotValue(void* owner, int slot, uint8_t tag, int32_t ClientSlot::*field, int value)
{
    Server* server = Owner(owner);
    ClientSlot* s = ActiveSlot(server, slot);
    if (!s)
        return;
    s->*field = value;
    ProtoRecord record;
    record.U8(tag);
    record.U8(static_cast<uint8_t>(slot));
    record.I32(value);
    Server_SendRecordToAll(server, record, 1);
}

// Score and health share one path. The tag tells the clients which value it is and the member
// pointer says where it is kept, so the two have to match.
void SetClientScore(void* owner, int slot, int score) { SetSlotValue(owner, slot, Tag_SlotScore, &ClientSlot::score, score); }

void SetClientHealth(void* owner, int slot, int health)
{
    // One look-up: an inactive slot is reported once.
    ClientSlot* s = ActiveSlot(Owner(owner), slot);
    if (!s)
        return;
    // Compared before SetSlotValue overwrites the old health. Going from 100 to 80 marks the slot
    // as damaged; going from 80 to 100 leaves the mark as it was.
    if (health < s->health)
        s->damaged = 1;
    SetSlotValue(owner, slot, Tag_SlotHealth, &ClientSlot::health, health);
}

void SetClientWeapon(void* owner, int slot, int weapon)
{
    Server* server = Owner(owner);
    if (!SlotInRange(slot) || !server->slots[slot].active) {
        Game_Error("[ERROR] Asignando arma. 'Cliente' no activo.\n");
        return;
    }
    // Kept as unsigned and sent as signed 16 bits, so -1 is 65535 in the slot and arrives as -1.
    // Only the slot's own client is told, and without guarantee.
    server->slots[slot].weapon = static_cast<uint16_t>(weapon);
    ProtoRecord record;
    record.U8(Tag_SlotWeapon);
    record.U8(static_cast<uint8_t>(slot));
    record.I16(static_cast<int16_t>(weapon));
    Server_SendRecord(server, slot, record, 0);
}

void SetClientItem(void* owner, int slot, int entry, int value, int flag)
{
    Server* server = Owner(owner);
    ClientSlot* s = ActiveSlot(server, slot);
    // An entry outside the item table would write past the slot's arrays, so it is dropped without
    // a message.
    if (!s || entry < 0 || entry >= kElementItemCount)
        return;
    s->itemValues[entry] = static_cast<uint16_t>(value);
    s->itemFlags[entry] = flag;
    ProtoRecord record;
    record.U8(Tag_SlotItem);
    record.U8(static_cast<uint8_t>(slot));
    record.U8(static_cast<uint8_t>(entry));
    // Value and flag share 16 bits, with the flag on top: a value of 30 with its flag set is sent
    // as 0x801E. The client therefore gets only the low 15 bits of the value, while the slot keeps
    // 16.
    record.U16(static_cast<uint16_t>((value & 0x7FFF) | (flag ? 0x8000 : 0)));
    Server_SendRecord(server, slot, record, 1);
}

MoveCmd* GetClientMove(void* owner, int slot)
{
    Server* server = Owner(owner);
    if (!SlotInRange(slot))
        return nullptr;
    ClientSlot& s = server->slots[slot];
    // The values are matched to the fields by position, so their order has to follow the
    // declaration of MoveCmd. The copy lives in the slot: the returned pointer stays usable, but
    // the next call for the same slot overwrites what it points to.
    s.moveCopy = MoveCmd{s.lastMoveTime, s.forward, s.pitch, s.yaw, s.reservedValue, s.buttons, s.item, s.value,
                         s.weapon, s.reservedVector};
    return &s.moveCopy;
}

// Looks at the network id alone and does not ask whether the slot is active.
int IsBot(void* owner, int slot)
{
    return SlotInRange(slot) && Owner(owner)->slots[slot].netId == kNetIdBot;
}

void DropClient(void* owner, int slot) { Server_DropClientSlot(Owner(owner), slot); }

// The index is the model's place in the game manager's list. A model that isn't found also gives
// 0, the index of the first model, so only the logged error tells the two apart.
int16_t GetModelIndex(void* owner, veBspModel* model)
{
    GameMgr* gm = Owner(owner)->gameMgr;
    if (gm && model)
        for (int i = 0; i < gm->modelCount; ++i)
            if (gm->models[i] == model)
                return static_cast<int16_t>(i);
    Game_Error("[ERROR] Se ha encontrado una referencia a un 'model' que no existe en el nivel.\n");
    return 0;
}

void LinkModel(void*, Element* element, veBspModel* model)
{
    if (!element)
        return;
    element->worldModel = model;
    // The link runs both ways, from element to model and from the model's user data back to the
    // element. A null model clears only the element's side, as there is no model to write to.
    if (model)
        veWorld_SetModelUserData(model, element);
}

// Steps through the used elements: null starts at element 0, and passing the last result goes on
// behind it, so elements[4] continues at 5. A null class name matches every element. The end of
// the array gives null without a message, while a pointer outside it is reported.
Element* NextElement(void* owner, Element* after, const char* className)
{
    Server* server = Owner(owner);
    int start = 0;
    if (after) {
        const long index = after - server->elements;
        if (index == kMaxElements - 1)
            return nullptr;
        if (index < 0 || index >= kMaxElements) {
            Game_ServerPrintf("%s", Game_Text("[SRV] Inicio de jugador invalido\n", "[SRV] Invalid start player\n"));
            return nullptr;
        }
        start = static_cast<int>(index) + 1;
    }
    for (int i = start; i < kMaxElements; ++i) {
        Element* e = &server->elements[i];
        if (e->used && (!className || std::strcmp(e->className, className) == 0))
            return e;
    }
    return nullptr;
}

// Walks on with NextElement until one is close enough; a distance equal to the radius still
// counts. The center is not left out, so it is returned too when its class matches.
Element* NextElementNear(void* owner, Element* center, Element* after, const char* className, veFloat radius)
{
    if (!center)
        return nullptr;
    for (Element* e = NextElement(owner, after, className); e; e = NextElement(owner, e, className))
        if (veVec3_DistanceBetween(&e->position, &center->position) <= radius)
            return e;
    return nullptr;
}

void SetViewElement(void* owner, int slot, Element* element)
{
    Server* server = Owner(owner);
    if (!GameVars.CreditBannerShown) {
        GameVars.CreditBannerShown = 1;
        Game_ConsolePrintf("Zorvane 3D\n");
        Game_ConsolePrintf("Motor 3D y juego en red\n");
    }
    if (!element)
        return;
    ProtoRecord record;
    record.U8(Tag_ViewElement);
    // The element is sent as its index in the server's array, which the client's array shares.
    record.U16(static_cast<uint16_t>(element - server->elements));
    Server_SendRecord(server, slot, record, 1);
}

// Tries the move against every element that models can push and places the model only when none of
// them blocks it. A result of 0 means blocked, and the model then stays where it was.
int MoveModel(void* owner, Element* mover, const veXform* transform)
{
    Server* server = Owner(owner);
    if (!mover || !transform)
        return 0;
    veWorld* world = server->gameMgr ? server->gameMgr->world : nullptr;
    int moved = 1;
    for (Element& e : server->elements) {
        // Elements that are world models themselves are passed over even if they carry the pushed
        // flag.
        if (!e.used || !(e.flags & ElementFlag_PushedByModels) || (e.flags & ElementFlag_WorldModel))
            continue;
        if (!world || !mover->worldModel)
            break;
        veVec3 position = {e.transform.TX, e.transform.TY, e.transform.TZ};
        // Starts as the present position, so a test that succeeds without writing to it leaves the
        // element where it is.
        veVec3 pushed = position;
        if (veCollision_ModelMoveTest(mover->worldModel, transform, world, &e.bounds.Min, &e.bounds.Max, &position,
                                      &pushed)) {
            e.transform.TX = pushed.x;
            e.transform.TY = pushed.y;
            e.transform.TZ = pushed.z;
        } else {
            moved = 0;
            // The loop goes on after a blocked element, so the callback can run several times in
            // one move, once for each element in the way.
            if (mover->blocked)
                mover->blocked(&server->api, mover, &e);
        }
    }
    if (!moved)
        return 0;
    // Without a world or a model the loop above tested nothing, so the move gets here unblocked.
    // It is reported and still returns 1.
    if (!world || !mover->worldModel)
        Game_ServerPrintf("%s", Game_Text("[SRV] Error 'Model' no existe en el nivel\n",
                                           "[SRV] Error 'Model' not found in the level\n"));
    else
        veWorld_PlaceModel(mover->worldModel, transform);
    return 1;
}

// The motions live in the in-process client's actor templates, which the
// client's visuals build: the client element of the same slot lends its
// template, and the motion name table names the motion. Without a template
// (not shown yet, or no actor) both times are 0.
void GetMotionTimes(void* owner, Element* element, int motion, veFloat* start, veFloat* end)
{
    if (start)
        *start = 0.0f;
    if (end)
        *end = 0.0f;
    Server* server = Owner(owner);
    const Client* client = server->localClient;
    // The element has to lie in the server's array, because its position there picks the client's
    // copy below.
    if (!client || !element || element < server->elements || element >= server->elements + kMaxElements)
        return;
    const Element& copy = client->elements[element - server->elements];
    // The client's own name table comes first, and the server's is used only when the client has
    // no game manager.
    const GameMgr* gm = client->gameMgr ? client->gameMgr : server->gameMgr;
    if (!copy.used || !copy.actorTemplate || !gm)
        return;
    // Motion 255, like any number past the table or a row the level never
    // named, is the rest pose the client shows: it has no times.
    if (motion < 0 || motion >= kNameRows || !gm->motionNames[motion].used)
        return;
    const char* name = gm->motionNames[motion].name;
    veMotion* found = veActor_GetMotionByName(copy.actorTemplate, name);
    if (!found) {
        Game_Error("[ERROR] Animaci\xF3n '%s' no encontrada en uno de los modelos 3D .ACT\n", name);
        return;
    }
    // The times are read into locals and checked first, so the caller gets two finite values or
    // keeps the zeros set at the start.
    float first = 0.0f, last = 0.0f;
    if (!veMotion_GetTimeExtents(found, &first, &last) || !std::isfinite(first) || !std::isfinite(last)) {
        Game_Error("[ERROR] Datos inv\xE1lidos en los tiempos de la animaci\xF3n '%s' de uno de los modelos 3D .ACT\n",
                   name);
        return;
    }
    if (start)
        *start = first;
    if (end)
        *end = last;
}

Element* ElementOfActor(void* owner, veActor* actor)
{
    Server* server = Owner(owner);
    if (!actor)
        return nullptr;
    // The user data holds the element's index plus one, which leaves 0 for an actor without an
    // element: 1 is elements[0] and kMaxElements is the last. Anything outside that range gives
    // null.
    const int32_t value = veActor_GetUserData(actor);
    if (value < 1 || value > kMaxElements)
        return nullptr;
    return &server->elements[value - 1];
}

veWorld* GetWorld(void* owner)
{
    GameMgr* gm = Owner(owner)->gameMgr;
    return gm ? gm->world : nullptr;
}

void ConsolePrintf(void*, const char* format, ...)
{
    char text[kApiTextSize * 2];
    va_list args;
    va_start(args, format);
    veStr_FormatV(text, sizeof text, format, args);
    va_end(args);
    // The finished text is printed through "%s", so a percent sign in it is not read as a format a
    // second time.
    Game_ConsolePrintf("%s", text);
}

// With all set, the slot number plays no part and every client gets the text. Otherwise it goes to
// the one slot, and an inactive or invalid slot is passed over without a message.
void SendText(void* owner, int slot, int all, const char* text)
{
    Server* server = Owner(owner);
    ProtoRecord record;
    record.U8(Tag_Text);
    record.Str(text, kApiTextSize - 1);
    if (all)
        Server_SendRecordToAll(server, record, 1);
    else if (SlotInRange(slot) && server->slots[slot].active)
        Server_SendRecord(server, slot, record, 1);
}

veFloat GetGameTime(void* owner)
{
    GameMgr* gm = Owner(owner)->gameMgr;
    return gm ? gm->gameTime : 0.0f;
}

// Takes the first unused element and gives null when all are in use, so callers have to test the
// result. The element is cleared before its defaults are set.
Element* SpawnElement(void* owner, const char* className)
{
    Server* server = Owner(owner);
    for (Element& e : server->elements) {
        if (e.used)
            continue;
        Element_Clear(&e);
        // 0 stays the stamp of "no element".
        if (++e.generation == 0)
            e.generation = 1;
        e.used = 1;
        e.flags = ElementFlag_New | ElementFlag_NotReplicated;
        e.copy.flags = e.flags;
        // Index 0 is a valid row, so "none" has to be -1. The copy gets the same start values as
        // the element itself; the client slot below follows the same rule, as 0 is a real slot.
        e.actorIndex = e.controlIndex = e.touchIndex = -1;
        e.copy.actorIndex = e.copy.controlIndex = e.copy.touchIndex = -1;
        e.clientSlot = -1;
        e.catchUpTime = -1.0f;
        veStr_Copy(e.className, sizeof e.className, className);
        ++server->elementCount;
        // A client that has not had an update since the slot's last element
        // still holds that one here: only a whole record replaces every
        // field, the ones the newcomer left at their defaults included.
        const long index = &e - server->elements;
        for (ClientSlot& slot : server->slots)
            slot.pendingMasks[index] = kChangeAll;
        return &e;
    }
    return nullptr;
}

// Ignores null and any pointer outside the server's array. The element's own free function runs
// first, while its data is still there, and the clear comes last.
void FreeElement(void* owner, Element* element)
{
    Server* server = Owner(owner);
    if (!element || element < server->elements || element >= server->elements + kMaxElements)
        return;
    if (element->free) {
        ElementFreeFn free = element->free;
        // Taken off the element before the call, so a free function that frees the same element
        // again does not call itself without end. The nested call then clears the element, and the
        // used test below keeps it from being counted twice.
        element->free = nullptr;
        free(&server->api, element, element->entityData);
    }
    if (element->used)
        --server->elementCount;
    Element_Clear(element);
}

void SetControl(void* owner, int16_t index, ControlProc process)
{
    // An index outside the table is ignored without a message. Setting an index again replaces its
    // function.
    if (index >= 0 && index < kControlTableSize)
        Owner(owner)->controls[index] = process;
}
} // namespace

// Resets the table and fills in the server's operations; a member not named here keeps its
// default. The owner is the server's own address, so the server has to stay in place while anyone
// uses the api, and the table has to be filled before the first call through it.
void Server_FillApi(Server* server)
{
    ServerApi& api = server->api;
    api = ServerApi{};
    api.side = ApiSide_Server;
    api.AddClass = AddClass;
    api.SetLevel = SetLevel;
    api.SetActorIndex = SetActorIndex;
    api.SetMotionName = SetMotionName;
    api.SetBoneName = SetBoneName;
    api.SetTextureIndex = SetTextureIndex;
    api.SetSoundIndex = SetSoundIndex;
    api.PlaySoundAt = PlaySoundAt;
    api.Explosion = Explosion;
    api.GetClientSlot = GetClientSlot;
    api.SetClientScore = SetClientScore;
    api.SetClientHealth = SetClientHealth;
    api.SetClientWeapon = SetClientWeapon;
    api.SetClientItem = SetClientItem;
    api.GetClientMove = GetClientMove;
    api.IsBot = IsBot;
    api.DropClient = DropClient;
    api.GetModelIndex = GetModelIndex;
    api.LinkModel = LinkModel;
    api.NextElement = NextElement;
    api.NextElementNear = NextElementNear;
    api.SetViewElement = SetViewElement;
    api.MoveModel = MoveModel;
    api.GetMotionTimes = GetMotionTimes;
    api.ElementOfActor = ElementOfActor;
    api.GetWorld = GetWorld;
    api.ConsolePrintf = ConsolePrintf;
    api.SendText = SendText;
    api.GetGameTime = GetGameTime;
    api.SpawnElement = SpawnElement;
    api.FreeElement = FreeElement;
    api.SetControl = SetControl;
    api.owner = server;
}
