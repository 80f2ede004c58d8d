// The program headless on the demo level, its F1 key bound to a command
// file: the file starts a timer, the timer's file asks a question with one
// answer, and pressing 1 answers it with SALIRJUEGO, which ends the program
// in order long before its frames run out.
#include "Shell/ShellTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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

// A timer's CARGAR_NIVEL with no input after it: the level changes in the
// next frame, and the change's file runs in the new level, after its start.
TEST(GameControlProgram, ATimersLevelChangeHappensAtOnceAndItsFileRunsInTheNewLevel)
{
    shelltest::ScratchDir dir;
    shelltest::WriteFile(dir.file("zorvane3d.ini"), "[zorvane3d]\ngenerar_informe_log=si\n");
    fs::create_directories(dir.file("comandos"));
    shelltest::WriteFile(dir.file("comandos/tecla_f1.ini"), "tem1 3 0.5 cambio\r\n");
    shelltest::WriteFile(dir.file("comandos/cambio.ini"), "CARGAR_NIVEL orvak despues\r\n");
    shelltest::WriteFile(dir.file("comandos/despues.ini"), "SALIRJUEGO 0 nada nada\r\n");
    shelltest::WriteFile(dir.file("keys.txt"), "20 keydown 0x70\n24 keyup 0x70\n");
    const auto run = shelltest::RunProgram(dir.path(), {"-name", "Ana", "-map", "orvak"},
                                           {"ZORVANE_FRAMES=3000", "ZORVANE_INPUT=" + dir.file("keys.txt")});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::string log = shelltest::ReadFile(dir.file("Informe_Zorvane_3D.Log"));
    const std::string started = ">>>> Inicio del nivel en 3D OK <<<<";
    const size_t first = log.find(started);
    const size_t change = log.find("Procesando comando 'CARGAR_NIVEL': Nivel: 'orvak'  Comandos: 'despues'");
    const size_t second = change == std::string::npos ? change : log.find(started, change);
    const size_t leave = log.find("Procesando el comando 'SALIRJUEGO' para salir del programa");
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(change, std::string::npos) << log;
    ASSERT_NE(second, std::string::npos) << "the level change never happened";
    ASSERT_NE(leave, std::string::npos) << "the change's file never ran";
    EXPECT_GT(leave, second) << "the change's file ran in the level it left";
}

// The demo's command files as shipped (CR LF) and saved again with LF line
// ends: F1 and then F4 (save and quit) play alike.
TEST(GameControlProgram, CommandFilesWithLineFeedEndsPlayLikeCarriageReturnLineFeed)
{
    std::vector<std::string> traces[2];
    for (int lf = 0; lf < 2; ++lf) {
        SCOPED_TRACE(lf ? "LF" : "CR LF");
        shelltest::ScratchDir dir;
        shelltest::WriteFile(dir.file("zorvane3d.ini"), "[zorvane3d]\ngenerar_informe_log=si\n");
        fs::create_directories(dir.file("comandos"));
        fs::create_directories(dir.file("partidas"));
        for (const auto& entry : fs::directory_iterator(fs::path(ZV_BIN_DIR) / "comandos")) {
            std::string text = shelltest::ReadFile(entry.path().string());
            if (lf) {
                std::string out;
                for (char c : text)
                    if (c != '\r')
                        out += c;
                text = out;
            }
            shelltest::WriteFile(dir.file("comandos/" + entry.path().filename().string()), text);
        }
        shelltest::WriteFile(dir.file("keys.txt"), "20 keydown 0x70\n24 keyup 0x70\n60 keydown 0x73\n64 keyup 0x73\n");
        const auto run = shelltest::RunProgram(dir.path(), {"-name", "Ana", "-map", "orvak"},
                                               {"ZORVANE_FRAMES=3000", "ZORVANE_INPUT=" + dir.file("keys.txt")});
        ASSERT_EQ(run.exitCode, 0) << run.stdErr;
        for (const std::string& line : shelltest::Lines(shelltest::ReadFile(dir.file("Informe_Zorvane_3D.Log"))))
            if (line.find("Procesando") != std::string::npos || line.find("Salvando partida") != std::string::npos ||
                line.find("Partida salvada") != std::string::npos)
                traces[lf].push_back(line);
        EXPECT_TRUE(fs::exists(dir.file("partidas/orvak_partida.dat")));
    }
    EXPECT_NE(std::find(traces[0].begin(), traces[0].end(),
                        "Procesando el comando 'SALIRJUEGO' para salir del programa"),
              traces[0].end());
    EXPECT_EQ(traces[1], traces[0]);
}

} // namespace
