/*
 * Builds a small world for tests that draw through the interface code, and records what that code
 * draws and plays. The constructor sets up platform, sound links, asset folder, engine, recording
 * driver and fonts, in that order, and the destructor undoes them. Recorded calls land in globals
 * of this namespace, so one UiWorld may live at a time. Draws turns new polygon calls of the
 * recorder into DrawCall rows, while blits and sounds arrive through the callbacks given to the
 * driver and the sound links. Each loaded bitmap carries its own address as its handle, which lets
 * SmallText and LargeText turn draws back into characters.
 */
#include "Shell/UiTestSupport.h"

#include <gtest/gtest.h>

#include "Bitmap/Bitmap.h"
#include "Engine/Engine.h"
#include "Game/GameGlobals.h"
#include "Platform/Platform.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/Gamepad.h"
#include "Shell/KeyBindings.h"
#include "Shell/MenuText.h"
#include "Shell/PlayerMenu.h"
#include "Shell/Shell.h"
#include "Shell/ShellFonts.h"
#include "Shell/UiGame.h"
#include "Shell/UiSound.h"
#include "Shell/UiText.h"
#include "Shell/VidMode.h"
#include "Vfs/Vfs.h"
#include "datakit/RecordingDriver.h"
#include "datakit/ShellAssets.h"
#include "datakit/StandInModules.h"

namespace uitest {
namespace {
// The recorder of the world in use; blits are kept here, since the
// recording driver keeps only polygons.
datakit::RecordingDriver* gRecorder = nullptr;
std::vector<DrawCall> gDraws;
// Index of the first recorder call that Draws has not looked at yet. It must return to 0 whenever
// the recorder is cleared, or later calls would be skipped.
size_t gDrawsSeen = 0;
std::vector<BlitCall> gBlits;
std::vector<std::string> gSounds;

int RecordBlit(THandle* handle, const DriverRect*, int x, int y)
{
    // The cast back works because GiveHandle stored the bitmap's own address as its handle.
    gBlits.push_back({reinterpret_cast<veBitmap*>(handle), x, y});
    return 1;
}

uint32_t SoundLoad(const char* path)
{
    // The low bit is forced on so that a handle is never 0. The same path gives the same handle
    // each time.
    return static_cast<uint32_t>(std::hash<std::string> {}(path) | 1u);
}

// Names are kept by the handles they were loaded under.
std::vector<std::pair<uint32_t, std::string>> gSoundNames;

uint32_t SoundLoadNamed(const char* path)
{
    const uint32_t handle = SoundLoad(path);
    gSoundNames.push_back({handle, path});
    return handle;
}

void SoundPlay(uint32_t handle)
{
    // A handle that no named load returned adds nothing to the list.
    for (const auto& [h, name] : gSoundNames)
        if (h == handle)
            gSounds.push_back(name);
}

void SoundVolume(uint32_t, int) {}
void SoundFree(uint32_t) {}

void GiveHandle(veBitmap* bitmap)
{
    if (bitmap)
        bitmap->handle = reinterpret_cast<THandle*>(bitmap);
}

void TakeHandle(veBitmap* bitmap)
{
    if (bitmap)
        bitmap->handle = nullptr;
}

// Slots may hold null, so the function passed in must accept a null bitmap, as GiveHandle and
// TakeHandle do.
template <typename Fn>
void EachLoaded(Fn fn)
{
    fn(ShellFonts.consoleBackground);
    fn(ShellFonts.sliderTrack);
    fn(ShellFonts.sliderKnob);
    for (auto& variant : ShellFonts.small)
        for (veBitmap* glyph : variant)
            fn(glyph);
    for (auto& size : ShellFonts.large)
        for (auto& font : size)
            for (veBitmap* glyph : font)
                fn(glyph);
    fn(MenuCreditsImage);
}
} // namespace

std::vector<DrawCall>& Draws()
{
    // Screen bitmaps are four-vertex mesh polygons, untextured ones shaded.
    for (; gRecorder && gDrawsSeen < gRecorder->calls.size(); ++gDrawsSeen) {
        const datakit::RecordedCall& c = gRecorder->calls[gDrawsSeen];
        const bool mesh = c.call == datakit::DriverCall::MeshPoly;
        if ((!mesh && c.call != datakit::DriverCall::ShadedPoly) || c.vertices.size() < 4)
            continue;
        // Vertices 0 and 2 are taken as opposite corners of the quad, cut down to whole pixels.
        // Colour and alpha come from vertex 0 alone.
        const DriverVertex* v = c.vertices.data();
        gDraws.push_back({mesh ? reinterpret_cast<veBitmap*>(c.texture) : nullptr, int(v[0].X), int(v[0].Y),
                          int(v[2].X), int(v[2].Y), v[0].a, v[0].r, v[0].g, v[0].b});
    }
    return gDraws;
}

std::vector<BlitCall>& Blits()
{
    return gBlits;
}

std::vector<std::string>& SoundsPlayed()
{
    return gSounds;
}

void ClearDraws()
{
    if (gRecorder)
        gRecorder->Clear();
    gDrawsSeen = 0;
    gDraws.clear();
    gBlits.clear();
    gSounds.clear();
}

// Variants and codes are searched from 1. A null bitmap never matches an empty slot, and the
// outputs stay untouched when the result is false.
bool SmallGlyphOf(const veBitmap* bitmap, int* variant, int* code)
{
    for (int v = 1; v <= kSmallFontVariants; ++v)
        for (int c = 1; c < kSmallFontCodes; ++c)
            if (bitmap && ShellFonts.small[v][c] == bitmap) {
                *variant = v;
                *code = c;
                return true;
            }
    return false;
}

// Looks only at size 1 of the large fonts, so a glyph of another size gives false.
bool LargeGlyphOf(const veBitmap* bitmap, int* font, int* cell)
{
    for (int f = 1; f <= kLargeFontCount; ++f)
        for (int n = 0; n < kLargeFontCells; ++n)
            if (bitmap && ShellFonts.large[1][f][n] == bitmap) {
                *font = f;
                *cell = n;
                return true;
            }
    return false;
}

std::string LargeText(const std::vector<DrawCall>& draws)
{
    std::string text;
    for (const DrawCall& d : draws) {
        int font = 0, cell = 0;
        // Cell 33 gives 33 + 32 = 65, the letter A. Draws that are no large glyph, such as shaded
        // polygons, are skipped.
        if (LargeGlyphOf(d.bitmap, &font, &cell))
            text += static_cast<char>(cell + kLargeFontFirstCode);
    }
    return text;
}

std::string SmallText(const std::vector<DrawCall>& draws)
{
    std::string text;
    for (const DrawCall& d : draws) {
        int variant = 0, code = 0;
        if (SmallGlyphOf(d.bitmap, &variant, &code))
            text += static_cast<char>(code);
    }
    return text;
}

UiWorld::UiWorld(int language)
{
    Plat_SetBackend(PlatBackend_Headless);
    Plat_Shutdown();
    EXPECT_EQ(Plat_Init(), 1);
    Config_ResetCommandLine();
    Console_ResetSwitches();
    Keys_ResetDefaults();
    Gmenu_ResetVolumes();
    UiGame_SetTestLinks(nullptr);
    Console_SetTestLinks(nullptr);
    const UiSoundLinks sounds {SoundLoadNamed, SoundPlay, SoundVolume, SoundFree};
    EXPECT_EQ(UiSound_SetLinks(&sounds), 1);
    UiSound_UnloadAll();
    GameVars = GameGlobals{};
    for (int& on : SettingsVars.ControlConfigurable)
        on = 1;
    EXPECT_TRUE(Datakit_WriteFolder(dir_.path(), datakit::Shell_AssetEntries()));
    ShellVars.VfsRoot = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
    EXPECT_NE(ShellVars.VfsRoot, nullptr);
    veVfs_SetMainSystem(ShellVars.VfsRoot);
    // Worlds need the actor entries, which the stand-ins give.
    const veModuleTable modules = datakit::StandInModules();
    engine_ = veSystem_NewEngine(nullptr, dir_.path().c_str(), "ui test", &modules);
    EXPECT_NE(engine_, nullptr);
    if (engine_) {
        recorder_ = std::make_unique<datakit::RecordingDriver>();
        gRecorder = recorder_.get();
        DriverInterface* driver = recorder_->Bind();
        driver->BlitDecal = RecordBlit;
        veEngine_BindDriverForTest(engine_, driver);
    }
    ShellVars.ShellEngine = engine_;
    ShellVars.InterfaceLanguage = static_cast<uint8_t>(language);
    UiText_SetLanguage();
    ShellFonts_LoadInterface(engine_);
    Text_Create();
    // Handles can be given only once the fonts and texts have loaded their bitmaps. The clear that
    // follows drops whatever the setup recorded, so a test starts with empty lists.
    GiveHandles();
    ClearDraws();
}

UiWorld::~UiWorld()
{
    // The handles are only bitmap addresses, not textures of a driver, so they are taken away
    // before the bitmaps are freed.
    EachLoaded(TakeHandle);
    Gmenu_Destroy();
    ShellFonts_Free();
    Text_ClearFontMetrics();
    UiSound_UnloadAll();
    const UiSoundLinks library = UiSound_LibraryLinks();
    UiSound_SetLinks(&library);
    // The list is dropped only if it is the one from UseModeList, because that vector dies with
    // this object.
    if (VidModeVars.ModeList == modes_.data()) {
        VidModeVars.ModeList = nullptr;
        VidModeVars.ModeCount = 0;
    }
    VidModeVars.ChosenMode = -1;
    if (engine_) {
        // The driver belongs to the recorder, so it is unbound before the engine is disposed of.
        veEngine_BindDriverForTest(engine_, nullptr);
        veSystem_DisposeEngine(&engine_);
    }
    ShellVars.ShellEngine = nullptr;
    ShellVars.CurrentMenu = nullptr;
    veVfs_SetMainSystem(nullptr);
    if (ShellVars.VfsRoot)
        veVfs_Close(ShellVars.VfsRoot);
    ShellVars.VfsRoot = nullptr;
    ShellVars.InterfaceLanguage = 1;
    UiText_SetLanguage();
    gSoundNames.clear();
    // The recorder is still alive here, as members are destroyed after this body, so it can be
    // cleared before the pointer is dropped.
    ClearDraws();
    gRecorder = nullptr;
}

void UiWorld::UseModeList(int chosen)
{
    // The rows point into the engine's driver entries, so the engine must exist first.
    ASSERT_NE(engine_, nullptr);
    veDriverEntry* first = veEngine_GetDriverEntry(engine_, 0);
    veDriverEntry* second = veEngine_GetDriverEntry(engine_, 1);
    modes_ = {
        {first, nullptr, "WireFrame (D3D)", "640 x 480", ModeKind_D3D, 640, 480, 0, 0},
        {first, nullptr, "WireFrame (D3D)", "800 x 600", ModeKind_D3D, 800, 600, 0, 0},
        {second, nullptr, "Software", "320 x 240", ModeKind_Software, 320, 240, 0, 0},
    };
    VidModeVars.ModeList = modes_.data();
    VidModeVars.ModeCount = static_cast<int>(modes_.size());
    VidModeVars.ChosenMode = chosen;
}

void UiWorld::GiveHandles()
{
    EachLoaded(GiveHandle);
}

} // namespace uitest
