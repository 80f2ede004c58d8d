// Paths: every file form, sampling with and without looping, extents and
// bad input.
#include "Actor/Path.h"

#include "ActorTestSupport.h"

#include <cmath>

using actortest::ErrorTrail;
using actortest::MemFile;
using datakit::ActorPathDesc;
using datakit::ActorPathForm;

namespace {

// The quaternion holds half the angle: degrees times pi over 360 is half of it in radians.
// Turn(60) gives w = cos 30 = 0.866 and z = sin 30 = 0.5.
veQuat Turn(float degrees)
{
    const float h = degrees * 3.14159265f / 360.0f;
    return veQuat{std::cos(h), 0, 0, std::sin(h)};
}

// Keys at 0, 1, 2 turning about z and moving along x.
ActorPathDesc ThreeKeys(bool looped, int rotationInterpolation, int translationInterpolation)
{
    ActorPathDesc p;
    p.looped = looped;
    p.rotation.interpolation = rotationInterpolation;
    p.translation.interpolation = translationInterpolation;
    // The turn ends where it began, but x runs 0, 10, 20 and does not. A looped path sampled at
    // its end therefore shows by x alone whether it wrapped to the first key or stayed on the
    // last.
    const float angles[3] = {0, 60, 0};
    for (int i = 0; i < 3; ++i) {
        const veQuat q = Turn(angles[i]);
        p.rotation.keys.push_back({static_cast<float>(i), q.w, q.x, q.y, q.z});
        p.translation.keys.push_back({static_cast<float>(i), 10.0f * static_cast<float>(i), 0, 0});
    }
    return p;
}

// Gives null when the bytes are refused. Otherwise the path is the caller's to release with
// vePath_Destroy, and it is used after the memory file here has gone.
vePath* Read(const std::vector<uint8_t>& bytes)
{
    MemFile f{bytes};
    return vePath_Read(f);
}

struct Sample {
    veQuat q;
    veVec3 t;
    int translated;
};

Sample At(vePath* p, float time)
{
    // Zeroed first, so a path without translation compares against 0 and not against leftover
    // stack values.
    Sample s{};
    s.translated = vePath_SampleRotationTranslation(p, time, &s.q, &s.t);
    return s;
}

} // namespace

TEST(Path, EveryFormReadsToTheSameSamples)
{
    for (int rot = 0; rot <= 2; ++rot)
        for (int trans = 0; trans <= 2; ++trans) {
            // Looping goes with rotation interpolation 1 only; the other two kinds run unlooped,
            // each with all three translation kinds.
            const ActorPathDesc desc = ThreeKeys(rot == 1, rot, trans);
            vePath* forms[4] = {
                Read(datakit::Actor_WritePath(desc, ActorPathForm::Binary)),
                Read(datakit::Actor_WritePath(desc, ActorPathForm::Text0F0)),
                Read(datakit::Actor_WritePath(desc, ActorPathForm::Text0F1)),
                Read(datakit::Actor_WritePath(desc, ActorPathForm::Text0F2)),
            };
            for (vePath* p : forms)
                ASSERT_NE(p, nullptr) << rot << trans;
            // The keys span 0 to 2, so the first and last times fall outside at either end; the
            // rest are on a key or between two.
            for (float time : {-0.5f, 0.0f, 0.3f, 1.0f, 1.7f, 2.5f}) {
                // The binary form is the reference that the three text forms are held to.
                const Sample a = At(forms[0], time);
                for (int f = 1; f < 4; ++f) {
                    const Sample b = At(forms[f], time);
                    EXPECT_NEAR(a.q.w, b.q.w, 1e-5f) << rot << trans << " form " << f << " t " << time;
                    EXPECT_NEAR(a.q.z, b.q.z, 1e-5f);
                    EXPECT_NEAR(a.t.x, b.t.x, 1e-4f);
                }
            }
            // Taken by reference, since vePath_Destroy wants the address of the pointer.
            for (vePath*& p : forms)
                vePath_Destroy(&p);
        }
}

TEST(Path, LoopedTimesWrapAndOthersClamp)
{
    vePath* looped = Read(datakit::Actor_WritePath(ThreeKeys(true, 1, 0), ActorPathForm::Text0F1));
    vePath* open = Read(datakit::Actor_WritePath(ThreeKeys(false, 1, 0), ActorPathForm::Binary));
    ASSERT_TRUE(looped && open);
    const struct {
        vePath* path;
        float time;
        float x;      // translation
        float angle;  // degrees about z
    } cases[] = {
        {looped, 5.0f, 10, 60},   {looped, -0.5f, 15, 30}, {looped, 0.5f, 5, 30}, {looped, 2.0f, 0, 0},
        {open, -1.0f, 0, 0},      {open, 7.0f, 20, 0},     {open, 1.5f, 15, 30},  {looped, NAN, 0, 0},
    };
    for (const auto& c : cases) {
        const Sample s = At(c.path, c.time);
        EXPECT_EQ(s.translated, 1);
        EXPECT_NEAR(s.t.x, c.x, 1e-3f) << c.time;
        // Undoes Turn: atan2 of z and w is the half angle, so it is doubled before going to
        // degrees.
        EXPECT_NEAR(2.0f * std::atan2(s.q.z, s.q.w) * 180.0f / 3.14159265f, c.angle, 1e-2f) << c.time;
    }
    // Sampling twice in one interval keeps the cached pair.
    At(open, 0.25f);
    // Both 0.25 and 0.75 lie between key 0 and key 1, so the second call must leave the pair as
    // the first one set it.
    EXPECT_EQ(open->translation.cachedA, 0);
    EXPECT_EQ(open->translation.cachedB, 1);
    At(open, 0.75f);
    EXPECT_EQ(open->translation.cachedB, 1);
    veXform x;
    vePath_Sample(open, 1.0f, &x);
    EXPECT_NEAR(x.TX, 10.0f, 1e-5f);
    // The matrix carries the sine of the whole angle, 0.866 for the 60 degrees at key 1, where the
    // quaternion carries that of half.
    EXPECT_NEAR(x.BX, std::sin(60.0f * 3.14159265f / 180.0f), 1e-5f);
    vePath_Destroy(&looped);
    vePath_Destroy(&open);
}

TEST(Path, ARotationOnlyPathHasNoTranslation)
{
    ActorPathDesc d = ThreeKeys(false, 1, 0);
    d.translation.keys.clear();
    // Rotation keys 1 and 2 remain, so the extents must start at 1: they come from the keys
    // present and not from zero.
    d.rotation.keys.erase(d.rotation.keys.begin());
    vePath* p = Read(datakit::Actor_WritePath(d, ActorPathForm::Text0F2));
    ASSERT_NE(p, nullptr);
    float s = 0, e = 0;
    ASSERT_EQ(vePath_GetTimeExtents(p, &s, &e), 1);
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(e, 2.0f);
    const Sample a = At(p, 1.5f);
    EXPECT_EQ(a.translated, 0);
    EXPECT_FLOAT_EQ(a.t.x, 0.0f);
    vePath_Destroy(&p);

    // A path with no keys at all has no extents, yet still samples, as the identity rotation.
    vePath* empty = vePath_Create();
    EXPECT_EQ(vePath_GetTimeExtents(empty, &s, &e), 0);
    const Sample b = At(empty, 3.0f);
    EXPECT_FLOAT_EQ(b.q.w, 1.0f);
    vePath_Destroy(&empty);
}

TEST(Path, VersionLines)
{
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"PATH0.F1\nRotation 0\nTranslation 0\n", true},
        {"PATH0.F2\nRotation 0 2\nTranslation 0 1\n", true},
        {"PATH0.F0\nLooped 0\nRotation 0\nTranslation 0\n", true},
        {"PATH0.F0\nLooped 1\nRotation 1\nCHNL0.E0\nTranslation 0\n", true},  // an old channel without fields
        {"PATHF1\nRotation 0\nTranslation 0\n", false},                        // a single number
        {"PATH0.F3\nRotation 0\nTranslation 0\n", false},
        {"PATH0.F2\nRotation 0\nTranslation 0\n", false},                      // 0.F2 needs two numbers
        {"PATH0.F1\nTranslation 0\nRotation 0\n", false},
        {"PATX0.F1\n", false},
        {"PATH0.F0\nLooped 0\nRotation 1\nCHNL0.F0\nInterpolationType 5\nStartTime 0\nEndTime 1\nKeyList 1\n0 \nQKFL1 0 0 0\nTranslation 0\n", false},
        {"PATH0.F0\nLooped 0\nRotation 1\nCHNL0.F0\nInterpolationType 0\nStartTime 0\nStartTime 1\nKeyList 0\nTranslation 0\n", false},
        {"PATH0.F0\nLooped 0\nRotation 1\nCHNL0.F0\nInterpolationType 2\nStartTime 0\nEndTime 1\nKeyList 2\n0 \nQKFS1 0 0 0\n0.000001 \nQKFS1 0 0 0\nTranslation 0\n", false},
        {"PATH0.F0\nLooped 0\nRotation 1\nCHNL0.F0\nInterpolationType 2\nStartTime 0\nEndTime 1\nKeyList 1\n0 \nQKFL1 0 0 0\nTranslation 0\n", false},
    };
    for (const auto& c : cases) {
        // Made anew for each text, before the read, so the messages checked below belong to this
        // row alone.
        ErrorTrail trail;
        vePath* p = Read(actortest::Bytes(c.text));
        EXPECT_EQ(p != nullptr, c.ok) << c.text;
        if (!c.ok) {
            EXPECT_TRUE(trail.Names("path")) << c.text;
            EXPECT_TRUE(trail.Readable("path")) << c.text;
        }
        // Refused rows arrive here with a null path, which the call has to accept.
        vePath_Destroy(&p);
    }
}

TEST(Path, AnInterpolationGivenAfterTheOldKeysCannotChangeTheirKind)
{
    // The keys were read as linear rotation keys (20 bytes); a squad id
    // afterwards would read 36-byte keys past them.
    vePath* p = Read(actortest::Bytes("PATH0.F0\nLooped 0\nRotation 1\nCHNL0.F0\nKeyList 2\n0 \nQKFL1 0 0 0\n1 \nQKFL0 0 0 1\n"
                                      "InterpolationType 3\nStartTime 0\nEndTime 1\nTranslation 0\n"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->rotation.interpolation, 3);
    // The interpolation field says 3 while the keys keep the 20 bytes of a time and a quaternion,
    // so sampling has to go by the keys and not by the field.
    EXPECT_EQ(p->rotation.keys->keySize, 20);
    const Sample s = At(p, 0.5f);
    // The two keys are 0 and 180 degrees about z; halfway is 90, whose w is cos 45, the root of
    // one half.
    EXPECT_NEAR(s.q.w, std::sqrt(0.5f), 1e-5f);
    vePath_Destroy(&p);
}
