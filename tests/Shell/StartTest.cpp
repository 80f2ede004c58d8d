// The first moments of the built program as a user meets them: which
// display it runs on, what it says when it cannot show a window, and how it
// ends.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "Shell/ShellTestUtil.h"

using shelltest::ReadFile;
using shelltest::RunProgram;

namespace {
const char* const kLogOn = "[zorvane3d]\ngenerar_informe_log=si\n";
// No X server listens on this display number.
const char* const kDeadDisplay = "DISPLAY=:987654";
} // namespace

TEST(ProgramStart, AskedForDisplayThatDoesNotAnswerIsACriticalError)
{
    shelltest::ScratchDir dir;
    shelltest::WriteFile(dir.file("zorvane3d.ini"), kLogOn);
    const auto run = RunProgram(dir.path(), {"-name", "Ana", "-map", "orvak"},
                                {"ZORVANE_PLATFORM=sdl", kDeadDisplay, "SDL_VIDEODRIVER=", "WAYLAND_DISPLAY=",
                                 "ZORVANE_FRAMES=3"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.stdErr.find("Zorvane 3D: [ERROR] No se puede abrir la pantalla: la pantalla DISPLAY=:987654 no "
                              "responde"),
              std::string::npos)
        << run.stdErr;
    EXPECT_NE(run.stdErr.find("ZORVANE_PLATFORM=headless"), std::string::npos) << run.stdErr;
}

TEST(ProgramStart, AutomaticChoiceWithoutADisplayRunsHeadlessAndSaysSo)
{
    shelltest::ScratchDir dir;
    shelltest::WriteFile(dir.file("zorvane3d.ini"), kLogOn);
    const auto run = RunProgram(dir.path(), {"-name", "Ana", "-map", "orvak"},
                                {"ZORVANE_PLATFORM=", kDeadDisplay, "SDL_VIDEODRIVER=", "WAYLAND_DISPLAY=",
                                 "ZORVANE_FRAMES=3"});
    EXPECT_EQ(run.exitCode, 0) << run.stdErr;
    EXPECT_NE(run.stdErr.find("se ejecuta sin ventana."), std::string::npos) << run.stdErr;
    EXPECT_NE(ReadFile(dir.file("Informe_Zorvane_3D.Log")).find("[FIN] Salida normal del programa Zorvane 3D"),
              std::string::npos);
}

namespace {
// Waits until the process log holds the line, or the guard runs out.
bool LogReaches(const std::string& logPath, const std::string& line)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ReadFile(logPath).find(line) == std::string::npos) {
        if (std::chrono::steady_clock::now() > guard)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
} // namespace

TEST(ProgramStart, InterruptAndTerminationLeaveThroughTheNormalExit)
{
    for (const int signo : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signo == SIGINT ? "SIGINT" : "SIGTERM");
        shelltest::ScratchDir dir;
        shelltest::WriteFile(dir.file("zorvane3d.ini"), kLogOn);
        const int pid = shelltest::StartProgram(dir.path(), {"-name", "Ana", "-map", "orvak"}, {});
        ASSERT_GT(pid, 0);
        const std::string log = dir.file("Informe_Zorvane_3D.Log");
        // The level's start, and the notice below, which comes with the
        // first frame's end: a signal taken before it would rightly leave
        // without it.
        const std::string notice = "sin ventana y sin ZORVANE_FRAMES";
        const bool looping = LogReaches(log, ">>>> Inicio del nivel en 3D OK <<<<") &&
                             LogReaches(dir.path() + "/stderr.txt", notice);
        kill(pid, signo);
        const auto run = shelltest::WaitProgram(pid, dir.path());
        ASSERT_TRUE(looping) << "the program never reached its frame loop";
        EXPECT_EQ(run.exitCode, 0) << run.stdErr;
        const std::string text = ReadFile(log);
        const std::string last = "[FIN] Salida normal del programa Zorvane 3D\n";
        EXPECT_EQ(text.size() >= last.size() ? text.substr(text.size() - last.size()) : text, last);
        EXPECT_TRUE(shelltest::FileExists(dir.file("Teclas.dat"))) << "the key bindings were not saved";
        // Without a frame count and without a window the program says how it
        // stops, once.
        EXPECT_NE(run.stdErr.find(notice), std::string::npos) << run.stdErr;
        EXPECT_EQ(run.stdErr.find(notice), run.stdErr.rfind(notice));
    }
}
