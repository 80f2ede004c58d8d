// Poses: joints, motions (set and blend), scale, attachment and the lazy
// world transforms.
#include "Actor/Pose.h"

#include "Actor/Motion.h"
#include "Actor/StrBlock.h"
#include "Actor/XFArray.h"
#include "ActorTestSupport.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using actortest::ErrorTrail;
using actortest::MemFile;

namespace {

veXform Translation(float x, float y, float z)
{
    veXform t;
    veXform_SetTranslation(&t, x, y, z);
    return t;
}

// A chain root -> a -> b -> c -> d, each joint 10 above its parent.
vePose* Chain()
{
    vePose* p = vePose_Create();
    const veXform up = Translation(0, 10, 0);
    const char* names[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(vePose_AddJoint(names[i], p, i - 1, &up, nullptr), 1);
    return p;
}

veVec3 At(vePose* p, int joint)
{
    veXform x;
    vePose_GetJointTransform(joint, &x, p);
    return veVec3{x.TX, x.TY, x.TZ};
}

// One joint path turning about z by degrees with a translation, for joints.
veMotion* Turning(const std::vector<std::string>& joints, float degrees, float tx)
{
    datakit::ActorMotionDesc d;
    d.jointNames = joints;
    for (size_t i = 0; i < joints.size(); ++i) {
        datakit::ActorPathDesc path;
        const float h = degrees * 3.14159265f / 360.0f;
        path.rotation.keys = {{0, std::cos(h), 0, 0, std::sin(h)}};
        path.translation.keys = {{0, tx, 0, 0}};
        d.paths.push_back(path);
    }
    MemFile f{datakit::Actor_WriteMotion(d)};
    return veMotion_Read(f);
}

} // namespace

TEST(Pose, JointsComposeDownTheChain)
{
    vePose* p = Chain();
    EXPECT_EQ(p->jointCount, 4);
    EXPECT_FLOAT_EQ(At(p, 3).y, 40.0f);
    EXPECT_FLOAT_EQ(At(p, -1).y, 0.0f);
    ErrorTrail trail;
    EXPECT_EQ(vePose_AddJoint("e", p, 7, nullptr, nullptr), 0);  // a parent that comes later
    EXPECT_TRUE(trail.Names("pose"));
    veXform x;
    EXPECT_EQ(vePose_GetJointTransform(4, &x, p), 0);
    vePose_Destroy(&p);
    EXPECT_EQ(p, nullptr);
}

// A pose of many bones grows its storage as it goes: joints read between
// additions, and the names checksum, stay what a pose built at once has.
TEST(Pose, ALongChainKeepsItsWorldSlotsAndChecksumAsItGrows)
{
    vePose* p = Chain();
    const veXform up = Translation(0, 10, 0);
    for (int i = 4; i < 1000; ++i) {
        const std::string name = "hueso " + std::to_string(i);
        ASSERT_EQ(vePose_AddJoint(name.c_str(), p, i - 1, &up, nullptr), 1);
        if (i % 97 == 0) {
            EXPECT_FLOAT_EQ(At(p, i).y, 10.0f * static_cast<float>(i + 1));
        }
    }
    EXPECT_FLOAT_EQ(At(p, 999).y, 10000.0f);
    EXPECT_FLOAT_EQ(At(p, 3).y, 40.0f);
    const veXFArray* world = vePose_GetWorldTransforms(p);
    ASSERT_EQ(world->count, 1000);
    EXPECT_FLOAT_EQ(world->transforms[500].TY, 5010.0f);
    EXPECT_EQ(p->namesChecksum, veStrBlock_GetChecksum(p->names));

    // The same chain added at once, as an actor adds its bones, is the same
    // pose; a parent out of order refuses the lot.
    vePose* q = vePose_Create();
    std::vector<std::string> names(1000);
    std::vector<const char*> pointers(1000);
    std::vector<int32_t> parents(1000);
    std::vector<veXform> ups(1000, up);
    for (int i = 0; i < 1000; ++i) {
        names[static_cast<size_t>(i)] = veStrBlock_GetString(p->names, i);
        pointers[static_cast<size_t>(i)] = names[static_cast<size_t>(i)].c_str();
        parents[static_cast<size_t>(i)] = i - 1;
    }
    parents[700] = 800;
    ErrorTrail trail;
    EXPECT_EQ(vePose_AddJoints(q, 1000, pointers.data(), parents.data(), ups.data()), 0);
    EXPECT_TRUE(trail.Names("pose"));
    EXPECT_EQ(q->jointCount, 0);
    parents[700] = 699;
    ASSERT_EQ(vePose_AddJoints(q, 1000, pointers.data(), parents.data(), ups.data()), 1);
    EXPECT_EQ(q->namesChecksum, p->namesChecksum);
    EXPECT_STREQ(veStrBlock_GetString(q->names, 999), "hueso 999");
    EXPECT_FLOAT_EQ(At(q, 999).y, 10000.0f);
    vePose_Destroy(&q);
    vePose_Destroy(&p);
}

TEST(Pose, AMotionSetsJointsByIndexOrByName)
{
    vePose* p = Chain();
    // Same names in order: by index. A quarter turn at b swings c and d.
    veMotion* m = Turning({"a", "b", "c", "d"}, 0, 0);
    veMotion* b = Turning({"b"}, 90, 0);
    vePose_SetFromMotion(nullptr, p, m, 0);
    EXPECT_FLOAT_EQ(At(p, 3).y, 40.0f);
    vePose_SetFromMotion(nullptr, p, b, 0);  // by name: only b has a path
    const veVec3 d = At(p, 3);
    EXPECT_NEAR(d.x, -20.0f, 1e-4f);
    EXPECT_NEAR(d.y, 20.0f, 1e-4f);
    // Joints the motion does not name keep their values: a is as before.
    EXPECT_NEAR(At(p, 0).y, 10.0f, 1e-5f);
    veMotion_Destroy(&m);
    veMotion_Destroy(&b);
    vePose_Destroy(&p);
}

TEST(Pose, BlendingMovesByTheCallersWeight)
{
    vePose* p = Chain();
    veMotion* rest = Turning({"a", "b", "c", "d"}, 0, 0);
    veMotion* turned = Turning({"a", "b", "c", "d"}, 40, 4);
    for (float w : {0.0f, 0.25f, 0.5f, 1.0f}) {
        vePose_SetFromMotion(nullptr, p, rest, 0);
        vePose_BlendFromMotion(nullptr, p, turned, 0, w);
        const veQuat& q = p->joints[2].localRotation;
        EXPECT_NEAR(2.0f * std::atan2(q.z, q.w) * 180.0f / 3.14159265f, 40.0f * w, 1e-3f) << w;
        EXPECT_NEAR(p->joints[2].localTranslation.x, 4.0f * w, 1e-5f);
    }
    // Weight 1 equals setting.
    vePose_SetFromMotion(nullptr, p, turned, 0);
    const veVec3 set = At(p, 3);
    vePose_SetFromMotion(nullptr, p, rest, 0);
    vePose_BlendFromMotion(nullptr, p, turned, 0, 1.0f);
    EXPECT_NEAR(At(p, 3).x, set.x, 1e-4f);
    veMotion_Destroy(&rest);
    veMotion_Destroy(&turned);
    vePose_Destroy(&p);
}

TEST(Pose, ScaleDoublesOffsetsAndLaterMotionTranslationsOnly)
{
    vePose* p = Chain();
    veMotion* m = Turning({"a", "b", "c", "d"}, 0, 3);
    vePose_SetFromMotion(nullptr, p, m, 0);
    vePose_SetScale(p, 2, 2, 2);
    // Offsets doubled; the translation set before keeps its value.
    EXPECT_FLOAT_EQ(At(p, 3).y, 80.0f);
    EXPECT_FLOAT_EQ(At(p, 3).x, 12.0f);
    vePose_SetFromMotion(nullptr, p, m, 0);
    EXPECT_FLOAT_EQ(At(p, 3).x, 24.0f);
    veMotion_Destroy(&m);
    vePose_Destroy(&p);
}

TEST(Pose, AJointTransformChangesOnlyItsDescendants)
{
    vePose* p = Chain();
    vePose_Update(p);
    const veXform before1 = p->world->transforms[1];
    const veXform moved = Translation(5, 10, 0);
    ASSERT_EQ(vePose_SetJointTransform(p, 2, &moved), 1);
    EXPECT_EQ(p->joints[1].dirty, 0);
    EXPECT_EQ(p->joints[2].dirty, 1);
    EXPECT_EQ(p->joints[3].dirty, 0);
    vePose_Update(p);
    EXPECT_EQ(std::memcmp(&before1, &p->world->transforms[1], sizeof(veXform)), 0);
    EXPECT_FLOAT_EQ(At(p, 2).x, 5.0f);
    EXPECT_FLOAT_EQ(At(p, 3).x, 5.0f);
    vePose_Destroy(&p);
}

TEST(Pose, AttachedPosesFollowTheirJointAndRefuseLoops)
{
    vePose* body = Chain();
    vePose* weapon = vePose_Create();
    vePose_AddJoint("arma", weapon, -1, nullptr, nullptr);
    const veXform grip = Translation(0, 0, 5);
    ASSERT_EQ(vePose_Attach(weapon, body, 3, &grip), 1);
    EXPECT_FLOAT_EQ(At(weapon, 0).y, 40.0f);
    EXPECT_FLOAT_EQ(At(weapon, 0).z, 5.0f);
    ErrorTrail trail;
    EXPECT_EQ(vePose_Attach(body, weapon, 0, nullptr), 0);
    EXPECT_EQ(vePose_Attach(body, body, -1, nullptr), 0);
    EXPECT_EQ(vePose_Attach(weapon, body, 9, nullptr), 0);
    EXPECT_TRUE(trail.Names("pose"));
    // An animated hand carries the weapon while the body's root stays put.
    veMotion* swing = Turning({"c"}, 90, 0);
    vePose_SetFromMotion(nullptr, body, swing, 0);
    EXPECT_NEAR(At(weapon, 0).x, -10.0f, 1e-4f);
    EXPECT_NEAR(At(weapon, 0).y, 30.0f, 1e-4f);
    veMotion_Destroy(&swing);
    // The parent going first lets the child go.
    vePose_Destroy(&body);
    EXPECT_EQ(weapon->parent, nullptr);
    EXPECT_FLOAT_EQ(At(weapon, 0).y, 0.0f);
    vePose_Destroy(&weapon);
}

TEST(Pose, ClearingResetsJointsAndPlacesTheRoot)
{
    vePose* p = Chain();
    veMotion* m = Turning({"a", "b", "c", "d"}, 30, 2);
    vePose_SetFromMotion(nullptr, p, m, 0);
    const veXform root = Translation(100, 0, 0);
    vePose_ClearJoints(&root, p);
    EXPECT_FLOAT_EQ(At(p, 3).x, 100.0f);
    EXPECT_FLOAT_EQ(At(p, 3).y, 40.0f);
    // A given root transform applies after the motion's own root.
    vePose_SetFromMotion(&root, p, m, 0);
    EXPECT_FLOAT_EQ(At(p, -1).x, 100.0f);
    veMotion_Destroy(&m);
    vePose_Destroy(&p);
}
