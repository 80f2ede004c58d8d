/*
 * Drives a menu through its key and draw calls and checks the glyph boxes and sounds that the test
 * world records. The tests add items to a menu, make it the current one, send arrow keys or set a
 * capture or edit state, and then read the recorded draws back as text and positions. Menu_Key,
 * Menu_Draw and Menu_SetCapture take no menu argument, so they depend on ShellVars.CurrentMenu
 * being set first. Recorded draws pile up until ClearDraws, which is why a test that draws twice
 * clears in between.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Shell/Menu.h"
#include "Shell/PlayerMenu.h"
#include "Shell/Shell.h"
#include "Shell/ShellFonts.h"
#include "Shell/UiTestSupport.h"
#include "Shell/UiText.h"

using uitest::Draws;

namespace {
constexpr int kUp = 38, kDown = 40, kLeft = 37, kRight = 39;

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected positions below follow from this size: the centre is x 320 and, with 419
        // halved as an integer, y 209.
        menu = Menu_Create(world.engine(), 640, 419, 2);
        ASSERT_NE(menu, nullptr);
        ShellVars.CurrentMenu = menu;
    }
    void TearDown() override { Menu_Destroy(&menu); }

    bool AddText(int id, const char* text)
    {
        // The struct dies when AddText returns, so the item must hold its own copy; the text
        // itself is passed by pointer with its length.
        const MenuTextData data = {text, static_cast<int32_t>(std::strlen(text)), 0, 1};
        return Menu_AddItem(menu, MenuItem_Text, id, &data) != 0;
    }
    MenuSliderData* AddSlider(int id, float value)
    {
        MenuSliderData data {};
        data.label = "VOL ";
        data.length = 4;
        data.selectedFont = 1;
        data.reserve = 14;
        data.value = value;
        // One arrow key moves the value by 0.05, so 0.04 going left and 0.97 going right would
        // both leave the range 0 to 1.
        data.step = 0.05f;
        EXPECT_EQ(Menu_AddItem(menu, MenuItem_Slider, id, &data), 1);
        // Hands back the item's own data, not the local struct, so that a test sees what the keys
        // did and can set a value that the next draw uses.
        return static_cast<MenuSliderData*>(Menu_FindItem(menu, id)->data);
    }
    // Characters drawn by draws whose top is at y - 8 (one text line).
    static std::string LineAt(int y)
    {
        // Glyph boxes are 16 high and centred on the row's y, so the row at 178 has its glyph tops
        // at 170.
        std::vector<uitest::DrawCall> line;
        for (const uitest::DrawCall& d : Draws())
            if (d.top == y - 8)
                line.push_back(d);
        return uitest::LargeText(line);
    }

    uitest::UiWorld world;
    Menu* menu = nullptr;
};
} // namespace

TEST_F(MenuTest, CreationAndItemsRefuseWhatCannotBeShown)
{
    EXPECT_EQ(Menu_Create(nullptr, 640, 480, 1), nullptr);
    EXPECT_EQ(Menu_Create(world.engine(), 0, 480, 1), nullptr);
    EXPECT_EQ(Menu_Create(world.engine(), 640, -1, 1), nullptr);
    // Id 0, an unknown type and null data are each refused, and the count below shows that no
    // half-made item stays linked.
    EXPECT_FALSE(AddText(0, "SALIR"));
    EXPECT_FALSE(Menu_AddItem(menu, 7, 5, "x"));
    EXPECT_FALSE(Menu_AddItem(menu, MenuItem_Text, 5, nullptr));
    EXPECT_EQ(menu->itemCount, 0);
    EXPECT_EQ(Menu_Draw(), 0);

    ASSERT_TRUE(AddText(85, "SALIR"));
    // Five characters of 17 pixels give 85; the equal item id is a coincidence.
    EXPECT_EQ(menu->first->width, 85);
    EXPECT_EQ(menu->first->height, 21);
    // The first item added becomes the selection without any key press.
    EXPECT_EQ(menu->selected, menu->first);
    EXPECT_EQ(MenuItem_DataSize(0), sizeof(MenuTextData));
    // Item types run from 0 to 6; size 0 marks a type that does not exist, on either side of that
    // range.
    EXPECT_EQ(MenuItem_DataSize(6), sizeof(MenuMarkedData));
    EXPECT_EQ(MenuItem_DataSize(7), 0u);
    EXPECT_EQ(MenuItem_DataSize(-1), 0u);
}

TEST_F(MenuTest, ArrowsWrapSkipUnselectableItemsAndPlayTheMoveSound)
{
    ASSERT_TRUE(AddText(6, "NUEVA"));
    ASSERT_TRUE(AddText(kMenuUnselectable, "----"));
    ASSERT_TRUE(AddText(85, "SALIR"));
    // The selection starts on 6, so Up wraps to the last item, and the next Up has to step over
    // the dashes to reach 6 again.
    EXPECT_EQ(Menu_Key(kUp), 85);
    EXPECT_EQ(Menu_Key(kUp), 6);
    EXPECT_EQ(Menu_Key(kDown), 85);
    EXPECT_EQ(Menu_Key(kDown), 6);
    EXPECT_EQ(uitest::SoundsPlayed().size(), 4u);
    EXPECT_EQ(uitest::SoundsPlayed()[0], "wav\\menu1.wav");
    // A key the menu does not use returns the id still selected.
    EXPECT_EQ(Menu_Key('A'), 6);

    // A menu of nothing but unselectable items keeps its selection.
    Menu* dead = Menu_Create(world.engine(), 640, 419, 9);
    const MenuTextData data = {"--", 2, 0, 1};
    Menu_AddItem(dead, MenuItem_Text, kMenuUnselectable, &data);
    Menu_AddItem(dead, MenuItem_Text, kMenuUnselectable, &data);
    ShellVars.CurrentMenu = dead;
    // The search for the next item has to end after a full round here, since no item can take the
    // selection.
    EXPECT_EQ(Menu_Key(kDown), kMenuUnselectable);
    Menu_Destroy(&dead);
    ShellVars.CurrentMenu = nullptr;
    EXPECT_EQ(Menu_Key(kDown), -1);
}

TEST_F(MenuTest, SlidersStopAtTheirEndsAndDrawTheKnobWhereTheValueIs)
{
    MenuSliderData* low = AddSlider(25, 0.04f);
    // 0.04 less 0.05 is held at exactly 0. The first slider is selected from the start, so no Down
    // is needed.
    Menu_Key(kLeft);
    EXPECT_EQ(low->value, 0.0f);
    MenuSliderData* high = AddSlider(26, 0.97f);
    Menu_Key(kDown);
    Menu_Key(kRight);
    EXPECT_EQ(high->value, 1.0f);

    high->value = 0.5f;
    Menu_Draw();
    int track = 0, knob = 0;
    for (const uitest::DrawCall& d : Draws()) {
        // Items draw in list order, so the second track and the second knob belong to the slider
        // at 0.5. The counter rises only on a matching bitmap because the comparison comes first.
        if (d.bitmap == ShellFonts.sliderTrack && ++track == 2) {
            EXPECT_EQ(d.left, 320);
            EXPECT_EQ(d.right, 320 + 114 + 16);
        }
        if (d.bitmap == ShellFonts.sliderKnob && ++knob == 2) {
            // The knob travels 114 pixels, so 0.5 puts it 57 along: 320 - 1 + 57 = 376. The track
            // is longer than the travel by the 16 pixels of the knob's width.
            EXPECT_EQ(d.left, 320 - 1 + 57);
            EXPECT_EQ(d.right - d.left, 16);
            EXPECT_EQ(d.bottom - d.top, 14);
        }
    }
    EXPECT_EQ(track, 2);
    EXPECT_EQ(knob, 2);
}

TEST_F(MenuTest, TheListIsCentredAndTheSelectionScrolledIntoView)
{
    ASSERT_TRUE(AddText(1, "A"));
    ASSERT_TRUE(AddText(2, "B"));
    ASSERT_TRUE(AddText(3, "C"));
    Menu_Draw();
    // 63 pixels of items centred on 209: the first at 178, 21 apart.
    EXPECT_EQ(LineAt(178), "A");
    EXPECT_EQ(LineAt(199), "B");
    EXPECT_EQ(LineAt(220), "C");
    // One 17-pixel cell centred on 320 starts 17 / 2 = 8 pixels to its left.
    EXPECT_EQ(Draws()[0].left, 320 - 8);

    // Thirty items: the list runs past the screen, and Up from the first
    // wraps to the last, which the list scrolls up to show.
    Menu* tall = Menu_Create(world.engine(), 640, 419, 8);
    const MenuTextData data = {"X", 1, 0, 1};
    // Thirty rows of 21 pixels make 630, more than the 419 of the screen.
    for (int id = 1; id <= 30; ++id)
        Menu_AddItem(tall, MenuItem_Text, id, &data);
    ShellVars.CurrentMenu = tall;
    uitest::ClearDraws();
    Menu_Draw();
    const int firstTop = Draws().front().top;
    // A row's y is its glyph top plus 8; the list keeps 24 pixels free at the top here and at the
    // bottom below.
    EXPECT_GE(firstTop + 8, 24);
    Menu_Key(kUp);
    uitest::ClearDraws();
    Menu_Draw();
    EXPECT_LE(Draws().back().top + 8 + 21, 419 - 24);
    EXPECT_LT(Draws().front().top, firstTop);
    Menu_Destroy(&tall);
}

TEST_F(MenuTest, KeyItemsSayWhenTheyCaptureInTheLanguageAndMarksEndAtTheirX)
{
    MenuKeyData key {};
    key.label = "FIRE ";
    key.length = 5;
    std::strcpy(key.keyName, "K");
    key.keyNameLength = 1;
    ASSERT_TRUE(Menu_AddItem(menu, MenuItem_Key, 31, &key));
    MenuMarkedData marked {};
    std::strcpy(marked.text, "640 X 480");
    marked.length = 9;
    marked.marked = 1;
    marked.x = 160;
    ASSERT_TRUE(Menu_AddItem(menu, MenuItem_MarkedText, 2000, &marked));

    // While an item captures, the prompt for the new key takes the place of its key name.
    ASSERT_EQ(Menu_SetCapture(31, 1), 1);
    for (int language : {1, 2}) {
        ShellVars.InterfaceLanguage = static_cast<uint8_t>(language);
        uitest::ClearDraws();
        Menu_Draw();
        const std::string drawn = uitest::LargeText(Draws());
        EXPECT_NE(drawn.find(language == 1 ? "PULSA LA NUEVA TECLA" : "PRESS THE NEW KEY"), std::string::npos) << drawn;
    }
    ShellVars.InterfaceLanguage = 1;
    int markX = -1;
    // These draws are still those of the English pass. The item's own text holds an X as well, so
    // the limit on left picks out the mark, which starts two 17-pixel cells before marked.x: 160 -
    // 34 = 126.
    for (const uitest::DrawCall& d : Draws())
        if (uitest::LargeText({d}) == "X" && d.left < 160)
            markX = d.left;
    EXPECT_EQ(markX, 160 - 34);
    EXPECT_EQ(Menu_SetCapture(99, 1), 0);
}

// On a 640-pixel screen a label of 22 characters (374 pixels) cannot end at
// the centre: its row moves right until the label starts at the left edge,
// and a value that would pass the right edge moves the row left. Rows that
// fit stay split at the centre.
TEST_F(MenuTest, RowsThatDoNotFitAtTheCentreMoveInUntilTheyAreSeenWhole)
{
    struct Row {
        int id;
        const char* label;
        const char* key;
        int capturing;
        int splitX;
    };
    // The last prompt has 20 characters, 340 pixels, which do not fit in the 320 right of the
    // centre, so its split moves to 640 - 340 = 300.
    const Row rows[] = {
        {40, "GIRAR A LA IZQUIERDA  ", "SUPR", 0, 22 * 17},
        {31, "DISPARAR  ", "K", 0, 320},
        {32, "SALTAR  ", "K", 1, 640 - 20 * 17},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // A fresh menu for each row keeps the draws to a single item.
        Menu_Destroy(&menu);
        menu = Menu_Create(world.engine(), 640, 419, 30);
        ASSERT_NE(menu, nullptr);
        ShellVars.CurrentMenu = menu;
        MenuKeyData key {};
        key.label = row.label;
        key.length = static_cast<int32_t>(std::strlen(row.label));
        std::strcpy(key.keyName, row.key);
        key.keyNameLength = static_cast<int32_t>(std::strlen(row.key));
        ASSERT_TRUE(Menu_AddItem(menu, MenuItem_Key, row.id, &key));
        Menu_SetCapture(row.id, row.capturing);
        uitest::ClearDraws();
        Menu_Draw();
        const std::string value = row.capturing ? "PULSA LA NUEVA TECLA" : row.key;
        const std::string label = row.label;
        EXPECT_EQ(uitest::LargeText(Draws()), label + value);
        ASSERT_FALSE(Draws().empty());
        EXPECT_GE(Draws().front().left, 0);
        EXPECT_LE(Draws().back().right, 640);
        // The value's first glyph starts at the split.
        const size_t first = label.size();
        ASSERT_GT(Draws().size(), first);
        // Blanks in the label are drawn as glyphs too, so the label's length is the index of the
        // value's first draw.
        EXPECT_EQ(Draws()[first].left, row.splitX);
    }
}

TEST_F(MenuTest, EditingAddsTheCursorOnlyWhileThereIsRoom)
{
    MenuTwoTextsData two {};
    two.label = "NOMBRE ";
    two.length = 7;
    std::strcpy(two.value, "ANA");
    two.valueLength = 3;
    ASSERT_TRUE(Menu_AddItem(menu, MenuItem_TwoTexts, 28, &two));
    // Reuses the struct already added as item 28; that item must still read ANA below, which holds
    // because the menu copied the data.
    std::memset(two.value, 'N', 62);
    two.value[62] = '\0';
    ASSERT_TRUE(Menu_AddItem(menu, MenuItem_TwoTexts, 29, &two));
    ASSERT_EQ(Menu_SetEditing(28, 1), 1);
    ASSERT_EQ(Menu_SetEditing(29, 1), 1);
    char text[kMenuValueSize];
    Menu_GetItemText(28, text, sizeof text, menu);
    // The @ is the cursor, appended to the text handed out while the item is being edited.
    EXPECT_STREQ(text, "ANA@");
    Menu_GetItemText(29, text, sizeof text, menu);
    EXPECT_EQ(std::strlen(text), 62u);
    // An unknown id returns 0 and also empties the buffer, which still held the 62 characters of
    // the call before.
    EXPECT_EQ(Menu_GetItemText(77, text, sizeof text, menu), 0);
    EXPECT_STREQ(text, "");
}
