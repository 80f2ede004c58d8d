/*
 * Checks how the engine picks texture formats from a driver's offers and how bitmaps and world
 * lightmaps gain and lose driver handles. Tests that bind an engine do so on a copy of the test
 * driver and read its counters of resets, creations and live handles. Registration only marks work
 * as due: the next frame start resets the driver and attaches everything again. The list test
 * leaves the engine out and follows the reference counts alone.
 */
#include "EngineTestSupport.h"

#include "Base/PtrSet.h"
#include "Bitmap/Bitmap.h"
#include "Engine/BitmapList.h"
#include "Engine/EngineRecord.h"

#include <memory>

using namespace enginetest;

namespace {
// A mode of fixed size, so that the textures are made for a known screen.
constexpr int kFixedMode = 1;
} // namespace

TEST(TextureFormats, PickFormatPasses)
{
    // Both offers carry the same flags, so only the alpha argument can move the choice: 1 takes
    // the second, 0 the first.
    const FormatOffer mixed[] = {{3, 0x40002}, {7, 0x40002}};
    EXPECT_EQ(veEngine_PickFormat(mixed, 2, 1, kOffer_3D), &mixed[1]);
    EXPECT_EQ(veEngine_PickFormat(mixed, 2, 0, kOffer_3D), &mixed[0]);
    EXPECT_EQ(veEngine_PickFormat(mixed, 2, 0, kOffer_WorldTexture), &mixed[0]);
    EXPECT_EQ(veEngine_PickFormat(mixed, 2, 0, kOffer_2D), nullptr);

    // Exact flags win over shared bits; alpha falls back to no alpha.
    const FormatOffer offers[] = {{5, 0x40002}, {13, 0x2}, {5, 0x10002}};
    EXPECT_EQ(veEngine_PickFormat(offers, 3, 0, kOffer_3D), &offers[1]);
    EXPECT_EQ(veEngine_PickFormat(offers, 3, 1, kOffer_3D), &offers[2]);
    EXPECT_EQ(veEngine_PickFormat(offers, 2, 1, kOffer_3D), &offers[1]);
    EXPECT_EQ(veEngine_PickFormat(offers, 0, 0, kOffer_3D), nullptr);
}

TEST(TextureFormats, MissingTwoDOfferLeavesTheUseUnchosen)
{
    FakeDrivers fakes;
    FakeDriverState* s = fakes.Install("good", "Kestrona.dll");
    ASSERT_NE(s, nullptr);
    // Copying the fourth offer over the first and cutting the count to three removes only the
    // first one. It has to happen before the driver mode is selected, as the checks below read the
    // outcome of that selection.
    s->offers[0] = s->offers[3];
    s->offerCount = 3;
    EnginePtr engine = NewEngine(fakes.Directory());
    ASSERT_NE(engine, nullptr);
    const veDriverEntry* e = veSystem_NextDriverEntry(engine.get(), nullptr);
    ASSERT_EQ(veEngine_SelectDriverMode(engine.get(), e, &e->modes[1]), 1);
    EXPECT_EQ(engine->formatChosen[veTexUse_Surface2D], 0);
    EXPECT_EQ(veEngine_NewTextureHandle(engine.get(), 16, 16, 1, veTexUse_Surface2D), nullptr);
    THandle* lightmap = veEngine_NewTextureHandle(engine.get(), 16, 16, 1, veTexUse_Lightmap);
    ASSERT_NE(lightmap, nullptr);
    engine->driver->THandleDestroy(lightmap);
}

TEST(TextureRebuild, OnlyAChangeRebuildsAndOnlyAtAFrameStart)
{
    BoundEngine b(3, kFixedMode);
    ASSERT_NE(b.get(), nullptr);
    ASSERT_TRUE(b.Frame());
    // A new engine starts with bitmapsDirty set, so the first frame rebuilds; the count is taken
    // after it to serve as the baseline.
    const int resets = b.state->resetCalls;
    ASSERT_NE(b.get()->font->handle, nullptr);
    ASSERT_TRUE(b.Frame());
    EXPECT_EQ(b.state->resetCalls, resets);

    veBitmap* bitmap = veBitmap_Create(1, 32, 32, vePixelFormat_32BitXRGB);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(veEngine_StartFrame(nullptr, b.get(), 1), 1);
    ASSERT_EQ(veEngine_RegisterBitmap(bitmap, b.get()), 1);
    EXPECT_EQ(bitmap->useFlags & 0xFFFF, kOffer_2D);
    // Registered mid-frame: nothing changes before the next frame start.
    EXPECT_EQ(bitmap->handle, nullptr);
    EXPECT_EQ(b.state->resetCalls, resets);
    ASSERT_EQ(veEngine_FinishFrame(b.get()), 1);
    const int created = b.state->createCalls;
    ASSERT_EQ(veEngine_StartFrame(nullptr, b.get(), 1), 1);
    EXPECT_EQ(b.state->resetCalls, resets + 1);
    EXPECT_NE(bitmap->handle, nullptr);
    // Everything is attached again, the font included.
    EXPECT_GE(b.state->createCalls, created + 2);
    EXPECT_NE(b.get()->font->handle, nullptr);
    ASSERT_EQ(veEngine_FinishFrame(b.get()), 1);

    // Two registrations keep one node of count 2; the first unregistration
    // leaves the bitmap attached, the second detaches it.
    ASSERT_EQ(veEngine_RegisterBitmap(bitmap, b.get()), 1);
    EXPECT_EQ(veBitmapList_Count(b.get()->bitmapList, bitmap), 2);
    EXPECT_EQ(b.get()->bitmapList->distinct, 2);
    // Cleared by hand so that the checks below show which unregistration sets it again: the one
    // that detaches the bitmap.
    b.get()->bitmapsDirty = 0;
    ASSERT_EQ(veEngine_UnregisterBitmap(b.get(), bitmap), 1);
    EXPECT_NE(bitmap->handle, nullptr);
    EXPECT_EQ(b.get()->bitmapsDirty, 0);
    ASSERT_EQ(veEngine_UnregisterBitmap(b.get(), bitmap), 1);
    EXPECT_EQ(bitmap->handle, nullptr);
    EXPECT_EQ(b.get()->bitmapsDirty, 1);
    EXPECT_EQ(bitmap->references, 1);
    EXPECT_EQ(veEngine_UnregisterBitmap(b.get(), bitmap), 0);
    veBitmap_Destroy(&bitmap);
}

TEST(TextureRebuild, WorldAddedLaterGetsLightmapsAtTheNextFrameStart)
{
    {
        BoundEngine b(3, kFixedMode);
        ASSERT_NE(b.get(), nullptr);
        ASSERT_TRUE(b.Frame());
        FakeWorld world;
        world.surfaceCount = 3;
        for (int i = 0; i < 3; ++i) {
            // Widths 4, 5 and 6 tell the surfaces apart, so the 6 read back below shows that the
            // handle was made for surface 2.
            world.surfaces[i].LightmapWidth = static_cast<int16_t>(4 + i);
            world.surfaces[i].LightmapHeight = 8;
        }
        veWorld* w = AsWorld(&world);
        ASSERT_EQ(veEngine_RegisterWorld(w, b.get()), 1);
        EXPECT_EQ(world.dirty, 1);
        EXPECT_EQ(world.surfaces[0].LightmapHandle, nullptr);
        ASSERT_TRUE(b.Frame());
        EXPECT_EQ(world.dirty, 0);
        for (const DriverLightmapDesc& s : world.surfaces)
            ASSERT_NE(s.LightmapHandle, nullptr);
        FakeHandle* h = reinterpret_cast<FakeHandle*>(world.surfaces[2].LightmapHandle);
        EXPECT_EQ(h->width, 6);
        EXPECT_EQ(h->offer.Flags, kOffer_Lightmap);

        const int live = b.state->liveHandles;
        ASSERT_EQ(veEngine_UnloadDriver(b.get()), 1);
        for (const DriverLightmapDesc& s : world.surfaces)
            EXPECT_EQ(s.LightmapHandle, nullptr);
        EXPECT_EQ(b.state->liveHandles, live - 4); // three lightmaps and the font
        // The world is declared after the engine and so is destroyed first; it must be
        // unregistered here, because disposing of an engine frees the worlds it still holds.
        ASSERT_EQ(veEngine_UnregisterWorld(b.get(), w), 1);
    }
}

TEST(TextureRebuild, FailedResetKeepsTheFlagsForTheNextFrame)
{
    BoundEngine b(3, kFixedMode);
    ASSERT_NE(b.get(), nullptr);
    b.state->resetFails = 1;
    ErrorTrail trail;
    EXPECT_EQ(veEngine_StartFrame(nullptr, b.get(), 1), 0);
    EXPECT_TRUE(trail.Has(" engine "));
    EXPECT_EQ(b.get()->bitmapsDirty, 1);
    b.state->resetFails = 0;
    ASSERT_TRUE(b.Frame());
    EXPECT_EQ(b.get()->bitmapsDirty, 0);
}

TEST(EngineBitmapList, PutDropAndRelease)
{
    // There is no engine here to prepare the pools, so the test sets them up before making the
    // list and releases them after the list is gone.
    ASSERT_EQ(vePtrSet_InitPools(), 1);
    veBitmapList* list = veBitmapList_New();
    ASSERT_NE(list, nullptr);
    veBitmap* a = veBitmap_Create(1, 8, 8, vePixelFormat_565RGB);
    veBitmap* c = veBitmap_Create(1, 8, 8, vePixelFormat_565RGB);
    ASSERT_TRUE(a && c);
    EXPECT_EQ(veBitmapList_Put(a, list), 1);
    EXPECT_EQ(veBitmapList_Put(a, list), 0);
    EXPECT_EQ(veBitmapList_Put(c, list), 1);
    EXPECT_EQ(list->references, 3);
    EXPECT_EQ(list->distinct, 2);
    // One reference is the creator's and each Put added another, the repeated one included: 1 + 2
    // = 3.
    EXPECT_EQ(a->references, 3);
    // Drop returns 1 when the last registration goes. The 0 here means one is left, while the 0 of
    // the third call means the bitmap was no longer in the list.
    EXPECT_EQ(veBitmapList_Drop(list, a), 0);
    EXPECT_EQ(veBitmapList_Drop(list, a), 1);
    EXPECT_EQ(veBitmapList_Drop(list, a), 0);
    EXPECT_EQ(a->references, 1);
    EXPECT_EQ(list->distinct, 1);
    // The caller's own reference goes first: the list keeps the bitmap alive
    // and frees it at release.
    EXPECT_EQ(veBitmap_Destroy(&c), 0);
    EXPECT_EQ(veBitmapList_Release(list), 1);
    veBitmap_Destroy(&a);
    vePtrSet_ReleasePools();
}
