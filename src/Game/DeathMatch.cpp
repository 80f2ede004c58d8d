#include "Game/DeathMatch.h"

#include <cmath>

#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/LevelConfig.h"
#include "Game/PlayerControl.h"
#include "Game/Server.h"
#include "Game/ServerApi.h"
#include "Game/Spawn.h"
#include "Platform/Window.h"
#include "World/Entities.h"

namespace {

constexpr veFloat kAimDeadZone = 0.05f;
constexpr int kWeaponSlotCount = 4;

// The rotation part of the transform, as a product of standard rotations.
void RotateBy(veXform* x, int axis, veFloat angle)
{
    const veFloat c = std::cos(angle), s = std::sin(angle);
    veXform r;
    veXform_SetIdentity(&r);
    if (axis == 2) {
        r.AX = c; r.AY = -s; r.BX = s; r.BY = c;
    } else if (axis == 0) {
        r.BY = c; r.BZ = -s; r.CY = s; r.CZ = c;
    } else {
        r.AX = c; r.AZ = s; r.CX = -s; r.CZ = c;
    }
    veXform product;
    veXform_Multiply(x, &r, &product);
    *x = product;
}

} // namespace

int DeathMatchStart_Spawn(ServerApi* api, Element* e, void* entityData, const char* entityName)
{
    // The origin is the first field, read by place as a point: a class whose
    // first field is of another type, or whose block is too short for it,
    // counts as missing data rather than being read as three numbers.
    const veWorld* world = ServerApi_GetWorld(api);
    CfgEntity cfg;
    Cfg_OpenData(&cfg, world, world ? veEntity_FindType(world, kDeathMatchStartClass) : nullptr, entityData);
    constexpr veFloat kNoOrigin = NAN;
    const veVec3 origin = Cfg_Point(&cfg, 0, veVec3{kNoOrigin, kNoOrigin, kNoOrigin});
    if (std::isnan(origin.x)) {
        Game_Error("[ERROR 02] Datos perdidos de la zorvane '%s' \n", entityName ? entityName : "");
        return 1;
    }
    e->control = Game_Imports.player.StartControl;
    e->touch = nullptr;
    e->blocked = nullptr;
    e->catchUpTime = 0;
    veXform_SetIdentity(&e->transform);
    e->transform.TX = origin.x;
    e->transform.TY = origin.y;
    e->transform.TZ = origin.z;
    e->position = origin;
    e->previousPosition = e->position;
    return 1;
}

int Player_KeyDown(int virtualKey)
{
    if (virtualKey < 1 || virtualKey > 254)
        return 0;
    if (!Plat_WindowIsActive(Plat_MainWindow()))
        return 0;
    return (Plat_GetAsyncKeyState(virtualKey) & kPlatKeyHeld) ? 1 : 0;
}

int Weapon_AimMatrix(const veVec3* aimPoint, veXform* out, const veVec3* muzzle)
{
    veVec3 d{muzzle->x - aimPoint->x, muzzle->y - aimPoint->y, muzzle->z - aimPoint->z};
    const bool finite = std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z);
    if (!finite || (std::fabs(d.x) <= kAimDeadZone && std::fabs(d.y) <= kAimDeadZone && std::fabs(d.z) <= kAimDeadZone))
        d = veVec3{0, -1, 0};
    veVec3 third = d;
    if (veVec3_Length(&third) > 0)
        veVec3_Normalize(&third);
    veVec3 first{third.z, 0, -third.x};
    if (veVec3_Length(&first) > 0)
        veVec3_Normalize(&first);
    // third x first keeps the frame a rotation (up along +y for a level
    // shot); the other order mirrors it, and its angles turn into nonsense.
    veVec3 second;
    veVec3_CrossProduct(&third, &first, &second);
    if (veVec3_Length(&second) > 0)
        veVec3_Normalize(&second);
    veXform_SetFromColumns(out, &first, &second, &third);
    out->TX = muzzle->x;
    out->TY = muzzle->y;
    out->TZ = muzzle->z;
    return 1;
}

void Element_SetRotation(ServerApi* api, Element* e)
{
    MoveCmd* move = ServerApi_GetClientMove(api, e->clientSlot);
    if (!move)
        return;
    // The move may be rebuilt from a peer's values at every fetch.
    Player_SanitizeMove(move, e->weaponSlot);
    const veVec3 position{e->transform.TX, e->transform.TY, e->transform.TZ};
    veXform x;
    veXform_SetIdentity(&x);
    RotateBy(&x, 2, move->fifth + e->angleTimer);
    RotateBy(&x, 0, move->pitch);
    RotateBy(&x, 1, move->yaw);
    x.TX = position.x;
    x.TY = position.y;
    x.TZ = position.z;
    e->transform = x;
}

int Element_AdvanceMotion(ServerApi* api, Element* e, int motion, veFloat amount, int wrap)
{
    if (amount == 0)
        return 0;
    veFloat start = 0, end = 0;
    if (api && api->GetMotionTimes)
        api->GetMotionTimes(api->owner, e, motion, &start, &end);
    const veFloat span = end - start;
    veFloat t = e->motionTime + amount;
    int reached = 0;
    // A side without motion times (a network client) has the extents 0 and
    // 0: a wrapping motion then keeps the advanced time, so the pose moves
    // on between the server's records instead of falling back to frame 0.
    if (amount > 0 && t >= end) {
        t = wrap ? t - span : end;
        reached = 1;
    } else if (amount < 0 && t <= start) {
        t = wrap ? span + t : start;
        reached = 1;
    }
    e->motionTime = t;
    return reached;
}

int Player_SendItem(int slot, Element* e, ServerApi* api)
{
    if (!e || slot < 0 || slot >= kWeaponSlotCount)
        return 0;
    if (!api || !api->SetClientItem)
        return slot;
    api->SetClientItem(api->owner, e->clientSlot, slot, static_cast<int16_t>(e->itemAmount[slot]), e->hasItem[slot]);
    return 1;
}
