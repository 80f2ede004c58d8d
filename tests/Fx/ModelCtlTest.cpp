/*
 * Plays a door through a model controller and compares its height with the motion path sampled
 * directly, then checks that the controller can be halted, resumed and looped, and that one
 * without a model fails the frame. Controllers are ticked by the same link as the effect pool, so
 * PoolFixture's Frame drives them. The ModelCtls state is global, so its stopped field is cleared
 * before each load.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Actor/Motion.h"
#include "Actor/Path.h"
#include "FxPoolSupport.h"
#include "Fx/ModelCtl.h"
#include "datakit/FxPoolData.h"

namespace {

using fxtest::PoolFixture;
using fxtest::PoolOrvak;

// orvak's door (model 1) slides up 240 in 1 s, holds 2 s and comes back
// in 1 s: a path of 4 s that a controller plays over and over.
class ModelCtlLevel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ModelCtls.stopped = 0;
        datakit::LevelDesc d = PoolOrvak();
        datakit::GameModelController m;
        m.model = "puerta1_modelo";
        m.key = 4;
        m.name = "bloque_puerta";
        datakit::FxData_AddModelController(d, m);
        ASSERT_EQ(level.LoadPool(d), 1) << (gametest::Errors().empty() ? "" : gametest::Errors()[0]) << fxtest::LastError();
        ASSERT_EQ(ModelCtls.count, 1);
        // The model and its path belong to the loaded world, so they can be fetched only after
        // LoadPool.
        model = ModelCtls.controllers[0].model;
        ASSERT_NE(model, nullptr);
        path = veWorld_GetModelMotion(level.fx.mgr->world, model)->paths[0];
    }
    void TearDown() override { ModelCtls.stopped = 0; }
    float Height()
    {
        veXform x;
        veWorld_CopyModelTransform(&x, model);
        return x.TY;
    }
    float PathHeight(float t)
    {
        veXform x;
        vePath_Sample(path, t, &x);
        return x.TY;
    }

    PoolFixture level;
    veBspModel* model = nullptr;
    vePath* path = nullptr;
};

TEST_F(ModelCtlLevel, MovesItsModelAlongThePathAndLoops)
{
    float start = 0, end = 0;
    vePath_GetTimeExtents(path, &start, &end);
    ASSERT_NEAR(end - start, 4.0f, 1e-4f);
    // The model is placed at the clock's time before the clock moves on, so the first frame shows
    // the path's start and frame i shows i x 0.1 s.
    float clock = 0.0f;
    for (int i = 0; i < 30; ++i) {
        level.Frame(0.1f);
        EXPECT_NEAR(Height(), PathHeight(start + clock), 1e-3f) << i;
        clock = std::fmod(clock + 0.1f, 4.0f);
    }
    EXPECT_NEAR(PathHeight(start + 2.0f), 240.0f, 1e-3f) << "the door's path is the one played";
    // 3.9 + 0.2 = 4.1 passes the 4 s path, and the clock keeps the remainder of 0.1 instead of
    // restarting at 0.
    ModelCtls.controllers[0].clock = 3.9f;
    level.Frame(0.2f);
    EXPECT_NEAR(ModelCtls.controllers[0].clock, 0.1f, 1e-4f);
}

TEST_F(ModelCtlLevel, ASwitchedOffOrStoppedControllerHoldsItsModelAndClock)
{
    level.Frame(0.1f);
    // The clock is now at 0.5, but the model still stands where it was placed for 0.1.
    level.Frame(0.4f);
    const float held = Height();
    ASSERT_NEAR(ModelCtls.controllers[0].clock, 0.5f, 1e-4f);
    EXPECT_EQ(ModelCtl_Switch(4, 0), 1);
    level.Frame(0.1f);
    EXPECT_FLOAT_EQ(Height(), held);
    EXPECT_NEAR(ModelCtls.controllers[0].clock, 0.5f, 1e-4f);
    // Key 0 reaches this controller although its own key is 4. It is switched on again here, so
    // the next frame is held by the global stop alone.
    ModelCtl_Switch(0, 1);
    ModelCtl_SetModelsActive("no");
    level.Frame(0.1f);
    EXPECT_NEAR(ModelCtls.controllers[0].clock, 0.5f, 1e-4f);
    ModelCtl_SetModelsActive("SI");
    level.Frame(0.1f);
    EXPECT_NEAR(ModelCtls.controllers[0].clock, 0.6f, 1e-4f) << "it continues from its clock";
    // Placed before the step, the model shows 0.5 while the clock already reads 0.6.
    EXPECT_NEAR(Height(), PathHeight(0.5f), 1e-3f);
}

TEST(ModelCtlLoad, AControllerWithoutAModelStopsTheFrame)
{
    ModelCtls.stopped = 0;
    PoolFixture level;
    datakit::LevelDesc d = PoolOrvak();
    datakit::GameModelController m;
    // The model field is left unset: the level still loads, and the error comes with the first
    // tick.
    m.name = "bloque_suelto";
    datakit::FxData_AddModelController(d, m);
    ASSERT_EQ(level.LoadPool(d), 1);
    gametest::Errors().clear();
    EXPECT_EQ(level.fx.mgr->links.TickFxPool(level.Pool(), 0.1f), 0);
    ASSERT_EQ(gametest::Errors().size(), 1u);
    EXPECT_EQ(gametest::Errors()[0],
              "[ERROR] En proceso 'Client_RenderWorld'. Fallo procesando zorvanees 'ModelController'.\n");
    EXPECT_NE(fxtest::LastError().find(" [ERROR_SEC] En zorvane 'bloque_suelto', no est\xE1 definido el par\xE1metro "
                                       "'model'.\n"),
              std::string::npos)
        << fxtest::LastError();
}

} // namespace
