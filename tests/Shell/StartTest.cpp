// The first moments of the built program as a user meets them: which
// display it runs on, what it says when it cannot show a window, and how it
// ends.
#include <gtest/gtest.h>

#include <string>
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
