// The driver dialog laid out for a display: every control's text, as the
// dialog font measures it, fits the box it is drawn in, and no two boxes
// meet, in both languages.
#include "Shell/DriverDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Dialog.h"
#include "Platform/Platform.h"
#include "Platform/System.h"
#include "Shell/Config.h"
#include "Shell/Shell.h"
#include "Shell/ShellTestUtil.h"
#include "Shell/VidMode.h"

namespace {
// Made-up addresses that serve only as identities. Two different values let the rows belong to two
// drivers, and nothing in these tests follows the pointers.
const veDriverEntry* const kWire = reinterpret_cast<const veDriverEntry*>(0x1000);
const veDriverEntry* const kSoft = reinterpret_cast<const veDriverEntry*>(0x2000);

// The longest names the program lists: the driver table's and the window
// rows'.
const ModeEntry kRows[] = {
    {kWire, nullptr, "WireFrame (D3D)", "640 x 480", 2, 640, 480, 0, 0},
    {kWire, nullptr, "WireFrame (D3D)", "1680 x 1050 Window", 2, 1680, 1050, 0, 1},
    {kSoft, nullptr, "Software (D3D) - Filarin", "1280 x 1024 Window", 5, 1280, 1024, 0, 1},
};
constexpr int kRowCount = static_cast<int>(sizeof kRows / sizeof kRows[0]);

// One control as the checks see it: the rectangle comes from the layout, the text and weight from
// the dialog model. The name only labels failure messages.
struct Box {
    std::string name;
    PlatDlgRect rect;
    std::string text;
    bool bold;
};

// Joins a control of the model with the rectangle the layout gave it. An id the dialog doesn't
// know yields empty text in normal weight instead of a null dereference.
Box Control(const DriverDialog& dlg, const char* name, int id, const PlatDlgRect& rect)
{
    const DlgControl* c = DriverDialog_Control(&dlg, id);
    return {name, rect, c ? c->text : "", c && c->bold};
}

// The row height must be the layout's own, and bold text is measured as bold, so that the size
// found is the one the box has to hold.
void Measure(const Box& b, int rowHeight, int* w, int* h)
{
    Plat_DialogMeasureText(rowHeight, b.bold ? uint32_t(PLAT_DLG_BOLD) : 0u, b.text.c_str(), w, h);
}

// Strict comparisons let boxes share an edge: with x 0 and width 10 beside x 10, the test 10 < 10
// fails, so they don't meet.
bool Meet(const PlatDlgRect& a, const PlatDlgRect& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Edges count as inside, so a box that fills the outer one exactly passes.
bool Inside(const PlatDlgRect& inner, const PlatDlgRect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// The parameter is the language code that SetUp writes into the settings file.
class DriverDialogLayoutTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        Plat_SetBackend(PlatBackend_Headless);
        Plat_Shutdown();
        ASSERT_EQ(Plat_Init(), 1);
        CommandLineVars.LevelName[0] = '\0';
        // The language has to be on disk before the dialog is made and sent its init message, or
        // the labels would not follow the parameter.
        shelltest::WriteFile(dir.file("zorvane3d.ini"), std::string("[zorvane3d]\nidioma_interfaz=") + GetParam() + "\n");
        ASSERT_EQ(DriverDialog_Init(&dlg, kRows, kRowCount, 0), 1);
        Dlg_DriverProc(&dlg, kDlgMsgInit, 0, 0);
        DriverDialog_Layout(&dlg, &at);
    }
    void TearDown() override
    {
        DriverDialog_Free(&dlg);
        Plat_Shutdown();
    }
    shelltest::ScratchDir dir;
    DriverDialog dlg {};
    DriverDialogLayout at {};
};
} // namespace

TEST_P(DriverDialogLayoutTest, EveryTextFitsItsBoxAndNoBoxesMeet)
{
    const PlatDlgRect client {0, 0, at.width, at.height};
    // The order matters: later checks pick these by index, with 1 to 5 lying inside the depth
    // group and 0 and 6 outside it.
    const std::vector<Box> labels = {
        Control(dlg, "title", kDlgTitle, at.title),
        Control(dlg, "Bpp label", kDlgBppLabel, at.bppLabel),
        Control(dlg, "Bpp value", kDlgBppValue, at.bppValue),
        Control(dlg, "ZBufferD label", kDlgZBufferLabel, at.zbufferLabel),
        Control(dlg, "ZBufferD value", kDlgZBufferValue, at.zbufferValue),
        Control(dlg, "hint", kDlgEditHint, at.hint),
        Control(dlg, "generator label", kDlgGeneratorLabel, at.generatorLabel),
    };
    const std::vector<Box> buttons = {
        Control(dlg, "About", kDlgAboutButton, at.about),
        Control(dlg, "maze", kDlgGenerateMaze, at.generateMaze),
        Control(dlg, "dungeon", kDlgGenerateDungeon, at.generateDungeon),
        Control(dlg, "OK", kDlgOk, at.ok),
        Control(dlg, "Cancel", kDlgCancel, at.cancel),
    };
    for (const Box& b : labels) {
        int w = 0, h = 0;
        Measure(b, at.rowHeight, &w, &h);
        EXPECT_LE(w, b.rect.w) << b.name << ": " << b.text;
        EXPECT_LE(h, b.rect.h) << b.name;
        EXPECT_TRUE(Inside(b.rect, client)) << b.name;
    }
    // A button loses its inset on both sides, so its text has less room than the box, unlike a
    // label's.
    for (const Box& b : buttons) {
        int w = 0, h = 0;
        Measure(b, at.rowHeight, &w, &h);
        EXPECT_LE(w, b.rect.w - 2 * kPlatDlgButtonInset) << b.name << ": " << b.text;
        EXPECT_LE(h, b.rect.h - 2 * kPlatDlgButtonInset) << b.name;
        EXPECT_TRUE(Inside(b.rect, client)) << b.name;
    }
    const Box group = Control(dlg, "group", kDlgDepthGroup, at.group);
    // The group's caption is checked for width only, with the text inset kept free at both ends.
    int w = 0, h = 0;
    Measure(group, at.rowHeight, &w, &h);
    EXPECT_LE(w + 2 * kPlatDlgGroupTextInset, group.rect.w) << group.text;
    EXPECT_TRUE(Inside(group.rect, client));
    for (const Box& b : {labels[1], labels[2], labels[3], labels[4], labels[5]})
        EXPECT_TRUE(Inside(b.rect, group.rect)) << b.name << " inside the group";

    // List rows of every driver fit beside the scroll bar; each caption fits
    // the row above its list, the first one before the second list starts.
    const int rowRoom[2] = {at.lists[0].w - 2 * kPlatDlgListBorder - kPlatDlgScrollBarWidth - kPlatDlgListTextPad,
                            at.lists[1].w - 2 * kPlatDlgListBorder - kPlatDlgScrollBarWidth - kPlatDlgListTextPad};
    // Each name is measured in normal weight against its own column: the driver name against the
    // first list, the mode name against the second.
    for (const ModeEntry& row : kRows) {
        Plat_DialogMeasureText(at.rowHeight, 0, row.driverName, &w, &h);
        EXPECT_LE(w, rowRoom[0]) << row.driverName;
        Plat_DialogMeasureText(at.rowHeight, 0, row.modeName, &w, &h);
        EXPECT_LE(w, rowRoom[1]) << row.modeName;
        EXPECT_LE(h, at.rowHeight);
    }
    // The layout holds no rectangle for the two captions, so an empty one is passed and only their
    // text and weight are used.
    const Box captions[2] = {Control(dlg, "Driver", kDlgDriverLabel, {}), Control(dlg, "Resolution", kDlgResolutionLabel, {})};
    // The first caption may run from its list's left edge to the second list's, and the second one
    // from there to the right edge of the client area.
    const int captionRoom[2] = {at.lists[1].x - at.lists[0].x, at.width - at.lists[1].x};
    for (int i = 0; i < 2; ++i) {
        Measure(captions[i], at.rowHeight, &w, &h);
        EXPECT_LE(w, captionRoom[i]) << captions[i].text;
        // A caption takes the one row directly above its list, so the list's top less a row must
        // not reach up into the title.
        EXPECT_GE(at.lists[i].y - at.rowHeight, at.title.y + at.title.h) << "caption " << i << " below the title";
        EXPECT_TRUE(Inside(at.lists[i], client)) << "list " << i;
    }

    // Nothing drawn on top of anything else (the group holds its own rows).
    std::vector<Box> all = {labels[0], labels[6], group, Box {"driver list", at.lists[0], "", false},
                            Box {"resolution list", at.lists[1], "", false}};
    // The labels within the group stay out of this list because they overlap the group by design.
    // With the five buttons it holds ten boxes.
    all.insert(all.end(), buttons.begin(), buttons.end());
    // Starting k after i compares each pair once and no box with itself: ten boxes give 45 pairs.
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t k = i + 1; k < all.size(); ++k)
            EXPECT_FALSE(Meet(all[i].rect, all[k].rect)) << all[i].name << " meets " << all[k].name;
}

INSTANTIATE_TEST_SUITE_P(Languages, DriverDialogLayoutTest, ::testing::Values("es", "en"));
