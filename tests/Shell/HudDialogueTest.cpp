// The head-up display shows a loaded dialogue in the console font from the
// lower third of the screen while its shown flag is set.
#include "Shell/Hud.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Commands/CmdDialog.h"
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
        ShellHud = Hud_Create(kW, kH);
        client.screenSize = (static_cast<uint32_t>(kW) << 16) | kH;
        client.playerInUse = 1;
        Dialogues = DialogueLinesRecord{};
        uitest::ClearDraws();
    }
    void TearDown() override
    {
        SetHandles(false);
        Hud_FreeGraphics(ShellFonts.world);
        Hud_Destroy(&ShellHud);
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
    EXPECT_TRUE(SmallTextAt("Hola, viajero.", 16, kH * 2 / 3));
    EXPECT_TRUE(SmallTextAt("1 - Si  2 - No", 16, kH * 2 / 3 + 16));
    EXPECT_EQ(uitest::SmallText(uitest::Draws()).find("vieja"), std::string::npos);

    uitest::ClearDraws();
    Dialogues.shown = 0;
    Hud_Draw(&client, 0.016f);
    EXPECT_EQ(uitest::SmallText(uitest::Draws()).find("Hola"), std::string::npos);
}
} // namespace
