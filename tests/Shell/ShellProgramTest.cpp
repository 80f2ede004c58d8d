// The menus of the built program, driven headless by an input script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Reader.h"
#include "Shell/ShellTestUtil.h"
#include "datakit/ShellAssets.h"

using shelltest::FindLine;
using shelltest::Lines;
using shelltest::ReadFile;
using shelltest::RunProgram;

namespace {
const char* const kLogOn = "[zorvane3d]\ngenerar_informe_log=si\n";

class ShellProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Datakit_WriteFolder(dir.path(), datakit::Shell_AssetEntries()));
        shelltest::WriteFile(dir.file("zorvane3d.ini"), kLogOn);
    }
    shelltest::RunResult Run(const std::string& script, int frames = 60)
    {
        shelltest::WriteFile(dir.file("script.txt"), script);
        return RunProgram(dir.path(), {"-name", "Ana", "-map", "orvak"},
                          {"ZORVANE_INPUT=" + dir.file("script.txt"), "ZORVANE_FRAMES=" + std::to_string(frames)});
    }
    std::vector<std::string> Log() const { return Lines(ReadFile(dir.file("Informe_Zorvane_3D.Log"))); }
    void ExpectInOrder(const std::vector<std::string>& want) const { shelltest::ExpectInOrder(Log(), want); }
    shelltest::ScratchDir dir;
};

const std::string kSalir = "Opci\xC3\xB3n 'Salir' seleccionada por el jugador";
const std::string kEnd = "[FIN] Salida normal del programa Zorvane 3D";
} // namespace

TEST_F(ShellProgram, EscapeOpensTheMenuAndSalirEndsTheProgram)
{
    // Escape, three times down (Cargar partida, Opciones, Salir), Enter.
    const auto run = Run("15 key 27\n16 key 40\n17 key 40\n18 key 40\n19 key 13\n");
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    ExpectInOrder({"Creaci\xC3\xB3n del sistema de men\xC3\xBA del jugador OK", "Entrando en el bucle principal del nivel",
                   kSalir, "Procesos finales de liberaci\xC3\xB3n de toda la memoria OK", kEnd});
    EXPECT_EQ(Log().back(), kEnd);
    EXPECT_EQ(ReadFile(dir.file("Teclas.dat")).size(), 1460u);
}

TEST_F(ShellProgram, EscapeBeforeTheLevelsFirstFramesOpensNoMenu)
{
    // Escape, Up (from the first item to Salir), Enter, all while the level
    // is still coming up: no page opens, so nothing is chosen.
    const auto run = Run("0 key 27\n1 key 38\n2 key 13\n", 12);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    EXPECT_EQ(FindLine(Log(), kSalir), -1);
    EXPECT_EQ(Log().back(), kEnd);
}

TEST_F(ShellProgram, ANewGameFromTheMenuWaitsForItsOwnFirstFramesToo)
{
    // Nueva partida, the game, Comenzar. Escape, Up and Enter at once would
    // reach Salir, but the new level is still coming up: they open nothing.
    // Later Escape, Enter and Enter choose the game again.
    const auto run = Run("15 key 27\n16 key 13\n17 key 13\n18 key 13\n19 key 27\n20 key 38\n21 key 13\n"
                         "45 key 27\n46 key 13\n47 key 13\n",
                         60);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::vector<std::string> lines = Log();
    const std::string chosen = "Opci\xC3\xB3n 'Nueva partida' seleccionada por el jugador";
    EXPECT_EQ(FindLine(lines, kSalir), -1);
    const int first = FindLine(lines, chosen);
    ASSERT_GE(first, 0);
    EXPECT_GT(FindLine(lines, chosen, first + 1), first);
}

TEST_F(ShellProgram, AModeChosenInTheMenuRestartsIntoIt)
{
    // Opciones, Modo de pantalla, the first driver, its second mode; after
    // the restart Escape and Up to Salir.
    const auto run = Run("15 key 27\n16 key 40\n17 key 40\n18 key 13\n19 key 13\n20 key 13\n21 key 40\n22 key 13\n"
                         "35 key 27\n36 key 38\n37 key 13\n");
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::vector<std::string> lines = Log();
    const std::string mode = "Driver y resoluci\xC3\xB3n de pantalla: ";
    int first = -1, second = -1;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        if (lines[i].rfind(mode, 0) == 0)
            (first < 0 ? first : second) = i;
    }
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first) << "no second pass";
    EXPECT_NE(lines[first], lines[second]);
    ExpectInOrder({"Activando el 'driver' de pantalla", "Activando el 'driver' de pantalla", kSalir, kEnd});
}

TEST_F(ShellProgram, AKeyCapturedInTheControlsPageIsKeptAcrossRuns)
{
    // Opciones, Configurar controles, Disparar, then K.
    const auto run = Run("15 key 27\n16 key 40\n17 key 40\n18 key 13\n19 key 40\n20 key 40\n21 key 40\n22 key 40\n"
                         "23 key 13\n24 key 13\n25 key K\n", 30);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::string saved = ReadFile(dir.file("Teclas.dat"));
    ASSERT_EQ(saved.size(), 1460u);
    veReader reader(saved.data(), saved.size());
    reader.skip(4);
    EXPECT_EQ(reader.i32(), 31);
    EXPECT_EQ(reader.i32(), 'K');

    const auto again = Run("", 3);
    ASSERT_EQ(again.exitCode, 0) << again.stdErr;
    EXPECT_EQ(ReadFile(dir.file("Teclas.dat")), saved);
}

TEST_F(ShellProgram, AMapNameThatLeavesTheFolderIsRefused)
{
    for (const char* map : {"../orvak", "niveles\\orvak", "a/b", ".."}) {
        const auto run = RunProgram(dir.path(), {"-map", map}, {"ZORVANE_FRAMES=2"});
        EXPECT_EQ(run.exitCode, 1) << map;
        EXPECT_EQ(ReadFile(dir.file("Zor3d.Log"))
                      .rfind(std::string("Mensaje de error: [ERROR] Nombre del nivel rechazado en la l\xC3\xADnea de "
                                         "comandos: ") +
                                 map + " (no puede llevar separadores de carpeta ni '..').\n",
                             0),
                  0u)
            << map;
    }
}
