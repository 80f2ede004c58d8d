#pragma once
// What the bot sources share and no other module calls: small vector
// helpers, the side test, the target's state and the world's box queries.
#include <cmath>

#include "Game/Element.h"
#include "Game/Movement.h"
#include "Game/ServerApi.h"
#include "Rules/BotMind.h"
#include "World/Collision.h"

namespace bot {

constexpr veFloat kFarAway = 999999;
constexpr int32_t kSightMask = 0x43;

inline veVec3 Add(veVec3 a, veVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline veVec3 Sub(veVec3 a, veVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline veVec3 Scale(veVec3 v, veFloat s) { return {v.x * s, v.y * s, v.z * s}; }
inline veFloat Dot(veVec3 a, veVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline veFloat Length(veVec3 v) { return std::sqrt(Dot(v, v)); }
inline veFloat Distance(veVec3 a, veVec3 b) { return Length(Sub(a, b)); }
inline bool IsZero(veVec3 v) { return v.x == 0 && v.y == 0 && v.z == 0; }
inline bool Finite(veVec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// The horizontal part, normalised; (0, 0, 0) when it has no length.
inline veVec3 FlatUnit(veVec3 v)
{
    v.y = 0;
    const veFloat l = Length(v);
    return l > 0 ? Scale(v, 1 / l) : veVec3{0, 0, 0};
}

inline bool ClientSide(const ServerApi* api) { return !api || api->side != ApiSide_Server; }
inline veFloat Now(ServerApi* api) { return ServerApi_GetTime(api); }
inline bool Dying(const Element* e) { return e->movementState == MoveState_Dying || e->movementState == MoveState_Dead; }
// The mind's target while it is a live element with a client slot. Only a
// freed bot clears the targets that point at it: the element of a player
// who left may already hold a projectile or an item, which is no target.
inline Element* TargetOf(const Element* bot)
{
    const BotMind* m = bot->botMind;
    Element* t = m ? m->target : nullptr;
    return t && t->used && t->clientSlot >= 0 ? t : nullptr;
}
inline bool TargetDying(const Element* bot)
{
    const Element* t = TargetOf(bot);
    return !t || Dying(t);
}
inline veFloat TargetDistance(const Element* bot)
{
    const Element* t = TargetOf(bot);
    return t ? Distance(bot->position, t->position) : kFarAway;
}
inline bool IsBotClient(ServerApi* api, const Element* e)
{
    return e->clientSlot >= 0 && api->IsBot && api->IsBot(api->owner, e->clientSlot);
}
// Writes the position into the transform, which the server reads back
// after every control run.
inline void PlaceTranslation(Element* e)
{
    e->transform.TX = e->position.x;
    e->transform.TY = e->position.y;
    e->transform.TZ = e->position.z;
}

// A box sweep against world models (and actors when asked), with the
// movement mask; 0 without a world.
int SweepBox(ServerApi* api, Element* bot, veVec3 from, veVec3 to, const veExtBox& box, int32_t flags,
             veSweepResult* result);
// The element linked to a hit world model, when it is live.
Element* LinkedElement(veBspModel* model);
// Drops the link of a BotActorStart entity to a bot that is freed.
void ForgetStart(const Element* bot);
// Half the bot's box, as the drop checks sweep it.
veExtBox HalfBox(const Element* bot);

} // namespace bot
