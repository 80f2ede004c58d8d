// The world object: building and freeing a world, its actors, its models,
// its sky box and its fog lights.
#include "World/World.h"
#include "World/WorldRecord.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/PtrSet.h"
#include "Base/Text.h"
#include "Engine/BitmapList.h"
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"
#include "World/Collision.h"
#include "World/Entities.h"
#include "World/Fog.h"
#include "World/Render.h"
#include "World/Surface.h"

#include <cmath>
#include <cstring>

namespace {

// World failures and fog light failures are logged under different source names.
const char* const kModule = kWorldSource;
const char* const kFogModule = kFogSource;

constexpr float kEmptyLevelHalfSize = 1000.0f;
constexpr float kModelBoxGrowth = 1.0f;
constexpr float kSkyAxisTolerance = 0.05f;
constexpr int32_t kModelRenderFlags = veRender_MainView | veRender_MirrorViews;
// State bit that says a model's transform was set; veWorld_PlaceModel adds it.
constexpr int32_t kModelMoved = 1;
constexpr int kFirstActorCapacity = 8;

// Corner signs of the six sky faces (x, y, z), four corners each.
constexpr int8_t kSkyCorners[6][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},
    {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
    {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}},
    {{1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},
    {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},
};

// The elements come zeroed, and the code below counts on that for fields it does not set. Null
// when the heap has no room.
template <typename T>
T* AllocateArray(int32_t count)
{
    return static_cast<T*>(veHeap_AllocateClear(sizeof(T) * static_cast<size_t>(count)));
}

// The empty box level: one model whose root is leaf 0, one node with both
// children leaf 0, one open leaf, one cluster without a row, one area. The
// node's plane (x = 0) sends both sides to the same leaf, but a walk that
// starts at the node still finds a plane to test: the level passes the same
// checks as one read from a file.
veBspData* EmptyLevel()
{
    veBspData* b = static_cast<veBspData*>(veHeap_AllocateClear(sizeof(veBspData)));
    if (!b)
        return nullptr;
    b->models = AllocateArray<veVbspModel>(1);
    b->nodes = AllocateArray<veVbspNode>(1);
    b->leaves = AllocateArray<veVbspLeaf>(1);
    b->clusterVisOffsets = AllocateArray<int32_t>(1);
    b->areas = AllocateArray<veVbspArea>(1);
    b->planes = AllocateArray<veVbspPlane>(1);
    // One test covers the six allocations. The level record was zeroed, so the release can tell
    // the arrays that exist from those that do not.
    if (!b->models || !b->nodes || !b->leaves || !b->clusterVisOffsets || !b->areas || !b->planes) {
        veVbsp_Release(b);
        veHeap_Free(b);
        return nullptr;
    }
    b->modelCount = b->nodeCount = b->leafCount = b->clusterCount = b->areaCount = b->planeCount = 1;
    b->planes[0].normal = veVec3{1, 0, 0};
    b->planes[0].type = 0;
    const veVec3 mn{-kEmptyLevelHalfSize, -kEmptyLevelHalfSize, -kEmptyLevelHalfSize};
    const veVec3 mx{kEmptyLevelHalfSize, kEmptyLevelHalfSize, kEmptyLevelHalfSize};
    // A negative child or root names a leaf as -1 - leaf, so -1 is leaf 0. The same coding is used
    // for the node's children below.
    b->models[0].rootNode = -1;
    b->models[0].boxMin = mn;
    b->models[0].boxMax = mx;
    b->models[0].leafCount = 1;
    b->models[0].clusterCount = 1;  // the leaf's cluster 0 is a bit of the (absent) rows
    b->nodes[0].children[0] = b->nodes[0].children[1] = -1;
    b->leaves[0].boxMin = mn;
    b->leaves[0].boxMax = mx;
    // A negative offset says that the cluster has no visibility row.
    b->clusterVisOffsets[0] = -1;
    for (int32_t& t : b->sky.textures)
        t = -1;
    if (!veVbsp_Validate(b)) {
        veVbsp_Release(b);
        veHeap_Free(b);
        return nullptr;
    }
    return b;
}

// What the reader's checks leave to the world: a model 0 to stand for the
// world, and trees shallow enough for every walk.
int CheckLevel(const veBspData* b)
{
    if (b->modelCount < 1 || b->leafCount < 1) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    if (b->nodeCount == 0)
        return 1;
    // The walk keeps its own stack instead of recursing, because it runs before the depth is
    // known: a very deep tree must be refused here, not exhaust the call stack. One array holds
    // the waiting nodes, the other their depths.
    int32_t* nodes = AllocateArray<int32_t>(b->nodeCount);
    int32_t* depths = AllocateArray<int32_t>(b->nodeCount);
    int ok = nodes && depths;
    // Every node is reached from one root at most (the reader checked), so
    // the stack never holds more than all the nodes.
    for (int32_t m = 0; ok && m < b->modelCount; ++m) {
        if (b->models[m].rootNode < 0)
            continue;
        int32_t top = 0;
        nodes[top] = b->models[m].rootNode;
        depths[top++] = 1;
        while (ok && top > 0) {
            --top;
            const int32_t node = nodes[top];
            const int32_t depth = depths[top];
            // A root has depth 1, so a chain of 2048 nodes passes and one of 2049 is refused. The
            // recursive walks elsewhere rely on this bound.
            if (depth > kWorldMaxTreeDepth) {
                ok = 0;
                break;
            }
            for (int32_t child : b->nodes[node].children) {
                // Negative children are leaves, which end a branch and add no depth.
                if (child < 0)
                    continue;
                // Guards the two arrays, which have exactly nodeCount entries, should the one-root
                // rule not hold.
                if (top >= b->nodeCount) {
                    ok = 0;
                    break;
                }
                nodes[top] = child;
                depths[top++] = depth + 1;
            }
        }
    }
    veHeap_Free(nodes);
    veHeap_Free(depths);
    if (!ok)
        VE_ERROR(kModule, nullptr);
    return ok;
}

// Fills the level's fixed array of model records. It needs the models, nodes and leaves in place,
// and runs before the entity sets, whose fields may point at these records.
void SetUpModels(veBspData* b)
{
    std::memset(b->bspModels, 0, sizeof(b->bspModels));
    // Slots past the level's last model are given an identity transform too, and -1 as the render
    // frame in which they were last seen.
    for (veBspModel& m : b->bspModels) {
        veXform_SetIdentity(&m.transform);
        m.visibleRenderFrame = -1;
    }
    for (int32_t i = 0; i < b->modelCount && i < kMaxBspModels; ++i) {
        veVbspModel& record = b->models[i];
        // The root names a leaf that does not exist, for example -6 (leaf 5) in a level of 5
        // leaves. The slot then keeps its null record and empty boxes.
        if (record.rootNode < 0 && -1 - record.rootNode >= b->leafCount)
            continue;
        veBspModel& m = b->bspModels[i];
        m.index = i;
        m.record = &record;
        m.origin = record.origin;
        // A model whose root is a leaf (the empty level) is still walked, so
        // what is filed in that leaf is drawn.
        if (record.rootNode < 0)
            m.initialBox = veExtBox{record.boxMin, record.boxMax};
        else
            m.initialBox = veExtBox{b->nodes[record.rootNode].boxMin, b->nodes[record.rootNode].boxMax};
        // The initial box must be final by now: the centre is taken from it, and so is the current
        // box that veWorld_PlaceModel computes.
        veExtBox_GetCenter(&m.initialBox, &m.centre);
        m.renderFlags = kModelRenderFlags;
        veWorld_PlaceModel(&m, &m.transform);
        // Assigned rather than added, so a new model starts with the moved bit and no other.
        m.stateFlags = kModelMoved;
    }
}

// Spreads the sign table over a cube of kSkyBoxHalfSize and copies the sky's textures, axis and
// speed from the level.
void SetUpSky(veWorld* w)
{
    const veVbspSky& sky = w->bsp->sky;
    veSkyBox& box = w->sky;
    const float s = sky.extent;
    // Texture coordinates run from 0 to the sky's extent around the four corners, in the same
    // order as the corner signs: an extent of 2 gives (0,0), (2,0), (2,2), (0,2).
    const float u[4] = {0, s, s, 0};
    const float v[4] = {0, 0, s, s};
    for (int f = 0; f < 6; ++f) {
        for (int c = 0; c < 4; ++c) {
            box.faces[f].corners[c] = veVec3{kSkyCorners[f][c][0] * kSkyBoxHalfSize, kSkyCorners[f][c][1] * kSkyBoxHalfSize,
                                             kSkyCorners[f][c][2] * kSkyBoxHalfSize};
            box.faces[f].u[c] = u[c];
            box.faces[f].v[c] = v[c];
        }
        box.textures[f] = sky.textures[f];
    }
    box.axis = sky.axis;
    // An axis with all three parts this close to zero gives no usable direction to turn about, so
    // x takes its place: (0.01, 0.04, 0) becomes (1, 0, 0), while (0, 0, 0.5) is kept.
    if (std::fabs(box.axis.x) <= kSkyAxisTolerance && std::fabs(box.axis.y) <= kSkyAxisTolerance &&
        std::fabs(box.axis.z) <= kSkyAxisTolerance)
        box.axis = veVec3{1, 0, 0};
    box.speed = sky.speed;
    box.angle = 0;
}

// The world's fog change callback: the companion record follows the fog.
int FogChanged(veFogVolume* fog)
{
    // The companion record hangs on the fog as its user pointer. Without one, or without a world
    // in it, there is nothing to update and the change is reported as failed.
    veWorldFogInfo* info = static_cast<veWorldFogInfo*>(veFogVolume_GetUser(fog));
    if (!info || !info->world)
        return 0;
    info->leaf = veWorld_LeafAtPoint(info->world, &fog->position);
    const float r = fog->radius;
    // The box encloses the sphere of the light: at x = 100 with radius 50 it runs from 50 to 150
    // on that axis.
    info->box = veExtBox{veVec3{fog->position.x - r, fog->position.y - r, fog->position.z - r},
                         veVec3{fog->position.x + r, fog->position.y + r, fog->position.z + r}};
    // The leaf is negative only when the world has no level or the walk went too deep; the box has
    // been updated even then.
    return info->leaf >= 0;
}

// The companion goes first, because its pointer can only be read from the fog while that exists.
// The fog must be unlinked beforehand, or the world's list would keep a dangling pointer.
void FreeFogLight(veFogVolume* fog)
{
    veHeap_Free(veFogVolume_GetUser(fog));
    veFogVolume_Free(fog);
}

// Without a previous entry the fog is the head, and the list then starts at its successor. The
// fog's own links are left as they were, so it has to be freed or linked anew afterwards.
void UnlinkFog(veWorld* w, veFogVolume* fog)
{
    if (fog->previous)
        fog->previous->next = fog->next;
    else if (w->fogVolumes == fog)
        w->fogVolumes = fog->next;
    if (fog->next)
        fog->next->previous = fog->previous;
}

// A fog volume with its companion record, linked at the head of the list.
veFogVolume* LinkNewFog(veWorld* w)
{
    veFogVolume* fog = veFogVolume_New();
    veWorldFogInfo* info = static_cast<veWorldFogInfo*>(veHeap_AllocateClear(sizeof(veWorldFogInfo)));
    // Both allocations are tested together, so either may be the one that failed and both are
    // passed to their release.
    if (!fog || !info) {
        veFogVolume_Free(fog);
        veHeap_Free(info);
        VE_ERROR(kFogModule, nullptr);
        return nullptr;
    }
    info->world = w;
    info->leaf = -1;
    // Companion and callback are attached before any value is set, so that a change reported by
    // the caller's veFogVolume_Set finds a world to look the leaf up in. Until then the leaf is
    // -1.
    veFogVolume_SetUser(info, fog);
    fog->onChange = FogChanged;
    fog->next = w->fogVolumes;
    if (w->fogVolumes)
        w->fogVolumes->previous = fog;
    w->fogVolumes = fog;
    return fog;
}

// Where a fog light's values sit in its data block: the editors' FogLight
// class puts the position first, the colour after it and the brightness and
// the radius at fixed bytes, whatever the class calls or types its fields.
constexpr int32_t kFogColourAt = 12;
constexpr int32_t kFogBrightnessAt = 28;
constexpr int32_t kFogRadiusAt = 32;
// 36 bytes: the radius starts at byte 32 and takes 4. The position fills bytes 0 to 11 and the
// colour 12 to 23; bytes 24 to 27 are skipped.
constexpr int32_t kFogDataNeeded = kFogRadiusAt + 4;

// The four values of a fog light from its data block. Null on success, else
// what the block lacks, for the level author; text has room for the reason.
const char* ReadFogFields(const veLevelEntity* e, veVec3* position, veVec3* color, float* brightness, float* radius,
                          char* text, size_t textSize)
{
    const veFieldType* cls = veEntity_GetClass(e);
    const uint8_t* data = veEntity_GetData(e);
    if (!cls || !data)
        return "no data block";
    // Checked before anything is copied, so a short block never has bytes read past its end and
    // the four outputs stay as the caller set them. A block of 32 bytes is refused, one of 36 is
    // accepted.
    if (cls->dataSize < kFogDataNeeded) {
        veStr_Format(text, textSize, "data block of %d bytes, a fog light needs %d (radius at byte %d)",
                     static_cast<int>(cls->dataSize), static_cast<int>(kFogDataNeeded),
                     static_cast<int>(kFogRadiusAt));
        // This reason lives in the caller's buffer and is valid only as long as that is, unlike
        // the fixed text returned above.
        return text;
    }
    // Copied bytewise, since the data block is a plain byte pointer and nothing here promises its
    // alignment for floats.
    std::memcpy(position, data, sizeof(veVec3));
    std::memcpy(color, data + kFogColourAt, sizeof(veVec3));
    std::memcpy(brightness, data + kFogBrightnessAt, sizeof(float));
    std::memcpy(radius, data + kFogRadiusAt, sizeof(float));
    return nullptr;
}

// The index follows from the model's distance to the start of the level's array, so the pointer
// must be to a record of this world. Slots past the level's model count are refused as well.
bool ModelOf(const veWorld* w, const veBspModel* m, int32_t* index)
{
    if (!w || !w->bsp || !m)
        return false;
    const ptrdiff_t i = m - w->bsp->bspModels;
    if (i < 0 || i >= w->bsp->modelCount || i >= kMaxBspModels)
        return false;
    *index = static_cast<int32_t>(i);
    return true;
}

// The first entry with the actor, or -1. The world must not be null; callers test that before.
int FindActor(const veWorld* w, const veActor* actor)
{
    for (int i = 0; i < w->actorCount; ++i)
        if (w->actors[i].actor == actor)
            return i;
    return -1;
}

veBitmapList* EngineBitmapList(veWorld* world) { return world ? world->bitmapList : nullptr; }
// The flag is handed out by address, so the caller can both read it and change it in the world.
int* EngineBitmapsDirty(veWorld* world) { return world ? &world->bitmapsDirty : nullptr; }

} // namespace

void veWorld_FillModuleTable(veModuleTable* table)
{
    if (!table)
        return;
    table->world.AddReference = veWorld_AddReference;
    table->world.Free = veWorld_Free;
    table->world.GetBitmapList = EngineBitmapList;
    table->world.BitmapsDirty = EngineBitmapsDirty;
    table->world.NextLightmapSurface = veSurface_NextLightmapped;
}

veWorld* veWorld_Build(veVFile* file, const veEngine* engine)
{
    // The module table is checked before it is copied, so the calls to required entries further on
    // need no null tests. The optional ones are tested where they are used.
    if (!engine || !veModules_CheckWorld(&engine->modules)) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    veWorld* w = static_cast<veWorld*>(veHeap_AllocateClear(sizeof(veWorld)));
    if (!w) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    // The world keeps its own copy, and veWorld_Free later tears everything down through the same
    // entries that built it.
    w->modules = engine->modules;
    w->references = 1;
    w->cameraLeaf = -1;
    // Freed directly and not through fail(), which is defined after this point: veWorld_Free also
    // releases the pools, and here they were not obtained.
    if (!vePtrSet_InitPools()) {
        veHeap_Free(w);
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    // Drops the only reference, which runs the full teardown on a half-built world. That works
    // because the record was zeroed: what has not been built yet is null or has a count of 0.
    auto fail = [&w]() -> veWorld* {
        veWorld_Free(&w);
        return nullptr;
    };

    w->bsp = file ? veWorld_ReadBsp(file, &w->modules.motion) : EmptyLevel();
    if (!w->bsp) {
        VE_ERROR(kModule, nullptr);
        return fail();
    }
    w->bitmapsDirty = 1;
    // Has to precede the steps that walk the model trees, since it is what limits their depth.
    if (!CheckLevel(w->bsp)) {
        VE_ERROR(kModule, nullptr);
        return fail();
    }
    veBspData* b = w->bsp;
    // One zeroed record per leaf; it carries the frame stamp that veWorld_LeafVisible compares.
    b->leafInfos = AllocateArray<veBspLeafInfo>(b->leafCount);
    if (!b->leafInfos) {
        VE_ERROR(kModule, nullptr);
        return fail();
    }
    const veModuleTable& m = w->modules;
    // An optional module entry: a null one skips the step, but one that is present and fails ends
    // the build. The visibility tables and user polygons below follow the same rule.
    if (m.light.NewWorldData && !m.light.NewWorldData(w)) {
        VE_ERROR(kModule, nullptr);
        return fail();
    }
    // The entity sets reach the models through "model" fields: their records
    // must be in place before the data blocks are filled.
    SetUpModels(b);
    if (!veEntity_BuildSets(w)) {
        VE_ERROR(kModule, nullptr);
        return fail();
    }
    if (m.vis.CreateTables && !m.vis.CreateTables(w)) {
        VE_ERROR(kModule, nullptr);
        return fail();
    }
    if (!veSurface_BuildAll(w)) {
        VE_ERROR(kModule, nullptr);
        return fail();
    }
    if (!veRender_BuildTree(b) || !veCollision_BuildTree(b)) {
        VE_ERROR(kModule, nullptr);
        return fail();
    }
    // The bitmaps are made from texturePixels, so this must come before the texels are freed. The
    // list belongs to the level; veWorld_CollectBitmaps then registers the same bitmaps in the
    // world's own list.
    b->bitmapList = veWBitmap_LoadList(b);
    if (!b->bitmapList) {
        VE_ERROR(kModule, nullptr);
        return fail();
    }
    // Nothing reads the texels again: the bitmaps hold them now.
    veHeap_Free(b->texturePixels);
    b->texturePixels = nullptr;
    b->texturePixelSize = 0;
    if (!veWorld_CollectBitmaps(w, engine)) {
        VE_ERROR(kModule, nullptr);
        return fail();
    }
    if (m.userPolys.PrepareWorld && !m.userPolys.PrepareWorld(w)) {
        VE_ERROR(kModule, nullptr);
        return fail();
    }
    SetUpSky(w);
    w->cameraLeaf = -1;
    w->actorCount = 0;
    // Left to the end because it reads the entity sets and finds each light's leaf by walking the
    // finished level. Lights already linked when one fails are freed by the world's teardown.
    if (!veFog_ReadFogLights(w)) {
        VE_ERROR(kFogModule, nullptr);
        return fail();
    }
    return w;
}

void veWorld_AddReference(veWorld* world)
{
    if (world)
        ++world->references;
}

void veWorld_Free(veWorld** world)
{
    if (!world || !*world)
        return;
    veWorld* w = *world;
    // Other holders remain, so only the count changes. The teardown below runs for the last
    // reference alone.
    if (--w->references > 0)
        return;
    const veModuleTable& m = w->modules;
    if (veBspData* b = w->bsp) {
        for (int i = 0; i < w->actorCount; ++i) {
            veActor* actor = w->actors[i].actor;
            // The puppet is dropped while the world's reference still keeps the actor alive; after
            // Destroy the actor may be gone. Destroy gets a local copy of the pointer.
            m.actor.DropPuppet(actor, w);
            if (!m.actor.Destroy(&actor))
                VE_ERROR(kModule, " [ERROR_ENG] veWorld_Free: veActor_Destroy failed.");
        }
        veHeap_Free(w->actors);
        w->actors = nullptr;
        w->actorCount = w->actorCapacity = 0;
        if (m.light.FreeWorldData)
            m.light.FreeWorldData(w);
        veEntity_FreeSets(w);
        if (m.vis.FreeTables)
            m.vis.FreeTables(w);
        veSurface_FreeAll(b);
        veRender_FreeTree(b);
        veCollision_FreeTree(b);
        if (m.userPolys.FreeWorld)
            m.userPolys.FreeWorld(w);
        veWBitmap_FreeList(&b->bitmapList);
        // Each pass takes the head off, so the list stays whole while it shrinks and the loop ends
        // when it is empty.
        while (veFogVolume* fog = w->fogVolumes) {
            UnlinkFog(w, fog);
            FreeFogLight(fog);
        }
        veHeap_Free(b->leafInfos);
        b->leafInfos = nullptr;
        // The level's arrays go after everything that was built on them, whose release functions
        // still take the level or the world.
        veVbsp_Release(b);
        veHeap_Free(b);
        w->bsp = nullptr;
    }
    // Outside the level's block, since the list belongs to the world and not to the level. A world
    // that failed before it had one passes through without effect.
    veWorld_ReleaseBitmapList(w);
    veHeap_Free(w);
    *world = nullptr;
    // Balances the vePtrSet_InitPools of veWorld_Build, once per world, after the last use of the
    // world's data.
    vePtrSet_ReleasePools();
}

// ---- Actors ----

int veWorld_AttachActor(veActor* actor, veWorld* world, int32_t renderFlags, int32_t userData)
{
    if (!actor || !world) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    if (world->actorCount == world->actorCapacity) {
        // Grows by doubling: 8, 16, 32 and so on.
        const int32_t capacity = world->actorCapacity ? world->actorCapacity * 2 : kFirstActorCapacity;
        veWorldActor* grown =
            static_cast<veWorldActor*>(veHeap_Realloc(world->actors, sizeof(veWorldActor) * static_cast<size_t>(capacity)));
        // The result is kept apart until it is known to be good, because a failed reallocation
        // leaves the old array valid and the world must not lose it.
        if (!grown) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        world->actors = grown;
        world->actorCapacity = capacity;
    }
    // The puppet comes first, as the step that can fail: no reference has been taken and no entry
    // added yet, so there is nothing to undo.
    if (!world->modules.actor.CreatePuppet(actor, world)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // This reference is the world's own. veWorld_DetachActor or the last veWorld_Free gives it
    // back, and the caller keeps its own.
    world->modules.actor.AddReference(actor);
    world->actors[world->actorCount++] = veWorldActor{actor, renderFlags, userData};
    return 1;
}

int veWorld_DetachActor(veActor* actor, veWorld* world)
{
    const int i = world && actor ? FindActor(world, actor) : -1;
    if (i < 0) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    world->modules.actor.DropPuppet(actor, world);
    // Destroy receives a copy, so whatever it does to the pointer does not reach the caller's. The
    // entry still holds the old address until it is overwritten below.
    veActor* held = actor;
    world->modules.actor.Destroy(&held);
    // The last entry fills the gap, so the order of actors is not kept: removing entry 1 of 5
    // moves entry 4 there. A loop that detaches actors while counting upwards would skip the moved
    // one.
    world->actors[i] = world->actors[world->actorCount - 1];
    --world->actorCount;
    return 1;
}

int veWorld_ChangeActorFlags(veActor* actor, veWorld* world, int32_t renderFlags)
{
    const int i = world && actor ? FindActor(world, actor) : -1;
    if (i < 0) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // Replaces the whole set of flags; bits to be kept must be passed in again.
    world->actors[i].renderFlags = renderFlags;
    return 1;
}

// ---- Models ----

int veWorld_PlaceModel(veBspModel* model, const veXform* xf)
{
    if (!model || !xf)
        return 0;
    model->transform = *xf;
    const veExtBox& b = model->initialBox;
    // The box is handled as a centre and half sizes, so that turning it takes one product per axis
    // instead of eight turned corners.
    const veVec3 h{(b.Max.x - b.Min.x) * 0.5f, (b.Max.y - b.Min.y) * 0.5f, (b.Max.z - b.Min.z) * 0.5f};
    veVec3 c;
    veExtBox_GetCenter(&b, &c);
    // Absolute matrix entries give the half sizes of the smallest upright box around the turned
    // one. Half sizes (10, 20, 5) turned by 90 degrees about z become (20, 10, 5).
    const veVec3 e{std::fabs(xf->AX) * h.x + std::fabs(xf->AY) * h.y + std::fabs(xf->AZ) * h.z,
                   std::fabs(xf->BX) * h.x + std::fabs(xf->BY) * h.y + std::fabs(xf->BZ) * h.z,
                   std::fabs(xf->CX) * h.x + std::fabs(xf->CY) * h.y + std::fabs(xf->CZ) * h.z};
    // Only the translation moves the centre; the rotation is not applied to it, so the model turns
    // about the centre of its box. Centre x 100, translation 8 and half size 10 give 98 to 118,
    // and 97 to 119 once grown.
    c = veVec3{c.x + xf->TX, c.y + xf->TY, c.z + xf->TZ};
    const float g = kModelBoxGrowth;
    model->currentBox = veExtBox{veVec3{c.x - e.x - g, c.y - e.y - g, c.z - e.z - g},
                                 veVec3{c.x + e.x + g, c.y + e.y + g, c.z + e.z + g}};
    // Added to the other state bits, which stay as they are.
    model->stateFlags |= kModelMoved;
    return 1;
}

int veWorld_CopyModelTransform(veXform* out, const veBspModel* model)
{
    if (!out || !model)
        return 0;
    *out = model->transform;
    return 1;
}

veBspModel* veWorld_NextModel(veWorld* world, const veBspModel* model)
{
    if (!world || !world->bsp || world->bsp->modelCount <= 0)
        return nullptr;
    if (!model)
        return &world->bsp->bspModels[0];
    int32_t i = 0;
    // A pointer that is not one of this world's models ends the walk just as the last model does.
    if (!ModelOf(world, model, &i) || i + 1 >= world->bsp->modelCount || i + 1 >= kMaxBspModels)
        return nullptr;
    return &world->bsp->bspModels[i + 1];
}

void* veWorld_GetModelUserData(const veBspModel* model) { return model ? model->userData : nullptr; }

int veWorld_SetModelUserData(veBspModel* model, void* userData)
{
    if (!model)
        return 0;
    // The pointer is only stored; the world does not free it.
    model->userData = userData;
    return 1;
}

veMotion* veWorld_GetModelMotion(veWorld* world, const veBspModel* model)
{
    int32_t i = 0;
    return ModelOf(world, model, &i) ? veVbsp_GetModelMotion(world->bsp, i) : nullptr;
}

int veWorld_GetModelOrigin(const veBspModel* model, veVec3* origin)
{
    if (!model || !origin)
        return 0;
    *origin = model->origin;
    return 1;
}

int veWorld_GetModelBox(const veBspModel* model, veExtBox* box)
{
    if (!model || !box)
        return 0;
    *box = model->initialBox;
    // The box is stored in world coordinates: a minimum x of 90 with the origin at 100 is given as
    // -10.
    veExtBox_Translate(box, -model->origin.x, -model->origin.y, -model->origin.z);
    return 1;
}

// Descends from model 0's root in a loop, one plane test per node. A root that is itself a leaf,
// as in the empty level with root -1, skips the loop and gives leaf 0.
int32_t veWorld_LeafAtPoint(const veWorld* world, const veVec3* point)
{
    if (!world || !world->bsp || world->bsp->modelCount <= 0 || !point)
        return -1;
    const veBspData* b = world->bsp;
    int32_t node = b->models[0].rootNode;
    for (int depth = 0; node >= 0; ++depth) {
        // No accepted level is this deep, so the limit only keeps a damaged tree with a cycle from
        // looping for ever.
        if (depth > kWorldMaxTreeDepth)
            return -1;
        const veVbspNode& n = b->nodes[node];
        const veVbspPlane& p = b->planes[n.plane];
        float d = 0;
        // Types 0 to 2 are planes across one axis, where the distance needs a single subtraction;
        // any other type takes the full dot product.
        switch (p.type) {
        case 0: d = point->x - p.distance; break;
        case 1: d = point->y - p.distance; break;
        case 2: d = point->z - p.distance; break;
        default: d = p.normal.x * point->x + p.normal.y * point->y + p.normal.z * point->z - p.distance; break;
        }
        // A point exactly on the plane counts as in front and goes to child 0, so each point ends
        // in one leaf only.
        node = n.children[d >= 0 ? 0 : 1];
    }
    // The loop ended on a negative child, which codes the leaf: -6 gives leaf 5.
    return -1 - node;
}

// A leaf is visible when its stamp equals the world's current vis frame, so raising the frame
// number hides every leaf not stamped again. A leaf number out of range gives 0.
int veWorld_LeafVisible(const veWorld* world, int32_t leaf)
{
    if (!world || !world->bsp || !world->bsp->leafInfos || leaf < 0 || leaf >= world->bsp->leafCount)
        return 0;
    return world->bsp->leafInfos[leaf].visFrame == world->visFrame;
}

void veWorld_RotateByTranspose(const veXform* x, const veVec3* v, veVec3* r)
{
    // Copied first so that v and r may be the same vector; otherwise r->y would be computed from
    // the new x.
    const veVec3 in = *v;
    r->x = x->AX * in.x + x->BX * in.y + x->CX * in.z;
    r->y = x->AY * in.x + x->BY * in.y + x->CY * in.z;
    r->z = x->AZ * in.x + x->BZ * in.y + x->CZ * in.z;
}

// ---- Fog lights ----

int veFog_ReadFogLights(veWorld* world)
{
    if (!world) {
        VE_ERROR(kFogModule, nullptr);
        return 0;
    }
    veEntityGroup* set = veWorld_FindEntitySet(world, "FogLight");
    int index = 0;
    // The index counts from 0 in set order and serves only to name the faulty entity in the log.
    for (veLevelEntity* e = veEntity_NextInSet(set, nullptr); e; e = veEntity_NextInSet(set, e), ++index) {
        veVec3 position{}, color{};
        float brightness = 0, radius = 0;
        char reason[96];
        if (const char* lacks = ReadFogFields(e, &position, &color, &brightness, &radius, reason, sizeof reason)) {
            char name[32];
            veEntity_CopyName(e, sizeof name, name);
            char text[192];
            // The entity's name is put in quotes when it has one and left out otherwise: FogLight
            // 2 "lamp": data block of 32 bytes, and so on.
            veStr_Format(text, sizeof text, " fog lights: FogLight %d%s%s%s: %s", index, name[0] ? " \"" : "", name,
                         name[0] ? "\"" : "", lacks);
            VE_ERROR(kFogModule, text);
            return 0;
        }
        veFogVolume* fog = LinkNewFog(world);
        if (!fog) {
            VE_ERROR(kFogModule, nullptr);
            return 0;
        }
        // The light is already in the world's list at this point, so a refused set of values means
        // unlinking it before it is freed.
        if (!veFogVolume_Set(fog, &position, &color, brightness, radius)) {
            UnlinkFog(world, fog);
            FreeFogLight(fog);
            VE_ERROR(kFogModule, nullptr);
            return 0;
        }
    }
    return 1;
}

// The light stays the world's property and is freed with it, so the returned pointer must not be
// used after the last veWorld_Free. A level is required, because the light's leaf is looked up in
// it.
veFogVolume* veWorld_NewFogLight(veWorld* world, const veVec3* position, const veVec3* color, float brightness,
                                 float radius)
{
    if (!world || !world->bsp || !position || !color) {
        VE_ERROR(kFogModule, nullptr);
        return nullptr;
    }
    veFogVolume* fog = LinkNewFog(world);
    // LinkNewFog has already logged the failure.
    if (!fog)
        return nullptr;
    if (!veFogVolume_Set(fog, position, color, brightness, radius)) {
        UnlinkFog(world, fog);
        FreeFogLight(fog);
        VE_ERROR(kFogModule, nullptr);
        return nullptr;
    }
    return fog;
}
