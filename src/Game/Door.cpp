/*
 * Moves doors and platforms of a level along the path of their world model's motion, and decides
 * which touches and shots set them going. Both kinds run through the same spawn and touch code,
 * which takes its differences from a MoverClass table. Spawning poses the element at the start of
 * its path and copies the entity's switches into the element's settings block. A touch on the
 * server then passes the permission checks, the key and time gates and the entity's command file
 * before it puts the element in MoveState_MoverReturn. That state is what Model_PathControl waits
 * for: it advances the motion time on each call and, unless the mover loops, puts it back to rest
 * at the end.
 */
#include "Game/Door.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "Actor/Motion.h"
#include "Actor/Path.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/LevelConfig.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/Server.h"
#include "ShellApi/HudTables.h"
#include "Game/ServerApi.h"
#include "World/Entities.h"
#include "World/World.h"

// While modelsActive is zero, Model_PathControl leaves movers where they stand, with their state
// and motion time kept, so they resume from the same point.
MoverGlobals Movers;

namespace {

// Element status bits that carry an online player's number.
constexpr uint16_t kPlayerNumberBits[3] = {0x80, 0x100, 0x200};
// A hit code of 1001-1004 on the touching element marks a shot, and taking off the base 1000 gives
// weapon 1-4. Codes 1011-1014 are wiped on contact and trigger nothing.
constexpr int32_t kFirstShotCode = 1001;
constexpr int32_t kLastShotCode = 1004;
constexpr int32_t kFirstClearedCode = 1011;
constexpr int32_t kLastClearedCode = 1014;
constexpr int32_t kWeaponCodeBase = 1000;
constexpr int32_t kMoverFlags = ElementFlag_TouchOnContact | ElementFlag_WorldModel;
constexpr int32_t kPlatformFlags = ElementFlag_TouchStoodOn | ElementFlag_WorldModel;
static_assert(offsetof(Element, settings) % alignof(MoverSettings) == 0, "the settings block is aligned for them");

// What differs between the two classes.
struct MoverClass {
    const char* className;
    int16_t controlIndex;
    uint16_t flags;
    TouchFn touch;
    BlockedFn blocked;
    int startSound;
    int lockedSound;
    // The spawn's texts, each followed by the entity's name.
    const char* noModel;
    const char* noMotion;
    const char* noPath;
    const char* lostData;
    const char* noShotOwner;
};

const MoverClass& DoorClass();
const MoverClass& PlatformClass();

// The entity's fields by their place in the class's declaration; a field
// the class lacks or declares with another type reads as its default.
struct MoverEntity {
    CfgEntity cfg;

    int Open(ServerApi* api, const char* className, const void* data)
    {
        const veWorld* world = ServerApi_GetWorld(api);
        return Cfg_OpenData(&cfg, world, world ? veEntity_FindType(world, className) : nullptr, data);
    }
    // The default is 0, so a switch the class does not declare counts as off.
    int32_t Int(MoverField place) const { return Cfg_Int(&cfg, place, 0); }
    const char* Text(MoverField place) const { return Cfg_String(&cfg, place); }
    veBspModel* Model() const
    {
        if (cfg.fieldCount <= MoverField_Model)
            return nullptr;
        // The stored value is cast to a model pointer below, so the field must exist and be
        // declared as a model before it is read.
        const veEntityField* f = cfg.fields[MoverField_Model];
        if (!f || !f->type || f->type->id != veField_Model)
            return nullptr;
        return static_cast<veBspModel*>(veEntity_ReadRef(cfg.world, cfg.data, cfg.dataSize, f->offset));
    }
};

vePath* MotionPath(const veMotion* motion) { return Mover_MotionPath(motion); }
veMotion* ModelMotion(ServerApi* api, const Element* element) { return Mover_ModelMotion(api, element->worldModel); }

// Returns 1 on failure too; a failure shows in the critical error and in worldModel being null.
int SpawnMover(ServerApi* api, Element* e, void* entityData, const char* entityName, const MoverClass& k)
{
    const char* name = entityName ? entityName : "";
    e->control = Model_PathControl;
    e->touch = k.touch;
    e->blocked = k.blocked;
    e->catchUpTime = 0;
    e->controlIndex = k.controlIndex;

    MoverEntity entity;
    entity.Open(api, k.className, entityData);
    e->previousPosition = Cfg_Point(&entity.cfg, MoverField_Origin, veVec3{0, 0, 0});

    veBspModel* model = entity.Model();
    if (!model) {
        Game_Error("%s%s \n", k.noModel, name);
        return 1;
    }
    e->worldModel = model;
    veMotion* motion = ModelMotion(api, e);
    if (!motion) {
        // Detaching the model again means Model_PathControl finds no motion for this element and
        // leaves it alone.
        e->worldModel = nullptr;
        Game_Error("%s%s \n", k.noMotion, name);
        return 1;
    }
    vePath* path = MotionPath(motion);
    if (!path) {
        e->worldModel = nullptr;
        Game_Error("%s%s \n", k.noPath, name);
        return 1;
    }

    // The starting pose is the path at time 0, matching the motionTime of 0 set below.
    vePath_Sample(path, 0.0f, &e->transform);
    Element_RefreshPosition(e);
    e->flags = k.flags;
    e->actorIndex = api->GetModelIndex ? api->GetModelIndex(api->owner, model) : -1;

    // These switches are read from the element from now on. The files, sounds, key order and
    // debounce mode are not copied; TouchMover reads them from the entity data at each event.
    MoverSettings s{};
    s.needsUseKey = entity.Int(MoverField_NeedsUseKey);
    s.opensWhenShot = entity.Int(MoverField_OpensWhenShot);
    s.opensForOthers = entity.Int(MoverField_OpensForOthers);
    s.opensForPlayers = entity.Int(MoverField_OpensForPlayers);
    s.loop = entity.Int(MoverField_Loop);
    s.retriggerWhileMoving = entity.Int(MoverField_RetriggerWhileMoving);
    Mover_SetSettings(e, s);

    e->motionTime = 0;
    // The open flag and MoveState_MoverReturn go together: both are set here and in TouchMover,
    // and both are undone when a run ends.
    if (entity.Int(MoverField_StartsMoving)) {
        e->flags |= ElementFlag_ModelLinkOpen;
        e->movementState = MoveState_MoverReturn;
    } else {
        e->movementState = MoveState_Mover;
    }
    if (api->LinkModel)
        api->LinkModel(api->owner, e, model);
    return 1;
}

veVec3 PositionOf(const Element* e) { return e ? e->position : veVec3{0, 0, 0}; }

// Handles three kinds of event: a shot, a player's touch, and contact by another element. Every
// path returns 1, so the result does not tell whether the mover started.
int TouchMover(ServerApi* api, Element* self, Element* other, const MoverClass& k)
{
    if (!api || api->side != ApiSide_Server || !self || !other)
        return 1;
    const bool isPlayer = other->clientSlot != -1;
    // Taking the shot clears its code at once, so a shot that a later check turns down is still
    // used up.
    const int weapon = Mover_TakeShot(other);
    const bool shot = weapon != 0;
    if (!shot && other->hitCode >= kFirstClearedCode && other->hitCode <= kLastClearedCode) {
        other->hitCode = 0;
        return 1;
    }
    // A shot counts as its owner's: the player events are a player's touch
    // and a player's shot.
    const bool playerEvent = shot || isPlayer;

    MoverSettings s = Mover_GetSettings(self);
    // A player's touch needs opensForPlayers, and a shot needs opensWhenShot as well. Anything
    // else needs opensForOthers alone.
    if (playerEvent ? !s.opensForPlayers || (shot && !s.opensWhenShot) : !s.opensForOthers)
        return 1;

    MoverEntity entity;
    if (!self->entityData || !entity.Open(api, k.className, self->entityData)) {
        Game_Error("%s", k.lostData);
        return 1;
    }

    Element* shooter = nullptr;
    if (shot) {
        shooter = other->owner;
        if (!shooter) {
            Game_Error("%s", k.noShotOwner);
            return 1;
        }
    }
    // For contact by another element this is that element itself, so its status bits pick the time
    // slot.
    Element* player = shot ? shooter : other;
    const int p = Mover_PlayerIndex(player);
    const veFloat now = ServerApi_GetTime(api);

    const TriggerGates gates{s.needsUseKey, entity.Int(MoverField_ActionKeyOrder),
                             entity.Int(MoverField_DebounceMode)};
    const int through = Mover_PassGates(api, &s, gates, player, isPlayer && !shot, now);
    // Stored even when the gate refuses, because the refusal may have renewed the contact time;
    // without this a player leaning on the mover would trigger it repeatedly.
    Mover_SetSettings(self, s);
    if (!through)
        return 1;

    // Tested after the gates, so contact with a moving mover still renews the debounce window.
    if (self->movementState == MoveState_MoverReturn && !s.retriggerWhileMoving)
        return 1;

    // The hold-off starts before the file runs and so also applies when the file answers 0. A
    // locked mover does not run its file again at once for events timed by nextAllowedTime.
    s.nextTime = now + kMoverHoldOff;
    s.nextAllowedTime[p] = now + kMoverHoldOff;
    Mover_SetSettings(self, s);

    int answer;
    if (shot) {
        if (Game_Imports.player.SetVariable) {
            // The weapon number is set as a variable before the shot file runs, so that the file
            // can tell which weapon hit.
            char value[16];
            std::snprintf(value, sizeof value, "%d", weapon);
            Game_Imports.player.SetVariable("PROYECTIL_IMPACTA_MODEL", 0, value);
        }
        answer = Mover_RunFile(api, entity.Text(MoverField_ShotFile), shooter, nullptr);
    } else if (isPlayer) {
        answer = Mover_RunFile(api, entity.Text(MoverField_TouchFile), other, nullptr);
    } else {
        // With no player behind the event, the host's player stands in as the event player and the
        // touching element goes along as the second.
        answer = Mover_RunFile(api, entity.Text(MoverField_OtherFile), PlayerCtl.hostPlayer, other);
    }

    const bool sounds = playerEvent && entity.Int(MoverField_Sounds);
    const veVec3 at = PositionOf(player);
    // An answer of 0 means locked: the mover stays as it is, and only player events make the
    // locked sound.
    if (!answer) {
        if (sounds)
            ServerApi_PlaySoundAt(api, k.lockedSound, &at);
        return 1;
    }
    // A mover retriggered on its way has run its file again, but keeps its motion time and does
    // not repeat the start sound.
    if (self->movementState != MoveState_MoverReturn) {
        self->flags |= ElementFlag_ModelLinkOpen;
        self->movementState = MoveState_MoverReturn;
        self->motionTime = 0;
        if (sounds)
            ServerApi_PlaySoundAt(api, k.startSound, &at);
    }
    return 1;
}

const MoverClass& DoorClass()
{
    // The values are matched to the fields of MoverClass by position. The texts all have one type,
    // so swapping two of them compiles without complaint. Adjacent literals without a comma form a
    // single text.
    static const MoverClass k = {
        kDoorClass,
        kDoorControlIndex,
        kMoverFlags,
        Door_Touch,
        Door_Blocked,
        kDoorStartSound,
        kDoorLockedSound,
        "[ERROR] Creando puerta con zorvane 'Door'. No hay un 'model' asociado a la zorvane: ",
        "[ERROR] Creando puerta con zorvane 'Door'. No hay una animaci\xF3n en el 'model' asociado a la zorvane: ",
        "[ERROR] Creando puerta con zorvane 'Door'. No hay ruta para la animaci\xF3n del 'model' asociado a la "
        "zorvane: ",
        "[ERROR] Datos perdidos de una zorvane 'Door'\n",
        "[ERROR] Propietario del disparo es NULO en acci\xF3n de zorvane 'Door'.\n",
    };
    return k;
}

const MoverClass& PlatformClass()
{
    // The null is the blocked callback, which platforms do without.
    static const MoverClass k = {
        kMovingPlatClass,
        kMovingPlatControlIndex,
        kPlatformFlags,
        MovingPlat_Touch,
        nullptr,
        kMovingPlatStartSound,
        kMovingPlatLockedSound,
        "[ERROR] Creando plataforma con zorvane 'MovingPlat'. No hay un 'model' asociado a la zorvane: ",
        "[ERROR] Creando plataforma con zorvane 'MovingPlat'. No hay una animaci\xF3n en el 'model' asociado a la "
        "zorvane: ",
        "[ERROR] Creando plataforma con zorvane 'MovingPlat'. No hay una ruta para la animaci\xF3n del 'model' "
        "asociado a la zorvane: ",
        "[ERROR] Datos perdidos de una zorvane 'MovingPlat'\n",
        "[ERROR] Propietario del disparo es NULO en acci\xF3n de zorvane 'MovingPlat'\n",
    };
    return k;
}

} // namespace

// Returns a copy taken from the element's raw settings block; changes to it are lost unless
// Mover_SetSettings writes them back.
MoverSettings Mover_GetSettings(const Element* element)
{
    MoverSettings s;
    std::memcpy(&s, element->settings, sizeof s);
    return s;
}

void Mover_SetSettings(Element* element, const MoverSettings& settings)
{
    std::memcpy(element->settings, &settings, sizeof settings);
}

// With no file named or no runner installed the answer is 1, so a mover without a command file
// simply opens.
int Mover_RunFile(ServerApi* api, const char* file, Element* eventPlayer, Element* second)
{
    if (!file || !file[0] || !Game_Imports.movers.RunFile)
        return 1;
    return Game_Imports.movers.RunFile(api, file, eventPlayer, second);
}

veMotion* Mover_ModelMotion(ServerApi* api, const veBspModel* model)
{
    veWorld* world = ServerApi_GetWorld(api);
    return world && model ? veWorld_GetModelMotion(world, model) : nullptr;
}

// Only the first path of a leaf motion is used; a compound or empty motion gives null, which
// callers treat as nothing to move.
vePath* Mover_MotionPath(const veMotion* motion)
{
    if (!motion || motion->type != veMotionType_Leaf || motion->count <= 0 || !motion->paths)
        return nullptr;
    return motion->paths[0];
}

// Returns the weapon number, 1-4, or 0 when there is no shot. Code 1003 gives 3 and is then
// cleared, so one shot cannot count for two movers.
int Mover_TakeShot(Element* other)
{
    if (!other || other->hitCode < kFirstShotCode || other->hitCode > kLastShotCode)
        return 0;
    const int weapon = other->hitCode - kWeaponCodeBase;
    other->hitCode = 0;
    return weapon;
}

// Builds a slot number 0-7 from three status bits, worth 1, 2 and 4. Status bits 0x80 and 0x200
// together give 1 + 4 = 5. Offline, everyone shares slot 0.
int Mover_PlayerIndex(const Element* player)
{
    if (!player || !Game_Imports.shell.online)
        return 0;
    int index = 0;
    for (int bit = 0; bit < 3; ++bit)
        if (player->statusBits & kPlayerNumberBits[bit])
            index |= 1 << bit;
    return index;
}

// Returns 1 when the event may go on. It changes the caller's copy of the settings, so the caller
// has to store them whatever the answer. The touch argument is set for a player's own contact, not
// for shots or other elements.
int Mover_PassGates(ServerApi* api, MoverSettings* s, const TriggerGates& gates, Element* player, bool touch,
                    veFloat now)
{
    if (!s || !player)
        return 0;
    const int p = Mover_PlayerIndex(player);
    if (touch && gates.needsUseKey) {
        // The order goes out before the key is tested, so the player can get it without holding
        // the key.
        const auto sendOrder = Game_Imports.movers.SendActionKeyOrder;
        if (gates.actionKeyOrder && HudLayout.rows[HudElem_ActionKey].shown != 0 && sendOrder)
            sendOrder(api, s->actionKeyTimes, player);
        const MoveCmd* move = ServerApi_GetClientMove(api, player->clientSlot);
        // Leaving here keeps lastTouchTime untouched: a player can stand against the mover first
        // and still trigger it on pressing the key.
        if (!move || !(move->buttons & MoveButton_Use))
            return 0;
    }
    if (touch && gates.debounceMode == 0) {
        // Staying in contact keeps renewing the window: a player leaning on
        // a door triggers it once, not every 0.3 s.
        const bool recent = now - s->lastTouchTime[p] < kMoverTouchDebounce;
        // With the 0.3 s window, touches at 10.0, 10.2 and 10.4 pass only the first, since each
        // later one comes 0.2 s after the last. After a break until 10.8 the gap is 0.4 s and the
        // touch passes.
        s->lastTouchTime[p] = now;
        return recent ? 0 : 1;
    }
    // Unlike the contact window, this time is not pushed on by refused events, so a steady stream
    // of them gets through once per hold-off.
    return now < s->nextAllowedTime[p] ? 0 : 1;
}

// Walks the elements of the class and compares entity data by address; null when none was spawned
// from that data.
Element* Mover_ElementOfEntity(ServerApi* api, const char* className, const void* entityData)
{
    if (!api || !api->NextElement || !entityData)
        return nullptr;
    for (Element* e = api->NextElement(api->owner, nullptr, className); e;
         e = api->NextElement(api->owner, e, className))
        if (e->entityData == entityData)
            return e;
    return nullptr;
}

int Door_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName)
{
    return element ? SpawnMover(api, element, entityData, entityName, DoorClass()) : 1;
}

int MovingPlat_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName)
{
    return element ? SpawnMover(api, element, entityData, entityName, PlatformClass()) : 1;
}

int Door_Touch(ServerApi* api, Element* self, Element* other, veFloat)
{
    return TouchMover(api, self, other, DoorClass());
}

int MovingPlat_Touch(ServerApi* api, Element* self, Element* other, veFloat)
{
    return TouchMover(api, self, other, PlatformClass());
}

// Runs as the control of both classes and does nothing for a mover at rest.
int Model_PathControl(ServerApi* api, Element* e, Element*, veFloat dt)
{
    if (!api || !e || e->movementState != MoveState_MoverReturn || !Movers.modelsActive ||
        Game_CheatOn(Game_Imports.cheats.moversHoldStill))
        return 1;
    veMotion* motion = ModelMotion(api, e);
    vePath* path = MotionPath(motion);
    if (!path)
        return 1;
    veFloat t = e->motionTime + dt;
    float start = 0, end = 0;
    veMotion_GetTimeExtents(motion, &start, &end);
    // For a path from 0 to 2 s, time 1.95 plus a step of 0.1 gives 2.05, which becomes 0; the
    // extra 0.05 is dropped. A looping mover carries on from there, and another one comes to rest
    // in its starting pose.
    if (t >= end) {
        t = start;
        MoverSettings s = Mover_GetSettings(e);
        if (!s.loop) {
            // The complement is computed as an int, so the cast brings it back to the 16 bits of
            // the flags.
            e->flags &= static_cast<uint16_t>(~ElementFlag_ModelLinkOpen);
            e->movementState = MoveState_Mover;
            // Back at rest the mover is closed again: a player still against
            // it (the touch reaches past the player's box, so standing there
            // is contact) touches it anew, instead of renewing the contact of
            // the touch that opened it for as long as the player stays.
            for (veFloat& last : s.lastTouchTime)
                last = -kMoverTouchDebounce;
            Mover_SetSettings(e, s);
        }
    }
    veXform at;
    vePath_Sample(path, t, &at);
    // The new pose and time are kept only if the move was accepted. Otherwise the element stays in
    // step with its model, and the next call tries again from the old time.
    if (api->MoveModel && api->MoveModel(api->owner, e, &at)) {
        e->transform = at;
        e->motionTime = t;
        Element_RefreshPosition(e);
    }
    return 1;
}

// A blocked door neither stops nor turns back here; its state and motion time stay as they are.
void Door_Blocked(ServerApi*, Element*, Element*) {}

// The control indices are the same constants SpawnMover stores in an element's controlIndex, so
// the table entry and the element's own control function agree.
void Mover_AddRules(GameRules* rules)
{
    if (!rules)
        return;
    rules->controls[kDoorControlIndex] = Model_PathControl;
    rules->controls[kDoorTouchIndex] = Door_Touch;
    rules->controls[kMovingPlatControlIndex] = Model_PathControl;
    rules->controls[kMovingPlatTouchIndex] = MovingPlat_Touch;
    rules->spawn[RuleClass_Door] = Door_Spawn;
    rules->spawn[RuleClass_MovingPlat] = MovingPlat_Spawn;
}
