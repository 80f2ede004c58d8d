// The render list of a view: user-polygon lists of the visible leaves,
// deferred translucent faces and the actors' translucent polygons, drawn
// far to near at the end of the view.
#include "Base/Heap.h"
#include "Engine/Camera.h"
#include "World/RenderInternal.h"
#include "World/UserPoly.h"

#include <algorithm>
#include <cmath>

namespace {

// Collects the translucent things of one view and draws them back to front when the view ends.
// Entries are pushed during the view into a shared fixed array, in which each view depth owns the
// stretch from its recorded start to the current count. Flush either reads that stretch backwards
// or, once a single entry needs sorting, gathers everything sorted into a temporary array ordered
// by mean screen depth. BeginList must come first at each depth, and Flush or AbandonList ends it
// by freeing the actor chains and restoring the counts.
constexpr float kMinDepth = 0.01f;

veRenderModule& M() { return veRender_Module; }

// One sorted polygon anywhere sends the whole view through DrawSorted. Deferred faces alone do
// not, because their push order already gives their depth order.
bool HasSorted(const veRenderEntry& e)
{
    if (e.kind == veRenderKind_ActorPolys)
        return true;
    if (e.kind != veRenderKind_LeafPolys)
        return false;
    for (const veUserPoly* p = static_cast<const veUserPoly*>(e.pointer); p; p = p->older)
        if (p->renderFlags & veUserRender_Sorted)
            return true;
    return false;
}

// Only actor chains are owned by the list; leaf polygon lists are left alone. The pointer is
// cleared so that no entry keeps a freed chain.
void FreeActorChains(int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; ++i)
        if (M().entries[i].kind == veRenderKind_ActorPolys) {
            veUserPoly_FreeChain(static_cast<veUserPoly*>(M().entries[i].pointer));
            M().entries[i].pointer = nullptr;
        }
}

void DrawDeferred(veRenderDeferred& slot)
{
    veRender_DrawWorldFace(slot.face, slot.vertices, slot.count, veRender_FaceAlpha(slot.face),
                           kPoly_Translucent | kPoly_DrawNow);
}

float MeanScreenDepth(const DriverVertex* v, int n)
{
    float sum = 0;
    for (int i = 0; i < n; ++i)
        sum += v[i].Z;
    return n > 0 ? sum / static_cast<float>(n) : 0;
}

// The screen depth a vertex of a world-space user polygon gets: the key of
// every sorted thing is its mean screen depth, so faces and polygons compare.
float MeanPolyDepth(const veUserPoly& p, const veCamera& c)
{
    float sum = 0;
    for (int i = 0; i < p.vertexCount; ++i) {
        const veUserVertex& v = p.vertices[i];
        const float z = c.worldToCamera.CX * v.x + c.worldToCamera.CY * v.y + c.worldToCamera.CZ * v.z + c.worldToCamera.TZ;
        // Points in front of the camera have negative z here, so the sign is flipped. With zScale
        // 1, z = -50 adds 50, while a vertex behind the camera at z = 3 is clamped and adds 0.01.
        sum += std::fmax(kMinDepth, -z) * c.zScale;
    }
    return p.vertexCount > 0 ? sum / static_cast<float>(p.vertexCount) : 0;
}

// These vertices are already in screen space, so z is averaged without a transform.
float MeanDirectDepth(const veUserPoly& p)
{
    float sum = 0;
    for (int i = 0; i < p.vertexCount; ++i)
        sum += p.vertices[i].z;
    return p.vertexCount > 0 ? sum / static_cast<float>(p.vertexCount) : 0;
}

// Grows the array when it is full: the first entry allocates 1024, the 1025th grows it to 2048. On
// failure the sort pointer and capacity stay unchanged, and DrawSorted still frees the array.
bool AddSorted(int32_t* count, uint8_t kind, void* pointer, float key)
{
    if (*count == M().sortCapacity) {
        const int32_t capacity = M().sortCapacity + kRenderSortGrowth;
        void* grown = veHeap_Realloc(M().sort, sizeof(veRenderSortEntry) * static_cast<size_t>(capacity));
        if (!grown)
            return false;
        M().sort = static_cast<veRenderSortEntry*>(grown);
        M().sortCapacity = capacity;
    }
    M().sort[(*count)++] = veRenderSortEntry{kind, pointer, key};
    return true;
}

void DrawSorted(const veCamera& camera, int32_t start, int32_t end)
{
    // Polygons without the sorted flag are drawn first, leaf by leaf from the far end, so
    // everything in the sorted pass lands on top of them.
    for (int32_t i = end - 1; i >= start; --i) {
        const veRenderEntry& e = M().entries[i];
        if (e.kind != veRenderKind_LeafPolys)
            continue;
        for (veUserPoly* p = static_cast<veUserPoly*>(e.pointer); p; p = p->older)
            if (!(p->renderFlags & veUserRender_Sorted))
                veUserPoly_Render(p);
    }
    int32_t n = 0;
    bool ok = true;
    for (int32_t i = end - 1; i >= start && ok; --i) {
        const veRenderEntry& e = M().entries[i];
        if (e.kind == veRenderKind_Face) {
            const veRenderDeferred* slot = static_cast<const veRenderDeferred*>(e.pointer);
            ok = AddSorted(&n, e.kind, e.pointer, MeanScreenDepth(slot->vertices, slot->count));
            continue;
        }
        for (veUserPoly* p = static_cast<veUserPoly*>(e.pointer); p && ok; p = p->older) {
            if (e.kind == veRenderKind_ActorPolys)
                ok = AddSorted(&n, e.kind, p, MeanDirectDepth(*p));
            else if (p->renderFlags & veUserRender_Sorted)
                ok = AddSorted(&n, e.kind, p, MeanPolyDepth(*p, camera));
        }
    }
    // If the array could not grow, the whole sorted pass is skipped for this view rather than
    // drawn in part.
    if (ok) {
        // A larger key is farther away and comes first. Entries with equal keys have no guaranteed
        // order, since std::sort is not stable.
        std::sort(M().sort, M().sort + n,
                  [](const veRenderSortEntry& a, const veRenderSortEntry& b) { return a.key > b.key; });
        for (int32_t i = 0; i < n; ++i) {
            const veRenderSortEntry& s = M().sort[i];
            if (s.kind == veRenderKind_Face)
                DrawDeferred(*static_cast<veRenderDeferred*>(s.pointer));
            else if (s.kind == veRenderKind_LeafPolys)
                veUserPoly_Render(static_cast<veUserPoly*>(s.pointer));
            else
                veUserPoly_RenderDirect(static_cast<veUserPoly*>(s.pointer));
        }
    }
    veHeap_Free(M().sort);
    // Pointer and capacity are reset together, so the next AddSorted allocates afresh instead of
    // writing to freed memory.
    M().sort = nullptr;
    M().sortCapacity = 0;
}

} // namespace

void veRender_BeginList()
{
    const int d = M().depth;
    // A mirror view appends after the outer view's pending entries: if the outer view holds 300,
    // depth 1 starts at 300 and leaves those untouched.
    M().entryStart[d] = d == 0 ? 0 : M().entryCount;
    M().slotStart[d] = d == 0 ? 0 : M().slotCount;
    M().entryCount = M().entryStart[d];
    M().slotCount = M().slotStart[d];
}

int veRender_Push(uint8_t kind, void* pointer)
{
    if (M().entryCount >= kRenderListEntries)
        return 0;
    M().entries[M().entryCount++] = veRenderEntry{kind, pointer};
    return 1;
}

void veRender_DeferFace(int32_t face, const DriverVertex* vertices, int count)
{
    // List space is checked before a slot is taken, so the push below cannot fail and strand a
    // slot.
    if (count > kRenderDeferredVertices || M().slotCount >= kRenderDeferredSlots ||
        M().entryCount >= kRenderListEntries)
        return;
    veRenderDeferred& slot = M().slots[M().slotCount++];
    slot.kind = 0;
    slot.face = face;
    slot.count = count;
    for (int i = 0; i < count; ++i)
        slot.vertices[i] = vertices[i];
    veRender_Push(veRenderKind_Face, &slot);
}

void veRender_Flush(const veCamera& camera)
{
    const int d = M().depth;
    const int32_t start = M().entryStart[d], end = M().entryCount;
    bool sorted = false;
    for (int32_t i = start; i < end && !sorted; ++i)
        sorted = HasSorted(M().entries[i]);
    if (sorted) {
        DrawSorted(camera, start, end);
        FreeActorChains(start, end);
    } else {
        // The walk pushed near to far: the list read backwards is far to near.
        for (int32_t i = end - 1; i >= start; --i) {
            const veRenderEntry& e = M().entries[i];
            if (e.kind == veRenderKind_Face)
                DrawDeferred(*static_cast<veRenderDeferred*>(e.pointer));
            else if (e.kind == veRenderKind_LeafPolys)
                veUserPoly_RenderList(static_cast<veUserPoly*>(e.pointer));
        }
    }
    // Hands the space back to the outer depth, whose own entries end exactly here.
    M().entryCount = start;
    M().slotCount = M().slotStart[d];
}

void veRender_AbandonList()
{
    const int d = M().depth;
    FreeActorChains(M().entryStart[d], M().entryCount);
    M().entryCount = M().entryStart[d];
    M().slotCount = M().slotStart[d];
}

int veWorld_QueueActorPolys(veWorld* world, veUserPoly* chain)
{
    if (!chain)
        return 0;
    // The chain is freed on refusal too, so the caller must not touch a chain after passing it in,
    // whatever the result.
    if (!M().inRender || world != M().world || !veRender_Push(veRenderKind_ActorPolys, chain)) {
        veUserPoly_FreeChain(chain);
        return 0;
    }
    return 1;
}
