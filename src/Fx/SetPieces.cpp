/*
 * Applies commands to the live records of the lights, coronas, bolts and model controllers. Each
 * entry point first checks that the given world is the one the records belong to, and returns 0
 * otherwise. Switching and stopping select records by number or key, while the two change
 * functions turn an entity name into a record index through EntityPlace. Changes are written
 * straight into the records, and the level's entities are only read.
 */
#include "Fx/SetPieces.h"

#include "Base/Text.h"
#include "Game/LevelConfig.h"
#include "World/Entities.h"
#include "World/World.h"
#include "Fx/Corona.h"
#include "Fx/DynLight.h"
#include "Fx/Electric.h"
#include "Fx/ModelCtl.h"

namespace {
// The place of the first entity of the class named name among the class's
// entities in level order, which is the order the records were read in;
// -1 for none.
int EntityPlace(veWorld* world, const char* className, const char* name)
{
    // Only the entity's name is cut to this length, so a searched name of 32 characters or more
    // matches nothing.
    constexpr int kNameKept = 32;   // 31 characters
    int place = 0;
    for (const veLevelEntity* e = Cfg_Next(world, className, nullptr); e; e = Cfg_Next(world, className, e), ++place) {
        char own[kNameKept];
        veEntity_CopyName(e, sizeof own, own);
        if (veStr_ICompare(own, name) == 0)
            return place;
    }
    return -1;
}

// An axis that is not given keeps its coordinate: given 0, 1, 0 with values 9, 50, 9 sets y to 50
// and leaves x and z.
void MovePoint(veVec3* at, const CmdFxChange& c)
{
    if (c.given[0])
        at->x = static_cast<float>(c.value[0]);
    if (c.given[1])
        at->y = static_cast<float>(c.value[1]);
    if (c.given[2])
        at->z = static_cast<float>(c.value[2]);
}
} // namespace

int FxSet_LightSwitch(veWorld* world, int32_t number, int32_t active)
{
    return world && world == DynLights.world ? DynLight_Switch(number, active) : 0;
}

int FxSet_CoronaSwitch(veWorld* world, int32_t number, int32_t active)
{
    if (!world || world != Coronas.world)
        return 0;
    int switched = 0;
    // Number 0 has no special meaning here: it matches only coronas numbered 0, whereas for lights
    // it means every one.
    for (int i = 0; i < Coronas.count; ++i)
        if (Coronas.coronas[i].number == number) {
            Coronas.coronas[i].active = active;
            ++switched;
        }
    return switched;
}

int FxSet_BoltSound(veWorld* world, int32_t number, int32_t on)
{
    return world && world == Electric.world ? Electric_SwitchSound(number, on) : 0;
}

// By its key alone: key 0 addresses the controllers of key 0, not all.
int FxSet_BlockSwitch(veWorld* world, int32_t key, int32_t active)
{
    // Null is tested first because the emptied controller store has a null world too, and two
    // nulls would compare equal.
    if (!world || world != ModelCtls.world)
        return 0;
    int switched = 0;
    for (int i = 0; i < ModelCtls.count; ++i)
        if (ModelCtls.controllers[i].key == key) {
            ModelCtls.controllers[i].active = active;
            ++switched;
        }
    return switched;
}

int FxSet_StopBlocks(veWorld* world, int32_t key, void (*visit)(veBspModel* model, void* context), void* context)
{
    if (!world || world != ModelCtls.world)
        return 0;
    int stopped = 0;
    for (int i = 0; i < ModelCtls.count; ++i) {
        ModelCtl& c = ModelCtls.controllers[i];
        if (c.key != key)
            continue;
        // The model is not placed again here. With active 0 ModelCtl_Frame skips it, so it stays
        // where it was last put; once switched on again it jumps to the path's start. Controllers
        // that were already inactive are also reset, visited and counted.
        c.clock = 0;
        c.active = 0;
        if (c.model && visit)
            visit(c.model, context);
        ++stopped;
    }
    return stopped;
}

int FxSet_ChangeLight(veWorld* world, const char* name, const CmdFxChange* change)
{
    if (!world || world != DynLights.world || !name || !change)
        return 0;
    const int place = EntityPlace(world, "DynamicLight", name);
    // The place counts entities, not records, so it is held against the record count before it is
    // used as an index.
    if (place < 0 || place >= DynLights.count)
        return 0;
    DynLight& d = DynLights.lights[place];
    switch (change->field) {
    case CmdFxField_Position:
        MovePoint(&d.position, *change);
        break;
    case CmdFxField_Colour:
        // Colour takes all three values without looking at given, unlike a position.
        for (int i = 0; i < 3; ++i)
            d.colour[i] = static_cast<float>(change->value[i]);
        break;
    case CmdFxField_MaxRadius:
        d.maxRadius = change->value[0];
        break;
    case CmdFxField_MinRadius:
        d.minRadius = change->value[0];
        break;
    case CmdFxField_Visible:
        d.active = change->value[0];
        break;
    default:
        // An unknown field leaves the light unchanged and reports 0, the same answer as for a name
        // that is not found.
        return 0;
    }
    return 1;
}

int FxSet_ChangeCorona(veWorld* world, const char* name, const CmdFxChange* change)
{
    if (!world || world != Coronas.world || !name || !change)
        return 0;
    const int place = EntityPlace(world, "Corona", name);
    if (place < 0 || place >= Coronas.count)
        return 0;
    Corona& c = Coronas.coronas[place];
    // The fields that only lights have, the radii and visibility, fall through to the final else
    // and return 0 with the corona unchanged.
    if (change->field == CmdFxField_Position) {
        MovePoint(&c.position, *change);
        // The frame tests the visibility of the stored leaf, not of the point.
        c.leaf = veWorld_LeafAtPoint(world, &c.position);
    } else if (change->field == CmdFxField_Colour)
        for (int i = 0; i < 3; ++i)
            c.colour[i] = static_cast<float>(change->value[i]);
    else
        return 0;
    return 1;
}
