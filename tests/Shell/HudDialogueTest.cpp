// The head-up display shows a loaded dialogue in the console font at the
// left of the lower part of the screen, above the server's message pages
// and the bars, while its shown flag is set.
#include "Shell/Hud.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Commands/CmdDialog.h"
#include "Game/ClientMessages.h"
#include "Shell/HudFonts.h"
#include "Shell/HudAssets.h"
#include "Shell/HudDraw.h"
#include "Shell/Informe.h"
#include "Shell/Shell.h"
#include "Shell/ShellFonts.h"
#include "Shell/UiTestSupport.h"
#include "datakit/HudImages.h"

namespace {
constexpr int kW = 800;
constexpr int kH = 600;

class HudDialogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Datakit_WriteFolder(ui.dir().path(), datakit::Hud_AssetEntries()));
        HudTables_Reset();
        Hud_ResetState();
        ASSERT_EQ(Hud_LoadGraphics(ShellFonts.world), 1);
        ASSERT_EQ(Hud_LoadFonts(ShellFonts.world), 1);
        // Each bitmap stands for its own texture handle, as the HUD's own
        // tests do, so that the recorded draws name what they drew.
        SetHandles(true);
        ShellVars.ShellHud = Hud_Create(kW, kH);
        client.screenSize = (static_cast<uint32_t>(kW) << 16) | kH;
        client.playerInUse = 1;
        Dialogues = DialogueLinesRecord{};
        uitest::ClearDraws();
    }
    void TearDown() override
    {
        SetHandles(false);
        Hud_FreeGraphics(ShellFonts.world);
        Hud_Destroy(&ShellVars.ShellHud);
        HudTables_Reset();
        Dialogues = DialogueLinesRecord{};
    }
    static void SetHandles(bool on)
    {
        for (HudImage& image : HudImages)
            if (image.bitmap)
                image.bitmap->handle = on ? reinterpret_cast<THandle*>(image.bitmap) : nullptr;
        for (auto& size : HudFonts.large)
            for (auto& font : size)
                for (veBitmap* glyph : font)
                    if (glyph)
                        glyph->handle = on ? reinterpret_cast<THandle*>(glyph) : nullptr;
    }
    // Whether the small-font text want was drawn with its first glyph at x, y.
    bool SmallTextAt(const std::string& want, int x, int y)
    {
        const std::vector<uitest::DrawCall>& draws = uitest::Draws();
        for (size_t i = 0; i + want.size() <= draws.size(); ++i) {
            std::string got;
            for (size_t k = 0; k < want.size(); ++k) {
                int variant = 0, code = 0;
                if (!uitest::SmallGlyphOf(draws[i + k].bitmap, &variant, &code))
                    break;
                got += static_cast<char>(code);
            }
            if (got == want && draws[i].left == x && draws[i].top == y)
                return true;
        }
        return false;
    }

    uitest::UiWorld ui;
    HudClient client{};
};

TEST_F(HudDialogue, TheShownLinesAreDrawnOneARowAndHiddenOnesAreNot)
{
    veStr_Copy(Dialogues.lines[1], kDialogueLineSize, "Hola, viajero.");
    veStr_Copy(Dialogues.lines[2], kDialogueLineSize, "1 - Si  2 - No");
    veStr_Copy(Dialogues.lines[3], kDialogueLineSize, "vieja");
    Dialogues.count = 2;
    Dialogues.shown = 1;
    Hud_Draw(&client, 0.016f);
    // The last line ends 4 pixels above the first line of the message pages.
    const int pagesTop = kH - kMessageBottomOffset;
    EXPECT_TRUE(SmallTextAt("Hola, viajero.", 16, pagesTop - 4 - 32));
    EXPECT_TRUE(SmallTextAt("1 - Si  2 - No", 16, pagesTop - 4 - 16));
    EXPECT_EQ(uitest::SmallText(uitest::Draws()).find("vieja"), std::string::npos);

    uitest::ClearDraws();
    Dialogues.shown = 0;
    Hud_Draw(&client, 0.016f);
    EXPECT_EQ(uitest::SmallText(uitest::Draws()).find("Hola"), std::string::npos);
}

struct FloorCase {
    const char* name;
    float barY, barShown;
    int barActive;
    int firstLineY;
};

// A health bar that the level puts in the lower half lifts the dialogue
// above it; one higher up, hidden or not configured leaves it above the
// message pages. A dialogue too long for the room keeps its first lines.
TEST_F(HudDialogue, TheDialogueStaysAboveTheMessagePagesAndTheLowerBars)
{
    const int pagesTop = kH - kMessageBottomOffset;
    const FloorCase cases[] = {
        {"bar above the pages", -164, 1, 1, kH - 164 - 4 - 32},
        {"bar at half size", -164, 2, 1, kH - 164 - 4 - 32},
        {"bar hidden", -164, 0, 1, pagesTop - 4 - 32},
        {"bar not configured", -164, 1, 0, pagesTop - 4 - 32},
        {"bar in the upper half", 30, 1, 1, pagesTop - 4 - 32},
        {"bar below the pages' top", -60, 1, 1, pagesTop - 4 - 32},
    };
    veStr_Copy(Dialogues.lines[1], kDialogueLineSize, "Hola, viajero.");
    veStr_Copy(Dialogues.lines[2], kDialogueLineSize, "1 - Si  2 - No");
    Dialogues.count = 2;
    Dialogues.shown = 1;
    for (const FloorCase& c : cases) {
        SCOPED_TRACE(c.name);
        HudLayoutRow& row = HudLayout.rows[HudElem_HealthBar];
        row.givenX = 10;
        row.givenY = c.barY;
        row.shown = c.barShown;
        HudLayout.computed = 0;
        HudBars[kHudHealthBar].active = c.barActive;
        HudBars[kHudHealthBar].shown = 1;
        uitest::ClearDraws();
        Hud_Draw(&client, 0.016f);
        EXPECT_TRUE(SmallTextAt("Hola, viajero.", 16, c.firstLineY));
        EXPECT_TRUE(SmallTextAt("1 - Si  2 - No", 16, c.firstLineY + 16));
    }

    HudBars[kHudHealthBar].active = 0;
    HudLayout.computed = 0;
    for (int i = 1; i <= 40; ++i)
        veStr_Format(Dialogues.lines[i], kDialogueLineSize, "linea %02d", i);
    Dialogues.count = 40;
    uitest::ClearDraws();
    Hud_Draw(&client, 0.016f);
    // From a third of the height down to the pages: 17 lines of 16 pixels.
    EXPECT_TRUE(SmallTextAt("linea 01", 16, kH / 3));
    EXPECT_TRUE(SmallTextAt("linea 17", 16, kH / 3 + 16 * 16));
    EXPECT_EQ(uitest::SmallText(uitest::Draws()).find("linea 18"), std::string::npos);
}
} // namespace
