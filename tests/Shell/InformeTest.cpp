/*
 * Checks the texts the program leaves on disk, which are the process log, the system report and
 * the error file, along with the two exits and the processor and graphics readings that feed the
 * report. Each fixture test works in its own scratch folder on the headless platform, switches the
 * log on or off, runs the code and reads the files back. The exits would end the process, so a
 * hook throws ExitCalled and the test catches it. Tests of failing disks link a file name to
 * /dev/full, and tests of the hardware readings build a small /sys tree of their own.
 */
#include "Shell/Informe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Actor/Actor.h"
#include "Base/Error.h"
#include "Vfs/Vfs.h"
#include "Commands/CmdShell.h"
#include "Platform/Platform.h"
#include "Platform/System.h"
#include "Shell/Shell.h"
#include "Shell/ShellTestUtil.h"

using shelltest::FindLine;
using shelltest::Lines;
using shelltest::ReadFile;

namespace {
class Informe : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backend is chosen before Plat_Init so that the platform starts without a display.
        Plat_SetBackend(PlatBackend_Headless);
        Plat_Init();
    }
    void TearDown() override
    {
        // The log file stays open between lines, so it is closed here; otherwise the next test
        // would go on writing to a file in a folder that is gone.
        ShellVars.LogEnabled = 0;
        Informe_CloseLog();
    }
    // Being a member, the folder exists before SetUp and is removed after TearDown has closed the
    // log in it.
    shelltest::ScratchDir dir;
};

struct ExitCalled {
    int code;
};

// The critical exit sets a switch that stays set to the end of the process,
// so only the first test here that takes it sees it run.
bool gCriticalExitRan = false;

// Throwing unwinds out of the exit function, so nothing after the hook call runs, much as if the
// process had ended.
void ThrowOnExit(int code)
{
    throw ExitCalled {code};
}
} // namespace

TEST_F(Informe, LogLinesAreAppendedAsUtf8WithoutTimeStamps)
{
    // With the log off, a line must not even create the file.
    ShellVars.LogEnabled = 0;
    Informe_Log("nada");
    EXPECT_FALSE(shelltest::FileExists(dir.file(kProcessLogName)));

    ShellVars.LogEnabled = 1;
    // The text comes in with one byte per accented letter and is stored as UTF-8: \xF3 becomes
    // \xC3\xB3.
    Informe_Log("Creaci\xF3n de %s OK", "algo");
    Informe_Log("dos\nl\xEDneas");
    // Each line is on disk at once: nothing waits in a buffer.
    EXPECT_EQ(ReadFile(dir.file(kProcessLogName)), "Creaci\xC3\xB3n de algo OK\ndos\nl\xC3\xAD" "neas\n");

    const std::string longLine(5000, 'x');
    Informe_Log("%s", longLine.c_str());
    const std::vector<std::string> lines = Lines(ReadFile(dir.file(kProcessLogName)));
    // Three calls give four lines, since the second text holds a line break of its own.
    ASSERT_EQ(lines.size(), 4u);
    // A line too long for the buffer is cut, not dropped: kLogLineSize - 1 characters remain, and
    // the last place goes to the terminator.
    EXPECT_EQ(lines[3], std::string(kLogLineSize - 1, 'x'));
}

TEST_F(Informe, ReportHeaderAndSections)
{
    ShellVars.LogEnabled = 1;
    // An old log is put in place first. The exact comparison below shows that the report with 0
    // starts the file afresh.
    shelltest::WriteFile(dir.file(kProcessLogName), "viejo\n");
    Informe_SystemReport(0);
    const std::string rule50(50, '*');
    const std::string eq50(50, '=');
    // The date and time in the banner are fixed text, so the whole header can be compared exactly.
    EXPECT_EQ(ReadFile(dir.file(kProcessLogName)),
              rule50 + "\n*  Fichero de informe de procesos de Zorvane 3D  *\n" + rule50 + "\n\n" + eq50 +
                  "\nZorvane 3D v5.0b (Build 01)\nCompilaci\xC3\xB3n --> Fecha:Dec 15 2020, Hora:08:39:51\n" + eq50 +
                  "\n\n");

    // With 1 the sections are written as well. Their values depend on the machine, so they are
    // compared with what the platform calls return here.
    Informe_SystemReport(1);
    const std::vector<std::string> lines = Lines(ReadFile(dir.file(kProcessLogName)));
    char user[256] = "";
    Plat_GetUserName(user, sizeof user);
    const int pc = FindLine(lines, "--- PC ---");
    // FindLine gives a negative number when the line is missing, so this must hold before pc is
    // used as an index.
    ASSERT_GE(pc, 0);
    EXPECT_EQ(lines[pc + 2], std::string("Usuario: ") + user);
    // The search starts at the PC section, which also checks the order of the two.
    const int cpu = FindLine(lines, "--- Unidad Central de Procesamiento (CPU) ---", pc);
    ASSERT_GT(cpu, pc);
    PlatCpuInfo info {};
    Plat_GetCpuInfo(&info);
    EXPECT_EQ(lines[cpu + 1], std::string("Fabricante: ") + info.vendor);
    EXPECT_GE(FindLine(lines, "N\xC3\xBAmero de procesadores l\xC3\xB3gicos: " + std::to_string(info.processorCount),
                       cpu),
              0);
    // The date changes from run to run, so its label alone is looked for.
    bool dateFound = false;
    for (const std::string& l : lines)
        dateFound = dateFound || l.rfind("Fecha actual: ", 0) == 0;
    EXPECT_TRUE(dateFound);
}

TEST_F(Informe, MemoryDataReportsGrowthFromTheSecondCall)
{
    ShellVars.LogEnabled = 1;
    Informe_MemoryData();
    std::vector<std::string> lines = Lines(ReadFile(dir.file(kProcessLogName)));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "--- Datos de memoria del sistema ---");
    // rfind with position 0 can match at the start alone, which makes it a prefix test.
    EXPECT_EQ(lines[2].rfind("Memoria Total  : ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("Memoria Libre  : ", 0), 0u);
    EXPECT_EQ(lines[4].rfind("Memoria Ocupada: ", 0), 0u);
    Informe_MemoryData();
    lines = Lines(ReadFile(dir.file(kProcessLogName)));
    // The first call writes at least 6 lines and the second at least 7, since it adds the growth
    // since the start. That line comes just before the closing blank one.
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("Memoria Ocupada desde el inicio: ", 0), 0u);
    EXPECT_EQ(lines.back(), "");
}

// Text before the first "[" is masked with a dash for each character, except that the character
// right before the bracket becomes a space. " Host 422 " has ten characters and gives nine dashes
// and a space; " a[b" gives "- [b". With no bracket the whole text turns into dashes, and from the
// bracket on nothing changes, the line break included.
TEST(InformeText, MaskAndCountBits)
{
    struct Case {
        const char* text;
        const char* masked;
    };
    const Case cases[] = {
        {" Host 422 [ERROR_SEC] 'Renderizando'\n", "--------- [ERROR_SEC] 'Renderizando'\n"},
        {"[x", "[x"},
        {" a[b", "- [b"},
        {" World 120", "----------"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[300];
        Informe_MaskErrorText(c.text, out, sizeof out);
        EXPECT_STREQ(out, c.masked) << c.text;
    }
    EXPECT_EQ(Informe_CountBits(0), 0);
    // Bits 31 and 0 are set, so the top bit has to be counted too.
    EXPECT_EQ(Informe_CountBits(0x80000001u), 2);
    EXPECT_EQ(Informe_CountBits(0xFFFFFFFFu), 32);
}

TEST_F(Informe, ErrorFileListsSecondaryErrorsNewestFirst)
{
    veError_Add("Host", 422, " [ERROR_SEC] 'Renderizando' 'Host_RenderFrame'.\n");
    // An entry without text of its own. It reads " World 120", with the folder part of the name
    // gone, and as it has no bracket it is shown as ten dashes.
    veError_Add("World\\World", 120, nullptr);
    // The error list may hold entries from earlier tests, so the expected numbers are worked out
    // from the count: the newest is count - 1 and the one before it count - 2.
    const int count = veError_GetCount();
    ASSERT_EQ(Informe_WriteErrorFile("[ERROR] prueba\n"), 1);
    const std::string text = ReadFile(dir.file(kErrorLogName));
    char header[64];
    std::snprintf(header, sizeof header, "Errores secundarios:%3i\n", count);
    const std::string expectStart = std::string("Mensaje de error: [ERROR] prueba\n\n\n") + header;
    EXPECT_EQ(text.substr(0, expectStart.size()), expectStart);
    char newest[128];
    // The literal is split after \xB3 because the "d" of the next part is a hex digit and would
    // lengthen the escape.
    std::snprintf(newest, sizeof newest, "Error#:%3i, C\xC3\xB3" "digo#:  0, Info: ----------\n", count - 1);
    char older[160];
    // The entry brings its own line break and the file adds another, hence the blank line after
    // it.
    std::snprintf(older, sizeof older,
                  "Error#:%3i, C\xC3\xB3" "digo#:  0, Info: --------- [ERROR_SEC] 'Renderizando' "
                  "'Host_RenderFrame'.\n\n",
                  count - 2);
    EXPECT_EQ(text.substr(expectStart.size(), std::strlen(newest) + std::strlen(older)),
              std::string(newest) + older);
    const std::string tail =
        "\nConsulta el fichero 'Brisko.Log'. Podr\xC3\xAD" "a contener errores relacionados con el 'driver' de "
        "v\xC3\xAD" "deo.\n";
    // Without this check a short text would make the subtraction below wrap round, and substr
    // would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// The critical exit's box points to the error file only when the file was
// written: a full disk used to leave an empty one, and the box sent the
// player to it.
TEST_F(Informe, AnErrorFileTheDiskHasNoRoomForIsReportedUnwrittenAndLeftOut)
{
    // Every write to /dev/full fails as on a full disk; the file opens.
    std::filesystem::create_symlink("/dev/full", dir.file(kErrorLogName));
    veError_Add("Host", 422, " [ERROR_SEC] prueba\n");
    // Opening the file succeeds and the failure comes with the writing, so the function must check
    // its writes before it reports 1.
    EXPECT_EQ(Informe_WriteErrorFile("[ERROR] prueba\n"), 0);
    // is_symlink looks at the link itself and not at its target, so this shows that the entry in
    // the folder was removed.
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file(kErrorLogName)));
    EXPECT_FALSE(shelltest::FileExists(dir.file(kErrorLogName)));
}

// The exits end the process; here the hook stands in for the end, so each
// runs once per test process.
TEST_F(Informe, OrderlyExitStartsTheProgramAsArgumentsAndEndsWithZero)
{
    ShellVars.LogEnabled = 1;
    // The line mixes a quoted name with a space in it and characters that a shell would act on.
    std::strcpy(ProgramToRun, "visor \"mi fichero.txt\" ; rm -rf x");
    Calvid_SetExitHook(ThrowOnExit);
    // Starts at -1 so that an exit that never reaches the hook cannot pass for an exit with 0.
    int code = -1;
    try {
        Calvid_Exit("Fin del juego %d", 3);
    } catch (const ExitCalled& e) {
        code = e.code;
    }
    Calvid_SetExitHook(nullptr);
    EXPECT_EQ(code, 0);
    const std::vector<std::string> lines = Lines(ReadFile(dir.file(kProcessLogName)));
    EXPECT_GE(FindLine(lines, "Fin del juego 3"), 0);
    EXPECT_GE(FindLine(lines, "Procesos finales de liberaci\xC3\xB3n de toda la memoria OK"), 0);
    // Each word is one argument; the ";" reaches the program as an argument, not a shell.
    char started[512] = "";
    // The platform keeps a list of started programs and returns 0 past its end. The last one is
    // taken because earlier tests may have started others.
    int last = 0;
    while (Plat_GetStartedProgram(last, started, sizeof started))
        ++last;
    ASSERT_GT(last, 0);
    Plat_GetStartedProgram(last - 1, started, sizeof started);
    // The arguments are joined with spaces for the comparison; the quotes have been used up in the
    // splitting.
    EXPECT_STREQ(started, "visor mi fichero.txt ; rm -rf x");
}

TEST_F(Informe, CriticalErrorWritesTheFileShowsItAndEndsWithOne)
{
    // The critical exit runs once per process; a repeated run cannot redo it.
    if (gCriticalExitRan)
        GTEST_SKIP() << "once per process";
    gCriticalExitRan = true;
    // The error file must be written even with the process log switched off.
    ShellVars.LogEnabled = 0;
    Calvid_SetExitHook(ThrowOnExit);
    int code = -1;
    try {
        Calvid_Error("[ERROR] prueba %d\n", 9);
    } catch (const ExitCalled& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(shelltest::FileExists(dir.file(kProcessLogName)));
    EXPECT_EQ(ReadFile(dir.file(kErrorLogName)).rfind("Mensaje de error: [ERROR] prueba 9\n\n\n", 0), 0u);
    char started[512] = "";
    int last = 0;
    while (Plat_GetStartedProgram(last, started, sizeof started))
        ++last;
    ASSERT_GT(last, 0);
    Plat_GetStartedProgram(last - 1, started, sizeof started);
    // The program started last is the one that shows the player the error file.
    EXPECT_NE(std::string(started).find("Zor3d.Log"), std::string::npos) << started;
    // An error raised while one is under way returns to its caller.
    Calvid_Error("[ERROR] otra\n");
    // The hook is still set during the second error: had that error tried to exit, the throw would
    // have failed the test.
    Calvid_SetExitHook(nullptr);
    // The second error must leave the first message in the file.
    EXPECT_EQ(ReadFile(dir.file(kErrorLogName)).rfind("Mensaje de error: [ERROR] prueba 9", 0), 0u);
}

TEST_F(Informe, CriticalErrorLogsTheLoaderTrailWhole)
{
    // In a run of the whole program the test above takes the one critical exit and this one is
    // skipped. It runs when it comes first in its process, for instance when started alone.
    if (gCriticalExitRan)
        GTEST_SKIP() << "once per process";
    gCriticalExitRan = true;
    ShellVars.LogEnabled = 1;
    // An actor file that is no collection: the reader's entry names what was
    // wrong but holds no "[", so the error file shows it as dashes only.
    static uint8_t bytes[] = {'n', 'o', ' ', 'e', 's', ' ', 'u', 'n', ' ', 'a', 'c', 't', 'o', 'r'};
    // The broken actor is served from memory, so no file has to be written for it.
    veVfsMemoryBlock block {bytes, sizeof bytes};
    veVFile* file = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
    ASSERT_NE(file, nullptr);
    // The read fails without ending the program, and leaves its reason in the error list.
    EXPECT_EQ(veActor_ReadTemplate(file), nullptr);
    veVfs_Close(file);
    const char* newest = nullptr;
    int32_t code = 0;
    ASSERT_TRUE(veError_GetEntry(veError_GetCount() - 1, &code, &newest));
    // Copied into a string because the pointer belongs to the error list, and the critical error
    // below goes through that list again.
    const std::string readerEntry = newest;
    ASSERT_NE(readerEntry.find("not a collection"), std::string::npos) << readerEntry;

    Calvid_SetExitHook(ThrowOnExit);
    try {
        // The exit code is not looked at here; what counts is where the reader's reason ends up.
        Calvid_Error("[ERROR] Creando el modelo 3D del fichero: %s \n", "actors\\roto.act");
    } catch (const ExitCalled&) {
    }
    Calvid_SetExitHook(nullptr);
    EXPECT_EQ(ReadFile(dir.file(kErrorLogName)).find("not a collection"), std::string::npos);
    const std::string log = ReadFile(dir.file(kProcessLogName));
    // Unlike the error file, the process log has to hold the entry unmasked.
    EXPECT_NE(log.find("Info: " + readerEntry + "\n"), std::string::npos) << log;
    // The trail is logged before the final clean-up begins.
    EXPECT_LT(log.find(readerEntry), log.find("Inicio de procesos finales")) << log;
}

namespace {
// The descriptors of this process open on the named file.
int OpenDescriptorsOf(const std::string& path)
{
    int count = 0;
    // Each entry here is a link from a descriptor to the file it has open, so counting the links
    // to one path counts its open descriptors.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // With an error code, a descriptor that vanishes during the walk gives an empty path
        // instead of an exception.
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) == path)
            ++count;
    }
    return count;
}
} // namespace

TEST_F(Informe, TheLogStaysOpenBetweenLines)
{
    ShellVars.LogEnabled = 1;
    Informe_Log("uno");
    Informe_Log("dos");
    // The links under /proc hold resolved paths, so the name has to be resolved as well. canonical
    // needs an existing file and therefore comes after the first line is logged.
    const std::string log = std::filesystem::canonical(dir.file(kProcessLogName)).string();
    // Exactly one: the second line must use the file opened for the first.
    EXPECT_EQ(OpenDescriptorsOf(log), 1);
    EXPECT_EQ(ReadFile(log), "uno\ndos\n");
    Informe_CloseLog();
    EXPECT_EQ(OpenDescriptorsOf(log), 0);
}

TEST_F(Informe, AFullDiskStopsTheLogOnceTheGameIsUnderWayAndSaysSoOnce)
{
    // Every write to /dev/full fails as on a full disk.
    std::filesystem::create_symlink("/dev/full", dir.file(kProcessLogName));
    ShellVars.LogEnabled = 1;
    Calvid_SetExitHook(ThrowOnExit);
    // This decides what a failed write means: with the game under way, the log is given up and
    // play goes on.
    Informe_SetGameUnderWay(1);
    // Capturing starts before the first line, as that is the write that fails and brings the
    // message.
    testing::internal::CaptureStderr();
    int ended = 0;
    try {
        Informe_Log("una l\xEDnea");
        Informe_Log("otra");
        Informe_Log("y otra");
    } catch (const ExitCalled&) {
        ended = 1;
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ended, 0) << "a game under way ended for its log";
    size_t count = 0;
    // Counts how often the log's name appears, each search starting one character after the last
    // hit. Three failed lines must give one mention.
    for (size_t at = said.find("Informe_Zorvane_3D.log"); at != std::string::npos;
         at = said.find("Informe_Zorvane_3D.log", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << said;
    Informe_CloseLog();
    Calvid_SetExitHook(nullptr);
}

namespace {
// A /sys of our own: two packages of two cores of two threads, each core
// with its level 1 data and instruction caches and level 2, each package
// one level 3; one NUMA node.
void WriteSysTree(const std::string& root, bool withCaches)
{
    namespace fs = std::filesystem;
    const std::string cpuDir = root + "/devices/system/cpu";
    fs::create_directories(cpuDir);
    fs::create_directories(root + "/devices/system/node/node0");
    shelltest::WriteFile(cpuDir + "/online", "0-7\n");
    for (int cpu = 0; cpu < 8; ++cpu) {
        // Processors 0 to 3 are package 0 and 4 to 7 package 1. Processor 5, for example, is
        // package 1, core 0. Core numbers repeat in each package, so a core is told apart by both
        // numbers together.
        const int package = cpu / 4, core = (cpu / 2) % 2;
        const std::string dir = cpuDir + "/cpu" + std::to_string(cpu);
        fs::create_directories(dir + "/topology");
        shelltest::WriteFile(dir + "/topology/physical_package_id", std::to_string(package) + "\n");
        shelltest::WriteFile(dir + "/topology/core_id", std::to_string(core) + "\n");
        if (!withCaches)
            continue;
        // Clearing the low bit gives the first thread of the core: for processor 5 that is 4, so
        // its pair is "4-5" and its package's list "4-7".
        const int first = cpu & ~1;
        const std::string pair = std::to_string(first) + "-" + std::to_string(first + 1);
        const std::string whole = std::to_string(package * 4) + "-" + std::to_string(package * 4 + 3);
        // Each processor lists the caches it uses, so a shared cache appears several times, and
        // its list of sharers shows that it is the same one.
        const struct {
            int level;
            const char* type;
            std::string shared;
        } caches[] = {{1, "Data", pair}, {1, "Instruction", pair}, {2, "Unified", pair}, {3, "Unified", whole}};
        for (int i = 0; i < 4; ++i) {
            const std::string index = dir + "/cache/index" + std::to_string(i);
            fs::create_directories(index);
            shelltest::WriteFile(index + "/level", std::to_string(caches[i].level) + "\n");
            shelltest::WriteFile(index + "/type", std::string(caches[i].type) + "\n");
            shelltest::WriteFile(index + "/shared_cpu_list", caches[i].shared + "\n");
        }
    }
}

std::vector<std::string> TopologyLines(const shelltest::ScratchDir& dir, const PlatCpuTopology& topology)
{
    // The relative name lands in the scratch folder, from which it is read back once the file is
    // closed.
    PlatFile file = Plat_FileOpen("topologia.txt", PLAT_FILE_CREATE);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(Informe_WriteTopology(file, topology), 0);
    Plat_FileClose(file);
    return Lines(ReadFile(dir.file("topologia.txt")));
}
} // namespace

TEST_F(Informe, TheTopologyLinesCountWhatTheKernelListsAndLeaveOutWhatItDoesNot)
{
    WriteSysTree(dir.file("sys"), true);
    PlatCpuTopology topology {};
    ASSERT_EQ(Plat_ReadCpuTopology(dir.file("sys").c_str(), &topology), 1);
    EXPECT_EQ(topology.numaNodes, 1);
    EXPECT_EQ(topology.sockets, 2);
    // Two packages of two cores. Counting core numbers alone would give 2.
    EXPECT_EQ(topology.cores, 4);
    EXPECT_EQ(topology.logical, 8);
    // Data and instruction caches count separately: four cores with two each make 8, although the
    // eight processors list 16 between them.
    EXPECT_EQ(topology.caches[0], 8);
    EXPECT_EQ(topology.caches[1], 4);
    EXPECT_EQ(topology.caches[2], 2);
    EXPECT_EQ(TopologyLines(dir, topology),
              (std::vector<std::string> {"N\xC3\xBAmero de nodos NUMA: 1", "N\xC3\xBAmero f\xC3\xADsico de z\xC3\xB3" "calos: 2",
                                         "N\xC3\xBAmero de n\xC3\xBA" "cleos del procesador: 4",
                                         "N\xC3\xBAmero de procesadores l\xC3\xB3gicos: 8",
                                         "N\xC3\xBAmero de procesadores caches L1/L2/L3: 8/4/2"}));

    // A machine whose kernel lists no caches and no nodes (a container's).
    std::filesystem::remove_all(dir.file("sys"));
    WriteSysTree(dir.file("sys"), false);
    // WriteSysTree creates the node folder in either case, so it is taken out here.
    std::filesystem::remove_all(dir.file("sys") + "/devices/system/node");
    // The same structure is filled again with its old counts still in it, so the reader must reset
    // what it does not find, or the earlier cache and node lines would come back.
    ASSERT_EQ(Plat_ReadCpuTopology(dir.file("sys").c_str(), &topology), 1);
    EXPECT_EQ(TopologyLines(dir, topology),
              (std::vector<std::string> {"N\xC3\xBAmero f\xC3\xADsico de z\xC3\xB3" "calos: 2",
                                         "N\xC3\xBAmero de n\xC3\xBA" "cleos del procesador: 4",
                                         "N\xC3\xBAmero de procesadores l\xC3\xB3gicos: 8"}));
    // A root that does not exist is reported with 0.
    EXPECT_EQ(Plat_ReadCpuTopology(dir.file("nada").c_str(), &topology), 0);
}

TEST_F(Informe, TheMachinesOwnReportCountsItsProcessors)
{
    ShellVars.LogEnabled = 1;
    Informe_SystemReport(1);
    const std::vector<std::string> lines = Lines(ReadFile(dir.file(kProcessLogName)));
    PlatCpuTopology topology {};
    ASSERT_EQ(Plat_GetCpuTopology(&topology), 1) << "this machine's /sys lists its processors";
    // Compared with a reading taken here, so the test holds on machines of any size.
    EXPECT_GE(FindLine(lines, "N\xC3\xBAmero de procesadores l\xC3\xB3gicos: " + std::to_string(topology.logical)), 0);
    EXPECT_GE(FindLine(lines, "N\xC3\xBAmero de n\xC3\xBA" "cleos del procesador: " + std::to_string(topology.cores)), 0);
    // A value the machine does not give has to leave its line out, not print an empty or zero one.
    for (const std::string& l : lines) {
        EXPECT_NE(l, "Tipo de chip: ");
        EXPECT_NE(l, "Memoria: 0 MBytes");
    }
}

TEST(InformeText, TheFeatureListHasEveryExtensionTheProcessorReportsInOrder)
{
    struct Case {
        uint32_t edx, ecx, extEdx;
        const char* list;
    };
    // The names come in a fixed order, whatever word their bits are in, and each is followed by a
    // space, the last included. Bit 23 of edx gives MMX, bits 25 and 26 SSE and SSE2, and bit 0 of
    // ecx SSE3; NX, from bit 20 of the extended word, comes last.
    const Case cases[] = {
        {0, 0, 0, ""},
        {1u << 23, 0, 1u << 31, "MMX 3DNow! "},
        {(1u << 23) | (1u << 25) | (1u << 26), 1u, 1u << 20, "MMX SSE SSE2 SSE3 NX "},
        {(1u << 23) | (1u << 25), 0, (1u << 31) | (1u << 20), "MMX 3DNow! SSE NX "},
    };
    for (const Case& c : cases) {
        PlatCpuInfo cpu {};
        cpu.featuresEdx = c.edx;
        cpu.featuresEcx = c.ecx;
        cpu.extFeaturesEdx = c.extEdx;
        char list[64];
        Informe_CpuFeatures(cpu, list, sizeof list);
        EXPECT_STREQ(list, c.list);
    }
}

TEST_F(Informe, TheGraphicsSectionWritesOnlyTheValuesTheKernelGives)
{
    namespace fs = std::filesystem;
    const std::string device = dir.file("sys") + "/class/drm/card0/device";
    fs::create_directories(device);
    shelltest::WriteFile(device + "/uevent", "DRIVER=amdgpu\nPCI_ID=1002:73BF\n");
    shelltest::WriteFile(device + "/vendor", "0x1002\n");
    // The size is in bytes: 17163091968 / 1048576 = 16368, the figure in the memory line.
    shelltest::WriteFile(device + "/mem_info_vram_total", "17163091968\n");
    PlatVideoAdapter adapter {};
    ASSERT_EQ(Plat_ReadVideoAdapter(dir.file("sys").c_str(), &adapter), 1);
    // Writes one adapter's section to a file and reads it back. The file is created anew on each
    // call, so the second section does not follow the first.
    auto sectionOf = [&](const PlatVideoAdapter& a) {
        PlatFile file = Plat_FileOpen("gpu.txt", PLAT_FILE_CREATE);
        Informe_WriteAdapter(file, a);
        Plat_FileClose(file);
        return Lines(ReadFile(dir.file("gpu.txt")));
    };
    EXPECT_EQ(sectionOf(adapter), (std::vector<std::string> {"--- Unidad de Procesamiento Gr\xC3\xA1" "fico (GPU) ---",
                                                              "Adaptador: AMD amdgpu", "Tipo de chip: PCI 1002:73BF",
                                                              "Memoria: 16368 MBytes", ""}));
    // A driver that tells no memory and no vendor the program knows.
    shelltest::WriteFile(device + "/uevent", "DRIVER=bochs-drm\n");
    shelltest::WriteFile(device + "/vendor", "0x9999\n");
    fs::remove(device + "/mem_info_vram_total");
    // The adapter still holds the first card's values, so the reader has to clear them; otherwise
    // the old chip and memory lines would show up below.
    ASSERT_EQ(Plat_ReadVideoAdapter(dir.file("sys").c_str(), &adapter), 1);
    EXPECT_EQ(sectionOf(adapter), (std::vector<std::string> {"--- Unidad de Procesamiento Gr\xC3\xA1" "fico (GPU) ---",
                                                              "Adaptador: bochs-drm", ""}));
}
