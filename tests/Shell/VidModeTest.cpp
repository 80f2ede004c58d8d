// The driver and mode rows, the automatic choice and the choice of a pass,
// over driver tables made up for each case and bound through the built
// driver library on the headless display.
#include "Shell/VidMode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Error.h"
#include "Base/ErrorTrailSupport.h"
#include "Base/Text.h"
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/ModuleTable.h"
#include "Platform/Platform.h"
#include "Platform/System.h"
#include "Platform/Window.h"
#include "Shell/Config.h"
#include "Shell/Shell.h"
#include "Shell/ShellGameLinks.h"
#include "Shell/ShellTestUtil.h"

namespace {
// A size of -1 x -1 marks the window mode, which ModeList_Create expands into several rows.
struct ModeSpec {
    const char* name;
    int width;
    int height;
};
struct DriverSpec {
    const char* name;
    std::vector<ModeSpec> modes;
};

// Replaces the engine's listed drivers; every one is bound through Filarin,
// which opens its one display whatever the sub-driver.
void SetDrivers(veEngine* engine, const std::vector<DriverSpec>& drivers)
{
    engine->driverCount = static_cast<int>(drivers.size());
    for (size_t d = 0; d < drivers.size(); ++d) {
        veDriverEntry& entry = engine->drivers[d];
        // Zeroing the entry also sets its modeCount to 0, so the loop below fills the modes from
        // the start even when the engine had listed some.
        std::memset(&entry, 0, sizeof entry);
        entry.id = 0;
        veStr_Copy(entry.name, sizeof entry.name, drivers[d].name);
        veStr_Copy(entry.fileName, sizeof entry.fileName, "Filarin.dll");
        for (const ModeSpec& m : drivers[d].modes) {
            veDriverMode& mode = entry.modes[entry.modeCount];
            // The id is the mode's index before the count goes up, so the first mode gets 0 and
            // modeCount ends as the number of modes.
            mode.id = entry.modeCount++;
            veStr_Copy(mode.name, sizeof mode.name, m.name);
            mode.width = m.width;
            mode.height = m.height;
        }
    }
}

// Creates the rows and sorts them with the comparison the automatic choice uses. Row numbers in
// the tests below refer to this sorted order. A failed assertion leaves only this helper, so
// callers that depend on the rows check them again.
void BuildSortedRows()
{
    ASSERT_NE(ModeList_Create(), nullptr);
    std::qsort(VidModeVars.ModeList, static_cast<size_t>(VidModeVars.ModeCount), sizeof(ModeEntry), AutoSelect_CompareModes);
}

std::vector<std::string> RowNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < VidModeVars.ModeCount; ++i)
        names.push_back(std::string(VidModeVars.ModeList[i].driverName) + "|" + VidModeVars.ModeList[i].modeName);
    return names;
}

// Gives eight window rows, from 1680 x 1050 down to 320 x 240, as the first sorting test lists
// them.
const ModeSpec kWindowMode = {"WindowMode", -1, -1};

class VidMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A frame limit inherited from the environment would otherwise reach the code under test.
        unsetenv("ZORVANE_FRAMES");
        Plat_SetBackend(PlatBackend_Headless);
        Plat_Shutdown();
        ASSERT_EQ(Plat_Init(), 1);
        Plat_DialogSetScript(nullptr);
        Config_ResetCommandLine();
        // SetDrivers names Filarin.dll for every driver, so the library has to be in the scratch
        // folder before an engine binds one.
        shelltest::CopyDriver(dir.path());
        // Mode choice, restart flag and size factor are globals, so each test starts them from
        // known values: -1 means that no row is chosen.
        VidModeVars.ChosenMode = -1;
        ShellVars.RestartRequested = 0;
        VidModeVars.VisualSizeFactor = 1.0f;
    }
    // Runs even when an assertion ends a test early, so drivers, rows and the dialog script do not
    // leak into the next test.
    void TearDown() override
    {
        Calvid_ShutdownAll();
        ModeList_Free();
        Plat_DialogSetScript(nullptr);
        Config_ResetCommandLine();
        ShellVars.RestartRequested = 0;
    }
    shelltest::ScratchDir dir;
};
} // namespace

TEST(ModeListKind, FromTheUpperCasedDriverName)
{
    struct Case {
        const char* name;
        int kind;
    };
    // The cases differ in letter case on purpose. "Primary" counts only together with D3D:
    // "Primary display" is of the kind Other, as is an empty name.
    const Case cases[] = {
        {"Primary D3D Device", ModeKind_D3DPrimary}, {"d3d primaria", ModeKind_D3DPrimary},
        {"WireFrame (D3D)", ModeKind_D3D},            {"Glide 3dfx", ModeKind_Glide},
        {"Software Renderer", ModeKind_Software},     {"OpenGL", ModeKind_Other},
        {"Primary display", ModeKind_Other},          {"", ModeKind_Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModeList_DriverKind(c.name), c.kind) << c.name;
}

TEST_F(VidMode, RowsAreFlattenedAndSortedByKindScreenAndSize)
{
    // Without an engine there is nothing to list: the result is null and the error trail names the
    // failing step.
    ShellVars.ShellEngine = nullptr;
    zvtest::ErrorTrail trail;
    EXPECT_EQ(ModeList_Create(), nullptr);
    EXPECT_TRUE(trail.Has("Error en 'GetDriverSystem'"));

    // A bare record is enough, since building and sorting the rows binds no driver. It is deleted
    // directly at the end for the same reason.
    veEngine* engine = new veEngine {};
    ShellVars.ShellEngine = engine;
    SetDrivers(engine, {
                           {"Software Renderer", {{"640 x 480", 640, 480}}},
                           {"WireFrame (D3D)", {kWindowMode, {"800 x 600", 800, 600}, {"640 x 480", 640, 480}}},
                           {"Primary D3D Device", {{"512 x 384 Win", 512, 384}, {"1024 x 768", 1024, 768}}},
                           {"Glide 3dfx", {{"640 x 480", 640, 480}}},
                           {"OpenGL", {{"320 x 200", 320, 200}}},
                       });
    BuildSortedRows();
    // Kinds come in the order Glide, primary D3D, D3D, other, software, whatever the order of the
    // drivers above. Within a driver the full-screen rows come before the window rows, and larger
    // sizes before smaller ones.
    const std::vector<std::string> want = {
        "Glide 3dfx|640 x 480",
        "Primary D3D Device|1024 x 768",
        "Primary D3D Device|512 x 384 Win",
        "WireFrame (D3D)|800 x 600",
        "WireFrame (D3D)|640 x 480",
        "WireFrame (D3D)|1680 x 1050 Window",
        "WireFrame (D3D)|1440 x 900 Window",
        "WireFrame (D3D)|1280 x 1024 Window",
        "WireFrame (D3D)|1280 x 720 Window",
        "WireFrame (D3D)|1024 x 768 Window",
        "WireFrame (D3D)|800 x 600 Window",
        "WireFrame (D3D)|640 x 480 Window",
        "WireFrame (D3D)|320 x 240 Window",
        "OpenGL|320 x 200",
        "Software Renderer|640 x 480",
    };
    EXPECT_EQ(RowNames(), want);

    struct Flags {
        int row, width, height, large, windowed;
    };
    // The window rows keep the window mode's record; only the first of them
    // is large, whatever its size.
    const Flags flags[] = {
        {1, 1024, 768, 1, 0}, {2, 512, 384, 0, 1}, {3, 800, 600, 1, 0},  {4, 640, 480, 0, 0},
        {5, 1680, 1050, 0, 1}, {9, 1024, 768, 0, 1}, {10, 800, 600, 1, 1}, {12, 320, 240, 0, 1},
    };
    for (const Flags& f : flags) {
        const ModeEntry& row = VidModeVars.ModeList[f.row];
        EXPECT_EQ(row.width, f.width) << f.row;
        EXPECT_EQ(row.height, f.height) << f.row;
        EXPECT_EQ(row.large, f.large) << f.row;
        EXPECT_EQ(row.windowed, f.windowed) << f.row;
    }
    // Sorting moves the rows but not the records they point to: drivers[1] is the second driver in
    // the order given, and modes[0] is its window mode. The row has its own size, 1680 x 1050,
    // while the record keeps -1 x -1.
    EXPECT_EQ(VidModeVars.ModeList[5].mode, &engine->drivers[1].modes[0]);
    EXPECT_EQ(VidModeVars.ModeList[5].driver, &engine->drivers[1]);

    // An engine with no drivers is not an error: the list is still created, with a count of 0,
    // unlike the null returned when there is no engine.
    SetDrivers(engine, {});
    ASSERT_NE(ModeList_Create(), nullptr);
    EXPECT_EQ(VidModeVars.ModeCount, 0);
    ModeList_Free();
    ShellVars.ShellEngine = nullptr;
    delete engine;
}

TEST_F(VidMode, AutomaticChoiceTakesTheFirstRowThatIsNotLargeAndWorks)
{
    struct Case {
        const char* label;
        std::vector<ModeSpec> modes;
        int result;
        const char* chosen; // mode name
        const char* named = ""; // modo_video
    };
    // Sorted, this gives 800 x 600, 640 x 480, then the window rows. The first is large and passed
    // over, so 640 x 480 is taken unless the settings name another row.
    const std::vector<ModeSpec> windowAndFull = {kWindowMode, {"800 x 600", 800, 600}, {"640 x 480", 640, 480}};
    const Case cases[] = {
        {"window and two full-screen modes", windowAndFull, 1, "640 x 480"},
        {"only the window mode", {kWindowMode}, 1, "1680 x 1050 Window"},
        // 600 x 400 is no mode of the headless display: the driver fails to
        // start and the next row is taken.
        {"a full-screen mode that fails", {{"600 x 400", 600, 400}, kWindowMode}, 1, "1680 x 1050 Window"},
        {"only large modes", {{"800 x 600", 800, 600}, {"1024 x 768", 1024, 768}}, 0, nullptr},
        // The row the settings name comes first, large or not, its name
        // matched without regard to case; a name of no row, or a row that
        // fails, leaves the usual order.
        {"a named window row", windowAndFull, 1, "800 x 600 Window", "800 x 600 window"},
        {"a named large full-screen row", windowAndFull, 1, "800 x 600", "800 x 600"},
        {"a name of no row", windowAndFull, 1, "640 x 480", "999 x 999 Window"},
        {"a named row that fails", {{"600 x 400", 600, 400}, kWindowMode}, 1, "1680 x 1050 Window", "600 x 400"},
    };
    for (const Case& c : cases) {
        // Set on every pass, also to the empty string, so that a name from the case before does
        // not carry over.
        veStr_Copy(SettingsVars.StartModeName, sizeof SettingsVars.StartModeName, c.named);
        zvtest::ErrorTrail trail;
        veModuleTable modules;
        Game_FillModuleTable(&modules);
        // Each case gets a new engine, because a successful choice leaves a driver active in it.
        veEngine* engine = veSystem_NewEngine(nullptr, dir.path().c_str(), "Zorvane 3D", &modules);
        ASSERT_NE(engine, nullptr);
        ShellVars.ShellEngine = engine;
        SetDrivers(engine, {{"WireFrame (D3D)", c.modes}});
        BuildSortedRows();
        VidModeVars.ChosenMode = -1;
        EXPECT_EQ(AutoSelect_Choose(nullptr, VidModeVars.ModeList, VidModeVars.ModeCount), c.result) << c.label;
        // On success the chosen row and the running driver must agree; on failure there must be
        // neither. With only 800 x 600 and 1024 x 768 listed, both are large, so the result is 0
        // and ChosenMode stays -1.
        if (c.chosen) {
            ASSERT_GE(VidModeVars.ChosenMode, 0) << c.label;
            EXPECT_STREQ(VidModeVars.ModeList[VidModeVars.ChosenMode].modeName, c.chosen) << c.label;
            EXPECT_EQ(engine->driverActive, 1) << c.label;
        } else {
            EXPECT_EQ(VidModeVars.ChosenMode, -1) << c.label;
            EXPECT_EQ(engine->driverActive, 0) << c.label;
        }
        // Only the cases that start with 600 x 400 try a mode that fails, and the failed try must
        // leave its driver and size in the error trail. The byte F3 is the accented letter in
        // Latin-1.
        if (c.modes[0].width == 600) {
            EXPECT_TRUE(trail.Has("resoluci\xF3n: WireFrame (D3D) (600 x 400)")) << c.label;
        }
        ModeList_Free();
        ShellVars.ShellEngine = nullptr;
        veSystem_DisposeEngine(&engine);
    }
    // The setting is global, so it is emptied for the tests that follow.
    SettingsVars.StartModeName[0] = '\0';
}

TEST_F(VidMode, AModeThatCannotBeSetShowsTheMessageAndTheDialogAgain)
{
    struct Case {
        const char* label;
        const char* saved;   // settings, or null
        int usePrevious;
        int restart;
        const char* script;
        int failures;        // message boxes expected
        const char* chosen;  // mode name chosen in the end
    };
    // Sorted rows: 0 "640 x 480", 1 "600 x 400", 2-9 the window rows.
    const Case cases[] = {
        {"-PickMode", nullptr, 0, 0, "ok:0:1,ok:0:0", 1, "640 x 480"},
        {"-PrevMode with a saved mode that fails", "[zorvane3d]\nnum_drv=0\nnum_res=1\n", 1, 0, "ok:0:8", 1,
         "640 x 480 Window"},
        {"restart with the row chosen in the menu", nullptr, 0, 1, "cancel", 0, "1440 x 900 Window"},
    };
    for (const Case& c : cases) {
        zvtest::ErrorTrail trail;
        if (c.saved)
            shelltest::WriteFile(dir.file("zorvane3d.ini"), c.saved);
        GameImports imports;
        Shell_FillGameImports(&imports);
        ShellVars.ShellGameMgr = GameMgr_Create(nullptr, " Zorvane 3D v5.0b (Build 01)", &imports);
        ASSERT_NE(ShellVars.ShellGameMgr, nullptr);
        // The engine belongs to the game manager made for this pass, so its drivers are replaced
        // before any row is built from them.
        ShellVars.ShellEngine = ShellVars.ShellGameMgr->engine;
        SetDrivers(ShellVars.ShellEngine, {{"WireFrame (D3D)", {{"600 x 400", 600, 400}, {"640 x 480", 640, 480}, kWindowMode}}});
        BuildSortedRows();
        // Two full-screen rows and eight window rows. The row numbers in the scripts hold only
        // with this count.
        ASSERT_EQ(VidModeVars.ModeCount, 10);
        CommandLineVars.UsePreviousMode = c.usePrevious;
        ShellVars.RestartRequested = c.restart;
        // A restart comes in with its row already chosen; the other cases start with none.
        VidModeVars.ChosenMode = c.restart ? 3 : -1;
        VidModeVars.VisualSizeFactor = 1.0f;
        Plat_DialogSetScript(c.script);

        // On the headless platform the message boxes are written to standard error, so capturing
        // it shows how many were opened.
        testing::internal::CaptureStderr();
        Calvid_SelectDriver(ShellVars.ShellGameMgr->window, nullptr, 1);
        const std::string shown = testing::internal::GetCapturedStderr();

        ASSERT_GE(VidModeVars.ChosenMode, 0) << c.label;
        const ModeEntry& row = VidModeVars.ModeList[VidModeVars.ChosenMode];
        EXPECT_STREQ(row.modeName, c.chosen) << c.label;
        EXPECT_EQ(ShellVars.ShellEngine->driverActive, 1) << c.label;
        // Width is in the upper 16 bits and height in the lower: 640 x 480 gives 0x028001E0.
        EXPECT_EQ(ShellVars.ShellGameMgr->screenSize,
                  (static_cast<uint32_t>(row.width) << 16) | static_cast<uint32_t>(row.height))
            << c.label;
        // The factor was set to 1.0 before the call, so 0.3 shows that selecting a driver changed
        // it.
        EXPECT_FLOAT_EQ(VidModeVars.VisualSizeFactor, 0.3f) << c.label;
        int width = 0;
        int height = 0;
        Plat_WindowGetClientSize(ShellVars.ShellGameMgr->window, &width, &height);
        // A window row gives the window its own size. A full-screen row chosen after a failure is
        // expected to leave the client area at 570 x 440 instead.
        if (row.windowed) {
            EXPECT_EQ(width, row.width) << c.label;
            EXPECT_EQ(height, row.height) << c.label;
        } else if (c.failures > 0) {
            EXPECT_EQ(width, 570) << c.label;
            EXPECT_EQ(height, 440) << c.label;
        }
        // Standard error carries UTF-8, where the accented i is two bytes, while the error trail
        // below has the single Latin-1 byte ED. The literals are split before "deo" because d and
        // e are hex digits and would be read as part of the escape.
        const std::string box = "Error 'driver' de v\xC3\xAD" "deo: Error al intentar establecer el modo de v\xC3\xAD"
                                "deo seleccionado.";
        int boxes = 0;
        // Each search starts one character past the last hit, so every box is counted and the loop
        // ends when none is left.
        for (size_t at = shown.find(box); at != std::string::npos; at = shown.find(box, at + 1))
            ++boxes;
        EXPECT_EQ(boxes, c.failures) << c.label << "\n" << shown;
        if (c.failures > 0) {
            EXPECT_TRUE(trail.Has("Asignando 'driver' de v\xED" "deo y resoluci\xF3n de pantalla.")) << c.label;
        }
        // A restart opens no dialog: its answer is still waiting.
        char answer[16];
        EXPECT_EQ(Plat_DialogNextAnswer(answer, sizeof answer), c.restart ? 1 : 0) << c.label;

        // The driver is stopped before its rows are freed, and both are done here so that the next
        // pass can create its own game manager and list.
        Calvid_ShutdownAll();
        ModeList_Free();
    }
}

namespace {
// Turns on the process log that LoggedMode reads. It ends with a newline, so a test can append
// further settings to the same section.
const char* const kLogOn = "[zorvane3d]\ngenerar_informe_log=si\n";
const char* const kModeLine = "Driver y resoluci\xC3\xB3n de pantalla: ";

// The text after "Driver y resolución de pantalla: " in the process log.
std::string LoggedMode(const std::string& dir)
{
    // Searching backwards from position 0 matches only at the start of a line. The first such line
    // wins, and a log without one gives an empty string.
    for (const std::string& line : shelltest::Lines(shelltest::ReadFile(dir + "/Informe_Zorvane_3D.Log")))
        if (line.rfind(kModeLine, 0) == 0)
            return line.substr(std::strlen(kModeLine));
    return "";
}

std::string Setting(const std::string& dir, const char* key)
{
    const std::string text = shelltest::ReadFile(dir + "/zorvane3d.ini");
    // With the equals sign included, a longer key that starts with the same letters does not
    // match. An absent key and an empty value both give an empty string.
    const std::string want = std::string(key) + "=";
    for (const std::string& line : shelltest::Lines(text))
        if (line.rfind(want, 0) == 0)
            return line.substr(want.size());
    return "";
}
} // namespace

TEST(VidModeProgram, RunsHeadlessThroughTheDriverAndStopsIt)
{
    shelltest::ScratchDir dir;
    shelltest::WriteFile(dir.file("zorvane3d.ini"), kLogOn);
    // The frame limit lets the program leave its main loop by itself, so the run ends with exit
    // code 0.
    const auto run = shelltest::RunProgram(dir.path(), {"-name", "Ana", "-map", "orvak"}, {"ZORVANE_FRAMES=4"});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    EXPECT_EQ(LoggedMode(dir.path()), "WireFrame (D3D) 640 x 480");
    const std::vector<std::string> lines = shelltest::Lines(shelltest::ReadFile(dir.file("Brisko.Log")));
    const int started = shelltest::FindLine(lines, " ** Initialization was successful **");
    // The search begins at the line where the driver started, so an earlier shutdown line cannot
    // count. The checks then demand the order start, stop, successful shutdown; a line not found
    // gives -1 and fails them.
    const int stopping = shelltest::FindLine(lines, "--- D3DMain_ShutdownD3D ---", started);
    ASSERT_GE(started, 0);
    EXPECT_GT(stopping, started);
    EXPECT_GT(shelltest::FindLine(lines, "  Shutdown was successful...", stopping), stopping);
}

// The demo's settings open a window: modo_video names the row the automatic
// choice takes.
TEST(VidModeProgram, TheModeTheSettingsNameIsTakenAutomatically)
{
    shelltest::ScratchDir dir;
    shelltest::WriteFile(dir.file("zorvane3d.ini"), std::string(kLogOn) + "modo_video=800 x 600 Window\n");
    const auto run = shelltest::RunProgram(dir.path(), {"-name", "Ana", "-map", "orvak"}, {"ZORVANE_FRAMES=4"});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    // Without modo_video the same run takes 640 x 480, as the test before shows, so this result
    // can come only from the setting.
    EXPECT_EQ(LoggedMode(dir.path()), "WireFrame (D3D) 800 x 600 Window");
}

TEST(VidModeProgram, OkSavesTheChoiceAndPrevModeTakesIt)
{
    shelltest::ScratchDir dir;
    shelltest::WriteFile(dir.file("zorvane3d.ini"), kLogOn);
    const std::vector<std::string> args = {"-name", "Ana", "-map", "orvak"};
    // Copies the common arguments each time, so that one run's option does not stay in the next
    // run's list.
    auto with = [&](const char* option) {
        std::vector<std::string> a = args;
        a.push_back(option);
        return a;
    };

    // The first run picks row 0 only to learn its name, which the later checks compare against.
    // The tests thus need not know how the machine's rows are sorted.
    auto run = shelltest::RunProgram(dir.path(), with("-PickMode"), {"ZORVANE_FRAMES=2", "ZORVANE_DIALOG=ok:0:0"});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::string firstRow = LoggedMode(dir.path());

    run = shelltest::RunProgram(dir.path(), with("-PickMode"), {"ZORVANE_FRAMES=2", "ZORVANE_DIALOG=ok:0:1"});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    // OK writes the driver and row numbers to the settings file, and -PrevMode reads them back
    // from there in the next run.
    EXPECT_EQ(Setting(dir.path(), "num_drv"), "0");
    EXPECT_EQ(Setting(dir.path(), "num_res"), "1");
    const std::string chosen = LoggedMode(dir.path());
    // If both rows had the same name, the -PrevMode check below could not tell a saved choice from
    // the default.
    EXPECT_NE(chosen, firstRow);

    // -PrevMode answers its dialog itself: the scripted cancel is never read.
    run = shelltest::RunProgram(dir.path(), with("-PrevMode"), {"ZORVANE_FRAMES=2", "ZORVANE_DIALOG=cancel"});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    EXPECT_EQ(LoggedMode(dir.path()), chosen);

    // A saved row past the rows of this machine: the driver's first row.
    shelltest::WriteFile(dir.file("zorvane3d.ini"), std::string(kLogOn) + "num_drv=0\nnum_res=999\n");
    // Row 999 does not exist, so the program must fall back to the row the first run logged. No
    // dialog answer is given here.
    run = shelltest::RunProgram(dir.path(), with("-PrevMode"), {"ZORVANE_FRAMES=2"});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    EXPECT_EQ(LoggedMode(dir.path()), firstRow);
}

TEST(VidModeProgram, CancelAndTheGeneratorButtonsEndWithOneAfterTheFinalRelease)
{
    struct Case {
        const char* answers;
        bool cancelLogged;
        const char* language;   // idioma_interfaz
        const char* shown;      // the generator's result box on standard error, or null
    };
    // The about button leaves the dialog open, so a second answer is needed to end it. The
    // generator buttons end the program by themselves and log no cancel. The result box follows
    // idioma_interfaz, so gen1 is run in both languages.
    const Case cases[] = {
        {"cancel", true, "es", nullptr},
        {"about,cancel", true, "es", nullptr},
        {"gen1", false, "es", "Generador de laberintos: Laberinto generado correctamente en 'levels\\mazmorra.map'"},
        {"gen1", false, "en", "Maze generator: Maze generated correctly in 'levels\\mazmorra.map'"},
        {"gen2", false, "en", nullptr},
    };
    for (const Case& c : cases) {
        shelltest::ScratchDir dir;
        shelltest::WriteFile(dir.file("zorvane3d.ini"), std::string(kLogOn) + "idioma_interfaz=" + c.language + "\n");
        // No frame limit is passed, since each of these runs is expected to end before the main
        // loop starts.
        const auto run = shelltest::RunProgram(dir.path(), {"-PickMode", "-name", "Ana", "-map", "orvak"},
                                               {std::string("ZORVANE_DIALOG=") + c.answers});
        EXPECT_EQ(run.exitCode, 1) << c.answers << run.stdErr;
        if (c.shown) {
            EXPECT_NE(run.stdErr.find(c.shown), std::string::npos) << c.answers << " " << c.language << run.stdErr;
        }
        const std::vector<std::string> lines =
            shelltest::Lines(shelltest::ReadFile(dir.file("Informe_Zorvane_3D.Log")));
        // For the generator buttons this is -1, and the check on the release line then asks only
        // that it is present. After a cancel it must come later than the cancel line.
        const int cancel = shelltest::FindLine(lines, "Opci\xC3\xB3n 'Cancelar' seleccionada por el jugador");
        EXPECT_EQ(cancel >= 0, c.cancelLogged) << c.answers;
        const int released =
            shelltest::FindLine(lines, "Procesos finales de liberaci\xC3\xB3n de toda la memoria OK", cancel);
        EXPECT_GT(released, cancel) << c.answers;
        // Neither the level loop nor the normal exit may be logged, which shows that the program
        // stopped at the dialog.
        EXPECT_EQ(shelltest::FindLine(lines, "Entrando en el bucle principal del nivel"), -1) << c.answers;
        EXPECT_EQ(shelltest::FindLine(lines, "[FIN] Salida normal del programa Zorvane 3D"), -1) << c.answers;
        // Nothing was confirmed with OK, so no row number may have been saved.
        EXPECT_EQ(Setting(dir.path(), "num_res"), "") << c.answers;
    }
}
