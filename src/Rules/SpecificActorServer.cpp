// The server element of a specific actor: its spawn from the entity's
// record, the touch that runs the entity's command files for a player's
// touch or shot and pushes bots away, and the control that follows the
// actor's model and brings a hidden element back.
#include "Rules/SpecificActor.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "Actor/Actor.h"
#include "Actor/Pose.h"
#include "Base/Text.h"
#include "Game/Door.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/HintBox.h"
#include "Game/PlayerControl.h"
#include "Game/Server.h"
#include "Game/ServerApi.h"
#include "Rules/BotMind.h"
#include "Rules/Damage.h"
#include "World/World.h"

namespace {
constexpr uint16_t kSpawnFlags = ElementFlag_TouchOnContact | ElementFlag_Actor;
constexpr veFloat kHoldOff = 2.0f;
constexpr veFloat kBotPush = 6.0f;
constexpr veFloat kReaction = 3.0f;
constexpr veFloat kDegreesToRadians = 3.14159265f / 180.0f;
constexpr int kHintRed = 2;

// What the element keeps in its class settings block.
struct SpecificSettings {
    MoverSettings gates;
    char entityName[kSpecificActorNameSize];
};
static_assert(sizeof(SpecificSettings) <= kElementSettingsSize, "the settings fit the class settings block");

SpecificSettings Get(const Element* e)
{
    SpecificSettings s;
    std::memcpy(&s, e->settings, sizeof s);
    return s;
}

void Put(Element* e, const SpecificSettings& s)
{
    std::memcpy(e->settings, &s, sizeof s);
}

int ReactionSlot(const Element* e, veFloat now, bool* reacting)
{
    SpecificActorState& s = SpecificActors;
    int free = -1;
    for (int i = 0; i < kSpecificActorReactions; ++i) {
        if (s.reacting[i] == e) {
            *reacting = now < s.reactingUntil[i];
            return i;
        }
        if (free < 0 && (!s.reacting[i] || now >= s.reactingUntil[i]))
            free = i;
    }
    *reacting = false;
    return free;
}

// A bot that walks into a visible actor that blocks bots bounces off it
// and heads elsewhere for 3 s.
void PushBot(ServerApi* api, const SpecificActor& a, Element* bot)
{
    if (!bot->botMind || !a.visible || !a.blocksBots)
        return;
    const veFloat now = ServerApi_GetTime(api);
    bool reacting = false;
    const int slot = ReactionSlot(bot, now, &reacting);
    if (reacting || slot < 0)
        return;
    bot->velocity = veVec3{kBotPush * (bot->position.x - a.position.x), kBotPush * (bot->position.y - a.position.y),
                           kBotPush * (bot->position.z - a.position.z)};
    // Its walk away: the opposite side of its last goal search.
    Bot_MoveNear(api, bot, &bot->position, -bot->botMind->side);
    SpecificActors.reacting[slot] = bot;
    SpecificActors.reactingUntil[slot] = now + kReaction;
}

// The target position: the actor's own, moved (and turned, when it turns
// with it) by its world model.
veVec3 Target(const SpecificActor& a)
{
    veXform m;
    if (!a.model || !veWorld_CopyModelTransform(&m, a.model))
        return a.position;
    if (!a.turnWithModel)
        return veVec3{a.position.x + m.TX, a.position.y + m.TY, a.position.z + m.TZ};
    veVec3 pivot{0, 0, 0};
    veWorld_GetModelOrigin(a.model, &pivot);
    veVec3 arm, turned;
    veVec3_Subtract(&a.position, &pivot, &arm);
    veXform_Rotate(&m, &arm, &turned);
    return veVec3{pivot.x + turned.x + m.TX, pivot.y + turned.y + m.TY, pivot.z + turned.z + m.TZ};
}

void Place(Element* e, const veVec3& at)
{
    e->transform.TX = at.x;
    e->transform.TY = at.y;
    e->transform.TZ = at.z;
    Element_RefreshPosition(e);
    e->previousPosition = e->position;
}
} // namespace

int SpecificActor_Spawn(ServerApi* api, Element* e, void* entityData, const char* entityName)
{
    const char* name = entityName ? entityName : "";
    if (!e)
        return 1;
    e->control = SpecificActor_Control;
    e->touch = SpecificActor_Touch;
    e->catchUpTime = 0;
    e->motion = 255;
    e->actorIndex = 0;
    e->flags = kSpawnFlags;
    veXform_SetIdentity(&e->transform);
    SpecificActor* a = SpecificActor_FindByData(entityData);
    if (!a && entityData) {
        SpecificActor_ReadRecords(ServerApi_GetWorld(api));
        a = SpecificActor_FindByData(entityData);
    }
    if (!a) {
        Game_Error("[ERROR 01] Datos perdidos de la zorvane %s \n", name);
        return 1;
    }
    SpecificSettings s{};
    veStr_Copy(s.entityName, sizeof s.entityName, name);
    Put(e, s);

    // The element's box is the actor's bones at its scale and turn, widened
    // by the margins; an actor not found at load leaves the margins alone.
    veExtBox box{{0, 0, 0}, {0, 0, 0}};
    if (a->actor) {
        vePose* pose = veActor_GetPose(a->actor);
        vePose_SetScale(pose, a->scale.x, a->scale.y, a->scale.z);
        veXform turn;
        veXform_SetIdentity(&turn);
        veXform_RotateX(&turn, a->orientation.x * kDegreesToRadians);
        veXform_RotateY(&turn, a->orientation.y * kDegreesToRadians);
        veXform_RotateZ(&turn, a->orientation.z * kDegreesToRadians);
        vePose_ClearJoints(&turn, pose);
        if (!veActor_GetBonesBox(a->actor, &box))
            box = veExtBox{{0, 0, 0}, {0, 0, 0}};
        if (!a->visible)
            vePose_SetScale(pose, 0, 0, 0);
    }
    box.Min = veVec3{box.Min.x - a->margins.x, box.Min.y - a->margins.y, box.Min.z - a->margins.z};
    box.Max = veVec3{box.Max.x + a->margins.x, box.Max.y + a->margins.y, box.Max.z + a->margins.z};
    e->bounds = box;
    // The element's actor is only what players touch and shots hit: it is
    // never drawn, the entity's own actor is.
    e->scale = 0;
    Place(e, a->position);
    e->hittable = a->acceptsShots;
    return 1;
}

int SpecificActor_Touch(ServerApi* api, Element* self, Element* other, veFloat)
{
    if (!api || api->side != ApiSide_Server || !self || !other)
        return 1;
    SpecificSettings s = Get(self);
    // The record is looked up at each call: a level freed under a stale
    // element leaves nothing to point at.
    const SpecificActor* a = SpecificActor_FindByData(self->entityData);
    if (!a)
        return 1;
    const bool isPlayer = other->clientSlot != -1;
    // An actor out of sight, or one that takes no shots, leaves the code.
    const int weapon = a->visible && a->acceptsShots ? Mover_TakeShot(other) : 0;
    const bool shot = weapon != 0;
    if (!isPlayer && !shot) {
        PushBot(api, *a, other);
        return 1;
    }
    Element* shooter = shot ? other->owner : nullptr;
    Element* player = shot ? shooter : other;
    const veFloat now = ServerApi_GetTime(api);
    const bool playerTouch = isPlayer && !shot;
    const int p = Mover_PlayerIndex(player);
    const TriggerGates gates{a->useKey, a->actionKeyOrder, a->debounceMode};
    // A shot without an owner goes on to its critical error once the
    // offline player's times let it through.
    const int through =
        player ? Mover_PassGates(api, &s.gates, gates, player, playerTouch, now) : now >= s.gates.nextAllowedTime[p];
    Put(self, s);
    if (!through)
        return 1;

    if (a->visible && (a->touchFile[0] || a->shotFile[0])) {
        Rules_SetVariable("EVENTO_NOM_SPECIF", s.entityName);
        if (!shot) {
            Rules_RunFile(api, a->touchFile, other);
            s = Get(self);
            s.gates.nextTime = now + kHoldOff;
            s.gates.nextAllowedTime[p] = now + kHoldOff;
            Put(self, s);
        } else if (a->shotFile[0]) {
            if (!shooter) {
                Game_Error("[ERROR] Propietario del disparo es NULO en acci\xF3n de zorvane 'SpecificActor'.\n");
                return 1;
            }
            char value[16];
            std::snprintf(value, sizeof value, "%d", weapon);
            Rules_SetVariable("PROYECTIL_IMPACTA_SPECIF", value);
            Rules_RunFile(api, a->shotFile, shooter);
        }
        return 1;
    }
    self->actorIndex = -1;
    s.gates.nextTime = now + kHoldOff;
    s.gates.nextAllowedTime[p] = now + kHoldOff;
    Put(self, s);
    return 1;
}

int SpecificActor_Control(ServerApi* api, Element* e, Element*, veFloat)
{
    if (!e)
        return 1;
    const SpecificSettings s = Get(e);
    const SpecificActor* a = SpecificActor_FindByData(e->entityData);
    if (!a)
        return 1;
    const veVec3 target = Target(*a);
    if (a->visible && a->hintBox)
        HintBox_Draw(&e->bounds.Min, &e->bounds.Max, ServerApi_GetWorld(api), &target, kHintRed);
    if (ServerApi_GetTime(api) < s.gates.nextTime)
        return 1;
    if (e->actorIndex == -1)
        e->actorIndex = 0;
    Place(e, target);
    if (!a->visible)
        e->hittable = 0;
    else if (a->acceptsShots)
        e->hittable = 1;
    return 1;
}

void SpecificActor_SetPlayerBounce(int touching)
{
    PlayerCtl.actorBounce = touching;
}

void SpecificActor_AddRules(GameRules* rules)
{
    if (!rules)
        return;
    rules->spawn[RuleClass_SpecificActor] = SpecificActor_Spawn;
}
