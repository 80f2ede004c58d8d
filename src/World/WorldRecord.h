#pragma once
// The fields of the world record and of the records it embeds. Of the
// areas only the world includes this header; every other module holds a
// veWorld by pointer and goes through the functions of World/World.h (and
// the world's other public headers), so a field can change without touching
// any module above. The targets allowed to include it define
// ZV_WORLD_RECORD (zv_open_records in cmake/Zorvane.cmake): the world's
// library, its tests and benchmarks, and the few test programs of areas
// above that set up a stand-in in it.
#if !defined(ZV_WORLD_RECORD)
#error "World/WorldRecord.h belongs to the world: use the functions of World/World.h"
#endif

#include "World/World.h"

struct veWorldActor {
    veActor* actor;        // the world holds one reference
    int32_t renderFlags;
    int32_t userData;      // ANDed with the caller's mask in collision queries
};

struct veSkyFace {
    veVec3 corners[4];
    float u[4];
    float v[4];
};

struct veSkyBox {
    veSkyFace faces[6];    // y+, y-, x-, x+, z-, z+ at +-5000 units
    int32_t textures[6];   // -1: the face is never drawn
    veVec3 axis;
    float speed;           // degrees per frame x 30
    float angle;           // current rotation, radians
};

// An entity set of the world: the class name points to the class type's own
// name; pair 0 has no name and holds every entity.
struct veEntitySetPair {
    const char* className;
    veEntityGroup* group;
};

// The world's companion of one fog light, kept in the fog volume's user word.
struct veWorldFogInfo {
    int32_t leaf;               // the leaf holding the fog's position (model 0)
    veExtBox box;               // position +- radius
    int32_t lastSeenFrame;      // render frame in which it was last seen
    struct veWorld* world;
};

struct veWorld {
    int32_t visFrame;
    int32_t renderFrame;
    int32_t cameraLeaf;         // -1 after creation
    int32_t visDirty;
    int32_t visActive;

    veBspData* bsp;
    veSkyBox sky;
    veLightState* lightState;

    int32_t actorCount;
    int32_t actorCapacity;
    veWorldActor* actors;

    veEntitySetPair entitySets[kWorldMaxEntitySets];
    int32_t entitySetCount;
    veEntityCatalog* entities;  // types and field references of the entity module

    void* oncePolys;            // user polygons freed after the next render

    int32_t statNodesVisited;
    int32_t statLeavesVisited;
    int32_t statCollectNodes;
    int32_t statCollectLeaves;
    int32_t statLeavesWithPolys;

    veFogVolume* fogVolumes;    // newest first
    veFogVolume* visibleFog[kWorldMaxVisibleFog];
    int32_t visibleFogCount;

    veBitmapList* bitmapList;
    veXform lastCamera;
    int32_t references;         // 1 after creation
    int32_t bitmapsDirty;

    // The engine's module table as it was when the world was built: the
    // actor, motion, light, visibility and user-polygon entries come from it.
    veModuleTable modules;
};
