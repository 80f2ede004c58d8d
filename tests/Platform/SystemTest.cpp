/*
 * Drives the platform layer's system services and checks what comes back through their plain C
 * calls: scripted dialog answers, message boxes, program starts, library loading and machine data.
 * Dialogs and program starts are replaced by scripts and records, so one call feeds or triggers
 * the service and a later one reads the result. The answers and the started programs are kept in
 * order, so the order of calls within a test matters. Spawning is the exception: it starts real
 * shells and inspects their output.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/Clock.h"
#include "Platform/PlatformInternal.h"
#include "Platform/System.h"
#include "PlatformTestUtil.h"

using PlatformSystemTest = PlatformTest;

TEST_F(PlatformSystemTest, DialogAnswersInOrderThenExhausted)
{
    // The variable is set between a shutdown and a new start, so that the start finds it.
    Plat_Shutdown();
    // Commas separate the answers, the blank before "cancel" is dropped and the empty entry is
    // skipped, which leaves three answers.
    setenv("ZORVANE_DIALOG", "ok:0:1, cancel,,about", 1);
    ASSERT_EQ(Plat_Init(), 1);
    char out[8];
    ASSERT_EQ(Plat_DialogNextAnswer(out, sizeof out), 1);
    EXPECT_STREQ(out, "ok:0:1");
    ASSERT_EQ(Plat_DialogNextAnswer(out, sizeof out), 1);
    EXPECT_STREQ(out, "cancel");
    // With 3 bytes of room "about" is cut to "ab" and its terminator. The cut answer still counts
    // as given, so the next call finds none.
    ASSERT_EQ(Plat_DialogNextAnswer(out, 3), 1);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(Plat_DialogNextAnswer(out, sizeof out), 0);

    Plat_DialogSetScript("gen1");
    ASSERT_EQ(Plat_DialogNextAnswer(out, sizeof out), 1);
    EXPECT_STREQ(out, "gen1");
    Plat_DialogSetScript(nullptr);
    EXPECT_EQ(Plat_DialogNextAnswer(out, sizeof out), 0);
}

TEST_F(PlatformSystemTest, HeadlessMessageBoxPrintsAndAnswers)
{
    testing::internal::CaptureStderr();
    // The texts come in as single-byte characters and are printed as UTF-8: \xF1 becomes \xC3\xB1.
    // The title goes first, then a colon and the message.
    const int ok = Plat_MessageBox(nullptr, "Mensaje de error: \xF1", "*** T\xEDtulo ***", PLAT_MB_OK | PLAT_MB_ICONERROR);
    const int yes = Plat_MessageBox(nullptr, "x", "q", PLAT_MB_YESNO);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, PLAT_IDOK);
    EXPECT_EQ(yes, PLAT_IDYES);
    EXPECT_NE(err.find("*** T\xC3\xADtulo ***: Mensaje de error: \xC3\xB1\n"), std::string::npos) << err;
}

TEST_F(PlatformSystemTest, HeadlessRecordsProgramsInsteadOfStarting)
{
    const char* argv[] = {"notepad", "Zor3d.Log", nullptr};
    ASSERT_EQ(Plat_StartProgram(argv), 1);
    ASSERT_EQ(Plat_OpenUrl("http://example.org/a b"), 1);
    EXPECT_EQ(Plat_OpenUrl("--help"), 0); // would be an option of the opener
    // Neither the refused address nor this empty list leaves a record, so index 2 below is past
    // the end.
    const char* empty[] = {nullptr};
    EXPECT_EQ(Plat_StartProgram(empty), 0);
    char line[64];
    ASSERT_EQ(Plat_GetStartedProgram(0, line, sizeof line), 1);
    EXPECT_STREQ(line, "notepad Zor3d.Log");
    ASSERT_EQ(Plat_GetStartedProgram(1, line, sizeof line), 1);
    EXPECT_STREQ(line, "xdg-open http://example.org/a b");
    EXPECT_EQ(Plat_GetStartedProgram(2, line, sizeof line), 0);
}

TEST_F(PlatformSystemTest, AProgramStartedHiddenWritesNothingOnTheGamesStreams)
{
    // The game's standard output becomes a file for the two starts.
    char path[] = "/tmp/zvhiddenXXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    // Text still buffered would otherwise be written into the file once descriptor 1 points there.
    std::fflush(stdout);
    const int saved = dup(1);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(dup2(file, 1), 1);
    int status = 0;
    const int hidden = PlatSystem_Spawn({"sh", "-c", "echo oculto; echo oculto >&2"}, kPlatShowHide);
    // Waiting here makes sure the hidden shell has finished writing before the file is read.
    if (hidden)
        waitpid(-1, &status, 0);
    const int shown = PlatSystem_Spawn({"sh", "-c", "echo visible"}, kPlatShowNormal);
    if (shown)
        waitpid(-1, &status, 0);
    // Descriptor 1 is restored before the results are asserted, because a failing ASSERT leaves
    // the test at once.
    dup2(saved, 1);
    close(saved);
    char text[64] = {};
    // Reading from offset 0 is explicit since the writes through the duplicated descriptor moved
    // the shared file position.
    const ssize_t n = pread(file, text, sizeof text - 1, 0);
    close(file);
    unlink(path);
    ASSERT_EQ(hidden, 1);
    ASSERT_EQ(shown, 1);
    EXPECT_EQ(std::string(text, n > 0 ? static_cast<size_t>(n) : 0), "visible\n");

    // Headless keeps the mode with the line.
    const char* argv[] = {"visor", nullptr};
    ASSERT_EQ(Plat_StartProgramShown(argv, kPlatShowHide), 1);
    ASSERT_EQ(Plat_StartProgram(argv), 1);
    EXPECT_EQ(Plat_GetStartedProgramShow(0), kPlatShowHide);
    EXPECT_EQ(Plat_GetStartedProgramShow(1), kPlatShowNormal);
    EXPECT_EQ(Plat_GetStartedProgramShow(2), -1);
}

TEST_F(PlatformSystemTest, LibraryFileNames)
{
    struct Case {
        const char* in;
        size_t size;
        int ok;
        const char* out;
    };
    // The ending is matched in any case, added when absent, and separators stay as they are.
    // "Filarin.so" needs 11 bytes with its terminator, so a size of 10 fails.
    const Case cases[] = {
        {"Filarin.dll", 64, 1, "Filarin.so"},
        {"Filarin.DLL", 64, 1, "Filarin.so"},
        {"drivers\\Brisko.Dll", 64, 1, "drivers\\Brisko.so"},
        {"Filarin.so", 64, 1, "Filarin.so"},
        {"bass", 64, 1, "bass.so"},
        {"Filarin.dll", 10, 0, ""},
        {"", 64, 0, ""},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(Plat_LibraryFileName(c.in, out, c.size), c.ok) << c.in;
        // The buffer is not initialised, so this also proves that a refusal writes an empty
        // string.
        EXPECT_STREQ(out, c.out) << c.in;
    }
    // A bare name is never looked up in the system's library path.
    EXPECT_EQ(Plat_LibraryLoad("libc.dll"), nullptr);
    EXPECT_NE(std::strlen(Plat_LibraryLastError()), 0u);
}

TEST_F(PlatformSystemTest, LibraryLoadsFromCurrentDirectoryBySystemName)
{
    std::filesystem::copy_file(std::string(ZV_STUB_LIBRARY), "Filarin.so");
    void* lib = Plat_LibraryLoad("Filarin.dll");
    ASSERT_NE(lib, nullptr) << Plat_LibraryLastError();
    auto value = reinterpret_cast<int (*)(void)>(Plat_LibrarySymbol(lib, "ZvStubValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value(), 42);
    EXPECT_EQ(Plat_LibrarySymbol(lib, "DriverHook"), nullptr);
    Plat_LibraryFree(lib);
    // Folder parts and "\\" separators take the system's form too.
    std::filesystem::create_directory("drv");
    std::filesystem::copy_file("Filarin.so", "drv/Brisko.so");
    // Neither the folder nor the file is spelled as on disk: "DRV" has to find "drv" and
    // "brisko.DLL" has to find "Brisko.so".
    lib = Plat_LibraryLoad(".\\DRV\\brisko.DLL");
    EXPECT_NE(lib, nullptr) << Plat_LibraryLastError();
    Plat_LibraryFree(lib);
}

TEST_F(PlatformSystemTest, MachineDataIsFilled)
{
    PlatMemoryStatus mem {};
    Plat_GetMemoryStatus(&mem);
    EXPECT_GT(mem.totalPhys, 0u);
    EXPECT_LE(mem.availPhys, mem.totalPhys);
    EXPECT_LE(mem.memoryLoad, 100u);
    PlatCpuInfo cpu {};
    Plat_GetCpuInfo(&cpu);
    EXPECT_GE(cpu.processorCount, 1u);
    EXPECT_GT(cpu.pageSize, 0u);
    EXPECT_LT(std::strlen(cpu.vendor), sizeof cpu.vendor);
    char text[128];
    EXPECT_EQ(Plat_GetOsVersion(text, sizeof text), 1);
    EXPECT_EQ(std::strncmp(text, "Linux ", 6), 0);
    // Four bytes are too few for most names; the result must be terminated even when cut.
    char small[4];
    Plat_GetComputerName(small, sizeof small);
    EXPECT_LT(std::strlen(small), sizeof small);
}
