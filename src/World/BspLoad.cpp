#include "World/Bsp.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Reader.h"
#include "Vfs/Vfs.h"

#include <cstdio>
#include <cstring>

namespace {
const char* const kModule = "World\\Vbspfile";
const char* const kWorldModule = "World\\World";

constexpr int kLineSize = 200;

// The element sizes of chunk types 0-23; type 24 is text.
constexpr int32_t kElementSizes[kVbspChunkTypes] = {
    28, 80, 44, 12, 60, 4, 8, 8, 8, 16, 20, 36, 4, 4, 12, 12, 1, 64, 52, 1, 1, 1, 44, 768, 0,
};

// Where each array chunk lands in veBspData.
struct ArraySlot {
    void** data;
    int32_t* count;
};

ArraySlot SlotOf(veBspData* b, int32_t type)
{
    switch (type) {
    case veVbsp_Models: return {reinterpret_cast<void**>(&b->models), &b->modelCount};
    case veVbsp_Nodes: return {reinterpret_cast<void**>(&b->nodes), &b->nodeCount};
    case veVbsp_Kept3: return {reinterpret_cast<void**>(&b->kept3), &b->kept3Count};
    case veVbsp_Leaves: return {reinterpret_cast<void**>(&b->leaves), &b->leafCount};
    case veVbsp_ClusterVisOffsets: return {reinterpret_cast<void**>(&b->clusterVisOffsets), &b->clusterCount};
    case veVbsp_Areas: return {reinterpret_cast<void**>(&b->areas), &b->areaCount};
    case veVbsp_AreaPortals: return {reinterpret_cast<void**>(&b->areaPortals), &b->areaPortalCount};
    case veVbsp_LeafSides: return {reinterpret_cast<void**>(&b->leafSides), &b->leafSideCount};
    case veVbsp_Kept9: return {reinterpret_cast<void**>(&b->kept9), &b->kept9Count};
    case veVbsp_Planes: return {reinterpret_cast<void**>(&b->planes), &b->planeCount};
    case veVbsp_Faces: return {reinterpret_cast<void**>(&b->faces), &b->faceCount};
    case veVbsp_LeafFaces: return {reinterpret_cast<void**>(&b->leafFaces), &b->leafFaceCount};
    case veVbsp_FaceVertexIndices: return {reinterpret_cast<void**>(&b->faceVertexIndices), &b->faceVertexIndexCount};
    case veVbsp_Vertices: return {reinterpret_cast<void**>(&b->vertices), &b->vertexCount};
    case veVbsp_FaceVertexColors: return {reinterpret_cast<void**>(&b->faceVertexColors), &b->faceVertexColorCount};
    case veVbsp_EntityData: return {reinterpret_cast<void**>(&b->entityData), &b->entityDataSize};
    case veVbsp_TexInfos: return {reinterpret_cast<void**>(&b->texInfos), &b->texInfoCount};
    case veVbsp_Textures: return {reinterpret_cast<void**>(&b->textures), &b->textureCount};
    case veVbsp_TexturePixels: return {reinterpret_cast<void**>(&b->texturePixels), &b->texturePixelSize};
    case veVbsp_LightmapData: return {reinterpret_cast<void**>(&b->lightmapData), &b->lightmapDataSize};
    case veVbsp_VisData: return {reinterpret_cast<void**>(&b->visData), &b->visDataSize};
    case veVbsp_Palettes: return {reinterpret_cast<void**>(&b->palettes), &b->paletteCount};
    default: return {nullptr, nullptr};
    }
}

// Bytes left between the file's position and its end; 0 when the file
// cannot tell (then no count but 0 fits).
uint64_t BytesLeft(veVFile* file)
{
    uint32_t pos = 0, size = 0;
    if (!veVfs_Tell(file, &pos) || !veVfs_Size(file, &size) || pos > size)
        return 0;
    return size - pos;
}

void DestroyMotion(const veBspData* bsp, veMotion** m)
{
    if (*m && bsp->motion.Destroy)
        bsp->motion.Destroy(m);
    *m = nullptr;
}

int ReadLine(veVFile* file, char* line)
{
    line[0] = 0;
    if (!veVfs_GetS(file, kLineSize, line))
        return 0;
    line[kLineSize - 1] = 0;
    return 1;
}

// A word and an integer ("%s %i") whose word must be the given one.
int ReadKeyLine(veVFile* file, const char* word, int* value)
{
    char line[kLineSize];
    char got[kLineSize];
    if (!ReadLine(file, line)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    if (std::sscanf(line, "%199s %i", got, value) != 2 || std::strcmp(got, word) != 0) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    return 1;
}
} // namespace

veMotion* veVbsp_GetModelMotion(const veBspData* bsp, int index)
{
    if (!bsp || !bsp->modelMotions || index < 0 || index >= bsp->modelMotionCount)
        return nullptr;
    return bsp->modelMotions[index];
}

int32_t veVbsp_ElementSize(int32_t type)
{
    return type >= 0 && type < kVbspChunkTypes ? kElementSizes[type] : -1;
}

int veVbsp_LoadMotions(veVFile* file, veBspData* bsp)
{
    // Motions name models by number, so the models must be known first.
    if (!(bsp->chunksSeen & (1u << veVbsp_Models)) || bsp->modelCount <= 0) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    char line[kLineSize];
    char first[kLineSize], second[kLineSize], extra[kLineSize];
    if (!ReadLine(file, line)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    if (std::sscanf(line, "%199s %199s %199s", first, second, extra) != 2) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    if (std::strcmp(first, "Vestrel_Motion_File") != 0) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    int count = 0;
    if (!ReadKeyLine(file, "NumMotions", &count) || count < 0) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    if (count > 0 && !bsp->motion.Read) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    bsp->modelMotions = static_cast<veMotion**>(veHeap_AllocateClear(sizeof(veMotion*) * static_cast<size_t>(bsp->modelCount)));
    if (!bsp->modelMotions) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    bsp->modelMotionCount = bsp->modelCount;
    for (int i = 0; i < count; ++i) {
        int model = -1;
        if (!ReadKeyLine(file, "ModelNum", &model) || model < 0 || model >= bsp->modelCount) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        veMotion* motion = bsp->motion.Read(file);
        if (!motion) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        // A second motion for the same model replaces the first.
        DestroyMotion(bsp, &bsp->modelMotions[model]);
        bsp->modelMotions[model] = motion;
    }
    return 1;
}

int veVbsp_LoadChunk(veVFile* file, veBspData* bsp, veVbspChunk* chunkOut)
{
    uint8_t raw[sizeof(veVbspChunk)];
    if (!veVfs_Read(file, sizeof(raw), raw))
        return 0;
    veReader r(raw, sizeof(raw));
    veVbspChunk c;
    c.type = r.i32();
    c.elementSize = r.i32();
    c.count = r.i32();
    if (chunkOut)
        *chunkOut = c;
    if (c.type == kVbspEndChunk)
        return 1;
    if (c.type < 0 || c.type >= kVbspChunkTypes)
        return 0;
    if (c.type != veVbsp_Motions && c.elementSize != kElementSizes[c.type]) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // Each chunk type once: a second array would silently replace the first.
    const uint32_t bit = 1u << c.type;
    if (bsp->chunksSeen & bit) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    bsp->chunksSeen |= bit;

    if (c.type == veVbsp_Motions) {
        if (!veVbsp_LoadMotions(file, bsp)) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        return 1;
    }
    if (c.type == veVbsp_Header || c.type == veVbsp_Sky) {
        // One element exactly; any other count would leave the stream
        // out of step with the chunk's bytes.
        uint8_t record[sizeof(veVbspHeader) + sizeof(veVbspSky)];
        const uint32_t size = static_cast<uint32_t>(kElementSizes[c.type]);
        if (c.count != 1 || !veVfs_Read(file, size, record)) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        if (c.type == veVbsp_Sky) {
            std::memcpy(&bsp->sky, record, sizeof(veVbspSky));
            return 1;
        }
        std::memcpy(&bsp->header, record, sizeof(veVbspHeader));
        if (std::memchr(bsp->header.tag, 0, sizeof(bsp->header.tag)) == nullptr || std::strcmp(bsp->header.tag, "VBSP") != 0) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        if (bsp->header.version != kVbspVersion) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        return 1;
    }

    ArraySlot slot = SlotOf(bsp, c.type);
    if (c.count < 0 || static_cast<uint64_t>(c.count) * static_cast<uint64_t>(c.elementSize) > BytesLeft(file)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    *slot.count = c.count;
    if (c.count == 0)
        return 1;
    const uint32_t bytes = static_cast<uint32_t>(c.count) * static_cast<uint32_t>(c.elementSize);
    void* data = veHeap_Allocate(bytes);
    if (!data) {
        *slot.count = 0;
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    *slot.data = data;
    if (!veVfs_Read(file, bytes, data)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    if (c.type == veVbsp_Models)
        for (int32_t i = 0; i < c.count; ++i)
            bsp->models[i].reserved = 0;
    return 1;
}

int veVbsp_LoadAll(veVFile* file, veBspData* bsp)
{
    for (;;) {
        veVbspChunk c{};
        if (!veVbsp_LoadChunk(file, bsp, &c)) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        if (c.type == kVbspEndChunk)
            return 1;
    }
}

void veVbsp_Release(veBspData* bsp)
{
    if (!bsp)
        return;
    if (bsp->modelMotions) {
        for (int32_t i = 0; i < bsp->modelMotionCount; ++i)
            DestroyMotion(bsp, &bsp->modelMotions[i]);
        veHeap_Free(bsp->modelMotions);
        bsp->modelMotions = nullptr;
        bsp->modelMotionCount = 0;
    }
    for (int32_t type = 1; type < kVbspChunkTypes; ++type) {
        ArraySlot slot = SlotOf(bsp, type);
        if (!slot.data)
            continue;
        veHeap_Free(*slot.data);
        *slot.data = nullptr;
        *slot.count = 0;
    }
    bsp->chunksSeen = 0;
}

veBspData* veWorld_ReadBsp(veVFile* file, const veMotionEntries* motions)
{
    // A reader whose motions could not be destroyed again would leak them.
    if (motions && (!motions->Read != !motions->Destroy)) {
        VE_ERROR(kWorldModule, nullptr);
        return nullptr;
    }
    veBspData* bsp = static_cast<veBspData*>(veHeap_AllocateClear(sizeof(veBspData)));
    if (!bsp) {
        VE_ERROR(kWorldModule, nullptr);
        return nullptr;
    }
    if (motions)
        bsp->motion = *motions;
    // A level without a sky chunk has no sky textures.
    for (int32_t& t : bsp->sky.textures)
        t = -1;
    if (!file || !veVbsp_LoadAll(file, bsp) || !veVbsp_Validate(bsp)) {
        VE_ERROR(kWorldModule, nullptr);
        veVbsp_Release(bsp);
        veHeap_Free(bsp);
        return nullptr;
    }
    return bsp;
}
