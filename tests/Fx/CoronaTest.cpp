/*
 * Checks coronas at three levels: the size formula on a bare struct, one corona drawn frame by
 * frame in a loaded level, and the loading and release of the pool with its log messages. The
 * level tests describe a level, load it through the pool fixture, move the viewer's camera and
 * read the sprites one frame at a time. They share the global Coronas, which the load fills and
 * the release clears, so its contents mean something only between the two.
 */
#include <gtest/gtest.h>

#include <string>

#include "FxPoolSupport.h"
#include "Fx/Corona.h"
#include "datakit/FxPoolData.h"

namespace {

using fxtest::PoolFixture;
using fxtest::PoolOrvak;
using fxtest::Sprite;

TEST(CoronaSize, InterpolatesBetweenNearAndFar)
{
    Corona c{};
    c.nearSize = 40;
    c.farSize = 10;
    c.nearDistance = 100;
    c.farDistance = 800;
    // The size is held at 40 up to distance 100 and at 10 from 800 on. Between them it falls
    // linearly: 450 is 350 of the 700 units, so half of the 30 is gone and 25 is left.
    const struct {
        float d, size;
    } cases[] = {{0, 40}, {100, 40}, {450, 25}, {800, 10}, {5000, 10}};
    for (const auto& k : cases)
        EXPECT_FLOAT_EQ(Corona_SizeAt(&c, k.d), k.size) << k.d;
    // With both distances at 100, the far size wins at exactly 100 while 99 still gets the near
    // size.
    c.farDistance = 100;
    EXPECT_FLOAT_EQ(Corona_SizeAt(&c, 100), 10) << "equal distances: no division";
    EXPECT_FLOAT_EQ(Corona_SizeAt(&c, 99), 40);
}

class CoronaLevel : public ::testing::Test {
protected:
    // A corona in the middle of orvak's first room, 100 units from the
    // viewer's eye.
    void Load(int fade, int texture)
    {
        datakit::LevelDesc d = PoolOrvak();
        datakit::GameCorona c;
        c.position = veVec3{128, 160, 128};
        c.fade = fade;
        c.fadeTime = 0.5f;
        c.colour = veVec3{255, 100, 50};
        // Above 255, so that the drawn vertex shows the clamp.
        c.alpha = 300.0f;
        c.texture = texture;
        c.number = 7;
        datakit::FxData_AddCorona(d, c);
        ASSERT_EQ(level.LoadPool(d), 1);
        // The client must be set before See, which writes the eye into its camera.
        client = level.UseClient(veVec3{0, 0, 0});
        See();
    }
    void See() { Place(veVec3{128, 160, 228}); }
    // Beyond the first room's -z wall: the wall hides the corona.
    void Hide() { Place(veVec3{128, 160, -400}); }
    // Moves only the translation; the camera's rotation stays as it was.
    void Place(veVec3 eye)
    {
        client->camera.TX = eye.x;
        client->camera.TY = eye.y;
        client->camera.TZ = eye.z;
    }
    // Advances a tenth of a second and returns that frame's sprites alone, so a corona that has
    // finished fading gives an empty vector.
    std::vector<Sprite> Frame()
    {
        level.Frame(0.1f);
        return level.TakeSprites();
    }

    PoolFixture level;
    Client* client = nullptr;
};

TEST_F(CoronaLevel, ASeenCoronaDrawsItsGlowAtItsNearSize)
{
    Load(1, 11);
    ASSERT_EQ(Coronas.count, 1);
    const std::vector<Sprite> drawn = Frame();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].bitmap, Coronas.textures[0]) << "texture 11 draws texture 1";
    EXPECT_EQ(drawn[0].kind, 2);
    EXPECT_EQ(drawn[0].flags, 3u);
    EXPECT_FLOAT_EQ(drawn[0].scale, 40.0f * 0.3f);
    EXPECT_FLOAT_EQ(drawn[0].vertex.r, 255.0f);
    EXPECT_FLOAT_EQ(drawn[0].vertex.g, 100.0f);
    EXPECT_FLOAT_EQ(drawn[0].vertex.a, 255.0f) << "alpha is held to 255";
    EXPECT_FLOAT_EQ(drawn[0].vertex.y, 160.0f);
}

TEST_F(CoronaLevel, AHiddenCoronaFadesOverItsFadeTimeOrVanishesAtOnce)
{
    for (int fade : {1, 0}) {
        Load(fade, 2);
        ASSERT_EQ(Frame().size(), 1u);
        Hide();
        std::vector<float> sizes;
        for (int i = 0; i < 8; ++i)
            for (const Sprite& s : Frame())
                sizes.push_back(s.scale / 0.3f);
        if (!fade) {
            EXPECT_TRUE(sizes.empty());
            continue;
        }
        // Each frame is 0.1 of the 0.5 fade time, a fifth of size 40, so 8 goes per frame. The
        // fifth sprite is still drawn, at size 0; the other three frames draw nothing.
        const std::vector<float> expected = {32, 24, 16, 8, 0};
        ASSERT_EQ(sizes.size(), expected.size());
        for (size_t i = 0; i < sizes.size(); ++i)
            EXPECT_NEAR(sizes[i], expected[i], 0.01f) << i;
        See();
        ASSERT_EQ(Frame().size(), 1u) << "seen again, it shows at once";
        // The second pass loads into the same fixture, so the first pool is destroyed and its
        // pointer cleared here.
        level.fx.mgr->links.DestroyFxPool(level.fx.mgr->fxPool);
        level.fx.mgr->fxPool = nullptr;
    }
}

TEST_F(CoronaLevel, AnUnseenLeafOrASwitchedOffCoronaNeitherDrawsNorAdvances)
{
    Load(1, 1);
    Frame();
    // A copy, not a reference, since it is compared with the clock after later frames.
    const float clock = Coronas.coronas[0].clock;
    level.HideEveryLeaf();
    EXPECT_TRUE(Frame().empty());
    EXPECT_FLOAT_EQ(Coronas.coronas[0].clock, clock);
    level.ShowEveryLeaf();
    EXPECT_EQ(Corona_Switch(7, 0), 1);
    // No corona has number 3, so the switch reports 0 and changes nothing.
    EXPECT_EQ(Corona_Switch(3, 1), 0);
    EXPECT_TRUE(Frame().empty());
    EXPECT_FLOAT_EQ(Coronas.coronas[0].clock, clock);
    // Number 0 is not the corona's own, yet it turns corona 7 back on.
    Corona_Switch(0, 1);
    EXPECT_EQ(Frame().size(), 1u);
}

// The fields after the colour are found whether the level declares the
// colour as a "color" (its fourth word the unused one) or as a point with
// the unused word after it.
TEST(CoronaLoad, TheFieldsAfterTheColourAreReadWhicheverWayItIsDeclared)
{
    for (bool asPoint : {false, true}) {
        PoolFixture level;
        datakit::LevelDesc d = PoolOrvak();
        datakit::GameCorona c;
        // The four values differ, so a read shifted by one word shows as a mismatch.
        c.active = 0;
        c.number = 5;
        c.alpha = 128.0f;
        c.texture = 3;
        datakit::FxData_AddCorona(d, c);
        if (asPoint)
            fxtest::DeclareColourAsPoint(d, "Corona");
        ASSERT_EQ(level.LoadPool(d), 1) << asPoint;
        ASSERT_EQ(Coronas.count, 1);
        const Corona& read = Coronas.coronas[0];
        EXPECT_EQ(read.active, 0) << asPoint;
        EXPECT_EQ(read.number, 5) << asPoint;
        EXPECT_FLOAT_EQ(read.alpha, 128.0f) << asPoint;
        EXPECT_EQ(read.texture, 3) << asPoint;
    }
}

TEST(CoronaLoad, AMissingTextureIsFatalAndTheReleaseIsLogged)
{
    {
        PoolFixture level;
        // One missing bitmap of the pair is enough to fail the load, and the message names both.
        level.fx.Remove("bmp/fx/a_corona04.bmp");
        datakit::LevelDesc d = PoolOrvak();
        datakit::FxData_AddCorona(d, datakit::GameCorona{});
        EXPECT_EQ(level.LoadPool(d), 0);
        ASSERT_FALSE(gametest::Errors().empty());
        EXPECT_EQ(gametest::Errors()[0], "[ERROR] No se han podido cargar las texturas de coronas: "
                                         "'bmp\\fx\\corona04.bmp' y 'bmp\\fx\\a_corona04.bmp' \n");
    }
    PoolFixture level;
    datakit::LevelDesc d = PoolOrvak();
    datakit::FxData_AddCorona(d, datakit::GameCorona{});
    ASSERT_EQ(level.LoadPool(d), 1);
    for (veBitmap* b : Coronas.textures)
        EXPECT_NE(b, nullptr);
    GameMgr_FreeWorld(level.fx.mgr);
    EXPECT_TRUE(gametest::Fixture::InOrder(
        {"Liberando memoria de zorvanees 'Corona'", "Liberaci\xF3n de memoria de zorvanees 'Corona' OK"}));
    for (veBitmap* b : Coronas.textures)
        EXPECT_EQ(b, nullptr);
}

} // namespace
