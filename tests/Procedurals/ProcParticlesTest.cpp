// The particle system procedure: its parameter text, its palettes, and how
// particles are born, age, move and are drawn.
#include "ProcTestSupport.h"

#include "Procedurals/ProcTypes.h"

#include <algorithm>
#include <cmath>
#include <string>

using proctest::Argb;
using proctest::ErrorTrail;
using proctest::PaddingKept;
using proctest::PaletteOf;
using proctest::Pixels;
using proctest::Texture;

namespace {

// Drives the particle procedure through its descriptor and reads the instance, pixels and palette
// it leaves behind. A test builds a parameter text, with Emitter supplying the per-emitter tail,
// hands it to Made together with a texture or null, calls Animate with chosen time steps and then
// inspects the particle records. Made owns the instance and one texture reference, so both go at
// the end of the scope. The random state is shared by the procedure and reset before each test,
// which keeps births repeatable whatever ran earlier.
const ProcDescriptor* Particles() { return ProcParticles_GetDescriptor(); }

struct Made {
    veBitmap* slot = nullptr;
    ParticlesInstance* p = nullptr;
    Made(veBitmap* texture, const char* params) : slot(texture)
    {
        // Noted before Create, because Create fills in the slot. A texture made there gets one
        // more reference, which balances the release in the destructor; a texture passed in
        // already brings the caller's.
        const bool made = slot == nullptr;
        p = static_cast<ParticlesInstance*>(Particles()->Create(&slot, params));
        if (made && slot)
            veBitmap_AddReference(slot);
    }
    ~Made()
    {
        // The instance goes first, while the reference held here still keeps the texture alive.
        // Either pointer may be null after a refused creation.
        if (p)
            Particles()->Destroy(p);
        if (slot)
            veBitmap_Destroy(&slot);
    }
    // A copy would destroy the same instance and release the same reference twice.
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
};

// One emitter's 19 words.
std::string Emitter(const char* position, const char* velocity, const char* stepInterval, const char* rest)
{
    // Position and velocity carry three numbers each, then come the step interval and a fixed 0,
    // so rest has to bring eleven: 3 + 3 + 1 + 1 + 11 = 19.
    return std::string(position) + ", " + velocity + ", " + stepInterval + ", 0, " + rest;
}

class ProcParticles : public ::testing::Test {
protected:
    void SetUp() override { ProcRandom = ProcRandomState{}; }
};

TEST_F(ProcParticles, AnEmptyTextIsTheDefaultSteamFromTheTopEdge)
{
    ErrorTrail trail;
    Made m(nullptr, "");
    ASSERT_NE(m.p, nullptr);
    EXPECT_TRUE(trail.Has("Sin par\xE1metros, usando datos por defecto."));
    const ParticlesInstance& p = *m.p;
    EXPECT_EQ(p.width, 256);
    EXPECT_EQ(p.depth, 256);
    EXPECT_EQ(p.maximum, 50);
    EXPECT_EQ(p.emitterCount, 1);
    EXPECT_EQ(p.shades, 1);
    EXPECT_EQ(p.steps, 256);
    EXPECT_EQ(p.smoothingPasses, 2);
    EXPECT_EQ(p.smoothingKind, 1);
    EXPECT_EQ(p.wrap, 0);
    EXPECT_EQ(p.swirl, 0);
    EXPECT_EQ(p.attractor, 0);
    const ParticleEmitter& e = p.emitters[0];
    // Positions in the text are fractions of the texture, but the instance holds them in pixels:
    // half of 256 is 128.
    EXPECT_EQ(e.particle.position[0], 128.0f);
    EXPECT_EQ(e.particle.position[1], 0.0f);
    EXPECT_EQ(e.particle.velocity[1], 64.0f);
    EXPECT_EQ(e.particle.step, 255);
    EXPECT_FLOAT_EQ(e.emissionInterval, 0.02f);
    EXPECT_FLOAT_EQ(e.emissionTimer, 0.02f);
    EXPECT_EQ(e.shadeSpread, 99);
    // Steam: grey and its own alpha, brightest for the youngest.
    const std::vector<uint32_t> palette = PaletteOf(m.slot);
    EXPECT_EQ(palette[255], Argb(255, 255, 255, 255));
    EXPECT_EQ(palette[0], Argb(0, 0, 0, 0));
    // The ramp is not straight, which would give about 64 here. 127 fits a square root: 255 x
    // sqrt(64 / 255) is 127.7, cut to 127.
    EXPECT_EQ(palette[64], Argb(127, 127, 127, 127));

    // The first frame emits at once; the particles stay below the maximum.
    ASSERT_EQ(Particles()->Animate(m.p, 0.01f), 1);
    EXPECT_EQ(m.p->live, 1);
    // The frames add up to 3.0, time for 150 births at one per 0.02, so it is the maximum that
    // holds the count at 50.
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(Particles()->Animate(m.p, 0.05f), 1);
    EXPECT_EQ(m.p->live, 50);
    const std::vector<uint8_t> px = Pixels(m.slot);
    // Fifty particles of a single pixel could light no more than 50, so this also needs the
    // crosses or the smoothing to spread them.
    EXPECT_GT(std::count_if(px.begin(), px.end(), [](uint8_t v) { return v != 0; }), 100);
}

TEST_F(ProcParticles, OilSharesThePaletteBetweenSixteenShadesAndSixteenSteps)
{
    // The leading words are the maximum, the emitter count and the kind; the last three before the
    // emitter are the edge rule, the swirl switch and the attractor switch.
    const std::string text = "10, 1, oil, 0, 1, bounce, f, f, " + Emitter("0.5,0.5,0.5", "0,0,0", "1", "0,0,0, 0,0,0, 0, 0, 0, 1, 0");
    Made m(Texture(32, 32), text.c_str());
    ASSERT_NE(m.p, nullptr);
    EXPECT_EQ(m.p->shades, 16);
    EXPECT_EQ(m.p->steps, 16);
    EXPECT_EQ(m.p->wrap, 0);
    const std::vector<uint32_t> palette = PaletteOf(m.slot);
    // Entry shade + 16 x step: shade 15 is blue, shade 0 yellow-white.
    EXPECT_EQ(palette[15 + 16 * 15], Argb(255, 0, 0, 255));
    EXPECT_EQ(palette[0 + 16 * 15], Argb(255, 255, 255, 0));
    // Entry 5 is shade 5 at step 0. Its blue is 5 x 17 = 85 and its red and green 255 - 85 = 170,
    // so the colour stays and only alpha drops to 0.
    EXPECT_EQ(palette[5], Argb(0, 170, 170, 85)) << "the oldest step is transparent";
}

TEST_F(ProcParticles, MissingWordsAndUnknownEdgesAreRefused)
{
    // The flag tells a text that ends too early from one refused for a word it does contain: an
    // unknown edge name, or a custom kind with 0 shades. The last case has no emitters but still
    // stops one number short of the swirl's axis.
    const struct {
        const char* params;
        bool insufficient;
    } cases[] = {
        {"10, 1, oil, 0, 1, bounce, f, f, 0.5, 0.5", true},
        {"10, 1, oil, 0, 1, rebote, f, f, 0.5,0.5,0.5,0,0,0,1,0,0,0,0,0,0,0,0,0,0,1,0", false},
        {"10, 1, 0, 16, 0, 1, hard, f, f, 0.5,0.5,0.5,0,0,0,1,0,0,0,0,0,0,0,0,0,0,1,0", false},
        {"10, 1000000, steam, 0, 1, hard, f, f, end of the text", true},
        {"10, 0, steam, 0, 1, wrap, t, 0, 0", true},
    };
    for (const auto& c : cases) {
        veBitmap* texture = Texture(16, 16);
        // Create gets a second pointer, so that texture can still be checked and released whatever
        // happens to the slot.
        veBitmap* slot = texture;
        ErrorTrail trail;
        EXPECT_EQ(Particles()->Create(&slot, c.params), nullptr) << c.params;
        EXPECT_EQ(trail.Has("Par\xE1metros insuficientes"), c.insufficient) << c.params;
        // A refusal has to give back any reference it took, or the texture would outlive its
        // owner.
        EXPECT_EQ(texture->references, 1) << c.params;
        veBitmap_Destroy(&texture);
    }
}

TEST_F(ProcParticles, ACustomKindSharesTheWholePaletteAndNoMore)
{
    // Steps come out as 256 / shades, whatever the second word asks for: 4 shades give 64 steps
    // for both 8 and 100. 300 shades are held at 256, which leaves a single step.
    const struct {
        const char* kind;
        int shades, steps;
    } cases[] = {{"4, 8", 4, 64}, {"4, 100", 4, 64}, {"300, 2", 256, 1}, {"16, 16", 16, 16}};
    for (const auto& c : cases) {
        // 3000 and 40000 lie far outside any shade or step, so the checks below pass only if
        // births bring them into range.
        const std::string text = std::string("5, 1, ") + c.kind + ", 0, 1, wrap, f, f, " +
                                 Emitter("0.5,0.5,0.5", "0,0,0", "1", "0,0,0, 0,0,0, 0, 3000, 40000, 1, 0");
        Made m(Texture(16, 16), text.c_str());
        ASSERT_NE(m.p, nullptr) << c.kind;
        EXPECT_EQ(m.p->shades, c.shades) << c.kind;
        EXPECT_EQ(m.p->steps, c.steps) << c.kind;
        EXPECT_EQ(m.p->wrap, 1);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(Particles()->Animate(m.p, 0.3f), 1);
        for (int i = 0; i < m.p->live; ++i) {
            EXPECT_LT(m.p->particles[i].shade, c.shades);
            // This sum is the palette entry a particle is drawn with. With 4 shades and 64 steps
            // the highest is 63 x 4 + 3 = 255, the last one a byte can hold.
            EXPECT_LE(m.p->particles[i].step * c.shades + m.p->particles[i].shade, 255);
        }
    }
}

TEST_F(ProcParticles, ParticlesFadeByASixteenthOfTheirStepsAndDie)
{
    for (const char* kind : {"steam", "oil"}) {
        // An emission interval of 1000 keeps a second birth out of the short frames, and frames of
        // 0.15 exceed the step interval of 0.1, so each brings one fade.
        const std::string text = std::string("1, 1, ") + kind + ", 0, 1, hard, f, f, " +
                                 Emitter("0.5,0.5,0.5", "0,0,0", "0.1", "0,0,0, 0,0,0, 0, 0, 0, 1000, 0");
        Made m(Texture(16, 16), text.c_str());
        ASSERT_NE(m.p, nullptr) << kind;
        ASSERT_EQ(Particles()->Animate(m.p, 1000.0f), 1);
        ASSERT_EQ(m.p->live, 1);
        const int first = m.p->particles[0].step;
        ASSERT_EQ(Particles()->Animate(m.p, 0.15f), 1);
        // A sixteenth of 256 steps is 16, and of oil's 16 steps it is 1.
        EXPECT_EQ(first - m.p->particles[0].step, kind[0] == 's' ? 16 : 1) << kind;
        int frames = 1;
        // The bound ends the loop with a failure below if the particle never dies.
        while (m.p->live > 0 && frames < 100) {
            ASSERT_EQ(Particles()->Animate(m.p, 0.15f), 1);
            ++frames;
        }
        // Steam goes 255 - 16 x 16 = -1 and oil 15 - 16 = -1. One fade falls in the long first
        // frame, which leaves fifteen.
        EXPECT_EQ(frames, 15) << kind << ": sixteen fades, the first in the frame of its birth";
        EXPECT_EQ(m.p->particles[0].step, -1) << "the record is free again";
    }
}

TEST_F(ProcParticles, CrossesStayInsideTheTextureAndSmallTexturesDrawNothing)
{
    // Starting in the corner and moving outwards, the particles press against both hard edges.
    const std::string text =
        "8, 1, fire, 0, 1, hard, f, f, " + Emitter("0,0,0", "-1,-1,0", "5", "0,0,0, 0,0,0, 0, 0, 0, 0.01, 0");
    Made m(Texture(16, 16, vePixelFormat_8BitPal, 20), text.c_str());
    ASSERT_NE(m.p, nullptr);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(Particles()->Animate(m.p, 0.05f), 1);
    const std::vector<uint8_t> px = Pixels(m.slot);
    EXPECT_NE(px[1 * 20 + 1], 0) << "a particle at x = 0 is drawn at x = 1";
    // With the centre moved to (1, 1), the arms of the cross land on row 0 and column 0.
    EXPECT_NE(px[0 * 20 + 1], 0);
    EXPECT_NE(px[1 * 20 + 0], 0);
    EXPECT_TRUE(PaddingKept(m.slot));

    // A cross needs a pixel on either side of its centre, so 3 x 3 is the least that holds one.
    // Each size here is below 3 in some direction, and the two spare bytes a row reveal a write
    // past the end.
    for (const auto& size : {std::pair{2, 2}, std::pair{1, 8}, std::pair{8, 2}}) {
        Made small(Texture(size.first, size.second, vePixelFormat_8BitPal, size.first + 2), text.c_str());
        ASSERT_NE(small.p, nullptr);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(Particles()->Animate(small.p, 0.05f), 1);
        EXPECT_TRUE(PaddingKept(small.slot)) << size.first << "x" << size.second;
    }
}

TEST_F(ProcParticles, ASwirlTurnsTheVelocityAboutItsAxisAndAnAttractorPulls)
{
    {
        // The swirl switch t is followed by its axis, here z. The velocity scales with the
        // 64-pixel texture to 16, 0 and 8, and a step interval of 100 keeps the particle from
        // ageing.
        const std::string text = "1, 1, steam, 0, 1, wrap, t, 0, 0, 1, f, " +
                                 Emitter("0.5,0.5,0.5", "0.25,0,0.125", "100", "0,0,0, 0,0,0, 0, 0, 0, 0.0005, 0");
        Made m(Texture(64, 64), text.c_str());
        ASSERT_NE(m.p, nullptr);
        // This short frame gives birth to the particle; the next one is long enough to turn it.
        ASSERT_EQ(Particles()->Animate(m.p, 0.001f), 1);
        ASSERT_EQ(Particles()->Animate(m.p, 0.1f), 1);
        const float* v = m.p->particles[0].velocity;
        EXPECT_FLOAT_EQ(v[2], 8.0f) << "z keeps its speed";
        // Turning about z keeps the length of the x and y part, apart from the small error the
        // tolerance allows.
        EXPECT_NEAR(std::hypot(v[0], v[1]), 16.0f, 0.2f);
        EXPECT_GT(std::fabs(v[1]), 0.5f) << "x turns towards y";
    }
    // The particle rests at 16, 16 and the point is at 0.75 x 64 = 48 on both axes, so any pull
    // shows as positive speed in x and y.
    const std::string pulled = "1, 1, steam, 0, 1, hard, f, t, 50, f, 0.75, 0.75, 0.5, " +
                               Emitter("0.25,0.25,0.5", "0,0,0", "100", "0,0,0, 0,0,0, 0, 0, 0, 0.0005, 0");
    Made m(Texture(64, 64), pulled.c_str());
    ASSERT_NE(m.p, nullptr);
    EXPECT_EQ(m.p->attractorPoint[0], 48.0f);
    ASSERT_EQ(Particles()->Animate(m.p, 0.001f), 1);
    ASSERT_EQ(Particles()->Animate(m.p, 0.02f), 1);
    EXPECT_GT(m.p->particles[0].velocity[0], 0.0f);
    EXPECT_GT(m.p->particles[0].velocity[1], 0.0f);
}

} // namespace
