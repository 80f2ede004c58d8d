/*
 * Checks the memory kind of Vfs system in both its forms: a read-only view of bytes the caller
 * holds, and a buffer that starts empty and grows as it is written. OpenView and OpenOwned choose
 * the form by the block and flags they pass. The limits differ from those of a disk file: a read
 * of more than is left fails, line ends stay as stored, and a last line without an end is
 * returned.
 */
#include "VfsTestUtil.h"

#include <cstring>

namespace {

veVFile* OpenView(const void* data, uint32_t size, int flags = veVfsFlag_ReadOnly)
{
    // The cast is needed because the block takes a plain pointer. The bytes have to stay alive
    // until the file is closed; the tests close it first.
    veVfsMemoryBlock block{const_cast<void*>(data), size};
    return veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, flags);
}

veVFile* OpenOwned()
{
    veVfsMemoryBlock block{nullptr, 0};
    return veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_Create);
}

// Mirrors what f->handle points to in a memory file. The order and types of the fields must match
// it, or Capacity reads the wrong bytes.
struct MemoryFileView {
    char tag[4];
    uint8_t* data;
    int32_t size;
    uint32_t capacity;
};

uint32_t Capacity(veVFile* f)
{
    return static_cast<MemoryFileView*>(f->handle)->capacity;
}

TEST(VfsMemory, ViewOpensOnlyForReading)
{
    const char data[] = "abc";
    struct Case {
        int flags;
        bool opens;
    } cases[] = {{1, true}, {2, false}, {4, false}, {9, false}, {12, false}};
    for (const Case& c : cases) {
        veVFile* f = OpenView(data, 3, c.flags);
        EXPECT_EQ(f != nullptr, c.opens) << c.flags;
        veVfs_Close(f);
    }
    veVfsMemoryBlock bad{nullptr, 5};  // an owned buffer starts empty
    EXPECT_EQ(veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &bad, veVfsFlag_Create), nullptr);
    EXPECT_EQ(veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, nullptr, veVfsFlag_ReadOnly), nullptr);
}

TEST(VfsMemory, OwnedBufferGrowsInSteps)
{
    veVFile* f = OpenOwned();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(veVfs_Write(f, 1, "x"), 1);
    EXPECT_EQ(Capacity(f), 8192u);
    std::vector<uint8_t> block(8192, 7);
    // 1 + 8192 bytes no longer fit into 8192, so the capacity goes to 16384 while the size is only
    // 8193.
    ASSERT_EQ(veVfs_Write(f, 8192, block.data()), 1);
    EXPECT_EQ(Capacity(f), 16384u);
    uint32_t size = 0;
    ASSERT_EQ(veVfs_Size(f, &size), 1);
    EXPECT_EQ(size, 8193u);
    // Seeking past the end lengthens the data with zeros.
    ASSERT_EQ(veVfs_Seek(f, 20000, veVfsSeek_Set), 1);
    ASSERT_EQ(veVfs_Size(f, &size), 1);
    EXPECT_EQ(size, 20000u);
    ASSERT_EQ(veVfs_Seek(f, 9000, veVfsSeek_Set), 1);
    // Starts at 1, so that the 0 below can only come from the read.
    uint8_t b = 1;
    ASSERT_EQ(veVfs_Read(f, 1, &b), 1);
    EXPECT_EQ(b, 0);
    veVfsMemoryBlock ctx{};
    ASSERT_EQ(veVfs_GetContext(f, &ctx, sizeof ctx), 1);
    EXPECT_EQ(ctx.size, 20000u);
    EXPECT_EQ(static_cast<uint8_t*>(ctx.data)[0], 'x');
    veVfs_Close(f);
}

TEST(VfsMemory, ReadAndSeekLimits)
{
    const char data[] = "0123456789";
    veVFile* f = OpenView(data, 10);
    ASSERT_NE(f, nullptr);
    char buf[8];
    ASSERT_EQ(veVfs_Seek(f, 7, veVfsSeek_Set), 1);
    EXPECT_EQ(veVfs_Read(f, 4, buf), 0);  // 3 remain
    uint32_t pos = 0;
    ASSERT_EQ(veVfs_Tell(f, &pos), 1);
    EXPECT_EQ(pos, 7u);
    // The cases run on from position 7, each from where the last one ended. A view allows 0 to 10:
    // going back 7 from 6, or to 11, is refused and moves nothing. The unknown origin 9 succeeds
    // and leaves the position at 8.
    struct Case {
        int32_t offset;
        int origin;
        int ok;
        uint32_t position;
    } cases[] = {
        {-4, veVfsSeek_End, 1, 6}, {11, veVfsSeek_End, 0, 6}, {-7, veVfsSeek_Current, 0, 6},
        {2, veVfsSeek_Current, 1, 8}, {11, veVfsSeek_Set, 0, 8}, {0, 9, 1, 8}, {10, veVfsSeek_Set, 1, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(veVfs_Seek(f, c.offset, c.origin), c.ok) << c.offset << "/" << c.origin;
        ASSERT_EQ(veVfs_Tell(f, &pos), 1);
        EXPECT_EQ(pos, c.position) << c.offset << "/" << c.origin;
    }
    EXPECT_EQ(veVfs_EOF(f), 1);
    veVfs_Close(f);
}

TEST(VfsMemory, LinesKeepTheirEndsAndTheLastLineComesBack)
{
    // A buffer of 4 takes 3 characters and the closing zero, so "abcdef\n" comes in three pieces,
    // and each counts as success even without a line end.
    struct Case {
        std::string text;
        uint32_t bufferSize;
        std::vector<std::string> lines;
    } cases[] = {
        {"ab\ncd", 64, {"ab\n", "cd"}},
        {"a\r\nb\n", 64, {"a\r\n", "b\n"}},
        {"abcdef\n", 4, {"abc", "def", "\n"}},
        {"", 64, {}},
    };
    for (const Case& c : cases) {
        veVFile* f = OpenView(c.text.data(), static_cast<uint32_t>(c.text.size()));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ReadLines(f, c.bufferSize), c.lines) << c.text;
        veVfs_Close(f);
    }
}

} // namespace
