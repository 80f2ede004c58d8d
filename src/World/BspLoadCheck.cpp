// Checks of a loaded level: every offset, count and index the arrays hold is
// tested against the table it addresses, so that the world and its modules
// index the arrays without checks of their own. One pass over each array.
#include "World/Bsp.h"

#include "Base/Error.h"
#include "Base/Heap.h"

#include <cstring>

namespace {
const char* const kModule = "World\\Vbspfile";

constexpr int kMaxLightStyle = 23;
constexpr int64_t kMaxTextureSide = 4096;

// first..first+count-1 lies within a table of size entries (an empty range
// anywhere from 0 to size is fine).
bool RangeFits(int64_t first, int64_t count, int64_t size)
{
    return first >= 0 && count >= 0 && first <= size && count <= size - first;
}

bool IndexFits(int64_t index, int64_t size) { return index >= 0 && index < size; }

// Area numbers index the 256 x 256 area matrix and the area table; 0 is
// "no area" and needs no entry.
bool AreaFits(int64_t area, int64_t areaCount) { return area == 0 || (area > 0 && area < areaCount); }

// A child or root: node c >= 0, or leaf -1-c.
bool ChildFits(int64_t child, const veBspData* b)
{
    return child >= 0 ? child < b->nodeCount : (-1 - child) < b->leafCount;
}

int Fail(int line)
{
    veError_Add(kModule, line, nullptr);
    return 0;
}

#define VBSP_FAIL() return Fail(__LINE__)

int StyleCount(const veVbspFace& f, bool* ok)
{
    int n = 0;
    *ok = true;
    while (n < kFaceStyles && f.styles[n] != kFaceStyleEnd) {
        if (f.styles[n] > kMaxLightStyle)
            *ok = false;
        ++n;
    }
    return n;
}

// Every node is reached from at most one model root, once: no cycles and no
// shared subtrees, so tree walks end and each node has one parent.
int CheckTrees(const veBspData* b)
{
    if (b->nodeCount == 0)
        return 1;
    uint8_t* seen = static_cast<uint8_t*>(veHeap_AllocateClear(static_cast<size_t>(b->nodeCount)));
    int32_t* stack = static_cast<int32_t*>(veHeap_Allocate(sizeof(int32_t) * static_cast<size_t>(b->nodeCount)));
    int ok = seen && stack;
    for (int32_t m = 0; ok && m < b->modelCount; ++m) {
        int32_t root = b->models[m].rootNode;
        if (root < 0)
            continue;
        int32_t depth = 0;
        stack[depth++] = root;
        while (ok && depth > 0) {
            int32_t n = stack[--depth];
            if (seen[n]) {
                ok = 0;
                break;
            }
            seen[n] = 1;
            for (int32_t child : b->nodes[n].children) {
                if (child < 0)
                    continue;
                if (seen[child] || depth >= b->nodeCount) {
                    ok = 0;
                    break;
                }
                stack[depth++] = child;
            }
        }
    }
    veHeap_Free(seen);
    veHeap_Free(stack);
    return ok;
}
} // namespace

int veVbsp_Validate(const veBspData* b)
{
    if (b->modelCount > kMaxBspModels || b->areaCount > kMaxAreas)
        VBSP_FAIL();

    // Model 0's cluster count is the bit length of every visibility row.
    const int64_t rowBits = b->modelCount > 0 ? b->models[0].clusterCount : 0;
    if (rowBits < 0 || rowBits > b->clusterCount)
        VBSP_FAIL();
    const int64_t rowBytes = (rowBits + 7) / 8;

    for (int32_t i = 0; i < b->modelCount; ++i) {
        const veVbspModel& m = b->models[i];
        if (!ChildFits(m.rootNode, b) || !RangeFits(m.firstLeaf, m.leafCount, b->leafCount))
            VBSP_FAIL();
        if (!AreaFits(m.areaA, b->areaCount) || !AreaFits(m.areaB, b->areaCount))
            VBSP_FAIL();
    }
    for (int32_t i = 0; i < b->nodeCount; ++i) {
        const veVbspNode& n = b->nodes[i];
        if (!ChildFits(n.children[0], b) || !ChildFits(n.children[1], b))
            VBSP_FAIL();
        if (!IndexFits(n.plane, b->planeCount) || !RangeFits(n.firstFace, n.faceCount, b->faceCount))
            VBSP_FAIL();
    }
    if (!CheckTrees(b))
        VBSP_FAIL();

    for (int32_t i = 0; i < b->leafCount; ++i) {
        const veVbspLeaf& l = b->leaves[i];
        if (!RangeFits(l.firstLeafFace, l.leafFaceCount, b->leafFaceCount))
            VBSP_FAIL();
        if (!RangeFits(l.firstLeafSide, l.leafSideCount, b->leafSideCount))
            VBSP_FAIL();
        if (l.cluster != -1 && !IndexFits(l.cluster, rowBits))
            VBSP_FAIL();
        if (!AreaFits(l.area, b->areaCount))
            VBSP_FAIL();
    }
    for (int32_t i = 0; i < b->clusterCount; ++i) {
        const int64_t off = b->clusterVisOffsets[i];
        if (off != -1 && !RangeFits(off, rowBytes, b->visDataSize))
            VBSP_FAIL();
    }
    for (int32_t i = 0; i < b->areaCount; ++i)
        if (!RangeFits(b->areas[i].firstPortal, b->areas[i].portalCount, b->areaPortalCount))
            VBSP_FAIL();
    for (int32_t i = 0; i < b->areaPortalCount; ++i) {
        const veVbspAreaPortal& p = b->areaPortals[i];
        if (!IndexFits(p.model, b->modelCount) || !AreaFits(p.otherArea, b->areaCount))
            VBSP_FAIL();
    }
    for (int32_t i = 0; i < b->leafSideCount; ++i)
        if (!IndexFits(b->leafSides[i].plane, b->planeCount))
            VBSP_FAIL();
    for (int32_t i = 0; i < b->leafFaceCount; ++i)
        if (!IndexFits(b->leafFaces[i], b->faceCount))
            VBSP_FAIL();
    for (int32_t i = 0; i < b->faceVertexIndexCount; ++i)
        if (!IndexFits(b->faceVertexIndices[i], b->vertexCount))
            VBSP_FAIL();

    for (int32_t i = 0; i < b->faceCount; ++i) {
        const veVbspFace& f = b->faces[i];
        if (!RangeFits(f.firstIndex, f.vertexCount, b->faceVertexIndexCount))
            VBSP_FAIL();
        if (!IndexFits(f.plane, b->planeCount) || !IndexFits(f.texInfo, b->texInfoCount))
            VBSP_FAIL();
        if ((b->texInfos[f.texInfo].flags & (veTexInfo_VertexColors | veTexInfo_VertexColors2)) &&
            !RangeFits(f.firstIndex, f.vertexCount, b->faceVertexColorCount))
            VBSP_FAIL();
        bool stylesOk = true;
        const int styles = StyleCount(f, &stylesOk);
        if (!stylesOk)
            VBSP_FAIL();
        if (f.lightmapOffset == -1)
            continue;
        // The light layers fill the static 36 x 36 texel buffers of the
        // lighting; the data starts one byte after the offset.
        if (f.lightmapWidth < 0 || f.lightmapWidth > kMaxLightmapSide || f.lightmapHeight < 0 || f.lightmapHeight > kMaxLightmapSide)
            VBSP_FAIL();
        const int64_t bytes = 1 + int64_t{f.lightmapWidth} * f.lightmapHeight * 3 * styles;
        if (!RangeFits(f.lightmapOffset, bytes, b->lightmapDataSize))
            VBSP_FAIL();
    }

    for (int32_t i = 0; i < b->texInfoCount; ++i)
        if (!IndexFits(b->texInfos[i].texture, b->textureCount))
            VBSP_FAIL();
    for (int32_t i = 0; i < b->textureCount; ++i) {
        const veVbspTexture& t = b->textures[i];
        if (!std::memchr(t.name, 0, sizeof(t.name)))
            VBSP_FAIL();
        if (t.width < 1 || t.height < 1 || t.width > kMaxTextureSide || t.height > kMaxTextureSide)
            VBSP_FAIL();
        if (!IndexFits(t.pixelOffset, b->texturePixelSize) || !IndexFits(t.palette, b->paletteCount))
            VBSP_FAIL();
        const int64_t texel = b->texturePixels[t.pixelOffset] == kTexturePixelsArgb ? 4 : 3;
        if (!RangeFits(t.pixelOffset, 1 + int64_t{t.width} * t.height * texel, b->texturePixelSize))
            VBSP_FAIL();
    }
    for (int32_t t : b->sky.textures)
        if (t != -1 && !IndexFits(t, b->textureCount))
            VBSP_FAIL();
    return 1;
}
