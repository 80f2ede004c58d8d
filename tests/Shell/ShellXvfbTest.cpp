// The player menu and the console on a real display (the SDL backend under
// a private X server): the frame the driver presents, read back from its
// screenshot, and keys as the display delivers them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Bitmap/Bitmap.h"
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Platform/Platform.h"
#include "Platform/SdlXvfbSupport.h"
#include "Platform/Window.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/Hud.h"
#include "Shell/HudAssets.h"
#include "Shell/Menu.h"
#include "Shell/MenuText.h"
#include "Shell/PlayerMenu.h"
#include "Shell/Shell.h"
#include "Shell/ShellGameLinks.h"
#include "Shell/ShellFonts.h"
#include "Shell/ShellTestUtil.h"
#include "Shell/ShellUi.h"
#include "Shell/UiText.h"
#include "Shell/VidMode.h"
#include "Vfs/Vfs.h"
#include "datakit/HudImages.h"
#include "datakit/ShellAssets.h"
#include "datakit/StandInModules.h"

namespace {
// SDL scancodes.
enum : int { kScEscape = 41, kSc2 = 31, kScW = 26, kScSemicolon = 51, kScRAlt = 230 };

struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, top row first
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// What the driver saved, read back through the engine's BMP reader.
Frame ReadScreenshot(const char* name)
{
    Frame f;
    veBitmap* shot = veBitmap_CreateFromFileName(name);
    if (!shot)
        return f;
    veBitmap* lock = nullptr;
    if (veBitmap_LockForRead(shot, 0, 0, &lock)) {
        f.width = lock->info.width;
        f.height = lock->info.height;
        const vePixelFormatInfo& info = vePixelFormats[lock->info.format];
        const int bpp = static_cast<int>(info.bytesPerPixel);
        const uint8_t* bits = static_cast<const uint8_t*>(veBitmap_GetBits(lock));
        for (int y = 0; y < f.height; ++y) {
            const uint8_t* p = bits + static_cast<size_t>(y) * lock->info.stride * bpp;
            for (int x = 0; x < f.width; ++x) {
                int r = 0, g = 0, b = 0, a = 0;
                info.readPixel(&p, &r, &g, &b, &a);
                f.pixels.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
            }
        }
        veBitmap_Unlock(lock, 0);
    }
    veBitmap_Destroy(&shot);
    return f;
}

// Pixels brighter than the glyphs' dark shadow (and than black read back
// from a 16-bit screen, whose low bits come back filled).
int LitPixels(const Frame& f, int left, int top, int right, int bottom)
{
    int lit = 0;
    for (int y = top < 0 ? 0 : top; y < bottom && y < f.height; ++y)
        for (int x = left < 0 ? 0 : left; x < right && x < f.width; ++x) {
            const uint32_t c = f.at(x, y);
            lit += ((c >> 16) & 0xFF) > 64 || ((c >> 8) & 0xFF) > 64 || (c & 0xFF) > 64;
        }
    return lit;
}

class ShellXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = guard_.Enter();
        if (!why.empty())
            GTEST_SKIP() << why;
        Plat_Shutdown();
        Plat_SetBackend(PlatBackend_Sdl);
        if (!Plat_Init()) {
            if (SdlDisplayGuard::Required())
                FAIL() << "SDL video does not start on the display";
            GTEST_SKIP() << "SDL video does not start here";
        }
        started_ = true;
        ASSERT_TRUE(Datakit_WriteFolder(dir_.path(), datakit::Shell_AssetEntries()));
        shelltest::CopyDriver(dir_.path());
        Config_ResetCommandLine();
        ShellUi_InstallLinks();
        ShellVars.VfsRoot = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
        ASSERT_NE(ShellVars.VfsRoot, nullptr);
        veVfs_SetMainSystem(ShellVars.VfsRoot);
        GameImports imports;
        Shell_FillGameImports(&imports);
        ShellVars.ShellGameMgr = GameMgr_Create(nullptr, " Zorvane 3D v5.0b (Build 01)", &imports);
        ASSERT_NE(ShellVars.ShellGameMgr, nullptr);
        ShellVars.ShellEngine = ShellVars.ShellGameMgr->engine;
        // Worlds need the actor entries, which the stand-ins give until the
        // actor module fills them.
        ShellVars.ShellEngine->modules = datakit::StandInModules();
        ASSERT_NE(ModeList_Create(), nullptr);
        ASSERT_GT(VidModeVars.ModeCount, 0);
        std::qsort(VidModeVars.ModeList, static_cast<size_t>(VidModeVars.ModeCount), sizeof(ModeEntry), AutoSelect_CompareModes);
        VidModeVars.ChosenMode = -1;
        ShellVars.RestartRequested = 0;
        // The start of a pass of the restart loop, as far as the menus need it.
        Calvid_SelectDriver(ShellVars.ShellGameMgr->window, nullptr, 0);
        GameMgr_SetShowStats(ShellVars.ShellGameMgr, 0);
        ShellVars.ShellGameMgr->console = Console_Create(ShellVars.ShellEngine);
        ShellVars.ShellConsole = ShellVars.ShellGameMgr->console;
        ASSERT_EQ(Text_Create(), 1);
        ASSERT_EQ(ShellFonts_LoadInterface(ShellVars.ShellEngine), 1);
        ShellVars.InterfaceLanguage = 1;
        UiText_SetLanguage();
        ASSERT_EQ(Gmenu_Create(), 1);
        // As the pass does: the final release then saves the bindings and
        // frees the menu.
        ShellVars.PlayerMenuCreated = 1;
        ASSERT_NE(MenuPages.main, nullptr);
    }
    void TearDown() override
    {
        if (started_) {
            Calvid_ShutdownAll();
            Plat_Shutdown();
        }
        Plat_SetBackend(PlatBackend_Headless);
        guard_.Leave();
    }
    void Push(int kind, int code)
    {
        PlatSdlTestEvent e;
        e.kind = kind;
        e.code = code;
        ASSERT_EQ(Plat_SdlTestPushEvent(&e), 1);
    }
    void Tap(int scancode)
    {
        Push(PlatSdlTest_KeyDown, scancode);
        Push(PlatSdlTest_KeyUp, scancode);
    }
    // Frames until the display has delivered what was pushed; the frame
    // loop pumps the messages after each frame.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Calvid_RunFrame();
    }
    static int ScreenWidth() { return static_cast<int>(ShellVars.ShellGameMgr->screenSize >> 16); }
    static int ScreenHeight() { return static_cast<int>(ShellVars.ShellGameMgr->screenSize & 0xFFFF); }

    SdlDisplayGuard guard_;
    shelltest::ScratchDir dir_;
    bool started_ = false;
};
} // namespace

TEST_F(ShellXvfb, TheMenuGlyphsAreDrawnWhereTheLayoutPutsThem)
{
    Tap(kScEscape);
    for (int i = 0; i < 20 && ShellVars.CurrentMenu != MenuPages.main; ++i)
        Frames(1);
    ASSERT_EQ(ShellVars.CurrentMenu, MenuPages.main);
    Frames(2);
    ASSERT_EQ(veEngine_SaveScreenShot(ShellVars.ShellEngine, "menu.bmp"), 1);
    const Frame shot = ReadScreenshot("menu.bmp");
    ASSERT_EQ(shot.width, ScreenWidth());
    ASSERT_EQ(shot.height, ScreenHeight());

    // Each item's text is centred on the middle of the screen, the list on
    // the middle of the menu's height; every glyph box but the blanks'
    // holds drawn pixels, and the space between the lines holds none.
    const Menu* menu = MenuPages.main;
    int y = (menu->top + menu->bottom) / 2 - menu->totalHeight / 2;
    for (const MenuItem* item = menu->first; item; item = item->next) {
        const auto* d = static_cast<const MenuTextData*>(item->data);
        const int left = menu->width / 2 - 17 * d->length / 2;
        const int top = y - 8;
        for (int i = 0; i < d->length; ++i) {
            const int x = left + 17 * i;
            const int lit = LitPixels(shot, x, top, x + 17, top + 17);
            if (d->text[i] == ' ')
                EXPECT_EQ(lit, 0) << d->text << " " << i;
            else
                EXPECT_GT(lit, 0) << d->text << " " << i;
        }
        EXPECT_EQ(LitPixels(shot, 0, top + 18, ScreenWidth(), top + 21), 0) << d->text;
        y += item->height;
    }
    EXPECT_EQ(LitPixels(shot, 0, 0, ScreenWidth(), y - menu->totalHeight - 12), 0);

    // A copy to look at beside the test's output.
    if (const char* keep = std::getenv("ZV_KEEP_SCREENSHOT"))
        shelltest::WriteFile(keep, shelltest::ReadFile("menu.bmp"));
}

TEST_F(ShellXvfb, TheConsoleTakesAltGrAndTheSpanishKeysFromTheDisplay)
{
    // AltGr stays held while the display delivers the key typed with it.
    Tap(kScW);
    Push(PlatSdlTest_KeyDown, kScRAlt);
    Tap(kSc2);
    for (int i = 0; i < 20 && ShellVars.ShellConsole->lineLength < 1; ++i)
        Frames(1);
    Push(PlatSdlTest_KeyUp, kScRAlt);
    Tap(kScSemicolon);
    for (int i = 0; i < 20 && ShellVars.ShellConsole->lineLength < 2; ++i)
        Frames(1);
    char text[256];
    Console_VisibleText(ShellVars.ShellConsole, text, sizeof text);
    EXPECT_STREQ(text, "@\xD1");
    EXPECT_EQ(Console_IsOpen(ShellVars.ShellConsole), 1);
}

TEST_F(ShellXvfb, TheHeadUpDisplayShowsItsIconsAndPanelsWhereTheLayoutPutsThem)
{
    ASSERT_TRUE(Datakit_WriteFolder(dir_.path(), datakit::Hud_AssetEntries()));
    ASSERT_EQ(Hud_LoadGraphics(ShellFonts.world), 1);
    ASSERT_EQ(Hud_LoadFonts(ShellFonts.world), 1);
    HudTables_Reset();
    Hud_ResetState();
    Hud_Destroy(&ShellVars.ShellHud);
    ShellVars.ShellHud = Hud_Create(ScreenWidth(), ScreenHeight());
    for (int element : {HudElem_Health, HudElem_Armour, HudElem_Ammo, HudElem_Inventory, HudElem_Scanner,
                        HudElem_ExtraLives, HudElem_Lives})
        HudLayout.rows[element].shown = 1.0f;
    const int W = ScreenWidth(), H = ScreenHeight();
    HudClient client {};
    client.screenSize = ShellVars.ShellGameMgr->screenSize;
    client.playerInUse = 1;
    client.health = 87;
    client.armour = 50;
    client.weapons[0] = kHudWeaponOwned | 25;
    ClientHudState.lives = 3;
    ClientHudState.crosshairShown = 1;
    ClientHudState.inventoryOpen = 1;
    InventoryRows[0][1] = InventorySlot {1, 0, 1, 0, 0};
    InventoryRows[0][2] = InventorySlot {2, 0, 12, 0, 0};
    Scanner.size = 128;
    Scanner.alpha = 200.0f;
    Scanner.marksAlpha = 255.0f;
    Scanner.ownImage = 270;
    Scanner.marks[1][0] = ScannerMark {1, 261, 0, 30, -20};
    GameMgr* mgr = ShellVars.ShellGameMgr;
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(GameMgr_BeginFrame(mgr, mgr->farClip), 1);
        mgr->frameOpen = 1;
        GameMgr_ClearBackground(mgr, 1, nullptr, nullptr, 0, 0);
        Hud_Draw(&client, 0.016f);
        ASSERT_EQ(GameMgr_EndFrame(mgr), 1);
        mgr->frameOpen = 0;
    }
    ASSERT_EQ(veEngine_SaveScreenShot(ShellVars.ShellEngine, "hud.bmp"), 1);
    const Frame shot = ReadScreenshot("hud.bmp");
    ASSERT_EQ(shot.width, W);
    // The wireframe driver draws each picture's edges and diagonal in the
    // picture's colours: the health heart at (10, H - 36), the armour shield
    // at (200, H - 36), the inventory at (W - 223, H - 235) with its frame
    // along its left edge, the scanner at (W - 320, 20), the crosshair in
    // the middle; the band between the scanner and the inventory holds
    // nothing.
    EXPECT_GT(LitPixels(shot, 10, H - 36, 42, H - 4), 5);
    EXPECT_GT(LitPixels(shot, 200, H - 36, 232, H - 4), 5);
    EXPECT_GT(LitPixels(shot, W - 223, H - 235, W - 221, H), 200);
    EXPECT_GT(LitPixels(shot, W - 320, 20, W - 192, 148), 20);
    EXPECT_GT(LitPixels(shot, W / 2 - 16, H / 2 - 16, W / 2 + 16, H / 2 + 16), 0);
    EXPECT_EQ(LitPixels(shot, W / 2 + 40, 160, W - 330, H / 2 - 40), 0);
    if (const char* keep = std::getenv("ZV_KEEP_HUD_SCREENSHOT"))
        shelltest::WriteFile(keep, shelltest::ReadFile("hud.bmp"));
    Hud_Destroy(&ShellVars.ShellHud);
    Hud_FreeGraphics(ShellFonts.world);
    HudTables_Reset();
}
