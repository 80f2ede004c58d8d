// The cover and loading screens of a level load, on a view with a
// recording driver and no level yet.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Engine/BitmapList.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/Level.h"
#include "Game/ModuleTable.h"
#include "datakit/RecordingDriver.h"

namespace {

std::vector<std::string> gAsked, gLog, gFound, gErrors;
int gWaits = 0;
int gFrames = 0;

veBitmap* LoadListed(char* path, size_t, int width, int height)
{
    gAsked.push_back(path);
    for (const std::string& found : gFound)
        if (found == path)
            return veBitmap_Create(1, width / 8, height / 8, vePixelFormat_32BitARGB);
    return nullptr;
}

class IntroRig {
public:
    explicit IntroRig(std::vector<std::string> found)
    {
        gAsked.clear();
        gLog.clear();
        gErrors.clear();
        gFound = std::move(found);
        gWaits = gFrames = 0;
        Game_Imports.shell = GameShellLinks{};
        Game_Imports.shell.Log = [](const char* text) { gLog.push_back(text); };
        Game_Imports.shell.Error = [](const char* text) { gErrors.push_back(text); };
        GameLevel = LevelGlobals{};
        veStr_Copy(GameLevel.levelName, sizeof GameLevel.levelName, "orvak");
        veModuleTable modules{};
        Game_FillModuleTable(&modules);
        engine = veSystem_NewEngine(nullptr, "intro-test-no-drivers", "Zorvane 3D", &modules);
        if (engine) {
            veEngine_BindDriverForTest(engine, driver.Bind());
            // The engine's own pictures count as bound: the recorder binds none.
            veEngine_SetBitmapsDirty(engine, 0);
        }
        driver.record.BeginScene = [](int, int, int, const DriverRect*) { return 1; };
        driver.record.EndScene = [] {
            ++gFrames;
            return 1;
        };
        gm = std::make_unique<GameMgr>();
        gm->engine = engine;
        const veCameraRect rect{0, 639, 0, 479};
        gm->camera = veCamera_New(&rect);
        gm->screenSize = (640u << 16) | 480u;
        gm->links.LoadImage = LoadListed;
        gm->links.WaitIntroKey = [] { ++gWaits; };
    }
    ~IntroRig()
    {
        GameMgr_DropIntro(gm.get());
        veCamera_Destroy(&gm->camera);
        if (engine) {
            veEngine_BindDriverForTest(engine, nullptr);
            veSystem_DisposeEngine(&engine);
        }
    }
    IntroRig(const IntroRig&) = delete;
    IntroRig& operator=(const IntroRig&) = delete;

    datakit::RecordingDriver driver;
    veEngine* engine = nullptr;
    std::unique_ptr<GameMgr> gm;
};

// The pictures themselves need a driver that binds textures; the recording
// driver binds none, so these cases stop short of them.
TEST(LevelIntro, WithoutPicturesTheLoadingScreenIsALineOfTextAndNothingWaits)
{
    for (int english : {0, 1}) {
        IntroRig rig({});
        Game_Imports.shell.english = english;
        GameMgr_ShowIntro(rig.gm.get());
        EXPECT_TRUE(gErrors.empty()) << gErrors.front();
        const char* fallback = english ? "bmp\\intros\\cargando_eng.bmp" : "bmp\\intros\\cargando.bmp";
        EXPECT_EQ(gAsked, (std::vector<std::string>{"bmp\\intros\\orvak_portada", "bmp\\intros\\orvak_cargando",
                                                    fallback}));
        EXPECT_EQ(gWaits, 0);
        EXPECT_EQ(gFrames, 1);
        EXPECT_EQ(rig.gm->frameOpen, 0);
        EXPECT_EQ(gLog, (std::vector<std::string>{"Presentando portada del nivel 'orvak'",
                                                  "Finalizada presentaci\xF3n portada del nivel: orvak",
                                                  "Cargando el nivel: orvak", "Presentando la pantalla 'Cargando ...'",
                                                  "Presentaci\xF3n de la pantalla 'Cargando ...' OK"}));
    }
}

// The recording driver binds no pictures, so the slide's frame itself is
// not drawn here: what is held is that the slide is handed to the engine and
// taken back out and freed afterwards.
TEST(LevelIntro, AnIntroSlideIsHandedToTheEngineAndReleasedAfter)
{
    IntroRig rig({});
    veBitmap* slide = veBitmap_Create(1, 64, 48, vePixelFormat_32BitARGB);
    ASSERT_NE(slide, nullptr);
    GameMgr_ShowSlide(rig.gm.get(), slide);
    EXPECT_EQ(veBitmapList_Count(veEngine_GetBitmapList(rig.engine), slide), 1);
    EXPECT_EQ(rig.gm->frameOpen, 0);
    GameMgr_DropSlide(rig.gm.get(), &slide);
    EXPECT_EQ(slide, nullptr);
    GameMgr_DropSlide(rig.gm.get(), &slide);
}

} // namespace
