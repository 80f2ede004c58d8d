/*
 * Checks a motion's tag and version line, hands out a zeroed placeholder block for it, and keeps
 * one shared count that a successful read raises and a destroy lowers.
 */
#include "datakit/LevelMotionStub.h"

#include "Base/Heap.h"
#include "Vfs/Vfs.h"

#include <cstdio>
#include <cstring>

namespace datakit {

namespace {
int gMotionsLive = 0;
}

veMotion* Level_ReadStubMotion(veVFile* file)
{
    char tag[4];
    char line[256];
    unsigned major = 0, minor = 0;
    if (!veVfs_Read(file, 4, tag) || std::memcmp(tag, "MOTN", 4) != 0)
        return nullptr;
    if (!veVfs_GetS(file, sizeof(line), line) || std::sscanf(line, "%X.%X", &major, &minor) != 2)
        return nullptr;
    ++gMotionsLive;
    return static_cast<veMotion*>(veHeap_AllocateClear(16));
}

void Level_DestroyStubMotion(veMotion** motion)
{
    // Destroying nulls the caller's pointer, so a second call stops here and the count stays
    // right.
    if (!*motion)
        return;
    --gMotionsLive;
    veHeap_Free(*motion);
    *motion = nullptr;
}

int Level_StubMotionsLive()
{
    return gMotionsLive;
}

} // namespace datakit
