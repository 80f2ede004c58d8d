/*
 * Checks bitmap objects through their calls and by looking straight into their fields: creation
 * limits, reference counts, locks, mip levels, colour keys, separate alpha and shared palettes.
 * Most tests build a bitmap with Filled, which writes level 0 under a write lock, then lock it
 * again and read values back with Pixel. A lock hands out one record per level, itself a veBitmap
 * whose pixels sit in levels[0] whichever level it stands for. Records hold references and count
 * as locks until unlocked, so the tests release them before checking final counts or destroying
 * the bitmap.
 */
#include "Bitmap/Bitmap.h"

#include "BitmapTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A bitmap whose level 0 is filled through a write lock by fill(x, y).
template <typename Fill>
veBitmap* Filled(int w, int h, vePixelFormat f, Fill fill)
{
    // The caller owns the result and must destroy it; null means that creation or locking failed.
    veBitmap* b = veBitmap_Create(0, w, h, f);
    if (!b)
        return nullptr;
    veBitmap* rec = nullptr;
    if (!veBitmap_LockForWrite(b, 0, 0, &rec)) {
        veBitmap_Destroy(&b);
        return nullptr;
    }
    uint8_t* bits = static_cast<uint8_t*>(veBitmap_GetBits(rec));
    const uint32_t bpp = vePixelFormat_BytesPerPixel(f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The stride counts pixels, not bytes, so it is multiplied by bpp together with x. The
            // cursor is computed afresh for each pixel, so nothing depends on where PutValue
            // leaves it.
            uint8_t* c = bits + (size_t(y) * rec->info.stride + x) * bpp;
            vePixelFormat_PutValue(f, &c, fill(x, y));
        }
    // The 1 keeps the changes and marks level 0 as authored; LockRules shows that unlocking with 0
    // does not.
    veBitmap_Unlock(rec, 1);
    return b;
}

// Gives the raw value in the record's own format, without conversion. The level memory must exist,
// since levels[0] is read directly.
uint32_t Pixel(const veBitmap* rec, int x, int y)
{
    const uint32_t bpp = vePixelFormat_BytesPerPixel(rec->info.format);
    const uint8_t* c = rec->levels[0] + (size_t(y) * rec->info.stride + x) * bpp;
    return vePixelFormat_GetValue(rec->info.format, &c);
}

} // namespace

TEST(Bitmap, CreateRefusesWaveletAndOversizedDimensions)
{
    struct Case { int w, h; vePixelFormat f; };
    // The large sizes overflow a 32-bit byte count: 32768 * 32768 * 4 is exactly 2^32, which would
    // wrap to 0, and 70000 * 70000 exceeds 2^32 even before the pixel size is applied.
    const Case refused[] = {
        {8, 8, vePixelFormat_Wavelet}, {8, 8, vePixelFormat_Invalid}, {8, 8, 24},       {0, 8, vePixelFormat_565RGB},
        {8, -1, vePixelFormat_565RGB}, {70000, 70000, vePixelFormat_32BitARGB},        {32768, 32768, vePixelFormat_32BitARGB},
    };
    for (const Case& c : refused) {
        // A fresh mark per case makes Added() answer for this refusal alone.
        ErrorMark mark;
        EXPECT_EQ(veBitmap_Create(0, c.w, c.h, c.f), nullptr) << c.w << "x" << c.h << " " << c.f;
        EXPECT_TRUE(mark.Added());
        EXPECT_NE(zvtest::ErrorEntry(0).find("bitmap"), std::string::npos);
    }
    veBitmapInfo info{};
    info.width = 8;
    info.height = 8;
    info.format = vePixelFormat_Wavelet;
    EXPECT_EQ(veBitmap_CreateFromInfo(&info), nullptr);
    info.format = vePixelFormat_565RGB;
    // Width and height are small here; the stride alone makes the level too large: 2^30 pixels * 8
    // rows * 2 bytes = 2^34 bytes.
    info.stride = 1 << 30;
    EXPECT_EQ(veBitmap_CreateFromInfo(&info), nullptr);

    veBitmap* b = veBitmap_Create(0, 5, 3, vePixelFormat_24BitBGR);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->references, 1);
    EXPECT_EQ(b->info.stride, 5);
    EXPECT_EQ(b->driverLevels, 1);
    EXPECT_FLOAT_EQ(b->gamma, 1.0f);
    // Creation allocates no pixel memory; a level gets its memory later, for instance when it is
    // locked.
    EXPECT_EQ(b->levels[0], nullptr);
    veBitmap_Destroy(&b);

    veBitmap* uv = veBitmap_Create(0, 4, 4, vePixelFormat_16BitUVL);
    ASSERT_NE(uv, nullptr);
    // The UVL format starts with gamma 0 and gammaFixed set, unlike the 1.0 of the colour format
    // above.
    EXPECT_FLOAT_EQ(uv->gamma, 0.0f);
    EXPECT_EQ(uv->gammaFixed, 1);
    veBitmap_Destroy(&uv);
}

TEST(Bitmap, ReferencesKeepTheRecordUntilTheLast)
{
    veBitmap* b = veBitmap_Create(0, 4, 4, vePixelFormat_565RGB);
    ASSERT_NE(b, nullptr);
    // The 1 reports success and is not the count, which is now 2.
    ASSERT_EQ(veBitmap_AddReference(b), 1);
    veBitmap* mine = b;
    EXPECT_EQ(veBitmap_Destroy(&mine), 0);
    EXPECT_EQ(mine, b) << "pointer left while references remain";
    EXPECT_EQ(b->references, 1);
    // Destroy returns 1 and clears the caller's pointer only when the last reference goes. From
    // here b dangles and must not be used.
    EXPECT_EQ(veBitmap_Destroy(&mine), 1);
    EXPECT_EQ(mine, nullptr);
    veBitmap* none = nullptr;
    EXPECT_EQ(veBitmap_Destroy(&none), 0);
}

TEST(Bitmap, LockRules)
{
    veBitmap* b = veBitmap_Create(0, 8, 8, vePixelFormat_565RGB);
    ASSERT_NE(b, nullptr);
    veBitmap* r1 = nullptr;
    veBitmap* r2 = nullptr;
    veBitmap* w = nullptr;
    ASSERT_EQ(veBitmap_LockForRead(b, 0, 0, &r1), 1);
    ASSERT_EQ(veBitmap_LockForRead(b, 0, 0, &r2), 1);
    EXPECT_EQ(b->lockCount, 2);
    // One for the owner plus two for each of the two records: 1 + 2 * 2 = 5.
    EXPECT_EQ(b->references, 5) << "owner and memory references per record";
    ErrorMark mark;
    EXPECT_EQ(veBitmap_LockForWrite(b, 0, 0, &w), 0);
    EXPECT_TRUE(mark.Added());
    EXPECT_EQ(veBitmap_SetColorKey(b, 1, 0, 0), 0) << "properties refused while locked";
    EXPECT_EQ(veBitmap_Unlock(r1, 0), 1);
    EXPECT_EQ(veBitmap_Unlock(r2, 0), 1);
    EXPECT_EQ(b->lockCount, 0);
    EXPECT_EQ(b->references, 1);

    ASSERT_EQ(veBitmap_LockForWrite(b, 0, 0, &w), 1);
    // Readers count upwards from 0, while a writer is shown as -1 and shuts out readers and other
    // writers alike.
    EXPECT_EQ(b->lockCount, -1);
    ErrorMark mark2;
    EXPECT_EQ(veBitmap_LockForRead(b, 0, 0, &r1), 0);
    EXPECT_TRUE(mark2.Added());
    EXPECT_EQ(veBitmap_LockForWrite(b, 0, 0, &r1), 0);
    EXPECT_EQ(veBitmap_LockForRead(w, 0, 0, &r1), 0) << "a lock record cannot be locked";
    EXPECT_NE(veBitmap_GetBits(w), nullptr);
    EXPECT_EQ(veBitmap_GetBits(b), nullptr) << "a bitmap is no lock record";
    EXPECT_EQ(veBitmap_Unlock(w, 0), 1);
    EXPECT_EQ(b->levelAuthored[0], 0) << "released without keeping changes";
    EXPECT_EQ(veBitmap_Unlock(nullptr, 1), 0);

    ErrorMark mark3;
    veBitmap* recs[2] = {};
    // An 8 x 8 bitmap halves to 1 x 1 at level 3, so levels 7 and 8 lie past its end. The refused
    // range must leave no lock behind, hence the lockCount check.
    EXPECT_EQ(veBitmap_LockForRead(b, 7, 8, recs), 0);
    EXPECT_TRUE(mark3.Added());
    EXPECT_EQ(b->lockCount, 0);

    // Destroying the bitmap while a record is out keeps it alive until unlock.
    ASSERT_EQ(veBitmap_LockForRead(b, 0, 0, &r1), 1);
    veBitmap* owner = b;
    // Returns 0 because the record still holds its references, so the bitmap outlives its owner.
    EXPECT_EQ(veBitmap_Destroy(&owner), 0);
    EXPECT_EQ(veBitmap_Destroy(&r1), 1) << "destroying a record unlocks it and frees the bitmap";
}

TEST(Bitmap, WriteLockMakesLevelsByHalving)
{
    // 64 x 64 with a checker of 2 x 2 cells: level 1 is the mean of each cell.
    veBitmap* b = Filled(64, 64, vePixelFormat_24BitRGB, [](int x, int y) {
        return ((x ^ y) & 1) ? 0xff8040u : 0x004080u;
    });
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->levelAuthored[0], 1);
    veBitmap* recs[3] = {};
    ASSERT_EQ(veBitmap_LockForWrite(b, 0, 2, recs), 1);
    EXPECT_EQ(recs[1]->info.width, 32);
    EXPECT_EQ(recs[2]->info.height, 16);
    // Locking up to level 2 creates the missing levels and raises lastLevel with them.
    EXPECT_EQ(b->info.lastLevel, 2);
    // per channel (two of each + 2) / 4: R (255 + 255 + 2) / 4 = 128, G and B (128 + 128 + 64 + 64 + 2) / 4 = 96
    EXPECT_EQ(Pixel(recs[1], 5, 7), 0x806060u);
    // Level 1 is one flat colour, so halving it again changes nothing: (4 * 128 + 2) / 4 = 128 and
    // (4 * 96 + 2) / 4 = 96.
    EXPECT_EQ(Pixel(recs[2], 3, 3), 0x806060u);
    for (veBitmap* r : recs)
        veBitmap_Unlock(r, 0);
    // A level made by halving does not count as authored when its record is released without
    // keeping changes.
    EXPECT_EQ(b->levelAuthored[1], 0);

    // Odd sizes: a 5 x 3 level gives 3 x 2 and 2 x 1.
    veBitmap* odd = Filled(5, 3, vePixelFormat_565RGB, [](int x, int y) { return uint32_t(x * 7 + y); });
    ASSERT_NE(odd, nullptr);
    veBitmap* orecs[3] = {};
    ASSERT_EQ(veBitmap_LockForRead(odd, 0, 2, orecs), 1);
    // Halving rounds up: (5 + 1) / 2 = 3 and (3 + 1) / 2 = 2, then (3 + 1) / 2 = 2 and (2 + 1) / 2
    // = 1.
    EXPECT_EQ(orecs[1]->info.width, 3);
    EXPECT_EQ(orecs[1]->info.height, 2);
    EXPECT_EQ(orecs[2]->info.width, 2);
    EXPECT_EQ(orecs[2]->info.height, 1);
    for (veBitmap* r : orecs)
        veBitmap_Unlock(r, 0);
    veBitmap_Destroy(&odd);

    // Drops the levels above 0 and keeps the pixels of level 0.
    EXPECT_EQ(veBitmap_ClearMipmaps(b), 1);
    EXPECT_EQ(b->info.lastLevel, 0);
    EXPECT_EQ(b->levels[1], nullptr);
    EXPECT_NE(b->levels[0], nullptr);
    veBitmap_Destroy(&b);
}

TEST(Bitmap, HalvingAveragesBothRowsAndBothColumnsOfEachBlock)
{
    // Every pixel of a 2 x 2 block differs, and red changes only down the
    // rows, green only across: a mean of one row or one column of the block
    // gives other numbers than the mean of all four.
    veBitmap* b = Filled(4, 4, vePixelFormat_24BitRGB, [](int x, int y) {
        // Blue is 0, 40, 80 and 120 within a block, so the full mean is 242 / 4 = 60. Averaging
        // one row only would give red 0 or 200 instead of 100, and one column only green 0 or 100
        // instead of 50.
        const uint32_t r = (y & 1) ? 200 : 0, g = (x & 1) ? 100 : 0, bl = uint32_t((x & 1) + 2 * (y & 1)) * 40;
        return r << 16 | g << 8 | bl;
    });
    ASSERT_NE(b, nullptr);
    veBitmap* recs[2] = {};
    // A read lock creates missing levels too, not just a write lock.
    ASSERT_EQ(veBitmap_LockForRead(b, 0, 1, recs), 1);
    // (0 + 0 + 200 + 200 + 2) / 4, (0 + 100 + 0 + 100 + 2) / 4, (0 + 40 + 80 + 120 + 2) / 4
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(Pixel(recs[1], x, y), 0x64323Cu) << x << "," << y;
    veBitmap_Unlock(recs[0], 0);
    veBitmap_Unlock(recs[1], 0);
    veBitmap_Destroy(&b);
}

TEST(Bitmap, ShrinkKeepsColourKeyedBlocksTransparent)
{
    const uint32_t key = 0x001f;
    // The left 2 x 2 block holds only the key and the right one only red, so no block mixes them.
    // The key must come out exactly, since a value off by one would no longer match it.
    veBitmap* b = Filled(4, 2, vePixelFormat_565RGB, [&](int x, int) { return x < 2 ? key : 0xf800u; });
    ASSERT_NE(b, nullptr);
    // The key is set before the lock, because level 1 is made during the lock and properties
    // cannot change while records are out.
    ASSERT_EQ(veBitmap_SetColorKey(b, 1, key, 0), 1);
    veBitmap* recs[2] = {};
    ASSERT_EQ(veBitmap_LockForRead(b, 0, 1, recs), 1);
    EXPECT_EQ(Pixel(recs[1], 0, 0), key);
    EXPECT_EQ(Pixel(recs[1], 1, 0), 0xf800u);
    veBitmap_Unlock(recs[0], 0);
    veBitmap_Unlock(recs[1], 0);
    veBitmap_Destroy(&b);
}

TEST(Bitmap, ReadFormatSharesOwnFormatAndCopiesOthers)
{
    veBitmap* b = Filled(4, 4, vePixelFormat_24BitRGB, [](int x, int y) { return uint32_t(x * 0x100000 + y * 0x30); });
    ASSERT_NE(b, nullptr);
    veBitmap* same = nullptr;
    ASSERT_EQ(veBitmap_LockForReadFormat(b, 0, 0, vePixelFormat_24BitRGB, 0, 0, &same), 1);
    // Asking for the bitmap's own format gives a record pointing at the bitmap's memory, without a
    // copy.
    EXPECT_EQ(same->levels[0], b->levels[0]);
    veBitmap_Unlock(same, 0);

    veBitmap* other = nullptr;
    ASSERT_EQ(veBitmap_LockForReadFormat(b, 0, 0, vePixelFormat_565RGB, 0, 0, &other), 1);
    EXPECT_NE(other->levels[0], b->levels[0]);
    EXPECT_EQ(other->info.format, vePixelFormat_565RGB);
    // Pixel (3, 2) is 3 * 0x100000 + 2 * 0x30 = 0x300060. The expected value comes from
    // ConvertValue, so the lock must agree with the single-value conversion.
    EXPECT_EQ(Pixel(other, 3, 2), vePixelFormat_ConvertValue(0x300060, vePixelFormat_24BitRGB, vePixelFormat_565RGB));
    std::memset(other->levels[0], 0xAB, 4 * 4 * 2);
    // Even with the argument that keeps changes, a converted copy is not written back, as the next
    // read shows.
    EXPECT_EQ(veBitmap_Unlock(other, 1), 1);
    veBitmap* check = nullptr;
    ASSERT_EQ(veBitmap_LockForRead(b, 0, 0, &check), 1);
    EXPECT_EQ(Pixel(check, 3, 2), 0x300060u) << "writing into the copy leaves the bitmap alone";
    veBitmap_Unlock(check, 0);
    EXPECT_EQ(b->lockCount, 0);
    EXPECT_EQ(b->references, 1);
    veBitmap_Destroy(&b);
}

TEST(Bitmap, ColourKeyRules)
{
    veBitmap* pal = Filled(4, 4, vePixelFormat_8BitPal, [](int x, int) { return uint32_t(x); });
    ASSERT_NE(pal, nullptr);
    ErrorMark mark;
    // An 8-bit index ends at 255, so 256 is refused while 255 is accepted, although no pixel holds
    // it, because the last argument is 0.
    EXPECT_EQ(veBitmap_SetColorKey(pal, 1, 256, 0), 0);
    EXPECT_TRUE(mark.Added());
    EXPECT_EQ(veBitmap_SetColorKey(pal, 1, 255, 0), 1);
    EXPECT_EQ(pal->info.colorKey, 255u);
    // A last argument of 1 asks for a search of the pixels, which hold only 0 to 3. The call
    // succeeds, yet key 200 is dropped and key 3 stays.
    EXPECT_EQ(veBitmap_SetColorKey(pal, 1, 200, 1), 1);
    EXPECT_EQ(pal->info.hasColorKey, 0) << "no pixel holds the key";
    EXPECT_EQ(veBitmap_SetColorKey(pal, 1, 3, 1), 1);
    EXPECT_EQ(pal->info.hasColorKey, 1);
    EXPECT_EQ(veBitmap_ContainsColorKey(pal), 1);
    EXPECT_EQ(veBitmap_SetColorKey(pal, 0, 0, 0), 1);
    EXPECT_EQ(pal->info.hasColorKey, 0);
    veBitmap_Destroy(&pal);

    veBitmap* empty = veBitmap_Create(0, 4, 4, vePixelFormat_565RGB);
    ASSERT_EQ(veBitmap_SetColorKey(empty, 1, 0x1234, 1), 1);
    EXPECT_EQ(empty->info.hasColorKey, 1) << "no level to check: the key stays";
    veBitmap_Destroy(&empty);
}

TEST(Bitmap, SeparateAlphaTravelsWithLocksOfFormatsWithoutAlpha)
{
    veBitmap* colour = Filled(4, 4, vePixelFormat_24BitBGR, [](int, int) { return 0x102030u; });
    veBitmap* alpha = Filled(4, 4, vePixelFormat_8BitGray, [](int x, int) { return uint32_t(x * 60); });
    ASSERT_TRUE(colour && alpha);
    ASSERT_EQ(veBitmap_SetAlpha(colour, alpha), 1);
    // The creator's reference and the one taken by the colour bitmap.
    EXPECT_EQ(alpha->references, 2);
    veBitmap* rec = nullptr;
    ASSERT_EQ(veBitmap_LockForRead(colour, 0, 0, &rec), 1);
    ASSERT_NE(rec->alphaLock, nullptr);
    EXPECT_EQ(rec->alphaLock->info.format, vePixelFormat_8BitGray);
    // Locking the colour bitmap also locks its alpha bitmap: alphaLock points at the alpha's own
    // memory and shows in its lockCount, and unlocking the colour record releases both.
    EXPECT_EQ(rec->alphaLock->levels[0], alpha->levels[0]);
    EXPECT_EQ(alpha->lockCount, 1);
    veBitmap_Unlock(rec, 0);
    EXPECT_EQ(alpha->lockCount, 0);

    veBitmap* argb = nullptr;
    ASSERT_EQ(veBitmap_LockForReadFormat(colour, 0, 0, vePixelFormat_32BitARGB, 0, 0, &argb), 1);
    EXPECT_EQ(argb->alphaLock, nullptr) << "a format with alpha of its own carries none";
    veBitmap_Unlock(argb, 0);

    // A bitmap cannot be its own alpha. Passing null detaches the alpha and gives its reference
    // back.
    EXPECT_EQ(veBitmap_SetAlpha(colour, colour), 0);
    ASSERT_EQ(veBitmap_SetAlpha(colour, nullptr), 1);
    EXPECT_EQ(alpha->references, 1);
    veBitmap_Destroy(&alpha);
    veBitmap_Destroy(&colour);
}

TEST(Bitmap, PaletteIsSharedByReference)
{
    vePalette* p = vePalette_Create(vePixelFormat_24BitRGB, 256);
    veBitmap* b = veBitmap_Create(0, 4, 4, vePixelFormat_8BitPal);
    ASSERT_TRUE(p && b);
    ASSERT_EQ(veBitmap_SetPalette(b, p), 1);
    EXPECT_EQ(p->references, 2);
    EXPECT_EQ(veBitmap_GetPalette(b), p);
    veBitmap* rec = nullptr;
    ASSERT_EQ(veBitmap_LockForRead(b, 0, 0, &rec), 1);
    EXPECT_EQ(rec->info.palette, p);
    // Creator, bitmap and lock record hold one reference each. Unlocking and destroying give
    // theirs back, which leaves the creator's for vePalette_Destroy.
    EXPECT_EQ(p->references, 3);
    veBitmap_Unlock(rec, 0);
    veBitmap_Destroy(&b);
    EXPECT_EQ(p->references, 1);
    vePalette_Destroy(&p);
}
