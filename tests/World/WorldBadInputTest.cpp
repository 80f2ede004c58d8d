// Level data the reader accepts but the world must refuse: the build gives
// the error-log trail and null, never a crash.
#include "WorldTestSupport.h"

#include "datakit/LevelScenes.h"

#include <functional>
#include <limits>

using namespace datakit;

namespace {

// Feeds damaged level data to the world build and checks that it returns null with the right
// modules in the error trail. Compiled tables are corrupted, serialized and first read alone
// through a memory file, which must succeed, so that the later refusal can be put down to the
// build. The caller of the lone read owns the result and must release its contents before freeing
// the record. A second test covers bytes that cannot be read and a file with no models.
veBspData* ReadOnly(const std::vector<uint8_t>& bytes)
{
    veVfsMemoryBlock block{const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
    veVFile* f = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
    veBspData* b = f ? veWorld_ReadBsp(f, &kLevelStubMotions) : nullptr;
    if (f)
        veVfs_Close(f);
    return b;
}

// A chain of nodes deeper than any walk may go.
void DeepTree(LevelTables& t)
{
    const int depth = kWorldMaxTreeDepth + 10;
    // Both bases are taken before anything is appended, so they are the indices of the new leaf
    // and the first new node.
    const int32_t leafBase = static_cast<int32_t>(t.leaves.size());
    const int32_t nodeBase = static_cast<int32_t>(t.nodes.size());
    veVbspLeaf open{};
    open.cluster = -1;
    t.leaves.push_back(open);
    for (int i = 0; i < depth; ++i) {
        veVbspNode n{};
        // A child of 0 or more is a node and a negative one is leaf -1 - child, so leaf 20 is
        // stored as -21. Each node leads to the next, and the last one ends in the leaf.
        n.children[0] = i + 1 < depth ? nodeBase + i + 1 : -1 - leafBase;
        n.children[1] = -1 - leafBase;
        n.plane = 0;
        t.nodes.push_back(n);
    }
    // Only model 1 is pointed at the chain; the tree of model 0 stays as compiled.
    t.models[1].rootNode = nodeBase;
}

TEST(WorldBadInput, RefusedWithTheTrail)
{
    struct Case {
        const char* what;
        std::function<void(LevelTables&)> corrupt;
        const char* module;
    } cases[] = {
        {"a model tree too deep to walk", DeepTree, "World"},
        {"a recorded lightmap width of 0", [](LevelTables& t) { t.faces[3].lightmapWidth = 0; }, "Surface"},
        {"a texture axis of length 0", [](LevelTables& t) { t.texInfos[0].sAxis = veVec3{0, 0, 0}; }, "Surface"},
        {"a texture scale that is not a number",
         [](LevelTables& t) { t.texInfos[0].tScale = std::numeric_limits<float>::quiet_NaN(); }, "Surface"},
        {"an entity count beyond the entity bytes", [](LevelTables& t) { t.entityData[0] = 99; }, "Entities"},
        {"a pair length beyond the entity bytes", [](LevelTables& t) { t.entityData[8] = 0xF0; }, "Entities"},
    };
    for (const Case& c : cases) {
        // The tables are compiled anew for each case, so one corruption can't carry over into the
        // next.
        LevelTables t = Level_Compile(Scene_DoorRooms());
        c.corrupt(t);
        const std::vector<uint8_t> bytes = Level_Serialize(t);
        veBspData* read = ReadOnly(bytes);
        EXPECT_NE(read, nullptr) << c.what << ": the reader must accept it";
        if (read) {
            veVbsp_Release(read);
            veHeap_Free(read);
        }
        worldtest::ErrorTrail trail;
        veWorld* w = worldtest::BuildBytes(bytes);
        EXPECT_EQ(w, nullptr) << c.what;
        // A world built by mistake is freed, and the trail checks are skipped because they only
        // make sense after a refusal.
        if (w) {
            veWorld_Free(&w);
            continue;
        }
        EXPECT_TRUE(trail.Names(c.module)) << c.what;
        // The reader's module must be absent, which shows that the failure arose after reading.
        EXPECT_FALSE(trail.Names("Vbspfile")) << c.what;
        // A rfind from position 0 that returns 0 is a test for a prefix: entry 0 must start with
        // World, whichever module failed underneath.
        EXPECT_EQ(zvtest::ErrorEntry(0).rfind(" World ", 0), 0u) << c.what << ": " << zvtest::ErrorEntry(0);
    }
}

TEST(WorldBadInput, UnreadableFileFails)
{
    worldtest::ErrorTrail trail;
    EXPECT_EQ(worldtest::BuildBytes({1, 2, 3}), nullptr);
    EXPECT_TRUE(trail.Names("Vbspfile"));
    EXPECT_EQ(zvtest::ErrorEntry(0).rfind(" World ", 0), 0u);
    // A file of only the end chunk reads, but holds no model 0: no world.
    const std::vector<uint8_t> end = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(worldtest::BuildBytes(end), nullptr);
}

} // namespace
