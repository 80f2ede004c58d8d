// A room drawn through the delivered driver: its wireframe edges land where
// the camera projects the room's corners, headless in the back buffer and
// on a real window under an X server.
#include "RenderTestSupport.h"

#include "Bitmap/Bitmap.h"
#include "Platform/Display.h"
#include "Platform/Platform.h"
#include "Platform/SdlXvfbSupport.h"
#include "Platform/System.h"
#include "Platform/Window.h"
#include "Engine/EngineRecord.h"
#include "World/WorldRecord.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace rendertest;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr float kPi = 3.14159265f;
// The far wall of the room, seen from its middle looking along +x.
const veVec3 kCorners[4] = {{512, 0, 0}, {512, 512, 0}, {512, 512, 256}, {512, 0, 256}};
// The middle of the room's width and height, 448 units in front of the far wall.
const veVec3 kEye{64, 256, 128};

// The rows are packed without padding. At does not check its range; callers stay within width and
// height.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Reads a screenshot with the engine's own bitmap reader.
bool ReadImage(const char* path, Image* out)
{
    veBitmap* b = veBitmap_CreateFromFileName(path);
    if (!b)
        return false;
    veBitmap* lock = nullptr;
    // The locked bitmap is a separate handle with the pixels in the requested 32-bit format,
    // whatever the file holds.
    bool ok = veBitmap_LockForReadFormat(b, 0, 0, vePixelFormat_32BitXRGB, 0, 0, &lock) == 1;
    if (ok) {
        out->width = lock->info.width;
        out->height = lock->info.height;
        const uint32_t* bits = static_cast<const uint32_t*>(veBitmap_GetBits(lock));
        out->pixels.resize(static_cast<size_t>(out->width) * out->height);
        // Rows are copied one by one because the stride may be larger than the width. The top byte
        // is masked off, so that two pixels of the same colour always compare equal.
        for (int y = 0; y < out->height; ++y)
            for (int x = 0; x < out->width; ++x)
                out->pixels[static_cast<size_t>(y) * out->width + x] = bits[static_cast<size_t>(y) * lock->info.stride + x] & 0xFFFFFF;
        // The lock is given back before the bitmap it came from is destroyed.
        veBitmap_Unlock(lock, 0);
    }
    veBitmap_Destroy(&b);
    return ok;
}

// Keeps what a test saw when ZORVANE_SCREENSHOT_DIR names a folder (PPM).
void KeepImage(const Image& image, const char* name)
{
    const char* dir = std::getenv("ZORVANE_SCREENSHOT_DIR");
    if (!dir || !*dir)
        return;
    const std::string path = std::string(dir) + "/" + name + ".ppm";
    // A file that cannot be opened is passed over in silence: keeping pictures is an aid and must
    // not fail a test.
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", image.width, image.height);
        for (uint32_t p : image.pixels) {
            // PPM wants red, green and blue as single bytes in this order, while the pixel holds
            // red in its highest used byte.
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, f);
        }
        std::fclose(f);
    }
}

// Screen positions of the far wall's corners for the camera.
std::vector<veVec3> ProjectCorners(const veCamera* camera)
{
    // Uses the transform the camera has at the moment of the call, so it belongs after Turn. World
    // points go into view space first and from there to the screen.
    std::vector<veVec3> out;
    for (const veVec3& c : kCorners) {
        veVec3 view, screen;
        veCamera_PointToView(&view, &c, camera);
        veCamera_Project(&screen, &view, camera);
        out.push_back(screen);
    }
    return out;
}

// Lit (not background) pixels within two pixels of a point.
int LitNear(const Image& image, const veVec3& at, uint32_t background)
{
    // Counts over a block of 5 by 5 pixels, which leaves room for the rounding of lines and of the
    // projection. Positions off the screen are skipped because At would read outside the vector.
    int lit = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int x = static_cast<int>(std::lround(at.x)) + dx, y = static_cast<int>(std::lround(at.y)) + dy;
            if (x >= 0 && y >= 0 && x < image.width && y < image.height)
                lit += image.At(x, y) != background;
        }
    return lit;
}

// The engine bound to Filarin (headless display, or the given window), the
// room registered with it and a camera over the whole screen.
class FilarinRoom {
public:
    // A constructor cannot return a failure, so each failed step returns early and leaves ready
    // false. Tests check ready before anything else, and the destructor copes with what was made
    // up to that point.
    explicit FilarinRoom(PlatWindow window, const datakit::LevelDesc& level = datakit::Scene_Room())
        : modules_(datakit::StandInModules())
    {
        engine = veSystem_NewEngine(window, ZV_BIN_DIR, "Zorvane 3D", &modules_);
        if (!engine)
            return;
        const veDriverEntry* entry = nullptr;
        // Keeps the first entry with this file name. Without one, entry stays null, the search for
        // a mode does not run, and the null mode ends the constructor.
        for (const veDriverEntry* e = veSystem_NextDriverEntry(engine, nullptr); e; e = veSystem_NextDriverEntry(engine, e))
            if (std::strcmp(e->fileName, "Filarin.dll") == 0 && !entry)
                entry = e;
        const veDriverMode* mode = nullptr;
        for (const veDriverMode* m = entry ? veSystem_NextDriverMode(entry, nullptr) : nullptr; m;
             m = veSystem_NextDriverMode(entry, m))
            if ((window && m->width == -1) || (!window && m->width == kWidth && m->height == kHeight))
                mode = m;
        if (!mode || veEngine_SelectDriverMode(engine, entry, mode) != 1 || veEngine_CompleteModeSet(engine, mode) != 1)
            return;
        // Switched off before the first frame, as the picture checks count each pixel that differs
        // from the background.
        veEngine_SetStatistics(engine, 0);
        world = worldtest::BuildBytes(datakit::Level_Write(level), engine);
        if (!world || veEngine_RegisterWorld(world, engine) != 1)
            return;
        // The bounds are inclusive and given as left, right, top, bottom, hence the minus one:
        // columns 0 to 639 and rows 0 to 479.
        const veCameraRect rect{0, kWidth - 1, 0, kHeight - 1};
        camera = veCamera_New(&rect);
        ready = camera != nullptr;
    }
    ~FilarinRoom()
    {
        // Runs against the order of construction: the world leaves the engine before it is freed,
        // and the engine goes last. modules_, whose address the engine was given, is a member and
        // so is destroyed after this body.
        veCamera_Destroy(&camera);
        if (world && engine)
            veEngine_UnregisterWorld(engine, world);
        veWorld_Free(&world);
        veSystem_DisposeEngine(&engine);
    }
    // Turns the camera yaw degrees to the left of straight along +x.
    void Turn(float yaw)
    {
        // At 0 degrees the camera looks at (164, 256, 128); at 10 degrees at about (162.5, 273.4,
        // 128). The 100 units set a direction and do not affect the picture otherwise.
        const float a = yaw * kPi / 180.0f;
        const veXform t = LookAt(kEye, veVec3{kEye.x + 100 * std::cos(a), kEye.y + 100 * std::sin(a), kEye.z});
        veCamera_SetViewTransform(&t, camera);
    }
    // One frame; the back buffer is written to path before it is shown.
    bool Frame(const char* path)
    {
        if (veEngine_StartFrame(camera, engine, 1) != 1 || veEngine_DrawWorld(world, camera, engine) != 1)
            return false;
        // The result of the screenshot is kept instead of returned at once, so that a frame that
        // was drawn is also finished when the file could not be written.
        const bool shot = !path || veEngine_SaveScreenShot(engine, path) == 1;
        return veEngine_FinishFrame(engine) == 1 && shot;
    }

    bool ready = false;
    veEngine* engine = nullptr;
    veWorld* world = nullptr;
    veCamera* camera = nullptr;

private:
    veModuleTable modules_;
};

void ExpectCornersLit(const Image& image, const std::vector<veVec3>& corners)
{
    // Takes the pixel near the top left corner as background, which requires that no edge of the
    // room passes through it.
    const uint32_t background = image.At(2, 2);
    for (size_t i = 0; i < corners.size(); ++i) {
        // Keeps the block searched by LitNear inside the picture from side to side: it reaches two
        // pixels either way.
        ASSERT_GT(corners[i].x, 2);
        ASSERT_LT(corners[i].x, kWidth - 3);
        EXPECT_GT(LitNear(image, corners[i], background), 0) << "corner " << i << " at " << corners[i].x << ", " << corners[i].y;
    }
    // The total has to lie between 500 and a quarter of the picture, 76800 of 307200 pixels.
    // Filled faces would exceed the upper limit and light up the corners as well, while an almost
    // empty picture falls below the lower one.
    int lit = 0;
    for (uint32_t p : image.pixels)
        lit += p != background;
    EXPECT_LT(lit, static_cast<int>(image.pixels.size()) / 4) << "outlines, not filled faces";
    EXPECT_GT(lit, 500);
}

bool FilarinBuilt()
{
    char fileName[256];
    // The driver is listed as Filarin.dll everywhere, but its file has the name the platform gives
    // to libraries, so that name is looked up first.
    return Plat_LibraryFileName("Filarin.dll", fileName, sizeof(fileName)) == 1 &&
           std::filesystem::exists(std::filesystem::path(ZV_BIN_DIR) / fileName);
}

} // namespace

TEST(RenderFilarin, TheRoomsEdgesAreWhereTheCameraProjectsItsCorners)
{
    if (!FilarinBuilt())
        GTEST_SKIP() << "Filarin is not built";
    FilarinRoom room(nullptr);
    ASSERT_TRUE(room.ready);
    std::vector<veVec3> previous;
    for (float yaw : {0.0f, 10.0f}) {
        room.Turn(yaw);
        const std::string shot = "mundo_" + std::to_string(static_cast<int>(yaw)) + ".bmp";
        ASSERT_TRUE(room.Frame(shot.c_str()));
        Image image;
        ASSERT_TRUE(ReadImage(shot.c_str(), &image));
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        KeepImage(image, yaw == 0 ? "room_headless" : "room_headless_turned");
        const std::vector<veVec3> corners = ProjectCorners(room.camera);
        ExpectCornersLit(image, corners);
        if (!previous.empty()) {
            // A driver that ignored the turn could otherwise pass twice with the same picture. 30
            // pixels is far more than the two that LitNear allows.
            for (size_t i = 0; i < corners.size(); ++i)
                EXPECT_GT(std::fabs(corners[i].x - previous[i].x), 30) << "the turn moves corner " << i;
        }
        previous = corners;
    }
}

// A fog light in front of the far wall: every lit face it reaches is drawn
// with its lightmap and then its fog layer, whose lightmaps share one slot
// size. Freeing the world, the engine and the driver's cache afterwards
// must touch no freed memory (the sanitizer build checks it).
TEST(RenderFilarin, FoggedFacesAreDrawnAndTheWorldIsFreedCleanly)
{
    if (!FilarinBuilt())
        GTEST_SKIP() << "Filarin is not built";
    datakit::LevelDesc level = datakit::Scene_Room();
    // The type of the entity is declared before the fog light that uses it is added.
    datakit::Level_AddTypedef(level, "FogLight",
                              {{"pos", "point"}, {"color", "color"}, {"brightness", "float"}, {"radius", "float"}});
    datakit::Level_AddFogLight(level, veVec3{400, 256, 128}, veVec3{255, 255, 255}, 6000, 200);
    // The room is built and torn down inside the loop, so the second pass starts after a complete
    // teardown in the same process.
    for (int pass = 0; pass < 2; ++pass) {
        FilarinRoom room(nullptr, level);
        ASSERT_TRUE(room.ready);
        ASSERT_NE(room.world->fogVolumes, nullptr);
        // The light is 336 units straight ahead of the eye, so a turn of 10 degrees to either side
        // changes the view but keeps it near the middle.
        for (float yaw : {0.0f, 10.0f, -10.0f}) {
            room.Turn(yaw);
            ASSERT_TRUE(room.Frame(nullptr));
        }
        EXPECT_GT(room.engine->counters[veCounter_FogLights], 0) << "the fog light was in view";
    }
}

class SdlXvfbRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!FilarinBuilt())
            GTEST_SKIP() << "Filarin is not built";
        // Returns the reason why no display can be used, or an empty string when there is one.
        const std::string why = guard_.Enter();
        if (!why.empty())
            GTEST_SKIP() << why;
        // The backend is exchanged while the platform is shut down, and started again afterwards.
        // TearDown goes the same way back.
        Plat_Shutdown();
        Plat_SetBackend(PlatBackend_Sdl);
        if (!Plat_Init()) {
            // Where a display is required, a failed start is an error; elsewhere the test is
            // skipped.
            if (SdlDisplayGuard::Required())
                FAIL() << "SDL video does not start on the display";
            GTEST_SKIP() << "SDL video does not start on this display";
        }
        window_ = Plat_WindowCreate("Zorvane 3D", kWidth, kHeight);
        ASSERT_NE(window_, nullptr);
        std::vector<PlatMsg> shown;
        ASSERT_TRUE(SdlShowAndWait(window_, &shown)) << "the display did not map the window";
    }
    void TearDown() override
    {
        // Also runs after a skip in SetUp, when there may be no window. The window goes before the
        // platform that made it, and the guard leaves the display last. Going back to headless
        // lets later tests in this process run without a display.
        if (window_)
            Plat_WindowDestroy(window_);
        Plat_Shutdown();
        Plat_SetBackend(PlatBackend_Headless);
        guard_.Leave();
    }
    SdlDisplayGuard guard_;
    PlatWindow window_ = nullptr;
};

TEST_F(SdlXvfbRender, TheWindowShowsTheRoomsEdgesWhereItsCornersProject)
{
    FilarinRoom room(window_);
    ASSERT_TRUE(room.ready);
    room.Turn(10);
    ASSERT_TRUE(room.Frame(nullptr));
    ASSERT_TRUE(room.Frame(nullptr));
    Image image;
    int dw = 0, dh = 0;
    Plat_GetDesktopSize(&dw, &dh);
    // The size of the front picture is not known before the read, so the buffer is made as large
    // as the desktop, which a window of this size is expected to fit.
    image.pixels.resize(static_cast<size_t>(dw) * dh);
    ASSERT_EQ(Plat_DisplayReadFront(Plat_DisplayCurrent(), image.pixels.data(), static_cast<int>(image.pixels.size()),
                                    &image.width, &image.height),
              PLAT_DISPLAY_OK);
    // Cut down to what was read: the limits in ExpectCornersLit are taken from the number of
    // pixels, and KeepImage writes the whole vector.
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (uint32_t& p : image.pixels)
        p &= 0xFFFFFF;
    // Saved before the sizes are checked, so a picture of the wrong size can still be looked at.
    KeepImage(image, "room_window");
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    ExpectCornersLit(image, ProjectCorners(room.camera));
}
