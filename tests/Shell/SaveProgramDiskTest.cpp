// The program on the demo level pressing F4 (save and leave) on a disk that
// is read-only or full from some moment of its run on: a save that fails
// leaves the old one whole and ends the program with the failure code; a
// process log that runs out of room after start-up stops, says so once on
// standard error, and the game plays on to its F4.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Platform/SmallDiskSupport.h"
#include "Shell/ShellTestUtil.h"

namespace {

constexpr size_t kDiskKb = 64 * 1024;
constexpr const char* kOldSave = "the old save";
constexpr const char* kLogStopped = "el informe se detiene";

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct Outcome {
    int exitCode = -1;
    std::string stdErr;
};

// The program's folder on the small disk with an old save and a script
// that presses F4 once the level runs.
void PrepareF4(const std::string& settings)
{
    const std::string dir = smalldisk::MountPoint();
    shelltest::PrepareProgram(dir);
    mkdir((dir + "/partidas").c_str(), 0755);
    shelltest::WriteFile(dir + "/partidas/orvak_partida.dat", kOldSave);
    shelltest::WriteFile(dir + "/zorvane3d.ini", settings);
    // The demo level binds F4 to this file: save here and leave.
    shelltest::WriteFile(dir + "/comandos/guardar_salir.ini",
                         shelltest::ReadFile(std::string(ZV_BIN_DIR) + "/comandos/guardar_salir.ini"));
    shelltest::WriteFile(dir + "/keys.txt", "300 keydown 0x73\n304 keyup 0x73\n");
}

Outcome PlayProgram(const std::string& errPath)
{
    const std::string dir = smalldisk::MountPoint();
    const int pid = shelltest::StartPreparedProgram(
        dir, {"-name", "Ana", "-map", "orvak"}, {"ZORVANE_FRAMES=2000", "ZORVANE_INPUT=" + dir + "/keys.txt"},
        errPath);
    Outcome out;
    out.exitCode = shelltest::WaitProgram(pid, dir).exitCode;
    out.stdErr = Slurp(errPath);
    return out;
}

TEST(SaveProgramDisk, OnAReadOnlyFolderF4SavesNothingKeepsTheOldSaveAndLeavesWithTheFailureCode)
{
    const std::string errPath = "/tmp/zv-ro-stderr-" + std::to_string(getpid()) + ".txt";
    ZV_ON_SMALL_DISK(kDiskKb, [&] {
        PrepareF4("[zorvane3d]\ngenerar_informe_log=no\nidioma_interfaz=es\n");
        if (!smalldisk::MakeReadOnly())
            return std::string("the disk would not turn read-only");
        const Outcome out = PlayProgram(errPath);
        std::string failures;
        if (out.exitCode != 1)
            failures += "exit code " + std::to_string(out.exitCode) + " (stderr: " + out.stdErr + "); ";
        if (Slurp(smalldisk::MountPoint() + "/partidas/orvak_partida.dat") != kOldSave)
            failures += "the old save changed; ";
        return failures;
    });
    std::remove(errPath.c_str());
}

TEST(SaveProgramDisk, AFullDiskAtAnyMomentCostsNoGameOnceItIsUnderWay)
{
    const std::string errPath = "/tmp/zv-full-stderr-" + std::to_string(getpid()) + ".txt";
    for (size_t freeKb : {0, 8, 16, 20, 24, 28, 32, 40, 48, 64}) {
        SCOPED_TRACE(std::to_string(freeKb) + " KB free");
        ZV_ON_SMALL_DISK(kDiskKb, [&] {
            PrepareF4("[zorvane3d]\ngenerar_informe_log=si\nidioma_interfaz=es\n");
            smalldisk::LeaveFree(freeKb, (smalldisk::MountPoint() + "/.filler").c_str());
            const Outcome out = PlayProgram(errPath);
            const std::string dir = smalldisk::MountPoint();
            const std::string log = Slurp(dir + "/Informe_Zorvane_3D.Log");
            const std::string save = Slurp(dir + "/partidas/orvak_partida.dat");
            const bool underWay = log.find("Selecci\xC3\xB3n del 'driver' de pantalla OK") != std::string::npos;
            const bool saved = save != kOldSave && !save.empty();
            std::string failures;
            if (Count(out.stdErr, kLogStopped) > 1)
                failures += "the log's stop was said more than once; ";
            if (out.exitCode != 0 && out.exitCode != 1)
                failures += "exit code " + std::to_string(out.exitCode) + "; ";
            if (save != kOldSave && !saved)
                failures += "the save is torn; ";
            if (underWay) {
                // From here on only the save itself may fail, and then the
                // program says so with its exit code; the log never ends it.
                if (log.find("ERROR CRITICO") != std::string::npos || out.stdErr.find("Zor3d.Log") != std::string::npos)
                    failures += "a critical error once under way: " + out.stdErr + "; ";
                if (saved != (out.exitCode == 0))
                    failures += std::string("saved ") + (saved ? "yes" : "no") + " with exit code " +
                                std::to_string(out.exitCode) + "; ";
                if (log.find("Procesando el comando 'SALIRJUEGO'") == std::string::npos &&
                    Count(out.stdErr, kLogStopped) != 1)
                    failures += "the log ended before F4 without a word; ";
            } else if (out.exitCode != 1) {
                failures += "a start-up without its log did not fail; ";
            }
            if (freeKb == 64 && !(saved && out.exitCode == 0 && Count(out.stdErr, kLogStopped) == 0))
                failures += "with room enough the run did not save and leave normally: " + out.stdErr + "; ";
            return failures;
        });
    }
    std::remove(errPath.c_str());
}

} // namespace
