// The demo level as the program loads it: its ".prc" file through the game
// manager's links, its world drawn by the renderer into a recording driver,
// and the textures that render drew animated by the next frame.
#include "Actor/PuppetTestSupport.h"
#include "Bitmap/Bitmap.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Fx/Fx.h"
#include "Game/GameTestSupport.h"
#include "ProcTestSupport.h"
#include "Procedurals/ProcEngine.h"
#include "Procedurals/ProcTypes.h"
#include "World/Light.h"
#include "World/Bsp.h"
#include "World/Render.h"
#include "World/World.h"
#include "datakit/ProcData.h"
#include "datakit/RecordingDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Loads the demo level through the game manager and drives it with real renders, so that the marks
// saying which textures were drawn come from the renderer and not from the test.
class ProcLevel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProcEng_SetTypeTable(nullptr);
        ProcSwitches = ProcSwitchQueue{};
        ProcRandom = ProcRandomState{};
        Fx_SeedRandom(5);
        const std::string prc = datakit::Proc_OrvakPrc();
        f.Write("levels\\orvak.prc", std::vector<uint8_t>(prc.begin(), prc.end()));
        // The manager reaches the procedural engine only through these links, so they are set
        // before the level is loaded; otherwise the load would have nothing to create it with.
        f.mgr->links.CreateProcedures = ProcEng_CreateLink;
        f.mgr->links.AnimateProcedures = ProcEng_Animate;
        f.mgr->links.DestroyProcedures = ProcEng_DestroyLink;
        ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1);
        ASSERT_TRUE(gametest::Errors().empty()) << gametest::Errors()[0];
        world = f.mgr->world;
        fire = veWorld_FindBitmap(world, datakit::kProcFireTexture);
        water = veWorld_FindBitmap(world, datakit::kProcWaterTexture);
        veLight_Module = veLightModule{};
        engine = f.mgr->engine;
        // The recording driver takes the place of a real one, so renders need no window or
        // graphics card.
        veEngine_BindDriverForTest(engine, driver.Bind());
        driver.record.PrepareLightmap = veLight_BuildLightmap;
        const veCameraRect rect{0, 639, 0, 479};
        camera = veCamera_New(&rect);
    }
    // Runs even when SetUp stopped early at a failed assertion, which is why engine may still be
    // null here.
    void TearDown() override
    {
        veCamera_Destroy(&camera);
        GameMgr_FreeWorld(f.mgr);
        if (engine) {
            // The driver is declared after the fixture f and so is destroyed before it. Unbinding
            // keeps the engine from holding a pointer to a driver that is gone.
            veEngine_BindDriverForTest(engine, nullptr);
        }
    }
    // One render from the eye towards the target, then the game's frame.
    int RenderAndTick(veVec3 eye, veVec3 target)
    {
        const veXform view = actortest::LookAtY(eye, target);
        veCamera_SetViewTransform(&view, camera);
        driver.Clear();
        veEngine_ClearCounters(engine);
        EXPECT_EQ(veWorld_RenderView(engine, world, camera), 1);
        return GameMgr_Frame(f.mgr, 0.05f);
    }
    bool Drawn(veBitmap* b)
    {
        // Refers to the latest render, so it is asked after RenderAndTick and before the next one.
        return veWBitmap_DrawnThisFrame(world, veWorld_FindBitmapRecord(world, b)) != 0;
    }

    gametest::Fixture f;
    datakit::RecordingDriver driver;
    veEngine* engine = nullptr;
    veWorld* world = nullptr;
    veCamera* camera = nullptr;
    veBitmap* fire = nullptr;
    veBitmap* water = nullptr;
};

TEST_F(ProcLevel, TheDemoLevelBurnsAndRipplesWhereTheRenderLooks)
{
    ProcEngine* e = f.mgr->procEngine;
    ASSERT_NE(e, nullptr);
    // The instances keep the order of the entries in the .prc text: Fire and Water here, then the
    // three checked by the next test.
    ASSERT_EQ(e->instanceCount, 5);
    EXPECT_STREQ(e->instances[0].descriptor->name, "Fire");
    EXPECT_EQ(e->instances[0].bitmap, fire);
    EXPECT_STREQ(e->instances[1].descriptor->name, "Water");
    EXPECT_EQ(e->instances[1].bitmap, water);
    EXPECT_TRUE(gametest::Fixture::InOrder(
        {"Procesando ficheros .prc de texturas animadas", "Ficheros .prc de texturas animadas OK"}));

    // Across the first room away from the wall between the rooms: neither the hearth
    // in the wall between the rooms nor the second room's pool is in view.
    const std::vector<uint8_t> fireBefore = proctest::Pixels(fire), waterBefore = proctest::Pixels(water);
    for (int frame = 0; frame < 20; ++frame)
        ASSERT_EQ(RenderAndTick(veVec3{240, 150, 200}, veVec3{0, 100, 128}), 1);
    EXPECT_FALSE(Drawn(fire));
    EXPECT_FALSE(Drawn(water));
    // Twenty frames have passed with both instances active, so unchanged pixels show that being
    // out of view alone held them back.
    EXPECT_EQ(proctest::Pixels(fire), fireBefore);
    EXPECT_EQ(proctest::Pixels(water), waterBefore);

    // From the second room towards the hearth and the floor before it.
    std::vector<uint8_t> fireLast = fireBefore, waterLast = waterBefore;
    // At 0.05 s each, 24 frames make 1.2 s in view, enough to pass the 0.8 s between stones.
    for (int frame = 0; frame < 24; ++frame) {
        ASSERT_EQ(RenderAndTick(veVec3{500, 200, 128}, veVec3{288, 40, 48}), 1);
        ASSERT_TRUE(Drawn(fire)) << frame;
        ASSERT_TRUE(Drawn(water)) << frame;
        const std::vector<uint8_t> fireNow = proctest::Pixels(fire);
        EXPECT_NE(fireNow, fireLast) << "the fire moves every frame it is seen, frame " << frame;
        fireLast = fireNow;
    }
    // The count is 24 and not 44, because the twenty frames out of view never reached the
    // procedure.
    EXPECT_EQ(static_cast<FireInstance*>(e->instances[0].data)->frames, 24);
    EXPECT_NE(proctest::Pixels(water), waterBefore) << "stones fell after 0.8 s in view";
}

// Covers instances 2 to 4, the ones after Fire and Water, from a single view that shows all three
// textures.
TEST_F(ProcLevel, FromTheStartTheSmokeClimbsThePlasmaFlowsAndTheGearTurns)
{
    ProcEngine* e = f.mgr->procEngine;
    ASSERT_NE(e, nullptr);
    const char* names[] = {"Smoke", "Plasma", "Animar"};
    const char* textures[] = {datakit::kProcSmokeTexture, datakit::kProcPlasmaTexture, datakit::kProcGearTexture};
    veBitmap* bitmaps[3] = {};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(e->instances[2 + i].descriptor->name, names[i]);
        bitmaps[i] = veWorld_FindBitmap(world, textures[i]);
        ASSERT_NE(bitmaps[i], nullptr) << textures[i];
        EXPECT_EQ(e->instances[2 + i].bitmap, bitmaps[i]);
    }
    // The pictures are copied before the first render, as the procedures write over the textures
    // themselves.
    std::vector<uint8_t> first[3];
    for (int i = 0; i < 3; ++i)
        first[i] = proctest::Pixels(bitmaps[i]);
    // The start's view across the first room to its far wall.
    for (int frame = 0; frame < 12; ++frame) {
        ASSERT_EQ(RenderAndTick(veVec3{128, 180, 208}, veVec3{150, 170, 0}), 1);
        // Each texture must be in view on every frame; otherwise a still picture at the end could
        // come from the camera and not from the procedure.
        for (veBitmap* b : bitmaps)
            ASSERT_TRUE(Drawn(b)) << frame;
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(proctest::Pixels(bitmaps[i]), first[i]) << names[i];
    // Twelve frames make 0.6 s, in which the gear has to advance by at least two pictures.
    EXPECT_GE(static_cast<AnimarInstance*>(e->instances[4].data)->frame, 2) << "the gear turned";
}

} // namespace
