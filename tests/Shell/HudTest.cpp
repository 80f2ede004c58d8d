/*
 * Draws frames of the in-game display and checks the recorded draw calls: which picture or glyph
 * went out, where, how large and with which alpha. A test fills the global tables and state the
 * display reads, such as the layout rows, the client's display state and the inventory, then runs
 * Hud_Draw and looks the draws up through the fixture's helpers. The recorded list grows until
 * uitest::ClearDraws, so a test that compares a second frame clears it first. Layout changes made
 * after a frame need HudLayout.computed at 0 before the next one when positions are to move.
 */
#include "Shell/Hud.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap/Bitmap.h"
#include "Game/Client.h"
#include "Game/ClientView.h"
#include "Game/GameImports.h"
#include "Game/PlayerControl.h"
#include "Rules/Damage.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/HudAssets.h"
#include "Shell/HudDraw.h"
#include "Shell/HudFonts.h"
#include "Shell/Informe.h"
#include "Shell/Shell.h"
#include "Shell/ShellFonts.h"
#include "Shell/ShellGameLinks.h"
#include "Shell/ShellUi.h"
#include "Shell/UiTestSupport.h"
#include "Vfs/Vfs.h"
#include "datakit/BitmapFiles.h"
#include "datakit/HudImages.h"

using shelltest::ReadFile;
using uitest::DrawCall;

namespace {
// The expected positions below are worked out from this 800 x 600 screen.
constexpr int kW = 800;
constexpr int kH = 600;

// Every picture of the HUD in the scratch folder, loaded into the fonts'
// world, with each bitmap standing for its own texture handle so that a
// recorded draw names the picture it drew.
class HudScreen : public ::testing::Test {
protected:
    // The order matters: the picture files must be in the folder before the loaders run, and the
    // bitmaps must be loaded before they can be given handles. The log is switched on first
    // because the loading messages are themselves under test.
    void SetUp() override
    {
        ASSERT_TRUE(Datakit_WriteFolder(ui.dir().path(), datakit::Hud_AssetEntries()));
        ShellVars.LogEnabled = 1;
        HudTables_Reset();
        Hud_ResetState();
        ASSERT_EQ(Hud_LoadGraphics(ShellFonts.world), 1);
        ASSERT_EQ(Hud_LoadFonts(ShellFonts.world), 1);
        // A bitmap's own address serves as its handle, which makes the handle different for each
        // bitmap without creating a texture.
        for (HudImage& image : HudImages)
            if (image.bitmap)
                image.bitmap->handle = reinterpret_cast<THandle*>(image.bitmap);
        for (auto& size : HudFonts.large)
            for (auto& font : size)
                for (veBitmap* glyph : font)
                    if (glyph)
                        glyph->handle = reinterpret_cast<THandle*>(glyph);
        ShellVars.ShellHud = Hud_Create(kW, kH);
        ShellUiLinks links;
        ShellUi_FillLinks(&links);
        ASSERT_EQ(Console_SetLinks(&links.console), 1);
        // Width goes in the high 16 bits and height in the low 16: 800 and 600 give 0x03200258.
        client.screenSize = (static_cast<uint32_t>(kW) << 16) | kH;
        client.playerInUse = 1;
        client.health = 75;
        client.armour = 40;
        // A row shown at 1 is drawn at full size. The bar test below also uses 2 for half size and
        // 0 for hidden.
        for (HudLayoutRow& row : HudLayout.rows)
            row.shown = 1.0f;
        uitest::ClearDraws();
    }
    // The handles set in SetUp are bitmap addresses and not textures, so they are dropped before
    // the pictures are released. The null checks also cover a test that has already freed or
    // reloaded the tables.
    void TearDown() override
    {
        for (HudImage& image : HudImages)
            if (image.bitmap)
                image.bitmap->handle = nullptr;
        for (auto& size : HudFonts.large)
            for (auto& font : size)
                for (veBitmap* glyph : font)
                    if (glyph)
                        glyph->handle = nullptr;
        Hud_FreeGraphics(ShellFonts.world);
        Hud_Destroy(&ShellVars.ShellHud);
        Console_SetTestLinks(nullptr);
        HudTables_Reset();
        ShellVars.LogEnabled = 0;
        // Some tests switch the online game on. These flags are process-wide, so they are put back
        // for the next test.
        CommandLineVars.OnlineGame = 0;
        CommandLineVars.IsServer = 0;
    }
    // The draws of one picture, in order.
    std::vector<DrawCall> Of(int image)
    {
        std::vector<DrawCall> out;
        // The null check matters: without it, a draw that has no bitmap would match a table row
        // whose picture is not loaded.
        for (const DrawCall& d : uitest::Draws())
            if (d.bitmap && d.bitmap == HudImages[image].bitmap)
                out.push_back(d);
        return out;
    }
    // Looks at the first draw of the picture and ignores later ones. The ASSERT leaves this helper
    // alone, so after a missing picture the calling test still goes on to its next check.
    void ExpectAt(int image, int left, int top, int width, int height)
    {
        const std::vector<DrawCall> draws = Of(image);
        ASSERT_FALSE(draws.empty()) << "image " << image;
        EXPECT_EQ(draws[0].left, left) << "image " << image;
        EXPECT_EQ(draws[0].top, top) << "image " << image;
        EXPECT_EQ(draws[0].right - draws[0].left, width) << "image " << image;
        EXPECT_EQ(draws[0].bottom - draws[0].top, height) << "image " << image;
    }
    // The large-font glyph draws of font and size, as text.
    std::string LargeText(int size, int font)
    {
        // Letters come out in drawing order, and separate texts of the same size and font run
        // together: health 75 followed by armour 40 reads "7540".
        std::string text;
        for (const DrawCall& d : uitest::Draws())
            for (int cell = 0; cell < kHudLargeCells; ++cell)
                if (d.bitmap && d.bitmap == HudFonts.large[size][font][cell])
                    text += static_cast<char>(cell + kHudLargeFirstCode);
        return text;
    }
    // The result points into the recorded list, so it has to be read before the list is cleared or
    // grows again. It is null when no glyph of that size and font was drawn.
    const DrawCall* FirstLargeGlyph(int size, int font)
    {
        for (const DrawCall& d : uitest::Draws())
            for (int cell = 0; cell < kHudLargeCells; ++cell)
                if (d.bitmap && d.bitmap == HudFonts.large[size][font][cell])
                    return &d;
        return nullptr;
    }
    // The small-font text drawn, with the top-left of its first glyph.
    std::string SmallText() { return uitest::SmallText(uitest::Draws()); }
    // Tries each recorded draw as the start of the text. The glyphs must follow one another with
    // no other draw between them, and the position compared is that of the first glyph. Any
    // variant of the small font is accepted.
    bool SmallTextAt(const std::string& want, int x, int y)
    {
        const std::vector<DrawCall>& draws = uitest::Draws();
        // Written as a sum because draws.size() - want.size() would wrap round when fewer draws
        // than letters were recorded.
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
    // Sizes as loaded, so the expectations follow the picture files instead of repeating their
    // measures.
    int W(int image) const { return HudImages[image].width; }
    int H(int image) const { return HudImages[image].height; }

    uitest::UiWorld ui;
    HudClient client {};
};
} // namespace

TEST_F(HudScreen, LoadingLogsBothStepsFillsTheTablesAndTheFreeEmptiesThem)
{
    const std::string log = ReadFile(ui.dir().file(kProcessLogName));
    // The literal is split after \xA1 because the "f" that follows is a hex digit and would be
    // read as part of the escape.
    EXPECT_NE(log.find("Carga de ficheros gr\xC3\xA1" "ficos del HUD OK"), std::string::npos);
    EXPECT_NE(log.find("Carga de fuentes gr\xC3\xA1" "ficas del HUD OK"), std::string::npos);
    // A sample of rows spread over the table, not the whole of it.
    for (int n : {1, 3, 4, 8, 15, 28, 48, 70, 101, 164, 201, 250, 260, 283, 301, 410})
        EXPECT_NE(HudImages[n].bitmap, nullptr) << n;
    // Rows without a file of their own take the fallback.
    EXPECT_EQ(W(107), W(101 + 63));
    // Row 366 has to come out 4 pixels wide.
    EXPECT_EQ(W(361 + 5), 4);
    for (int code : {1, 65, 127})
        EXPECT_NE(HudFonts.small[8][code], nullptr);
    EXPECT_NE(HudFonts.large[2][31][69], nullptr);
    EXPECT_EQ(veBitmap_GetWidth(HudFonts.large[2][31][0]), 32);

    Hud_FreeGraphics(ShellFonts.world);
    for (const HudImage& image : HudImages)
        EXPECT_EQ(image.bitmap, nullptr);
    EXPECT_EQ(HudFonts.large[1][1][0], nullptr);
    // A second load after the free must work as the first did, and it leaves TearDown a loaded
    // table to release.
    EXPECT_EQ(Hud_LoadGraphics(ShellFonts.world), 1);
}

TEST_F(HudScreen, ALevelPrefixedPictureComesFirstAndPrefixesStayPlainNames)
{
    datakit::BmpFile big;
    // At 40 pixels wide it differs from the plain health picture, which is 32, so the width alone
    // tells which file was loaded.
    big.image = datakit::RawImage {40, 20, 3, datakit::Bytes(40 * 20 * 3, 9)};
    ASSERT_TRUE(Datakit_WriteFile(ui.dir().file("bmp/HUD/sistema/orvak_salud_ico.bmp"), datakit::WriteBmp(big)));
    std::strcpy(CommandLineVars.LevelName, "orvak");
    // The level name takes effect while loading, so the pictures are freed and loaded again after
    // each change of name.
    Hud_FreeGraphics(ShellFonts.world);
    ASSERT_EQ(Hud_LoadGraphics(ShellFonts.world), 1);
    EXPECT_EQ(W(3), 40);
    // A name that climbs out of the folder is no prefix.
    std::strcpy(CommandLineVars.LevelName, "..\\..\\orvak");
    Hud_FreeGraphics(ShellFonts.world);
    ASSERT_EQ(Hud_LoadGraphics(ShellFonts.world), 1);
    // With the prefix refused, the load falls back to the plain file and still succeeds.
    EXPECT_EQ(W(3), 32);
    // TearDown has no line for the level name, so it is emptied here to keep the prefix out of
    // later tests.
    CommandLineVars.LevelName[0] = '\0';
}

TEST_F(HudScreen, AMissingOrOversizedPictureIsFatalAndTheLargestAllowedLoads)
{
    datakit::BmpFile f;
    // The limit is inclusive: 1024 in both directions still loads.
    f.image = datakit::RawImage {1024, 1024, 3, datakit::Bytes(1024 * 1024 * 3, 7)};
    ASSERT_TRUE(Datakit_WriteFile(ui.dir().file("bmp/HUD/sistema/escaner.bmp"), datakit::WriteBmp(f)));
    Hud_FreeGraphics(ShellFonts.world);
    ASSERT_EQ(Hud_LoadGraphics(ShellFonts.world), 1);
    EXPECT_EQ(W(260), 1024);

    // One pixel over in width is enough, even with a height of 16.
    f.image = datakit::RawImage {1025, 16, 3, datakit::Bytes(1025 * 16 * 3, 7)};
    ASSERT_TRUE(Datakit_WriteFile(ui.dir().file("bmp/HUD/sistema/escaner.bmp"), datakit::WriteBmp(f)));
    // EXPECT_EXIT runs the load in a child process, so this process survives the fatal exit. The
    // error file the child leaves on disk can then be read here.
    EXPECT_EXIT(Hud_LoadGraphics(ShellFonts.world), ::testing::ExitedWithCode(1), "");
    EXPECT_NE(ReadFile(ui.dir().file(kErrorLogName)).find("superiores a 1024 x 1024"), std::string::npos);

    std::remove(ui.dir().file("bmp/HUD/sistema/salud_ico.bmp").c_str());
    // The oversized scanner picture is still in the folder, yet the load has to stop at the
    // missing health icon and name that file.
    EXPECT_EXIT(Hud_LoadGraphics(ShellFonts.world), ::testing::ExitedWithCode(1), "");
    EXPECT_NE(ReadFile(ui.dir().file(kErrorLogName))
                  .find("No se ha podido cargar el fichero gr\xC3\xA1" "fico bmp\\HUD\\sistema\\salud_ico.bmp"),
              std::string::npos);
}

TEST_F(HudScreen, VitalsSitAtTheirElementsWithTheirNumbersBeside)
{
    Hud_Draw(&client, 0.016f);
    ExpectAt(3, 10, kH - 36, W(3), H(3));
    ExpectAt(4, 200, kH - 36, W(4), H(4));
    EXPECT_EQ(Of(3)[0].alpha, 200.0f);
    const DrawCall* digit = FirstLargeGlyph(2, 29);
    ASSERT_NE(digit, nullptr);
    // The number starts 4 pixels after the icon: with a 32 pixel icon at 10, the first digit is at
    // 46.
    EXPECT_EQ(digit->left, 10 + W(3) + 4);
    EXPECT_EQ(digit->right - digit->left, 32);
    // Cut to four characters because other text in the same font may follow the two numbers.
    EXPECT_EQ(LargeText(2, 29).substr(0, 4), "7540");

    // A given position counts from the right edge when negative; x 0 keeps the default.
    HudLayout.rows[HudElem_Health].givenX = -200.0f;
    HudLayout.rows[HudElem_Health].givenY = 30.0f;
    // A givenX of 0 sets the whole given position aside: the 55 for y is ignored too, and the
    // armour stays at 200, 564.
    HudLayout.rows[HudElem_Armour].givenX = 0.0f;
    HudLayout.rows[HudElem_Armour].givenY = 55.0f;
    // Positions are kept between frames; 0 here makes the next draw work them out again from the
    // rows.
    HudLayout.computed = 0;
    uitest::ClearDraws();
    Hud_Draw(&client, 0.016f);
    // Minus 200 counts from the right edge: 800 - 200 = 600. The positive y is taken as it is.
    ExpectAt(3, kW - 200, 30, W(3), H(3));
    ExpectAt(4, 200, kH - 36, W(4), H(4));
}

TEST_F(HudScreen, NothingIsDrawnWithoutTheLocalPlayerAndLivesShowTheirIcons)
{
    client.playerInUse = 0;
    Hud_Draw(&client, 0.016f);
    EXPECT_TRUE(uitest::Draws().empty());

    client.playerInUse = 1;
    ClientHudState.lives = 3;
    Hud_Draw(&client, 0.016f);
    const std::vector<DrawCall> extra = Of(1);
    // The icons stand for the lives beyond the current one, so 3 lives draw 2.
    ASSERT_EQ(extra.size(), 2u);
    EXPECT_EQ(extra[1].left - extra[0].left, W(1) + 5);
    EXPECT_TRUE(Of(13).empty());

    uitest::ClearDraws();
    ClientHudState.lives = 0;
    Hud_Draw(&client, 0.016f);
    EXPECT_TRUE(Of(1).empty());
    // With no lives left the game-over picture takes the centre of the screen.
    ExpectAt(13, (kW - W(13)) / 2, (kH - H(13)) / 2, W(13), H(13));
}

// The display as the program draws it over the client's view: the lives,
// the armour and the flag come from the client's entries and state.
TEST_F(HudScreen, TheClientsViewHandsTheDisplayItsLivesArmourAndFlag)
{
    // Linking fills Game_Imports.view, and the display is then called through that table and not
    // by a direct Hud_Draw.
    Shell_LinkGame(nullptr);
    ASSERT_NE(Game_Imports.view.drawHud, nullptr);
    auto game = std::make_unique<Client>();
    game->screenSize = client.screenSize;
    game->ownElement = -1;
    game->viewElement = 0;
    game->elements[0].used = 1;
    // The health as the server sends it: to the client's own slot, while the
    // client's copy of the element keeps none.
    game->ownSlot = 2;
    game->rows[2].health = 75;
    // A wrong value on purpose: a display that read row 0, the number of the viewed element, would
    // show 12 instead of 75.
    game->rows[0].health = 12;
    // Entries as the server sent them (bit 15: the entry's flag).
    game->itemValues[ItemEntry_Armour] = 0x8000 | 40;
    // Value 1 with bit 15 set. The bit has to be masked off before use; for the armour, 0x8028
    // must be drawn as 40.
    game->itemValues[ItemEntry_FlagCarrier] = 0x8000 | 1;
    ClientViewVars.livesShown = 3;
    ClientViewVars.playerDead = 0;
    PlayerCtl.checkpointShown = 1;
    EXPECT_EQ(Game_Imports.view.drawHud(game.get(), 0.016f), 1);
    EXPECT_TRUE(Of(13).empty()) << "the game-over message over a live player";
    EXPECT_EQ(Of(1).size(), 2u);
    EXPECT_FALSE(Of(27).empty());
    EXPECT_FALSE(Of(14).empty());
    EXPECT_EQ(LargeText(2, 29).substr(0, 4), "7540");

    // The last life lost: the game-over message, and no flag once it is
    // given back.
    uitest::ClearDraws();
    ClientViewVars.livesShown = 0;
    // Bit 15 stays set while the value drops to 0, so the display must judge by the value and not
    // by the whole entry being zero.
    game->itemValues[ItemEntry_FlagCarrier] = 0x8000;
    PlayerCtl.checkpointShown = 0;
    EXPECT_EQ(Game_Imports.view.drawHud(game.get(), 0.016f), 1);
    EXPECT_FALSE(Of(13).empty());
    EXPECT_TRUE(Of(27).empty());
    EXPECT_TRUE(Of(14).empty());
    // TearDown does not touch these globals, so the view state and its links are emptied here.
    ClientViewVars = ClientViewState {};
    Game_Imports.view = ClientViewLinks{};
}

// The console's timed message lines sit at layout element 16 (120, 16 by
// default: column 15, and the newest at row 1 + 10) and go with it.
TEST_F(HudScreen, TheConsoleMessagesSitAtTheirElementAndHideWithIt)
{
    Console* console = Console_Create(ui.engine());
    ASSERT_NE(console, nullptr);
    ShellVars.ShellConsole = console;
    HudLayout.computed = 0;
    // A display frame with computed at 0 works out the layout before the console draws its lines
    // from it.
    Hud_Draw(&client, 0.016f);
    Console_AddMessage(console, "%s", "HOLA");
    uitest::ClearDraws();
    Console_Draw(0.016f);
    // Small-font cells are 9 wide and 16 high here, so column 15 and row 11 land at 135, 177.
    EXPECT_TRUE(SmallTextAt("HOLA", 15 * 9, 11 * 16 + 1)) << SmallText();

    // No Hud_Draw follows: the console has to see the changed row by itself.
    HudLayout.rows[HudElem_Messages].shown = 0.0f;
    uitest::ClearDraws();
    Console_Draw(0.016f);
    EXPECT_EQ(SmallText().find("HOLA"), std::string::npos);
    Console_Destroy(&console);
}

TEST_F(HudScreen, BarsFollowHealthAndHalveWithTheirSwitch)
{
    HudBar& bar = HudBars[kHudHealthBar];
    bar.active = bar.shown = bar.horizontal = 1;
    bar.offset = 4;
    client.health = 30;
    Hud_Draw(&client, 0.016f);
    // Read after the frame, when the layout has been worked out.
    const int x = HudElem_X(HudElem_HealthBar), y = HudElem_Y(HudElem_HealthBar);
    ExpectAt(200 + kHudHealthBar, x, y, W(201), H(201));
    // Pictures from 200 are the frames and those from 230 the fillings. The filling starts at the
    // bar's offset of 4, and a health of 30 makes it 60 wide, two pixels a point.
    ExpectAt(230 + kHudHealthBar, x + 4, y, 60, H(201));

    HudLayout.rows[HudElem_HealthBar].shown = 2.0f;
    uitest::ClearDraws();
    Hud_Draw(&client, 0.016f);
    ExpectAt(200 + kHudHealthBar, x, y, W(201) / 2, H(201) / 2);
    // Half size applies to the offset and the filled length as well as to the frame: 4 becomes 2,
    // and 60 becomes 30.
    ExpectAt(230 + kHudHealthBar, x + 2, y, 30, H(201) / 2);

    HudLayout.rows[HudElem_HealthBar].shown = 0.0f;
    uitest::ClearDraws();
    Hud_Draw(&client, 0.016f);
    EXPECT_TRUE(Of(230 + kHudHealthBar).empty());
}

TEST_F(HudScreen, OverlaysMessagesAndTheFaderFollowTheirRows)
{
    HudOverlays[1] = HudOverlay {1, 1, 0.0f, 0, 0, {255, 255, 255}, 200.0f, kHudScaleFullScreen, 0};
    HudOverlays[2] = HudOverlay {1, 2, 0.0f, 0, -20, {255, 255, 255}, 255.0f, 1.0f, 0};
    // Number 99 has no check of its own; the frame merely has to get past this row.
    HudOverlays[3] = HudOverlay {1, 99, 0.0f, 5, 5, {255, 255, 255}, 255.0f, 1.0f, 0};
    // The end mark closes the list, so rows after it are not reached.
    HudOverlays[4].number = kHudTableEnd;
    HudMessages[1] = HudMessage {1, 7, 0.0f, 40, 50, "HOLA", 2, 3, 1.0f, 255.0f, 0};
    // This row asks for size 4, and its letters must not turn up among those of size 2, which have
    // to read exactly "HOLA".
    HudMessages[2] = HudMessage {1, 8, 0.0f, 40, 90, "NADA", 4, 3, 1.0f, 255.0f, 0};
    HudMessages[3].id = kHudTableEnd;
    ClientHudState.faderState = HudFader_FadeIn;
    Hud_Draw(&client, 0.1f);
    // The full-screen scale stretches the picture to 800 x 600 whatever its own size.
    ExpectAt(101, 0, 0, kW, kH);
    // An x of 0 centres the overlay, and a y of -20 counts from the bottom: 600 - 20 = 580.
    ExpectAt(102, (kW - W(102)) / 2, kH - 20, W(102), H(102));
    EXPECT_EQ(LargeText(2, 3), "HOLA");
    const DrawCall* h = FirstLargeGlyph(2, 3);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->left, 40);
    EXPECT_EQ(h->top, 50);
    // Fade-in: from 254 down at 50 a second.
    ASSERT_FALSE(Of(70).empty());
    // One frame of 0.1 seconds takes off 50 * 0.1 = 5, which leaves 249.
    EXPECT_NEAR(Of(70)[0].alpha, 249.0f, 0.01f);
    // FadeIn is a request that lasts one frame; the draw turns it into the running state.
    EXPECT_EQ(ClientHudState.faderState, HudFader_Running);
}

TEST_F(HudScreen, LargeFontMessagesAreTintedWithTheirColour)
{
    HudMessages[1] = HudMessage {1, 7, 0.0f, 40, 50, "HOLA", 1, 3, 1.0f, 180.0f, 0, {200.0f, 40.0f, 10.0f}};
    HudMessages[2].id = kHudTableEnd;
    Hud_Draw(&client, 0.016f);
    EXPECT_EQ(LargeText(1, 3), "HOLA");
    const DrawCall* h = FirstLargeGlyph(1, 3);
    ASSERT_NE(h, nullptr);
    // The colour reaches the glyph draw as given, in the 0 to 255 range, and separately from the
    // alpha.
    EXPECT_FLOAT_EQ(h->r, 200.0f);
    EXPECT_FLOAT_EQ(h->g, 40.0f);
    EXPECT_FLOAT_EQ(h->b, 10.0f);
    EXPECT_FLOAT_EQ(h->alpha, 180.0f);
}

TEST_F(HudScreen, InventoryKeepsHiddenCellsAndDescribesFromSlotTwo)
{
    ClientHudState.inventoryOpen = 1;
    InventoryRows[0][1] = InventorySlot {1, 0, 1, 0, 0};
    // The last 1 hides this slot. Its picture is left out, but its cell stays: cells are 42 apart,
    // so slot 3 is still at 9 + 2 * 42 = 93.
    InventoryRows[0][2] = InventorySlot {2, 0, 1, 0, 1};
    InventoryRows[0][3] = InventorySlot {3, 0, 12, 0, 0};
    std::strcpy(Objects[3].name, "Gema");
    std::strcpy(Objects[3].lines[0], "Brilla");
    Objects[3].sellPrice = 30;
    std::strcpy(CurrencyName, "oros");
    // The inventory panel's corner, 577, 365, from which the cell positions are counted.
    const int x6 = kW - 223, y6 = kH - 235;
    Hud_Draw(&client, 0.016f);
    ExpectAt(301, x6 + 9, y6 + 46, 32, 32);
    EXPECT_TRUE(Of(302).empty());
    ExpectAt(303, x6 + 93, y6 + 46, 32, 32);
    EXPECT_TRUE(SmallTextAt("12", x6 + 93 + 15, y6 + 46 + 17));
    // Slot 1 selected: no description panel and no name.
    EXPECT_TRUE(Of(22).empty());
    // The selection frame is 36 wide around a 32 pixel icon, so it starts 2 pixels further out on
    // each side.
    ExpectAt(25, x6 + 7, y6 + 44, 36, 36);

    InventorySelected = 3;
    uitest::ClearDraws();
    Hud_Draw(&client, 0.016f);
    // The description panel has its own corner, 500, 160. The name stays in the inventory panel,
    // while the text lines and the price go here.
    const int x9 = kW - 300, y9 = kH - 440;
    ExpectAt(22, x9, y9, W(22), H(22));
    EXPECT_TRUE(SmallTextAt("Gema", x6 + 50, y6 + 24));
    EXPECT_TRUE(SmallTextAt("Brilla", x9 + 22, y9 + 18));
    EXPECT_TRUE(SmallTextAt("Precio:", x9 + 22, y9 + 164));
    EXPECT_TRUE(SmallTextAt("30 oros", x9 + 107, y9 + 164));
}

TEST_F(HudScreen, ObjectPanelShowsNoPriceWithoutABuyPrice)
{
    SysLines.objectPanel = 1;
    // The request value asks the display to start the panel's timer.
    SysLines.objectPanelTimer = kHudTimerRequest;
    std::strcpy(Objects[1].name, "Llave");
    // A selling price alone must not bring up the price line; the buying price is left at zero.
    Objects[1].sellPrice = 10;
    // The panel is centred, with its corner at 253, 177.
    const int x10 = (kW - 294) / 2, y10 = (kH - 246) / 2;
    Hud_Draw(&client, 0.016f);
    ExpectAt(24, x10, y10, W(24), H(24));
    ExpectAt(301, x10 + 26, y10 + 25, 32, 32);
    EXPECT_TRUE(SmallTextAt("Llave", x10 + 102, y10 + 34));
    EXPECT_EQ(SmallText().find("Precio"), std::string::npos);
    EXPECT_TRUE(Of(11).empty());
}

TEST_F(HudScreen, ScoreboardClosesUpOverDisconnectedPlayersAndATieHasNoBest)
{
    CommandLineVars.OnlineGame = 1;
    ScoreRows[1] = ScoreRow {1, "Ana", 5, 1, 0, 1, 0, 0, 1, 3, 1, 0.0f};
    // This row has the highest score, 9, but counts as disconnected: it gets no line and cannot be
    // the best player. The other two are level at 5.
    ScoreRows[2] = ScoreRow {1, "Luis", 9, 0, 0, 1, 0, 1, 2, 3, 0, 0.0f};
    ScoreRows[3] = ScoreRow {1, "Eva%s", 5, 2, 1, 0, 0, 0, 2, 1, 0, 0.0f};
    Hud_Draw(&client, 0.016f);
    const int x13 = 10, y13 = kH - 352;
    const std::vector<DrawCall> lines = Of(31);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].left, x13);
    EXPECT_EQ(lines[0].top, y13);
    // The second line sits directly under the first, with no gap where row 2 was left out.
    EXPECT_EQ(lines[1].top, y13 + H(31));
    EXPECT_EQ(SmallText().find("Luis"), std::string::npos);
    // The "%s" in the name has to come out as typed, which shows that names are not used as format
    // strings.
    EXPECT_NE(SmallText().find("Eva%s"), std::string::npos);
    ExpectAt(34, x13 + 29, y13 + H(31) + 7, W(34), H(34));
    // Rows count from 1, so 0 can stand for no best player.
    EXPECT_EQ(HudPanels.bestPlayer, 0);

    SysLines.gameOver = 1;
    uitest::ClearDraws();
    Hud_Draw(&client, 0.016f);
    EXPECT_NE(SmallText().find("<empate>"), std::string::npos);
    EXPECT_NE(SmallText().find("Para jugar otra partida: Salir del juego y volver a entrar,"), std::string::npos);
}

TEST_F(HudScreen, ChatIsDrawnAsItIsAndTheScannerDrawsTheOtherSet)
{
    CommandLineVars.OnlineGame = 1;
    ChatVisible = 1;
    SysLines.chatFirst = 1;
    std::strcpy(SysLines.chat[1], "\x02<Ana>: 100% listo");
    std::strcpy(SysLines.chat[3], "\x02<Eva>: vamos");
    Scanner.size = 128;
    Scanner.alpha = 180.0f;
    Scanner.marksAlpha = 255.0f;
    Scanner.ownImage = 270;
    // Set 0 is the one being filled, so the display has to draw set 1: picture 280 stays out and
    // 261 appears.
    Scanner.filling = 0;
    Scanner.marks[0][0] = ScannerMark {1, 280, 0, 0, 0};
    Scanner.marks[1][0] = ScannerMark {1, 261, 1, 10, -20};
    Hud_Draw(&client, 0.016f);
    const int x14 = 320, y14 = kH - 180;
    EXPECT_TRUE(SmallTextAt("<Ana>: 100% listo", x14, y14));
    EXPECT_TRUE(SmallTextAt("<Eva>: vamos", x14, y14 + 16));
    const int x15 = kW - 320, y15 = 20;
    ExpectAt(260, x15, y15, 128, 128);
    EXPECT_TRUE(Of(280).empty());
    // Mark offsets count from the scanner's centre, and the 12 pixel mark is centred on its point:
    // 480 + 64 + 10 - 6 = 548 across and 20 + 64 - 20 - 6 = 58 down.
    ExpectAt(261, x15 + 64 + 10 - 6, y15 + 64 - 20 - 6, 12, 12);
}

TEST_F(HudScreen, RespawnCountdownCountsFromTheDelay)
{
    // With lives left, the countdown is shown and not the end of the game.
    ClientHudState.lives = 2;
    ClientHudState.playerDead = 1;
    ClientHudState.respawnDelay = 5.0f;
    client.gameTime = 10.0f;
    Hud_Draw(&client, 0.016f);
    // Two digits 32 pixels wide make 64, centred at 368, 268.
    const int cx = (kW - 64) / 2, cy = (kH - 64) / 2;
    EXPECT_TRUE(SmallTextAt("Reaparicion en", cx - 30, cy - 20));
    // The first frame with the player dead starts the count at the full delay, padded to two
    // digits.
    EXPECT_EQ(LargeText(2, 23), "05");
    client.gameTime = 12.0f;
    uitest::ClearDraws();
    Hud_Draw(&client, 0.016f);
    // Two seconds of game time later, 5 - (12 - 10) = 3. The count follows client.gameTime and not
    // the frame time passed in.
    EXPECT_EQ(LargeText(2, 23), "03");
    ClientHudState.playerDead = 0;
    Hud_Draw(&client, 0.016f);
    // A frame with the player alive puts the timer back to its resting value of 200, so the next
    // death starts a new count.
    EXPECT_EQ(HudPanels.respawnTime, 200.0f);
}
