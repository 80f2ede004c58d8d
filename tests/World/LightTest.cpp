// Light styles, dynamic lights and the lightmap builder, on the features
// room whose every stored layer holds exactly 100.
#include "RenderTestSupport.h"

#include "World/Surface.h"
#include "Engine/EngineRecord.h"
#include "World/WorldRecord.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace rendertest;
using worldtest::ErrorTrail;

namespace {

// A channel of 195 becomes 256 in fixed point, which the point light test checks through fixedR. A
// light of this colour therefore adds its remaining strength unscaled.
constexpr float kWhite195[4] = {195, 195, 195, 255};

// The face on the plane z = height whose rectangle holds (x, y).
int32_t FaceAt(const veWorld* w, float x, float y, float height)
{
    const veBspData* b = w->bsp;
    for (int32_t f = 0; f < b->faceCount; ++f) {
        const veVbspPlane& p = b->planes[b->faces[f].plane];
        // The heights are compared exactly, which works because the rooms use whole numbers that a
        // float holds without rounding.
        if (p.type != 2 || p.distance != height)
            continue;
        const veExtBox& box = b->surfaces[f].box;
        // The upper bounds are left out, so a point on the edge between two neighbouring faces
        // belongs to one of them.
        if (x >= box.Min.x && x < box.Max.x && y >= box.Min.y && y < box.Max.y)
            return f;
    }
    return -1;
}

// The top face of feature box k of the first row.
int32_t BoxTop(const veWorld* w, int k) { return FaceAt(w, 288, 64 + 96.0f * k, 64); }

// changed starts at -1, a value the tests never expect, so a build that leaves it unwritten does
// not pass for 0 or 1.
struct Built {
    const uint8_t* texels = nullptr;
    int changed = -1;
};

// Builds one face and keeps the pointer that the surface holds afterwards. The texels are not
// copied, so tests can compare addresses: the stored layer itself means that nothing had to be
// built.
Built Build(Scene& s, int32_t face)
{
    Built out;
    veSurface* surface = &s.world->bsp->surfaces[face];
    veLight_BuildLightmap(surface, &out.changed);
    out.texels = surface->lightmapData;
    return out;
}

// The first stored layer of a face. Its texels begin one byte after the offset kept in the face.
const uint8_t* Stored(const Scene& s, int32_t face)
{
    return s.world->bsp->lightmapData + s.world->bsp->faces[face].lightmapOffset + 1;
}

// Reads the first of a texel's three bytes, with the rows packed one after the other. One channel
// is enough where the stored layers hold 100 throughout and the lights are white.
int Texel(const Scene& s, int32_t face, const uint8_t* texels, int column, int row)
{
    return texels[(row * s.world->bsp->surfaces[face].lightmapWidth + column) * 3];
}

// Each test gets a Scene of its own, so styles, lights and even level data can be changed without
// being put back.
class LightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.Ready());
        scene.Look(veVec3{64, 256, 128}, veVec3{300, 256, 40});
    }
    Scene scene{datakit::Scene_Features()};
};

} // namespace

TEST_F(LightTest, StylesStepOneLetterPerRenderedFrame)
{
    veLightState* st = scene.world->lightState;
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->value[3], -910);  // empty strings
    ASSERT_EQ(veLight_SetStyle(3, "az", scene.world), 1);
    ASSERT_EQ(veLight_SetStyle(4, "m", scene.world), 1);
    // The first frame already shows the second letter of "az", because the step comes before the
    // value is read; the third frame has wrapped round to it again. The values fit (letter - 96) *
    // 256 / 27 cut to a whole number: a gives 9, m gives 123, z gives 246. A string of one letter
    // reports a change on the first frame and none afterwards.
    struct Step {
        int value3, changed3, value4, changed4;
    } steps[] = {{246, 1, 123, 1}, {9, 1, 123, 0}, {246, 1, 123, 0}};
    for (const Step& step : steps) {
        ASSERT_EQ(scene.Render(), 1);
        EXPECT_EQ(st->value[3], step.value3);
        EXPECT_EQ(st->changed[3], step.changed3);
        EXPECT_EQ(st->value[4], step.value4);
        EXPECT_EQ(st->changed[4], step.changed4);
    }
    ErrorTrail trail;
    // The styles run from 0 to 23, so 24 is the first number refused.
    EXPECT_EQ(veLight_SetStyle(24, "a", scene.world), 0);
    EXPECT_TRUE(trail.Names("Light"));
    // Seventy letters: the sixty-nine that fit are kept, the string ends.
    const std::string longText(80, 'b');
    ASSERT_EQ(veLight_SetStyle(5, longText.c_str(), scene.world), 1);
    EXPECT_EQ(std::strlen(st->strings[5]), 69u);
}

TEST_F(LightTest, StoredLayersFollowTheirStyles)
{
    ASSERT_EQ(veLight_SetStyle(5, "z", scene.world), 1);
    ASSERT_EQ(scene.Render(), 1);
    const int32_t twoStyles = BoxTop(scene.world, 0), flicker = BoxTop(scene.world, 1);
    const int32_t floor = FaceAt(scene.world, 160, 400, 0);
    ASSERT_GE(twoStyles, 0);
    ASSERT_GE(flicker, 0);
    ASSERT_GE(floor, 0);

    // {0, 5}: 100 x 256 + 246 x 100, then >> 8.
    const Built two = Build(scene, twoStyles);
    EXPECT_EQ(Texel(scene, twoStyles, two.texels, 0, 0), 196);

    // Style 11 reads the first eight animated intensities of a new engine:
    // 0, 1, ..., 7, then 1 again.
    const Built flick = Build(scene, flicker);
    // The ninth value equals the second, 45, and not the first, 19: after the eighth intensity the
    // reading goes back to index 1. The order of the texels matters, since each one takes the next
    // intensity.
    const int expected[9] = {19, 45, 48, 48, 43, 48, 48, 41, 45};
    ASSERT_GE(scene.world->bsp->surfaces[flicker].lightmapWidth * scene.world->bsp->surfaces[flicker].lightmapHeight, 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(flick.texels[i * 3], expected[i]) << i;

    // Style 0 alone and no light: the stored layer itself, never changed.
    for (int frame = 0; frame < 2; ++frame) {
        // The second frame shows that the plain case stays plain. The address is compared, so a
        // copy with equal texels would fail.
        ASSERT_EQ(scene.Render(), 1);
        const Built plain = Build(scene, floor);
        EXPECT_EQ(plain.texels, Stored(scene, floor));
        EXPECT_EQ(plain.changed, 0);
    }
}

TEST_F(LightTest, StyleZeroInALaterLayerAddsToTheLayersBeforeIt)
{
    const int32_t face = BoxTop(scene.world, 0);
    ASSERT_GE(face, 0);
    // Changes the loaded face in place, from styles {0, 5} to {5, 0}, so that the layer of style 0
    // comes second.
    uint8_t* styles = scene.world->bsp->faces[face].styles;
    styles[0] = 5;
    styles[1] = 0;
    ASSERT_EQ(veLight_SetStyle(5, "m", scene.world), 1);
    ASSERT_EQ(scene.Render(), 1);
    const Built b = Build(scene, face);
    // (12300 + 25600) >> 8 is 148. If the later layer replaced the sum instead of adding to it,
    // the result would be 100.
    EXPECT_EQ(Texel(scene, face, b.texels, 0, 0), (123 * 100 + 100 * 256) >> 8);
}

TEST_F(LightTest, APointLightAddsByTheFixedPointRuleToTheFacesItReaches)
{
    const int32_t floor = FaceAt(scene.world, 160, 400, 0);
    ASSERT_GE(floor, 0);
    const veSurface& s = scene.world->bsp->surfaces[floor];
    const int column = 2, row = 1;
    // The light sits in the plane of the floor, exactly on texel (2, 1). Texels are 16 units
    // apart, so the distances below are plain multiples of 16 and height adds nothing.
    const float light[3] = {static_cast<float>(s.lightmapMinU + 16 * column), static_cast<float>(s.lightmapMinV + 16 * row),
                            0};
    veLightSlot* slot = veLight_NewDynamic(scene.world);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(veLight_Configure(kWhite195, light, slot, 100, 0), 1);
    EXPECT_EQ(slot->fixedR, 256);
    ASSERT_EQ(scene.Render(), 1);
    // The texels read below go up to column + 7 and row + 2, and Texel does not check its range.
    ASSERT_GE(s.lightmapWidth, column + 8);
    ASSERT_GE(s.lightmapHeight, row + 3);
    const Built b = Build(scene, floor);
    EXPECT_EQ(b.changed, 1);
    EXPECT_EQ(Texel(scene, floor, b.texels, column, row), 200);       // under it: + 100
    EXPECT_EQ(Texel(scene, floor, b.texels, column + 6, row), 104);   // 96 units: + 4
    EXPECT_EQ(Texel(scene, floor, b.texels, column + 7, row), 100);   // 112 units: nothing
    // 48 across, 32 along: the distance is 48 + 32 / 2.
    EXPECT_EQ(Texel(scene, floor, b.texels, column + 3, row + 2), 100 + 100 - 64);

    // A face far from the light keeps its stored layer.
    const int32_t far = FaceAt(scene.world, 480, 480, 256);
    ASSERT_GE(far, 0);
    EXPECT_EQ(Build(scene, far).texels, Stored(scene, far));

    // Gone: the face goes back to its stored layer, and says so once.
    veLight_Dispose(slot, scene.world);
    ASSERT_EQ(scene.Render(), 1);
    const Built after = Build(scene, floor);
    EXPECT_EQ(after.texels, Stored(scene, floor));
    EXPECT_EQ(after.changed, 1);
    // A new frame is needed here: asking twice within one frame reports no change in any case, as
    // another test shows, and would prove nothing.
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(Build(scene, floor).changed, 0);
}

TEST_F(LightTest, ShadowedLightsAndSpotConesLeaveTexelsDark)
{
    const int32_t floor = FaceAt(scene.world, 336, 64, 0);
    ASSERT_GE(floor, 0);
    const veSurface& s = scene.world->bsp->surfaces[floor];
    // A texel behind feature box 0 (x 256..320) seen from a light before it.
    const int column = (336 - s.lightmapMinU) / 16, row = (64 - s.lightmapMinV) / 16;
    const float position[3] = {200, 64, 16};
    // The second angle tips a spot downwards when positive, and the third turns it about the
    // vertical. The point cases leave the angles unused. The spot cases cast no shadows, so the
    // box cannot be what darkens the texel.
    struct Case {
        const char* what;
        bool spot;
        float angles[3];
        int shadows;
        bool lit;
    } cases[] = {
        {"point, open", false, {}, 0, true},
        {"point, blocked by the box", false, {}, 1, false},
        {"spot along +x down onto it", true, {0, 10, 0}, 0, true},
        {"spot turned away", true, {0, 0, 180}, 0, false},
    };
    for (const Case& c : cases) {
        veLightSlot* slot = veLight_NewDynamic(scene.world);
        ASSERT_NE(slot, nullptr);
        if (c.spot)
            veLight_ConfigureSpot(kWhite195, position, slot, 400, 90, c.angles, veLightFalloff_Linear, c.shadows);
        else
            veLight_Configure(kWhite195, position, slot, 400, c.shadows);
        ASSERT_EQ(scene.Render(), 1);
        const Built b = Build(scene, floor);
        // Anything above the stored 100 counts as lit; the exact falloff is not the subject here.
        EXPECT_EQ(Texel(scene, floor, b.texels, column, row) > 100, c.lit) << c.what;
        veLight_Dispose(slot, scene.world);
    }
    // A spot never lights a face that looks away from it: the floor from below.
    veLightSlot* slot = veLight_NewDynamic(scene.world);
    // The light is 40 units under the floor, aimed straight up and without shadows. Distance, cone
    // and obstacles would all let it through, so the direction of the face is what keeps the texel
    // at 100.
    const float below[3] = {336, 64, -40};
    const float up[3] = {0, -90, 0};
    veLight_ConfigureSpot(kWhite195, below, slot, 400, 120, up, veLightFalloff_Linear, 0);
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(Texel(scene, floor, Build(scene, floor).texels, column, row), 100);
}

TEST_F(LightTest, SixtyFourSlotsAndAFreedSlotIsTakenAgain)
{
    std::vector<veLightSlot*> slots;
    for (int i = 0; i < kLightSlots; ++i) {
        slots.push_back(veLight_NewDynamic(scene.world));
        ASSERT_NE(slots.back(), nullptr) << i;
    }
    ErrorTrail trail;
    EXPECT_EQ(veLight_NewDynamic(scene.world), nullptr);
    EXPECT_TRUE(trail.Names("Light"));
    EXPECT_EQ(scene.world->lightState->activeCount, kLightSlots);
    veLight_Dispose(slots[10], scene.world);
    veLight_Dispose(slots[10], scene.world);  // twice counts once
    EXPECT_EQ(scene.world->lightState->activeCount, kLightSlots - 1);
    // Slot 10 is the one free slot at this point, so the same pointer has to come back.
    EXPECT_EQ(veLight_NewDynamic(scene.world), slots[10]);
}

TEST_F(LightTest, OutOfRangeValuesAreHeldWhereTheAccumulatorsCannotOverflow)
{
    veLightSlot* slot = veLight_NewDynamic(scene.world);
    ASSERT_NE(slot, nullptr);
    // Far too large, negative and not a number. Red is held at 255 and the other two become 0; a
    // NaN fails ordinary comparisons, so a simple clamp could let it through.
    const float colour[4] = {1e9f, -5, std::nanf(""), 255};
    const float position[3] = {160, 400, 0};
    ASSERT_EQ(veLight_Configure(colour, position, slot, 5e8f, 0), 1);
    EXPECT_FLOAT_EQ(slot->r, 255);
    EXPECT_FLOAT_EQ(slot->g, 0);
    EXPECT_FLOAT_EQ(slot->b, 0);
    EXPECT_LE(slot->radius, kLightMaxRadius);
    // All 64 at full strength on one face stay within 8.8: white, not wrapped.
    for (int i = 1; i < kLightSlots; ++i)
        veLight_Configure(colour, position, veLight_NewDynamic(scene.world), 5e8f, 0);
    ASSERT_EQ(scene.Render(), 1);
    const int32_t floor = FaceAt(scene.world, 160, 400, 0);
    // 255 is the top of a byte. A sum that had wrapped would most likely show up as a smaller
    // number.
    EXPECT_EQ(Texel(scene, floor, Build(scene, floor).texels, 0, 0), 255);
}

TEST_F(LightTest, EachLightmapIsBuiltOncePerFrameAndKeepsItsOwnTexels)
{
    scene.driver.prepareLightmaps = true;
    veLightSlot* slot = veLight_NewDynamic(scene.world);
    const float position[3] = {200, 200, 32};
    veLight_Configure(kWhite195, position, slot, 300, 0);
    // Looking at the mirror box: faces in front of it are drawn twice.
    scene.Look(veVec3{100, 416, 40}, veVec3{256, 416, 32});
    ASSERT_EQ(scene.Render(), 1);
    // Without a mirror in view no face would be drawn twice, and the comparison of the two counts
    // below would mean nothing.
    ASSERT_GT(scene.engine->counters[veCounter_Mirrors], 0);
    std::vector<veSurface*> distinct;
    for (const auto& p : scene.driver.prepared)
        if (std::find(distinct.begin(), distinct.end(), p.first) == distinct.end())
            distinct.push_back(p.first);
    ASSERT_LT(distinct.size(), scene.driver.prepared.size()) << "some face should be drawn twice";
    // A limit and not an equality: a face that needs no building is prepared without raising the
    // counter.
    EXPECT_LE(scene.engine->counters[veCounter_LightsA], static_cast<int>(distinct.size()));

    // Two lit faces built one after the other each keep their own texels,
    // and asking again in the same frame builds nothing.
    const int32_t a = FaceAt(scene.world, 160, 200, 0), b = FaceAt(scene.world, 200, 300, 256);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const Built first = Build(scene, a);
    const Built second = Build(scene, b);
    EXPECT_NE(first.texels, second.texels);
    // Read after the second face was built, so a shared buffer would already have been
    // overwritten.
    EXPECT_GT(Texel(scene, a, first.texels, 0, 0), 100);
    const int builds = scene.engine->counters[veCounter_LightsA];
    const Built again = Build(scene, a);
    EXPECT_EQ(again.texels, first.texels);
    EXPECT_EQ(again.changed, 0);
    EXPECT_EQ(Texel(scene, a, again.texels, 0, 0), Texel(scene, a, first.texels, 0, 0));
    EXPECT_EQ(scene.engine->counters[veCounter_LightsA], builds);
}

TEST_F(LightTest, SamplingReadsTheTexelUnderAPointAndTheFarEdgeIsTheLastColumn)
{
    const int32_t floor = FaceAt(scene.world, 160, 400, 0);
    ASSERT_GE(floor, 0);
    veSurface* s = &scene.world->bsp->surfaces[floor];
    uint8_t* stored = scene.world->bsp->lightmapData + scene.world->bsp->faces[floor].lightmapOffset + 1;
    // The two marked texels are neighbours in memory. A point on the far edge works out to a
    // column equal to the width; unless it is held to the last column, the read at row 0 would run
    // on into row 1 and return 9 instead of 7.
    stored[(s->lightmapWidth - 1) * 3] = 7;   // last column of row 0
    stored[s->lightmapWidth * 3] = 9;         // first column of row 1
    ASSERT_EQ(scene.Render(), 1);
    float colour[3];
    const veVec3 edge{static_cast<float>(s->lightmapMinU + 16 * s->lightmapWidth), static_cast<float>(s->lightmapMinV + 8), 0};
    ASSERT_EQ(veLight_SampleLightmap(s, &edge, colour), 1);
    EXPECT_FLOAT_EQ(colour[0], 7);
    const veVec3 beyond{edge.x + 1, edge.y, 0};
    EXPECT_EQ(veLight_SampleLightmap(s, &beyond, colour), 0);
    // 4 units across and 20 along, at 16 units per texel, give column 0 and row 1, the texel
    // marked 9.
    const veVec3 inside{static_cast<float>(s->lightmapMinU + 4), static_cast<float>(s->lightmapMinV + 20), 0};
    ASSERT_EQ(veLight_SampleLightmap(s, &inside, colour), 1);
    EXPECT_FLOAT_EQ(colour[0], 9);
}

TEST_F(LightTest, StaticLightingStopsStylesAndLightsButNotFog)
{
    const int32_t floor = FaceAt(scene.world, 160, 400, 0), flicker = BoxTop(scene.world, 1);
    veLightSlot* slot = veLight_NewDynamic(scene.world);
    const float position[3] = {160, 400, 8};
    veLight_Configure(kWhite195, position, slot, 200, 0);
    const veVec3 fogAt{160, 400, 40}, fogColour{255, 255, 255};
    ASSERT_NE(veWorld_NewFogLight(scene.world, &fogAt, &fogColour, 4000, 100), nullptr);
    scene.Look(veVec3{100, 256, 128}, veVec3{160, 400, 0});
    veLight_DisableDynamic();
    ASSERT_EQ(scene.Render(), 1);
    // The fog has to be in view, or the check of the fog layer at the end would say nothing about
    // static lighting.
    ASSERT_GT(scene.world->visibleFogCount, 0);
    const Built lit = Build(scene, floor);
    EXPECT_EQ(lit.texels, Stored(scene, floor));
    EXPECT_EQ(Build(scene, flicker).texels, Stored(scene, flicker));
    EXPECT_NE(scene.world->bsp->surfaces[floor].fogLayer, nullptr);
    // The switch belongs to the module and not to the scene, so it is put back by hand; otherwise
    // the tests that follow in this process would run without dynamic lights.
    veLight_Module.staticLighting = 0;
}
