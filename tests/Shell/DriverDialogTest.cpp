// The driver dialog and the About box as models: rows, selections, labels,
// buttons and results, driven by the commands the controls would send.
#include "Shell/DriverDialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Dungeon/Mazmorra.h"
#include "Platform/Ini.h"
#include "Platform/Platform.h"
#include "Platform/System.h"
#include "Shell/Config.h"
#include "Shell/Informe.h"
#include "Shell/Shell.h"
#include "Shell/ShellTestUtil.h"
#include "Shell/VidMode.h"

using shelltest::FindLine;
using shelltest::Lines;
using shelltest::ReadFile;
using shelltest::WriteFile;

namespace {
// Stand-ins for the engine's driver records: the dialog only compares them.
const veDriverEntry* const kDriverA = reinterpret_cast<const veDriverEntry*>(0x1000);
const veDriverEntry* const kDriverB = reinterpret_cast<const veDriverEntry*>(0x2000);

// Sorted rows of two drivers, A's rows around B's so that the driver list
// must follow first appearance and the resolution list the row order.
const ModeEntry kRows[] = {
    {kDriverA, nullptr, "Filarin A", "640 x 480", 2, 640, 480, 0, 0},
    {kDriverB, nullptr, "Filarin B", "1024 x 768", 3, 1024, 768, 1, 0},
    {kDriverA, nullptr, "Filarin A", "640 x 480 Window", 2, 640, 480, 0, 1},
    {kDriverB, nullptr, "Filarin B", "320 x 240 Window", 3, 320, 240, 0, 1},
    {kDriverA, nullptr, "Filarin A", "320 x 240 Window", 2, 320, 240, 0, 1},
};
constexpr int kRowCount = static_cast<int>(sizeof kRows / sizeof kRows[0]);

// Drives the dialog's model by sending its procedure the messages directly. Tests that need
// another row table, several dialogs or the saved mode make their own DriverDialog and free it
// themselves.
class DriverDialogModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        Plat_SetBackend(PlatBackend_Headless);
        Plat_Shutdown();
        ASSERT_EQ(Plat_Init(), 1);
        // The script is state of the whole process, so one left by an earlier test would answer
        // the dialogs run here.
        Plat_DialogSetScript(nullptr);
        CommandLineVars.LevelName[0] = '\0';
        ASSERT_EQ(DriverDialog_Init(&dlg, kRows, kRowCount, 0), 1);
    }
    void TearDown() override
    {
        DriverDialog_Free(&dlg);
        Plat_DialogSetScript(nullptr);
        ShellVars.LogEnabled = 0;
    }
    // DriverDialog_Init only receives the rows here. The tests look at lists and labels after this
    // init message.
    void Open() { Dlg_DriverProc(&dlg, kDlgMsgInit, 0, 0); }
    // Packs the control's id and the notification code into one parameter, as the dialog procedure
    // expects them. Code 0 is a plain button press.
    void Command(int id, int code = 0) { Dlg_DriverProc(&dlg, kDlgMsgCommand, Dlg_CommandParam(id, code), 0); }
    // The items are indices into kRows, not positions in the list, so a test can compare them with
    // the table directly.
    std::vector<int> ModeRows() const { return std::vector<int>(dlg.modeItems, dlg.modeItems + dlg.modeCount); }
    // Reads a value back from the settings file on disk. A missing key comes back as an empty
    // string, which tells "not saved" apart from a saved "0".
    std::string Setting(const char* key) const
    {
        char value[16];
        Plat_IniGetString("zorvane3d", key, "", value, sizeof value, ".\\zorvane3d.ini");
        return value;
    }
    const DlgControl& Control(int id) const { return *DriverDialog_Control(&dlg, id); }

    shelltest::ScratchDir dir;
    DriverDialog dlg {};
};
} // namespace

TEST_F(DriverDialogModel, ListsDistinctDriversAndEachDriversRowsInOrder)
{
    Open();
    EXPECT_STREQ(dlg.caption, "Zorvane 3D");
    ASSERT_EQ(dlg.driverCount, 2);
    EXPECT_EQ(dlg.drivers[0], kDriverA);
    EXPECT_EQ(dlg.drivers[1], kDriverB);
    EXPECT_EQ(dlg.driverSelection, 0);
    // Driver A owns rows 0, 2 and 4 of the table, so B's rows 1 and 3 are left out and the order
    // stays.
    EXPECT_EQ(ModeRows(), (std::vector<int> {0, 2, 4}));
    EXPECT_EQ(dlg.modeSelection, 0);
    // The extent is the longest mode name in characters: A's names have 9, 16 and 16, which gives
    // 16.
    EXPECT_EQ(dlg.modeExtent, static_cast<int>(std::strlen("640 x 480 Window")));

    DriverDialog_PickDriver(&dlg, 1);
    EXPECT_EQ(ModeRows(), (std::vector<int> {1, 3}));
    EXPECT_EQ(dlg.modeSelection, 0);
    EXPECT_FALSE(dlg.ended);
}

TEST_F(DriverDialogModel, OkAndDoubleClickTakeTheSelectedRowAndSaveIt)
{
    Open();
    // A plain click in the resolution list chooses nothing yet.
    DriverDialog_PickDriver(&dlg, 1);
    // The position is within B's own list {1, 3}, so position 1 means row 3 of the table.
    DriverDialog_PickMode(&dlg, 1);
    EXPECT_FALSE(dlg.ended);
    Command(kDlgOk);
    ASSERT_TRUE(dlg.ended);
    EXPECT_EQ(dlg.result, kDlgResultOk);
    EXPECT_EQ(dlg.chosenRow, 3);
    // The two saved numbers count differently: num_drv is the position in the driver list, num_res
    // the row in the whole table. That is why 3 is saved and not the list position 1.
    EXPECT_EQ(Setting("num_drv"), "1");
    EXPECT_EQ(Setting("num_res"), "3");

    // The first dialog has ended, so the double click needs a fresh one. It isn't asked for the
    // previous mode and starts on driver A in spite of the 1 and 3 just saved.
    DriverDialog second {};
    ASSERT_EQ(DriverDialog_Init(&second, kRows, kRowCount, 0), 1);
    Dlg_DriverProc(&second, kDlgMsgInit, 0, 0);
    // Sets the selection by hand, as the list would have it by the time the double click arrives.
    // Position 2 of A's rows {0, 2, 4} is row 4.
    second.modeSelection = 2;
    Dlg_DriverProc(&second, kDlgMsgCommand, Dlg_CommandParam(kDlgModeList, kListDoubleClick), 0);
    EXPECT_EQ(second.result, kDlgResultOk);
    EXPECT_EQ(second.chosenRow, 4);
    EXPECT_EQ(Setting("num_drv"), "0");
    EXPECT_EQ(Setting("num_res"), "4");
    DriverDialog_Free(&second);
}

TEST_F(DriverDialogModel, OkWithoutAResolutionDoesNothing)
{
    DriverDialog empty {};
    // A null table is accepted as long as the count is 0.
    ASSERT_EQ(DriverDialog_Init(&empty, nullptr, 0, 0), 1);
    Dlg_DriverProc(&empty, kDlgMsgInit, 0, 0);
    EXPECT_EQ(empty.driverCount, 0);
    EXPECT_EQ(Dlg_ListModes(&empty, 0), 0);
    Dlg_DriverProc(&empty, kDlgMsgCommand, Dlg_CommandParam(kDlgOk, 0), 0);
    EXPECT_FALSE(empty.ended);
    // OK must leave the settings alone too: with no row to choose, no key may be written.
    EXPECT_EQ(Setting("num_res"), "");
    DriverDialog_Free(&empty);
}

TEST_F(DriverDialogModel, CancelAndTheGeneratorButtonsEndWithoutARow)
{
    // Turns on the process log, whose lines are compared after the loop. TearDown turns it off
    // again, since the flag is shared by the whole process.
    ShellVars.LogEnabled = 1;
    struct Case {
        int button;
        int runs; // generator runs it adds
    };
    // The generator buttons end the dialog with the same result as Cancel. Only the run count and
    // the log tell them apart.
    const Case cases[] = {{kDlgCancel, 0}, {kDlgGenerateMaze, 1}, {kDlgGenerateDungeon, 1}};
    for (const Case& c : cases) {
        DriverDialog d {};
        ASSERT_EQ(DriverDialog_Init(&d, kRows, kRowCount, 0), 1);
        Dlg_DriverProc(&d, kDlgMsgInit, 0, 0);
        // The counter runs on from case to case, so only the difference across the button press is
        // compared.
        const int before = Mazmorra_RunCount();
        Dlg_DriverProc(&d, kDlgMsgCommand, Dlg_CommandParam(c.button, 0), 0);
        EXPECT_TRUE(d.ended) << c.button;
        EXPECT_EQ(d.result, kDlgResultCancel) << c.button;
        EXPECT_EQ(d.chosenRow, -1) << c.button;
        EXPECT_EQ(Mazmorra_RunCount() - before, c.runs) << c.button;
        DriverDialog_Free(&d);
    }
    // Exactly one line is expected from the three cases: Cancel writes it and the generator
    // buttons add none. The two escaped bytes are the accented o in UTF-8.
    const std::vector<std::string> lines = Lines(ReadFile(dir.file(kProcessLogName)));
    EXPECT_EQ(lines, std::vector<std::string> {"Opci\xC3\xB3n 'Cancelar' seleccionada por el jugador"});
}

TEST_F(DriverDialogModel, LanguageGeneratorSettingAndDepthValuesSetTheLabels)
{
    struct Case {
        const char* language;   // idioma_interfaz, null: none
        const char* generator;  // ver_botones_mazmorra, null: no mazmorra.ini
        int languageSwitch;
        bool generatorShown;
        const char* cancel;
        const char* maze;
    };
    // Without a settings file for the generator its buttons are shown, but a value that is neither
    // yes nor no hides them. Hidden buttons keep their Spanish text even in English, as the third
    // case expects.
    const Case cases[] = {
        {nullptr, nullptr, 1, true, "Cancelar", "Generar mazmorra laberinto"},
        {"en", "si", 2, true, "Cancel", "Generate dungeon maze"},
        {"en", "no", 2, false, "Cancel", "Generar mazmorra laberinto"},
        {"es", "garbled", 1, false, "Cancelar", "Generar mazmorra laberinto"},
    };
    // Written once, ahead of the loop, because the depth values are the same in every case.
    WriteFile(dir.file("D3D24.ini"), "[d3d24]\nBpp=32\nZBufferD=24\n");
    for (const Case& c : cases) {
        // A case without a language writes an empty file, so that the language of an earlier case
        // can't linger.
        WriteFile(dir.file("zorvane3d.ini"),
                  c.language ? std::string("[zorvane3d]\nidioma_interfaz=") + c.language + "\n" : "");
        // The generator file is removed when a case has none, since a missing file and an
        // unreadable value give opposite results.
        if (c.generator)
            WriteFile(dir.file("mazmorra.ini"), std::string("[mazmorra]\nver_botones_mazmorra=") + c.generator + "\n");
        else
            std::remove(dir.file("mazmorra.ini").c_str());
        DriverDialog d {};
        ASSERT_EQ(DriverDialog_Init(&d, kRows, kRowCount, 0), 1);
        Dlg_DriverProc(&d, kDlgMsgInit, 0, 0);
        // A std::string can't be built from a null pointer, so a dash stands for a missing value
        // in the failure messages.
        const std::string label = std::string(c.language ? c.language : "-") + "/" + (c.generator ? c.generator : "-");
        EXPECT_EQ(d.language, c.languageSwitch) << label;
        EXPECT_STREQ(DriverDialog_Control(&d, kDlgCancel)->text, c.cancel) << label;
        EXPECT_STREQ(DriverDialog_Control(&d, kDlgGenerateMaze)->text, c.maze) << label;
        // The two buttons and their label must appear and vanish together.
        for (int id : {kDlgGenerateMaze, kDlgGenerateDungeon, kDlgGeneratorLabel})
            EXPECT_EQ(DriverDialog_Control(&d, id)->visible, c.generatorShown ? 1 : 0) << label << " " << id;
        EXPECT_STREQ(DriverDialog_Control(&d, kDlgBppValue)->text, "32");
        EXPECT_STREQ(DriverDialog_Control(&d, kDlgZBufferValue)->text, "24");
        EXPECT_EQ(DriverDialog_Control(&d, kDlgTitle)->bold, 1);
        EXPECT_EQ(DriverDialog_Control(&d, kDlgOk)->bold, 0);
        if (c.languageSwitch == 2) {
            EXPECT_STREQ(DriverDialog_Control(&d, kDlgTitle)->text, "Select display driver and screen resolution");
            EXPECT_STREQ(DriverDialog_Control(&d, kDlgDepthGroup)->text, " Color depth and depth buffering ");
        }
        DriverDialog_Free(&d);
    }
}

TEST_F(DriverDialogModel, PreviousModeTakesTheSavedChoiceOnTheFirstCommand)
{
    struct Case {
        const char* settings; // section body
        int driverListed;
        int chosenRow;
    };
    // The saved row must exist and is otherwise replaced by the first row of the saved driver: -2
    // with driver 1 gives row 1. A number with text behind it isn't taken in part, or "4x" would
    // choose row 4, which driver 0 does own.
    const Case cases[] = {
        {"num_drv=1\nnum_res=3\n", 1, 3},
        {"", 0, 0},                         // nothing saved: "0" and "0"
        {"num_drv=0\nnum_res=99\n", 0, 0},  // past the rows: the driver's first
        {"num_drv=1\nnum_res=-2\n", 1, 1},
        {"num_drv=7\nnum_res=2\n", 0, 2},   // past the drivers: driver 0
        {"num_drv=x\nnum_res=4x\n", 0, 0},  // garbled
    };
    for (const Case& c : cases) {
        WriteFile(dir.file("zorvane3d.ini"), std::string("[zorvane3d]\n") + c.settings);
        DriverDialog d {};
        ASSERT_EQ(DriverDialog_Init(&d, kRows, kRowCount, 1), 1);
        Dlg_DriverProc(&d, kDlgMsgInit, 0, 0);
        // The init message alone must not end the dialog. The saved choice is taken at the first
        // command after it.
        EXPECT_FALSE(d.ended);
        // Getting the focus is no choice of the user's, which shows that any early command, not
        // just OK, completes the previous mode.
        Dlg_DriverProc(&d, kDlgMsgCommand, Dlg_CommandParam(kDlgDriverList, kListSetFocus), 0);
        EXPECT_TRUE(d.ended) << c.settings;
        EXPECT_EQ(d.result, kDlgResultOk) << c.settings;
        EXPECT_EQ(d.driverSelection, c.driverListed) << c.settings;
        EXPECT_EQ(d.chosenRow, c.chosenRow) << c.settings;
        DriverDialog_Free(&d);
    }
}

TEST_F(DriverDialogModel, RunTakesTheScriptedAnswersThenThePreselectedRows)
{
    struct Case {
        const char* script;
        int usePrevious;
        int afterFailure;
        int result;
        int row;
    };
    // An answer "ok:d:m" picks driver d and then position m in that driver's list: "ok:1:1" finds
    // row 3 in {1, 3}, and "ok:0:2" row 4 in {0, 2, 4}. Unknown words are passed over, and a bare
    // "ok" takes the first driver's first row, not the saved one.
    const Case cases[] = {
        {"ok:1:1", 0, 0, kDlgResultOk, 3},
        {"about,ok:0:2", 0, 0, kDlgResultOk, 4},
        {"ok:5:0", 0, 0, kDlgResultCancel, -1}, // no such driver: nothing listed, OK does nothing
        {"nonsense,ok", 0, 0, kDlgResultOk, 0},
        {nullptr, 0, 0, kDlgResultOk, 0},
        {nullptr, 0, 1, kDlgResultCancel, -1},  // the dialog again with nothing to answer it
        {"cancel", 0, 0, kDlgResultCancel, -1},
        {nullptr, 1, 0, kDlgResultOk, 1},       // -PrevMode: the saved row at once
        {"ok:0:1", 1, 1, kDlgResultOk, 2},      // after a failure it is asked again
    };
    for (const Case& c : cases) {
        // Every OK saves its choice: each case starts from the same one.
        WriteFile(dir.file("zorvane3d.ini"), "[zorvane3d]\nnum_drv=1\nnum_res=1\n");
        Plat_DialogSetScript(c.script);
        // No case expects -7, so a run that leaves the row unwritten fails, even on Cancel, which
        // must give -1.
        int row = -7;
        EXPECT_EQ(DriverDialog_Run(nullptr, kRows, kRowCount, c.usePrevious, c.afterFailure, &row), c.result)
            << (c.script ? c.script : "(none)");
        EXPECT_EQ(row, c.row) << (c.script ? c.script : "(none)");
    }
}

TEST_F(DriverDialogModel, AboutBoxShowsTheProductAndOpensItsWebAddress)
{
    WriteFile(dir.file("zorvane3d.ini"),
              "[zorvane3d]\nimagen_juego=portada.bmp\ndescripcion_juego=Un juego\nnombre_juego=Orvak\n");
    AboutDialog about {};
    // The init message fills in the texts, so the settings file has to be written before it.
    Dlg_AboutProc(&about, kDlgMsgInit, 0, 0);
    EXPECT_STREQ(about.productGroup, " Zorvane 3D v5.0b (Build 01) ");
    EXPECT_STREQ(about.webAddress, "www.zorvane3d.com");
    EXPECT_STREQ(about.caption, "Acerca de ...");
    EXPECT_STREQ(about.description, "Un juego");
    EXPECT_STREQ(about.gameName, "Orvak");
    // Without the file in the program's folder the built-in image is shown.
    EXPECT_STREQ(about.imageFile, "");
    EXPECT_EQ(about.imageResource, kAboutResourceBitmap);
    // The web button opens the address but leaves the box open. Only the close message below ends
    // it.
    EXPECT_EQ(Dlg_AboutProc(&about, kDlgMsgCommand, Dlg_CommandParam(kAboutWebButton, 0), 0), 0);
    EXPECT_EQ(about.urlOpened, 1);
    EXPECT_FALSE(about.ended);
    Dlg_AboutProc(&about, PLAT_WM_CLOSE, 0, 0);
    EXPECT_TRUE(about.ended);
    EXPECT_EQ(about.result, kAboutResultClosed);

    // SetUp cleared the script, so the box must return by itself on the headless backend instead
    // of waiting for someone to close it.
    EXPECT_EQ(AboutDialog_Run(nullptr), kAboutResultClosed);
}
