/*
 * Runs the built-in Fire and Water procedures on the fixture's textures, checks their pixels and
 * inner fields, and then the table of all nine procedures. Add puts an instance on a texture
 * through the engine and returns its private data; Frame marks both textures as drawn and steps
 * the engine. Two global random sequences feed the effects, so they are reset before a run whose
 * result must repeat. Some Water tests call the descriptor directly, without an engine, to reach
 * sizes and null slots that the level does not have.
 */
#include "ProcTestSupport.h"

#include "Fx/Fx.h"
#include "Procedurals/ProcTypes.h"
#include "Procedurals/ProcUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using proctest::ErrorTrail;
using proctest::Pixels;
using proctest::ProcFixture;

namespace {

// Reads the bytes as 16-bit pixels, so it suits only two-byte formats such as the 565 that Water
// converts to. Copying with memcpy avoids reading the byte buffer through a pointer of another
// type.
std::vector<uint16_t> Pixels16(veBitmap* b)
{
    const std::vector<uint8_t> bytes = Pixels(b);
    std::vector<uint16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

using proctest::PaletteOf;

// The fixture with the built-in procedures and both sequences started over.
class ProcBuiltIn : public ProcFixture {
protected:
    // A null table selects the built-in procedures. Both random sequences get fixed starts, so the
    // outcome does not depend on which tests ran before.
    void SetUp() override
    {
        ProcFixture::SetUp();
        ProcEng_SetTypeTable(nullptr);
        ProcRandom = ProcRandomState{};
        Fx_SeedRandom(1234);
    }
    // The procedure's instance on the texture, made through the engine.
    void* Add(const char* procedure, const char* params, veBitmap* bitmap)
    {
        // The engine is made on first use and kept, so repeated calls in one test append instances
        // to it.
        if (!engine)
            engine = ProcEng_Create(world, nullptr);
        veWBitmapRecord* record = veWorld_FindBitmapRecord(world, bitmap);
        // The address of the record's own pointer is passed on, so the procedure works on the slot
        // the world uses.
        if (!record || !ProcEng_AddProcedure(engine, procedure, params, &record->bitmap, 1))
            return nullptr;
        // A new instance is appended at the end, so the last one is the one just added.
        return engine->instances[engine->instanceCount - 1].data;
    }
    // One frame in which every texture of the level was drawn.
    int Frame(float step = 0.02f)
    {
        proctest::NextRender(world);
        proctest::MarkDrawn(world, fire);
        proctest::MarkDrawn(world, water);
        return ProcEng_Animate(engine, step);
    }
};

using ProcFire = ProcBuiltIn;
using ProcWater = ProcBuiltIn;

// The first letter of the mode word decides, in either case: T and "tea" give 1, F gives 0, and
// the digits 0 and 2 stand for themselves. Commas, blanks, tabs and line ends all separate. The
// empty text and the short "T list 2 " both fall back to mode 0 and the default palette, so the T
// there has no effect.
TEST_F(ProcFire, TheModeWordAndThePaletteComeFromTheParameters)
{
    const struct {
        const char* params;
        int mode;
        const char* palette;  // what the bitmap's palette must equal
    } cases[] = {
        {"", 0, "pow, 400,280,200,530, 0.3,0.6,1.0,0.8"},
        {"T list 2 ", 0, "pow, 400,280,200,530, 0.3,0.6,1.0,0.8"},
        {"T, list, 2, 0,0,0,0, 255,0,0,255", 1, "list, 2, 0,0,0,0, 255,0,0,255"},
        {"tea\tpow 255 128 0 255", 1, "pow 255 128 0 255"},
        {"2, trig 100 100 100 100 1 1 1 1 0 0 0 0", 2, "trig 100 100 100 100 1 1 1 1 0 0 0 0"},
        {"F,\r\npow 255 255 255 255 2 2 2 2", 0, "pow 255 255 255 255 2 2 2 2"},
        {"0 pow 10 20 30 40", 0, "pow 10 20 30 40"},
    };
    for (const auto& c : cases) {
        FireInstance* f = static_cast<FireInstance*>(Add("fire", c.params, fire));
        ASSERT_NE(f, nullptr) << c.params;
        EXPECT_EQ(f->mode, c.mode) << c.params;
        veBitmap* expected = veBitmap_Create(1, 4, 4, vePixelFormat_8BitPal);
        const char* text = c.palette;
        // The expected palette is made by the shared palette reader from the palette part alone. A
        // match shows that Fire skipped the mode word and handed over the rest unchanged.
        ASSERT_EQ(ProcUtil_SetPalette(expected, &text), 1);
        EXPECT_EQ(PaletteOf(fire), PaletteOf(expected)) << c.params;
        veBitmap_Destroy(&expected);
    }
    EXPECT_EQ(fire->info.format, vePixelFormat_8BitPal);
    EXPECT_EQ(fire->info.hasColorKey, 1);
    // Index 255 is the transparent one, which is why the flames have to stay at 254 or below.
    EXPECT_EQ(fire->info.colorKey, 255u);
    EXPECT_EQ(fire->info.lastLevel, 0);
    EXPECT_EQ(fire->preferredFormat, vePixelFormat_4444ARGB);
}

// Refused are separators without any word, a pow with three numbers, a list of one entry, and a
// mode word followed only by blanks. None of them may leave a reference on the texture.
TEST_F(ProcFire, TextsWithoutAModeOrAPaletteAreRefused)
{
    const int before = fire->references;
    for (const char* params : {" , ,\t, , ,\r\n", "T, pow, 1, 2, 3", "F, list, 1, 0,0,0,0", "Fuego            "}) {
        ErrorTrail trail;
        EXPECT_EQ(Add("Fire", params, fire), nullptr) << params;
        EXPECT_TRUE(trail.Has("Procedimiento 'Fire' inv\xE1lido.")) << params;
        EXPECT_EQ(fire->references, before) << params;
    }
}

TEST_F(ProcFire, TheFlamesStayBelowTheKeyIndexAndChangeEveryFrame)
{
    for (const char* params : {"F, pow, 400,280,200,530, 0.3,0.6,1.0,0.8", "T, pow, 400,280,200,530, 0.3,0.6,1.0,0.8"}) {
        // A fresh engine for each mode puts the new instance at index 0 with its frame count at
        // zero, as the last check of the loop expects.
        ProcEng_Destroy(&engine);
        ProcRandom = ProcRandomState{};
        ASSERT_NE(Add("Fire", params, fire), nullptr);
        const std::vector<uint32_t> palette = PaletteOf(fire);
        std::vector<uint8_t> previous = Pixels(fire);
        size_t litAfterOne = 0;
        for (int frame = 1; frame <= 40; ++frame) {
            ASSERT_EQ(Frame(), 1);
            const std::vector<uint8_t> now = Pixels(fire);
            ASSERT_EQ(now.size(), 64u * 64u);
            EXPECT_NE(now, previous) << params << " frame " << frame;
            EXPECT_LE(*std::max_element(now.begin(), now.end()), 254) << params << " frame " << frame;
            // Counts the pixels that are not index 0, the cold background.
            const size_t lit = static_cast<size_t>(std::count_if(now.begin(), now.end(), [](uint8_t v) { return v; }));
            if (frame == 1) {
                litAfterOne = lit;
                // The texture's own picture is gone: only the bottom rows the
                // first hot points reached are lit.
                EXPECT_TRUE(std::all_of(now.begin(), now.begin() + 60 * 64, [](uint8_t v) { return v == 0; }))
                    << params;
            }
            if (frame == 40) {
                // Forty frames must light more pixels than one did, which fails if each frame
                // starts from a cold field.
                EXPECT_GT(lit, litAfterOne) << params << ": the heat carries over and rises";
            }
            previous = now;
        }
        EXPECT_EQ(PaletteOf(fire), palette) << "the palette stays";
        EXPECT_EQ(static_cast<FireInstance*>(engine->instances[0].data)->frames, 40);
    }
}

// The texture is not rebuilt between the runs, so the second begins on the first one's flames.
// Equal results therefore also show that old pixels do not feed the new fire.
TEST_F(ProcFire, TheSameSeedDrawsTheSameFlames)
{
    std::vector<uint8_t> runs[2];
    for (std::vector<uint8_t>& run : runs) {
        ProcEng_Destroy(&engine);
        ProcRandom = ProcRandomState{};
        ASSERT_NE(Add("Fire", "T, pow, 400,280,200,530, 0.3,0.6,1.0,0.8", fire), nullptr);
        for (int frame = 0; frame < 25; ++frame)
            ASSERT_EQ(Frame(), 1);
        run = Pixels(fire);
    }
    EXPECT_EQ(runs[0], runs[1]);
    // Proves that the flames drew from this sequence; otherwise the equality above would say
    // nothing about the seed.
    EXPECT_NE(ProcRandom.state, kProcRandomStart);
}

TEST_F(ProcFire, ALockedTextureFailsTheStep)
{
    ASSERT_NE(Add("Fire", nullptr, fire), nullptr);
    veBitmap* rec = nullptr;
    // While this read lock is held the step cannot write the picture and reports failure. The
    // frame after the unlock succeeds, so the failure leaves the instance usable.
    ASSERT_EQ(veBitmap_LockForRead(fire, 0, 0, &rec), 1);
    EXPECT_EQ(Frame(), 0);
    veBitmap_Unlock(rec, 0);
    EXPECT_EQ(Frame(), 1);
}

// 5-bit channel i shaded by table row k, as the shade table defines it.
int Shaded(int k, int i)
{
    // The constant is 1/14, so row 17 gives 14/14 and leaves a channel as it is. Row 15 gives
    // 16/14: a 20 becomes 22.86, cut to 22. Rows below that can exceed 31 and are held there, and
    // row 31 is black.
    const float factor = static_cast<float>(31 - k) * 0.0714285746f;
    return std::min(static_cast<int>(std::floor(static_cast<float>(i) * factor)), 31);
}

TEST_F(ProcWater, TheFirstFrameShowsTheBasePictureAlittleBrighter)
{
    WaterInstance* w = static_cast<WaterInstance*>(Add("Water", "", water));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(water->info.format, vePixelFormat_565RGB);
    EXPECT_EQ(water->info.hasColorKey, 0);
    const std::vector<uint16_t> base = Pixels16(water);
    ASSERT_EQ(base.size(), 32u * 32u);
    // The instance keeps its own copy of the picture, since the texture itself is overwritten by
    // each step.
    EXPECT_EQ(std::vector<uint16_t>(w->base, w->base + w->pixels), base);
    ASSERT_EQ(Frame(), 1);
    const std::vector<uint16_t> shown = Pixels16(water);
    for (size_t i = 0; i < base.size(); ++i) {
        // Green has six bits in this format. Shifting by 6 drops the lowest, so all three channels
        // run from 0 to 31 and share one table; the dropped bit comes back as zero.
        const int r = base[i] >> 11, g = (base[i] >> 6) & 31, b = base[i] & 31;
        const uint16_t expected = static_cast<uint16_t>(Shaded(15, r) << 11 | Shaded(15, g) << 6 | Shaded(15, b));
        ASSERT_EQ(shown[i], expected) << "pixel " << i;
    }
    EXPECT_EQ(Shaded(17, 20), 20);
    EXPECT_EQ(Shaded(31, 31), 0);
}

TEST_F(ProcWater, StonesFallEveryEightTenthsOfVisibleTime)
{
    WaterInstance* w = static_cast<WaterInstance*>(Add("Water", "", water));
    ASSERT_NE(w, nullptr);
    const std::vector<uint16_t> base = Pixels16(water);
    for (int frame = 0; frame < 100; ++frame) {
        proctest::NextRender(world);
        // No texture is marked as drawn, so these ten seconds must not count towards the next
        // stones.
        ASSERT_EQ(ProcEng_Animate(engine, 0.1f), 1);
    }
    EXPECT_EQ(w->dropTimer, 0.0f) << "a texture never drawn is not animated";
    EXPECT_EQ(Pixels16(water), base);

    // Three steps make 0.75 s, still short of 0.8. The fourth reaches 1.0 s, drops the stones and
    // sets the timer to zero, without carrying the extra 0.2 s over.
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_EQ(Frame(0.25f), 1);
    EXPECT_EQ(std::count(w->fields[0], w->fields[0] + w->pixels, 0) +
                  std::count(w->fields[1], w->fields[1] + w->pixels, 0),
              2 * w->pixels)
        << "no stone before 0.8 s";
    ASSERT_EQ(Frame(0.25f), 1);
    EXPECT_EQ(w->dropTimer, 0.0f);
    // The stones went into the field this step read and showed.
    const int16_t* shown = w->fields[w->current];
    int first = -1, last = -1, stones = 0;
    // Stones are the cells at exactly 255. The scan goes row by row, so first and last give the
    // top and bottom rows reached, but only their own columns.
    for (int i = 0; i < w->pixels; ++i)
        if (shown[i] == 255) {
            ++stones;
            if (first < 0)
                first = i;
            last = i;
        }
    EXPECT_GE(stones, 64);
    EXPECT_LE(stones, 128);
    EXPECT_GE(first / 32, 1);
    EXPECT_GE(first % 32, 1);
    // With a side of 32 the highest row or column allowed is 28, and the lowest is 1, so these
    // cells keep clear of the border.
    EXPECT_LE(last / 32, 32 - 4);
    EXPECT_LE(last % 32, 32 - 4);
    EXPECT_NE(Pixels16(water), base);
}

TEST_F(ProcWater, WavesWrapAroundTheEdgesAndLoseASixteenth)
{
    WaterInstance* w = static_cast<WaterInstance*>(Add("Water", "", water));
    ASSERT_NE(w, nullptr);
    // Both pointers are taken before the step, because the step swaps the roles of the two fields
    // and changes current.
    int16_t* source = w->fields[1 - w->current];
    int16_t* target = w->fields[w->current];
    source[5 * 32 + 0] = 100;
    source[0] = 64;
    // A step of zero seconds moves the waves but not the drop timer, so no stone disturbs the
    // numbers.
    ASSERT_EQ(Frame(0.0f), 1);
    // Half of 100 is 50, and a sixteenth of that, 50 >> 4 = 3, is taken off: 47. The corner's 64
    // gives 32 - 2 = 30 in the same way.
    EXPECT_EQ(target[5 * 32 + 31], 47) << "left of the first column is the last: (100 >> 1), less a sixteenth";
    EXPECT_EQ(target[5 * 32 + 1], 47);
    EXPECT_EQ(target[4 * 32 + 0], 47);
    EXPECT_EQ(target[6 * 32 + 0], 47);
    // The raised cell takes its new height from its neighbours, which were flat, so it falls to
    // zero at once.
    EXPECT_EQ(target[5 * 32 + 0], 0);
    EXPECT_EQ(target[31 * 32 + 0], 30) << "above the first row is the last";
    EXPECT_EQ(target[0 * 32 + 31], 30);
}

TEST_F(ProcWater, ExtremeHeightsStayInsideThePicture)
{
    WaterInstance* w = static_cast<WaterInstance*>(Add("Water", "", water));
    ASSERT_NE(w, nullptr);
    // Neighbouring cells take opposite ends of the 16-bit range, giving the steepest slopes the
    // fields can hold. Shade rows and shifted pixel positions derived from them must still fall
    // inside their tables.
    for (int i = 0; i < w->pixels; ++i) {
        w->fields[0][i] = static_cast<int16_t>(i & 1 ? 32767 : -32768);
        w->fields[1][i] = static_cast<int16_t>(i & 2 ? -32768 : 32767);
    }
    for (int frame = 0; frame < 5; ++frame)
        ASSERT_EQ(Frame(0.5f), 1);
}

TEST_F(ProcWater, TexturesTooSmallOrMissingAreRefused)
{
    veBitmap* small = veBitmap_Create(1, 8, 16, vePixelFormat_24BitRGB);
    veBitmap* slot = small;
    EXPECT_EQ(ProcWater_GetDescriptor()->Create(&slot, ""), nullptr);
    // The one reference is the test's own; a refused create must not keep another.
    EXPECT_EQ(small->references, 1);
    veBitmap_Destroy(&small);
    veBitmap* none = nullptr;
    EXPECT_EQ(ProcWater_GetDescriptor()->Create(&none, ""), nullptr);
    EXPECT_EQ(ProcWater_GetDescriptor()->Create(nullptr, ""), nullptr);

    // A side that is no power of two wraps by remainder.
    veBitmap* odd = veBitmap_Create(1, 24, 20, vePixelFormat_24BitRGB);
    slot = odd;
    void* instance = ProcWater_GetDescriptor()->Create(&slot, "");
    ASSERT_NE(instance, nullptr);
    WaterInstance* w = static_cast<WaterInstance*>(instance);
    // Scatters heights from -1000 to 999 over the field, so waves reach the edges from the first
    // step.
    for (int i = 0; i < w->pixels; ++i)
        w->fields[1][i] = static_cast<int16_t>((i * 7919) % 2000 - 1000);
    // Twenty steps of 0.1 s pass the 0.8 s mark twice, so stones also fall on the uneven sides.
    for (int frame = 0; frame < 20; ++frame)
        ASSERT_EQ(ProcWater_GetDescriptor()->Animate(instance, 0.1f), 1);
    ProcWater_GetDescriptor()->Destroy(instance);
    EXPECT_EQ(odd->references, 1);
    veBitmap_Destroy(&odd);
}

TEST_F(ProcWater, TheSameSeedRipplesTheSameWay)
{
    std::vector<uint16_t> runs[2];
    for (std::vector<uint16_t>& run : runs) {
        ProcEng_Destroy(&engine);
        // The level is rebuilt for each run because Water takes the texture's current picture as
        // its base. Without this the second run would start from the ripples the first one left.
        veWorld_Free(&world);
        world = worldtest::Build(datakit::Proc_TextureLevel());
        fire = veWorld_FindBitmap(world, "FUEGO");
        water = veWorld_FindBitmap(world, "AGUA");
        Fx_SeedRandom(99);
        ASSERT_NE(Add("Water", "", water), nullptr);
        for (int frame = 0; frame < 40; ++frame)
            ASSERT_EQ(Frame(0.1f), 1);
        run = Pixels16(water);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

} // namespace

namespace {

using ProcTypes = ProcBuiltIn;

// The order is checked by index, so inserting or moving a type in the table fails here.
TEST_F(ProcTypes, TheNineProceduresAreKnownInTheirTypeOrder)
{
    engine = ProcEng_Create(world, nullptr);
    ASSERT_NE(engine, nullptr);
    const char* names[] = {"Smoke", "Fire", "Plasma", "BumpMap", "Particles", "Water", "ElectricFx", "SetFormat", "Animar"};
    ASSERT_EQ(engine->typeCount, 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ(engine->types[i].descriptor->name, names[i]) << i;
    ProcEng_Destroy(&engine);

    // A level's file names them in any case; a texture a procedure cannot
    // take stops the load with its reason in the log.
    ASSERT_NE(Read("procedurals\n{\n"
                   "wbm: FUEGO smoke(Smoke_PalOrange, 64)\n"
                   "wbn: AGUA ELECTRICFX(Fx_PalBlue, Fx_Spark, 10, 10)\n"
                   "}\n"),
              nullptr);
    ASSERT_EQ(engine->instanceCount, 2);
    EXPECT_STREQ(engine->instances[0].descriptor->name, "Smoke");
    EXPECT_STREQ(engine->instances[1].descriptor->name, "ElectricFx");
    EXPECT_EQ(engine->instances[1].active, 0);
    ASSERT_EQ(Frame(), 1);
    ProcEng_Destroy(&engine);

    ErrorTrail trail;
    // The fire texture is 64 x 64, too small for Plasma. The log must hold both the procedure's
    // own reason and the engine's line about the refusal.
    EXPECT_EQ(Read("procedurals\n{\nwbm: FUEGO Plasma\n}\n"), nullptr);
    EXPECT_TRUE(trail.Has("Debe ser de un tama\xF1o de 256 x 256"));
    EXPECT_TRUE(trail.Has("Procedimiento 'Plasma' inv\xE1lido."));
    ASSERT_EQ(proctest::CriticalErrors().size(), 1u);
    EXPECT_NE(proctest::CriticalErrors()[0].find("No se ha podido a\xF1" "adir el procedimiento 'Plasma'"),
              std::string::npos);
}

} // namespace
