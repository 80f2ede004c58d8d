// Motions: both file forms, names, references, compounds and their blends.
#include "Actor/Motion.h"

#include "Actor/Path.h"
#include "Actor/StrBlock.h"
#include "Actor/TKEvents.h"
#include "ActorTestSupport.h"
#include "datakit/ActorFigures.h"

#include <cmath>
#include <cstring>

using actortest::ErrorTrail;
using actortest::MemFile;

namespace {
// The file object ends with this call, before any caller looks at the motion, so a motion has to
// be usable without its file. Gives null for a refused motion. Otherwise the caller owns the
// result and destroys it.
veMotion* Read(const std::vector<uint8_t>& bytes)
{
    MemFile f{bytes};
    return veMotion_Read(f);
}

veMotion* ReadText(const std::string& text) { return Read(actortest::Bytes(text)); }

// The rotation angle about z in degrees. atan2 gives the half angle that the quaternion stores, so
// it is doubled: w = z = 0.7071 gives 45 and then 90. It means nothing for a turn about another
// axis.
float AngleZ(const veQuat& q) { return 2.0f * std::atan2(q.z, q.w) * 180.0f / 3.14159265f; }
} // namespace

TEST(Motion, TextAndBinaryFormsSampleAlikeOnEveryJoint)
{
    const datakit::ActorMotionDesc desc = datakit::Actor_TriBoneMotion("golpe");
    datakit::ActorMotionForms text, binary;
    binary.motion = datakit::ActorForm::Binary;
    binary.paths = datakit::ActorPathForm::Binary;
    binary.strings = datakit::ActorForm::Binary;
    binary.events = datakit::ActorForm::Binary;
    veMotion* a = Read(datakit::Actor_WriteMotion(desc, text));
    veMotion* b = Read(datakit::Actor_WriteMotion(desc, binary));
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(a->name, "golpe");
    EXPECT_STREQ(b->name, "golpe");
    EXPECT_EQ(a->type, veMotionType_Leaf);
    EXPECT_EQ(veMotion_GetPathCount(a), 3);
    EXPECT_EQ(veMotion_GetNameChecksum(a), veMotion_GetNameChecksum(b));
    // The expected value comes from the writer's own calculation over the joint names, so two
    // readers that are wrong in the same way would still be caught.
    EXPECT_EQ(veMotion_GetNameChecksum(a), datakit::Actor_NameChecksum(desc.jointNames));
    EXPECT_EQ(veTKEvents_GetCount(a->events), 2);
    EXPECT_EQ(veTKEvents_GetCount(b->events), 2);
    // One motion is sampled by index and the other by name, so this also checks that both ways
    // reach the same joint. 3.7 lies past the end of the motion at 2.0 and must still give a
    // sample, the same from both.
    for (int j = 0; j < 3; ++j)
        for (float t : {0.0f, 0.3f, 1.1f, 1.9f, 3.7f}) {
            veQuat qa, qb;
            veVec3 va, vb;
            ASSERT_EQ(veMotion_SampleJointByIndex(a, j, t, &qa, &va), 1);
            ASSERT_EQ(veMotion_SampleJointByName(b, desc.jointNames[j].c_str(), t, &qb, &vb), 1);
            EXPECT_NEAR(qa.w, qb.w, 1e-6f) << j << " " << t;
            EXPECT_NEAR(qa.z, qb.z, 1e-6f);
            EXPECT_NEAR(va.y, vb.y, 1e-6f);
        }
    float s = 0, e = 0;
    ASSERT_EQ(veMotion_GetTimeExtents(a, &s, &e), 1);
    EXPECT_FLOAT_EQ(s, 0.0f);
    EXPECT_FLOAT_EQ(e, 2.0f);
    veMotion_Destroy(&a);
    veMotion_Destroy(&b);
    EXPECT_EQ(a, nullptr);
}

TEST(Motion, KeywordsAndVersions)
{
    // With version EF this much is a whole motion: no counts or arrays have to follow, and the
    // name line leaves no name. With F0, used below, the same omission is refused.
    veMotion* m = ReadText("MOTN0.EF\nNameID nada\n");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, veMotionType_Leaf);
    EXPECT_EQ(m->name, nullptr);
    EXPECT_EQ(m->count, 0);
    veMotion_Destroy(&m);

    const struct {
        const char* nameLine;
        const char* name;
    } names[] = {{"NameID \n", nullptr}, {"NameID walk\n", "walk"}, {"nameid Die_de_frente\r\n", "Die_de_frente"}};
    for (const auto& c : names) {
        // Keywords match in any letter case, a line that is no keyword is passed over, and the CR
        // does not end up in the name. A name line with nothing after the keyword gives no name at
        // all, not an empty one.
        m = ReadText(std::string("MOTN0.F0\n") + c.nameLine +
                     "maintainnames 0\nPATHCOUNT 0\nNameChecksum 5\nEvents 0\nother line\nNameArray 0\nPathArray 0\n");
        ASSERT_NE(m, nullptr) << c.nameLine;
        if (c.name) {
            EXPECT_STREQ(m->name, c.name);
        } else {
            EXPECT_EQ(m->name, nullptr);
        }
        EXPECT_EQ(m->keepsNames, 0);
        veMotion_Destroy(&m);
    }
}

TEST(Motion, LongLinesThatAreNoKeywordAreSkipped)
{
    // The line buffer holds 255 characters and the line feed.
    const struct {
        size_t length;
        const char* end;
    } cases[] = {{254, "\n"}, {255, "\n"}, {256, "\r\n"}, {600, "\n"}, {5000, "\r\n"}};
    // 254 and 255 characters still fit with their line feed. 256 is the first length that does
    // not, and 5000 takes many refills of the buffer, so the reader must go on dropping pieces
    // until the line really ends.
    for (const auto& c : cases) {
        const std::string junk = std::string(c.length, 'x') + c.end;
        // The third junk line stands inside the name block, between its tag and its count, so the
        // string block reader has to skip long lines as well.
        veMotion* m = ReadText("MOTN0.F0\n" + junk + "NameID walk\n" + junk +
                               "MaintainNames 1\nPathCount 0\nNameChecksum 0\nEvents 0\n" + junk +
                               "NameArray 1\nSBLK0.F0\n" + junk + "Strings 1\nhip\nPathArray 0\n");
        ASSERT_NE(m, nullptr) << c.length;
        EXPECT_STREQ(m->name, "walk");
        EXPECT_EQ(m->keepsNames, 1);
        ASSERT_NE(m->names, nullptr);
        EXPECT_STREQ(veStrBlock_GetString(m->names, 0), "hip");
        veMotion_Destroy(&m);
    }
    // A keyword line that does not fit stays refused: its value would be cut.
    ErrorTrail trail;
    EXPECT_EQ(ReadText("MOTN0.F0\nMaintainNames 1" + std::string(300, ' ') + "\n"), nullptr);
    EXPECT_TRUE(trail.Names("motion"));
}

TEST(Motion, NamesAreLookedUpOnlyWhenKept)
{
    datakit::ActorMotionDesc desc = datakit::Actor_TriBoneMotion("x");
    desc.keepsNames = false;
    veMotion* m = Read(datakit::Actor_WriteMotion(desc));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(veMotion_FindPath(m, "Bip01"), nullptr);
    veQuat q;
    veVec3 t;
    // Posing by index needs no names. The motion has three joints, so 2 is the last valid index
    // and 3 gives 0.
    EXPECT_EQ(veMotion_SampleJointByIndex(m, 2, 0.5f, &q, &t), 1);
    EXPECT_EQ(veMotion_SampleJointByIndex(m, 3, 0.5f, &q, &t), 0);
    EXPECT_EQ(veMotion_SampleJointByName(m, "Bip01", 0.5f, &q, &t), 0);
    veMotion_Destroy(&m);

    desc.keepsNames = true;
    m = Read(datakit::Actor_WriteMotion(desc));
    EXPECT_EQ(veMotion_FindPath(m, "Bip01 Spine"), m->paths[1]);
    // Path names are compared with their letter case, unlike the keywords of the file.
    EXPECT_EQ(veMotion_FindPath(m, "bip01 spine"), nullptr);
    ASSERT_EQ(veMotion_DropNames(m), 1);
    EXPECT_EQ(veMotion_FindPath(m, "Bip01 Spine"), nullptr);
    // Names are shared by whoever holds the motion, so dropping them is refused while there is a
    // second reference.
    veMotion_AddReference(m);
    ErrorTrail trail;
    EXPECT_EQ(veMotion_DropNames(m), 0);
    EXPECT_TRUE(trail.Names("motion"));
    EXPECT_TRUE(trail.Readable("motion"));
    // The first Destroy gives back just the added reference and leaves the pointer as it is. The
    // second one frees the motion and sets the pointer to null.
    veMotion_Destroy(&m);
    EXPECT_NE(m, nullptr);
    veMotion_Destroy(&m);
    EXPECT_EQ(m, nullptr);

    // Found through the sorted names as through the list: the first of two
    // paths of one name, and nothing for a name past the paths held.
    desc.jointNames = {"b", "a", "b", "c"};
    // Cut to three paths, then the first is added once more, so that four paths stand beside the
    // four names.
    desc.paths.resize(3);
    desc.paths.push_back(desc.paths[0]);
    m = Read(datakit::Actor_WriteMotion(desc));
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->nameOrder, nullptr);
    const struct {
        const char* name;
        int path;
    } cases[] = {{"b", 0}, {"a", 1}, {"c", 3}, {"", -1}, {"bb", -1}, {"d", -1}};
    // "b" names paths 0 and 2 and must give 0 even though the search runs over sorted names. The
    // misses cover a name before all others, one that only starts like a held name, and one after
    // all others.
    for (const auto& c : cases)
        EXPECT_EQ(veMotion_FindPath(m, c.name), c.path < 0 ? nullptr : m->paths[c.path]) << c.name;
    // "c" is still in the name list but belongs to path 3, now outside the count, so the lookup
    // must check the index it finds. The count is put back before Destroy so that it matches the
    // four paths again.
    m->count = 3;  // a name list longer than the paths
    EXPECT_EQ(veMotion_FindPath(m, "c"), nullptr);
    m->count = 4;
    veMotion_Destroy(&m);
}

TEST(Motion, TheStoredChecksumIsRecomputedFromTheNames)
{
    // A stored checksum that names nothing in order cannot pick posing by index.
    veMotion* m = ReadText("MOTN0.F0\nMaintainNames 1\nPathCount 9\nNameChecksum 1464\nEvents 0\n"
                           "NameArray 1\nSBLK0.F0\nStrings 1\nzz\nPathArray 1\nPATH0.F1\nRotation 0\nTranslation 0\n");
    ASSERT_NE(m, nullptr);
    // PathCount says 9 but the path array holds one, and the array decides.
    EXPECT_EQ(m->count, 1);
    // The names give 3 * (122 + 122) = 732, not the 1464 stored in the file.
    EXPECT_EQ(veMotion_GetNameChecksum(m), 3 * ('z' + 'z'));
    veMotion_Destroy(&m);
}

TEST(Motion, BadMotionsAreRefusedWithTheTrail)
{
    // The text cases are, in order: a wrong tag, a tag without version, missing lines, a value
    // that is no number, a repeated line, events of another version, more paths than the file can
    // hold, a path of another version, and a name too long for the line buffer.
    std::vector<std::vector<uint8_t>> bad = {
        actortest::Bytes("MOTX0.F0\n"),
        actortest::Bytes("MOTN\n"),
        actortest::Bytes("MOTN0.F0\nMaintainNames 1\nPathCount 0\n"),
        actortest::Bytes("MOTN0.F0\nMaintainNames x\n"),
        actortest::Bytes("MOTN0.F0\nMaintainNames 1\nMaintainNames 1\nPathCount 0\nNameChecksum 0\nEvents 0\nNameArray 0\nPathArray 0\n"),
        actortest::Bytes("MOTN0.F0\nMaintainNames 1\nPathCount 0\nNameChecksum 0\nEvents 1\nTKEV0.F5\nNameArray 0\nPathArray 0\n"),
        actortest::Bytes("MOTN0.F0\nMaintainNames 1\nPathCount 0\nNameChecksum 0\nEvents 0\nNameArray 0\nPathArray 999999999\n"),
        actortest::Bytes("MOTN0.F0\nMaintainNames 1\nPathCount 0\nNameChecksum 0\nEvents 0\nNameArray 0\nPathArray 1\nPATH0.F9\n"),
        actortest::Bytes("MOTN0.F0\nNameID " + std::string(300, 'n') + "\n"),
    };
    std::vector<uint8_t> binary = datakit::Actor_WriteMotion(datakit::Actor_TriBoneMotion("x"),
                                                             {datakit::ActorForm::Binary, datakit::ActorPathForm::Binary,
                                                              datakit::ActorForm::Binary, datakit::ActorForm::Binary});
    auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = binary;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    bad.push_back(patched(4, 241));
    // The word at byte 8 holds the length of the name in its low 24 bits and the motion type in
    // its top byte. The length stays 2 for "x" and its zero, so only the type changes.
    bad.push_back(patched(8, (1u << 24) | 2));                  // a compound
    // Tag, version and the type word take 12 bytes and the name 2 more, which puts the path count
    // at byte 14. That is no multiple of 4, one more reason to patch through memcpy.
    bad.push_back(patched(14, 0x7FFFFFFF));                     // path count ("x\0" takes 2 bytes)
    bad.push_back(std::vector<uint8_t>(binary.begin(), binary.end() - 3));
    for (const std::vector<uint8_t>& bytes : bad) {
        ErrorTrail trail;
        EXPECT_EQ(Read(bytes), nullptr) << std::string(bytes.begin(), bytes.end());
        // Faults inside the events or a path must also leave the motion's own name in the trail,
        // so the outer reader has to report when an inner one fails.
        EXPECT_TRUE(trail.Names("motion"));
    }
}

TEST(Motion, BinaryNamesWithoutTheirZeroGetOne)
{
    std::vector<uint8_t> b = actortest::Bytes("MTNB");
    // Four name bytes and type 3. The length counts no zero, so the reader has to add one itself,
    // or reading the name as a string would run past its end.
    const uint32_t words[2] = {0xF0, 4u | (3u << 24)};  // a type that is neither: an empty motion
    b.insert(b.end(), reinterpret_cast<const uint8_t*>(words), reinterpret_cast<const uint8_t*>(words) + 8);
    for (char c : std::string("walk"))
        b.push_back(static_cast<uint8_t>(c));
    veMotion* m = Read(b);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, veMotionType_Empty);
    EXPECT_STREQ(m->name, "walk");
    veMotion_Destroy(&m);
}

TEST(Motion, CompoundsBlendTheirEntries)
{
    // Two leaves of one joint: 0 and 90 degrees about z, translations 0 and 10.
    auto leaf = [](float degrees, float x) {
        // Both keys hold the same pose, so a leaf gives that pose at any time. The blend results
        // below then depend on the weights alone and not on where in its time an entry stands.
        datakit::ActorMotionDesc d;
        d.jointNames = {"j"};
        datakit::ActorPathDesc p;
        const float h = degrees * 3.14159265f / 360.0f;
        p.rotation.keys = {{0, std::cos(h), 0, 0, std::sin(h)}, {1, std::cos(h), 0, 0, std::sin(h)}};
        p.translation.keys = {{0, x, 0, 0}, {1, x, 0, 0}};
        d.paths = {p};
        return Read(datakit::Actor_WriteMotion(d));
    };
    veMotion* a = leaf(0, 0);
    veMotion* b = leaf(90, 10);
    veMotion* c = veMotion_Create(1);
    veMotion_InitCompound(c);
    veQuat q;
    veVec3 t;
    ASSERT_EQ(veMotion_SampleJointByName(c, "j", 0, &q, &t), 1);  // empty: identity
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    ASSERT_EQ(veMotion_AddEntry(c, a, 1.0f, 0.0f, 1.0f, nullptr), 0);
    // The numbers are speed 2, start time 3 and weight 0.25. The result is the index of the new
    // entry, which SetEntryWeight takes later.
    ASSERT_EQ(veMotion_AddEntry(c, b, 2.0f, 3.0f, 0.25f, nullptr), 1);
    // The count covers references beyond the creator's own, so a motion nobody else holds stands
    // at 0.
    EXPECT_EQ(a->references, 1);
    EXPECT_EQ(veMotion_AddEntry(a, c, 1, 0, 1, nullptr), -1);  // a leaf takes no entries
    EXPECT_EQ(veMotion_AddEntry(c, c, 1, 0, 1, nullptr), -1);  // nor a compound itself

    for (bool byName : {true, false}) {
        // At 3.2 entry 1 stands at its own time (3.2 - 3) * 2 = 0.4, inside its keys. With weight
        // 0.25 it pulls the pose of entry 0 a quarter of the way: 0.25 * 90 = 22.5 degrees and
        // 0.25 * 10 = 2.5.
        ASSERT_EQ(byName ? veMotion_SampleJointByName(c, "j", 3.2f, &q, &t) : veMotion_SampleJointByIndex(c, 0, 3.2f, &q, &t), 1);
        EXPECT_NEAR(AngleZ(q), 22.5f, 1e-3f);
        EXPECT_NEAR(t.x, 2.5f, 1e-5f);
    }
    ASSERT_EQ(veMotion_SetEntryWeight(c, 1, 1.0f), 1);
    veMotion_SampleJointByIndex(c, 0, 3.2f, &q, &t);
    // At full weight the later entry replaces what the earlier one gave, so nothing of the 0
    // degrees is left.
    EXPECT_NEAR(AngleZ(q), 90.0f, 1e-3f);
    // Both leaves name the same single joint, and the compound answers with their checksum.
    EXPECT_EQ(veMotion_GetNameChecksum(c), veMotion_GetNameChecksum(a));

    // Entry 1 plays sub-time (t - 3) * 2: its 0-1 s are 3-3.5 s.
    float s = 0, e = 0;
    // The start comes from entry 0, which begins at 0. The end comes from entry 1, at 3 + 1 / 2 =
    // 3.5, later than the 1 where entry 0 ends.
    ASSERT_EQ(veMotion_GetTimeExtents(c, &s, &e), 1);
    EXPECT_FLOAT_EQ(s, 0.0f);
    EXPECT_FLOAT_EQ(e, 3.5f);

    // Roots: an entry's own root transform, blended like joints.
    veXform root;
    // Both entries were added with a null root, so there is nothing to blend and the call gives 0.
    EXPECT_EQ(veMotion_SampleRoot(c, 0, &root), 0);
    veXform placed;
    veXform_SetTranslation(&placed, 0, 100, 0);
    veMotion* d = veMotion_Create(1);
    veMotion_InitCompound(d);
    veMotion_AddEntry(d, a, 1, 0, 1, &placed);
    ASSERT_EQ(veMotion_SampleRoot(d, 0, &root), 1);
    // A single entry at weight 1 must give its own root unchanged.
    EXPECT_FLOAT_EQ(root.TY, 100.0f);

    // The compounds hold the leaves: each goes with the last reference.
    veMotion_Destroy(&a);
    veMotion_Destroy(&b);
    // Destroy gave back the creator's reference, but the leaf lives on in c and d, so the pointer
    // is not cleared. The same pointer must not be destroyed again, as that would take a reference
    // that belongs to a compound.
    EXPECT_NE(a, nullptr);
    veMotion_Destroy(&c);
    EXPECT_EQ(c, nullptr);
    // d holds the last reference to the first leaf, which goes with it. The second leaf was held
    // by c alone and went when c was destroyed.
    veMotion_Destroy(&d);
}
