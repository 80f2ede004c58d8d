// The smoke and the electric effects: their parameter texts, their
// three-key palettes, and what a step writes.
#include "ProcTestSupport.h"

#include "Fx/Fx.h"
#include "Procedurals/ProcTypes.h"

#include <algorithm>
#include <string>

using proctest::Argb;
using proctest::ErrorTrail;
using proctest::PaddingKept;
using proctest::PaletteOf;
using proctest::Pixels;
using proctest::Texture;

namespace {

// Exercises the smoke and electric procedures side by side, since both read a palette name first,
// build their colours the same way and write an 8-bit texture step by step. Made creates an
// instance from a descriptor and frees it with its texture; tests that treat both alike use it
// with void, others name the instance type to reach particles, effects and work buffers. Parameter
// texts are checked through the fields they set, and steps through the pixels or buffers they
// change. The shared Fx generator is seeded before each test, as both effects draw from it.
const ProcDescriptor* Smoke() { return ProcSmoke_GetDescriptor(); }
const ProcDescriptor* Electric() { return ElectricFx_GetDescriptor(); }

// A procedure's instance on a texture of its own; the texture goes with it.
template <typename Instance>
struct Made {
    veBitmap* slot = nullptr;
    Instance* instance = nullptr;
    const ProcDescriptor* d = nullptr;
    Made(const ProcDescriptor* descriptor, veBitmap* texture, const char* params) : slot(texture), d(descriptor)
    {
        const bool made = slot == nullptr;
        // Create returns an untyped pointer, so Instance has to match the descriptor; with void
        // the cast changes nothing and either descriptor fits.
        instance = static_cast<Instance*>(d->Create(&slot, params));
        // A texture the procedure made is the instance's alone: the engine
        // holds one more, as this does.
        if (made && slot)
            veBitmap_AddReference(slot);
    }
    ~Made()
    {
        // The instance is released before the slot's reference, so its texture still exists while
        // Destroy runs.
        if (instance)
            d->Destroy(instance);
        if (slot)
            veBitmap_Destroy(&slot);
    }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
};

class ProcSmokeElectric : public ::testing::Test {
protected:
    void SetUp() override { Fx_SeedRandom(77); }
};

TEST_F(ProcSmokeElectric, SmokeReadsUpToEightWordsAndKeepsItsSourceInside)
{
    // The words are the palette, count, source x, y and depth, speed, vertical spread and depth
    // spread; missing ones keep their defaults. Plus signs, commas, tabs, line ends and spaces all
    // separate, while a minus belongs to its number. Values are held in range: on a 128-pixel
    // texture x = 500 becomes 127 and y = -3 becomes 0, and counts of 5000 and -4 become 1024 and
    // 0. An unknown palette name gives palette 0.
    const struct {
        const char* params;
        int palette, count;
        float x, y, depth, speed, vertical, spread;
    } cases[] = {
        {"", 0, 128, 6, 64, 25, 4, 5, 1},
        {"Smoke_PalBlue", 3, 128, 6, 64, 25, 4, 5, 1},
        {"smoke_palfire+10,500\t-3\r\n7 2.5 0.5 3 extra words", 1, 10, 127, 0, 7, 2.5f, 0.5f, 3},
        {"Humo 5000", 0, 1024, 6, 64, 25, 4, 5, 1},
        {"Smoke_PalOrange -4", 2, 0, 6, 64, 25, 4, 5, 1},
    };
    for (const auto& c : cases) {
        Made<SmokeInstance> m(Smoke(), Texture(128, 128), c.params);
        ASSERT_NE(m.instance, nullptr) << c.params;
        const SmokeInstance& s = *m.instance;
        EXPECT_EQ(s.palette, c.palette) << c.params;
        EXPECT_EQ(s.count, c.count) << c.params;
        EXPECT_EQ(s.sourceX, c.x) << c.params;
        EXPECT_EQ(s.sourceY, c.y) << c.params;
        EXPECT_EQ(s.sourceDepth, c.depth) << c.params;
        EXPECT_EQ(s.speed, c.speed) << c.params;
        EXPECT_EQ(s.verticalSpread, c.vertical) << c.params;
        EXPECT_EQ(s.depthSpread, c.spread) << c.params;
    }
}

TEST_F(ProcSmokeElectric, TheKeyPalettesRiseToTheirKeysInEighths)
{
    for (const ProcDescriptor* d : {Smoke(), Electric()}) {
        // The two procedures know the same palettes under different prefixes.
        const bool smoke = d == Smoke();
        {
            Made<void> m(d, Texture(64, 64), smoke ? "Smoke_PalSlime" : "Fx_PalSlime");
            ASSERT_NE(m.instance, nullptr);
            const std::vector<uint32_t> p = PaletteOf(m.slot);
            EXPECT_EQ(p[0], Argb(0, 0, 0, 0));
            EXPECT_EQ(p[30], Argb(255, 0, 240, 0));
            EXPECT_EQ(p[180], Argb(255, 255, 255, 166));
            // The last key holds from 181 on. Entry 255 is left out, because the electric effect
            // uses it as its colour key.
            for (int i = 181; i < 255; ++i)
                EXPECT_EQ(p[static_cast<size_t>(i)], Argb(255, 255, 255, 200)) << i;
        }
        Made<void> m(d, Texture(64, 64), smoke ? "Smoke_PalBlue" : "Fx_PalBlue");
        ASSERT_NE(m.instance, nullptr);
        const std::vector<uint32_t> p = PaletteOf(m.slot);
        EXPECT_EQ(p[30], Argb(255, 40, 40, 240));
        for (int i = 100; i < 255; ++i)
            EXPECT_EQ(p[static_cast<size_t>(i)], Argb(255, 255, 255, 255)) << i;
    }
}

TEST_F(ProcSmokeElectric, SmokeRisesFromItsSourceAndWithoutParticlesOnlyFades)
{
    // The source lies at (20, 100), close to the left edge and low down, which leaves room for the
    // drift and the rise.
    Made<SmokeInstance> m(Smoke(), nullptr, "Smoke_PalFire 256 20 100 25 4 5 1");
    ASSERT_NE(m.instance, nullptr);
    ASSERT_NE(m.slot, nullptr) << "a 128 x 128 texture of its own";
    EXPECT_EQ(veBitmap_GetWidth(m.slot), 128);
    EXPECT_EQ(m.slot->info.format, vePixelFormat_8BitPal);
    EXPECT_EQ(m.slot->info.hasColorKey, 0);
    EXPECT_EQ(m.slot->preferredFormat, vePixelFormat_4444ARGB);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(Smoke()->Animate(m.instance, 0.02f), 1);
    const std::vector<uint8_t> lit = Pixels(m.slot);
    // The smoke drifts right of its source and rises above it.
    double total = 0, sumX = 0, sumY = 0;
    // Computes the centre of brightness: each pixel's position weighted by its value. Rows count
    // downwards, so smoke that rises has a mean y below 100.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const double v = lit[static_cast<size_t>(y * 128 + x)];
            total += v;
            sumX += v * x;
            sumY += v * y;
        }
    ASSERT_GT(total, 0.0);
    EXPECT_GT(sumX / total, 20.0);
    EXPECT_LT(sumY / total, 100.0);

    // With the count at 0 no particle is plotted any more, so the smoothing is the only thing left
    // that changes the picture.
    m.instance->count = 0;
    std::vector<uint8_t> previous = lit;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(Smoke()->Animate(m.instance, 0.02f), 1);
        const std::vector<uint8_t> now = Pixels(m.slot);
        int sumNow = 0, sumBefore = 0;
        for (size_t k = 0; k < now.size(); ++k) {
            sumNow += now[k];
            sumBefore += previous[k];
        }
        // The comparison is strict, so the picture has to keep some light through all ten steps; a
        // black one would repeat the sum 0.
        EXPECT_LT(sumNow, sumBefore) << "the smoothing rounds down";
        previous = now;
    }
}

TEST_F(ProcSmokeElectric, ASlowSmokeParticleIsEmittedAgainAndNotPlotted)
{
    // The count of 1 leaves a single particle, so the number of plotted points says exactly what
    // happened to it.
    Made<SmokeInstance> m(Smoke(), Texture(64, 64), "Smoke_PalSlime 1 6 32");
    ASSERT_NE(m.instance, nullptr);
    SmokeParticle& p = m.instance->particles[0];
    // Speeds and positions are fixed point with 16 fraction bits. 4095 is just under a sixteenth
    // of a pixel a step, and the particle sits at (32, 32), so it is its slowness and not an edge
    // that gets it emitted again.
    p = SmokeParticle{4095, 0, 0, 32 << 16, 32 << 16, 100 << 16};
    ASSERT_EQ(Smoke()->Animate(m.instance, 0.0f), 1);
    EXPECT_EQ(std::count_if(m.instance->depth, m.instance->depth + 64 * 64, [](int32_t d) { return d != 0; }), 0);
    // The source's speed of 4 is 262144 in fixed point, and the random part can take off no more
    // than 65534, so at least 196610 remains.
    EXPECT_GE(p.speedX, 4 * 65536 - 2 * 32767) << "emitted with the source's speed";
    ASSERT_EQ(Smoke()->Animate(m.instance, 0.0f), 1);
    EXPECT_EQ(std::count_if(m.instance->depth, m.instance->depth + 64 * 64, [](int32_t d) { return d != 0; }), 1)
        << "it moves and is plotted in the next step";
}

// Spreads far beyond what fixed point holds give the largest speeds, drawn
// either way as any spread is: none is the one value without a negation.
TEST_F(ProcSmokeElectric, HugeSpreadsGiveTheLargestSpeedsBothWays)
{
    // All 1024 particles are in use, so that both directions are sure to turn up among the draws.
    Made<SmokeInstance> m(Smoke(), Texture(64, 64), "Smoke_PalSlime 1024 6 32 25 4 -1e30 -1e30");
    ASSERT_NE(m.instance, nullptr);
    int up = 0, down = 0;
    for (const SmokeParticle& p : m.instance->particles) {
        // INT32_MIN has no positive counterpart in 32 bits, so negating it would overflow.
        ASSERT_GT(p.speedY, INT32_MIN);
        ASSERT_GT(p.speedZ, INT32_MIN);
        up += p.speedY < 0;
        down += p.speedY > 0;
    }
    EXPECT_GT(up, 0);
    EXPECT_GT(down, 0);
}

TEST_F(ProcSmokeElectric, StepsWriteOnlyTheTexturesRowsWhateverItsStrideAndSize)
{
    // The sizes mix powers of two with others, single rows and columns, and strides with and
    // without padding.
    const struct {
        int w, h, stride;
    } sizes[] = {{64, 64, 80}, {100, 37, 101}, {1, 1, 4}, {3, 2, 3}, {7, 1, 9}, {1, 9, 1}};
    for (const auto& z : sizes) {
        for (const ProcDescriptor* d : {Smoke(), Electric()}) {
            // Both texts aim at the borders: the smoke starts in a corner with wide spreads, and
            // the electric line runs from outside the texture to far beyond it. The pieces of the
            // second text are joined by the compiler, so the space at the end of each keeps the
            // words apart.
            const char* params = d == Smoke() ? "Smoke_PalSlime 1024 0 0 0 1 30 30" : "Fx_PalFire Fx_Spark 1 1 "
                                                                                     "Fx_Line -5 -5 300 200 "
                                                                                     "Fx_EnergySpin 2 2";
            Made<void> m(d, Texture(z.w, z.h, vePixelFormat_8BitPal, z.stride), params);
            ASSERT_NE(m.instance, nullptr) << z.w << "x" << z.h;
            for (int i = 0; i < 30; ++i)
                ASSERT_EQ(d->Animate(m.instance, 0.05f), 1);
            EXPECT_TRUE(PaddingKept(m.slot)) << d->name << " " << z.w << "x" << z.h << " stride " << z.stride;
        }
    }
}

TEST_F(ProcSmokeElectric, ElectricReadsItsPaletteAndEffectsAndRefusesWhatItCannotDraw)
{
    {
        // An empty text gives one energy spin in the middle, (128 - 1) / 2 = 63.
        Made<ElectricFxInstance> m(Electric(), Texture(128, 128), "");
        ASSERT_NE(m.instance, nullptr);
        EXPECT_EQ(m.instance->palette, 0);
        ASSERT_EQ(m.instance->effectCount, 1);
        EXPECT_EQ(m.instance->effects[0].kind, ElectricKind_EnergySpin);
        EXPECT_EQ(m.instance->effects[0].x[0], 63);
        EXPECT_EQ(m.instance->effects[0].y[0], 63);
        // Create already runs one step, so the angle has moved before the first Animate.
        EXPECT_FLOAT_EQ(m.instance->effects[0].angle, 0.2f) << "the step inside the creation";
        EXPECT_EQ(m.slot->info.hasColorKey, 1);
        EXPECT_EQ(m.slot->info.colorKey, 255u);
    }
    {
        // A text with just a palette name is not empty, so no default effect is added. The texture
        // starts filled with 9 to show that the procedure clears it.
        Made<ElectricFxInstance> m(Electric(), Texture(64, 64, vePixelFormat_8BitPal, 64, [](int, int) { return uint8_t{9}; }),
                                   "Fx_PalBlue");
        ASSERT_NE(m.instance, nullptr);
        EXPECT_EQ(m.instance->palette, 3);
        EXPECT_EQ(m.instance->effectCount, 0);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(Electric()->Animate(m.instance, 0.1f), 1);
        const std::vector<uint8_t> p = Pixels(m.slot);
        EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](uint8_t v) { return v == 0; })) << "cleared once, stays so";
    }
    {
        // The first word is taken as the palette whatever it says. Repeated separators count as
        // one, and effect names are read without regard to case.
        Made<ElectricFxInstance> m(Electric(), Texture(64, 64), "Rayos,,fx_spark 5 6  FX_LINESPIN 1 2");
        ASSERT_NE(m.instance, nullptr);
        EXPECT_EQ(m.instance->palette, 0) << "a misspelt palette";
        ASSERT_EQ(m.instance->effectCount, 2);
        EXPECT_EQ(m.instance->effects[0].kind, ElectricKind_Spark);
        EXPECT_EQ(m.instance->effects[1].kind, ElectricKind_LineSpin);
    }
    std::string many = "Fx_PalOrange";
    // 130 effects go two past the limit. The final word is no effect name and would make the
    // creation fail if it were still read.
    for (int i = 0; i < 130; ++i)
        many += ", Fx_LineSpin, " + std::to_string(i) + ", 1";
    many += ", nada";
    Made<ElectricFxInstance> full(Electric(), Texture(32, 32), many.c_str());
    ASSERT_NE(full.instance, nullptr);
    EXPECT_EQ(full.instance->effectCount, 128) << "words after the 128th effect are ignored";

    // In the first text Fx_Spark is used up as the palette name, so 10 is read as an effect. In
    // the second the line has three of its four numbers. In the third the line feed does not
    // separate words here, unlike in the smoke's text, and stays part of the name. The literal is
    // split after \xE9 because the c that follows is a hex digit and would extend the escape.
    const struct {
        const char* params;
        const char* entry;
    } refused[] = {
        {"Fx_Spark, 10, 10", "'10'"},
        {"Fx_PalFire, Fx_Line, 0, 0, 127", " [ERROR_SEC 2] Creando efecto el\xE9" "ctrico.\n"},
        {"Fx_PalFire,\nFx_Spark, 3, 3", "'\nFx_Spark'"},
    };
    for (const auto& r : refused) {
        veBitmap* texture = Texture(32, 32);
        // The count is taken before Create, so that the check after the refusal compares against
        // the texture's own starting value.
        const int refs = texture->references;
        veBitmap* slot = texture;
        ErrorTrail trail;
        EXPECT_EQ(Electric()->Create(&slot, r.params), nullptr) << r.params;
        EXPECT_TRUE(trail.Has(r.entry)) << r.params;
        EXPECT_EQ(texture->references, refs);
        veBitmap_Destroy(&texture);
    }
}

TEST_F(ProcSmokeElectric, ALinePieceStoresItsStartNotItsEndAndWrapsThroughTheMasks)
{
    Made<ElectricFxInstance> m(Electric(), Texture(128, 128), "Fx_PalSlime");
    ASSERT_NE(m.instance, nullptr);
    ElectricFxInstance* fx = m.instance;
    // Clearing the buffer makes the counts below depend on the lines drawn here alone.
    std::fill(fx->bolts, fx->bolts + fx->pixels, uint8_t{0});
    // On a 128 x 128 texture coordinates are masked with 127: row 130 becomes 2 and column -1
    // becomes 127. The line covers x = -1, 0, 1 and 2, four pixels, and stops before 3.
    ElectricFx_Line(fx, -1, 130, 3, 130, 9);
    EXPECT_EQ(fx->bolts[2 * 128 + 127], 9);
    EXPECT_EQ(fx->bolts[2 * 128 + 0], 9);
    EXPECT_EQ(fx->bolts[2 * 128 + 2], 9);
    EXPECT_EQ(fx->bolts[2 * 128 + 3], 0) << "the end pixel is the next piece's start";
    EXPECT_EQ(std::count(fx->bolts, fx->bolts + fx->pixels, 9), 4);
    // A line without length has only an end pixel, so nothing is stored.
    ElectricFx_Line(fx, 50, 50, 50, 50, 7);
    EXPECT_EQ(std::count(fx->bolts, fx->bolts + fx->pixels, 7), 0);
    // The line spans 3 columns and 10 rows, so it steps along y and stores rows 10 to 19.
    ElectricFx_Line(fx, 10, 10, 13, 20, 5);
    EXPECT_EQ(std::count(fx->bolts, fx->bolts + fx->pixels, 5), 10) << "one pixel a row along the long axis";

    // Bolts far outside the texture still land inside it, and quickly.
    Made<ElectricFxInstance> far(Electric(), Texture(20, 12), "Fx_PalSlime Fx_Line -2000000000 5 2000000000 -7");
    ASSERT_NE(far.instance, nullptr);
    // Coordinates are limited when the text is read. Left as given, the ends would lie 4000000000
    // apart, more than a 32-bit int can hold and far too many pixels to walk in a step.
    EXPECT_EQ(far.instance->effects[0].x[0], -32768);
    ASSERT_EQ(Electric()->Animate(far.instance, 0.1f), 1);
}

TEST_F(ProcSmokeElectric, TheSameSeedStrikesTheSameBolts)
{
    std::vector<uint8_t> runs[2];
    for (std::vector<uint8_t>& run : runs) {
        // Seeding has to come before the creation, since the first step already runs inside it;
        // the seed set by the fixture would serve the first run only.
        Fx_SeedRandom(5);
        Made<void> m(Electric(), Texture(64, 64), "Fx_PalFire Fx_Line 2 2 60 60 Fx_Spark 32 32 Fx_EnergySpin 40 20");
        ASSERT_NE(m.instance, nullptr);
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(Electric()->Animate(m.instance, 0.05f), 1);
        run = Pixels(m.slot);
    }
    EXPECT_EQ(runs[0], runs[1]);
    // Two black pictures would be equal as well, so this makes sure that bolts were really drawn.
    EXPECT_GT(std::count_if(runs[0].begin(), runs[0].end(), [](uint8_t v) { return v > 0; }), 100);
}

} // namespace
