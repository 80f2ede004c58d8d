/*
 * Exercises palettes from creation through locking, entry access, bulk data, copying and
 * conversion to destruction. Calls that change a palette return 1 when done and 0 when refused,
 * and the tests check both the result and what the entries hold afterwards. The colour key runs
 * through most of it: the entry at the key index must hold the key, and a visible colour must not
 * equal it by accident. Pixel values go in and out through the pixel format functions, which move
 * the pointer they are given.
 */
#include "Bitmap/Palette.h"

#include "BitmapTestSupport.h"

#include <gtest/gtest.h>

TEST(Palette, CreateRefusesFormatsWithoutColourAndEmptyCounts)
{
    const vePixelFormat refused[] = {vePixelFormat_Invalid, vePixelFormat_8BitPal, vePixelFormat_Wavelet,
                                     vePixelFormat_16BitUV, 24, -1};
    for (vePixelFormat f : refused) {
        // A new mark for each format, so that an error logged for one cannot satisfy the check for
        // the next.
        ErrorMark mark;
        EXPECT_EQ(vePalette_Create(f, 16), nullptr) << f;
        EXPECT_TRUE(mark.Added());
        EXPECT_NE(zvtest::ErrorEntry(0).find("bitmap"), std::string::npos);
    }
    ErrorMark mark;
    EXPECT_EQ(vePalette_Create(vePixelFormat_24BitRGB, 0), nullptr);
    EXPECT_EQ(vePalette_Create(vePixelFormat_24BitRGB, -3), nullptr);
    EXPECT_TRUE(mark.Added());
    vePalette* p = vePalette_Create(vePixelFormat_565RGB, 256);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->references, 1);
    EXPECT_EQ(p->hasColorKey, 0);
    EXPECT_EQ(vePalette_Destroy(&p), 1);
    EXPECT_EQ(p, nullptr);
}

TEST(Palette, UnlockLeavesExactlyOneKeyEntry)
{
    vePalette* p = vePalette_Create(vePixelFormat_32BitXRGB, 16);
    ASSERT_NE(p, nullptr);
    p->hasColorKey = 1;
    p->colorKey = 0x00ff00ff;
    // The loop below writes 3 into entry 3 and the test then plants the key in entry 7. Unlock has
    // to repair both: entry 3 gets the key back, and entry 7 has its lowest bit flipped, from
    // 0x00ff00ff to 0x00ff00fe.
    p->keyIndex = 3;
    uint8_t* entries;
    vePixelFormat f;
    int count;
    ASSERT_EQ(vePalette_Lock(p, &entries, &f, &count), 1);
    EXPECT_EQ(vePalette_Lock(p, &entries, &f, &count), 0) << "one lock at a time";
    for (int i = 0; i < count; ++i) {
        // PutValue advances the pointer, so each entry starts from its own address, 4 bytes apart
        // in this format.
        uint8_t* c = entries + i * 4;
        vePixelFormat_PutValue(f, &c, uint32_t(i));
    }
    uint8_t* c = entries + 7 * 4;
    vePixelFormat_PutValue(f, &c, 0x00ff00ff);
    // The refusal must also leave the caller's pointer set, because the palette is still to be
    // unlocked through it.
    EXPECT_EQ(vePalette_Destroy(&p), 0) << "a locked palette is kept";
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(vePalette_Unlock(p), 1);
    EXPECT_EQ(vePalette_GetEntry(p, 3), 0x00ff00ffu);
    EXPECT_EQ(vePalette_GetEntry(p, 7), 0x00ff00feu);
    EXPECT_EQ(vePalette_GetEntry(p, 99), 0u);
    // The key entry is not written through SetEntry; the call still succeeds.
    EXPECT_EQ(vePalette_SetEntry(p, 3, 5), 1);
    EXPECT_EQ(vePalette_GetEntry(p, 3), 0x00ff00ffu);
    // The 16 entries have indexes 0 to 15. Reading past them gives 0, but writing past them is
    // reported as a failure.
    EXPECT_EQ(vePalette_SetEntry(p, 16, 5), 0);
    vePalette_Destroy(&p);
}

TEST(Palette, UnkeyedPaletteWritesEveryEntry)
{
    vePalette* p = vePalette_Create(vePixelFormat_565RGB, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(vePalette_SetEntry(p, 0, 0x1234), 1);
    EXPECT_EQ(vePalette_GetEntry(p, 0), 0x1234u);
    vePalette_Destroy(&p);
}

TEST(Palette, CopyNeedsRoomAndConvertsEntries)
{
    vePalette* big = vePalette_Create(vePixelFormat_24BitRGB, 256);
    vePalette* small = vePalette_Create(vePixelFormat_565RGB, 16);
    ASSERT_TRUE(big && small);
    uint8_t rgb[256 * 3];
    for (int i = 0; i < 256 * 3; ++i)
        rgb[i] = uint8_t(i * 7);
    ASSERT_EQ(vePalette_SetData(big, rgb, vePixelFormat_24BitRGB), 1);
    // The target must hold at least as many entries as the source: 256 do not fit into 16, while
    // 16 fit into 256 further down. Copying a palette onto itself counts as done.
    EXPECT_EQ(vePalette_Copy(big, small), 0);
    EXPECT_EQ(vePalette_Copy(big, big), 1);

    vePalette* sixteen = vePalette_Create(vePixelFormat_24BitRGB, 16);
    ASSERT_NE(sixteen, nullptr);
    ASSERT_EQ(vePalette_SetData(sixteen, rgb, vePixelFormat_24BitRGB), 1);
    ASSERT_EQ(vePalette_Copy(sixteen, small), 1);
    // Each copied entry must equal the value composed from its own three bytes, so a wrong stride
    // or swapped channels would show up here.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(vePalette_GetEntry(small, i),
                  vePixelFormat_ComposeValue(vePixelFormat_565RGB, rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255));
    ASSERT_EQ(vePalette_Copy(sixteen, big), 1);
    uint8_t back[256 * 3] = {};
    ASSERT_EQ(vePalette_GetData(big, back, vePixelFormat_24BitRGB), 1);
    EXPECT_EQ(back[15 * 3 + 2], rgb[15 * 3 + 2]);
    vePalette_Destroy(&big);
    vePalette_Destroy(&small);
    vePalette_Destroy(&sixteen);
}

// Conversions into keyed and unkeyed destinations, as a table.
TEST(Palette, EntryConversionTranslatesKeys)
{
    struct Case {
        const char* what;
        vePixelFormat srcFormat;
        uint32_t srcValue;
        int srcKeyed, srcKeyIndex;
        uint32_t srcKey;
        vePixelFormat dstFormat;
        int dstKeyed, dstKeyIndex;
        uint32_t dstKey;
        uint32_t want;
    };
    const uint32_t key565 = 0xf81f;
    // The 565 key 0xf81f is full red and blue without green. Alpha 0x64 (100) counts as
    // transparent and alpha 0xc8 (200) as opaque. Opaque magenta 0xffff00ff also composes to
    // 0xf81f, so it becomes 0xf81e to stay visible. Into a format with alpha, a source key hit
    // keeps its colour and loses its alpha; between formats without alpha it becomes the
    // destination key, or 0 if there is none.
    const Case cases[] = {
        {"translucent ARGB into keyed 565 becomes the key", vePixelFormat_32BitARGB, 0x64ff0000, 0, -1, 0,
         vePixelFormat_565RGB, 1, 9, key565, key565},
        {"opaque ARGB keeps its colour", vePixelFormat_32BitARGB, 0xc8ff0000, 0, -1, 0, vePixelFormat_565RGB, 1, 9,
         key565, 0xf800},
        {"colour equal to the key is flipped", vePixelFormat_32BitARGB, 0xffff00ff, 0, -1, 0, vePixelFormat_565RGB, 1,
         9, key565, key565 ^ 1},
        {"source key hit into unkeyed alpha gets alpha 0", vePixelFormat_24BitRGB, 0x123456, 1, 0, 0x123456,
         vePixelFormat_32BitARGB, 0, -1, 0, 0x00123456},
        {"same alpha class, source key hit writes the destination key", vePixelFormat_24BitRGB, 0x010101, 1, 5,
         0x010101, vePixelFormat_565RGB, 1, 9, key565, key565},
        {"same alpha class, no destination key writes 0", vePixelFormat_24BitRGB, 0x010101, 1, 5, 0x010101,
         vePixelFormat_565RGB, 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // These palettes only carry key settings; the entry itself travels in the byte buffers.
        // Just one entry, index 0, is converted, so a key index of 5 or 9 lies outside the run and
        // the outcome depends on comparing values.
        vePalette srcKeys{};
        srcKeys.hasColorKey = c.srcKeyed;
        srcKeys.keyIndex = c.srcKeyIndex;
        srcKeys.colorKey = c.srcKey;
        vePalette dstKeys{};
        dstKeys.hasColorKey = c.dstKeyed;
        dstKeys.keyIndex = c.dstKeyIndex;
        dstKeys.colorKey = c.dstKey;
        uint8_t in[4] = {}, out[4] = {};
        uint8_t* w = in;
        vePixelFormat_PutValue(c.srcFormat, &w, c.srcValue);
        ASSERT_EQ(vePalette_ConvertEntries(c.srcFormat, in, c.dstFormat, out, 1, &srcKeys, &dstKeys), 1);
        const uint8_t* r = out;
        EXPECT_EQ(vePixelFormat_GetValue(c.dstFormat, &r), c.want);
    }
}

TEST(Palette, ClearDuplicateAndConvertToArgb)
{
    vePalette* p = vePalette_Create(vePixelFormat_565RGB, 8);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 8; ++i)
        vePalette_SetEntry(p, i, 0x1000u + i);
    p->hasColorKey = 1;
    p->colorKey = 0x0001;
    p->keyIndex = 2;
    // Clearing the entry at the key index stores the key there, not 0.
    ASSERT_EQ(vePalette_ClearEntry(p, 2), 1);
    EXPECT_EQ(vePalette_GetEntry(p, 2), 0x0001u);

    vePalette* copy = vePalette_Duplicate(p);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->count, 8);
    EXPECT_EQ(copy->keyIndex, 2);
    EXPECT_EQ(vePalette_GetEntry(copy, 5), 0x1005u);
    // With the key switched off, entry 0 has to convert exactly as a single value of its format
    // would.
    copy->hasColorKey = 0;
    ASSERT_EQ(vePalette_ConvertToARGB(copy), 1);
    EXPECT_EQ(copy->format, vePixelFormat_32BitARGB);
    EXPECT_EQ(vePalette_GetEntry(copy, 0), vePixelFormat_ConvertValue(0x1000, vePixelFormat_565RGB,
                                                                        vePixelFormat_32BitARGB));
    vePalette_Destroy(&copy);
    vePalette_Destroy(&p);
}
