#include <cstring>
#include <string>
#include <vector>

#include "Platform/Dialog.h"
#include "Platform/System.h"
#include "PlatformTestUtil.h"

namespace {
constexpr int kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B, kVkSpace = 0x20;
constexpr int kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24, kVkUp = 0x26, kVkDown = 0x28;

enum : int { kIdDrivers = 1000, kIdModes = 1002, kIdOk = 1, kIdCancel = 2, kIdAbout = 121, kIdMaze = 667,
             kIdDungeon = 668, kIdLink = 126 };

// Three drivers; the third has more modes than the list shows at once.
const char* const kDrivers[] = {"WireFrame (D3D)", "Software", "Glide \xC1gil"};
const char* const kModes0[] = {"640 x 480 x 16", "800 x 600 x 16", "WindowMode"};
const char* const kModes1[] = {"320 x 200 x 8", "640 x 480 x 8"};
const char* const kModes2[] = {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "m10", "m11"};
const char* const* const kModes[] = {kModes0, kModes1, kModes2};
const int kModeCounts[] = {3, 2, 12};

struct Recorder {
    int selects = 0;
    int aboutShown = 0;
    bool aboutStays = false;
};

void RefillModes(PlatDialogModel* m, int list, void* user)
{
    ++static_cast<Recorder*>(user)->selects;
    if (list != 0)
        return;
    const int driver = Plat_DialogModelSelected(m, 0);
    Plat_DialogModelSetRows(m, 1, kModes[driver], kModeCounts[driver], 0);
}

int OnButton(PlatDialogModel*, int id, void* user)
{
    Recorder* r = static_cast<Recorder*>(user);
    if (id == kIdAbout && r->aboutStays) {
        ++r->aboutShown;
        return 0;
    }
    return 1;
}

// Lists 96 pixels tall inside a 2-pixel border: six rows of 16.
struct DriverDialog {
    Recorder rec;
    PlatDlgList lists[2] = {
        {kIdDrivers, {20, 40, 200, 100}, "Driver", kDrivers, 3, 0, 0},
        {kIdModes, {230, 40, 100, 100}, "Resoluci\xF3n", kModes0, 3, 0, PLAT_DLG_DBLCLICK_OK},
    };
    PlatDlgButton buttons[6] = {
        {kIdOk, PlatDlgRole_Ok, {350, 40, 70, 22}, "OK", PLAT_DLG_DEFAULT, nullptr},
        {kIdCancel, PlatDlgRole_Cancel, {350, 70, 70, 22}, "Cancelar", 0, nullptr},
        {kIdAbout, PlatDlgRole_About, {350, 100, 22, 22}, "?", 0, nullptr},
        {kIdMaze, PlatDlgRole_Gen1, {20, 160, 150, 22}, "Generar mazmorra laberinto", 0, nullptr},
        {kIdDungeon, PlatDlgRole_Gen2, {180, 160, 150, 22}, "Generar mazmorra", PLAT_DLG_HIDDEN, nullptr},
        {kIdLink, PlatDlgRole_Link, {20, 190, 150, 22}, "zorvane.example", 0, "http://zorvane.example/"},
    };
    PlatDialogDesc desc {};

    DriverDialog()
    {
        desc.title = "Zorvane 3D";
        desc.width = 440;
        desc.height = 230;
        desc.lists = lists;
        desc.listCount = 2;
        desc.buttons = buttons;
        desc.buttonCount = 6;
        desc.onSelect = RefillModes;
        desc.onButton = OnButton;
        desc.user = &rec;
    }
};

struct ModelPtr {
    PlatDialogModel* m;
    explicit ModelPtr(const PlatDialogDesc& d) : m(Plat_DialogModelCreate(&d)) {}
    ~ModelPtr() { Plat_DialogModelDestroy(m); }
};

int EndCode(const PlatDialogModel* m)
{
    int code = 0;
    return Plat_DialogModelEnded(m, &code) ? code : 0;
}
} // namespace

using DialogTest = PlatformTest;

TEST_F(DialogTest, InvalidDescriptionsAreRefused)
{
    DriverDialog d;
    d.lists[1].selected = 3; // one past the rows
    EXPECT_EQ(Plat_DialogModelCreate(&d.desc), nullptr);
    d.lists[1].selected = 0;
    d.lists[0].rows = nullptr;
    EXPECT_EQ(Plat_DialogModelCreate(&d.desc), nullptr);
    PlatDialogResult r {};
    EXPECT_EQ(Plat_DialogRun(&d.desc, &r), PLAT_DLG_FAILED);
    EXPECT_EQ(r.code, PLAT_DLG_FAILED);
}

// The keys walk the focused list and keep its selection in view; moving
// the driver list refills the mode list through the callback.
TEST_F(DialogTest, KeysMoveTheFocusedListSelection)
{
    DriverDialog d;
    ModelPtr m(d.desc);
    ASSERT_NE(m.m, nullptr);
    EXPECT_EQ(Plat_DialogModelFocusId(m.m), kIdDrivers);
    EXPECT_EQ(Plat_DialogModelVisibleRows(m.m, 1), 6);

    Plat_DialogModelKey(m.m, kVkEnd, 0);
    EXPECT_EQ(Plat_DialogModelSelected(m.m, 0), 2);
    EXPECT_EQ(d.rec.selects, 1);
    ASSERT_EQ(Plat_DialogModelRowCount(m.m, 1), 12);
    EXPECT_STREQ(Plat_DialogModelRowText(m.m, 1, 11), "m11");
    Plat_DialogModelKey(m.m, kVkDown, 0); // already on the last row: no change, no callback
    EXPECT_EQ(d.rec.selects, 1);

    Plat_DialogModelKey(m.m, kVkTab, 0);
    ASSERT_EQ(Plat_DialogModelFocusId(m.m), kIdModes);
    struct Step {
        int key, selected, top;
    };
    const Step steps[] = {
        {kVkDown, 1, 0}, {kVkEnd, 11, 6}, {kVkHome, 0, 0}, {kVkNext, 5, 0}, {kVkNext, 10, 5},
        {kVkNext, 11, 6}, {kVkPrior, 6, 6}, {kVkPrior, 1, 1}, {kVkUp, 0, 0}, {kVkUp, 0, 0},
    };
    for (const Step& s : steps) {
        Plat_DialogModelKey(m.m, s.key, 0);
        EXPECT_EQ(Plat_DialogModelSelected(m.m, 1), s.selected) << "key " << s.key;
        EXPECT_EQ(Plat_DialogModelTopRow(m.m, 1), s.top) << "key " << s.key;
    }
    EXPECT_EQ(Plat_DialogModelSelected(m.m, 0), 2);
    EXPECT_EQ(Plat_DialogModelEnded(m.m, nullptr), 0);
}

TEST_F(DialogTest, TabSkipsHiddenButtonsBothWays)
{
    DriverDialog d;
    ModelPtr m(d.desc);
    const int forward[] = {kIdModes, kIdOk, kIdCancel, kIdAbout, kIdMaze, kIdLink, kIdDrivers};
    for (int id : forward) {
        Plat_DialogModelKey(m.m, kVkTab, 0);
        EXPECT_EQ(Plat_DialogModelFocusId(m.m), id);
    }
    const int back[] = {kIdLink, kIdMaze, kIdAbout};
    for (int id : back) {
        Plat_DialogModelKey(m.m, kVkTab, 1);
        EXPECT_EQ(Plat_DialogModelFocusId(m.m), id);
    }
    // Hiding the focused button passes the focus on.
    Plat_DialogModelKey(m.m, kVkTab, 0);
    ASSERT_EQ(Plat_DialogModelFocusId(m.m), kIdMaze);
    Plat_DialogModelSetHidden(m.m, kIdMaze, 1);
    EXPECT_EQ(Plat_DialogModelFocusId(m.m), kIdLink);
}

// Enter takes the focused button, else the default; Space only a focused
// button; Esc and the close button take Cancel.
TEST_F(DialogTest, EnterSpaceEscAndClose)
{
    struct Case {
        int tabs;
        int key;
        int code; // 0: still open
    };
    const Case cases[] = {
        {0, kVkReturn, kIdOk}, {0, kVkSpace, 0}, {0, kVkEscape, kIdCancel},
        {4, kVkReturn, kIdAbout}, {4, kVkSpace, kIdAbout}, {3, kVkEscape, kIdCancel},
    };
    for (const Case& c : cases) {
        DriverDialog d;
        ModelPtr m(d.desc);
        for (int i = 0; i < c.tabs; ++i)
            Plat_DialogModelKey(m.m, kVkTab, 0);
        Plat_DialogModelKey(m.m, c.key, 0);
        EXPECT_EQ(EndCode(m.m), c.code) << "tabs " << c.tabs << " key " << c.key;
    }
    DriverDialog d;
    ModelPtr m(d.desc);
    EXPECT_EQ(Plat_DialogModelClose(m.m), 1);
    EXPECT_EQ(EndCode(m.m), kIdCancel);
    Plat_DialogModelKey(m.m, kVkReturn, 0); // an ended dialog keeps its code
    EXPECT_EQ(EndCode(m.m), kIdCancel);
}

TEST_F(DialogTest, MouseSelectsRowsAndDoubleClickIsOk)
{
    DriverDialog d;
    ModelPtr m(d.desc);
    // Driver row 1 (y 58-73): selected and list 1 refilled; a double click
    // in the driver list does not end the dialog.
    EXPECT_EQ(Plat_DialogModelMouseDown(m.m, 30, 60, 2), 0);
    EXPECT_EQ(Plat_DialogModelSelected(m.m, 0), 1);
    EXPECT_EQ(Plat_DialogModelRowCount(m.m, 1), 2);
    // Below the last row: focus only.
    Plat_DialogModelMouseDown(m.m, 240, 130, 1);
    EXPECT_EQ(Plat_DialogModelFocusId(m.m), kIdModes);
    EXPECT_EQ(Plat_DialogModelSelected(m.m, 1), 0);
    EXPECT_EQ(Plat_DialogModelMouseDown(m.m, 240, 60, 2), 1);
    EXPECT_EQ(EndCode(m.m), kIdOk);
    EXPECT_EQ(Plat_DialogModelSelected(m.m, 1), 1);
}

TEST_F(DialogTest, ButtonsActOnReleaseAndHiddenOnesNever)
{
    DriverDialog d;
    ModelPtr m(d.desc);
    Plat_DialogModelMouseDown(m.m, 360, 80, 1);
    EXPECT_EQ(Plat_DialogModelPressedId(m.m), kIdCancel);
    EXPECT_EQ(Plat_DialogModelMouseUp(m.m, 10, 10), 0); // released elsewhere
    EXPECT_EQ(Plat_DialogModelPressedId(m.m), 0);
    // The hidden generator button under the cursor takes no click.
    Plat_DialogModelMouseDown(m.m, 200, 170, 1);
    EXPECT_EQ(Plat_DialogModelPressedId(m.m), 0);
    EXPECT_EQ(Plat_DialogModelMouseUp(m.m, 200, 170), 0);
    EXPECT_EQ(Plat_DialogModelPress(m.m, kIdDungeon), 0);
    // The link opens its address and the dialog stays.
    Plat_DialogModelMouseDown(m.m, 30, 200, 1);
    EXPECT_EQ(Plat_DialogModelMouseUp(m.m, 30, 200), 0);
    char started[256] = {};
    ASSERT_EQ(Plat_GetStartedProgram(0, started, sizeof started), 1);
    EXPECT_STREQ(started, "xdg-open http://zorvane.example/");
    Plat_DialogModelSetHidden(m.m, kIdDungeon, 0);
    Plat_DialogModelMouseDown(m.m, 200, 170, 1);
    EXPECT_EQ(Plat_DialogModelMouseUp(m.m, 200, 170), 1);
    EXPECT_EQ(EndCode(m.m), kIdDungeon);
}

TEST_F(DialogTest, WheelAndScrollBarScrollWithoutSelecting)
{
    DriverDialog d;
    ModelPtr m(d.desc);
    ASSERT_EQ(Plat_DialogModelSelect(m.m, 0, 2), 1);
    Plat_DialogModelWheel(m.m, 240, 60, -1);
    EXPECT_EQ(Plat_DialogModelTopRow(m.m, 1), 3);
    Plat_DialogModelWheel(m.m, 240, 60, -5);
    EXPECT_EQ(Plat_DialogModelTopRow(m.m, 1), 6);
    EXPECT_EQ(Plat_DialogModelSelected(m.m, 1), 0);
    // The scroll bar's top arrow cell, inside the list's right border.
    Plat_DialogModelMouseDown(m.m, 320, 45, 1);
    EXPECT_EQ(Plat_DialogModelTopRow(m.m, 1), 5);
    EXPECT_EQ(Plat_DialogModelSelected(m.m, 1), 0);
    // The selection comes back into view on the next key.
    Plat_DialogModelKey(m.m, kVkDown, 0);
    EXPECT_EQ(Plat_DialogModelTopRow(m.m, 1), 1);
}

// Script answers press the buttons; "ok" rows are chosen after the driver's
// refill, so a row that only the third driver has is found.
TEST_F(DialogTest, HeadlessAnswers)
{
    struct Case {
        const char* script;
        bool aboutStays;
        int code, driver, mode, aboutShown;
    };
    const Case cases[] = {
        {"ok:0:1", false, kIdOk, 0, 1, 0},
        {"ok:2:11", false, kIdOk, 2, 11, 0},
        {"ok:1", false, kIdOk, 1, 0, 0},
        {nullptr, false, kIdOk, 0, 0, 0},
        {"cancel", false, kIdCancel, 0, 0, 0},
        {"about", false, kIdAbout, 0, 0, 0},
        {"about,about,ok:1:1", true, kIdOk, 1, 1, 2},
        {"about", true, kIdOk, 0, 0, 1},
        {"gen1", false, kIdMaze, 0, 0, 0},
        {"gen2", false, PLAT_DLG_FAILED, 0, 0, 0},
        {"ok:0:3", false, PLAT_DLG_FAILED, 0, 0, 0},
        {"ok:0:1:2", false, PLAT_DLG_FAILED, 0, 1, 0},
        {"cancel:1", false, PLAT_DLG_FAILED, 0, 0, 0},
        {"okay", false, PLAT_DLG_FAILED, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Plat_DialogSetScript(c.script);
        DriverDialog d;
        d.rec.aboutStays = c.aboutStays;
        PlatDialogResult r {};
        EXPECT_EQ(Plat_DialogRun(&d.desc, &r), c.code) << (c.script ? c.script : "(none)");
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(d.rec.aboutShown, c.aboutShown) << (c.script ? c.script : "(none)");
        if (c.code != PLAT_DLG_FAILED) {
            EXPECT_EQ(r.selected[0], c.driver) << c.script;
            EXPECT_EQ(r.selected[1], c.mode) << c.script;
        }
    }
}

// A dialog with no OK button (an About box) ends on its default button when
// the script has nothing for it.
TEST_F(DialogTest, HeadlessWithoutOkTakesTheDefault)
{
    const PlatDlgLabel labels[] = {{127, PlatDlgLabel_Group, {10, 10, 200, 80}, " Zorvane 3D v5.0b ", 0, nullptr, 0, 0}};
    const PlatDlgButton buttons[] = {{120, PlatDlgRole_Cancel, {10, 100, 80, 22}, "OK", PLAT_DLG_DEFAULT, nullptr}};
    PlatDialogDesc d {};
    d.title = "Acerca de ...";
    d.width = 220;
    d.height = 130;
    d.labels = labels;
    d.labelCount = 1;
    d.buttons = buttons;
    d.buttonCount = 1;
    PlatDialogResult r {};
    EXPECT_EQ(Plat_DialogRun(&d, &r), 120);
    EXPECT_EQ(r.selected[0], -1);
}
