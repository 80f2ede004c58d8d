// Time-keyed arrays and key frames: search, insertion, interpolation,
// preparation and the key blocks.
#include "Actor/KeyFrame.h"

#include "ActorTestSupport.h"

#include <cmath>
#include <cstring>

using actortest::ErrorTrail;
using actortest::MemFile;

namespace {

// Copies the keys in the order given, with no sorting or checking, so a test can also build arrays
// that break the time order. The caller destroys the array.
veTKArray* Linear(std::initializer_list<veVKFrameLinear> keys)
{
    veTKArray* a = veTKArray_Create(static_cast<int32_t>(keys.size()), sizeof(veVKFrameLinear));
    int i = 0;
    for (const veVKFrameLinear& k : keys)
        *static_cast<veVKFrameLinear*>(veTKArray_GetElement(a, i++)) = k;
    return a;
}

// Works with half the angle: degrees times pi over 360 is the half angle in radians. 90 degrees
// about z gives w = z = 0.7071. The axis must have length 1, or the quaternion won't have it
// either.
veQuat AxisQuat(float ax, float ay, float az, float degrees)
{
    const float h = degrees * 3.14159265f / 360.0f;
    return veQuat{std::cos(h), ax * std::sin(h), ay * std::sin(h), az * std::sin(h)};
}

} // namespace

TEST(TKArray, FindTimeGivesTheKeyAtOrBefore)
{
    veTKArray* a = Linear({{0, {}}, {1, {}}, {2, {}}});
    const struct {
        float time;
        int32_t index;
    } cases[] = {{1.5f, 1}, {1.0f, 1}, {-1.0f, -1}, {5.0f, 2}, {0.0f, 0}, {NAN, -1}};
    // A time between keys gives the earlier one, an exact time its own key, a time past the end
    // the last key, and a time before the first gives -1. NAN compares false with any key, so the
    // search must settle on -1 and not on the index where it happens to stop.
    for (const auto& c : cases)
        EXPECT_EQ(veTKArray_FindTime(a, c.time), c.index) << c.time;
    veTKArray_Destroy(&a);
    EXPECT_EQ(a, nullptr);
    veTKArray* empty = veTKArray_CreateEmpty(16);
    EXPECT_EQ(veTKArray_FindTime(empty, 0.0f), -1);
    veTKArray_Destroy(&empty);
}

TEST(TKArray, InsertRefusesTimesTooCloseToAKey)
{
    veTKArray* a = Linear({{1.0f, {1, 2, 3}}});
    ErrorTrail trail;
    int32_t at = -1;
    // A time one millionth away from a key is refused on either side, while 1.0001 below is far
    // enough. The refused inserts must leave the count at 1.
    EXPECT_EQ(veTKArray_InsertTime(&a, 1.000001f, &at), 0);
    EXPECT_TRUE(trail.Names("tkarray"));
    EXPECT_EQ(veTKArray_InsertTime(&a, 0.999999f, &at), 0);
    EXPECT_EQ(veTKArray_InsertTime(&a, NAN, &at), 0);
    EXPECT_EQ(veTKArray_GetCount(a), 1);
    ASSERT_EQ(veTKArray_InsertTime(&a, 1.0001f, &at), 1);
    EXPECT_EQ(at, 1);
    ASSERT_EQ(veTKArray_InsertTime(&a, -3.0f, &at), 1);
    EXPECT_EQ(at, 0);
    // The insert at -3 pushed the old first key to index 1. Its y of 2 shows that the value moved
    // with its time. The array is passed to the insert by address, so the element is fetched again
    // and no earlier pointer is reused.
    EXPECT_FLOAT_EQ(veTKArray_GetTime(a, 1), 1.0f);
    EXPECT_FLOAT_EQ(static_cast<veVKFrameLinear*>(veTKArray_GetElement(a, 1))->value.y, 2.0f);
    EXPECT_EQ(veTKArray_TimesIncrease(a), 1);
    veTKArray_Destroy(&a);
}

// Keys read in file order and sorted at once end as insertion would leave
// them, their values with them; too close or not finite, they are refused
// and left as they were.
TEST(TKArray, SortingKeysReadInFileOrder)
{
    veTKArray* a = Linear({{2.0f, {2, 0, 0}}, {0.0f, {0, 0, 0}}, {1.0f, {1, 0, 0}}});
    ASSERT_EQ(veTKArray_SortByTime(a), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(veTKArray_GetTime(a, i), static_cast<float>(i));
        EXPECT_FLOAT_EQ(static_cast<veVKFrameLinear*>(veTKArray_GetElement(a, i))->value.x, static_cast<float>(i));
    }
    veTKArray_Destroy(&a);
    const struct {
        float first, second;
    } refused[] = {{1.0f, 1.0f}, {1.000001f, 1.0f}, {1.0f, NAN}};
    for (const auto& c : refused) {
        veTKArray* r = Linear({{c.first, {7, 0, 0}}, {c.second, {8, 0, 0}}});
        ErrorTrail trail;
        EXPECT_EQ(veTKArray_SortByTime(r), 0);
        EXPECT_TRUE(trail.Names("tkarray"));
        // In the second case the keys arrive as 1.000001 and 1.0, so a sort that moved them before
        // checking the distance would leave 8 in front. Finding 7 there shows that the array was
        // not touched.
        EXPECT_FLOAT_EQ(static_cast<veVKFrameLinear*>(veTKArray_GetElement(r, 0))->value.x, 7.0f);
        veTKArray_Destroy(&r);
    }
}

TEST(KeyFrame, InterpolatorsGiveTheirSamples)
{
    veVKFrameLinear a{0, {0, 10, 0}}, b{1, {4, 20, -8}};
    veVec3 v;
    // A quarter of the way from a to b: x is 0 + 0.25 * 4 = 1, y is 10 + 0.25 * 10 = 12.5 and z is
    // 0.25 * -8 = -2.
    veVKFrame_InterpolateLinear(&a, &b, 0.25f, &v);
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 12.5f);
    EXPECT_FLOAT_EQ(v.z, -2.0f);
    // With the same key at both ends the fraction has no effect.
    veVKFrame_InterpolateLinear(&a, &a, 0.7f, &v);
    EXPECT_FLOAT_EQ(v.y, 10.0f);

    veQKFrame qa{0, AxisQuat(0, 0, 1, 0)}, qb{1, AxisQuat(0, 0, 1, 90)};
    veQuat q;
    veQKFrame_InterpolateSlerp(&qa, &qb, 0.5f, &q);
    const veQuat half = AxisQuat(0, 0, 1, 45);
    EXPECT_NEAR(q.w, half.w, 1e-5f);
    EXPECT_NEAR(q.z, half.z, 1e-5f);
    // Linear rotation keys are normalised; opposite keys meet at nothing.
    veQKFrame_InterpolateLinear(&qa, &qb, 0.5f, &q);
    // The plain average of these two keys is w = 0.8536, z = 0.3536, whose length is only 0.924.
    // Without normalising, the squares would add up to 0.854.
    EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-5f);
    veQKFrame opposite{1, veQuat{-1, 0, 0, 0}};
    veQKFrame_InterpolateLinear(&qa, &opposite, 0.5f, &q);
    // Halfway, w is 0.5 * 1 + 0.5 * -1 = 0 and the other parts are 0 too, so there is no length to
    // divide by. The result has to be the identity and not a NAN.
    EXPECT_FLOAT_EQ(q.w, 1.0f);
}

TEST(KeyFrame, TwoHermiteKeysRunStraight)
{
    veTKArray* a = veTKArray_Create(2, sizeof(veVKFrameHermite));
    // The elements lie one after another, so the pointer to the first can be indexed like a plain
    // array.
    auto* k = static_cast<veVKFrameHermite*>(veTKArray_GetElement(a, 0));
    k[0] = veVKFrameHermite{0, {2, 0, 0}, {}, {}};
    k[1] = veVKFrameHermite{1, {6, 4, 0}, {}, {}};
    // With just two keys both tangents are the difference of the values, (6 - 2, 4 - 0) = (4, 4).
    // A Hermite curve whose end tangents equal that difference is a straight line, which the loop
    // below checks: at 0.25 it gives x = 3 and y = 1.
    veVKFrame_ComputeTangents(a, 0, 0);
    EXPECT_FLOAT_EQ(k[0].outgoing.x, 4.0f);
    EXPECT_FLOAT_EQ(k[1].incoming.y, 4.0f);
    for (float t : {0.25f, 0.5f, 0.9f}) {
        veVec3 v;
        veVKFrame_InterpolateHermite(&k[0], &k[1], t, &v);
        EXPECT_NEAR(v.x, 2 + 4 * t, 1e-5f);
        EXPECT_NEAR(v.y, 4 * t, 1e-5f);
    }
    // Computing again overwrites the earlier tangents. With 1 as the last argument the outgoing
    // tangent drops from 4 to 0.
    veVKFrame_ComputeTangents(a, 0, 1);
    EXPECT_FLOAT_EQ(k[0].outgoing.x, 0.0f);
    veTKArray_Destroy(&a);
}

TEST(KeyFrame, SquadKeysAreMadeContinuousBeforeTheirInnerQuaternions)
{
    veTKArray* a = veTKArray_Create(4, sizeof(veQKFrameSquad));
    auto* k = static_cast<veQKFrameSquad*>(veTKArray_GetElement(a, 0));
    for (int i = 0; i < 4; ++i) {
        veQuat q = AxisQuat(0, 1, 0, 30.0f * static_cast<float>(i));
        // q and -q are the same rotation, so negating each odd key changes no pose, only the sign
        // that the preparation has to repair. The half angles are 0, 15, 30 and 45 degrees, whose
        // cosines are all positive, so w is above zero for each key once the signs agree.
        if (i % 2)
            q = veQuat{-q.w, -q.x, -q.y, -q.z};
        k[i] = veQKFrameSquad{static_cast<float>(i), q, {}};
    }
    // The signs have to agree before the inner quaternions are worked out, because those are built
    // from the neighbouring keys and a flipped neighbour would look like a far longer turn.
    veQKFrame_PrepareSquad(a, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(k[i].q.w, 0.0f) << i;
    // Ends keep their own quaternion; an inner key lies between its neighbours.
    EXPECT_FLOAT_EQ(k[0].inner.w, k[0].q.w);
    EXPECT_FLOAT_EQ(k[3].inner.y, k[3].q.y);
    // The turns are all about y, so x and z stay 0 and w and y alone must give length 1.
    EXPECT_NEAR(k[1].inner.w * k[1].inner.w + k[1].inner.y * k[1].inner.y, 1.0f, 1e-4f);
    // Evenly turning keys need no correction: the inner key is the key.
    EXPECT_NEAR(k[1].inner.y, k[1].q.y, 1e-4f);
    veQuat mid;
    // Keys 1 and 2 stand at 30 and 60 degrees, so the middle is 45.
    veQKFrame_InterpolateSquad(&k[1], &k[2], 0.5f, &mid);
    EXPECT_NEAR(mid.y, AxisQuat(0, 1, 0, 45).y, 1e-4f);
    veTKArray_Destroy(&a);
}

TEST(KeyFrame, TextBlocksOfEveryLayoutRead)
{
    // The header gives the key count, the interpolation and the flags, in that order. Flag 2
    // replaces the times of the keys by one line with start and step: "1 0.25" puts key 1 at 1.25.
    // Flag 1 stores one axis for all keys and an angle for each: 1.5707963 about z gives z =
    // sin(45 degrees) = 0.7071.
    const struct {
        const char* text;
        bool rotation;
        int count;
        float time1;
        float value1;  // translation y or quaternion z of key 1
    } cases[] = {
        {"Keys 2 0 0 0\n0 1 2 3\n0.5 4 5 6\n", false, 2, 0.5f, 5},
        {"Keys 2 1 2 1\n1 0.25\n1 2 3\n4 5 6\n", false, 2, 1.25f, 5},
        {"Keys 2 1 0 0\n0 1 0 0 0\n2 0.70710677 0 0 0.70710677\n", true, 2, 2, 0.70710677f},
        {"Keys 2 0 2 0\n0 1\n1 0 0 0\n0 0 0 1\n", true, 2, 1, 1},
        // Flags 3: one axis, then one angle a line. A half turn lies as far
        // from the key before as its negation, so the slerp pass flips it.
        {"Keys 3 1 3 0\n0 0.5\n0 0 1\n0\n3.14159265\n1.5707963\n", true, 3, 0.5f, -1},
        {"Keys 2 2 1 0\n0 0 1\n0 0\n1 1.5707963\n", true, 2, 1, 0.70710677f},
    };
    for (const auto& c : cases) {
        MemFile f{std::string(c.text)};
        int32_t interpolation = -1, looped = -1;
        veTKArray* a = c.rotation ? veQKFrame_ReadKeys(f, &interpolation, &looped) : veVKFrame_ReadKeys(f, &interpolation, &looped);
        ASSERT_NE(a, nullptr) << c.text;
        EXPECT_EQ(veTKArray_GetCount(a), c.count);
        EXPECT_FLOAT_EQ(veTKArray_GetTime(a, 1), c.time1) << c.text;
        // The rows mix interpolations, and so key types, yet are read through the plain key types.
        // That works only while the richer types begin with the same time and value fields.
        const float v = c.rotation ? static_cast<veQKFrame*>(veTKArray_GetElement(a, 1))->q.z
                                   : static_cast<veVKFrameLinear*>(veTKArray_GetElement(a, 1))->value.y;
        EXPECT_NEAR(v, c.value1, 1e-5f) << c.text;
        veTKArray_Destroy(&a);
    }
}

TEST(KeyFrame, TextAndBinaryBlocksReadAlike)
{
    datakit::ActorRotationChannel r;
    r.interpolation = 2;
    // Turns of 0, 40, 80, 120 and 160 degrees about a single axis of length 1 (0.36 + 0.64 = 1),
    // placed 0.3 apart.
    for (int i = 0; i < 5; ++i) {
        const veQuat q = AxisQuat(0.6f, 0.8f, 0, 40.0f * static_cast<float>(i));
        r.keys.push_back({0.3f * static_cast<float>(i), q.w, q.x, q.y, q.z});
    }
    datakit::ActorTranslationChannel t;
    t.interpolation = 1;
    for (int i = 0; i < 4; ++i)
        t.keys.push_back({static_cast<float>(i), static_cast<float>(i * i), 1, -static_cast<float>(i)});
    // The same keys can be written both ways because their times are evenly spaced and the
    // rotations share one axis. Uneven times or a second axis would lose data in the regular form,
    // and the comparison would no longer be fair.
    for (bool regular : {false, true}) {
        r.regular = t.regular = regular;
        r.axisAngle = regular;
        r.axis[0] = 0.6f;
        r.axis[1] = 0.8f;
        r.axis[2] = 0;
        MemFile rt{datakit::Actor_WriteRotationKeys(r, true, datakit::ActorForm::Text)};
        MemFile rb{datakit::Actor_WriteRotationKeys(r, true, datakit::ActorForm::Binary)};
        MemFile tt{datakit::Actor_WriteTranslationKeys(t, false, datakit::ActorForm::Text)};
        MemFile tb{datakit::Actor_WriteTranslationKeys(t, false, datakit::ActorForm::Binary)};
        int32_t i1, l1, i2, l2;
        // The text form goes through ReadKeys and the binary form through ReadBlock. Both report
        // interpolation and looping through their last two arguments.
        veTKArray* a = veQKFrame_ReadKeys(rt, &i1, &l1);
        veTKArray* b = veQKFrame_ReadBlock(rb, &i2, &l2);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(i1, 2);
        EXPECT_EQ(i2, 2);
        EXPECT_EQ(l1, 1);
        EXPECT_EQ(l2, 1);
        ASSERT_EQ(a->count, b->count);
        for (int k = 0; k < a->count; ++k) {
            const auto* ka = static_cast<veQKFrameSquad*>(veTKArray_GetElement(a, k));
            // Interpolation 2 makes squad keys, so the cast to the squad type is valid only while
            // r.interpolation stays 2.
            const auto* kb = static_cast<veQKFrameSquad*>(veTKArray_GetElement(b, k));
            EXPECT_FLOAT_EQ(ka->time, kb->time);
            EXPECT_NEAR(ka->q.x, kb->q.x, 1e-6f);
            EXPECT_NEAR(ka->inner.w, kb->inner.w, 1e-6f);
        }
        veTKArray_Destroy(&a);
        veTKArray_Destroy(&b);
        veTKArray* c = veVKFrame_ReadKeys(tt, &i1, &l1);
        veTKArray* d = veVKFrame_ReadBlock(tb, &i2, &l2);
        ASSERT_TRUE(c && d);
        EXPECT_EQ(l1, 0);
        // Four keys of 40 bytes: a time and three vectors, the value and its two tangents, make 4
        // + 3 * 12. Comparing bytes also covers the computed tangents, so both readers have to
        // prepare the keys alike.
        EXPECT_EQ(std::memcmp(veTKArray_GetElement(c, 0), veTKArray_GetElement(d, 0), 40 * 4), 0);
        veTKArray_Destroy(&c);
        veTKArray_Destroy(&d);
    }
}

TEST(KeyFrame, BadBlocksAreRefusedWithTheTrail)
{
    // The rows without a note fail on, in order: the keyword, a header one number short,
    // interpolation 3, flags 256, flags 4, a word where a number belongs, and a negative count.
    const struct {
        const char* text;
        bool rotation;
    } cases[] = {
        {"Kays 1 0 0 0\n0 0 0 0\n", false},
        {"Keys 1 0 0\n0 0 0 0\n", false},
        {"Keys 1 3 0 0\n0 0 0 0\n", false},
        {"Keys 1 0 256 0\n0 1 0 0 0\n", true},
        {"Keys 1 0 4 0\n0 1 0 0 0\n", true},
        {"Keys 2 0 0 0\n0 0 0 0\n", false},                       // a key line missing
        {"Keys 2 0 0 0\n1 0 0 0\n0 0 0 0\n", false},              // times going back
        {"Keys 2 0 0 0\n1 0 0 0\n1 0 0 0\n", false},              // equal times
        {"Keys 1 0 0 0\n0 0 0 0 0\n", true},                      // a zero rotation
        {"Keys 1 0 0 0\n0 1 nope 0\n", false},
        {"Keys 99999999 0 0 0\n0 0 0 0\n", false},                // more keys than the file holds
        {"Keys -1 0 0 0\n", false},
    };
    for (const auto& c : cases) {
        MemFile f{std::string(c.text)};
        ErrorTrail trail;
        int32_t i, l;
        veTKArray* a = c.rotation ? veQKFrame_ReadKeys(f, &i, &l) : veVKFrame_ReadKeys(f, &i, &l);
        EXPECT_EQ(a, nullptr) << c.text;
        // Rotation and translation readers report under different names, so the expected name
        // depends on the row.
        EXPECT_TRUE(trail.Names(c.rotation ? "QKFrame" : "vkframe")) << c.text;
        EXPECT_TRUE(trail.Readable(c.rotation ? "QKFrame" : "vkframe")) << c.text;
        // When the case passes, a is null here, so Destroy has to accept the address of a null
        // array. When it fails, this frees the array that should not have been made.
        veTKArray_Destroy(&a);
    }
    // A line longer than the 256-byte buffer is refused, not read on.
    std::string longLine = "Keys 1 0 0 0\n0 1 2 3" + std::string(300, ' ') + "\n";
    MemFile f{longLine};
    int32_t i, l;
    // The key line starts with four valid numbers and goes on with 300 spaces, so its length is
    // the only reason to refuse it.
    EXPECT_EQ(veVKFrame_ReadKeys(f, &i, &l), nullptr);
}

TEST(KeyFrame, BinaryBlocksShorterThanTheirCountsAreRefused)
{
    datakit::ActorTranslationChannel t;
    t.keys = {{0, 1, 2, 3}, {1, 4, 5, 6}};
    const std::vector<uint8_t> good = datakit::Actor_WriteTranslationKeys(t, false, datakit::ActorForm::Binary);
    struct Case {
        size_t at;
        uint32_t value;
    };
    // Byte count, interpolation, key count.
    for (Case c : {Case{0, 0xFFFFFFFFu}, Case{0, 9}, Case{4, 3u << 16}, Case{8, 3}, Case{8, 0x40000000u}}) {
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        MemFile f{bad};
        ErrorTrail trail;
        int32_t i, l;
        EXPECT_EQ(veVKFrame_ReadBlock(f, &i, &l), nullptr) << c.at << " " << c.value;
        EXPECT_TRUE(trail.Names("vkframe"));
        EXPECT_TRUE(trail.Readable("vkframe"));
    }
    // The counts are all correct here and only the last byte of the data is gone, so the reader
    // must compare what it got with what the header promises.
    MemFile cut{std::vector<uint8_t>(good.begin(), good.end() - 1)};
    int32_t i, l;
    EXPECT_EQ(veVKFrame_ReadBlock(cut, &i, &l), nullptr);
}
