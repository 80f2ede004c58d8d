// The render walk's copy of the level's trees, in the order the walks take
// the nodes.
#include "World/Render.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "World/Bsp.h"
#include "World/Surface.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

const char* const kModule = "World\\World";

constexpr size_t kLine = 64;
constexpr int kMaskedFaces = 32;

size_t RoundUp(size_t bytes) { return (bytes + kLine - 1) & ~(kLine - 1); }

// Numbers the nodes each model's root reaches, in blocks: a block is a node
// and its node children and grandchildren, numbered level by level, front
// first; the nodes below a block start blocks of their own, taken depth
// first with the front ones first. A node already numbered (a subtree two
// roots share) keeps its number. Returns how many were numbered. stack holds
// a node count of entries: the reader lets no node be named twice as a
// child, so no node is pushed twice.
int32_t NumberNodes(const veBspData* b, int32_t* walkIndex, int32_t* stack, uint8_t* heads)
{
    int32_t count = 0;
    for (int32_t m = 0; m < b->modelCount; ++m) {
        const int32_t root = b->models[m].rootNode;
        if (root < 0 || root >= b->nodeCount || walkIndex[root] >= 0)
            continue;
        int32_t top = 0;
        stack[top++] = root;
        while (top > 0) {
            const int32_t head = stack[--top];
            if (walkIndex[head] >= 0)
                continue;
            int32_t block[kWalkBlockNodes];
            int levelStart = 0, levelEnd = 1, filled = 1;
            block[0] = head;
            heads[count] = 1;
            walkIndex[head] = count++;
            for (int level = 1; level < kWalkBlockLevels; ++level) {
                for (int i = levelStart; i < levelEnd; ++i)
                    for (const int32_t child : b->nodes[block[i]].children)
                        if (child >= 0 && walkIndex[child] < 0) {
                            heads[count] = 0;
                            walkIndex[child] = count++;
                            block[filled++] = child;
                        }
                levelStart = levelEnd;
                levelEnd = filled;
            }
            // The next blocks, the front-most on top.
            for (int i = levelEnd - 1; i >= levelStart; --i)
                for (int side = 1; side >= 0; --side) {
                    const int32_t child = b->nodes[block[i]].children[side];
                    if (child >= 0 && walkIndex[child] < 0 && top < b->nodeCount)
                        stack[top++] = child;
                }
        }
    }
    return count;
}

uint32_t BackFaces(const veBspData* b, const veVbspNode& n)
{
    uint32_t mask = 0;
    for (int32_t i = 0; i < n.faceCount && i < kMaskedFaces; ++i)
        if (b->faces[n.firstFace + i].side != 0)
            mask |= 1u << i;
    return mask;
}

bool HasNaN(const veExtBox& box)
{
    return std::isnan(box.Min.x) || std::isnan(box.Min.y) || std::isnan(box.Min.z) || std::isnan(box.Max.x) ||
           std::isnan(box.Max.y) || std::isnan(box.Max.z);
}

void Grow(veExtBox* into, const veExtBox& box)
{
    into->Min = veVec3{std::fmin(into->Min.x, box.Min.x), std::fmin(into->Min.y, box.Min.y), std::fmin(into->Min.z, box.Min.z)};
    into->Max = veVec3{std::fmax(into->Max.x, box.Max.x), std::fmax(into->Max.y, box.Max.y), std::fmax(into->Max.z, box.Max.z)};
}

// Children come after their parents in walk order: from the last walk node
// back to the first, every child's box is complete before its parent's.
void FillBounds(const veBspData* b, const veWalkNode* walk, int32_t count, veExtBox* faceBoxes, veExtBox* bounds)
{
    for (int32_t f = 0; f < b->faceCount; ++f)
        faceBoxes[f] = b->surfaces[f].box;
    const veExtBox empty{veVec3{INFINITY, INFINITY, INFINITY}, veVec3{-INFINITY, -INFINITY, -INFINITY}};
    const veExtBox everything{veVec3{-INFINITY, -INFINITY, -INFINITY}, veVec3{INFINITY, INFINITY, INFINITY}};
    for (int32_t w = count - 1; w >= 0; --w) {
        const veWalkNode& n = walk[w];
        veExtBox box = empty;
        bool unbounded = false;
        for (int32_t i = 0; i < n.faceCount && !unbounded; ++i) {
            const veExtBox& face = faceBoxes[n.firstFace + i];
            unbounded = HasNaN(face);
            Grow(&box, face);
        }
        for (int32_t child : n.children)
            if (child >= 0 && !unbounded) {
                unbounded = HasNaN(bounds[child]);
                Grow(&box, bounds[child]);
            }
        bounds[w] = unbounded ? everything : box;
    }
}

} // namespace

void veRender_FreeTree(veBspData* b)
{
    if (!b)
        return;
    veHeap_Free(b->walkBlock);
    b->walkBlock = nullptr;
    b->walkNodes = nullptr;
    b->walkIndex = nullptr;
    b->walkVisFrames = nullptr;
    b->walkBounds = nullptr;
    b->faceBoxes = nullptr;
    b->leafPolyBits = nullptr;
    b->drawVertices = nullptr;
    b->walkNodeCount = 0;
}

int veRender_BuildTree(veBspData* b)
{
    if (!b) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    veRender_FreeTree(b);
    const size_t nodes = static_cast<size_t>(b->nodeCount > 0 ? b->nodeCount : 0);
    const size_t faces = static_cast<size_t>(b->faceCount > 0 ? b->faceCount : 0);
    const size_t entries = static_cast<size_t>(b->faceVertexIndexCount > 0 ? b->faceVertexIndexCount : 0);
    const size_t leafWords = (static_cast<size_t>(b->leafCount > 0 ? b->leafCount : 0) + 63) / 64;
    const bool lit = b->surfaces != nullptr;
    const bool drawn = b->surfaceVertices != nullptr;
    // One allocation, each table on a line boundary: the walk nodes, the
    // draw vertices, the stamps, the index, the numbering's stack, the light
    // marking's boxes, the numbering's marks of the first nodes of blocks and
    // the leaf bits.
    const size_t sizes[] = {nodes * sizeof(veWalkNode), drawn ? entries * sizeof(veDrawVertex) : 0,
                            nodes * sizeof(int32_t),    nodes * sizeof(int32_t),
                            nodes * sizeof(int32_t),    lit ? nodes * sizeof(veExtBox) : 0,
                            lit ? faces * sizeof(veExtBox) : 0, nodes,
                            leafWords * sizeof(uint64_t)};
    size_t total = kLine;
    for (size_t size : sizes)
        total += RoundUp(size);
    uint8_t* block = static_cast<uint8_t*>(veHeap_Allocate(total));
    if (!block) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kLine - 1) & ~uintptr_t{kLine - 1};
    uint8_t* at = block + (start - reinterpret_cast<uintptr_t>(block));
    uint8_t* tables[std::size(sizes)];
    for (size_t i = 0; i < std::size(sizes); ++i) {
        tables[i] = sizes[i] ? at : nullptr;
        at += RoundUp(sizes[i]);
    }
    veWalkNode* walk = reinterpret_cast<veWalkNode*>(tables[0]);
    veDrawVertex* draw = reinterpret_cast<veDrawVertex*>(tables[1]);
    int32_t* frames = reinterpret_cast<int32_t*>(tables[2]);
    int32_t* index = reinterpret_cast<int32_t*>(tables[3]);
    int32_t* stack = reinterpret_cast<int32_t*>(tables[4]);
    veExtBox* bounds = reinterpret_cast<veExtBox*>(tables[5]);
    veExtBox* faceBoxes = reinterpret_cast<veExtBox*>(tables[6]);
    uint8_t* heads = tables[7];
    uint64_t* leafBits = reinterpret_cast<uint64_t*>(tables[8]);
    for (size_t i = 0; i < leafWords; ++i)
        leafBits[i] = 0;
    for (int32_t leaf = 0; b->leafInfos && leaf < b->leafCount; ++leaf)
        if (b->leafInfos[leaf].userPolys)
            leafBits[leaf / 64] |= uint64_t{1} << (leaf % 64);
    for (size_t i = 0; i < nodes; ++i)
        index[i] = -1;
    const int32_t count = NumberNodes(b, index, stack, heads);
    bool linked = true;
    for (int32_t node = 0; node < b->nodeCount && linked; ++node) {
        const int32_t w = index[node];
        if (w < 0)
            continue;
        const veVbspNode& n = b->nodes[node];
        const veVbspPlane& p = b->planes[n.plane];
        veWalkNode& out = walk[w];
        out.blockHeads = 0;
        out.boxMin = n.boxMin;
        out.boxMax = n.boxMax;
        out.normal = p.normal;
        out.distance = p.distance;
        for (int side = 0; side < 2; ++side) {
            const int32_t child = n.children[side];
            out.children[side] = child >= 0 ? index[child] : child;
            if (child >= 0 && index[child] >= 0 && heads[index[child]])
                out.blockHeads |= static_cast<uint8_t>(1u << side);
            // A numbered node's child is numbered with it; -1 here would read as leaf 0.
            linked = linked && (child < 0 || index[child] >= 0);
        }
        out.firstFace = n.firstFace;
        out.faceCount = n.faceCount;
        out.backFaces = BackFaces(b, n);
        out.planeType = p.type >= 0 && p.type <= 2 ? static_cast<uint8_t>(p.type) : 3;
        out.unused[0] = out.unused[1] = 0;
        frames[w] = b->nodeVisFrames ? b->nodeVisFrames[node] : 0;
    }
    if (!linked) {
        veHeap_Free(block);
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    if (lit)
        FillBounds(b, walk, count, faceBoxes, bounds);
    for (int32_t e = 0; drawn && e < b->faceVertexIndexCount; ++e) {
        const veSurfaceVertex& sv = b->surfaceVertices[e];
        draw[e] = veDrawVertex{b->vertices[b->faceVertexIndices[e]], sv.u, sv.v, sv.r, sv.g, sv.b};
    }
    b->walkBlock = block;
    b->walkBounds = bounds;
    b->faceBoxes = faceBoxes;
    b->leafPolyBits = leafBits;
    b->drawVertices = draw;
    b->walkNodes = walk;
    b->walkNodeCount = count;
    b->walkIndex = index;
    b->walkVisFrames = frames;
    return 1;
}

int veRender_PrepareTree(veBspData* b)
{
    if (b && b->walkBlock && (b->walkBounds || !b->surfaces) && (b->drawVertices || !b->surfaceVertices))
        return 1;
    return veRender_BuildTree(b);
}
