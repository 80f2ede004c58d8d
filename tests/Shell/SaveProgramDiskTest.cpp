// The program on the demo level pressing F4 (save and leave) on a disk that
// is read-only or full from some moment of its run on: a save that fails
// leaves the old one whole, says so, and ends the program with the failure
// code; a process log that runs out of room after start-up stops, says so
// once on standard error, and the game plays on to its F4.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Platform/SmallDiskSupport.h"
#include "Shell/ShellTestUtil.h"

namespace {

// Room for the program folder of any build: a sanitizer build's program
// and platform library alone take over 50 MB. The full-disk runs fill it
// up to the room they leave, so its size changes nothing else.
constexpr size_t kDiskKb = 256 * 1024;
constexpr const char* kOldSave = "the old save";
constexpr const char* kLogStopped = "el informe se detiene";
constexpr const char* kSaveFailed = "No se ha podido escribir la partida";
constexpr const char* kKeysFailed = "No se ha podido escribir el fichero de teclas";
constexpr const char* kSettings = "[zorvane3d]\ngenerar_informe_log=si\nidioma_interfaz=es\n";
constexpr size_t kKeyFileBytes = 1460;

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
// that presses F4 once the level runs; false when it did not all fit.
bool PrepareF4(const std::string& settings)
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
    return Slurp(dir + "/partidas/orvak_partida.dat") == kOldSave &&
           Slurp(dir + "/keys.txt") == "300 keydown 0x73\n304 keyup 0x73\n";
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
        if (!PrepareF4("[zorvane3d]\ngenerar_informe_log=no\nidioma_interfaz=es\n"))
            return std::string("the program folder did not fit on the disk");
        if (!smalldisk::MakeReadOnly())
            return std::string("the disk would not turn read-only");
        const Outcome out = PlayProgram(errPath);
        std::string failures;
        if (out.exitCode != 1)
            failures += "exit code " + std::to_string(out.exitCode) + " (stderr: " + out.stdErr + "); ";
        if (Slurp(smalldisk::MountPoint() + "/partidas/orvak_partida.dat") != kOldSave)
            failures += "the old save changed; ";
        // The process log is off: the launcher learns what failed from
        // standard error.
        if (Count(out.stdErr, kSaveFailed) != 1)
            failures += "the failed save was not said once: " + out.stdErr + "; ";
        return failures;
    });
    std::remove(errPath.c_str());
}

// From no room at all to room enough, 4 KB at a time: the log runs out at
// start-up (a critical error, nothing is lost yet), during the level load,
// in play, at the save, or at the shutdown's key bindings. Each run has a
// disk of its own, so a few run side by side.
std::string PlayOnFullDisk(size_t freeKb)
{
    const std::string errPath =
        "/tmp/zv-full-stderr-" + std::to_string(getpid()) + "-" + std::to_string(freeKb) + ".txt";
    if (!PrepareF4(kSettings))
        return std::string("the program folder did not fit on the disk");
    smalldisk::LeaveFree(freeKb, (smalldisk::MountPoint() + "/.filler").c_str());
    const Outcome out = PlayProgram(errPath);
    const std::string dir = smalldisk::MountPoint();
    const std::string log = Slurp(dir + "/Informe_Zorvane_3D.Log");
    const std::string save = Slurp(dir + "/partidas/orvak_partida.dat");
    const std::string settings = Slurp(dir + "/zorvane3d.ini");
    struct stat keys {};
    const bool keysWritten = stat((dir + "/Teclas.dat").c_str(), &keys) == 0;
    const bool underWay = log.find("Selecci\xC3\xB3n del 'driver' de pantalla OK") != std::string::npos;
    const bool saved = save != kOldSave && !save.empty();
    std::string failures;
    if (Count(out.stdErr, kLogStopped) > 1)
        failures += "the log's stop was said more than once; ";
    if (out.exitCode != 0 && out.exitCode != 1)
        failures += "exit code " + std::to_string(out.exitCode) + "; ";
    // Nothing torn: each file is the old one or a whole new one.
    if (save != kOldSave && !saved)
        failures += "the save is torn; ";
    if (settings != kSettings && (settings.find("num_vidas=") == std::string::npos ||
                                  settings.find("generar_informe_log=si") == std::string::npos))
        failures += "the settings are torn: " + settings + "; ";
    if (keysWritten && static_cast<size_t>(keys.st_size) != kKeyFileBytes)
        failures += "the key bindings are torn; ";
    if (underWay) {
        // From here on only the save itself may fail, and then the
        // program says so, once, and with its exit code; the log
        // never ends it.
        if (log.find("ERROR CRITICO") != std::string::npos || out.stdErr.find("Zor3d.Log") != std::string::npos)
            failures += "a critical error once under way: " + out.stdErr + "; ";
        if (saved != (out.exitCode == 0))
            failures += std::string("saved ") + (saved ? "yes" : "no") + " with exit code " +
                        std::to_string(out.exitCode) + "; ";
        if (Count(out.stdErr, kSaveFailed) != (saved ? 0 : 1))
            failures += "the failed save was not said once: " + out.stdErr + "; ";
        // The shutdown writes the key bindings the menu read.
        if (!keysWritten && Count(out.stdErr, kKeysFailed) != 1)
            failures += "the unwritten key bindings were not said: " + out.stdErr + "; ";
        if (log.find("Procesando el comando 'SALIRJUEGO'") == std::string::npos &&
            Count(out.stdErr, kLogStopped) != 1)
            failures += "the log ended before F4 without a word; ";
    } else {
        if (out.exitCode != 1)
            failures += "a start-up without its log did not fail; ";
        // The critical error's box sends the player to its error
        // file only when that file could be written.
        if (out.stdErr.find("Zor3d.Log'") != std::string::npos && Slurp(dir + "/Zor3d.Log").empty())
            failures += "the message points to an empty Zor3d.Log: " + out.stdErr + "; ";
    }
    if (freeKb == 64 && !(saved && out.exitCode == 0 && out.stdErr.empty()))
        failures += "with room enough the run did not save and leave normally: " + out.stdErr + "; ";
    std::remove(errPath.c_str());
    return failures;
}

TEST(SaveProgramDisk, AFullDiskAtAnyMomentCostsNoGameOnceItIsUnderWay)
{
    constexpr size_t kAtOnce = 4;
    std::vector<std::pair<size_t, smalldisk::Child>> running;
    auto finishOldest = [&] {
        const size_t freeKb = running.front().first;
        const std::string failures = smalldisk::Finish(running.front().second);
        running.erase(running.begin());
        if (failures == smalldisk::kNoMount)
            return false;
        EXPECT_EQ(failures, "") << freeKb << " KB free";
        return true;
    };
    for (size_t freeKb = 0; freeKb <= 64; freeKb += 4) {
        if (running.size() == kAtOnce && !finishOldest())
            break;
        running.emplace_back(freeKb, smalldisk::Start(kDiskKb, [freeKb] { return PlayOnFullDisk(freeKb); }));
    }
    bool mounted = true;
    while (!running.empty())
        mounted = finishOldest() && mounted;
    if (!mounted)
        GTEST_SKIP() << "no mount namespace for a small disk";
}

} // namespace
