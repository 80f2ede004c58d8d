/*
 * Turns a box volume of the level into an element that moves what touches it. Spawn reads the
 * size, place and icon once, while touch and control open the entity's record anew at each call.
 * The two share the times in the element's mover settings: touch writes them, and control reads
 * them to know when the hidden icon may come back. A touch passes the switches, the time gates and
 * the command file in that order, and any of these can end it before the move.
 */
#include "Rules/Teleport.h"

#include <cmath>

#include "Game/Door.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/HintBox.h"
#include "Game/LevelConfig.h"
#include "Game/PlayerControl.h"
#include "Game/Server.h"
#include "Game/ServerApi.h"
#include "Rules/Damage.h"
#include "World/Entities.h"

namespace {
constexpr uint16_t kSpawnFlags = ElementFlag_TouchOnContact | ElementFlag_Actor;
constexpr veFloat kIconScale = 4.0f;
constexpr veFloat kSpinSpeed = 2.0f;       // radians per second
constexpr veFloat kNextAfterTouch = 1.0f;
constexpr int kExplosionEffect = 1;
constexpr int kHintBlue = 1;

// Each value is the index of a field in the entity's record, so the order must follow the class:
// P_Enabled is 9 because nine names stand before it.
enum Place : int {
    P_Element, P_Origin, P_PlayerFile, P_OtherFile, P_UseKey, P_IconShown, P_HalfX, P_HalfY, P_HalfZ, P_Enabled,
    P_Reusable, P_Delay, P_Destination, P_Absolute, P_Effect, P_OpensPlayers, P_OpensOthers, P_HintBox,
    P_ActionKeyOrder, P_DebounceMode,
};

// The entity of an element's data, 0 when the level lost it.
int Open(ServerApi* api, const void* data, CfgEntity* out)
{
    const veWorld* world = ServerApi_GetWorld(api);
    const veFieldType* cls = world ? veEntity_FindType(world, kTeleportClass) : nullptr;
    return data && cls && Cfg_OpenData(out, world, cls, data) && out->fieldCount > 0;
}

veFloat Half(const CfgEntity* e, int place)
{
    // A missing, non-finite or too small half size becomes 5, so no axis of the box is under 10
    // wide: 3 gives 5, 12 stays 12.
    const veFloat v = Cfg_Float(e, place, kTeleportMinHalfSize);
    return std::isfinite(v) && v >= kTeleportMinHalfSize ? v : kTeleportMinHalfSize;
}

veFloat Delay(const CfgEntity* e)
{
    const veFloat v = Cfg_Float(e, P_Delay, 0);
    return std::isfinite(v) && v > 0 ? v : 0;
}

void MoveTo(Element* e, const veVec3& at)
{
    // Both positions get the same point, so the jump does not look like a path travelled since the
    // last frame.
    e->transform.TX = at.x;
    e->transform.TY = at.y;
    e->transform.TZ = at.z;
    e->position = at;
    e->previousPosition = at;
}
} // namespace

int Teletransporte_Spawn(ServerApi* api, Element* e, void* entityData, const char* entityName)
{
    const char* name = entityName ? entityName : "";
    if (!e)
        return 1;
    e->control = Teletransporte_Control;
    e->touch = Teletransporte_Touch;
    e->catchUpTime = 0;
    CfgEntity entity;
    if (!entityData) {
        Game_Error("[ERROR 01] Datos perdidos de la zorvane %s \n", name);
        return 1;
    }
    if (!Open(api, entityData, &entity)) {
        Game_Error("[ERROR 02] Datos corruptos de la zorvane %s \n", name);
        return 1;
    }
    e->flags = kSpawnFlags;
    e->actorIndex = kTeleportActor;
    e->baseActorIndex = static_cast<uint16_t>(kTeleportActor);
    e->motion = 255;
    e->scale = Cfg_Int(&entity, P_IconShown, 0) ? kIconScale : 0.0f;
    const veVec3 half{Half(&entity, P_HalfX), Half(&entity, P_HalfY), Half(&entity, P_HalfZ)};
    e->bounds = veExtBox{{-half.x, -half.y, -half.z}, {half.x, half.y, half.z}};
    veXform_SetIdentity(&e->transform);
    MoveTo(e, Cfg_Point(&entity, P_Origin, veVec3{0, 0, 0}));
    Element_RefreshPosition(e);
    Mover_SetSettings(e, MoverSettings{});
    return 1;
}

int Teletransporte_Touch(ServerApi* api, Element* self, Element* other, veFloat)
{
    if (!api || api->side != ApiSide_Server || !self || !other || other == self)
        return 1;
    CfgEntity entity;
    if (!Open(api, self->entityData, &entity) || !Cfg_Int(&entity, P_Enabled, 0))
        return 1;
    const bool isPlayer = other->clientSlot != -1;
    if (!Cfg_Int(&entity, isPlayer ? P_OpensPlayers : P_OpensOthers, 0))
        return 1;
    MoverSettings s = Mover_GetSettings(self);
    const veFloat now = ServerApi_GetTime(api);
    // Others share the offline player's times.
    const int p = isPlayer ? Mover_PlayerIndex(other) : 0;
    const TriggerGates gates{Cfg_Int(&entity, P_UseKey, 0), Cfg_Int(&entity, P_ActionKeyOrder, 0),
                             Cfg_Int(&entity, P_DebounceMode, 0)};
    const int through = isPlayer ? Mover_PassGates(api, &s, gates, other, true, now) : now >= s.nextAllowedTime[p];
    // The gates may change the settings even when they refuse, so these are stored before the
    // result is looked at.
    Mover_SetSettings(self, s);
    if (!through)
        return 1;
    // A hold of 1 s is stored before the command file runs, so it already stands while the file
    // does its work. An answer of 0 leaves it in place: a non-player that stays in the box is
    // asked about again after 1 s, not at each contact.
    s.nextTime = now + kNextAfterTouch;
    s.nextAllowedTime[p] = now + kNextAfterTouch;
    Mover_SetSettings(self, s);

    const int answer = isPlayer ? Rules_RunFile(api, Cfg_String(&entity, P_PlayerFile), other, nullptr)
                                : Rules_RunFile(api, Cfg_String(&entity, P_OtherFile), PlayerCtl.hostPlayer, other);
    if (!answer)
        return 1;
    // A relative destination of (0, 100, 0) takes a toucher at (10, 0, 5) to (10, 100, 5). A
    // result that is not finite moves nothing, though the effect and the re-arm still follow.
    const veVec3 d = Cfg_Point(&entity, P_Destination, veVec3{0, 0, 0});
    const veVec3 to = Cfg_Int(&entity, P_Absolute, 0)
                          ? d
                          : veVec3{other->position.x + d.x, other->position.y + d.y, other->position.z + d.z};
    if (std::isfinite(to.x) && std::isfinite(to.y) && std::isfinite(to.z))
        MoveTo(other, to);
    if (Cfg_Int(&entity, P_Effect, 0))
        ServerApi_Explosion(api, kExplosionEffect, &self->position, kTeleportSound);
    // Hides the icon; control restores it from baseActorIndex once the re-arm time has passed.
    self->actorIndex = -1;
    // The command file may have run long enough for the clock to move on.
    s = Mover_GetSettings(self);
    const veFloat rearm = ServerApi_GetTime(api) + Delay(&entity);
    s.nextTime = rearm;
    s.nextAllowedTime[p] = rearm;
    Mover_SetSettings(self, s);
    // Freed last, since the lines above still write to the element.
    if (!Cfg_Int(&entity, P_Reusable, 0))
        ServerApi_FreeElement(api, self);
    return 1;
}

int Teletransporte_Control(ServerApi* api, Element* e, Element*, veFloat dt)
{
    if (!e)
        return 1;
    const MoverSettings s = Mover_GetSettings(e);
    if (ServerApi_GetTime(api) > s.nextTime) {
        if (e->actorIndex == -1)
            e->actorIndex = static_cast<int16_t>(e->baseActorIndex);
        const veVec3 at = e->position;
        // At 2 radians per second, a frame of 0.05 s turns the icon by 0.1. The place is put back
        // afterwards, so the turn cannot shift the element.
        veXform_RotateY(&e->transform, kSpinSpeed * dt);
        e->transform.TX = at.x;
        e->transform.TY = at.y;
        e->transform.TZ = at.z;
        Element_RefreshPosition(e);
        CfgEntity entity;
        if (Open(api, e->entityData, &entity) && Cfg_Int(&entity, P_HintBox, 0))
            HintBox_Draw(&e->bounds.Min, &e->bounds.Max, ServerApi_GetWorld(api), &e->position, kHintBlue);
    }
    return 1;
}

void Teleport_AddRules(GameRules* rules)
{
    if (rules)
        rules->spawn[RuleClass_Teletransporte] = Teletransporte_Spawn;
}
