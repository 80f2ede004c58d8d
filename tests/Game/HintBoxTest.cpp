// Hint boxes: six shaded faces around a box for the next render, in the
// colour of their type, shading from dark to light across each face.
#include "Game/HintBox.h"
#include "PlaySupport.h"
#include "World/UserPoly.h"
#include "World/World.h"

#include <vector>

using namespace playtest;

namespace {

std::vector<const veUserPoly*> OncePolygons(const veWorld* world)
{
    std::vector<const veUserPoly*> out;
    for (const veUserPoly* p = veUserPoly_FirstOnce(world); p; p = p->onceNext)
        out.push_back(p);
    return out;
}

TEST(HintBox, DrawsSixFacesShadedInTheColourOfItsType)
{
    PlayWorld w(datakit::Play_TestRoom());
    ASSERT_NE(w.world, nullptr);
    const veVec3 mn{-10, 0, -20}, mx{10, 50, 20}, at{100, 5, -200};
    const struct {
        int32_t type;
        int channel;   // 0 red, 1 green, 2 blue
    } cases[] = {{HintBox_Blue, 2}, {HintBox_Red, 0}, {HintBox_Green, 1}};
    for (const auto& c : cases) {
        const size_t before = OncePolygons(w.world).size();
        HintBox_Draw(&mn, &mx, w.world, &at, c.type);
        const std::vector<const veUserPoly*> polys = OncePolygons(w.world);
        ASSERT_EQ(polys.size(), before + 6) << c.type;
        for (size_t i = 0; i < 6; ++i) {
            const veUserPoly* p = polys[i];
            ASSERT_EQ(p->vertexCount, 4);
            EXPECT_EQ(p->kind, veUserPoly_Shaded);
            EXPECT_EQ(p->renderFlags, 1u);
            EXPECT_EQ(p->bitmap, nullptr);
            const float shades[4] = {80, 110, 140, 170};
            for (int v = 0; v < 4; ++v) {
                const veUserVertex& x = p->vertices[v];
                const float rgb[3] = {x.r, x.g, x.b};
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_FLOAT_EQ(rgb[ch], ch == c.channel ? shades[v] : 40) << c.type << " face " << i;
                EXPECT_FLOAT_EQ(x.a, 100);
                // Every corner lies on the box around its position.
                EXPECT_TRUE(x.x == 90 || x.x == 110);
                EXPECT_TRUE(x.y == 5 || x.y == 55);
                EXPECT_TRUE(x.z == -220 || x.z == -180);
            }
        }
    }
    // The last face added (first in the list) is the side z = max, the
    // first the top: corners 0-3 of the top are at y = max.
    const std::vector<const veUserPoly*> polys = OncePolygons(w.world);
    for (int v = 0; v < 4; ++v) {
        EXPECT_FLOAT_EQ(polys[5]->vertices[v].y, 55) << "the top";
        EXPECT_FLOAT_EQ(polys[0]->vertices[v].z, -180) << "the side z = max";
    }
    EXPECT_FLOAT_EQ(polys[5]->vertices[0].x, 90);
    EXPECT_FLOAT_EQ(polys[5]->vertices[0].z, -220);
}

TEST(HintBox, OtherTypesDrawNothingAndAZeroBoxIsAPoint)
{
    PlayWorld w(datakit::Play_TestRoom());
    const veVec3 zero{0, 0, 0}, at{100, 5, -200};
    const size_t before = OncePolygons(w.world).size();
    for (int32_t type : {0, 4, -1})
        HintBox_Draw(&zero, &zero, w.world, &at, type);
    EXPECT_EQ(OncePolygons(w.world).size(), before);
    HintBox_Draw(&zero, &zero, w.world, &at, HintBox_Green);
    const std::vector<const veUserPoly*> polys = OncePolygons(w.world);
    ASSERT_EQ(polys.size(), before + 6);
    for (size_t i = 0; i < 6; ++i)
        for (int v = 0; v < 4; ++v) {
            EXPECT_FLOAT_EQ(polys[i]->vertices[v].x, 100);
            EXPECT_FLOAT_EQ(polys[i]->vertices[v].y, 5);
        }
    HintBox_Draw(&zero, &zero, nullptr, &at, HintBox_Blue);
}

} // namespace
