#include "World/SoundWorld.h"

#include "World/Collision.h"
#include "World/World.h"

namespace {
int SegmentBlocked(veWorld* world, const veVec3* from, const veVec3* to, int32_t contentsMask)
{
    return veCollision_TraceSegment(world, from, to, contentsMask, veQuery_Models, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, -1, nullptr, nullptr);
}
} // namespace

void veWorld_FillSoundEntries(veModuleTable* table)
{
    if (!table)
        return;
    table->sound.LeafAtPoint = veWorld_LeafAtPoint;
    table->sound.SegmentBlocked = SegmentBlocked;
}
