// The bots' search for supplies: health and armour items when hurt,
// ammunition items for the weapons they carry when those run low. An item
// in sight within the mode's radius sends the bot walking to it; picking it
// up is the item's own touch.
#include <cstring>

#include "Rules/BotInternal.h"
#include "Rules/Damage.h"

using namespace bot;

namespace {

// Largest height difference between item and search point, up or down.
constexpr veFloat kItemHeight = 40;
constexpr int kWantsHealth = 80;
constexpr int kWantsArmour = 70;
// Indexed by weapon slot: 0 blaster, 1 grenades, 2 rockets, 3 shredder. A carried rocket launcher
// asks for ammunition at 9 rockets, not at 10.
constexpr int kAmmoThreshold[4] = {80, 15, 10, 100};
constexpr veFloat kGroundShot = 50;

// The common gate of both searches. WalkTo leaves the bot in BotMode_Rethink, so no new search
// starts until another mode has been set.
bool MaySeek(ServerApi* api, const Element* e, int32_t seekSwitch)
{
    const BotMind* m = e->botMind;
    const BotSettings* s = Bot_Settings(e);
    return m && !ClientSide(api) && Now(api) >= s->nextItemTime && seekSwitch && !s->standFire &&
           m->mode != BotMode_Rethink;
}

int WalkTo(ServerApi* api, Element* e, const char* const* names, veFloat radius, veFloat dt)
{
    const veVec3 from = e->position;
    Element* item = Bot_FindItemNear(api, &from, names, radius);
    if (!item)
        return 0;
    BotMind* m = e->botMind;
    // The aim point is set along with the goal, because later goal searches work around the aim
    // point.
    m->aimPoint = item->copy.position;
    const veVec3 aim = m->aimPoint;
    Bot_SetGoalRoute(e, &aim);
    Bot_EnterMode(e, BotMode_Rethink);
    // Has to follow Bot_SetGoalRoute, whose new move direction places the shot. Whether it fires
    // does not matter to the result.
    Bot_ShootGround(e, api, dt);
    return 1;
}

} // namespace

// Returns the first match in element order, not the nearest one.
Element* Bot_FindItemNear(ServerApi* api, const veVec3* point, const char* const* names, veFloat radius)
{
    if (ClientSide(api) || !api->NextElement || !names)
        return nullptr;
    veWorld* world = ServerApi_GetWorld(api);
    for (Element* e = api->NextElement(api->owner, nullptr, nullptr); e; e = api->NextElement(api->owner, e, nullptr)) {
        if (e->actorIndex == -1)
            continue;
        // Written as a negated comparison so that a NaN height is rejected too; the radius test
        // below does the same.
        if (!(std::fabs(e->copy.position.y - point->y) <= kItemHeight))
            continue;
        bool named = false;
        for (const char* const* n = names; *n && !named; ++n)
            named = std::strcmp(e->className, *n) == 0;
        if (!named)
            continue;
        const veFloat d = Distance(*point, e->position);
        if (!(d <= radius) || !(d < kFarAway))
            continue;
        const veVec3 at = e->position;
        // Sight comes last, so the world is asked only about items that passed the cheaper tests.
        if (Bot_LineOfSight(world, point, &at))
            return e;
    }
    return nullptr;
}

int Bot_SeekHealth(ServerApi* api, Element* e, veFloat radius, veFloat dt)
{
    const BotSettings* s = Bot_Settings(e);
    if (!MaySeek(api, e, s->seekHealth))
        return 0;
    const bool lowArmour = e->itemAmount[ItemEntry_Armour] < kWantsArmour;
    // Two names at most, plus the null that ends the list. Health 79 with armour 69 looks for both
    // items, health 80 with armour 69 for armour only.
    const char* names[3] = {nullptr, nullptr, nullptr};
    int n = 0;
    if (e->health < kWantsHealth) {
        names[n++] = "ItemHealth";
        if (lowArmour)
            names[n++] = "ItemArmor";
    } else if (lowArmour) {
        names[n++] = "ItemArmor";
    } else {
        return 0;
    }
    return WalkTo(api, e, names, radius, dt);
}

int Bot_SeekAmmo(ServerApi* api, Element* e, veFloat radius, veFloat dt)
{
    const BotSettings* s = Bot_Settings(e);
    if (!MaySeek(api, e, s->seekAmmo))
        return 0;
    // The order of the names below does not rank them, since the search accepts whichever listed
    // item it meets first.
    const auto needs = [e](int slot) { return e->hasItem[slot] && e->itemAmount[slot] < kAmmoThreshold[slot]; };
    const char* names[5] = {};
    int n = 0;
    if (needs(3))
        names[n++] = "ItemShredderAmmo";
    if (needs(2))
        names[n++] = "ItemRocketAmmo";
    if (needs(0))
        names[n++] = "ItemBlasterAmmo";
    if (needs(1))
        names[n++] = "ItemGrenadeAmmo";
    if (n == 0)
        return 0;
    return WalkTo(api, e, names, radius, dt);
}

int Bot_SeekSupplies(ServerApi* api, Element* e, veFloat healthRadius, veFloat ammoRadius, veFloat dt)
{
    return Bot_SeekHealth(api, e, healthRadius, dt) || Bot_SeekAmmo(api, e, ammoRadius, dt);
}

int Bot_ShootGround(Element* e, ServerApi* api, veFloat dt)
{
    if (e->health < 100)
        return 0;
    const BotMind* m = e->botMind;
    const veVec3 dir = m ? m->moveDirection : veVec3{0, 0, 0};
    // A point 50 ahead and 50 down: from (0, 100, 0) heading (1, 0, 0) it is (50, 50, 0).
    const veVec3 point{e->position.x + dir.x * kGroundShot, e->position.y - kGroundShot,
                       e->position.z + dir.z * kGroundShot};
    const int16_t previous = e->weaponSlot;
    // Slot 0 is borrowed for this one shot and put back afterwards; the fire time set next is not.
    e->weaponSlot = 0;
    e->nextFireTime = Now(api) - 0.01f;
    const int fired = Bot_Aim(&point, e, api, dt);
    e->weaponSlot = previous;
    return fired;
}
