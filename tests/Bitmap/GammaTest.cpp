/*
 * Checks gamma correction in its lookup tables, on raw pixel rectangles and on a whole bitmap. A
 * gamma above 1 brightens and one below 1 darkens; the last argument of the rectangle call picks
 * the forward table with 0 and the inverse with 1. The table values of the first test therefore
 * reappear in the second, where 128 becomes 181 and then 130.
 */
#include "Bitmap/Bitmap.h"

#include <gtest/gtest.h>

TEST(Gamma, TablesOfGammaTwo)
{
    const uint8_t* forward = nullptr;
    const uint8_t* inverse = nullptr;
    veGamma_GetTables(2.0f, &forward, &inverse);
    // 255 * sqrt(128 / 255) is about 180.7, which rounds to 181; the two ends of the range stay
    // fixed.
    EXPECT_EQ(forward[128], 181);
    EXPECT_EQ(forward[0], 0);
    EXPECT_EQ(forward[255], 255);
    struct Case { int in, back; };
    for (Case c : {Case{1, 2}, Case{128, 130}, Case{254, 255}, Case{0, 0}, Case{255, 255}})
        EXPECT_EQ(inverse[forward[c.in]], c.back) << c.in;
    // Rounding to 8 bits loses the exact value: the way back never lands below the start and
    // overshoots by at most 2.
    for (int v = 0; v < 256; ++v) {
        EXPECT_GE(inverse[forward[v]], v);
        EXPECT_LE(inverse[forward[v]], v + 2);
    }
}

TEST(Gamma, RectangleCorrectionKeepsKeysApart)
{
    // 565 with key 0: black stays black, a dark texel that would map to 0 is
    // lifted to 1; gamma below 1 darkens.
    uint16_t texels[3] = {0x0000, 0x0001, 0xffff};
    veBitmapInfo info{};
    info.width = info.stride = 3;
    info.height = 1;
    info.format = vePixelFormat_565RGB;
    info.hasColorKey = 1;
    info.colorKey = 0;
    ASSERT_EQ(veGamma_ApplyRect(&info, texels, 0.5f, 0), 1);
    EXPECT_EQ(texels[0], 0);
    EXPECT_EQ(texels[1], 1);
    EXPECT_LT(texels[2], 0xffff) << "gamma below 1 darkens";

    uint8_t rgb[3] = {128, 64, 10};
    veBitmapInfo bgr{};
    bgr.width = bgr.stride = bgr.height = 1;
    bgr.format = vePixelFormat_24BitBGR;
    ASSERT_EQ(veGamma_ApplyRect(&bgr, rgb, 2.0f, 0), 1);
    EXPECT_EQ(rgb[0], 181);
    ASSERT_EQ(veGamma_ApplyRect(&bgr, rgb, 2.0f, 1), 1);
    EXPECT_EQ(rgb[0], 130);

    uint16_t uv = 0x1234;
    veBitmapInfo uvInfo{};
    uvInfo.width = uvInfo.stride = uvInfo.height = 1;
    uvInfo.format = vePixelFormat_16BitUV;
    ASSERT_EQ(veGamma_ApplyRect(&uvInfo, &uv, 2.0f, 0), 1);
    EXPECT_EQ(uv, 0x1234) << "bump-map offsets are never corrected";
    // A format that is skipped on purpose still returns 1, while a format number that is not
    // supported returns 0.
    uvInfo.format = 30;
    EXPECT_EQ(veGamma_ApplyRect(&uvInfo, &uv, 2.0f, 0), 0);
}

TEST(Gamma, UnattachedBitmapIsLeftAlone)
{
    veBitmap* b = veBitmap_Create(0, 2, 2, vePixelFormat_565RGB);
    veBitmap* rec = nullptr;
    ASSERT_EQ(veBitmap_LockForWrite(b, 0, 0, &rec), 1);
    // A mid-tone is needed, since black and white map to themselves and would look untouched even
    // after a correction.
    static_cast<uint16_t*>(veBitmap_GetBits(rec))[0] = 0x4208;
    veBitmap_Unlock(rec, 1);
    ASSERT_EQ(veBitmap_SetGamma(b, 2.0f, 1), 1);
    EXPECT_EQ(b->gammaFixed, 1);
    EXPECT_EQ(veGamma_Apply(b, 0), 1);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(b->levels[0])[0], 0x4208);
    veBitmap_Destroy(&b);
}
