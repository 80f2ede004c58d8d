/*
 * Reads a level file as a run of chunks, each a 12-byte header of three integers followed by its
 * data, into one veBspData. veWorld_ReadBsp allocates that record and has veVbsp_LoadAll call
 * veVbsp_LoadChunk until the end chunk or a failure, then checks the references between the
 * arrays. Every loader writes straight into the shared record, so whatever a failed load leaves
 * behind is reachable from there and veVbsp_Release can free it. Chunk order matters for motions,
 * which need the models already read. Failures are reported at each level on the way out, the
 * innermost cause first.
 */
#include "World/Bsp.h"
#include "World/World.h"
#include "World/WorldRecord.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Reader.h"
#include "Base/Text.h"
#include "Vfs/Vfs.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
// Chunk-level reports go out under the first name, the verdict of veWorld_ReadBsp on the whole
// file under the second.
const char* const kModule = kVbspSource;
const char* const kWorldModule = kWorldSource;

// The "%199s" fields in the scans below are this size less one for the terminator. Change them
// together, or a long word would overrun its buffer.
constexpr int kLineSize = 200;
// Array chunks whose elements are checked are read in blocks of about this
// size, each checked while it is still in the first-level cache (half of it,
// so that the copy's source lines do not push the block out); the others are
// read in one piece, which lets the copy run at its large-block speed.
constexpr uint32_t kBlockBytes = 16 * 1024;

// The element sizes of chunk types 0-23; type 24 is text.
constexpr int32_t kElementSizes[kVbspChunkTypes] = {
    28, 80, 44, 12, 60, 4, 8, 8, 8, 16, 20, 36, 4, 4, 12, 12, 1, 64, 52, 1, 1, 1, 44, 768, 0,
};

// Where each array chunk lands in veBspData.
struct ArraySlot {
    void** data;
    int32_t* count;
};

// Lets loading and freeing treat all array chunks alike. Header, sky and motions have no array
// here and get two null pointers, so a caller that walks all types must test for that. For chunks
// of one-byte elements the count is also the size in bytes. A new array type needs a case here, or
// it is neither stored nor freed.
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

// Used for messages, so a position that cannot be told simply becomes 0.
uint32_t Position(veVFile* file)
{
    uint32_t pos = 0;
    return veVfs_Tell(file, &pos) ? pos : 0;
}

// A disk read succeeds with whatever part of the bytes it got, so success
// alone does not say the buffer was filled: the position must have moved by
// exactly the count.
bool ReadExact(veVFile* file, uint32_t count, void* buffer)
{
    // With 5 bytes left, a request for 12 may succeed but moves the position by 5, and is refused
    // here.
    uint32_t before = 0, after = 0;
    return veVfs_Tell(file, &before) && veVfs_Read(file, count, buffer) && veVfs_Tell(file, &after) &&
           after - before == count;
}

// A macro so that __LINE__ is the line of the failing check and not one inside veVbsp_Report.
#define VBSP_REPORT(...) veVbsp_Report(__LINE__, __VA_ARGS__)

// Clears the caller's pointer even when there is nothing to destroy, so a second call on the same
// slot does nothing.
void DestroyMotion(const veBspData* bsp, veMotion** m)
{
    if (*m && bsp->motion.Destroy)
        bsp->motion.Destroy(m);
    *m = nullptr;
}

int ReadLine(veVFile* file, char* line)
{
    // Leaves an empty string rather than stale bytes when the read fails.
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
        VBSP_REPORT("motions: line \"%s\" missing", word);
        return 0;
    }
    // Both fields must convert: "NumMotions" alone gives 1 and is refused, as is the right number
    // after the wrong word. The value may already be written when 0 is returned, so callers must
    // go by the result.
    if (std::sscanf(line, "%199s %i", got, value) != 2 || std::strcmp(got, word) != 0) {
        veStr_TrimRight(line);
        VBSP_REPORT("motions: \"%.60s\" where \"%s <number>\" was due", line, word);
        return 0;
    }
    return 1;
}

// Reads an array chunk's elements block by block into data, checking each
// block as it arrives.
int ReadElements(veVFile* file, veBspData* bsp, const veVbspChunk& c, uint8_t* data)
{
    // Expects bsp's slot for this type to point at data already, because the model fix-up and the
    // element checks go through bsp and not through data.
    const uint32_t size = static_cast<uint32_t>(c.elementSize);
    // With 80-byte elements a block holds 16384 / 80 = 204 of them, so 500 elements arrive as 204,
    // 204 and 92. An element as large as a block or larger is read singly, which keeps the
    // division from yielding 0 and the loop from standing still.
    const uint32_t perBlock = !veVbsp_ChecksElements(c.type) ? static_cast<uint32_t>(c.count)
                              : size >= kBlockBytes                 ? 1
                                                                    : kBlockBytes / size;
    for (uint32_t done = 0; done < static_cast<uint32_t>(c.count);) {
        const uint32_t left = static_cast<uint32_t>(c.count) - done;
        const uint32_t n = left < perBlock ? left : perBlock;
        if (!ReadExact(file, n * size, data + static_cast<size_t>(done) * size)) {
            // The number given counts whole blocks finished before this one, not the elements that
            // did arrive in the broken block.
            VBSP_REPORT("%s: cut short after %u of %d elements", veVbsp_ChunkName(c.type), done, c.count);
            return 0;
        }
        if (c.type == veVbsp_Models)
            for (uint32_t i = done; i < done + n; ++i)
                bsp->models[i].reserved = 0;
        // The range passed is just the block read now; elements past done + n are still
        // uninitialized memory.
        if (!veVbsp_CheckElements(bsp, &bsp->checks, c.type, static_cast<int32_t>(done), static_cast<int32_t>(n)))
            return 0;
        done += n;
    }
    return 1;
}
} // namespace

void veVbsp_Report(int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    veError_AddV(kModule, line, " [ERROR_ENG] ", format, args);
    va_end(args);
}

// Null stands for a bad index, a level without motions and a model that has none alike. The motion
// stays owned by bsp and dies with veVbsp_Release.
veMotion* veVbsp_GetModelMotion(const veBspData* bsp, int index)
{
    if (!bsp || !bsp->modelMotions || index < 0 || index >= bsp->modelMotionCount)
        return nullptr;
    return bsp->modelMotions[index];
}

// Gives -1 for a type outside the table and 0 for the text chunk, which has no fixed element size.
int32_t veVbsp_ElementSize(int32_t type)
{
    return type >= 0 && type < kVbspChunkTypes ? kElementSizes[type] : -1;
}

// Parses the text chunk: a two-word first line, a "NumMotions" line, then for each motion a
// "ModelNum" line followed by whatever the motion reader consumes. The reader must stop exactly at
// the next "ModelNum" line. On failure the motions read so far stay in bsp for veVbsp_Release.
int veVbsp_LoadMotions(veVFile* file, veBspData* bsp)
{
    // Motions name models by number, so the models must be known first.
    if (!(bsp->chunksSeen & (1u << veVbsp_Models)) || bsp->modelCount <= 0) {
        VBSP_REPORT("motions: no models read before them");
        return 0;
    }
    char line[kLineSize];
    char first[kLineSize], second[kLineSize], extra[kLineSize];
    if (!ReadLine(file, line)) {
        VBSP_REPORT("motions: first line missing");
        return 0;
    }
    // The third field is there to catch surplus words: two words give 2, three give 3, and an
    // empty line gives a negative result, so anything but 2 is refused.
    if (std::sscanf(line, "%199s %199s %199s", first, second, extra) != 2) {
        veStr_TrimRight(line);
        VBSP_REPORT("motions: first line \"%.60s\" is not two words", line);
        return 0;
    }
    if (std::strcmp(first, "Vestrel_Motion_File") != 0) {
        VBSP_REPORT("motions: first word \"%.60s\", not \"Vestrel_Motion_File\"", first);
        return 0;
    }
    int count = 0;
    if (!ReadKeyLine(file, "NumMotions", &count) || count < 0) {
        VBSP_REPORT("motions: motion count %d", count);
        return 0;
    }
    // A chunk that announces 0 motions is accepted without a reader.
    if (count > 0 && !bsp->motion.Read) {
        VBSP_REPORT("motions: %d motions and no motion reader", count);
        return 0;
    }
    // One slot per model, not per motion, so a lookup by model number is a plain index. It must be
    // cleared: models without a motion stay null, and DestroyMotion looks at the old value of a
    // slot before it is filled.
    bsp->modelMotions = static_cast<veMotion**>(veHeap_AllocateClear(sizeof(veMotion*) * static_cast<size_t>(bsp->modelCount)));
    if (!bsp->modelMotions) {
        VBSP_REPORT("motions: no memory for %d models", bsp->modelCount);
        return 0;
    }
    // Set before any motion is read, so that a release after a failure halfway visits every slot.
    bsp->modelMotionCount = bsp->modelCount;
    for (int i = 0; i < count; ++i) {
        int model = -1;
        if (!ReadKeyLine(file, "ModelNum", &model) || model < 0 || model >= bsp->modelCount) {
            VBSP_REPORT("motions: motion %d names model %d of %d", i, model, bsp->modelCount);
            return 0;
        }
        veMotion* motion = bsp->motion.Read(file);
        if (!motion) {
            VBSP_REPORT("motions: motion %d of model %d not read", i, model);
            return 0;
        }
        // A second motion for the same model replaces the first.
        DestroyMotion(bsp, &bsp->modelMotions[model]);
        bsp->modelMotions[model] = motion;
    }
    return 1;
}

// Returns 1 for a chunk stored or for the end chunk, which the caller tells apart by chunkOut. A
// short header or an unknown type returns 0 without a report; veVbsp_LoadAll words those, as it
// knows the chunk's index and position.
int veVbsp_LoadChunk(veVFile* file, veBspData* bsp, veVbspChunk* chunkOut)
{
    uint8_t raw[sizeof(veVbspChunk)];
    if (!ReadExact(file, sizeof(raw), raw))
        return 0;
    veReader r(raw, sizeof(raw));
    veVbspChunk c;
    c.type = r.i32();
    c.elementSize = r.i32();
    c.count = r.i32();
    if (chunkOut)
        *chunkOut = c;
    // Tested ahead of the range check, so the end marker needs no entry in the size table.
    if (c.type == kVbspEndChunk)
        return 1;
    // Must come before the type is used as a table index and as a shift count below.
    if (c.type < 0 || c.type >= kVbspChunkTypes)
        return 0;
    const char* name = veVbsp_ChunkName(c.type);
    // Motions are exempt because their text sets its own length; the header's size and count go
    // unused for them.
    if (c.type != veVbsp_Motions && c.elementSize != kElementSizes[c.type]) {
        VBSP_REPORT("%s: element size %d, not %d", name, c.elementSize, kElementSizes[c.type]);
        return 0;
    }
    // Each chunk type once: a second array would silently replace the first.
    const uint32_t bit = 1u << c.type;
    if (bsp->chunksSeen & bit) {
        VBSP_REPORT("%s: a second chunk of type %d", name, c.type);
        return 0;
    }
    bsp->chunksSeen |= bit;

    if (c.type == veVbsp_Motions) {
        if (!veVbsp_LoadMotions(file, bsp)) {
            VBSP_REPORT("motions: chunk not loaded");
            return 0;
        }
        return 1;
    }
    if (c.type == veVbsp_Header || c.type == veVbsp_Sky) {
        // One element exactly; any other count would leave the stream
        // out of step with the chunk's bytes.
        uint8_t record[sizeof(veVbspHeader) + sizeof(veVbspSky)];
        // The buffer is as large as both records together, so it holds either one.
        const uint32_t size = static_cast<uint32_t>(kElementSizes[c.type]);
        if (c.count != 1) {
            VBSP_REPORT("%s: %d elements, not 1", name, c.count);
            return 0;
        }
        if (!ReadExact(file, size, record)) {
            VBSP_REPORT("%s: cut short", name);
            return 0;
        }
        if (c.type == veVbsp_Sky) {
            std::memcpy(&bsp->sky, record, sizeof(veVbspSky));
            return 1;
        }
        std::memcpy(&bsp->header, record, sizeof(veVbspHeader));
        // The terminator is looked for inside the tag first, since strcmp would otherwise run on
        // past the field.
        if (std::memchr(bsp->header.tag, 0, sizeof(bsp->header.tag)) == nullptr || std::strcmp(bsp->header.tag, "VBSP") != 0) {
            VBSP_REPORT("header: tag is not \"VBSP\"");
            return 0;
        }
        if (bsp->header.version != kVbspVersion) {
            VBSP_REPORT("header: version %d, not %d", bsp->header.version, kVbspVersion);
            return 0;
        }
        return 1;
    }

    ArraySlot slot = SlotOf(bsp, c.type);
    const uint64_t left = BytesLeft(file);
    // The product is taken in 64 bits: 214748365 elements of 20 bytes make 4294967300, which would
    // wrap to 4 in 32 bits and pass. What passes is at most the bytes left, a 32-bit figure, so
    // the 32-bit product below cannot wrap. It also keeps a false count from causing a huge
    // allocation.
    if (c.count < 0 || static_cast<uint64_t>(c.count) * static_cast<uint64_t>(c.elementSize) > left) {
        VBSP_REPORT("%s: %d elements of %d bytes, %" PRIu64 " bytes left", name, c.count, c.elementSize, left);
        return 0;
    }
    *slot.count = c.count;
    // An empty array keeps a null pointer and a count of 0, and counts as loaded.
    if (c.count == 0)
        return 1;
    const uint32_t bytes = static_cast<uint32_t>(c.count) * static_cast<uint32_t>(c.elementSize);
    void* data = veHeap_Allocate(bytes);
    if (!data) {
        *slot.count = 0;
        VBSP_REPORT("%s: no memory for %u bytes", name, bytes);
        return 0;
    }
    *slot.data = data;
    // The slot owns the memory from here on, so a failed read or check frees nothing itself and
    // leaves that to veVbsp_Release.
    return ReadElements(file, bsp, c, static_cast<uint8_t*>(data));
}

// A file that runs out without an end chunk fails, because the next header cannot be read. Bytes
// after the end chunk are not looked at.
int veVbsp_LoadAll(veVFile* file, veBspData* bsp)
{
    for (int index = 0;; ++index) {
        // Both are taken before the call, which moves the position; afterwards they would no
        // longer describe where the chunk began.
        const uint32_t at = Position(file);
        const uint64_t left = BytesLeft(file);
        // The type starts at -1 so that a header that was never read is not mistaken for a known
        // chunk in the messages below.
        veVbspChunk c{-1, 0, 0};
        if (!veVbsp_LoadChunk(file, bsp, &c)) {
            if (left < sizeof(veVbspChunk))
                VBSP_REPORT("chunk %d at byte %u: header cut short (%" PRIu64 " bytes left)", index, at, left);
            else if (c.type < 0 || c.type >= kVbspChunkTypes)
                VBSP_REPORT("chunk %d at byte %u: unknown type %d", index, at, c.type);
            else
                VBSP_REPORT("chunk %d at byte %u (%s) not loaded", index, at, veVbsp_ChunkName(c.type));
            return 0;
        }
        if (c.type == kVbspEndChunk)
            return 1;
    }
}

// Frees what bsp holds but not bsp itself, which is the caller's to free. It copes with a
// half-loaded record and, since pointers and counts are reset, with a second call.
void veVbsp_Release(veBspData* bsp)
{
    if (!bsp)
        return;
    if (bsp->modelMotions) {
        // Motions go through the stored Destroy entry, so bsp->motion must still be in place here.
        for (int32_t i = 0; i < bsp->modelMotionCount; ++i)
            DestroyMotion(bsp, &bsp->modelMotions[i]);
        veHeap_Free(bsp->modelMotions);
        bsp->modelMotions = nullptr;
        bsp->modelMotionCount = 0;
    }
    for (int32_t type = 1; type < kVbspChunkTypes; ++type) {
        ArraySlot slot = SlotOf(bsp, type);
        // Types without an array, such as sky and motions, are skipped.
        if (!slot.data)
            continue;
        veHeap_Free(*slot.data);
        *slot.data = nullptr;
        *slot.count = 0;
    }
    bsp->chunksSeen = 0;
    veVbsp_FreeChecks(&bsp->checks);
}

// Returns a complete, checked level or null, never a partial one. The caller owns the result and
// gives it up with veVbsp_Release followed by veHeap_Free. Without motion entries a level still
// loads, unless its motions chunk announces at least one motion.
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
    // The order counts: a null file stops the chain at once, and references are checked after all
    // chunks are in, since an array may be named by a chunk that comes before it.
    const int ok = file && veVbsp_LoadAll(file, bsp) && veVbsp_CheckReferences(bsp, &bsp->checks);
    // The check data serves loading alone, so it is dropped on success too and the returned level
    // does not carry it.
    veVbsp_FreeChecks(&bsp->checks);
    if (!ok) {
        VE_ERROR(kWorldModule, file ? " [ERROR_ENG] level file refused" : " [ERROR_ENG] no level file");
        veVbsp_Release(bsp);
        veHeap_Free(bsp);
        return nullptr;
    }
    return bsp;
}
