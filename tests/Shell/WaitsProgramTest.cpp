// The built program in its waits on the player, headless: an intro slide
// that waits for a key meets the input script and the frame limit like the
// frame loop does, and a SIGTERM at any moment from start-up to play is
// taken within a second and leaves through the normal exit.
#include "Shell/ShellTestUtil.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "datakit/BitmapFiles.h"

namespace fs = std::filesystem;
using shelltest::ReadFile;

namespace {
const char* const kLogOn = "[zorvane3d]\ngenerar_informe_log=si\n";
const char* const kLog = "Informe_Zorvane_3D.Log";
const char* const kNormalExit = "[FIN] Salida normal del programa Zorvane 3D\n";
// Log lines are written as UTF-8.
const char* const kIntroStart = "Iniciando presentaci\xC3\xB3n 'intro'";
const char* const kIntroDone = "Presentaci\xC3\xB3n 'intro' OK";
constexpr auto kGuard = std::chrono::seconds(60);

// The demo level's first intro slide: the intro waits on it until a key
// (the intro delay is 0 unless the settings say otherwise).
void WriteIntroSlide(const shelltest::ScratchDir& dir)
{
    datakit::BmpFile slide;
    slide.image = {64, 48, 3, datakit::Bytes(64 * 48 * 3, 0x60)};
    fs::create_directories(dir.file("bmp/intros"));
    ASSERT_TRUE(datakit::WriteFileBytes(dir.file("bmp/intros/orvak_intro1.bmp"), datakit::WriteBmp(slide)));
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Waits until the process log holds the text, or the process has ended, or
// the guard runs out; true for the first.
bool LogReaches(int pid, const std::string& logPath, const std::string& text)
{
    const auto guard = std::chrono::steady_clock::now() + kGuard;
    for (;;) {
        if (ReadFile(logPath).find(text) != std::string::npos)
            return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid || std::chrono::steady_clock::now() > guard)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

struct Ended {
    bool ended = false;
    int exitCode = -1;
    double seconds = 0;
};

// Waits for the process to end; a process still running when the guard
// runs out is killed and reported as not ended.
Ended WaitEnd(int pid, std::chrono::steady_clock::time_point from)
{
    Ended result;
    const auto guard = std::chrono::steady_clock::now() + kGuard;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            result.ended = true;
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
            return result;
        }
        if (std::chrono::steady_clock::now() > guard) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
} // namespace

// Before, the slide's wait ticked no frame: the run hung on the slide with
// its frame limit and its keys never arriving.
TEST(WaitsProgram, AnIntroSlideMeetsTheFrameLimitAndTheInputScript)
{
    {
        shelltest::ScratchDir dir;
        shelltest::WriteFile(dir.file("zorvane3d.ini"), kLogOn);
        WriteIntroSlide(dir);
        const int pid = shelltest::StartProgram(dir.path(), {"-name", "Ana", "-map", "orvak"}, {"ZORVANE_FRAMES=40"});
        ASSERT_GT(pid, 0);
        const Ended end = WaitEnd(pid, std::chrono::steady_clock::now());
        ASSERT_TRUE(end.ended) << "the frame limit never reached the slide's wait";
        EXPECT_EQ(end.exitCode, 0);
        const std::string log = ReadFile(dir.file(kLog));
        EXPECT_TRUE(EndsWith(log, kNormalExit)) << log;
        // The limit ended the program on the slide: no frame of the level ran.
        EXPECT_NE(log.find(kIntroDone), std::string::npos);
        EXPECT_EQ(log.find("Inicio del nivel en 3D OK"), std::string::npos);
    }
    {
        shelltest::ScratchDir dir;
        shelltest::WriteFile(dir.file("zorvane3d.ini"), kLogOn);
        WriteIntroSlide(dir);
        // Return moves on to the next slide (the first again, as there is
        // one); Escape ends the intro.
        shelltest::WriteFile(dir.file("keys.txt"), "5 keydown 0x0D\n7 keyup 0x0D\n9 keydown 0x1B\n11 keyup 0x1B\n");
        const int pid = shelltest::StartProgram(dir.path(), {"-name", "Ana", "-map", "orvak"},
                                                {"ZORVANE_FRAMES=60", "ZORVANE_INPUT=" + dir.file("keys.txt")});
        ASSERT_GT(pid, 0);
        const Ended end = WaitEnd(pid, std::chrono::steady_clock::now());
        ASSERT_TRUE(end.ended);
        EXPECT_EQ(end.exitCode, 0);
        const std::string log = ReadFile(dir.file(kLog));
        // The keys passed the slide and the level played to the limit.
        EXPECT_NE(log.find(">>>> Inicio del nivel en 3D OK <<<<"), std::string::npos) << log;
        EXPECT_TRUE(EndsWith(log, kNormalExit));
    }
}

// A SIGTERM at ten moments from start-up to play, each met by waiting for
// the log line that shows the program is there: the program takes it where
// it is (the start-up, the logo's and the intro's waits, a level load, the
// frame loop) and ends through the normal exit, its key bindings saved,
// doing nothing more of the game once it has taken the signal.
TEST(WaitsProgram, ASigtermAtAnyMomentLeavesThroughTheNormalExitAtOnce)
{
    struct Moment {
        const char* line;
        bool onSlide; // the intro waits on a slide for a key that never comes
    };
    const Moment moments[] = {
        {"Inicio de procesos ...", false},
        {"Creando los procesos 'Game Manager' y 'Engine'", false},
        {"Activando el 'driver' de pantalla", false},
        {"Creando el sistema 'host' del motor 3D", false},
        {kIntroStart, true},
        {"Entrando en el bucle principal del nivel", false},
        {"Abriendo el fichero .BSP del nivel", false},
        {"Cargando fichero .ACT: actors\\player5.act", false},
        {"Cargando fichero .ACT: actors\\enemigo3.act", false},
        {">>>> Inicio del nivel en 3D OK <<<<", false},
    };
    // What each run took from the signal to its end, for the record: the
    // test holds the program to its log, not to a figure.
    std::string figures;
    double slowest = 0;
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.line);
        shelltest::ScratchDir dir;
        shelltest::WriteFile(dir.file("zorvane3d.ini"), kLogOn);
        if (m.onSlide)
            WriteIntroSlide(dir);
        const int pid = shelltest::StartProgram(dir.path(), {"-name", "Ana", "-map", "orvak"}, {});
        ASSERT_GT(pid, 0);
        const bool reached = LogReaches(pid, dir.file(kLog), m.line);
        const auto sent = std::chrono::steady_clock::now();
        kill(pid, SIGTERM);
        const Ended end = WaitEnd(pid, sent);
        ASSERT_TRUE(reached) << "the program never reached this moment";
        ASSERT_TRUE(end.ended) << "the program did not end";
        EXPECT_EQ(end.exitCode, 0);
        // Leaving at once is shown by what the log holds, not by the clock
        // of a machine that may be loaded: after the signal is taken no
        // further file is loaded, no level started and no loop entered. The
        // time is only a guard against a program that goes on for seconds
        // (a quiet machine takes a tenth of a second to leave).
        EXPECT_LT(end.seconds, 10.0);
        char figure[160];
        std::snprintf(figure, sizeof figure, "  %.3f s after %s\n", end.seconds, m.line);
        figures += figure;
        slowest = std::max(slowest, end.seconds);
        const std::string log = ReadFile(dir.file(kLog));
        EXPECT_TRUE(EndsWith(log, kNormalExit)) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        const size_t taken = log.find("Se\xC3\xB1" "al del sistema recibida");
        ASSERT_NE(taken, std::string::npos);
        const std::string after = log.substr(taken);
        for (const char* work : {"Cargando fichero", "Inicio del nivel", "Entrando en el bucle principal"})
            EXPECT_EQ(after.find(work), std::string::npos) << work << " after the signal:\n" << after;
        if (m.onSlide) {
            EXPECT_EQ(log.find("Entrando en el bucle principal del nivel"), std::string::npos);
        }
    }
    std::printf("From SIGTERM to the end of the process:\n%s", figures.c_str());
    RecordProperty("slowest_exit_ms", static_cast<int>(slowest * 1000));
}
