// Actor files, templates and instances: reading, references, bones, boxes,
// attachment and the settings that need a world.
#include "Actor/Actor.h"

#include "Actor/Body.h"
#include "Actor/Motion.h"
#include "Actor/Pose.h"
#include "Actor/Puppet.h"
#include "ActorTestSupport.h"
#include "Bitmap/Bitmap.h"
#include "datakit/ActorFigures.h"
#include "datakit/Collection.h"

#include <cmath>
#include <cstring>

using actortest::ErrorTrail;
using actortest::MemFile;
using actortest::ReadTemplate;

namespace {

// Three motions in index order, with the middle one in binary form and the two outer ones both
// named "Walk". Name lookups on this file therefore have a duplicate to settle, and reading it
// goes through both motion forms.
std::vector<uint8_t> TriBoneFile()
{
    datakit::ActorFileDesc f;
    f.body = datakit::Actor_TriBoneBody();
    f.motions = {datakit::Actor_WriteMotion(datakit::Actor_TriBoneMotion("Walk")),
                 datakit::Actor_WriteMotion(datakit::Actor_TriBoneMotion("Run"), {datakit::ActorForm::Binary}),
                 datakit::Actor_WriteMotion(datakit::Actor_TriBoneMotion("Walk"))};
    return datakit::Actor_WriteFile(f);
}

// Takes loose entries instead of a description, so a test can leave an entry out or misname it and
// still hand over a well-formed collection.
std::vector<uint8_t> Collection(const std::vector<DatakitEntry>& entries)
{
    std::vector<uint8_t> bytes;
    Datakit_BuildCollection(entries, nullptr, 0, bytes);
    return bytes;
}

// A header for count motions, with or without a body.
std::vector<uint8_t> Header(bool hasBody, int count)
{
    // Only the claims of the header are set here. Nothing ties them to what the collection around
    // it holds, so a header can promise a body that is absent.
    datakit::ActorFileDesc f;
    f.hasBody = hasBody;
    f.motionCountField = count;
    return datakit::Actor_WriteHeader(f);
}

// Frees the world when the scope ends. An actor that the test still wants to handle itself must be
// detached before that, because freeing a world also drops its hold on the actors in it.
struct World {
    veWorld* world = veWorld_Build(nullptr, actortest::TestEngine());
    ~World() { veWorld_Free(&world); }
    operator veWorld*() const { return world; }
};

} // namespace

TEST(ActorFile, APlayerFigureReadsWithEveryMotionTheGameNames)
{
    veActorTemplate* t = ReadTemplate(datakit::Actor_PlayerFile(datakit::Actor_PlayerShirt(1)));
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->body, nullptr);
    EXPECT_EQ(t->motionCount, 9);
    EXPECT_EQ(t->references, 0);
    for (const char* name : datakit::kFigureMotionNames) {
        veMotion* m = veActor_GetMotionByName(t, name);
        ASSERT_NE(m, nullptr) << name;
        // Both start at -1, which neither expected value can equal, so a call that left them
        // unwritten would show up.
        float s = -1, e = -1;
        EXPECT_EQ(veMotion_GetTimeExtents(m, &s, &e), 1);
        EXPECT_FLOAT_EQ(s, 0.0f);
        EXPECT_GT(e, 0.3f) << name;
    }
    EXPECT_EQ(veActor_GetMotionByName(t, "walk"), nullptr);
    // No actor was made from this template, so the owner is its only holder: the destroy returns 1
    // and clears the caller's pointer.
    EXPECT_EQ(veActor_DestroyTemplate(&t), 1);
    EXPECT_EQ(t, nullptr);
}

TEST(ActorFile, MotionsAreFoundByNameInIndexOrder)
{
    veActorTemplate* t = ReadTemplate(TriBoneFile());
    ASSERT_NE(t, nullptr);
    // Motions 0 and 2 share this name, and the lower index wins. The second "Walk" can be reached
    // only through the motions array.
    EXPECT_EQ(veActor_GetMotionByName(t, "Walk"), t->motions[0]);
    EXPECT_EQ(veActor_GetMotionByName(t, "Run"), t->motions[1]);
    EXPECT_EQ(veActor_GetFirstMotion(t), t->motions[0]);
    veActor_DestroyTemplate(&t);
}

TEST(ActorFile, BadFilesGiveTheTrailAndNothing)
{
    // Each change breaks one thing in an otherwise good description, and says is the text the
    // refusal must leave in the error log. The lambdas capture nothing, which is what lets them
    // convert to plain function pointers.
    struct Case {
        const char* says;
        void (*change)(datakit::ActorFileDesc&);
    };
    // The motion cases count on the three motions written below, indices 0 to 2. A claimed count
    // of 4 therefore fails at motion 3, and cutting motion 1 to 20 bytes leaves its neighbours
    // whole, so the message has to name index 1.
    const Case cases[] = {
        {"version is not 241", [](datakit::ActorFileDesc& f) { f.version = 240; }},
        {"version is not 241", [](datakit::ActorFileDesc& f) { f.version = 242; }},
        {"no \"Motions\" directory", [](datakit::ActorFileDesc& f) { f.motions.clear(); f.motionsDirectory = false; }},
        {"no motion file 3", [](datakit::ActorFileDesc& f) { f.motionCountField = 4; }},
        {"motion count past the file", [](datakit::ActorFileDesc& f) { f.motionCountField = 0x7FFFFFFF; }},
        {"negative motion count", [](datakit::ActorFileDesc& f) { f.motionCountField = -2; }},
        {"motion 1 unreadable", [](datakit::ActorFileDesc& f) { f.motions[1].resize(20); }},
        {"vertex index 40", [](datakit::ActorFileDesc& f) { f.body.levels[0][0].vertex[0] = 40; }},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so one case's damage can't carry over into the next.
        datakit::ActorFileDesc f;
        f.body = datakit::Actor_TriBoneBody();
        for (int i = 0; i < 3; ++i)
            f.motions.push_back(datakit::Actor_WriteMotion(datakit::Actor_TriBoneMotion("m")));
        c.change(f);
        // Must be made before the read: it puts a marker in the log, and its checks look only at
        // entries newer than that marker.
        ErrorTrail trail;
        EXPECT_EQ(ReadTemplate(datakit::Actor_WriteFile(f)), nullptr) << c.says;
        EXPECT_TRUE(trail.Says(c.says)) << c.says;
        EXPECT_TRUE(trail.Names("actor"));
    }
    // These faults lie in the collection itself, so the files are put together entry by entry. The
    // second header claims a body that has no entry, the third holds the tag's letters in reverse
    // order, and the last is bare bytes with no collection around them.
    const struct {
        const char* says;
        std::vector<uint8_t> bytes;
    } files[] = {
        // A motion directory named with leading zeros has no motion "0".
        {"no motion file 0", Collection({Datakit_File("Header", Header(false, 1)), Datakit_Folder("Motions"),
                                         Datakit_File("Motions\\00", datakit::Actor_WriteMotion(datakit::Actor_TriBoneMotion("m")))})},
        {"no \"Body\" file", Collection({Datakit_File("Header", Header(true, 0)), Datakit_Folder("Motions")})},
        {"no \"ACTR\" tag", Collection({Datakit_File("Header", actortest::Bytes("RTCA\xF1")), Datakit_Folder("Motions")})},
        {"no \"Header\" file", Collection({Datakit_Folder("Motions")})},
        {"not a collection", actortest::Bytes("ACTR")},
    };
    for (const auto& c : files) {
        ErrorTrail trail;
        EXPECT_EQ(ReadTemplate(c.bytes), nullptr) << c.says;
        EXPECT_TRUE(trail.Says(c.says)) << c.says;
    }
    // No motions still needs the directory, and then reads.
    datakit::ActorFileDesc none;
    none.body = datakit::Actor_TriBoneBody();
    veActorTemplate* t = ReadTemplate(datakit::Actor_WriteFile(none));
    ASSERT_NE(t, nullptr);
    // With a count of zero the array stays null, so code that walks the motions has to go by
    // motionCount and not by the pointer.
    EXPECT_EQ(t->motions, nullptr);
    veActor_DestroyTemplate(&t);
}

TEST(ActorReferences, TemplatesGoWithTheirLastUser)
{
    veActorTemplate* t = ReadTemplate(TriBoneFile());
    ASSERT_NE(t, nullptr);
    veActor* a = veActor_Create(t);
    veActor* b = veActor_Create(t);
    ASSERT_TRUE(a && b);
    // The count leaves out the first holder: 0 for a template just read, 2 once two actors share
    // it with the owner.
    EXPECT_EQ(t->references, 2);
    ErrorTrail trail;
    // With two actors built on this body, taking it away from the template is refused.
    EXPECT_EQ(veActor_SetTemplateBody(t, nullptr), 0);
    // Three holders: the owner and two instances. Each drop but the last
    // returns 0 and frees nothing.
    veActorTemplate* owner = t;
    // Works on a copy because a final destroy clears the pointer it is given. Here two actors
    // remain, so the call returns 0, the copy keeps its value, and the count goes from 2 to 1.
    EXPECT_EQ(veActor_DestroyTemplate(&owner), 0);
    EXPECT_EQ(owner, t);
    EXPECT_EQ(veActor_Destroy(&a), 1);
    // The self pointer serves as the sign of a live template. Dropping the first actor took the
    // count from 1 to 0, which still leaves one holder, the second actor.
    EXPECT_EQ(t->self, t);
    EXPECT_EQ(t->references, 0);
    // The last one frees it (the sanitizer run sees nothing left behind).
    EXPECT_EQ(veActor_Destroy(&b), 1);
}

// The actor is passed by value, so unlike veActor_Destroy this call can't clear the caller's
// pointer. Neither a nor b may be used after its own call.
TEST(ActorReferences, DestroyingWithTheTemplateKeepsAShared)
{
    veActorTemplate* t = ReadTemplate(TriBoneFile());
    veActor* a = veActor_Create(t);
    veActor* b = veActor_Create(t);
    // Another actor still uses the template: it stays.
    EXPECT_EQ(veActor_DestroyWithTemplate(a), 1);
    EXPECT_EQ(t->self, t);
    // Only the destroyed actor's hold is gone, 2 to 1. The owner's hold stays in place until the
    // call for the last actor, which gives up both.
    EXPECT_EQ(t->references, 1);
    veMotion* walk = veActor_GetMotionByName(t, "Walk");
    EXPECT_NE(walk, nullptr);
    // The last one takes it along.
    EXPECT_EQ(veActor_DestroyWithTemplate(b), 1);
}

TEST(ActorReferences, AnActorAWorldHoldsGoesWithTheWorld)
{
    veActorTemplate* t = ReadTemplate(TriBoneFile());
    veActor* a = veActor_Create(t);
    veWorld* w = veWorld_Build(nullptr, actortest::TestEngine());
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(veWorld_AttachActor(a, w, 11, 0), 1);
    ASSERT_NE(a->puppet, nullptr);
    // Attaching makes the world a second holder of the actor, and the count again leaves out the
    // first one.
    EXPECT_EQ(a->references, 1);
    // A copy for the destroy call. The actor outlives it through the world's hold, so both
    // pointers stay valid until the world is freed and dangle afterwards.
    veActor* owner = a;
    EXPECT_EQ(veActor_Destroy(&owner), 0);
    EXPECT_EQ(owner, a);
    EXPECT_EQ(t->references, 1);
    // Taken after the attach and compared as a difference, so puppets that live elsewhere in the
    // process don't matter.
    const int puppets = vePuppet_LiveCount();
    veWorld_Free(&w);
    EXPECT_EQ(vePuppet_LiveCount(), puppets - 1);
    EXPECT_EQ(t->references, 0);
    EXPECT_EQ(veActor_DestroyTemplate(&t), 1);
}

TEST(ActorInstance, ATemplateWithoutABodyGivesNoActor)
{
    datakit::ActorFileDesc f;
    f.hasBody = false;
    veActorTemplate* t = ReadTemplate(datakit::Actor_WriteFile(f));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->body, nullptr);
    ErrorTrail trail;
    // A file may do without a body but an actor can't, so a template that read well can still give
    // null here.
    EXPECT_EQ(veActor_Create(t), nullptr);
    EXPECT_TRUE(trail.Names("actor"));
    veActor_DestroyTemplate(&t);
}

TEST(ActorInstance, BonesAndBoxes)
{
    veActorTemplate* t = ReadTemplate(TriBoneFile());
    veActor* a = veActor_Create(t);
    ASSERT_NE(a, nullptr);
    // Starts at -5, a value no call here writes. A null name succeeds and gives -1, while an
    // unknown name also gives -1 but returns 0, so only the return value tells the two apart.
    int32_t index = -5;
    EXPECT_EQ(veActor_GetBoneIndex(nullptr, &index, a), 1);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(veActor_GetBoneIndex("Bip01 R Hand", &index, a), 1);
    EXPECT_EQ(index, 2);
    ErrorTrail trail;
    EXPECT_EQ(veActor_GetBoneIndex("Bip01 L Hand", &index, a), 0);
    EXPECT_EQ(index, -1);
    veVec3 p{7, 7, 7};
    // Unlike the index lookup, a failed position lookup leaves the output as it was, so the 7s
    // survive.
    EXPECT_EQ(veActor_GetBonePosition(&p, a, "nadie"), 0);
    EXPECT_FLOAT_EQ(p.x, 7.0f);
    EXPECT_TRUE(trail.Says("\"nadie\" absent"));
    ASSERT_EQ(veActor_GetBonePosition(&p, a, "Bip01 R Hand"), 1);
    EXPECT_FLOAT_EQ(p.x, 15.0f);
    EXPECT_FLOAT_EQ(p.y, 50.0f);

    // Hint boxes: all zeros switch the culling off; a root turn does not turn it.
    veExtBox zero{};
    veActor_SetHintBox(a, &zero);
    int32_t set = -1;
    veExtBox out;
    veActor_GetHintBox(&out, a, &set);
    EXPECT_EQ(set, 0);
    // Flat in x and y, with only Max.z above zero. One non-zero number is enough for the box to
    // count as set.
    veExtBox tall{{0, 0, 0}, {0, 0, 5}};
    veActor_SetHintBox(a, &tall);
    veXform root;
    veXform_SetZRotation(&root, 1.2f);
    root.TX = 100;
    veActor_ClearPose(&root, a);
    veActor_GetHintBox(&out, a, &set);
    EXPECT_EQ(set, 1);
    EXPECT_FLOAT_EQ(out.Min.x, 100.0f);
    EXPECT_FLOAT_EQ(out.Max.z, 5.0f);

    // Bones box and corners of the spine box (-10..10, 0..40, -10..10) at 20 up.
    veActor_ClearPose(nullptr, a);
    veXform still;
    // An identity root takes back the turn and the shift of 100 from above, so the figures below
    // are measured from the origin.
    veXform_SetIdentity(&still);
    veActor_ClearPose(&still, a);
    veExtBox bones;
    ASSERT_EQ(veActor_GetBonesBox(a, &bones), 1);
    EXPECT_FLOAT_EQ(bones.Min.y, -10.0f);
    EXPECT_FLOAT_EQ(bones.Max.y, 60.0f);
    // Doubling x turns the spine's -10..10 into -20..20, so the corner lies at -20 and the x edge
    // is 40 long. In y the box 0..40 is only raised by 20: corner 20, edge still 40.
    veActor_SetScale(a, 2, 1, 1);
    veVec3 corner, ex, ey, ez;
    ASSERT_EQ(veActor_GetBoneCorners(a, 1, &corner, &ex, &ey, &ez), 1);
    EXPECT_FLOAT_EQ(corner.x, -20.0f);
    EXPECT_FLOAT_EQ(corner.y, 20.0f);
    EXPECT_FLOAT_EQ(ex.x, 40.0f);
    EXPECT_FLOAT_EQ(ey.y, 40.0f);
    veActor_Destroy(&a);
    veActor_DestroyTemplate(&t);
}

TEST(ActorInstance, SettingsNeedAWorld)
{
    veActorTemplate* t = ReadTemplate(TriBoneFile());
    veActor* a = veActor_Create(t);
    const veVec3 dir{0, 1, 0};
    ErrorTrail trail;
    // These settings are kept on the puppet, which the actor gets when it is attached to a world.
    // The same calls succeed further down, after the attach.
    EXPECT_EQ(veActor_SetLighting(&dir, a, 1, 128, 128, 128, 30, 30, 30, 0, 3, 0), 0);
    EXPECT_EQ(veActor_SetWorldLighting(a, 1, 3), 0);
    EXPECT_EQ(veActor_SetDynamicShadow(a, 1), 0);
    EXPECT_EQ(veActor_SetShadow(1, 70, nullptr, a), 0);
    EXPECT_EQ(veActor_SetDrawDistance(a, 500), 0);
    EXPECT_TRUE(trail.Says("no puppet"));
    {
        // Scoped so that the world is gone before the template is destroyed at the end.
        World w;
        ASSERT_EQ(veWorld_AttachActor(a, w, 11, 0), 1);
        vePuppet* p = a->puppet;
        // Defaults, then the game's usual call.
        EXPECT_NEAR(p->lightDirection.x, -0.18257f, 1e-5f);
        // The default direction is (-1, 5, 2) at unit length: divided by the square root of 30,
        // about 5.4772, the 5 becomes 0.91287.
        EXPECT_NEAR(p->lightDirection.y, 0.91287f, 1e-5f);
        EXPECT_NEAR(p->lightDirection.z, 0.36515f, 1e-5f);
        EXPECT_FLOAT_EQ(p->lightColour.x, 0.25f);
        EXPECT_FLOAT_EQ(p->ambient.y, 0.1f);
        EXPECT_EQ(p->nearestLights, 3);
        // Colours go in on a scale of 0 to 255 and are stored as 0 to 1, so 51 becomes 0.2.
        EXPECT_EQ(veActor_SetLighting(&dir, a, 0, 128, 128, 128, 51, 51, 51, 0, 3, 0), 1);
        EXPECT_FLOAT_EQ(p->lightColour.x, 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(p->ambient.z, 0.2f);
        EXPECT_EQ(p->directional, 0);
        EXPECT_EQ(veActor_SetWorldLighting(a, 1, 3), 1);
        EXPECT_EQ(p->lineOfSight, 1);
        // A bitmap's count includes its creator, so it starts at 1, where templates and actors
        // start at 0. The shadow adds a hold, making 2, and replacing it with a null bitmap gives
        // that hold back.
        veBitmap* blob = veBitmap_Create(1, 8, 8, 3);
        EXPECT_EQ(veActor_SetShadow(1, 71, blob, a), 1);
        EXPECT_EQ(blob->references, 2);
        EXPECT_EQ(veActor_SetShadow(1, 70, nullptr, a), 1);
        EXPECT_EQ(blob->references, 1);
        veBitmap_Destroy(&blob);
        // The body's box is the box of the posed bones; the extent box follows.
        const veBody* body = t->body;
        EXPECT_FLOAT_EQ(body->boxMax.y, 60.0f);
        EXPECT_FLOAT_EQ(a->extBox.Min.y, -10.0f);
        veActor_Destroy(&a);  // the world's reference
        // The pointer is still good here because a destroy that leaves another holder does not
        // clear it.
        EXPECT_EQ(veWorld_DetachActor(a, w), 1);
    }
    veActor_DestroyTemplate(&t);
}

TEST(ActorInstance, AWeaponFollowsTheHand)
{
    veActorTemplate* figure = ReadTemplate(datakit::Actor_PlayerFile(0x2050C0));
    datakit::ActorBodyDesc gun = datakit::Actor_ChainBody(1);
    veActorTemplate* weapon = ReadTemplate(gun, {});
    veActor* player = veActor_Create(figure);
    veActor* arm = veActor_Create(weapon);
    ASSERT_TRUE(player && arm);
    ErrorTrail trail;
    // A bone name the player lacks fails the attach and leaves the weapon without a parent.
    EXPECT_EQ(veActor_Attach(arm, player, "Bip01 Mano", nullptr), 0);
    EXPECT_EQ(arm->pose->parent, nullptr);
    ASSERT_EQ(veActor_Attach(arm, player, "Bip01 R Hand", nullptr), 1);
    veMotion* shoot = veActor_GetMotionByName(figure, "Shoot");
    // Only the player is posed in the loop. The weapon gets no pose call of its own, so its bone
    // can match the hand only by reading the parent's pose afresh at each time.
    for (float time : {0.0f, 0.05f, 0.3f}) {
        veActor_SetPose(shoot, player, time, nullptr);
        veVec3 hand, held;
        veActor_GetBonePosition(&hand, player, "Bip01 R Hand");
        veActor_GetBonePosition(&held, arm, "hueso0");
        EXPECT_NEAR(held.x, hand.x, 1e-3f) << time;
        EXPECT_NEAR(held.y, hand.y, 1e-3f);
        EXPECT_NEAR(held.z, hand.z, 1e-3f);
    }
    // Shooting points the arm forward: the hand is ahead of the body.
    veVec3 hand;
    veActor_GetBonePosition(&hand, player, "Bip01 R Hand");
    EXPECT_GT(hand.z, 40.0f);
    // The weapon already hangs from the player, so the reverse attach would close a loop of
    // parents and is refused.
    EXPECT_EQ(veActor_Attach(player, arm, "hueso0", nullptr), 0);
    // The parent goes first on purpose: destroying it must clear the weapon's parent pointer,
    // which would otherwise point to freed memory.
    veActor_Destroy(&player);
    EXPECT_EQ(arm->pose->parent, nullptr);
    veActor_Destroy(&arm);
    veActor_DestroyTemplate(&figure);
    veActor_DestroyTemplate(&weapon);
}

TEST(ActorReferences, MotionsSharedByActorsGoWithTheLast)
{
    veActorTemplate* t = ReadTemplate(TriBoneFile());
    veActor* a = veActor_Create(t);
    veActor* b = veActor_Create(t);
    // The template's own hold is not in the count. It starts at 0, rises by one for each actor's
    // entry, and is back at 0 while the template still keeps the motion alive.
    veMotion* walk = veActor_GetMotionByName(t, "Walk");
    // Each actor plays the template's walk inside its own motion.
    ASSERT_GE(veMotion_AddEntry(a->ownMotion, walk, 1, 0, 1, nullptr), 0);
    ASSERT_GE(veMotion_AddEntry(b->ownMotion, walk, 1, 0, 1, nullptr), 0);
    EXPECT_EQ(walk->references, 2);
    // Poses the actor through its own motion, so the shared walk has been in use before the first
    // holder goes.
    veActor_SetPose(a->ownMotion, a, 0.5f, nullptr);
    veActor_Destroy(&a);
    EXPECT_EQ(walk->references, 1);
    veActor_Destroy(&b);
    EXPECT_EQ(walk->references, 0);
    EXPECT_EQ(veActor_DestroyTemplate(&t), 1);
}
