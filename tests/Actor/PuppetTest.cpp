// Puppets through the world render: faces drawn lit from the front only,
// culling by the hint box and the draw distance, translucent materials,
// the blob shadow and the shadow volumes.
#include "Actor/Body.h"
#include "Actor/Pose.h"
#include "Actor/Puppet.h"
#include "Bitmap/Bitmap.h"
#include "PuppetTestSupport.h"

#include <cmath>
#include <iterator>
#include <map>
#include <utility>

using actortest::ActorScene;
using datakit::DriverCall;

namespace {
// Shaded polygons of three vertices with the blob's alpha.
int BlobTriangles(const datakit::RecordingDriver& d)
{
    int n = 0;
    for (const datakit::RecordedCall* c : d.Polys(DriverCall::ShadedPoly))
        if (c->vertices.size() >= 3 && c->vertices[0].a == 95.0f && c->vertices[0].r == 0.0f)
            ++n;
    return n;
}
} // namespace

TEST(Puppet, DrawsTheFacesThatFaceTheEyeLit)
{
    ActorScene s;
    ASSERT_TRUE(s.Ready());
    veActor* a = s.AddFigure();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(s.Render(), 1);
    const int faces = a->puppet->instance->faceCount;
    const int drawn = s.MeshPassPolys();
    // A closed figure shows about half its faces; none from behind.
    EXPECT_GT(drawn, faces / 4);
    EXPECT_LT(drawn, faces * 3 / 4);
    EXPECT_EQ(veEngine_GetCounter(s.engine, veCounter_Actors), 1);
    EXPECT_EQ(a->puppet->notDrawn, 0);
    EXPECT_EQ(a->puppet->frameInstance, a->puppet->instance);
    for (const datakit::RecordedCall* c : s.driver.Polys(DriverCall::MeshPoly)) {
        ASSERT_GE(c->vertices.size(), 3u);
        EXPECT_EQ(c->vertices[0].a, 255.0f);
        EXPECT_GT(c->vertices[0].r + c->vertices[0].g + c->vertices[0].b, 0.0f);
        EXPECT_LE(c->vertices[0].r, 255.0f);
    }
    // Seen from behind, as many others: the figure is symmetric, and the
    // sides seen edge-on show from neither.
    s.Look(veVec3{0, 90, -380}, veVec3{0, 90, 0});
    ASSERT_EQ(s.Render(), 1);
    EXPECT_NEAR(s.MeshPassPolys(), drawn, faces / 16);
    EXPECT_LE(s.MeshPassPolys() + drawn, faces);
}

TEST(Puppet, HintBoxesAndDrawDistancesCull)
{
    const veExtBox hint{{-30, 0, -15}, {30, 185, 15}};
    const struct {
        bool hint;
        float distance;
        bool drawn;
        bool half;
    } cases[] = {
        {false, 500.0f, true, false},  // no hint box: never culled
        {true, 500.0f, false, false},
        {true, 501.0f, true, true},
        {true, -3.0f, true, true},
        {true, 0.0f, true, false},
        {true, 900.0f, true, false},
    };
    for (const auto& c : cases) {
        ActorScene s;
        s.Look(veVec3{0, 90, 390}, veVec3{0, 90, -390});
        veActor* a = s.AddFigure();
        ASSERT_NE(a, nullptr);
        // The actor stands 700 units in front of the eye.
        veXform root;
        veXform_SetTranslation(&root, 0, 0, -310);
        veActor_ClearPose(&root, a);
        if (c.hint)
            veActor_SetHintBox(a, &hint);
        veActor_SetDrawDistance(a, c.distance);
        veActor_SetDynamicShadow(a, 1);
        ASSERT_EQ(s.Render(), 1);
        const int faces = a->puppet->instance->faceCount;
        const int drawn = s.MeshPassPolys();
        EXPECT_EQ(drawn > 0, c.drawn) << c.distance;
        EXPECT_EQ(a->puppet->notDrawn, c.drawn ? 0 : 1) << c.distance;
        if (c.half) {
            // Half the faces were walked, and the actor casts no shadow.
            EXPECT_LT(drawn, faces / 2) << c.distance;
            EXPECT_EQ(a->puppet->shadowThisFrame, 0);
        } else if (c.drawn) {
            EXPECT_EQ(a->puppet->shadowThisFrame, 1);
        }
    }
}

TEST(Puppet, ABoxBehindAClipPlaneDrawsNothingButCounts)
{
    ActorScene s;
    veActor* a = s.AddFigure();
    // Behind the eye.
    s.Look(veVec3{0, 90, -200}, veVec3{0, 90, -400});
    ASSERT_EQ(s.Render(), 1);
    EXPECT_EQ(s.MeshPassPolys(), 0);
    EXPECT_EQ(veEngine_GetCounter(s.engine, veCounter_Actors), 1);
    EXPECT_EQ(a->puppet->notDrawn, 0);
}

TEST(Puppet, TranslucentActorsGoThroughTheDeferredList)
{
    ActorScene s;
    veActor* a = s.AddFigure();
    veActor_SetAlpha(a, 254);
    ASSERT_EQ(s.Render(), 1);
    EXPECT_EQ(s.MeshPassPolys(), 0);
    int translucent = 0;
    for (const datakit::RecordedCall* c : s.driver.Polys(DriverCall::MeshPoly))
        if (c->flags & kPoly_Translucent) {
            ++translucent;
            EXPECT_EQ(c->vertices[0].a, 254.0f);
        }
    EXPECT_GT(translucent, 20);
    // Alpha 0 draws nothing at all.
    veActor_SetAlpha(a, 0);
    ASSERT_EQ(s.Render(), 1);
    EXPECT_EQ(s.driver.Count(DriverCall::MeshPoly), 0);
    EXPECT_EQ(a->puppet->frameInstance, nullptr);
}

TEST(Puppet, BlobShadowsAreDiscsUnderTheActor)
{
    for (float size : {70.0f, 71.0f}) {
        ActorScene s;
        s.Look(veVec3{0, 250, 300}, veVec3{0, 0, 0});
        veActor* a = s.AddFigure();
        ASSERT_EQ(veActor_SetShadow(1, size, nullptr, a), 1);
        ASSERT_EQ(s.Render(), 1);
        EXPECT_EQ(BlobTriangles(s.driver), size == 71.0f ? 8 : 30) << size;
        // The disc lies on the floor at y = 1: below the actor's feet on screen.
        veVec3 centre{0, 1, 0}, view, screen;
        veCamera_PointToView(&view, &centre, s.camera);
        veCamera_Project(&screen, &view, s.camera);
        const datakit::RecordedCall* first = nullptr;
        for (const datakit::RecordedCall* c : s.driver.Polys(DriverCall::ShadedPoly))
            if (c->vertices[0].a == 95.0f && !first)
                first = c;
        ASSERT_NE(first, nullptr);
        EXPECT_NEAR(first->vertices[0].X, screen.x, 0.5f);
        EXPECT_NEAR(first->vertices[0].Y, screen.y, 0.5f);
        // Scaled to nothing the actor is hidden, and so is its shadow.
        veActor_SetScale(a, 0, 0, 0);
        ASSERT_EQ(s.Render(), 1);
        EXPECT_EQ(BlobTriangles(s.driver), 0) << size;
        EXPECT_EQ(s.driver.Count(DriverCall::MeshPoly), 0);
    }
}

TEST(Puppet, ShadowVolumesFollowTheLight)
{
    ActorScene s;
    veActor* a = s.AddFigure();
    veActor_SetDynamicShadow(a, 1);
    ASSERT_EQ(s.Render(), 1);
    veClipPlanes planes;
    veClip_ViewPlanes(&planes, s.camera);
    const veRenderView view{s.engine, s.world, s.camera, &planes};
    struct Case {
        veRenderShadowLight light;
        bool casts;
    };
    const veVec3 down{0, -1, 0};
    const Case cases[] = {
        {{{100, 300, 50}, 600, veShadowLight_Point, {}, 0, 0}, true},
        {{{100, 300, 50}, 250, veShadowLight_Point, {}, 0, 0}, false},  // out of reach
        {{{0, 380, 0}, 600, veShadowLight_Spot, down, 0.9f, 0}, true},
        // Outside a 30-degree cone: the offset's dot product (380) passes
        // any cosine, its direction's (0.785) does not.
        {{{300, 380, 0}, 600, veShadowLight_Spot, down, 0.866f, 0}, false},
    };
    for (const Case& c : cases) {
        s.driver.Clear();
        ASSERT_EQ(veActor_RenderShadow(a, &view, &c.light), 1);
        EXPECT_EQ(s.driver.Count(DriverCall::ShadowPoly) > 0, c.casts) << c.light.position.x << " " << c.light.radius;
    }
    // No caps near the light when asked: fewer polygons.
    s.driver.Clear();
    veRenderShadowLight light = cases[0].light;
    veActor_RenderShadow(a, &view, &light);
    const int withCaps = s.driver.Count(DriverCall::ShadowPoly);
    light.noNearCaps = 1;
    s.driver.Clear();
    veActor_RenderShadow(a, &view, &light);
    EXPECT_LT(s.driver.Count(DriverCall::ShadowPoly), withCaps);

    // Unclipped, the volume is one far cap per face turned from the light
    // and one side per silhouette edge: an edge of those faces whose
    // reverse they do not list as often, once per extra listing.
    const veRenderView unclipped{s.engine, s.world, s.camera, nullptr};
    s.driver.Clear();
    ASSERT_EQ(veActor_RenderShadow(a, &unclipped, &light), 1);
    const veBodyInst* inst = a->puppet->frameInstance;
    ASSERT_NE(inst, nullptr);
    veVec3 lightView;
    veXform_TransformPoint(&s.camera->worldToCamera, &light.position, &lightView);
    std::map<std::pair<int, int>, int> listed;
    int away = 0;
    for (int32_t i = 0; i < inst->faceCount; ++i) {
        const veBodyInstFace& f = inst->faces[i];
        const int c[3] = {f.vertex0, f.vertex1, f.vertex2};
        veVec3 e1, e2, n, toLight;
        veVec3_Subtract(&inst->vertices[c[1]].position, &inst->vertices[c[0]].position, &e1);
        veVec3_Subtract(&inst->vertices[c[2]].position, &inst->vertices[c[0]].position, &e2);
        veVec3_CrossProduct(&e1, &e2, &n);
        veVec3_Subtract(&lightView, &inst->vertices[c[0]].position, &toLight);
        if (!(veVec3_DotProduct(&n, &toLight) < 0.0f))
            continue;
        ++away;
        for (int e = 0; e < 3; ++e)
            ++listed[{c[e], c[(e + 1) % 3]}];
    }
    int sides = 0;
    for (const auto& [edge, count] : listed) {
        const auto reverse = listed.find({edge.second, edge.first});
        const int against = reverse == listed.end() ? 0 : reverse->second;
        sides += count > against ? count - against : 0;
    }
    EXPECT_GT(away, 0);
    EXPECT_GT(sides, 0);
    EXPECT_EQ(s.driver.Count(DriverCall::ShadowPoly), away + sides);
}

TEST(Puppet, MirrorViewsNeedBoneBoxes)
{
    ActorScene s;
    datakit::ActorFileDesc f;
    f.body = datakit::Actor_TriBoneBody();
    for (datakit::ActorBone& b : f.body.bones) {
        b.boxMin[0] = 1;
        b.boxMax[0] = 0;
    }
    veActor* a = s.Add(datakit::Actor_WriteFile(f));
    ASSERT_NE(a, nullptr);
    veClipPlanes planes;
    veClip_ViewPlanes(&planes, s.camera);
    const veRenderView view{s.engine, s.world, s.camera, &planes};
    actortest::ErrorTrail trail;
    EXPECT_EQ(veActor_RenderMirrored(a, &view), 0);
    EXPECT_TRUE(trail.Names("actor"));
    veActor* b = s.AddFigure();
    s.driver.Clear();
    EXPECT_EQ(veActor_RenderMirrored(b, &view), 1);
    // The mirror draws the faces turned away from the eye, on a copy of its own.
    EXPECT_GT(s.driver.Count(DriverCall::MeshPoly), 0);
    EXPECT_NE(b->puppet->mirrorInstance, b->puppet->frameInstance);
}

TEST(Puppet, BumpMaterialsChainTheirCompanionsAndPointAtTheLight)
{
    // A driver that chains textures, as the bitmap module recorded it.
    const int chains[4] = {kPref0_TextureChains, 0, 0, 0};
    veBitmap_SetDriverPreferences(chains);
    {
        ActorScene s;
        datakit::ActorFileDesc f;
        f.body = datakit::Actor_TriBoneBody();
        veActor* a = s.Add(datakit::Actor_WriteFile(f));
        ASSERT_NE(a, nullptr);
        const veBody* body = a->actorTemplate->body;
        EXPECT_NE(body->bumpFrames, nullptr);
        EXPECT_NE(body->materials[1].bitmap->useFlags & kBitmapUse_MultiTextureHead, 0u);
        // A light beside the box: the "BN0" side's vertices carry its
        // direction in their frames as colour, not the lit colour.
        const float white[4] = {255, 255, 255, 255};
        const float at[3] = {0, 40, 200};
        veLight_Configure(white, at, veLight_NewDynamic(s.world), 1000, 0);
        s.Look(veVec3{0, 20, 150}, veVec3{0, 20, 0});
        ASSERT_EQ(s.Render(), 1);
        int bumped = 0;
        for (const datakit::RecordedCall* c : s.driver.Polys(DriverCall::MeshPoly))
            if (c->flags & kPoly_MultiTexture) {
                ++bumped;
                // The front side's frame: the light lies mostly along N (blue).
                EXPECT_GT(c->vertices[0].b, 200.0f);
            }
        EXPECT_EQ(bumped, 2);
        // A second actor of the body shares the chain; it outlasts the
        // first one's puppet and goes with the last.
        veActor* b = veActor_Create(a->actorTemplate);
        ASSERT_EQ(veWorld_AttachActor(b, s.world, veRender_MainView, 0), 1);
        veActor* mine = b;
        veActor_Destroy(&mine);
        ASSERT_EQ(veWorld_DetachActor(a, s.world), 1);
        EXPECT_NE(body->materials[1].bitmap->useFlags & kBitmapUse_MultiTextureHead, 0u);
        veBitmap* bn0 = body->materials[1].bitmap;
        const int32_t held = bn0->references;
        ASSERT_EQ(veWorld_DetachActor(b, s.world), 1);
        EXPECT_EQ(bn0->useFlags & kBitmapUse_MultiTextureHead, 0u);
        EXPECT_LT(bn0->references, held);
    }
    veBitmap_SetDriverPreferences(nullptr);
}

TEST(Puppet, BoneLightsGoBackWithTheActor)
{
    ActorScene s;
    veActor* a = s.AddFigure();
    ASSERT_NE(a, nullptr);
    const int before = veWorld_GetLightState(s.world)->activeCount;
    veLightSlot* l = veActor_AddBoneLight("Bip01 Head", a, s.world, 255, 128, 0, 300);
    ASSERT_NE(l, nullptr);
    veVec3 head;
    veActor_GetBonePosition(&head, a, "Bip01 Head");
    EXPECT_FLOAT_EQ(l->position.y, head.y + 50.0f);
    EXPECT_FLOAT_EQ(l->radius, 300.0f);
    EXPECT_EQ(veWorld_GetLightState(s.world)->activeCount, before + 1);
    actortest::ErrorTrail trail;
    EXPECT_EQ(veActor_AddBoneLight("Bip01 Tail", a, s.world, 1, 1, 1, 10), nullptr);
    EXPECT_TRUE(trail.Says("absent"));
    EXPECT_EQ(veWorld_GetLightState(s.world)->activeCount, before + 1);
    ASSERT_EQ(veWorld_DetachActor(a, s.world), 1);
    EXPECT_EQ(veWorld_GetLightState(s.world)->activeCount, before);
}

// An actor takes bone lights while the world has free slots, past eight,
// and gives every one back with itself.
TEST(Puppet, BoneLightsAreTakenUntilTheWorldHasNoFreeSlot)
{
    ActorScene s;
    veActor* a = s.AddFigure();
    ASSERT_NE(a, nullptr);
    const int before = veWorld_GetLightState(s.world)->activeCount;
    const int free = static_cast<int>(std::size(veWorld_GetLightState(s.world)->slots)) - before;
    ASSERT_GT(free, 9);
    for (int i = 0; i < free; ++i)
        ASSERT_NE(veActor_AddBoneLight("Bip01 Head", a, s.world, 255, 128, 0, 300), nullptr) << "light " << i;
    EXPECT_EQ(veWorld_GetLightState(s.world)->activeCount, before + free);
    EXPECT_EQ(veActor_AddBoneLight("Bip01 Head", a, s.world, 255, 128, 0, 300), nullptr) << "no slot is free";
    ASSERT_EQ(veWorld_DetachActor(a, s.world), 1);
    EXPECT_EQ(veWorld_GetLightState(s.world)->activeCount, before);
}

TEST(Puppet, ChangedMaterialsReachTheWorldsBitmaps)
{
    ActorScene s;
    veActor* a = s.AddFigure();
    veBitmap* paint = veBitmap_Create(1, 8, 8, vePixelFormat_32BitXRGB);
    const int32_t mine = paint->references;
    ASSERT_EQ(veActor_UpdateMaterial(a, 2, paint, 10, 20, 30), 1);
    EXPECT_EQ(a->puppet->materials[2].bitmap, paint);
    EXPECT_GT(paint->references, mine);
    EXPECT_FLOAT_EQ(a->puppet->materials[2].g, 20.0f);
    EXPECT_EQ(veActor_UpdateMaterial(a, 9, paint, 0, 0, 0), 0);
    // Taking it off gives back every reference the puppet and the world took.
    ASSERT_EQ(veActor_UpdateMaterial(a, 2, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(paint->references, mine);
    veBitmap_Destroy(&paint);
}

// An actor wholly behind a clip plane ends its render there: neither its
// faces nor its blob shadow, even where the disc would reach into view.
TEST(Puppet, AnActorWhollyBehindAClipPlaneCastsNoBlobShadow)
{
    ActorScene s;
    veActor* a = s.AddFigure();
    ASSERT_EQ(veActor_SetShadow(1, 71.0f, nullptr, a), 1);
    // Looking down at the floor beside it: the actor's box lies wholly
    // beyond the left edge of the view, the rim of its disc does not.
    s.Look(veVec3{430, 250, 300}, veVec3{430, 0, 0});
    ASSERT_EQ(s.Render(), 1);
    ASSERT_EQ(s.MeshPassPolys(), 0);
    EXPECT_EQ(BlobTriangles(s.driver), 0);
}
