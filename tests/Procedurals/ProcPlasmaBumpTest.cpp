// Plasma on 256 x 256 textures and the bump-mapped relief.
#include "ProcTestSupport.h"

#include "Fx/Fx.h"
#include "Procedurals/ProcTypes.h"
#include "Procedurals/ProcUtil.h"

#include <algorithm>
#include <cmath>

using proctest::ErrorTrail;
using proctest::PaddingKept;
using proctest::PaletteOf;
using proctest::Pixels;
using proctest::Texture;

namespace {

// Checks two procedures that work on 8-bit textures through one shared helper: a plasma that
// cycles its palette or shifts its pixels, and a relief that turns heights into normals and lights
// them through the palette. Made creates an instance from whichever descriptor it is given and
// later releases it with its texture. Tests compare pixels and palettes before and after Animate,
// since some effects show in just one of the two. The Fx random generator is seeded before each
// test.
const ProcDescriptor* Plasma() { return ProcPlasma_GetDescriptor(); }
const ProcDescriptor* Bump() { return BumpMap_GetDescriptor(); }

struct Made {
    veBitmap* slot = nullptr;
    void* instance = nullptr;
    const ProcDescriptor* d = nullptr;
    Made(const ProcDescriptor* descriptor, veBitmap* texture, const char* params) : slot(texture), d(descriptor)
    {
        // Has to be read before Create, which writes the slot.
        const bool made = slot == nullptr;
        instance = d->Create(&slot, params);
        // A texture the procedure made is the instance's alone: the engine
        // holds one more, as this does.
        if (made && slot)
            veBitmap_AddReference(slot);
    }
    ~Made()
    {
        // The instance is destroyed while the slot's reference still keeps the texture alive.
        if (instance)
            d->Destroy(instance);
        if (slot)
            veBitmap_Destroy(&slot);
    }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    // The cast is unchecked, so this holds only for an instance created from Plasma(); a relief's
    // instance is another type.
    PlasmaInstance* plasma() const { return static_cast<PlasmaInstance*>(instance); }
};

class ProcPlasmaBump : public ::testing::Test {
protected:
    void SetUp() override { Fx_SeedRandom(3); }
};

uint8_t Stripes(int x, int y)
{
    // As 7 is odd, a row of 256 pixels contains each byte value once, so within a row a value
    // tells which column it came from.
    return static_cast<uint8_t>((x * 7 + y * 3) & 255);
}

TEST_F(ProcPlasmaBump, PlasmaTakesOnlyTextures256Square)
{
    // One size is wrong in both directions, one in height alone and one by a single column.
    for (const auto& size : {std::pair{128, 128}, std::pair{256, 128}, std::pair{255, 256}}) {
        veBitmap* texture = Texture(size.first, size.second);
        veBitmap* slot = texture;
        ErrorTrail trail;
        EXPECT_EQ(Plasma()->Create(&slot, nullptr), nullptr);
        EXPECT_TRUE(trail.Has("Debe ser de un tama\xF1o de 256 x 256")) << size.first << "x" << size.second;
        // The refused creation leaves no reference behind.
        EXPECT_EQ(texture->references, 1);
        veBitmap_Destroy(&texture);
    }
    Made made(Plasma(), nullptr, nullptr);
    ASSERT_NE(made.instance, nullptr) << "a texture of its own";
    EXPECT_EQ(veBitmap_GetWidth(made.slot), 256);
    ASSERT_EQ(Plasma()->Animate(made.instance, 0.05f), 1);
}

TEST_F(ProcPlasmaBump, AShortTextCyclesThePaletteAndALongOneReadsItsSwitches)
{
    {
        // Nine characters count as a short text: the digits are not read as a speed, which stays
        // at 1.0, and palette cycling is on.
        Made m(Plasma(), Texture(256, 256), "123456789");
        ASSERT_NE(m.instance, nullptr);
        EXPECT_EQ(m.plasma()->paletteCycling, 1);
        EXPECT_EQ(m.plasma()->speed, 1.0);
        const std::vector<uint32_t> before = PaletteOf(m.slot);
        ASSERT_EQ(Plasma()->Animate(m.instance, 0.1f), 1);
        EXPECT_EQ(PaletteOf(m.slot), before) << "each frame shows the phases the step before left";
        // A second frame is needed, because the first draws its palette before moving the phases
        // on.
        ASSERT_EQ(Plasma()->Animate(m.instance, 0.1f), 1);
        const std::vector<uint32_t> after = PaletteOf(m.slot);
        EXPECT_NE(after, before) << "the palette moves with the step";
        for (uint32_t e : after)
            EXPECT_EQ(e >> 24, 255u);
    }
    {
        // The four words are the speed, the colour speed, the palette cycling switch and the
        // distortion switch. The distortion works from a source picture, which therefore has to
        // exist.
        Made m(Plasma(), Texture(256, 256, vePixelFormat_8BitPal, 256, Stripes), "1.5, 2, f, t");
        ASSERT_NE(m.instance, nullptr);
        EXPECT_EQ(m.plasma()->paletteCycling, 0);
        EXPECT_EQ(m.plasma()->distortion, 1);
        EXPECT_EQ(m.plasma()->speed, 1.5);
        EXPECT_EQ(m.plasma()->colourSpeed, 2.0);
        ASSERT_NE(m.plasma()->source, nullptr);
        const std::vector<uint32_t> palette = PaletteOf(m.slot);
        const std::vector<uint8_t> first = Pixels(m.slot);
        ASSERT_EQ(Plasma()->Animate(m.instance, 0.1f), 1);
        EXPECT_EQ(PaletteOf(m.slot), palette) << "no palette change";
        // Every pixel is the first picture's pixel of its row at most 16 away.
        const std::vector<uint8_t> now = Pixels(m.slot);
        EXPECT_NE(now, first);
        // Steps of 17 and 13 sample 16 rows and 20 columns, enough to cover the picture without
        // comparing 65536 pixels.
        for (int y = 0; y < 256; y += 17)
            for (int x = 0; x < 256; x += 13) {
                bool near = false;
                // Columns wrap around the row: for x = 3 and dx = -16 the sum is 243, a pixel near
                // the right edge. In a striped row the 33 candidates all differ, so a pixel from
                // further away is not accepted by chance.
                for (int dx = -16; dx <= 16 && !near; ++dx)
                    near = now[static_cast<size_t>(y * 256 + x)] == first[static_cast<size_t>(y * 256 + ((x + dx + 256) & 255))];
                EXPECT_TRUE(near) << x << "," << y;
            }
    }
    {
        // Whatever follows the fourth word is a palette text in the form ProcUtil_SetPalette
        // reads.
        Made m(Plasma(), Texture(256, 256), "1, 1, t, f, list, 2, 0,0,0,0, 255,255,255,255");
        ASSERT_NE(m.instance, nullptr);
        EXPECT_EQ(m.slot->preferredFormat, vePixelFormat_4444ARGB);
        // A small scratch bitmap takes the same palette text directly, so the comparison does not
        // depend on how the entries are computed.
        veBitmap* expected = veBitmap_Create(1, 4, 4, vePixelFormat_8BitPal);
        const char* text = "list, 2, 0,0,0,0, 255,255,255,255";
        ASSERT_EQ(ProcUtil_SetPalette(expected, &text), 1);
        EXPECT_EQ(PaletteOf(m.slot), PaletteOf(expected));
        veBitmap_Destroy(&expected);
    }
    {
        // Here 0 stands for a switch that is off, just as f does above.
        Made m(Plasma(), Texture(256, 256), "0.5, 0.5, 0, 0");
        ASSERT_NE(m.instance, nullptr) << "without a palette text the default palette";
        veBitmap* expected = veBitmap_Create(1, 4, 4, vePixelFormat_8BitPal);
        ASSERT_EQ(ProcUtil_SetPalette(expected, nullptr), 1);
        EXPECT_EQ(PaletteOf(m.slot), PaletteOf(expected));
        veBitmap_Destroy(&expected);
    }
}

TEST_F(ProcPlasmaBump, AKeyedPlasmaNeverShowsItsKey)
{
    // The keys cover the lowest entry, a low one and a high one, as the procedure avoids them
    // differently: under the high key all pixels stay below it, while for a low key that value
    // alone is skipped.
    for (uint32_t key : {0u, 9u, 230u}) {
        veBitmap* texture = Texture(256, 256, vePixelFormat_8BitPal, 256, Stripes);
        ASSERT_EQ(veBitmap_SetColorKey(texture, 1, key, 0), 1);
        Made m(Plasma(), texture, "1, 3, f, f, pow, 255,255,255,255");
        ASSERT_NE(m.instance, nullptr);
        for (int i = 0; i < 6; ++i) {
            ASSERT_EQ(Plasma()->Animate(m.instance, 0.2f), 1);
            const std::vector<uint8_t> p = Pixels(m.slot);
            if (key > 200) {
                EXPECT_TRUE(std::all_of(p.begin(), p.end(), [&](uint8_t v) { return v < key; })) << key;
            } else {
                EXPECT_EQ(std::count(p.begin(), p.end(), static_cast<uint8_t>(key)), 0) << key;
            }
        }
    }
}

TEST_F(ProcPlasmaBump, PlasmaWritesOnlyItsRowsAndSurvivesAnySpeed)
{
    // One step moves a phase by up to 1e300 x 1000 = 1e303. A double still holds that, but no
    // integer type does, so converting it to an index without reducing it first would be
    // undefined. The stride of 300 leaves 44 padding bytes a row to check.
    Made m(Plasma(), Texture(256, 256, vePixelFormat_8BitPal, 300), "1e300, -1e300, f, t");
    ASSERT_NE(m.instance, nullptr);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(Plasma()->Animate(m.instance, 1000.0f), 1);
    EXPECT_TRUE(PaddingKept(m.slot));
    EXPECT_TRUE(std::isfinite(m.plasma()->colourOffset));
    for (double p : m.plasma()->layerPhases)
        EXPECT_TRUE(std::isfinite(p));
}

// Left half low, right half high: a step down towards -x at the seam.
uint8_t Terrace(int x, int)
{
    return x < 16 ? 40 : 200;
}

TEST_F(ProcPlasmaBump, AFlatTextureFacesUpAndASlopeTurnsItsNormals)
{
    {
        // The input is 24-bit, yet the slot ends up with an 8-bit texture, whose pixels are no
        // longer heights but indexes of normals. Entry 0 is the normal pointing straight up.
        Made m(Bump(), Texture(32, 24, vePixelFormat_24BitRGB, 32, [](int, int) { return uint8_t{120}; }), "");
        ASSERT_NE(m.instance, nullptr);
        EXPECT_EQ(m.slot->info.format, vePixelFormat_8BitPal);
        EXPECT_EQ(m.slot->preferredFormat, vePixelFormat_8BitPal);
        const std::vector<uint8_t> p = Pixels(m.slot);
        EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](uint8_t v) { return v == 0; })) << "every normal straight up";
        // The shading is in the palette, so a frame has to run before it is read.
        ASSERT_EQ(Bump()->Animate(m.instance, 0.0f), 1);
        const std::vector<uint32_t> palette = PaletteOf(m.slot);
        // The light stands at 45 degrees: a surface facing up is lit by
        // about 250 x cos 45.
        EXPECT_NEAR(static_cast<int>(palette[0] & 255), 185, 3);
        EXPECT_EQ(palette[0] >> 24, 255u);
    }
    // The text has no meaning for the relief, and any words are accepted.
    Made m(Bump(), Texture(32, 8, vePixelFormat_8BitPal, 40, Terrace), "cualquier cosa");
    ASSERT_NE(m.instance, nullptr);
    const std::vector<uint8_t> p = Pixels(m.slot);
    for (int y = 0; y < 8; ++y) {
        // At x = 15 the height is 40 and its right neighbour has 200; around x = 3 all heights are
        // equal, so the normal stays upright.
        EXPECT_NE(p[static_cast<size_t>(y * 40 + 15)], 0) << "the seam tilts";
        EXPECT_EQ(p[static_cast<size_t>(y * 40 + 3)], 0);
        EXPECT_EQ(p[static_cast<size_t>(y * 40 + 31)], p[static_cast<size_t>(y * 40 + 30)]) << "the last column repeats";
    }
    // Row 7 starts at 280 and row 6 at 240; only 32 of the 40 bytes are compared, which leaves out
    // the padding.
    EXPECT_TRUE(std::equal(p.begin() + 7 * 40, p.begin() + 7 * 40 + 32, p.begin() + 6 * 40)) << "the last row repeats";
    EXPECT_TRUE(PaddingKept(m.slot));
    // Half a turn of the light (63 steps of 0.05 radians) lights the seam,
    // which faces away from where it started; the flat part's grey hardly
    // changes, since the light keeps its height.
    ASSERT_EQ(Bump()->Animate(m.instance, 0.0f), 1);
    const std::vector<uint32_t> first = PaletteOf(m.slot);
    // The elapsed time passed is 0, so the light advances with each call and not with time. 63 x
    // 0.05 is 3.15, just past pi.
    for (int i = 0; i < 63; ++i)
        ASSERT_EQ(Bump()->Animate(m.instance, 0.0f), 1);
    const std::vector<uint32_t> later = PaletteOf(m.slot);
    // This byte is the palette entry the seam is drawn with, so following it through both palettes
    // shows how the seam's light changes.
    const uint8_t seam = p[15];
    EXPECT_EQ(first[seam] & 255, 0u);
    EXPECT_GT(later[seam] & 255, 150u);
    EXPECT_NEAR(static_cast<int>(first[0] & 255), static_cast<int>(later[0] & 255), 20);
}

TEST_F(ProcPlasmaBump, ThinTexturesAndNoTextureAreHandled)
{
    // Without a texture there are no heights to work from, so unlike the plasma the relief makes
    // none of its own.
    veBitmap* none = nullptr;
    EXPECT_EQ(Bump()->Create(&none, ""), nullptr);
    for (const auto& size : {std::pair{1, 5}, std::pair{5, 1}, std::pair{1, 1}}) {
        Made m(Bump(), Texture(size.first, size.second, vePixelFormat_8BitPal, size.first + 3, Stripes), "");
        ASSERT_NE(m.instance, nullptr) << size.first << "x" << size.second;
        const std::vector<uint8_t> p = Pixels(m.slot);
        for (size_t i = 0; i < p.size(); ++i) {
            // Picks the picture's bytes and skips the padding. For 5 x 1 the stride is 8, so bytes
            // 0 to 4 are checked here and 5 to 7 by PaddingKept.
            if (static_cast<int>(i % static_cast<size_t>(size.first + 3)) < size.first) {
                EXPECT_EQ(p[i], 0) << "no pixel has neighbours to be computed from";
            }
        }
        EXPECT_TRUE(PaddingKept(m.slot));
        ASSERT_EQ(Bump()->Animate(m.instance, 0.0f), 1);
    }
}

} // namespace
