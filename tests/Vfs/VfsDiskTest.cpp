/*
 * Checks the disk kind of Vfs system on real files: reading by lines, by blocks and from given
 * positions, names that differ in case, path limits, folders, listing, renaming, deleting, times
 * and attributes. The fixture enters a scratch folder, opens root_ on it, and closes root_ before
 * the folder is removed. Tests prepare files with the standard library or through Vfs and then
 * compare both views. The longest test mixes line reads with seeks, reads and writes on one
 * handle, so the block held for lines and the file's position must agree after each call.
 */
#include "VfsTestUtil.h"

#include "Platform/Files.h"

#include <cstring>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace {

class VfsDisk : public VfsScratch {
protected:
    void SetUp() override
    {
        // The scratch folder must be entered first, because the disk system is opened with an
        // empty name, which stands for the current folder.
        VfsScratch::SetUp();
        root_ = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, 9);
        ASSERT_NE(root_, nullptr);
    }
    void TearDown() override
    {
        veVfs_Close(root_);
        VfsScratch::TearDown();
    }
    // hostPath is spelled the way the host does it, with slashes and UTF-8, and does not go
    // through Vfs. The stream is a temporary, so the file is complete and closed when Put returns.
    void Put(const char* hostPath, const std::string& text)
    {
        std::ofstream(hostPath, std::ios::binary) << text;
    }
    // Starts null because googletest runs TearDown even after a SetUp that failed before setting
    // it.
    veVFile* root_ = nullptr;
};

TEST_F(VfsDisk, LinesEndInOneLineFeedAndLastUnendedLineIsNotReturned)
{
    // CR, LF and the pair CR LF each end a line and come back as a single LF. "a\rb\n\nc" gives
    // "a", "b" and an empty line; the c has no end, so veVfs_GetS reports 0 and ReadLines drops
    // it.
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"abc\r\ndef\n", {"abc\n", "def\n"}},
        {"a\rb\n\nc", {"a\n", "b\n", "\n"}},
        {"only", {}},
        {"", {}},
        {"x\r", {"x\n"}},
    };
    for (const Case& c : cases) {
        Put("t.txt", c.text);
        veVFile* f = veVfs_OpenFile("t.txt", root_, veVfsFlag_ReadOnly);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ReadLines(f), c.lines) << c.text;
        veVfs_Close(f);
    }
}

TEST_F(VfsDisk, CrLfSplitAcrossTheBytesReadIsOneLineEnd)
{
    Put("t.txt", "abc\r\nxy\n");
    veVFile* f = veVfs_OpenFile("t.txt", root_, veVfsFlag_ReadOnly);
    ASSERT_NE(f, nullptr);
    char buf[5];  // reads 4 bytes: "abc\r"; the LF is the next byte
    ASSERT_EQ(veVfs_GetS(f, sizeof buf, buf), 1);
    EXPECT_STREQ(buf, "abc\n");
    uint32_t pos = 0;
    ASSERT_EQ(veVfs_Tell(f, &pos), 1);
    // The position counts bytes of the file, not characters returned: three letters, CR and LF
    // make 5, while buf holds 4 characters.
    EXPECT_EQ(pos, 5u);
    ASSERT_EQ(veVfs_GetS(f, sizeof buf, buf), 1);
    EXPECT_STREQ(buf, "xy\n");
    veVfs_Close(f);
}

// Lines come from a block of the file held in memory; whatever else the
// file is asked meanwhile sees the file's own position and bytes: seeks back
// and forth (inside and outside the block), tells, reads, writes in the
// middle, lines longer than the caller's buffer and than the block, CR LF
// across the block's end.
TEST_F(VfsDisk, LinesAfterSeeksReadsAndWritesSeeTheFileAsItIs)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "line " + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
    const std::string longLine(40000, 'x');
    text += longLine + "\n";
    // A CR at the end of the first block and its LF in the next.
    std::string edge(16384, 'e');
    // edge is 16383 letters and then the CR, so a block of 16384 bytes that starts at edge ends
    // exactly on the CR.
    edge[16383] = '\r';
    text += edge + "\nend\n";
    Put("t.txt", text);
    veVFile* f = veVfs_OpenFile("t.txt", root_, veVfsFlag_ReadWrite);
    ASSERT_NE(f, nullptr);
    char line[64];
    uint32_t at = 0;
    ASSERT_EQ(veVfs_GetS(f, sizeof line, line), 1);
    EXPECT_STREQ(line, "line 0\n");
    ASSERT_EQ(veVfs_GetS(f, sizeof line, line), 1);
    EXPECT_STREQ(line, "line 1\n");
    ASSERT_EQ(veVfs_Tell(f, &at), 1);
    EXPECT_EQ(at, 15u);
    // Back inside what was read, then far ahead, then relative.
    ASSERT_EQ(veVfs_Seek(f, 2, veVfsSeek_Set), 1);
    ASSERT_EQ(veVfs_GetS(f, sizeof line, line), 1);
    EXPECT_STREQ(line, "ne 0\n");
    const size_t far = text.find("line 2500");
    ASSERT_EQ(veVfs_Seek(f, int32_t(far), veVfsSeek_Set), 1);
    ASSERT_EQ(veVfs_GetS(f, sizeof line, line), 1);
    EXPECT_STREQ(line, "line 2500\n");
    // 2500 leaves 1 when divided by 3, so this line takes 11 bytes in the file. Going back by the
    // 10 characters returned would land on its second letter.
    ASSERT_EQ(veVfs_Seek(f, -int32_t(std::strlen("line 2500\r\n")), veVfsSeek_Current), 1);
    ASSERT_EQ(veVfs_GetS(f, sizeof line, line), 1);
    EXPECT_STREQ(line, "line 2500\n");
    // A read takes the bytes after the last line.
    char bytes[6] = {};
    ASSERT_EQ(veVfs_Read(f, 5, bytes), 1);
    EXPECT_STREQ(bytes, "line ");
    ASSERT_EQ(veVfs_GetS(f, sizeof line, line), 1);
    EXPECT_STREQ(line, "2501\n");
    // A write in the middle lands at the file's position and is read back.
    ASSERT_EQ(veVfs_Write(f, 4, "LINE"), 1);
    ASSERT_EQ(veVfs_Tell(f, &at), 1);
    EXPECT_EQ(at, uint32_t(text.find("line 2502") + 4));
    ASSERT_EQ(veVfs_GetS(f, sizeof line, line), 1);
    EXPECT_STREQ(line, " 2502\n");
    ASSERT_EQ(veVfs_Seek(f, int32_t(text.find("line 2502")), veVfsSeek_Set), 1);
    ASSERT_EQ(veVfs_GetS(f, sizeof line, line), 1);
    EXPECT_STREQ(line, "LINE 2502\n");
    // A line longer than the buffer comes in pieces, unended, then its end.
    ASSERT_EQ(veVfs_Seek(f, int32_t(text.find(longLine)), veVfsSeek_Set), 1);
    size_t got = 0;
    // A result of 0 here means the buffer filled before a line end; the piece is stored all the
    // same. At 63 characters a piece, the 40000 letters make 634 full pieces. The last call
    // returns the other 58 letters and the LF, and 634 x 63 + 59 = 40001.
    while (veVfs_GetS(f, sizeof line, line) == 0) {
        ASSERT_EQ(std::strlen(line), sizeof line - 1);
        got += sizeof line - 1;
    }
    EXPECT_EQ(got + std::strlen(line), longLine.size() + 1);
    // After edge come its LF and "end\n", 5 bytes in all, so this lands on the first byte of edge.
    // big holds more than the whole line, so the caller's buffer does not split it.
    ASSERT_EQ(veVfs_Seek(f, -int32_t(edge.size() + 5), veVfsSeek_End), 1);
    std::vector<char> big(20000);
    ASSERT_EQ(veVfs_GetS(f, uint32_t(big.size()), big.data()), 1);
    EXPECT_EQ(std::strlen(big.data()), edge.size());
    ASSERT_EQ(veVfs_Tell(f, &at), 1);
    EXPECT_EQ(at, uint32_t(text.size() - 4)) << "the LF of the CR LF is taken";
    ASSERT_EQ(veVfs_GetS(f, sizeof line, line), 1);
    EXPECT_STREQ(line, "end\n");
    EXPECT_EQ(veVfs_EOF(f), 1);
    EXPECT_EQ(veVfs_GetS(f, sizeof line, line), 0);
    // A large read after lines, from the start.
    ASSERT_EQ(veVfs_Seek(f, 0, veVfsSeek_Set), 1);
    std::vector<char> all(text.size());
    ASSERT_EQ(veVfs_Read(f, uint32_t(all.size()), all.data()), 1);
    // The write replaced 4 bytes by 4, so only the letters differ from text and the length is the
    // same.
    std::string expect = text;
    expect.replace(text.find("line 2502"), 4, "LINE");
    EXPECT_EQ(std::string(all.begin(), all.end()), expect);
    EXPECT_EQ(veVfs_EOF(f), 1);
    veVfs_Close(f);
}

// A pipe has no offsets: its lines are read as they come.
TEST_F(VfsDisk, LinesOfAPipeAreReadInTurn)
{
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    // Opening a pipe for reading waits until someone opens it for writing, and the other way
    // round, so the writer needs its own thread.
    std::thread writer([] { std::ofstream("pipe", std::ios::binary) << "one\r\ntwo\nthree\n"; });
    veVFile* f = veVfs_OpenFile("PIPE", root_, veVfsFlag_ReadOnly);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadLines(f), (std::vector<std::string> {"one\n", "two\n", "three\n"}));
    veVfs_Close(f);
    writer.join();
}

TEST_F(VfsDisk, ReadWriteSeekWithAllOrigins)
{
    veVFile* f = veVfs_OpenFile("data.bin", root_, veVfsFlag_Create);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(veVfs_Write(f, 10, "0123456789"), 1);
    uint32_t v = 0;
    ASSERT_EQ(veVfs_Size(f, &v), 1);
    EXPECT_EQ(v, 10u);
    EXPECT_EQ(veVfs_EOF(f), 1);

    // Each case starts where the one before left the position, so their order matters. From 5,
    // going back 20 would fall before the start: the seek fails and the position stays 5. The
    // unknown origin 7 is accepted, and the position is then 0.
    struct Case {
        int32_t offset;
        int origin;
        int ok;
        uint32_t position;
    } cases[] = {
        {2, veVfsSeek_Set, 1, 2}, {3, veVfsSeek_Current, 1, 5}, {-4, veVfsSeek_End, 1, 6},
        {-1, veVfsSeek_Current, 1, 5}, {-20, veVfsSeek_Current, 0, 5}, {0, 7, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(veVfs_Seek(f, c.offset, c.origin), c.ok) << c.offset << "/" << c.origin;
        ASSERT_EQ(veVfs_Tell(f, &v), 1);
        EXPECT_EQ(v, c.position) << c.offset << "/" << c.origin;
    }
    veVfs_Close(f);

    f = veVfs_OpenFile("data.bin", root_, veVfsFlag_ReadOnly);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(veVfs_Seek(f, 6, veVfsSeek_Set), 1);
    char buf[10] = {};
    EXPECT_EQ(veVfs_Read(f, 10, buf), 1);  // 4 remain: stored, still success
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(veVfs_Read(f, 1, buf), 0);   // at the end
    EXPECT_EQ(veVfs_Write(f, 1, "x"), 0);  // read-only
    veVfs_Close(f);

    f = veVfs_OpenFile("data.bin", root_, veVfsFlag_ReadWrite);
    ASSERT_NE(f, nullptr);
    // ReadWrite keeps the old contents and starts at 0, so the two bytes replace "01" and the
    // other eight stay.
    ASSERT_EQ(veVfs_Write(f, 2, "ab"), 1);
    veVfs_Close(f);
    f = veVfs_OpenFile("data.bin", root_, veVfsFlag_ReadOnly);
    EXPECT_EQ(ReadAll(f), Bytes("ab23456789"));
    veVfs_Close(f);
}

TEST_F(VfsDisk, NamesMatchWithoutRegardToCase)
{
    std::filesystem::create_directory("levels");
    Put("levels/autonivel.ini", "[x]\n");
    EXPECT_EQ(veVfs_FileExists(root_, "LEVELS\\Autonivel.INI"), 1);
    veVFile* f = veVfs_OpenFile("LEVELS\\Autonivel.INI", root_, veVfsFlag_ReadOnly);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadLines(f), std::vector<std::string>{"[x]\n"});
    veVFileProperties props;
    ASSERT_EQ(veVfs_GetProperties(f, &props), 1);
    // The name comes back as the caller wrote it, not as it is spelled on disk.
    EXPECT_STREQ(props.name, "LEVELS\\Autonivel.INI");
    EXPECT_EQ(props.size, 4u);
    veVfs_Close(f);

    // A missing last component is kept as written, so it is created there.
    f = veVfs_OpenFile("LEVELS\\New.txt", root_, veVfsFlag_Create);
    ASSERT_NE(f, nullptr);
    veVfs_Close(f);
    EXPECT_TRUE(std::filesystem::exists("levels/New.txt"));

    // Windows-1252 names become UTF-8 on disk and fold case there too.
    Put("\xc3\xa1rbol.txt", "x");  // "árbol" in UTF-8
    // The byte c1 is U+00C1, whose small letter U+00E1 is stored on disk as the two bytes c3 a1.
    EXPECT_EQ(veVfs_FileExists(root_, "\xc1RBOL.TXT"), 1);  // "ÁRBOL" in Windows-1252

    char host[512];
    // The leading ".\" is dropped and each part takes the spelling found on disk.
    ASSERT_EQ(Plat_PathToHost(".\\LEVELS\\autonivel.INI", host, sizeof host), 1);
    EXPECT_STREQ(host, "levels/autonivel.ini");
    ASSERT_EQ(Plat_PathToHost("", host, sizeof host), 1);
    EXPECT_STREQ(host, ".");
}

TEST_F(VfsDisk, PathOverTheLimitIsRefused)
{
    // The limit is 259 characters. This name alone would just fit, but with the two characters in
    // front it has 261.
    std::string name(259, 'a');
    EXPECT_EQ(veVfs_OpenFile(name.c_str(), root_, veVfsFlag_Create), nullptr);  // ".\" + name
    std::string fits(200, 'b');
    veVFile* f = veVfs_OpenFile(fits.c_str(), root_, veVfsFlag_Create);
    EXPECT_NE(f, nullptr);
    veVfs_Close(f);
    char host[1024];
    EXPECT_EQ(Plat_PathToHost(std::string(260, 'c').c_str(), host, sizeof host), 0);
    EXPECT_EQ(Plat_PathToHost(std::string(259, 'c').c_str(), host, sizeof host), 1);
}

TEST_F(VfsDisk, DirectoriesOpenByFlags)
{
    std::filesystem::create_directory("maps");
    // 8 asks for a folder: 12 = 8 + 4 creates one and fails if it is there, 9 = 8 + 1 opens one
    // that exists.
    veVFile* d = veVfs_OpenFile("maps", root_, 12);
    EXPECT_EQ(d, nullptr);  // exists: cannot be created
    d = veVfs_OpenFile("maps", root_, 9);
    ASSERT_NE(d, nullptr);
    veVFileProperties props;
    ASSERT_EQ(veVfs_GetProperties(d, &props), 1);
    EXPECT_EQ(props.attributes, veVfsAttr_Directory);
    EXPECT_EQ(veVfs_Read(d, 1, &props), 0);
    veVfs_Close(d);
    d = veVfs_OpenFile("fresh", root_, 12);
    ASSERT_NE(d, nullptr);
    veVfs_Close(d);
    EXPECT_TRUE(std::filesystem::is_directory("fresh"));
    EXPECT_EQ(veVfs_OpenFile("maps", root_, veVfsFlag_ReadOnly), nullptr);  // not a file
}

TEST_F(VfsDisk, FinderListsMatchesWithoutDotNames)
{
    std::filesystem::create_directory("pics");
    std::filesystem::create_directory("pics/sub");
    Put("pics/a.BMP", "1");
    Put("pics/b.bmp", "22");
    Put("pics/c.tga", "333");
    Put("pics/.hidden.bmp", "4");
    // .hidden.bmp fits both "*.bmp" and "*" but is left out. Case is ignored, although
    // veVfs_DirMatch tells capitals from small letters, so a.BMP fits "*.bmp". A folder that does
    // not exist still gives a finder, one that has no matches.
    struct Case {
        const char* pattern;
        std::set<std::string> names;
    } cases[] = {
        {"pics\\*.bmp", {"a.BMP", "b.bmp"}},
        {"PICS\\?.*", {"a.BMP", "b.bmp", "c.tga"}},
        {"pics\\*", {"a.BMP", "b.bmp", "c.tga", "sub"}},
        {"pics\\*.wav", {}},
        {"nowhere\\*", {}},
    };
    for (const Case& c : cases) {
        veVfsFinder* finder = veVfs_FinderCreate(root_, c.pattern);
        ASSERT_NE(finder, nullptr) << c.pattern;
        std::set<std::string> names;
        veVFileProperties props;
        // A new finder stands before its first match, so veVfs_FinderNext has to succeed before
        // properties are asked for.
        while (veVfs_FinderNext(finder)) {
            ASSERT_EQ(veVfs_FinderGetProperties(finder, &props), 1);
            names.insert(props.name);
            if (std::string(props.name) == "sub") {
                EXPECT_EQ(props.attributes & veVfsAttr_Directory, veVfsAttr_Directory);
            }
            if (std::string(props.name) == "c.tga") {
                EXPECT_EQ(props.size, 3u);
            }
        }
        EXPECT_EQ(names, c.names) << c.pattern;
        veVfs_FinderDestroy(finder);
    }
}

TEST_F(VfsDisk, RenameRefusesExistingTargetAndDeleteRemoves)
{
    Put("one.txt", "1");
    Put("two.txt", "2");
    // TWO.TXT counts as the existing two.txt and is refused like the exact name. Both refusals
    // leave one.txt in place for the third call.
    EXPECT_EQ(veVfs_RenameFile(root_, "one.txt", "TWO.TXT"), 0);
    EXPECT_EQ(veVfs_RenameFile(root_, "one.txt", "two.txt"), 0);
    EXPECT_EQ(veVfs_RenameFile(root_, "ONE.txt", "three.txt"), 1);
    EXPECT_FALSE(std::filesystem::exists("one.txt"));
    EXPECT_TRUE(std::filesystem::exists("three.txt"));
    EXPECT_EQ(veVfs_FileExists(root_, "three.txt"), 1);
    veVfs_SetMainSystem(root_);
    EXPECT_EQ(veVfs_DeleteFile("THREE.TXT"), 1);
    EXPECT_EQ(veVfs_DeleteFile("three.txt"), 0);
    // TearDown closes root_, so it must not remain the main system.
    veVfs_SetMainSystem(nullptr);
    EXPECT_EQ(veVfs_FileExists(root_, "three.txt"), 0);
}

TEST_F(VfsDisk, AttributesAndTime)
{
    veVFile* f = veVfs_OpenFile("t.txt", root_, veVfsFlag_Create);
    ASSERT_NE(f, nullptr);
    // File times count steps of 100 ns, so this is 13300000000 whole seconds and survives on a
    // file system that keeps no fractions.
    const uint64_t time = 133000000000000000ULL;  // a Windows file time in 2022
    EXPECT_EQ(veVfs_SetTime(f, time), 1);
    EXPECT_EQ(veVfs_SetAttributes(f, veVfsAttr_ReadOnly), 1);
    veVFileProperties props;
    ASSERT_EQ(veVfs_GetProperties(f, &props), 1);
    // Read after the attributes were changed, so this also shows that the change leaves the time
    // alone.
    EXPECT_EQ(props.time, time);
    EXPECT_EQ(props.attributes & veVfsAttr_ReadOnly, veVfsAttr_ReadOnly);
    EXPECT_EQ(veVfs_SetAttributes(f, 0), 1);
    veVfs_Close(f);
}

TEST(VfsPlatform, ModuleAndCurrentDirectory)
{
    char path[4096], dir[4096], cwd[4096];
    ASSERT_EQ(Plat_GetModulePath(path, sizeof path), 1);
    ASSERT_EQ(Plat_GetModuleDirectory(dir, sizeof dir), 1);
    // A search with rfind from 0 can match only at index 0, so this asks whether path begins with
    // dir.
    EXPECT_EQ(std::string(path).rfind(dir, 0), 0u);
    // The path of the running program has to contain test_vfs, so giving the test program another
    // name breaks this check.
    EXPECT_NE(std::string(path).find("test_vfs"), std::string::npos);
    ASSERT_EQ(Plat_GetCurrentDirectory(cwd, sizeof cwd), 1);
    EXPECT_EQ(cwd[0], '\\');
}

} // namespace
