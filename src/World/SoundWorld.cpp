/*
 * Puts three world queries into the module table's sound section as function pointers, so that
 * sound can ask them without calling the world by name.
 */
#include "World/SoundWorld.h"

#include "World/Collision.h"
#include "World/Vis.h"
#include "World/World.h"
#include "World/WorldRecord.h"

namespace {
int SegmentBlocked(veWorld* world, const veVec3* from, const veVec3* to, int32_t contentsMask)
{
    // Fixes the query to veQuery_Models, so the caller chooses only the end points and the
    // contents mask.
    return veCollision_TraceSegment(world, from, to, contentsMask, veQuery_Models, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, -1, nullptr, nullptr);
}

int LeafCanSee(veWorld* world, int32_t a, int32_t b)
{
    return veWorld_TestLeafVisibility(world, a, b);
}
} // namespace

void veWorld_FillSoundEntries(veModuleTable* table)
{
    if (!table)
        return;
    table->sound.LeafAtPoint = veWorld_LeafAtPoint;
    table->sound.SegmentBlocked = SegmentBlocked;
    table->sound.LeafCanSee = LeafCanSee;
}
