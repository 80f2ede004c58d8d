/*
 * Drives bitmaps against a fake driver that records textures, locks and handle counts. Attaching
 * picks one of the driver's offers by usage and format, creates a handle and uploads the
 * system-memory pixels, converted where the formats differ. From then on a write may go to the
 * texture, which makes the system copy stale until it is read back. Driver preferences and the
 * format list are shared settings, so a test that changes them has to set them back.
 */
#include "Bitmap/Bitmap.h"
#include "Bitmap/BitmapDriver.h"

#include "BitmapFakeDriver.h"
#include "BitmapTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Makes a bitmap with one value in each pixel. It returns null if creation fails and an unfilled
// bitmap if the lock fails; the caller owns the result and must destroy it.
veBitmap* Solid(int w, int h, vePixelFormat f, uint32_t value)
{
    veBitmap* b = veBitmap_Create(0, w, h, f);
    veBitmap* rec = nullptr;
    if (!b || !veBitmap_LockForWrite(b, 0, 0, &rec))
        return b;
    uint8_t* p = static_cast<uint8_t*>(veBitmap_GetBits(rec));
    // The put call moves p on by one pixel. The loop does not skip anything at the end of a row,
    // so it needs rows without padding.
    for (int i = 0; i < w * h; ++i)
        vePixelFormat_PutValue(f, &p, value);
    veBitmap_Unlock(rec, 1);
    return b;
}

} // namespace

TEST(BitmapDriver, ChoosesTheOfferOfTheUse)
{
    FakeDriver d;
    d.offers = {{vePixelFormat_565RGB, 0x20001}, {vePixelFormat_555RGB, 0x40002}};
    veBitmap* b = Solid(8, 8, vePixelFormat_24BitBGR, 0x0000ff);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(veBitmap_AttachDriver(b, &d.api, 1), 1);
    ASSERT_NE(b->handle, nullptr);
    EXPECT_EQ(b->driverInfo.format, vePixelFormat_565RGB);
    // The handle keeps the whole flag word of the chosen offer, not just the usage bit that was
    // asked for.
    EXPECT_EQ(b->useFlags & 0xffffff, 0x20001u);
    // Uploaded with conversion: pure red in 565.
    EXPECT_EQ(d.Texel(b->handle, 0, 3, 4), 0xf800u);
    THandle* first = b->handle;
    EXPECT_EQ(veBitmap_AttachDriver(b, &d.api, 1), 1);
    EXPECT_EQ(b->handle, first) << "attached again to the same driver: no new handle";
    EXPECT_EQ(d.creates, 1);

    ASSERT_EQ(veBitmap_AttachDriver(b, &d.api, 0) , 1);
    b->driverLevels = 1;
    veBitmap_Destroy(&b);
    EXPECT_EQ(d.destroys, 1) << "the last destroy detaches";
    // An empty live list shows that the handle was given back to the driver together with the
    // bitmap.
    EXPECT_TRUE(d.live.empty());
}

TEST(BitmapDriver, OfferScores)
{
    struct Case {
        const char* what;
        veOfferRequest request;
        std::vector<FormatOffer> offers;
        int want;
    };
    // Where an offer is wanted it sits at index 1, so simply taking the first would fail. In the
    // first case the loser has the wanted format but the extra usage bit 0x1, which shows that
    // exact usage outweighs format. The last request, 0x0a, is 0x8 and 0x2 together, and the offer
    // with 0x8 has to win.
    const Case cases[] = {
        {"exact usage beats a wider one", {vePixelFormat_565RGB, vePixelFormat_565RGB, 0, 0, 0, 2},
         {{vePixelFormat_565RGB, 0x3}, {vePixelFormat_555RGB, 0x2}}, 1},
        {"wanted format among equal usages", {vePixelFormat_565RGB, vePixelFormat_24BitBGR, 0, 0, 0, 2},
         {{vePixelFormat_555RGB, 0x2}, {vePixelFormat_565RGB, 0x2}}, 1},
        {"alpha wanted picks strong alpha", {vePixelFormat_32BitARGB, vePixelFormat_32BitARGB, 0, 1, 0, 2},
         {{vePixelFormat_565RGB, 0x2}, {vePixelFormat_4444ARGB, 0x2}}, 1},
        {"colour key prefers 1555", {vePixelFormat_565RGB, vePixelFormat_565RGB, 1, 0, 0, 2},
         {{vePixelFormat_565RGB, 0x2}, {vePixelFormat_1555ARGB, 0x2}}, 1},
        {"no offer fits the usage", {vePixelFormat_565RGB, vePixelFormat_565RGB, 0, 0, 0, 4},
         {{vePixelFormat_565RGB, 0x2}}, -1},
        {"palette storage reduces the usage", {vePixelFormat_24BitRGB, vePixelFormat_24BitRGB, 0, 0, 0, 0x0a},
         {{vePixelFormat_565RGB, 0x2}, {vePixelFormat_32BitXRGB, 0x8}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(veBitmap_ChooseOffer(&c.request, c.offers.data(), int(c.offers.size())), c.want);
    }
}

TEST(BitmapDriver, FailsWithoutOffersAndLeavesTheBitmapDetached)
{
    FakeDriver d;
    veBitmap* b = Solid(4, 4, vePixelFormat_565RGB, 1);
    ErrorMark mark;
    EXPECT_EQ(veBitmap_AttachDriver(b, &d.api, 2), 0);
    EXPECT_TRUE(mark.Added());
    EXPECT_EQ(b->handle, nullptr);
    // An offer exists now, but its usage 0x4 shares no bit with the 2 that is asked for. The
    // attach must give up before it creates a handle.
    d.offers = {{vePixelFormat_565RGB, 0x4}};
    EXPECT_EQ(veBitmap_AttachDriver(b, &d.api, 2), 0);
    EXPECT_EQ(d.creates, 0);
    veBitmap_Destroy(&b);
}

TEST(BitmapDriver, WritesIntoTheTextureAreReadBack)
{
    FakeDriver d;
    d.offers = {{vePixelFormat_565RGB, 0x2}};
    veBitmap* b = Solid(4, 4, vePixelFormat_565RGB, 0x1111);
    ASSERT_EQ(veBitmap_AttachDriver(b, &d.api, 2), 1);
    EXPECT_EQ(d.Texel(b->handle, 0, 0, 0), 0x1111u);

    veBitmap* rec = nullptr;
    ASSERT_EQ(veBitmap_LockForWrite(b, 0, 0, &rec), 1);
    // While attached, the write lock hands out the texture's own memory, not the system copy.
    EXPECT_EQ(rec->driverRecord, 1);
    uint16_t* texels = static_cast<uint16_t*>(veBitmap_GetBits(rec));
    ASSERT_NE(texels, nullptr);
    texels[5] = 0x2222;
    ASSERT_EQ(veBitmap_Unlock(rec, 1), 1);
    // From here the texture holds the newer pixels and levels[0] is out of date.
    EXPECT_EQ(b->driverNewer, 1);
    EXPECT_EQ(d.unlocks, d.locks) << "every texture lock is released";

    // A reader of the own format gets the texture's level.
    veBitmap* read = nullptr;
    ASSERT_EQ(veBitmap_LockForRead(b, 0, 0, &read), 1);
    EXPECT_EQ(static_cast<uint16_t*>(veBitmap_GetBits(read))[5], 0x2222);
    veBitmap_Unlock(read, 0);

    // A second owner forces the copy back on detach.
    veBitmap_AddReference(b);
    ASSERT_EQ(veBitmap_DetachDriver(b, 0), 1);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(b->levels[0])[5], 0x2222);
    EXPECT_EQ(b->handle, nullptr);
    // Two references need two destroys. The first goes through a copy of the pointer, so b still
    // holds the address for the second.
    veBitmap* again = b;
    veBitmap_Destroy(&again);
    veBitmap_Destroy(&b);
}

TEST(BitmapDriver, LevelsAreChainedAndShrunkInTheTexture)
{
    FakeDriver d;
    d.offers = {{vePixelFormat_24BitRGB, 0x2}};
    veBitmap* b = Solid(8, 8, vePixelFormat_24BitRGB, 0x204060);
    ASSERT_EQ(veBitmap_RequestMipmaps(b), 1);
    ASSERT_EQ(veBitmap_AttachDriver(b, &d.api, 2), 1);
    // 8x8 shrinks through 4x4 and 2x2 to 1x1, which makes 4 levels with 3 as the last index.
    EXPECT_EQ(FakeDriver::Texture(b->handle)->mips, 4);
    EXPECT_EQ(b->driverInfo.lastLevel, 3);
    // Averaging equal pixels gives the same colour, so the 1x1 level must still match the fill.
    EXPECT_EQ(d.Texel(b->handle, 3, 0, 0), 0x204060u);
    EXPECT_EQ(b->levels[1], nullptr) << "only the first level was sent";
    veBitmap_Destroy(&b);
}

TEST(BitmapDriver, GammaChangesTheTextureOnly)
{
    FakeDriver d;
    d.offers = {{vePixelFormat_24BitRGB, 0x2}};
    veBitmap* b = Solid(2, 2, vePixelFormat_24BitRGB, 0x808080);
    ASSERT_EQ(veBitmap_AttachDriver(b, &d.api, 2), 1);
    ASSERT_EQ(veBitmap_SetGamma(b, 1.05f, 1), 1);
    EXPECT_EQ(d.Texel(b->handle, 0, 0, 0), 0x808080u) << "within 0.1 of 1";
    ASSERT_EQ(veBitmap_SetGamma(b, 2.0f, 1), 1);
    // 255 * (128 / 255)^(1/2) is about 180.7, rounded to 181 = 0xb5.
    EXPECT_EQ(d.Texel(b->handle, 0, 0, 0), 0xb5b5b5u);
    // If the correction were stored here, a later upload would apply it a second time.
    EXPECT_EQ(b->levels[0][0], 0x80) << "system memory stays uncorrected";
    veBitmap_Destroy(&b);
}

TEST(BitmapDriver, PaletteBitmapIntoAColourTexture)
{
    FakeDriver d;
    d.offers = {{vePixelFormat_565RGB, 0x2}};
    vePalette* p = vePalette_Create(vePixelFormat_24BitRGB, 256);
    uint8_t rgb[768] = {};
    // Each entry takes 3 bytes, so this is the green byte of entry 7, the index that fills the
    // bitmap. Full green in 565 is 63 << 5 = 0x07e0.
    rgb[3 * 7 + 1] = 255;
    vePalette_SetData(p, rgb, vePixelFormat_24BitRGB);
    veBitmap* b = Solid(4, 4, vePixelFormat_8BitPal, 7);
    // The palette has to be in place before the attach, because the upload turns indices into
    // colours.
    ASSERT_EQ(veBitmap_SetPalette(b, p), 1);
    ASSERT_EQ(veBitmap_AttachDriver(b, &d.api, 2), 1);
    EXPECT_EQ(d.Texel(b->handle, 0, 1, 1), 0x07e0u);
    veBitmap_Destroy(&b);
    vePalette_Destroy(&p);
}

TEST(BitmapDriver, UseFlagNormalising)
{
    struct Case { uint32_t in; int ok; uint32_t out; };
    // 0x40000 without a usage bit gains 0x2, and 0x20001 loses 0x20000 and keeps 0x1. 0x40000
    // together with 0x4 or 0x8 is refused, as is 0x10000 alone. The flags are rewritten in place,
    // and on refusal their value is not checked.
    const Case cases[] = {
        {0x40000, 1, 0x40002}, {0x20001, 1, 0x1}, {0x40004, 0, 0}, {0x40008, 0, 0}, {0x10000, 0, 0}, {0x10, 1, 0x10},
    };
    for (const Case& c : cases) {
        uint32_t w = c.in;
        EXPECT_EQ(veBitmap_NormalizeUseFlags(&w), c.ok) << std::hex << c.in;
        if (c.ok) {
            EXPECT_EQ(w, c.out);
        }
    }
}

TEST(BitmapDriver, ChainsNeedThePreferenceAndFreeMembers)
{
    veBitmap* a = veBitmap_Create(0, 4, 4, vePixelFormat_565RGB);
    veBitmap* b = veBitmap_Create(0, 4, 4, vePixelFormat_565RGB);
    const int none[4] = {0, 0, 0, 0};
    veBitmap_SetDriverPreferences(none);
    EXPECT_EQ(veBitmap_SetMultiTexture(a, b, nullptr), 0);
    const int chains[4] = {0x10, 0, 0, 0};
    veBitmap_SetDriverPreferences(chains);
    ASSERT_EQ(veBitmap_SetMultiTexture(a, b, nullptr), 1);
    // The chain holds a reference of its own on a, which the clear below gives back.
    EXPECT_EQ(a->references, 2);
    EXPECT_EQ(b->info.multiTextureCompanion, 1);
    EXPECT_EQ(veBitmap_SetMultiTexture(a, b, nullptr), 0) << "already heads a chain";
    ASSERT_EQ(veBitmap_ClearMultiTexture(a), 1);
    EXPECT_EQ(a->references, 1);
    EXPECT_EQ(b->references, 1);
    EXPECT_EQ(b->info.multiTextureCompanion, 0);

    const int formats[] = {vePixelFormat_565RGB, vePixelFormat_16BitUV};
    veBitmap_SetDriverFormats(formats, 2);
    EXPECT_EQ(veBitmap_SetBumpMap(vePixelFormat_16BitUVL, a, b, nullptr), nullptr) << "format 22 not offered";
    veBitmap* height = Solid(4, 4, vePixelFormat_8BitGray, 100);
    veBitmap* uv = veBitmap_SetBumpMap(vePixelFormat_16BitUV, a, height, nullptr);
    ASSERT_NE(uv, nullptr);
    // One reference belongs to the caller and one to a. Clearing the bump map drops a's share and
    // returns uv, which the caller still has to destroy.
    EXPECT_EQ(uv->references, 2);
    EXPECT_EQ(height->info.bumpCompanion, 1);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(uv->levels[0])[0], 0) << "flat height: no offsets";
    EXPECT_EQ(veBitmap_ClearBumpMap(a), uv);
    EXPECT_EQ(uv->references, 1);
    // These settings outlast the bitmaps, so they are put back here for the tests that run later.
    veBitmap_SetDriverFormats(nullptr, -1);
    veBitmap_SetDriverPreferences(none);
    veBitmap_Destroy(&uv);
    veBitmap_Destroy(&height);
    veBitmap_Destroy(&a);
    veBitmap_Destroy(&b);
    EXPECT_TRUE(veBitmap_NameStartsBM0("BM0piedra"));
    EXPECT_FALSE(veBitmap_NameStartsBN0("BM0piedra"));
    // A name shorter than the prefix must fail, even though its one letter matches.
    EXPECT_FALSE(veBitmap_NameStartsSM0("S"));
}
