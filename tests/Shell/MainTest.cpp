// The built program, run as the user runs it: copied into a folder of its
// own with its settings, started from elsewhere, headless.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Shell/ShellTestUtil.h"

using shelltest::ExpectInOrder;
using shelltest::FindLine;
using shelltest::Lines;
using shelltest::ReadFile;
using shelltest::RunProgram;

namespace {
// Switches the process log on. The tests that read Informe_Zorvane_3D.Log need it in the ini
// before the program starts; without an ini that log is not written.
const char* const kLogOn = "[zorvane3d]\ngenerar_informe_log=si\n";
} // namespace

// ZORVANE_FRAMES ends the run by itself after three frames, so one log covers start-up, main loop
// and release, with no input needed.
TEST(Program, NormalRunWritesTheReportAndTheStartUpInOrder)
{
    shelltest::ScratchDir dir;
    shelltest::WriteFile(dir.file("zorvane3d.ini"), kLogOn);
    const auto run = RunProgram(dir.path(), {"-name", "Ana", "-map", "orvak"}, {"ZORVANE_FRAMES=3"});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::vector<std::string> lines = Lines(ReadFile(dir.file("Informe_Zorvane_3D.Log")));
    // Guards the lines[0] and lines.back() below, which must not be called on an empty vector.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], std::string(50, '*'));
    // The order is part of the check: moving a start-up step in the program means moving its lines
    // here. Accented letters are written as UTF-8 bytes. The literal is split in "v\xC3\xAD" "deo"
    // because d and e are hex digits and would otherwise be read as part of the \xAD escape.
    ExpectInOrder(lines, {
        "*  Fichero de informe de procesos de Zorvane 3D  *",
        "Zorvane 3D v5.0b (Build 01)",
        "--- PC ---",
        "--- Unidad Central de Procesamiento (CPU) ---",
        "--- Datos de memoria del sistema ---",
        "Inicio de procesos ...",
        "Procesando par\xC3\xA1metros de la l\xC3\xADnea de comandos: -name Ana -map orvak",
        "Par\xC3\xA1metros OK",
        "Creando los procesos 'Game Manager' y 'Engine'",
        "Procesos 'Game Manager' y 'Engine' OK",
        "Creando la lista de 'drivers' de v\xC3\xAD" "deo disponibles",
        "Lista de 'drivers' de v\xC3\xAD" "deo disponibles OK",
        "Seleccionando el 'driver' de pantalla",
        "Selecci\xC3\xB3n del 'driver' de pantalla OK",
        "Activando el 'driver' de pantalla",
        "Activaci\xC3\xB3n del 'driver' de pantalla OK",
        "Creando el sistema de textos en pantalla",
        "Creaci\xC3\xB3n del sistema de textos en pantalla OK",
        "Creando el sistema de men\xC3\xBA del jugador",
        "Creaci\xC3\xB3n del sistema de men\xC3\xBA del jugador OK",
        "Creando el sistema de sonido del motor 3D",
        "Creaci\xC3\xB3n del sistema de sonido del motor 3D OK",
        "Borrado inicial de pantalla",
        "Borrado inicial de pantalla OK",
        "Creando el sistema 'host' del motor 3D",
        "Creaci\xC3\xB3n del sistema 'host' del motor 3D OK",
        "Creando el sistema de marcadores (HUD)",
        "Creaci\xC3\xB3n del sistema de marcadores (HUD) OK",
        "Inicializando el sistema de sonido BASS",
        "Inicializaci\xC3\xB3n el sistema de sonido BASS OK",
        "Comprobando 'API' Microsoft DirectX",
        "Microsoft DirectX instalado: v9.x",
        "Comprobaci\xC3\xB3n de 'API' Microsoft DirectX OK",
        "Leyendo fichero de configuraci\xC3\xB3n '.\\zorvane3d.ini'",
        "Fichero de configuraci\xC3\xB3n '.\\zorvane3d.ini' OK",
        "Iniciando presentaci\xC3\xB3n 'intro'",
        "Presentaci\xC3\xB3n 'intro' OK",
        "Driver y resoluci\xC3\xB3n de pantalla: WireFrame (D3D) 640 x 480",
        "Profundidad de color: 16 Bpp",
        "'Buffering' de profundidad (ZBufferD): 16 Bpp",
        "Entrando en el bucle principal del nivel",
        "Inicio de procesos finales de liberaci\xC3\xB3n de toda la memoria",
        "Liberando memoria del HUD",
        "Liberaci\xC3\xB3n de memoria del HUD OK",
        "Procesos finales de liberaci\xC3\xB3n de toda la memoria OK",
    });
    // Must be the very last entry, so nothing may be logged after the normal exit line.
    EXPECT_EQ(lines.back(), "[FIN] Salida normal del programa Zorvane 3D");
    // The tests' audio driver is SDL's dummy one: a device opens.
    EXPECT_EQ(FindLine(lines, "No se ha encontrado ning\xC3\xBAn dispositivo de sonido"), -1);
    // Zor3d.Log belongs to the critical error path, so a normal run must not leave one behind.
    EXPECT_FALSE(shelltest::FileExists(dir.file("Zor3d.Log")));
}

TEST(Program, WithoutAnAudioDeviceItRunsWithoutSound)
{
    shelltest::ScratchDir dir;
    shelltest::WriteFile(dir.file("zorvane3d.ini"), kLogOn);
    // SDL takes its audio driver from this variable, and an unknown name makes its audio start-up
    // fail, which stands for a machine with no sound device.
    const auto run = RunProgram(dir.path(), {"-name", "Ana", "-map", "orvak"},
                                {"ZORVANE_FRAMES=3", "SDL_AUDIODRIVER=no_such_driver"});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::vector<std::string> lines = Lines(ReadFile(dir.file("Informe_Zorvane_3D.Log")));
    // The sound step still reports OK and the intro still runs: a missing device must not stop the
    // way to the main loop, nor change the exit code.
    ExpectInOrder(lines, {
        "Inicializaci\xC3\xB3n el sistema de sonido BASS OK",
        "Iniciando presentaci\xC3\xB3n 'intro'",
        "Presentaci\xC3\xB3n 'intro' OK",
        "Entrando en el bucle principal del nivel",
    });
    EXPECT_EQ(lines.back(), "[FIN] Salida normal del programa Zorvane 3D");
}

TEST(Program, VidModeIsACriticalError)
{
    shelltest::ScratchDir dir;
    shelltest::WriteFile(dir.file("zorvane3d.ini"), kLogOn);
    // No frame limit is needed, as the switch ends the program with an error before a frame loop
    // could run.
    const auto run = RunProgram(dir.path(), {"-VidMode"}, {});
    EXPECT_EQ(run.exitCode, 1);
    const std::string errors = ReadFile(dir.file("Zor3d.Log"));
    // rfind with position 0 matches only at the start of the file, so this pins the opening of the
    // report and leaves the text behind it free. The hint checked next may stand anywhere, as long
    // as it begins a line.
    EXPECT_EQ(errors.rfind("Mensaje de error: [ERROR] 'VidMode' no soportado\n\n\nErrores secundarios:  0\n", 0), 0u)
        << errors;
    EXPECT_NE(errors.find("\nConsulta el fichero 'Brisko.Log'."), std::string::npos);
    EXPECT_NE(run.stdErr.find("*** Zorvane 3D Virtual System Error ***"), std::string::npos) << run.stdErr;
    EXPECT_NE(run.stdErr.find("M\xC3\xA1s informaci\xC3\xB3n en el fichero 'Zor3d.Log'"), std::string::npos);

    const std::vector<std::string> lines = Lines(ReadFile(dir.file("Informe_Zorvane_3D.Log")));
    // The error also goes to the process log, and the memory is released before the exit line is
    // written: a critical error still takes the orderly way out.
    ExpectInOrder(lines, {
        "********** ERROR CRITICO **********",
        "En este punto se ha producido el error cr\xC3\xADtico: [ERROR] 'VidMode' no soportado",
        "Se procede a liberar la memoria y cerrar el programa.",
        "Procesos finales de liberaci\xC3\xB3n de toda la memoria OK",
        "**SALIDA** por error: [ERROR] 'VidMode' no soportado",
    });
    // -1 means not found. The error exit has its own closing line, so the normal one must be
    // absent.
    EXPECT_EQ(FindLine(lines, "[FIN] Salida normal del programa Zorvane 3D"), -1);
}

TEST(Program, LoggingOffWritesNoProcessLogButTheErrorFile)
{
    shelltest::ScratchDir dir;
    // "-name" is followed by another switch, so "-map" must not be taken as the player's name and
    // the run fails. No ini is written, which leaves the process log off, yet the error file has
    // to appear all the same.
    const auto run = RunProgram(dir.path(), {"-name", "-map", "x"}, {});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(shelltest::FileExists(dir.file("Informe_Zorvane_3D.Log")));
    EXPECT_EQ(ReadFile(dir.file("Zor3d.Log"))
                  .rfind("Mensaje de error: [ERROR] Nombre de jugador no especificado en la l\xC3\xADnea de comandos.\n",
                         0),
              0u);
}

TEST(Program, EmptyCommandLineTakesAutonivelOrTheBuiltInLine)
{
    struct Case {
        const char* autonivel; // null: no file
        std::string logged;
    };
    // Cut inside the last name, so that what is left still parses.
    const std::string longLine = "-showstats -fog -farclip -salirjuego -map largo -name Bernardita_de_las_Nieves";
    // Only the first line of autonivel.ini counts, and it is cut at the line feed, so the \r of a
    // Windows line end stays in the logged text. The long line has 78 characters and keeps 64,
    // which ends it exactly at "-name Bernardita", still a complete name.
    const Case cases[] = {
        {nullptr, "-pickmode -name Jugador -map orvak"},
        {"-name Bea -map corto\r\n", "-name Bea -map corto\r"},
        {longLine.c_str(), longLine.substr(0, 64)},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, so the autonivel.ini of one case cannot reach the next.
        shelltest::ScratchDir dir;
        shelltest::WriteFile(dir.file("zorvane3d.ini"), kLogOn);
        // Null is the case that must fall back to the built-in line. The maps copied below are
        // orvak's data under other names, since only their names matter here.
        if (c.autonivel)
            shelltest::WriteFile(dir.file("levels/autonivel.ini"), c.autonivel);
        // The maps the lines name, so that the run gets past its level load.
        for (const char* map : {"corto", "largo"})
            shelltest::WriteFile(dir.file(std::string("levels/") + map + ".bsp"),
                                 ReadFile(std::string(ZV_BIN_DIR) + "/levels/orvak.bsp"));
        // The empty argument list is what sends the program to autonivel.ini. One frame is enough,
        // because the command line is logged early in the start-up.
        const auto run = RunProgram(dir.path(), {}, {"ZORVANE_FRAMES=1"});
        ASSERT_EQ(run.exitCode, 0) << run.stdErr;
        const std::vector<std::string> lines = Lines(ReadFile(dir.file("Informe_Zorvane_3D.Log")));
        // FindLine gives the index of the line, so 0 or more means that it was logged.
        EXPECT_GE(FindLine(lines, "Procesando par\xC3\xA1metros de la l\xC3\xADnea de comandos: " + c.logged), 0)
            << c.logged;
    }
}
