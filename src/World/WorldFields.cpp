// Single fields of the world record for the modules above the world, which
// hold the record only by pointer.
#include "World/World.h"
#include "World/WorldRecord.h"

#include "World/Surface.h"

// Reads from the world record with a null world answered by zero, null or false; the node lookup
// goes through the surface test before it touches the level.
int veWorld_GetReferences(const veWorld* world)
{
    return world ? world->references : 0;
}

int32_t veWorld_GetRenderFrame(const veWorld* world)
{
    return world ? world->renderFrame : 0;
}

veLightState* veWorld_GetLightState(const veWorld* world)
{
    return world ? world->lightState : nullptr;
}

bool veWorld_HasSurfaces(const veWorld* world)
{
    return world && world->bsp && world->bsp->surfaces;
}

// count must not be null: it is zeroed before any check, so every null return comes with an empty
// range.
veSurface* veWorld_GetNodeSurfaces(veWorld* world, int32_t node, int32_t* count)
{
    *count = 0;
    if (!veWorld_HasSurfaces(world))
        return nullptr;
    const veBspData* b = world->bsp;
    if (node < 0 || node >= b->nodeCount)
        return nullptr;
    const veVbspNode& n = b->nodes[node];
    // With 100 faces in the level, 4 starting at 96 pass, but 4 starting at 97 are refused.
    if (n.faceCount <= 0 || n.firstFace < 0 || n.firstFace + n.faceCount > b->faceCount)
        return nullptr;
    *count = n.faceCount;
    return &b->surfaces[n.firstFace];
}
