// Disk files of the platform: appending, and the seek origins.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Files.h"
#include "PlatformTestUtil.h"

namespace {
std::string Contents(const char* name)
{
    std::string bytes;
    PlatFile f = Plat_FileOpen(name, PLAT_FILE_READ);
    if (!f)
        return "<missing>";
    char buffer[64];
    int64_t n = 0;
    while ((n = Plat_FileRead(f, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(n));
    Plat_FileClose(f);
    return bytes;
}

void Write(const char* name, int mode, const std::string& bytes)
{
    PlatFile f = Plat_FileOpen(name, mode);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(Plat_FileWrite(f, bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
    Plat_FileClose(f);
}
} // namespace

using PlatformFilesTest = PlatformTest;

TEST_F(PlatformFilesTest, AppendMakesAMissingFileAndAddsAtTheEndOfAnExistingOne)
{
    Write("log.txt", PLAT_FILE_APPEND, "one\n");
    EXPECT_EQ(Contents("log.txt"), "one\n");
    Write("log.txt", PLAT_FILE_APPEND, "two\n");
    EXPECT_EQ(Contents("log.txt"), "one\ntwo\n");

    // A seek does not move where an append writes, and nothing is read.
    PlatFile f = Plat_FileOpen("log.txt", PLAT_FILE_APPEND);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(Plat_FileSeek(f, 0, PLAT_SEEK_SET), 1);
    char c = 0;
    EXPECT_EQ(Plat_FileRead(f, &c, 1), -1);
    EXPECT_EQ(Plat_FileWrite(f, "3\n", 2), 2);
    Plat_FileClose(f);
    EXPECT_EQ(Contents("log.txt"), "one\ntwo\n3\n");
}

TEST_F(PlatformFilesTest, SeekOriginsAreNamedAndAnUnknownOneIsRefused)
{
    Write("data.bin", PLAT_FILE_CREATE, "0123456789");
    PlatFile f = Plat_FileOpen("data.bin", PLAT_FILE_READ);
    ASSERT_NE(f, nullptr);
    struct Case {
        int64_t offset;
        int origin;
        int ok;
        int64_t at; // position afterwards
    };
    const Case cases[] = {
        {3, PLAT_SEEK_SET, 1, 3},   {2, PLAT_SEEK_CURRENT, 1, 5}, {-4, PLAT_SEEK_END, 1, 6},
        {-7, PLAT_SEEK_CURRENT, 0, 6}, {1, 3, 0, 6},            {0, -1, 0, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Plat_FileSeek(f, c.offset, c.origin), c.ok) << c.offset << " from " << c.origin;
        EXPECT_EQ(Plat_FileTell(f), c.at) << c.offset << " from " << c.origin;
    }
    Plat_FileClose(f);
}

// Names resolve from kept folder listings; what changes on disk, from
// outside or through the platform, shows at the next lookup: a file that
// appears, one removed and made again spelt otherwise, our own renames and
// removals, a folder entered anew.
TEST_F(PlatformFilesTest, CaseFreeNamesFollowTheFolderAsItChanges)
{
    auto host = [](const char* name) {
        char out[kPlatMaxHostPath];
        return Plat_PathToHost(name, out, sizeof out) ? std::string(out) : std::string("<refused>");
    };
    std::filesystem::create_directory("Data");
    Write("Data\\One.txt", PLAT_FILE_CREATE, "1");
    EXPECT_EQ(host("DATA\\ONE.TXT"), "Data/One.txt");
    EXPECT_EQ(Contents("data\\one.txt"), "1");
    EXPECT_EQ(host("data\\Two.txt"), "Data/Two.txt") << "missing: kept as written";

    std::ofstream("Data/two.TXT") << "2";  // appears from outside
    EXPECT_EQ(host("data\\Two.txt"), "Data/two.TXT");
    EXPECT_EQ(Contents("DATA\\TWO.TXT"), "2");

    std::filesystem::remove("Data/two.TXT");  // and is made again otherwise
    std::ofstream("Data/TWO.txt") << "3";
    EXPECT_EQ(host("data\\two.txt"), "Data/TWO.txt");
    EXPECT_EQ(Contents("data\\two.txt"), "3");

    ASSERT_EQ(Plat_FileRename("data\\one.txt", "DATA\\Uno.txt"), 1);
    EXPECT_EQ(Plat_FileExists("data\\ONE.txt"), 0);
    EXPECT_EQ(host("data\\uno.TXT"), "Data/Uno.txt");
    ASSERT_EQ(Plat_FileDelete("data\\UNO.txt"), 1);
    EXPECT_EQ(Plat_FileExists("data\\uno.txt"), 0);
    EXPECT_EQ(host("data\\uno.txt"), "Data/uno.txt");

    // Made through the platform spelt one way, found spelt any other.
    Write("DATA\\Three.txt", PLAT_FILE_CREATE, "33");
    EXPECT_EQ(Contents("data\\THREE.TXT"), "33");
    ASSERT_EQ(Plat_DirectoryCreate("data\\Sub"), 1);
    Write("data\\SUB\\x.txt", PLAT_FILE_CREATE, "x");
    EXPECT_TRUE(std::filesystem::exists("Data/Sub/x.txt"));

    // Another folder entered: its own names, not the listing of the last.
    std::filesystem::create_directory("Other");
    std::filesystem::create_directory("Other/data");
    std::ofstream("Other/data/ONE.txt") << "o";
    ASSERT_EQ(Plat_SetCurrentDirectory("other"), 1);
    EXPECT_EQ(host("Data\\one.txt"), "data/ONE.txt");
    EXPECT_EQ(Contents("Data\\one.txt"), "o");
}

// A folder that has not changed for a while vouches for the names it lacks
// (they are answered from its kept listing); what is made there afterwards
// is found all the same: from outside, the folder's new time of change says
// so; through the platform, the listing learns it at once, even where the
// folder's time would not tell (set back here as a coarse clock could).
TEST_F(PlatformFilesTest, AKeptListingAnswersMissingNamesUntilTheFolderChanges)
{
    namespace fs = std::filesystem;
    fs::create_directory("Old");
    std::ofstream("Old/a.txt") << "a";
    const fs::file_time_type settled = fs::last_write_time("Old") - std::chrono::hours(1);
    fs::last_write_time("Old", settled);
    PlatFileInfo info {};
    struct Case {
        const char* name;
        int exists;
    };
    const Case before[] = {{"old\\A.TXT", 1}, {"OLD\\b.txt", 0}, {"old\\b.txt\\c", 0}, {"old\\c.txt", 0}};
    for (int pass = 0; pass < 2; ++pass)
        for (const Case& c : before) {
            EXPECT_EQ(Plat_FileExists(c.name), c.exists) << c.name << " pass " << pass;
            EXPECT_EQ(Plat_FileStat(c.name, &info), c.exists) << c.name;
            PlatFile file = Plat_FileOpen(c.name, PLAT_FILE_READ);
            EXPECT_EQ(file != nullptr, c.exists != 0) << c.name;
            Plat_FileClose(file);
        }

    std::ofstream("Old/B.TXT") << "bb";  // from outside: the folder's time moves
    EXPECT_EQ(Plat_FileExists("old\\b.txt"), 1);
    EXPECT_EQ(Contents("OLD\\b.txt"), "bb");
    ASSERT_EQ(Plat_FileStat("old\\B.txt", &info), 1);
    EXPECT_EQ(info.size, 2u);
    EXPECT_STREQ(info.name, "B.TXT");

    fs::last_write_time("Old", settled);
    EXPECT_EQ(Plat_FileExists("old\\c.txt"), 0);
    Write("OLD\\C.txt", PLAT_FILE_CREATE, "c");  // through the platform
    fs::last_write_time("Old", settled);
    EXPECT_EQ(Plat_FileExists("old\\c.TXT"), 1);
    EXPECT_EQ(Contents("old\\c.txt"), "c");
    ASSERT_EQ(Plat_DirectoryCreate("old\\Sub"), 1);
    fs::last_write_time("Old", settled);
    EXPECT_EQ(Plat_IsDirectory("OLD\\SUB"), 1);
}
