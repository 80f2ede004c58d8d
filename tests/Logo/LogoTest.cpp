// The start-up logo played headless through the delivered driver, with the
// program's module table, on its built-in data or on files datakit writes
// into the program's folder in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "Actor/Actor.h"
#include "Base/Error.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Logo/Logo.h"
#include "Game/ModuleTable.h"
#include "Platform/Clock.h"
#include "Platform/Platform.h"
#include "Platform/System.h"
#include "Platform/Window.h"
#include "World/Bolt.h"
#include "World/Light.h"
#include "datakit/Collection.h"
#include "datakit/LogoFiles.h"

namespace {

bool LogHas(const char* text, int from = 0)
{
    for (int i = from; i < veError_GetCount(); ++i) {
        const char* entry = nullptr;
        int32_t code = 0;
        if (veError_GetEntry(i, &code, &entry) && std::strstr(entry, text))
            return true;
    }
    return false;
}

// A scratch folder holding the logo's files as the current directory, and
// an engine bound to Filarin in a 640 x 480 mode.
class LogoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        do
            dir_ = std::filesystem::temp_directory_path() / ("zv_logo_" + std::to_string(random()));
        while (!std::filesystem::create_directory(dir_));
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        Plat_Shutdown();
        Plat_SetBackend(PlatBackend_Headless);
        ASSERT_EQ(Plat_Init(), 1);
        veLogo_Module = veLogoModule {};
    }
    void TearDown() override
    {
        veSystem_DisposeEngine(&engine_);
        Plat_Shutdown();
        std::error_code ec;
        std::filesystem::current_path(oldCwd_, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    void WriteData(const datakit::LogoFigureOptions& options = {})
    {
        ASSERT_TRUE(Datakit_WriteFolder(dir_.string(), datakit::Logo_DemoEntries(options)));
    }
    // False (skipped) when Filarin is not built.
    bool Bind()
    {
        char fileName[256];
        if (!Plat_LibraryFileName("Filarin.dll", fileName, sizeof fileName) ||
            !std::filesystem::exists(std::filesystem::path(ZV_BIN_DIR) / fileName))
            return false;
        veModuleTable modules;
        Game_FillModuleTable(&modules);
        engine_ = veSystem_NewEngine(nullptr, ZV_BIN_DIR, "Zorvane 3D", &modules);
        EXPECT_NE(engine_, nullptr);
        const veDriverEntry* entry = nullptr;
        for (const veDriverEntry* e = engine_ ? veSystem_NextDriverEntry(engine_, nullptr) : nullptr; e;
             e = veSystem_NextDriverEntry(engine_, e))
            if (!entry && std::strcmp(e->fileName, "Filarin.dll") == 0)
                entry = e;
        EXPECT_NE(entry, nullptr);
        const veDriverMode* mode = nullptr;
        for (const veDriverMode* m = entry ? veSystem_NextDriverMode(entry, nullptr) : nullptr; m;
             m = veSystem_NextDriverMode(entry, m))
            if (m->width == 640 && m->height == 480)
                mode = m;
        EXPECT_NE(mode, nullptr);
        return mode && veEngine_SelectDriverMode(engine_, entry, mode) == 1;
    }
    std::filesystem::path dir_;
    std::filesystem::path oldCwd_;
    veEngine* engine_ = nullptr;
};

// A frame end that costs the virtual clock a fixed time, so the logo sees a
// frame rate the test chooses. The engine's own driver record is patched in
// place: bitmaps bound during the mode set keep pointing at that record, so
// a stand-in copy would dangle once this object is gone.
struct SlowFrames {
    static inline int64_t frameUs = 0;
    static inline int (*endScene)() = nullptr;
    DriverInterface* driver = nullptr;
    SlowFrames(veEngine* e, int64_t us) : driver(veEngine_GetDriver(e))
    {
        frameUs = us;
        endScene = driver->EndScene;
        driver->EndScene = [] {
            Plat_ClockAdvanceUs(frameUs);
            return endScene();
        };
    }
    ~SlowFrames() { driver->EndScene = endScene; }
};
} // namespace

TEST_F(LogoTest, BothPartsPlayOnceHeadlessAndLeaveNothingBehind)
{
    if (!Bind())
        GTEST_SKIP() << "Filarin is not built";
    ASSERT_EQ(veEngine_CompleteModeSet(engine_, veEngine_GetChosenMode(engine_)), 1);
    EXPECT_GT(veLogo_Module.firstFrames, 10);
    EXPECT_GT(veLogo_Module.secondFrames, 10);
    EXPECT_NEAR(veLogo_Module.secondSeconds, 8.0, 0.05);
    EXPECT_EQ(veEngine_GetActiveWorldCount(engine_), 0) << "both worlds were let go";

    // A second mode set in the same run plays no logo.
    const veLogoModule before = veLogo_Module;
    const int64_t start = Plat_QueryPerformanceCounter();
    ASSERT_EQ(veEngine_CompleteModeSet(engine_, veEngine_GetChosenMode(engine_)), 1);
    EXPECT_LT(Plat_QueryPerformanceCounter() - start, 100000);
    EXPECT_EQ(veLogo_Module.firstFrames, before.firstFrames);
}

TEST_F(LogoTest, ItsLengthFollowsTheClockWhateverTheFrameRate)
{
    if (!Bind())
        GTEST_SKIP() << "Filarin is not built";
    struct Run {
        int frames[2];
        double seconds[2];
    } runs[2] = {};
    // Frames as fast as the logo draws them (60 a second), and 10 a second.
    const int64_t frameCosts[2] = {0, 100000};
    for (int r = 0; r < 2; ++r) {
        veLogo_Module = veLogoModule {};
        SlowFrames slow(engine_, frameCosts[r]);
        ASSERT_EQ(veEngine_CompleteModeSet(engine_, veEngine_GetChosenMode(engine_)), 1);
        runs[r] = Run {{veLogo_Module.firstFrames, veLogo_Module.secondFrames},
                       {veLogo_Module.firstSeconds, veLogo_Module.secondSeconds}};
    }
    // t = 0.4 s² reaches the motion's end of 3 after 2.74 s at either rate,
    // give or take the frame that reached it and the last one drawn.
    for (int r = 0; r < 2; ++r) {
        const double frame = 2 * std::max(frameCosts[r] / 1e6, 1 / 60.0) + 0.01;
        EXPECT_NEAR(runs[r].seconds[0], std::sqrt(3.0 / 0.4), frame) << r;
        EXPECT_NEAR(runs[r].seconds[1], 8.0, frame) << r;
    }
    EXPECT_GT(runs[0].frames[0], 4 * runs[1].frames[0]) << "the fast run drew many more frames";
    EXPECT_GT(runs[0].frames[1], 4 * runs[1].frames[1]);
}

TEST_F(LogoTest, AQuitThatArrivesMeanwhileIsLeftForTheMainLoop)
{
    if (!Bind())
        GTEST_SKIP() << "Filarin is not built";
    PlatWindow window = Plat_WindowCreate("Zorvane 3D", 640, 480);
    ASSERT_NE(window, nullptr);
    static int closes = 0;
    closes = 0;
    Plat_SetWindowProc(window, [](PlatWindow w, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        if (message == PLAT_WM_CLOSE)
            ++closes;
        if (message == PLAT_WM_DESTROY)
            Plat_PostQuitMessage(0);
        return Plat_DefWindowProc(w, message, wParam, lParam);
    });
    // The window is closed while the logo plays: the close reaches the window
    // procedure, whose quit the logo leaves in the queue.
    ASSERT_EQ(Plat_PostMessage(window, PLAT_WM_CLOSE, 0, 0), 1);
    ASSERT_EQ(veEngine_CompleteModeSet(engine_, veEngine_GetChosenMode(engine_)), 1);
    EXPECT_EQ(closes, 1);
    EXPECT_GT(veLogo_Module.secondFrames, 10) << "the logo played to its end";
    PlatMsg m {};
    ASSERT_EQ(Plat_PeekMessage(&m, 1), 1);
    EXPECT_EQ(m.message, PLAT_WM_QUIT);
    EXPECT_EQ(Plat_PeekMessage(&m, 1), 0) << "one quit, not one per frame";
}

// A file of the program's folder that cannot be played is reported with
// what was wrong, and the built-in logo plays in its place: the mode set
// succeeds in the chosen mode.
TEST_F(LogoTest, AFolderFileThatCannotBePlayedIsReportedAndTheBuiltInLogoPlays)
{
    struct Case {
        const char* what;
        datakit::LogoFigureOptions options;
        const char* cut;   // a folder file cut to its first bytes, or null
        const char* says;  // in the error log
    };
    datakit::LogoFigureOptions noFlare, still;
    noFlare.leaveOut = "CORONA";
    still.duration = 0.0f;
    const Case cases[] = {
        {"a figure without its flare bone", noFlare, nullptr, "CORONA"},
        {"a figure whose motion has no length", still, nullptr, "no motion"},
        {"a truncated figure", {}, "figura_arranque.act", "figura_arranque.act"},
        {"a truncated title", {}, "titulo.bmp", "titulo.bmp"},
    };
    for (const Case& c : cases) {
        veSystem_DisposeEngine(&engine_);
        veLogo_Module = veLogoModule {};
        const int before = veError_GetCount();
        WriteData(c.options);
        if (c.cut) {
            ASSERT_TRUE(Datakit_WriteFile((dir_ / "logo" / c.cut).string(), {'B', 'M', 1, 2, 3})) << c.what;
        }
        if (!Bind())
            GTEST_SKIP() << "Filarin is not built";
        EXPECT_EQ(veEngine_CompleteModeSet(engine_, veEngine_GetChosenMode(engine_)), 1) << c.what;
        EXPECT_EQ(veEngine_GetChosenMode(engine_)->width, 640) << c.what;
        EXPECT_TRUE(LogHas(c.says, before)) << c.what;
        EXPECT_TRUE(LogHas("the built-in logo plays", before)) << c.what;
        EXPECT_GT(veLogo_Module.firstFrames, 0) << c.what;
        EXPECT_GT(veLogo_Module.secondFrames, 0) << c.what;
        EXPECT_EQ(veEngine_GetActiveWorldCount(engine_), 0) << c.what;
        std::filesystem::remove_all(dir_ / "logo");
    }
}

TEST_F(LogoTest, TheFirstSceneLightsItsBonesAndFlaresAtItsTop)
{
    datakit::LogoFigureOptions options;
    options.leaveOut = "GEAR03B";
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "every bone" : "without GEAR03B");
        if (!complete)
            WriteData(options);
        if (!engine_ && !Bind())
            GTEST_SKIP() << "Filarin is not built";
        veLogoScene* s = veLogo_BeginFirstPart(veEngine_GetChosenMode(engine_), engine_);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->lightCount, complete ? 16 : 15) << "a missing bone gives no light, and the rest play";
        EXPECT_EQ(s->camera->position.x, 0.0f);
        EXPECT_EQ(s->camera->position.y, 40.0f);
        EXPECT_EQ(s->camera->position.z, 800.0f);
        veVec3 gear {};
        if (complete) {
            ASSERT_EQ(veActor_GetBonePosition(&gear, s->actor, "GEAR01B"), 1);
            EXPECT_NEAR(s->lights[0]->position.y, gear.y + 50.0f, 1e-3);
            EXPECT_NEAR(s->lights[0]->position.x, gear.x, 1e-3);
            EXPECT_EQ(s->lights[0]->r, 255.0f);
            EXPECT_EQ(s->lights[0]->b, 187.0f);
        }
        ASSERT_EQ(veLogo_DrawFirstPartFrame(s, 0.0f), 1);
        EXPECT_NEAR(s->flareColour[0], 11.45f, 0.01);
        EXPECT_NEAR(s->flareColour[2], 29.19f, 0.01);
        EXPECT_NEAR(s->flareLight->position.z, s->flarePoint.z + 100.0f, 1e-3);
        // The arc runs and the flares show later in the motion.
        ASSERT_EQ(veLogo_DrawFirstPartFrame(s, 0.5f), 1);
        EXPECT_EQ(s->bolt->generated, 1);
        ASSERT_EQ(veLogo_DrawFirstPartFrame(s, 2.0f), 1);
        EXPECT_EQ(veLogo_EndScene(&s), 1);
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(veEngine_GetActiveWorldCount(engine_), 0);
    }
}

TEST_F(LogoTest, TheSecondPartMovesByTheClockInTicks)
{
    if (!Bind())
        GTEST_SKIP() << "Filarin is not built";
    struct Result {
        float z, angle, alpha;
        int ticks;
    } results[2];
    const int steps[2] = {800, 100};
    for (int r = 0; r < 2; ++r) {
        veLogoScene* s = veLogo_BeginSecondPart(veEngine_GetChosenMode(engine_), engine_);
        ASSERT_NE(s, nullptr);
        EXPECT_NEAR(s->z, 810.0f - 0.55f, 1e-3) << "one tick at once";
        for (int i = 0; i < steps[r]; ++i)
            veLogo_AdvanceSecondPart(s, 8.0 / steps[r]);
        results[r] = Result {s->z, s->angle, s->titleAlpha, s->ticks};
        EXPECT_LE(s->z, 700.0f);
        EXPECT_GT(s->z, 699.0f);
        EXPECT_NEAR(s->time, 8.0f, 1e-4);
        ASSERT_EQ(veLogo_DrawSecondPartFrame(s), 1);
        EXPECT_EQ(veLogo_EndScene(&s), 1);
    }
    EXPECT_NEAR(results[0].z, results[1].z, 1e-3);
    EXPECT_NEAR(results[0].angle, results[1].angle, 0.02f);
    EXPECT_EQ(results[0].alpha, results[1].alpha);
    EXPECT_EQ(results[0].alpha, 250.0f) << "half a step a tick after 3 seconds";
    EXPECT_EQ(results[0].ticks, 801);
    EXPECT_EQ(results[1].ticks, 801);
}
