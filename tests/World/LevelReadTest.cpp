// The level reader over short disk files, the texts of its error entries,
// the vector element checks against the general loop, and the empty level.
#include "WorldTestSupport.h"

#include "Base/Reader.h"
#include "datakit/LevelMotionStub.h"
#include "datakit/LevelWriter.h"
#include "World/WorldRecord.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <unistd.h>

using namespace datakit;

namespace {

// Writes the three header words, twelve bytes together, and then the data exactly as given. Size
// and count are not compared with the data, so a case can promise more than it carries: size 28
// and count 1 with ten bytes of data make a record cut short.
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

// Gives each test a temporary directory of its own, opened as a read-only disk directory. Read
// writes through a plain stream and not through root_, so the read-only flag does not stand in its
// way.
class LevelOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/zv_level_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        root_ = veVfs_OpenSystem(nullptr, veVfsKind_Disk, dir_.c_str(), nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
        ASSERT_NE(root_, nullptr);
    }
    void TearDown() override
    {
        // Google Test runs TearDown even when an assertion ended SetUp early, so root_ can still
        // be null here.
        if (root_)
            veVfs_Close(root_);
        // With an error code passed in, a failed removal is not reported by an exception.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Writes the bytes as a disk file and reads them as a level.
    veBspData* Read(const std::vector<uint8_t>& bytes)
    {
        {
            // The inner scope closes the stream, which flushes the bytes before the reader opens
            // the file. The file starts empty on each call because the cases share one name, and a
            // short case must not keep the tail of a longer one.
            std::ofstream out(dir_ + "/level.bsp", std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        veVFile* f = veVfs_OpenFile("level.bsp", root_, veVfsFlag_ReadOnly);
        // ASSERT_NE cannot be used in a method that returns a value, so the failure is recorded
        // here and the null is returned by hand.
        EXPECT_NE(f, nullptr);
        if (!f)
            return nullptr;
        veBspData* b = veWorld_ReadBsp(f, &datakit::kLevelStubMotions);
        veVfs_Close(f);
        return b;
    }
    std::string dir_;
    veVFile* root_ = nullptr;
};

// For levels read without a world around them. Release still needs the record, so it has to run
// before the record itself goes back to the heap.
void Free(veBspData* b)
{
    veVbsp_Release(b);
    veHeap_Free(b);
}

} // namespace

TEST_F(LevelOnDisk, FixedSizeReadsCutShortAreRefused)
{
    // A disk read that gets fewer bytes than asked still succeeds; the
    // records behind it must not be taken from what the buffer held before.
    std::vector<uint8_t> header(28, 0);
    std::memcpy(header.data(), "VBSP", 4);
    header[8] = 15;
    const std::vector<uint8_t> end = Chunk(kVbspEndChunk, 0, 0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The cuts fall at 4 of the 12 bytes of a chunk's header, at 10 of 28 and 20 of 44 bytes of a
    // record, and, after a whole header record, at 6 of the 12 bytes of the end chunk: its type
    // and half of its size.
    const Case cases[] = {
        {"four bytes of an end chunk", {0xFF, 0xFF, 0, 0}},
        {"header cut inside its record", Chunk(veVbsp_Header, 28, 1, std::vector<uint8_t>(header.begin(), header.begin() + 10))},
        {"sky cut inside its record", Chunk(veVbsp_Sky, 44, 1, std::vector<uint8_t>(20, 0))},
        {"end chunk cut after its type", Concat({Chunk(veVbsp_Header, 28, 1, header), {0xFF, 0xFF, 0, 0, 0, 0}})},
    };
    for (const Case& c : cases) {
        worldtest::ErrorTrail trail;
        veBspData* b = Read(c.bytes);
        EXPECT_EQ(b, nullptr) << c.what;
        if (b)
            Free(b);
        EXPECT_TRUE(trail.Names("Vbspfile")) << c.what;
    }
    // The counterpart to the cut cases: the same header bytes, followed by a whole end chunk, must
    // load. Without it, a reader that refuses these contents for some other reason would pass the
    // cases above.
    veBspData* whole = Read(Concat({Chunk(veVbsp_Header, 28, 1, header), end}));
    EXPECT_NE(whole, nullptr) << "the same records whole";
    if (whole)
        Free(whole);

    // A complete level takes the same path over the disk, which shows that the refusal of short
    // reads does not also hit a file whose last read ends exactly at its end.
    veBspData* demo = Read(Level_Write(Level_DemoDesc()));
    ASSERT_NE(demo, nullptr);
    EXPECT_GT(demo->faceCount, 0);
    Free(demo);
}

TEST(LevelRead, EntriesNameTheChunkTheFieldAndTheValue)
{
    const LevelTables good = Level_Compile(Level_DemoDesc());
    struct Case {
        const char* text;  // a part of the reader's entry
        // Damages a single value in a copy of the tables, so that the entry found can be traced to
        // that value.
        std::function<void(LevelTables&)> spoil;
    };
    const Case cases[] = {
        {"faces: face 1 plane 9999 past", [](LevelTables& t) { t.faces[1].plane = 9999; }},
        {"faces: face 0 vertex indices -4 + ", [](LevelTables& t) { t.faces[0].firstIndex = -4; }},
        {"face vertex indices: face vertex index 3 vertex -7 past", [](LevelTables& t) { t.faceVertexIndices[3] = -7; }},
        {"leaves: leaf 0 area 300 past", [](LevelTables& t) { t.leaves[0].area = 300; }},
        {"leaf sides: leaf side 2 plane", [](LevelTables& t) { t.leafSides[2].plane = 1 << 20; }},
        {"nodes: node 0 child", [](LevelTables& t) { t.nodes[0].children[0] = 1 << 24; }},
        {"has 2 parents", [](LevelTables& t) {
             // Some node named by a second parent.
             for (size_t i = 0; i < t.nodes.size(); ++i)
                 for (int32_t ch : t.nodes[i].children)
                     if (ch >= 0) {
                         // A child of zero or more names a node. The first such child found is
                         // also written into another node: node 1 when it was found in node 0,
                         // otherwise node 0. Two nodes then name the same child, although each
                         // index is within range by itself.
                         t.nodes[i == 0 ? 1 : 0].children[1] = ch;
                         return;
                     }
         }},
        {"faces: face 2 has a light style above 23", [](LevelTables& t) { t.faces[2].styles[1] = 24; }},
        {"textures: texture 0 size 0 x", [](LevelTables& t) { t.textures[0].width = 0; }},
        {"cluster visibility offsets: cluster 1 row offset", [](LevelTables& t) { t.clusterVisOffsets[1] = 1 << 28; }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of the good tables, so damage does not pile up from
        // case to case.
        LevelTables t = good;
        c.spoil(t);
        worldtest::ErrorTrail trail;
        veBspData* b = nullptr;
        {
            const std::vector<uint8_t> bytes = Level_Serialize(t);
            // The block points into bytes and its pointer is not const, hence the cast; the file
            // is opened for reading. The vector has to outlive the open file, so the file is
            // closed inside the same scope.
            veVfsMemoryBlock block{const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
            veVFile* f = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
            ASSERT_NE(f, nullptr);
            b = veWorld_ReadBsp(f, &datakit::kLevelStubMotions);
            veVfs_Close(f);
        }
        EXPECT_EQ(b, nullptr) << c.text;
        if (b) {
            Free(b);
            continue;
        }
        // An entry counts when it begins with the reader's name, which rfind at position 0 tests,
        // and contains the expected text. Other entries may stand before or after it.
        bool found = false;
        for (const std::string& e : trail.Since())
            found = found || (e.rfind(" Vbspfile ", 0) == 0 && e.find(c.text) != std::string::npos);
        EXPECT_TRUE(found) << c.text << ": " << zvtest::ErrorEntry(1);
    }

    // At the chunk level: the size, the count and the place.
    worldtest::ErrorTrail trail;
    // The faces chunk promises 70000 elements of 36 bytes, 2520000 bytes, but carries none. What
    // follows its header is the end chunk alone, and that is where the expected "12 bytes left"
    // comes from.
    const std::vector<uint8_t> big = Concat({Chunk(veVbsp_Faces, 36, 70000), Chunk(kVbspEndChunk, 0, 0)});
    veVfsMemoryBlock block{const_cast<uint8_t*>(big.data()), static_cast<uint32_t>(big.size())};
    veVFile* f = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(veWorld_ReadBsp(f, nullptr), nullptr);
    veVfs_Close(f);
    const std::vector<std::string> entries = trail.Since();
    // The two texts are looked for separately, so they may stand in different entries and in
    // either order.
    bool count = false, place = false;
    for (const std::string& e : entries) {
        count = count || e.find("faces: 70000 elements of 36 bytes, 12 bytes left") != std::string::npos;
        place = place || e.find("chunk 0 at byte 0 (faces) not loaded") != std::string::npos;
    }
    EXPECT_TRUE(count && place) << zvtest::ErrorEntry(1) << " / " << zvtest::ErrorEntry(2);
}

TEST(LevelRead, VectorChecksKeepWhatTheGeneralLoopKeeps)
{
    // Random words, mostly small, some -1, some negative or huge, in blocks
    // of every length around the vector widths: both loops must keep the
    // same maxima, child bounds and child counts.
    // Rounds without odd words compare exact maxima; the others their
    // saturated forms.
    std::mt19937 rng(7);
    // Zero means no odd words; otherwise about one word in this many is odd. The lambda below
    // captures it by reference, so the value set at the start of a round takes effect at once.
    uint32_t oddOneIn = 0;
    auto word = [&]() -> int32_t {
        if (oddOneIn == 0 || rng() % oddOneIn != 0)
            return static_cast<int32_t>(rng() % 4000);
        // The odd words are -1, an arbitrary bit pattern, one of the three largest positive
        // values, or a number from -2 to -6. They sit on both sides of the sign change, where a
        // vector comparison could part from a scalar one.
        switch (rng() % 4) {
        case 0: return -1;
        case 1: return static_cast<int32_t>(rng());
        case 2: return INT32_MAX - static_cast<int32_t>(rng() % 3);
        default: return -2 - static_cast<int32_t>(rng() % 5);
        }
    };
    constexpr int32_t kElements = 160;
    const int32_t types[] = {veVbsp_Nodes, veVbsp_Leaves, veVbsp_ClusterVisOffsets, veVbsp_Areas, veVbsp_AreaPortals,
                             veVbsp_LeafSides, veVbsp_LeafFaces, veVbsp_FaceVertexIndices, veVbsp_Faces, veVbsp_TexInfos};
    for (int round = 0; round < 30; ++round) {
        oddOneIn = round % 3 == 0 ? 0 : round % 3 == 1 ? 200 : 6;
        // Sixteen words, 64 bytes, for each element. The pointers set below view this one buffer
        // as different record types, so a record must not be larger than 64 bytes if kElements of
        // them are to fit.
        std::vector<int32_t> words(static_cast<size_t>(kElements) * 16);
        for (int32_t& w : words)
            w = word();
        // Faces' light layers as levels hold them: some unlit, sides up to
        // one past the largest, style lists of every length.
        veVbspFace* faces = reinterpret_cast<veVbspFace*>(words.data());
        for (int32_t i = 0; i < kElements; ++i) {
            veVbspFace& f = faces[i];
            if (rng() % 4 == 0)
                f.lightmapOffset = -1;
            else if (oddOneIn == 0 || rng() % oddOneIn)
                f.lightmapOffset = static_cast<int32_t>(rng() % 100000);
            // Clean rounds give sides from 0 to 36; the others go up to 37, which is out of range.
            // The styles below work alike: up to 23 in clean rounds, up to 25 otherwise.
            f.lightmapWidth = static_cast<int32_t>(rng() % (oddOneIn ? 38 : 37));
            f.lightmapHeight = static_cast<int32_t>(rng() % (oddOneIn ? 38 : 37));
            const uint32_t listed = rng() % 5;
            for (uint32_t k = 0; k < 4; ++k)
                f.styles[k] = k < listed ? static_cast<uint8_t>(rng() % (oddOneIn ? 26 : 24)) : kFaceStyleEnd;
        }
        veBspData b{};
        b.nodes = reinterpret_cast<veVbspNode*>(words.data());
        b.leaves = reinterpret_cast<veVbspLeaf*>(words.data());
        b.clusterVisOffsets = words.data();
        b.areas = reinterpret_cast<veVbspArea*>(words.data());
        b.areaPortals = reinterpret_cast<veVbspAreaPortal*>(words.data());
        b.leafSides = reinterpret_cast<veVbspLeafSide*>(words.data());
        b.leafFaces = words.data();
        b.faceVertexIndices = words.data();
        b.faces = reinterpret_cast<veVbspFace*>(words.data());
        b.texInfos = reinterpret_cast<veVbspTexInfo*>(words.data());
        // The node count is the one count set here. The parent counts compared at the end of the
        // loop are read for this many nodes.
        b.nodeCount = kElements;
        for (int32_t type : types)
            for (int32_t first : {0, 1, 3}) {
                // For first = 3 the count runs from 1 to 156, so the block ends at element 159 at
                // most and stays inside the 160 elements. The other two starts have the same
                // limit.
                const int32_t count = static_cast<int32_t>(rng() % (kElements - first - 1)) + 1;
                veVbspChecks got[2] = {};
                for (int vector = 0; vector < 2; ++vector) {
                    const int before = veVbsp_UseVectorChecks(vector);
                    // The elements before first go in as a block of their own. The second call
                    // then continues a record that already holds results, and starts at an index
                    // that is no multiple of a vector width.
                    if (first > 0) {
                        ASSERT_EQ(veVbsp_CheckElements(&b, &got[vector], type, 0, first), 1);
                    }
                    ASSERT_EQ(veVbsp_CheckElements(&b, &got[vector], type, first, count), 1);
                    veVbsp_UseVectorChecks(before);
                }
                for (int r = 0; r < kVbspRefCount; ++r)
                    EXPECT_EQ(got[0].top[r], got[1].top[r]) << "type " << type << " field " << r << " count " << count;
                EXPECT_EQ(got[0].colourTexInfos, got[1].colourTexInfos);
                // Child bounds and parent counts are compared for nodes alone; nodeParents is not
                // touched for the other types.
                if (type == veVbsp_Nodes) {
                    EXPECT_EQ(got[0].childLow, got[1].childLow);
                    EXPECT_EQ(got[0].childHigh, got[1].childHigh);
                    EXPECT_EQ(std::memcmp(got[0].nodeParents, got[1].nodeParents, sizeof(uint32_t) * kElements), 0);
                }
                veVbsp_FreeChecks(&got[0]);
                veVbsp_FreeChecks(&got[1]);
            }
    }
}

TEST(LevelRead, EmptyLevelPassesTheChecksOfALevelFile)
{
    veWorld* w = worldtest::BuildEmpty();
    ASSERT_NE(w, nullptr);
    const veBspData* b = w->bsp;
    EXPECT_EQ(veVbsp_Validate(b), 1);
    // Asserted, not just expected, because the lines below index nodes[0].
    ASSERT_EQ(b->nodeCount, 1);
    ASSERT_GE(b->planeCount, 1);
    EXPECT_LT(b->nodes[0].plane, b->planeCount);
    EXPECT_EQ(b->nodes[0].children[0], -1);
    EXPECT_EQ(b->nodes[0].children[1], -1);
    worldtest::FreeWorld(w);
}
