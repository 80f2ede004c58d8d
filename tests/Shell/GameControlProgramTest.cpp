// The program headless on the demo level, its F1 key bound to a command
// file: the file starts a timer, the timer's file asks a question with one
// answer, and pressing 1 answers it with SALIRJUEGO, which ends the program
// in order long before its frames run out.
#include "Shell/ShellTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(GameControlProgram, AKeysTimerAsksAQuestionAndItsAnswerLeavesTheGame)
{
    shelltest::ScratchDir dir;
    shelltest::WriteFile(dir.file("zorvane3d.ini"), "[zorvane3d]\ngenerar_informe_log=si\n");
    fs::create_directories(dir.file("comandos"));
    shelltest::WriteFile(dir.file("comandos/tecla_f1.ini"), "tem1 2 0.5 pregunta_f1\r\n");
    shelltest::WriteFile(dir.file("comandos/pregunta_f1.ini"), "opci pregunta salir\r\n");
    shelltest::WriteFile(dir.file("comandos/pregunta.dlg"), "Quieres salir?\r\n1 - Si\r\n");
    shelltest::WriteFile(dir.file("comandos/salir.ini"), "SALIRJUEGO 0 nada nada\r\n");
    // F1 a few frames in; the answer's key held from well after the timer.
    shelltest::WriteFile(dir.file("keys.txt"), "20 keydown 0x70\n24 keyup 0x70\n200 keydown 0x31\n");
    const auto run = shelltest::RunProgram(dir.path(), {"-name", "Ana", "-map", "orvak"},
                                           {"ZORVANE_FRAMES=3000", "ZORVANE_INPUT=" + dir.file("keys.txt")});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::string log = shelltest::ReadFile(dir.file("Informe_Zorvane_3D.Log"));
    EXPECT_NE(log.find("Procesando el comando 'SALIRJUEGO' para salir del programa"), std::string::npos) << log;
    EXPECT_NE(log.find("Salida normal de Zorvane 3D usando el comando 'SALIRJUEGO'"), std::string::npos);
}

} // namespace
