/*
 * Checks the parts of Vfs that are not tied to one kind of storage: open flags, wildcard matching,
 * path splitting, opening a system by kind, and looking names up through nested systems. The
 * matching tests hold veVfs_DirMatch against a table, then against RuleMatch, a plain recursive
 * matcher used as the reference. The VfsChain tests work in a scratch folder: a disk system opened
 * there is the root, and a folder opened through it is a second system with the root as parent.
 * Files are closed before the system they were opened in.
 */
#include "VfsTestUtil.h"

#include "Platform/Files.h"
#include "datakit/Collection.h"

#include <cstring>
#include <fstream>
#include <string>

namespace {

TEST(VfsCore, CheckOpenFlags)
{
    // Without 8 in the value, exactly one of 1, 2 and 4 may be set, so 3 = 1 + 2 is refused. The
    // listed values that contain 8 pass, even 15, which holds the other three as well.
    struct Case {
        int flags;
        int valid;
    } cases[] = {
        {0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 0}, {6, 0}, {7, 0},
        {8, 1}, {9, 1}, {10, 1}, {12, 1}, {15, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(veVfs_CheckOpenFlags(c.flags), c.valid) << "flags " << c.flags;
}

TEST(VfsCore, DirMatch)
{
    // A star that ends the pattern takes anything, even nothing, but a star with more pattern
    // behind it needs at least one character left in the name. So "a" fails "a**": once the a is
    // used, the first star has nowhere to start. "x" passes "*x", because the star itself may take
    // no characters.
    struct Case {
        const char* name;
        const char* pattern;
        int match;
    } cases[] = {
        {"abc", "a?c", 1}, {"ab", "ab?", 0}, {"", "*", 1}, {"anything", "*", 1},
        {"a.b", "*.*", 1}, {"ab", "*.*", 0}, {"a", "a**", 0}, {"abc", "abc", 1},
        {"abc", "ABC", 0}, {"abc", "ab", 0}, {"ab", "abc", 0}, {"hello.txt", "h*o.t?t", 1},
        {"x", "*x", 1}, {"a", "a*?", 0}, {"ab", "*b*", 1}, {"ax", "*x", 1}, {"", "", 1}, {"a", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(veVfs_DirMatch(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

// The rule as written: a star followed by more pattern tries the rest from
// each character of the name up to its last, in turn.
int RuleMatch(const char* name, const char* pattern)
{
    for (; *pattern; ++pattern, ++name) {
        if (*pattern == '*') {
            if (pattern[1] == 0) return 1;
            for (const char* start = name; *start; ++start)
                if (RuleMatch(start, pattern + 1)) return 1;
            // With nothing left of the name the loop above does not run at all, which is how "ab"
            // fails "ab*?".
            return 0;
        }
        // At the end of the name a question mark fails, and so does a letter, since it differs
        // from the closing zero. The name pointer therefore never moves past its end.
        if (*pattern == '?' ? !*name : *pattern != *name) return 0;
    }
    return *name == 0;
}

TEST(VfsCore, DirMatchKeepsTheRuleForEveryShortPattern)
{
    // The fixed seed gives the same pairs on every run, so a failure can be repeated. The product
    // wraps at 32 bits, and pick uses the upper half because the low bits of such a generator
    // repeat after few steps.
    uint32_t seed = 12345;
    auto pick = [&seed](const char* from) {
        seed = seed * 1664525u + 1013904223u;
        return from[(seed >> 16) % std::strlen(from)];
    };
    // The lengths run through all 49 pairs of 0 to 6: i = 15 gives a name of 1 character and a
    // pattern of 2.
    for (int i = 0; i < 20000; ++i) {
        std::string name, pattern;
        for (int n = int(i % 7); n > 0; --n) name += pick("ab");
        for (int n = int((i / 7) % 7); n > 0; --n) pattern += pick("ab*?");
        ASSERT_EQ(veVfs_DirMatch(name.c_str(), pattern.c_str()), RuleMatch(name.c_str(), pattern.c_str()))
            << "\"" << name << "\" ~ \"" << pattern << "\"";
    }
}

// Many stars against a long name that almost matches: trying every start of
// every star in turn does not end in any useful time.
TEST(VfsCore, DirMatchOfManyStarsEnds)
{
    const std::string name(4000, 'c');
    EXPECT_EQ(veVfs_DirMatch(name.c_str(), "*c*c*c*c*c*c*c*c*c*c*c*c*d"), 0);
    EXPECT_EQ(veVfs_DirMatch((name + "d").c_str(), "*c*c*c*c*c*c*c*c*c*c*c*c*d"), 1);
    // The two closing stars need one more character after the c, so the c has to match before the
    // end of the name.
    EXPECT_EQ(veVfs_DirMatch(name.c_str(), "*****c**"), 1);
}

TEST(VfsCore, RegistryHoldsBuiltInKinds)
{
    ASSERT_EQ(veVfs_RegisterBuiltInSystems(), 1);
    // Registering a second time reports success too.
    EXPECT_EQ(veVfs_RegisterBuiltInSystems(), 1);
    EXPECT_EQ(veVfs_OpenSystem(nullptr, 0, "", nullptr, 9), nullptr);
    EXPECT_EQ(veVfs_OpenSystem(nullptr, 99, "", nullptr, 9), nullptr);
    // The kind is known here, but 3 is not a valid flag value.
    EXPECT_EQ(veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, 3), nullptr);
}

TEST(VfsCore, PathHelpers)
{
    char first[8];
    EXPECT_STREQ(veVfs_SplitFirst("abc\\def\\g", first, sizeof first), "def\\g");
    EXPECT_STREQ(first, "abc");
    // Without a backslash the whole text is the first part and the rest is an empty string. Null
    // is kept for a first part that does not fit: "toolongname" has 11 characters, and the buffer
    // takes 7 and the closing zero.
    EXPECT_STREQ(veVfs_SplitFirst("abc", first, sizeof first), "");
    EXPECT_EQ(veVfs_SplitFirst("toolongname\\x", first, sizeof first), nullptr);
    EXPECT_EQ(veVfs_HasBackslash("a\\b"), 1);
    EXPECT_EQ(veVfs_HasBackslash("ab"), 0);
}

TEST(VfsCore, ReadOfZeroBytesSucceedsWithoutTheSlot)
{
    // A view refuses writing, yet a zero-byte write or read reports success.
    uint8_t data[2] = {1, 2};
    veVfsMemoryBlock block{data, 2};
    veVFile* m = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(veVfs_Seek(m, 0, veVfsSeek_End), 1);
    EXPECT_EQ(veVfs_Read(m, 0, data), 1);
    EXPECT_EQ(veVfs_Write(m, 0, data), 1);
    EXPECT_EQ(veVfs_Read(m, 1, data), 0);
    EXPECT_EQ(veVfs_Write(m, 1, data), 0);
    veVfs_Close(m);
}

class VfsChain : public VfsScratch {};

TEST_F(VfsChain, LookupWalksUpAndCreateStaysInGivenSystem)
{
    std::filesystem::create_directory("sub");
    std::ofstream("top.txt") << "top\n";
    veVFile* root = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, 9);
    ASSERT_NE(root, nullptr);
    veVFile* sub = veVfs_OpenFile("sub", root, 9);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(veVfs_GetParent(sub), root);

    // Found only in the enclosing file system, and opened there.
    veVFile* top = veVfs_OpenFile("top.txt", sub, veVfsFlag_ReadOnly);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(veVfs_GetParent(top), root);
    veVfs_Close(top);

    // Created in the given directory even though the name exists above.
    veVFile* made = veVfs_OpenFile("top.txt", sub, veVfsFlag_Create);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(veVfs_GetParent(made), sub);
    veVfs_Close(made);
    EXPECT_TRUE(std::filesystem::exists("sub/top.txt"));

    EXPECT_EQ(veVfs_OpenFile("missing.txt", sub, veVfsFlag_ReadOnly), nullptr);
    EXPECT_EQ(veVfs_OpenFile("top.txt", sub, 3), nullptr);
    veVfs_Close(sub);
    veVfs_Close(root);
}

// The nearest system that holds the name decides, also when it cannot open
// it: a folder of that name in the given directory hides a file above.
TEST_F(VfsChain, ANameHeldButNotOpenableNearerEndsTheLookup)
{
    std::filesystem::create_directories("sub/data.txt");
    std::ofstream("data.txt") << "top\n";
    std::ofstream("sub/only.txt") << "sub\n";
    veVFile* root = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, 9);
    ASSERT_NE(root, nullptr);
    veVFile* sub = veVfs_OpenFile("sub", root, 9);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(veVfs_OpenFile("DATA.TXT", sub, veVfsFlag_ReadOnly), nullptr);
    // The same file opens from the root, so the refusal above comes from the lookup and not from
    // the file.
    veVFile* top = veVfs_OpenFile("data.txt", root, veVfsFlag_ReadOnly);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(veVfs_GetParent(top), root);
    veVfs_Close(top);
    veVFile* nearer = veVfs_OpenFile("ONLY.txt", sub, veVfsFlag_ReadOnly);
    ASSERT_NE(nearer, nullptr);
    EXPECT_EQ(veVfs_GetParent(nearer), sub);
    veVfs_Close(nearer);
    veVfs_Close(sub);
    veVfs_Close(root);
}

TEST_F(VfsChain, DeleteFileUsesMainSystem)
{
    std::ofstream("gone.txt") << "x";
    EXPECT_EQ(veVfs_DeleteFile("gone.txt"), 0);  // no main system yet
    veVFile* root = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, 9);
    ASSERT_NE(root, nullptr);
    veVfs_SetMainSystem(root);
    EXPECT_EQ(veVfs_GetMainSystem(), root);
    EXPECT_EQ(veVfs_DeleteFile("gone.txt"), 1);
    EXPECT_FALSE(std::filesystem::exists("gone.txt"));
    // The main system is set outside the test's own objects, so it is cleared before the root it
    // points to is closed.
    veVfs_SetMainSystem(nullptr);
    veVfs_Close(root);
}

// The iterator itself holds a descriptor on the folder while it counts, so each result includes
// that one. Only the difference between two calls means something.
size_t OpenDescriptors()
{
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator(); ++it)
        ++n;
    return n;
}

TEST_F(VfsChain, CollectionOpenedByNameClosesItsDiskFile)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Datakit_BuildCollection({Datakit_File("a.txt", Bytes("hello"))}, nullptr, 0, bytes));
    ASSERT_TRUE(Datakit_WriteFile("pack.col", bytes));
    size_t before = OpenDescriptors();
    veVFile* col = veVfs_OpenSystem(nullptr, veVfsKind_Collection, "pack.col", nullptr, 9);
    ASSERT_NE(col, nullptr);
    ASSERT_NE(col->ownedBase, nullptr);
    EXPECT_EQ(col->ownedBase->kind, veVfsKind_Disk);
    // The one extra descriptor belongs to the disk file in ownedBase. The test closes only the
    // collection, so that close has to release it.
    EXPECT_EQ(OpenDescriptors(), before + 1);
    veVFile* f = veVfs_OpenFile("A.TXT", col, veVfsFlag_ReadOnly);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAll(f), Bytes("hello"));
    veVfs_Close(f);
    veVfs_Close(col);
    EXPECT_EQ(OpenDescriptors(), before);

    // A failed collection open leaves no disk file behind.
    ASSERT_TRUE(Datakit_WriteFile("junk.col", Bytes("not a collection at all, just text")));
    EXPECT_EQ(veVfs_OpenSystem(nullptr, veVfsKind_Collection, "junk.col", nullptr, 9), nullptr);
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
