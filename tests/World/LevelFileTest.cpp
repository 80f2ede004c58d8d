/*
 * Checks that a written level reads back unchanged and that damaged or inconsistent ones are
 * refused. A description is compiled to tables and serialized to bytes, which Load hands to
 * veWorld_ReadBsp as an in-memory file. Faults in the chunk framing are made in the bytes, faults
 * in the contents are made in the tables before they are serialized, and ExpectRefused then looks
 * at both the result and the error log. Motions go through a stub with a global count of live
 * ones, so a loaded level has to be freed before that count is compared with 0.
 */
#include "World/Bsp.h"

#include "Base/Error.h"
#include "Base/ErrorTrailSupport.h"
#include "Base/Heap.h"
#include "Base/Reader.h"
#include "Vfs/Vfs.h"
#include "datakit/LevelMotionStub.h"
#include "datakit/LevelWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace datakit;
using zvtest::ErrorEntry;

namespace {

// Reads a level from memory, or returns null if the reader refuses it. The const_cast only
// satisfies the block's type, as the file is opened read-only. Callers pass temporaries and use
// the result afterwards, so it must not point into the bytes. The caller gives it back with Free.
veBspData* Load(const std::vector<uint8_t>& bytes)
{
    veVfsMemoryBlock block{const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
    // An empty vector may have a null data pointer; this byte supplies a real address for a block
    // of size 0.
    static const uint8_t kEmpty = 0;
    if (bytes.empty())
        block.data = const_cast<uint8_t*>(&kEmpty);
    veVFile* f = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
    EXPECT_NE(f, nullptr);
    if (!f)
        return nullptr;
    veBspData* bsp = veWorld_ReadBsp(f, &kLevelStubMotions);
    veVfs_Close(f);
    return bsp;
}

// Release comes first because it reads the struct to let go of what the level holds, its motions
// among them; only then can the struct's own memory go back to the heap.
void Free(veBspData* bsp)
{
    veVbsp_Release(bsp);
    veHeap_Free(bsp);
}

// A failed load leaves the reader's entry and the world's on top of the log.
void ExpectRefused(const std::vector<uint8_t>& bytes, const std::string& what)
{
    // A marker on top of the log, so that entries from an earlier refusal can't satisfy the checks
    // below. If the load logged nothing, entry 0 would be the marker; if it logged once, entry 1
    // would be.
    veError_Add("marca", 1, nullptr);
    veBspData* bsp = Load(bytes);
    EXPECT_EQ(bsp, nullptr) << what;
    if (bsp) {
        Free(bsp);
        return;
    }
    // rfind with start 0 can match only at the beginning, so this is a test for a prefix.
    EXPECT_EQ(ErrorEntry(0).rfind(" World ", 0), 0u) << what << ": " << ErrorEntry(0);
    EXPECT_EQ(ErrorEntry(1).rfind(" Vbspfile ", 0), 0u) << what << ": " << ErrorEntry(1);
}

// Compares raw bytes, padding included, so T has to be a plain struct or number. The count is
// asserted first, which keeps memcmp inside both arrays; a failure there leaves only this helper,
// and the calling test goes on. Empty tables are not compared, since their pointer may be null.
template <typename T>
void ExpectSameArray(const T* got, int32_t count, const std::vector<T>& want, const char* name)
{
    ASSERT_EQ(count, static_cast<int32_t>(want.size())) << name;
    if (count) {
        EXPECT_EQ(std::memcmp(got, want.data(), want.size() * sizeof(T)), 0) << name;
    }
}

// Writes a chunk as the file has it: three 32-bit numbers, 12 bytes in all, then the data. Size
// times count is not compared with the data's length, so a test can write headers that contradict
// what follows.
std::vector<uint8_t> Chunk(int32_t type, int32_t size, int32_t count, const std::vector<uint8_t>& data = {})
{
    std::vector<uint8_t> out;
    veWriter<std::vector<uint8_t>> w(out);
    w.i32(type);
    w.i32(size);
    w.i32(count);
    w.bytes(data.data(), data.size());
    return out;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The tag sits at byte 0 and the version at byte 8 of 28; the rest stays zero. The tag is copied
// without its terminator.
std::vector<uint8_t> HeaderChunk(int32_t version, const char* tag = "VBSP")
{
    std::vector<uint8_t> data(28, 0);
    std::memcpy(data.data(), tag, std::strlen(tag));
    std::memcpy(data.data() + 8, &version, 4);
    return Chunk(veVbsp_Header, 28, 1, data);
}

std::vector<uint8_t> EndChunk() { return Chunk(kVbspEndChunk, 0, 0); }

// The least a motion can refer to: one model and the leaf it needs. Root -1 stands for leaf 0, by
// -1 - (-1) = 0, so no nodes are required. The leaf's cluster is -1 for none, because 0 would name
// a cluster this file doesn't have.
std::vector<uint8_t> OneModelChunk()
{
    veVbspModel m{};
    m.rootNode = -1;
    std::vector<uint8_t> data(sizeof(m));
    std::memcpy(data.data(), &m, sizeof(m));
    veVbspLeaf l{};
    l.cluster = -1;
    std::vector<uint8_t> leaf(sizeof(l));
    std::memcpy(leaf.data(), &l, sizeof(l));
    return Concat({Chunk(veVbsp_Models, 80, 1, data), Chunk(veVbsp_Leaves, 60, 1, leaf)});
}

// Size and count are 0 because the text's length isn't in the header: the reader finds the end by
// parsing, and the next chunk must start right there.
std::vector<uint8_t> MotionChunk(const std::string& text)
{
    return Chunk(veVbsp_Motions, 0, 0, std::vector<uint8_t>(text.begin(), text.end()));
}

// Walks down from a node to the leaf that holds p. Codes from 0 up are node indices and negative
// ones are leaves, so -1 gives leaf 0 and -3 gives leaf 2. A point exactly on a plane goes to
// children[0]. The nodes must be free of cycles, or the loop would not end.
int LeafAt(const veBspData* b, int code, const veVec3& p)
{
    while (code >= 0) {
        const veVbspNode& n = b->nodes[code];
        const veVbspPlane& pl = b->planes[n.plane];
        float d = pl.normal.x * p.x + pl.normal.y * p.y + pl.normal.z * p.z - pl.distance;
        code = n.children[d >= 0 ? 0 : 1];
    }
    return -1 - code;
}

} // namespace

TEST(LevelFile, WrittenLevelReadsBackTableForTable)
{
    const LevelTables t = Level_Compile(Level_DemoDesc());
    veBspData* b = Load(Level_Serialize(t));
    ASSERT_NE(b, nullptr) << ErrorEntry(0);
    EXPECT_EQ(std::memcmp(&b->header, &t.header, sizeof(t.header)), 0);
    EXPECT_EQ(std::memcmp(&b->sky, &t.sky, sizeof(t.sky)), 0);
    ExpectSameArray(b->models, b->modelCount, t.models, "models");
    ExpectSameArray(b->nodes, b->nodeCount, t.nodes, "nodes");
    ExpectSameArray(b->leaves, b->leafCount, t.leaves, "leaves");
    ExpectSameArray(b->clusterVisOffsets, b->clusterCount, t.clusterVisOffsets, "cluster offsets");
    ExpectSameArray(b->areas, b->areaCount, t.areas, "areas");
    ExpectSameArray(b->areaPortals, b->areaPortalCount, t.areaPortals, "area portals");
    ExpectSameArray(b->leafSides, b->leafSideCount, t.leafSides, "leaf sides");
    ExpectSameArray(b->planes, b->planeCount, t.planes, "planes");
    ExpectSameArray(b->faces, b->faceCount, t.faces, "faces");
    ExpectSameArray(b->leafFaces, b->leafFaceCount, t.leafFaces, "leaf faces");
    ExpectSameArray(b->faceVertexIndices, b->faceVertexIndexCount, t.faceVertexIndices, "indices");
    ExpectSameArray(b->vertices, b->vertexCount, t.vertices, "vertices");
    ExpectSameArray(b->faceVertexColors, b->faceVertexColorCount, t.faceVertexColors, "colours");
    ExpectSameArray(b->entityData, b->entityDataSize, t.entityData, "entities");
    ExpectSameArray(b->texInfos, b->texInfoCount, t.texInfos, "texinfos");
    ExpectSameArray(b->textures, b->textureCount, t.textures, "textures");
    ExpectSameArray(b->texturePixels, b->texturePixelSize, t.texturePixels, "pixels");
    ExpectSameArray(b->lightmapData, b->lightmapDataSize, t.lightmapData, "lightmaps");
    ExpectSameArray(b->visData, b->visDataSize, t.visData, "vis");
    ExpectSameArray(b->palettes, b->paletteCount, t.palettes, "palettes");
    // The motion text was consumed exactly: the end chunk after it was found.
    EXPECT_NE(veVbsp_GetModelMotion(b, 1), nullptr);
    EXPECT_EQ(veVbsp_GetModelMotion(b, 0), nullptr);
    // Only the door, model 1, has a motion; Free must bring the count back to 0.
    EXPECT_EQ(datakit::Level_StubMotionsLive(), 1);
    Free(b);
    EXPECT_EQ(datakit::Level_StubMotionsLive(), 0);
}

TEST(LevelFile, DemoLevelHasDoorAreasVisibilityAndFittingLightmaps)
{
    const LevelTables t = Level_Compile(Level_DemoDesc());
    ASSERT_EQ(t.models.size(), 2u);
    // Areas 0 (none), 1 and 2; the door joins 1 and 2 with a portal each way.
    ASSERT_EQ(t.areas.size(), 3u);
    const veVbspModel& door = t.models[1];
    EXPECT_NE(door.areaA, door.areaB);
    EXPECT_GT(door.areaA, 0);
    EXPECT_GT(door.areaB, 0);
    ASSERT_EQ(t.areaPortals.size(), 2u);
    EXPECT_EQ(t.areaPortals[0].model, 1);
    EXPECT_GE(door.rootNode, 0);

    // Both rooms' clusters see each other: the rows have bits 0 and 1.
    EXPECT_EQ(t.models[0].clusterCount, 2);
    ASSERT_EQ(t.clusterVisOffsets.size(), 2u);
    for (int32_t off : t.clusterVisOffsets)
        EXPECT_EQ(t.visData[static_cast<size_t>(off)], 3);

    // A view with just the two tables LeafAt reads. They belong to the vectors in t, so this must
    // not be passed to Free.
    veBspData b{};
    // Point lookups land in open leaves of the two rooms' areas, and in solid walls.
    b.nodes = const_cast<veVbspNode*>(t.nodes.data());
    b.planes = const_cast<veVbspPlane*>(t.planes.data());
    const int left = LeafAt(&b, t.models[0].rootNode, veVec3{100, 100, 50});
    const int right = LeafAt(&b, t.models[0].rootNode, veVec3{400, 100, 50});
    const int wall = LeafAt(&b, t.models[0].rootNode, veVec3{270, 50, 50});
    EXPECT_EQ(t.leaves[left].contents, 0);
    // Bit 0 of the contents marks a solid leaf, which belongs to no cluster.
    EXPECT_EQ(t.leaves[wall].contents & 1, 1);
    EXPECT_EQ(t.leaves[wall].cluster, -1);
    EXPECT_NE(t.leaves[left].area, t.leaves[right].area);
    EXPECT_GT(t.leaves[left].area, 0);

    // Every lightmap is the extent its texture axes give, at most 36 a side,
    // and its layers fit the chunk one byte after the offset.
    for (const veVbspFace& f : t.faces) {
        const veVbspTexInfo& ti = t.texInfos[f.texInfo];
        float minU = 1e9f, maxU = -1e9f, minV = 1e9f, maxV = -1e9f;
        for (int i = 0; i < f.vertexCount; ++i) {
            const veVec3& p = t.vertices[t.faceVertexIndices[f.firstIndex + i]];
            float u = p.x * ti.sAxis.x + p.y * ti.sAxis.y + p.z * ti.sAxis.z;
            float v = p.x * ti.tAxis.x + p.y * ti.tAxis.y + p.z * ti.tAxis.z;
            minU = std::min(minU, u);
            maxU = std::max(maxU, u);
            minV = std::min(minV, v);
            maxV = std::max(maxV, v);
        }
        // Lightmap samples are 16 units apart and lie on both ends, hence the + 1. A face from u =
        // 0 to 128 gives 8 - 0 + 1 = 9; one from 10 to 40 gives 3 - 0 + 1 = 4.
        const int w = static_cast<int>(std::ceil(maxU / 16) - std::floor(minU / 16)) + 1;
        const int h = static_cast<int>(std::ceil(maxV / 16) - std::floor(minV / 16)) + 1;
        ASSERT_GE(f.lightmapOffset, 0);
        EXPECT_EQ(f.lightmapWidth, w);
        EXPECT_EQ(f.lightmapHeight, h);
        EXPECT_LE(w, kMaxLightmapSide);
        EXPECT_LE(h, kMaxLightmapSide);
        // One layer takes three bytes a sample: a 9 by 9 lightmap needs 1 + 243 bytes from its
        // offset.
        EXPECT_LE(static_cast<size_t>(f.lightmapOffset) + 1 + static_cast<size_t>(w * h * 3), t.lightmapData.size());
    }
    // Each open leaf's centre finds that leaf again from its model's root.
    for (size_t m = 0; m < t.models.size(); ++m)
        for (int i = 0; i < t.models[m].leafCount; ++i) {
            const int li = t.models[m].firstLeaf + i;
            const veVbspLeaf& l = t.leaves[li];
            // The middle of the box keeps away from the planes around the leaf, where a point
            // would go to the front side whichever leaf was meant.
            veVec3 c{(l.boxMin.x + l.boxMax.x) / 2, (l.boxMin.y + l.boxMax.y) / 2, (l.boxMin.z + l.boxMax.z) / 2};
            EXPECT_EQ(LeafAt(&b, t.models[m].rootNode, c), li);
        }
}

TEST(LevelFile, EdgeCasesOfTheChunkStream)
{
    // A lone end chunk is a valid, empty level: no header is demanded, and absent tables have
    // count 0 and a null pointer.
    veBspData* b = Load(EndChunk());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->modelCount, 0);
    EXPECT_EQ(b->faces, nullptr);
    Free(b);

    ExpectRefused(Concat({Chunk(veVbsp_Faces, 32, 0), EndChunk()}), "wrong size, count 0");
    ExpectRefused(Concat({HeaderChunk(14), EndChunk()}), "version 14");
    ExpectRefused(Concat({HeaderChunk(16), EndChunk()}), "version 16");
    ExpectRefused(Concat({HeaderChunk(15, "VBSQ"), EndChunk()}), "tag");
    ExpectRefused(Concat({Chunk(25, 4, 0), EndChunk()}), "type 25");
    ExpectRefused(Concat({Chunk(-1, 4, 0), EndChunk()}), "type -1");
    ExpectRefused(Concat({HeaderChunk(15)}), "no end chunk");
    // Chunk type 99 would be refused if it were read, so loading shows that reading stops at the
    // end chunk.
    b = Load(Concat({HeaderChunk(15), EndChunk(), Chunk(99, 1, 1)}));
    EXPECT_NE(b, nullptr) << "nothing is read after the end chunk";
    Free(b);

    const std::string motion = "ModelNum 0\n" + Level_MinimalMotion();
    struct Case { std::string text; bool loads; };
    // The first line needs its exact keyword and one more word, whatever that word is. NumMotions
    // must be there with a number, and as many motions must follow. ModelNum must name a model of
    // the file, so with one model only 0 will do.
    const Case motions[] = {
        {"Vestrel_Motion_File 1.0\nNumMotions 1\n" + motion, true},
        {"Vestrel_Motion_File cualquiera\nNumMotions 1\n" + motion, true},
        {"Vestrel_Motion_File 1.0\nNumMotions 0\n", true},
        {"Vestrel_Motion_File 1.0\nNumMotions 1\nModelNum 1\n" + Level_MinimalMotion(), false},
        {"Vestrel_Motion_File 1.0\nNumMotions 1\nModelNum -1\n" + Level_MinimalMotion(), false},
        {"vestrel_motion_file 1.0\nNumMotions 1\n" + motion, false},
        {"Vestrel_Motion_File\nNumMotions 1\n" + motion, false},
        {"Vestrel_Motion_File 1.0 extra\nNumMotions 1\n" + motion, false},
        {"Vestrel_Motion_File 1.0\nNumMotion 1\n" + motion, false},
        {"Vestrel_Motion_File 1.0\nNumMotions\n" + motion, false},
        {"Vestrel_Motion_File 1.0\nNumMotions 2\n" + motion, false},
        {"Vestrel_Motion_File 1.0\nNumMotions 1\nModelNum 0\nMOTX0.EF\n", false},
    };
    for (const Case& c : motions) {
        std::vector<uint8_t> file = Concat({OneModelChunk(), MotionChunk(c.text), EndChunk()});
        if (c.loads) {
            b = Load(file);
            EXPECT_NE(b, nullptr) << c.text;
            Free(b);
        } else {
            ExpectRefused(file, c.text);
        }
    }
    // Refused loads must let go of motions too: with "NumMotions 2" the first motion is complete,
    // and the fault comes only after it.
    EXPECT_EQ(datakit::Level_StubMotionsLive(), 0);
    // Motions before the models they name.
    ExpectRefused(Concat({MotionChunk(motions[0].text), OneModelChunk(), EndChunk()}), "motions first");
}

TEST(LevelFile, CorruptChunksAreRefused)
{
    const std::vector<uint8_t> good = Level_Write(Level_DemoDesc());
    {
        // The undamaged file has to load, or the refusals below would prove nothing.
        veBspData* b = Load(good);
        ASSERT_NE(b, nullptr);
        Free(b);
    }
    const auto chunks = Level_ListChunks(good);
    ASSERT_GT(chunks.size(), 20u);
    ASSERT_EQ(chunks.back().first, kVbspEndChunk);
    auto chunkEnd = [&](size_t i) { return i + 1 < chunks.size() ? chunks[i + 1].second : good.size(); };

    // Stops before the end chunk, which has no table of its own to damage.
    for (size_t i = 0; i + 1 < chunks.size(); ++i) {
        const int32_t type = chunks[i].first;
        const size_t at = chunks[i].second, end = chunkEnd(i);
        const std::string name = "chunk " + std::to_string(type);
        // Truncated inside the chunk: in its header, and in its data.
        ExpectRefused(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(at + 6)), name + " header cut");
        // More than 13 bytes means the 12-byte header and at least two of data, so the cut still
        // leaves some data behind.
        if (end - at > 13)
            ExpectRefused(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(end - 1)), name + " data cut");
        // Repeated.
        std::vector<uint8_t> twice = good;
        twice.insert(twice.begin() + static_cast<long>(end), good.begin() + static_cast<long>(at), good.begin() + static_cast<long>(end));
        ExpectRefused(twice, name + " repeated");
        // The motion text sets its own length, so changing the count or size in its header is no
        // test of it.
        if (type == veVbsp_Motions)
            continue;
        // Oversized: more elements than the file holds.
        std::vector<uint8_t> big = good;
        // The count is at byte 8 of the chunk header. Multiplied by an element size it no longer
        // fits 32 bits: 2147483632 elements of 32 bytes are 68719476224 bytes.
        const int32_t huge = 0x7FFFFFF0;
        std::memcpy(big.data() + at + 8, &huge, 4);
        ExpectRefused(big, name + " count too large");
        // Wrong element size.
        std::vector<uint8_t> sized = good;
        int32_t size = 0;
        std::memcpy(&size, sized.data() + at + 4, 4);
        size += 4;
        std::memcpy(sized.data() + at + 4, &size, 4);
        ExpectRefused(sized, name + " element size");
    }
    // Out of order: the motions chunk moved in front of the models.
    size_t mi = 0;
    for (size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].first == veVbsp_Motions)
            mi = i;
    // mi also stays 0 if no motions chunk was found, so this covers both that and motions standing
    // first.
    ASSERT_GT(mi, 0u);
    std::vector<uint8_t> moved(good.begin() + static_cast<long>(chunks[mi].second), good.begin() + static_cast<long>(chunkEnd(mi)));
    std::vector<uint8_t> rest = good;
    rest.erase(rest.begin() + static_cast<long>(chunks[mi].second), rest.begin() + static_cast<long>(chunkEnd(mi)));
    // The erased part lies at or behind chunks[1], so that offset still holds in the shortened
    // copy.
    rest.insert(rest.begin() + static_cast<long>(chunks[1].second), moved.begin(), moved.end());
    ExpectRefused(rest, "motions before models");
}

TEST(LevelFile, IndicesOutsideTheirTablesAreRefused)
{
    const LevelTables good = Level_Compile(Level_DemoDesc());
    struct Case { const char* what; std::function<void(LevelTables&)> spoil; };
    // Many values sit right at the limit: an index equal to a table's size is the first wrong one.
    // Child -1 - leaves.size() means leaf number leaves.size(), again one too far. A first index
    // of size - 2 leaves two indices, too few for a face. A lightmap at size - 4 has room for the
    // skipped byte and a single sample. The cycle sends node 1 back to node 0, which would keep a
    // walk like LeafAt's going for ever.
    const Case cases[] = {
        {"face first index past the index table", [](LevelTables& t) { t.faces[0].firstIndex = static_cast<int32_t>(t.faceVertexIndices.size()) - 2; }},
        {"face vertex count negative", [](LevelTables& t) { t.faces[0].vertexCount = -1; }},
        {"face plane", [](LevelTables& t) { t.faces[1].plane = static_cast<int32_t>(t.planes.size()); }},
        {"face texture info", [](LevelTables& t) { t.faces[1].texInfo = -1; }},
        {"face style above 23", [](LevelTables& t) { t.faces[2].styles[1] = 24; }},
        {"lightmap past its chunk", [](LevelTables& t) { t.faces.back().lightmapOffset = static_cast<int32_t>(t.lightmapData.size()) - 4; }},
        {"lightmap wider than 36", [](LevelTables& t) { t.faces[0].lightmapWidth = 37; t.faces[0].lightmapHeight = 1; }},
        {"vertex index", [](LevelTables& t) { t.faceVertexIndices[3] = static_cast<int32_t>(t.vertices.size()); }},
        {"node child past the leaves", [](LevelTables& t) { t.nodes[0].children[1] = -1 - static_cast<int32_t>(t.leaves.size()); }},
        {"node child past the nodes", [](LevelTables& t) { t.nodes[0].children[0] = static_cast<int32_t>(t.nodes.size()); }},
        {"node cycle", [](LevelTables& t) { t.nodes[1].children[0] = 0; }},
        {"node faces", [](LevelTables& t) { t.nodes[0].firstFace = static_cast<int32_t>(t.faces.size()); t.nodes[0].faceCount = 1; }},
        {"node plane", [](LevelTables& t) { t.nodes[2].plane = -3; }},
        {"model root", [](LevelTables& t) { t.models[1].rootNode = static_cast<int32_t>(t.nodes.size()); }},
        {"model leaves", [](LevelTables& t) { t.models[1].leafCount += 1; }},
        {"model cluster count above the offsets", [](LevelTables& t) { t.models[0].clusterCount = 3; }},
        {"door area", [](LevelTables& t) { t.models[1].areaA = static_cast<int32_t>(t.areas.size()); }},
        {"visibility offset past the rows", [](LevelTables& t) { t.clusterVisOffsets[1] = static_cast<int32_t>(t.visData.size()); }},
        {"leaf cluster", [](LevelTables& t) {
             // Solid leaves have cluster -1 and are passed over. The level has clusters 0 and 1,
             // so 2 is the first that doesn't exist.
             for (veVbspLeaf& l : t.leaves)
                 if (l.cluster >= 0) { l.cluster = 2; break; }
         }},
        {"leaf area", [](LevelTables& t) { t.leaves[0].area = 300; }},
        {"leaf faces", [](LevelTables& t) { t.leaves[0].firstLeafFace = static_cast<int32_t>(t.leafFaces.size()); t.leaves[0].leafFaceCount = 1; }},
        {"leaf sides", [](LevelTables& t) { t.leaves[0].leafSideCount = static_cast<int32_t>(t.leafSides.size()) + 1; }},
        {"leaf face index", [](LevelTables& t) { t.leafFaces[0] = static_cast<int32_t>(t.faces.size()); }},
        {"leaf side plane", [](LevelTables& t) { t.leafSides[0].plane = static_cast<int32_t>(t.planes.size()); }},
        {"area portals", [](LevelTables& t) { t.areas[1].firstPortal = 2; }},
        {"portal model", [](LevelTables& t) { t.areaPortals[0].model = 2; }},
        {"portal area", [](LevelTables& t) { t.areaPortals[0].otherArea = 3; }},
        {"texinfo texture", [](LevelTables& t) { t.texInfos[0].texture = static_cast<int32_t>(t.textures.size()); }},
        {"texture pixels past the pixel chunk", [](LevelTables& t) { t.textures.back().pixelOffset = static_cast<int32_t>(t.texturePixels.size()) - 5; }},
        {"texture pixel offset", [](LevelTables& t) { t.textures[0].pixelOffset = -1; }},
        {"texture size", [](LevelTables& t) { t.textures[0].width = 0; }},
        {"texture palette", [](LevelTables& t) { t.textures[0].palette = static_cast<int32_t>(t.palettes.size()); }},
        {"texture name unterminated", [](LevelTables& t) { std::memset(t.textures[0].name, 'A', sizeof(t.textures[0].name)); }},
        {"sky texture", [](LevelTables& t) { t.sky.textures[4] = static_cast<int32_t>(t.textures.size()); }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that a refusal can come only from that case's own fault.
        LevelTables t = good;
        c.spoil(t);
        ExpectRefused(Level_Serialize(t), c.what);
    }
    // The demo level carries a motion, so none of these refusals may leave one alive.
    EXPECT_EQ(datakit::Level_StubMotionsLive(), 0);
}

// The grid has 6 * 5 * 4 = 120 boxes, which alone give 720 faces; the room's walls add more, so
// the face count is a lower bound.
TEST(LevelFile, GridLevelCompilesAndLoads)
{
    const LevelTables t = Level_Compile(Level_GridDesc(6, 5, 4));
    // Every box shows all six sides (they stand free of each other and the walls).
    EXPECT_GE(t.faces.size(), 6u * 6 * 5 * 4);
    // Area 0, which stands for none, and the single room's area.
    EXPECT_EQ(t.areas.size(), 2u);
    veBspData* b = Load(Level_Serialize(t));
    ASSERT_NE(b, nullptr) << ErrorEntry(0);
    EXPECT_EQ(b->faceCount, static_cast<int32_t>(t.faces.size()));
    // Every face is listed by exactly one open leaf and drawn from one node.
    std::vector<int> listed(t.faces.size(), 0), onNode(t.faces.size(), 0);
    for (const veVbspLeaf& l : t.leaves)
        for (int i = 0; i < l.leafFaceCount; ++i)
            ++listed[static_cast<size_t>(t.leafFaces[l.firstLeafFace + i])];
    for (const veVbspNode& n : t.nodes)
        for (int i = 0; i < n.faceCount; ++i)
            ++onNode[static_cast<size_t>(n.firstFace + i)];
    for (size_t i = 0; i < t.faces.size(); ++i) {
        EXPECT_EQ(listed[i], 1);
        EXPECT_EQ(onNode[i], 1);
    }
    Free(b);
}
