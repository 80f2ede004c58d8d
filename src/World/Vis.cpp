// Visibility: cluster rows, area flooding through open doors, and the
// frame-number stamps the renderer reads.
#include "World/Vis.h"

#include <cstring>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"
#include "World/Clip.h"
#include "World/Collision.h"
#include "World/Fog.h"
#include "World/Surface.h"
#include "World/World.h"
#include "World/WorldRecord.h"

namespace {

// Works out from the camera's leaf which clusters, areas, leaves, nodes and faces may be seen, and
// marks them by writing the current vis frame number into tables. Raising the number makes old
// marks stale, so nothing needs clearing. CreateVisTables must run first; UpdateVisibility then
// recomputes when the camera changes leaf or a door changes state, and marks models and fog
// volumes from the result. Separately, a bit matrix of area connections, rebuilt when a door
// changes, answers leaf-to-leaf queries that do not depend on the camera.
const char* const kModule = "World\\Vis";

template <typename T>
T* AllocateArray(int32_t count)
{
    // At least one element is requested, so null means a failed allocation and not an empty table.
    return static_cast<T*>(veHeap_AllocateClear(sizeof(T) * static_cast<size_t>(count > 0 ? count : 1)));
}

bool RowBit(const veBspData* b, int32_t cluster, int32_t bit)
{
    // Rows are plain bits, lowest first: cluster 19 is bit 3 of byte 2. A cluster without a row
    // has offset -1, which callers must rule out first.
    const int32_t offset = b->clusterVisOffsets[cluster];
    return (b->visData[offset + bit / 8] >> (bit % 8)) & 1;
}

// Stamps the areas reachable from start through open doors.
void FloodAreas(veBspData* b, int32_t start, int32_t frame)
{
    int32_t stack[kMaxAreas];
    int top = 0;
    if (start <= 0 || start >= b->areaCount || b->areaVisFrames[start] == frame)
        return;
    b->areaVisFrames[start] = frame;
    stack[top++] = start;
    while (top > 0) {
        const veVbspArea& area = b->areas[stack[--top]];
        for (int32_t i = 0; i < area.portalCount; ++i) {
            const veVbspAreaPortal& p = b->areaPortals[area.firstPortal + i];
            // Reads the door's own state, not the area matrix, so a flood sees a change once
            // visDirty has caused a recompute.
            if (!b->bspModels[p.model].open || p.otherArea >= b->areaCount)
                continue;
            if (b->areaVisFrames[p.otherArea] == frame)
                continue;
            // Each area is stamped before it is pushed, so it is pushed once.
            b->areaVisFrames[p.otherArea] = frame;
            stack[top++] = p.otherArea;
        }
    }
}

void StampLeaf(veBspData* b, int32_t leaf, int32_t frame)
{
    veBspLeafInfo& info = b->leafInfos[leaf];
    info.visFrame = frame;
    int32_t node = info.parentNode;
    // Climbs towards the root. Stopping at a stamped node is enough because the climb that stamped
    // it went on up from there; the guard bounds the climb by the greatest tree depth.
    for (int guard = 0; node >= 0 && guard <= kWorldMaxTreeDepth; ++guard) {
        if (b->nodeVisFrames[node] == frame)
            break;  // the rest of the way up is stamped already
        b->nodeVisFrames[node] = frame;
        if (b->walkIndex && b->walkIndex[node] >= 0)
            b->walkVisFrames[b->walkIndex[node]] = frame;
        node = b->nodeParents[node];
    }
    const veVbspLeaf& l = b->leaves[leaf];
    for (int32_t i = 0; i < l.leafFaceCount; ++i)
        b->faceVisFrames[b->leafFaces[l.firstLeafFace + i]] = frame;
}

void Recompute(veWorld* w, int32_t leaf)
{
    veBspData* b = w->bsp;
    // Raised even when no visibility follows, so outside the level or in a cluster without a row
    // the stamps of the last position no longer match.
    const int32_t frame = ++w->visFrame;
    w->visDirty = 0;
    w->cameraLeaf = leaf;
    const int32_t cluster = leaf >= 0 ? b->leaves[leaf].cluster : -1;
    if (cluster < 0 || cluster >= b->clusterCount || b->clusterVisOffsets[cluster] == -1) {
        w->visActive = 0;
        return;
    }
    // Areas and clusters are stamped before the leaf loop, which takes a leaf when both carry this
    // frame. A leaf in a visible cluster but cut off by closed doors fails on its area.
    FloodAreas(b, b->leaves[leaf].area, frame);
    w->visActive = 1;
    const int32_t rowBits = b->models[0].clusterCount;
    for (int32_t i = 0; i < rowBits; ++i)
        if (RowBit(b, cluster, i))
            b->clusterVisFrames[i] = frame;
    const veVbspModel& world = b->models[0];
    for (int32_t i = 0; i < world.leafCount; ++i) {
        const int32_t index = world.firstLeaf + i;
        const veVbspLeaf& l = b->leaves[index];
        if (l.cluster < 0 || b->clusterVisFrames[l.cluster] != frame || b->areaVisFrames[l.area] != frame)
            continue;
        StampLeaf(b, index, frame);
    }
}

// The closure of the direct area matrix, by Warshall's steps on rows of
// bits: 256 x 256 x 4 words at most, run only when a door changes state.
void RebuildAreaReach(veBspData* b)
{
    const int32_t n = b->areaCount < 1 ? 1 : (b->areaCount > kMaxAreas ? kMaxAreas : b->areaCount);
    std::memset(b->areaReach, 0, sizeof b->areaReach);
    for (int32_t a = 0; a < n; ++a)
        for (int32_t c = 0; c < n; ++c)
            if (b->areaMatrix[a][c])
                b->areaReach[a][c / 64] |= uint64_t{1} << (c % 64);
    // k has to be the outer loop. With 1-2 and 2-3 connected, row 1 starts with bits 1 and 2; at k
    // = 2 it takes in row 2, which holds 1, 2 and 3, so area 1 then reaches 3.
    for (int32_t k = 0; k < n; ++k) {
        const uint64_t bit = uint64_t{1} << (k % 64);
        for (int32_t a = 0; a < n; ++a) {
            if (!(b->areaReach[a][k / 64] & bit))
                continue;
            for (int w = 0; w < kMaxAreas / 64; ++w)
                b->areaReach[a][w] |= b->areaReach[k][w];
        }
    }
}

bool AreaReaches(const veBspData* b, int32_t a, int32_t c)
{
    if (a < 0 || c < 0 || a >= kMaxAreas || c >= kMaxAreas)
        return false;
    return (b->areaReach[a][c / 64] >> (c % 64)) & 1;
}

void CollectFog(veWorld* w, veEngine* engine, const veClipPlanes* frustum)
{
    w->visibleFogCount = 0;
    if (!w->visActive)
        return;
    const veBspData* b = w->bsp;
    const int32_t cameraArea = w->cameraLeaf >= 0 ? b->leaves[w->cameraLeaf].area : 0;
    for (veFogVolume* fog = w->fogVolumes; fog && w->visibleFogCount < kWorldMaxVisibleFog; fog = fog->next) {
        veWorldFogInfo* info = static_cast<veWorldFogInfo*>(veFogVolume_GetUser(fog));
        if (!info || info->leaf < 0 || info->leaf >= b->leafCount)
            continue;
        // A visible leaf is not enough: the fog must also share the camera's area, so one seen
        // through a door into another area is skipped.
        if (b->leafInfos[info->leaf].visFrame != w->visFrame || b->leaves[info->leaf].area != cameraArea)
            continue;
        bool outside = false;
        for (int i = 0; frustum && i < frustum->count && i < kClipMaxPlanes && !outside; ++i) {
            const veClipPlane& p = frustum->planes[i];
            const float d = p.normal.x * fog->position.x + p.normal.y * fog->position.y + p.normal.z * fog->position.z;
            // Signed distance of the centre from the plane, plus the radius less 1. At radius 10,
            // a centre 9 units behind gives 0 and is kept; 10 units behind gives -1 and is
            // dropped.
            outside = d - p.distance + (fog->radius - 1) < 0;
        }
        if (outside)
            continue;
        info->lastSeenFrame = w->renderFrame;
        w->visibleFog[w->visibleFogCount++] = fog;
        if (engine)
            ++engine->counters[veCounter_FogLights];
    }
}

} // namespace

int veWorld_CreateVisTables(veWorld* w)
{
    if (!w || !w->bsp || !w->bsp->leafInfos) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    veBspData* b = w->bsp;
    veWorld_FreeVisTables(w);
    b->nodeVisFrames = AllocateArray<int32_t>(b->nodeCount);
    b->faceVisFrames = AllocateArray<int32_t>(b->faceCount);
    b->nodeParents = AllocateArray<int32_t>(b->nodeCount);
    b->clusterVisFrames = AllocateArray<int32_t>(b->clusterCount);
    b->areaVisFrames = AllocateArray<int32_t>(b->areaCount);
    int32_t* stack = AllocateArray<int32_t>(b->nodeCount + 1);
    if (!b->nodeVisFrames || !b->faceVisFrames || !b->nodeParents || !b->clusterVisFrames || !b->areaVisFrames || !stack) {
        veHeap_Free(stack);
        veWorld_FreeVisTables(w);
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // A parent of -1 ends the climb in StampLeaf. Nodes and leaves not reached from model 0's root
    // keep it.
    for (int32_t i = 0; i < b->nodeCount; ++i)
        b->nodeParents[i] = -1;
    for (int32_t i = 0; i < b->leafCount; ++i)
        b->leafInfos[i].parentNode = -1;
    const int32_t root = b->modelCount > 0 ? b->models[0].rootNode : -1;
    // Every node is reached once at most from one root (the reader checks),
    // so the stack never holds more than all the nodes.
    int32_t top = 0;
    if (root >= 0)
        stack[top++] = root;
    while (top > 0) {
        const int32_t node = stack[--top];
        for (int32_t child : b->nodes[node].children) {
            if (child >= 0) {
                b->nodeParents[child] = node;
                if (top < b->nodeCount)
                    stack[top++] = child;
            } else {
                // A negative child is a leaf coded as -1 - index: -1 is leaf 0, -5 is leaf 4.
                b->leafInfos[-1 - child].parentNode = node;
            }
        }
    }
    veHeap_Free(stack);
    // An area reaches itself whatever the doors do; without this, two leaves of one area could
    // fail veWorld_TestLeafVisibility.
    for (int a = 0; a < kMaxAreas; ++a)
        b->areaMatrix[a][a] = 1;
    RebuildAreaReach(b);
    return 1;
}

void veWorld_FreeVisTables(veWorld* w)
{
    if (!w || !w->bsp)
        return;
    veBspData* b = w->bsp;
    veHeap_Free(b->nodeVisFrames);
    veHeap_Free(b->faceVisFrames);
    veHeap_Free(b->nodeParents);
    veHeap_Free(b->clusterVisFrames);
    veHeap_Free(b->areaVisFrames);
    // The null pointers make veWorld_UpdateVisibility return early until the tables are built
    // again.
    b->nodeVisFrames = b->faceVisFrames = b->nodeParents = b->clusterVisFrames = b->areaVisFrames = nullptr;
}

int veWorld_UpdateVisibility(veWorld* w, veEngine* engine, const veCamera* camera, const veClipPlanes* frustum)
{
    if (!w || !w->bsp || !camera || !w->bsp->nodeVisFrames || !w->bsp->leafInfos)
        return 1;
    veBspData* b = w->bsp;
    veVec3 eye;
    veCamera_GetEyePosition(camera, &eye);
    const int32_t leaf = veWorld_LeafAtPoint(w, &eye);
    // While the camera stays in its leaf and no door changes, visFrame stands still and the old
    // stamps remain good.
    if (leaf != w->cameraLeaf || w->visDirty)
        Recompute(w, leaf);

    // Model 0 is drawn in every frame, also from outside the level, or the
    // lights would find no faces to mark.
    b->bspModels[0].visibleRenderFrame = w->renderFrame;
    // Model boxes are tested on every update, not just after a recompute, and marked with the
    // render frame instead of the vis frame.
    for (int32_t m = 1; m < b->modelCount && m < kMaxBspModels; ++m) {
        veBspModel& model = b->bspModels[m];
        if (!model.record)
            continue;
        // Outside the level no leaf carries the vis frame: no model is drawn.
        if (w->visActive && veWorld_BoxTouchesVisibleLeaf(w, &model.currentBox.Min, &model.currentBox.Max))
            model.visibleRenderFrame = w->renderFrame;
        model.stateFlags &= ~1;
    }
    CollectFog(w, engine, frustum);
    return 1;
}

int veWorld_ConnectModelAreas(veBspModel* model, int open, veWorld* w)
{
    if (!model || !w || !w->bsp) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // Reduced to 0 or 1 so the comparison works for whatever nonzero value is passed. An unchanged
    // state then skips both the recompute and the closure.
    const int state = open ? 1 : 0;
    if (model->open == state)
        return 1;
    model->open = state;
    w->visDirty = 1;
    if (model->record) {
        const int32_t a = model->record->areaA, c = model->record->areaB;
        if (a >= 0 && a < kMaxAreas && c >= 0 && c < kMaxAreas) {
            w->bsp->areaMatrix[a][c] = static_cast<uint8_t>(state);
            w->bsp->areaMatrix[c][a] = static_cast<uint8_t>(state);
            RebuildAreaReach(w->bsp);
        }
    }
    return 1;
}

int veWorld_TestLeafVisibility(const veWorld* w, int32_t leafA, int32_t leafB)
{
    if (!w || !w->bsp || leafA < 0 || leafB < 0 || leafA >= w->bsp->leafCount || leafB >= w->bsp->leafCount)
        return 0;
    const veBspData* b = w->bsp;
    const veVbspLeaf& a = b->leaves[leafA];
    const veVbspLeaf& c = b->leaves[leafB];
    if (a.cluster < 0 || c.cluster < 0)
        return 0;
    // A cluster without a row hides nothing, so the answer is yes without a look at the areas.
    // Leaves with no cluster were refused just above.
    if (a.cluster >= b->clusterCount || b->clusterVisOffsets[a.cluster] == -1)
        return 1;
    if (c.cluster >= b->models[0].clusterCount || !RowBit(b, a.cluster, c.cluster))
        return 0;
    return AreaReaches(b, a.area, c.area) ? 1 : 0;
}

int veWorld_BoxTouchesVisibleLeaf(const veWorld* w, const veVec3* boxMin, const veVec3* boxMax)
{
    if (!w || !w->bsp || !boxMin || !boxMax || w->bsp->modelCount <= 0 || !w->bsp->leafInfos)
        return 0;
    const veBspData* b = w->bsp;
    // Each pending entry is a sibling left for later on the way down, one per
    // level at most; trees are no deeper than kWorldMaxTreeDepth.
    int32_t stack[kWorldMaxTreeDepth + 1];
    int top = 0;
    int32_t node = b->models[0].rootNode;
    for (;;) {
        // The first leaf with the current stamp ends the search; after another leaf it resumes at
        // the last sibling put aside.
        if (node < 0) {
            if (b->leafInfos[-1 - node].visFrame == w->visFrame)
                return 1;
            if (top == 0)
                return 0;
            node = stack[--top];
            continue;
        }
        const veVbspNode& n = b->nodes[node];
        const int side = veCollision_ClassifyBox(&b->planes[n.plane], boxMin, boxMax);
        // 3 means the box straddles the plane, so child 1 is put aside and child 0 followed.
        // Otherwise one child is enough: child 1 for side 2, else child 0.
        if (side == 3 && top <= kWorldMaxTreeDepth) {
            stack[top++] = n.children[1];
            node = n.children[0];
        } else {
            node = n.children[side == 2 ? 1 : 0];
        }
    }
}
