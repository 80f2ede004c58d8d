/*
 * Checks the pixel format table and the functions built on it. A pixel exists in three forms:
 * bytes in memory, a packed 32-bit value, and separate channels of 0 to 255. Get and put calls
 * move between memory and the other two, compose and decompose between value and channels, and the
 * tests hold these paths against each other. Format numbers are plain integers, so numbers outside
 * the table can be passed and must be answered without a row.
 */
#include "Bitmap/PixelFormat.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
struct Rgba { int r, g, b, a; };

Rgba Decompose(vePixelFormat f, uint32_t v)
{
    Rgba c{};
    vePixelFormat_DecomposeValue(f, v, &c.r, &c.g, &c.b, &c.a);
    return c;
}

bool Same(Rgba x, Rgba y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }
} // namespace

// Every row: composing what a decomposition gave returns the same value, and
// the memory operations move bytesPerPixel bytes and give the value back.
TEST(PixelFormat, EveryRowRoundTrips)
{
    // The alphas cover both sides of the one-bit alpha threshold, 128 itself included, and the
    // mixed colours have low bits that narrow formats drop.
    const Rgba samples[] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {12, 200, 99, 128}, {250, 3, 77, 40}};
    for (vePixelFormat f = 0; f < kPixelFormatCount; ++f) {
        SCOPED_TRACE(vePixelFormat_GetName(f));
        const vePixelFormatInfo* row = vePixelFormat_GetInfo(f);
        ASSERT_NE(row, nullptr);
        const bool noPixels = f == vePixelFormat_Invalid || f == vePixelFormat_Wavelet;
        EXPECT_EQ(row->bytesPerPixel == 0, noPixels);
        EXPECT_EQ(row->hasPalette, f == vePixelFormat_8BitPal ? 1 : 0);
        EXPECT_EQ(vePixelFormat_CanCompose(f), !noPixels && f != vePixelFormat_8BitPal);
        // Formats without pixels have null function pointers, so the loop must leave here before
        // the memory checks below.
        if (noPixels) {
            EXPECT_EQ(row->readValue, nullptr);
            EXPECT_EQ(row->decompose, nullptr);
            EXPECT_EQ(vePixelFormat_ComposeValue(f, 1, 2, 3, 4), 0u);
            continue;
        }
        const uint32_t bpp = row->bytesPerPixel;
        // Shifting a 32-bit 1 by 32 is undefined, hence the separate case for 4 bytes. For 2 bytes
        // the formula gives 0xffff.
        const uint32_t valueMask = bpp == 4 ? 0xffffffffu : ((1u << (8 * bpp)) - 1);
        for (Rgba s : samples) {
            if (row->compose) {
                // The round trip starts from a composed value, not from the sample, because narrow
                // formats lose low bits. In 565, black composes to 0, which decomposes to {4, 2,
                // 4}; composing that gives 0 again, although the channels differ from the sample.
                const uint32_t v = vePixelFormat_ComposeValue(f, s.r, s.g, s.b, s.a) & valueMask;
                const Rgba back = Decompose(f, v);
                EXPECT_EQ(vePixelFormat_ComposeValue(f, back.r, back.g, back.b, back.a) & valueMask, v);
            }
            // Repeating green in all four bytes gives each sample another bit pattern: with green
            // 0 a 2-byte format gets 0x5E3B, with green 255 the inverse, 0xA1C4.
            const uint32_t raw = (0x9A7C5E3Bu ^ (uint32_t(s.g) * 0x01010101u)) & valueMask;
            uint8_t buffer[8] = {};
            uint8_t* w = buffer;
            vePixelFormat_PutValue(f, &w, raw);
            EXPECT_EQ(w - buffer, ptrdiff_t(bpp));
            const uint8_t* r = buffer;
            EXPECT_EQ(vePixelFormat_GetValue(f, &r), raw);
            EXPECT_EQ(r - buffer, ptrdiff_t(bpp));
            // Reading channels straight from memory must agree with reading the value first and
            // decomposing it.
            if (row->readPixel) {
                const uint8_t* c = buffer;
                Rgba p{};
                row->readPixel(&c, &p.r, &p.g, &p.b, &p.a);
                EXPECT_TRUE(Same(p, Decompose(f, raw)));
            }
        }
    }
    EXPECT_EQ(vePixelFormat_GetInfo(24), nullptr);
    EXPECT_EQ(vePixelFormat_GetInfo(-1), nullptr);
    EXPECT_FALSE(vePixelFormat_IsValid(24));
    EXPECT_STREQ(vePixelFormat_GetName(1000), "invalid");
    EXPECT_EQ(vePixelFormat_BytesPerPixel(-5), 0u);
}

TEST(PixelFormat, DocumentedValues)
{
    struct Case { vePixelFormat f; uint32_t value; Rgba want; };
    // Narrow colour channels decode to the middle of their step. Five bits have steps of 8, so 0
    // gives 4 and 31 gives 31 * 8 + 4 = 252; six bits have steps of 4, so 0 gives 2; four bits
    // have steps of 16, so 15 gives 248. Alpha gets no half step: 15 gives 240 and 0 stays fully
    // transparent.
    const Case decomposed[] = {
        {vePixelFormat_555RGB, 0x7fff, {252, 252, 252, 255}},
        {vePixelFormat_555RGB, 0, {4, 4, 4, 255}},
        {vePixelFormat_565RGB, 0, {4, 2, 4, 255}},
        {vePixelFormat_4444ARGB, 0xffff, {248, 248, 248, 240}},
        {vePixelFormat_4444ARGB, 0, {8, 8, 8, 0}},
        {vePixelFormat_1555ARGB, 0x8000, {4, 4, 4, 128}},
        {vePixelFormat_8BitGray, 250, {250, 250, 250, 255}},
        {vePixelFormat_16BitUV, 0x3412, {0x12, 0x34, 0, 0}},
        {vePixelFormat_32BitBGRA, 0x11223344, {0x33, 0x22, 0x11, 0x44}},
        {vePixelFormat_32BitXRGB, 0xff102030, {0x10, 0x20, 0x30, 255}},
    };
    for (const Case& c : decomposed) {
        SCOPED_TRACE(vePixelFormat_GetName(c.f));
        EXPECT_TRUE(Same(Decompose(c.f, c.value), c.want));
    }
    EXPECT_EQ(vePixelFormat_ComposeValue(vePixelFormat_555RGB, 255, 255, 255, 255), 0x7fffu);
    EXPECT_EQ(vePixelFormat_ComposeValue(vePixelFormat_1555ARGB, 0, 0, 0, 128) & 0x8000u, 0x8000u);
    EXPECT_EQ(vePixelFormat_ComposeValue(vePixelFormat_1555ARGB, 0, 0, 0, 127) & 0x8000u, 0u);
    // Grey is taken from the blue channel alone, not averaged from the three.
    EXPECT_EQ(vePixelFormat_ComposeValue(vePixelFormat_8BitGray, 7, 3, 250, 127), 250u);
    EXPECT_EQ(vePixelFormat_ComposeValue(vePixelFormat_16BitUV, 0x12, 0x34, 0, 0), 0x3412u);
    EXPECT_EQ(vePixelFormat_ComposeValue(vePixelFormat_32BitXRGB, 1, 2, 3, 99), 0x010203u);
    // The single alpha bit of 1555 does not count as alpha here, although compose and decompose do
    // carry it.
    EXPECT_FALSE(vePixelFormat_HasAlpha(vePixelFormat_1555ARGB));
    EXPECT_TRUE(vePixelFormat_HasAlpha(vePixelFormat_4444ARGB));
    EXPECT_TRUE(vePixelFormat_HasAlpha(vePixelFormat_32BitABGR));
    EXPECT_FALSE(vePixelFormat_HasAlpha(vePixelFormat_32BitXBGR));
    EXPECT_EQ(vePixelFormat_ConvertValue(0xffffff, vePixelFormat_24BitRGB, vePixelFormat_555RGB), 0x7fffu);
}

TEST(PixelFormat, MemoryOrder)
{
    const uint8_t three[] = {0x11, 0x22, 0x33};
    const uint8_t* c = three;
    // The byte order differs by format: this one takes its first byte as the highest, while 32-bit
    // ARGB below takes its first byte as the lowest.
    EXPECT_EQ(vePixelFormat_GetValue(vePixelFormat_24BitBGR, &c), 0x112233u);
    const uint8_t four[] = {0x11, 0x22, 0x33, 0x44};
    c = four;
    EXPECT_EQ(vePixelFormat_GetValue(vePixelFormat_32BitARGB, &c), 0x44332211u);

    // writePixel of an X format leaves the X byte as memory held it.
    uint8_t rgbx[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    uint8_t* w = rgbx;
    vePixelFormat_PutColor(vePixelFormat_32BitRGBX, &w, 0x12, 0x34, 0x56, 0);
    const uint8_t wantRgbx[] = {0xEE, 0x56, 0x34, 0x12};
    EXPECT_EQ(std::memcmp(rgbx, wantRgbx, 4), 0);
    const uint8_t* r = rgbx;
    Rgba p{};
    vePixelFormat_GetColor(vePixelFormat_32BitRGBX, &r, &p.r, &p.g, &p.b, &p.a);
    // Alpha reads back as 0xff although 0 was passed in, since the format has nowhere to keep it.
    EXPECT_TRUE(Same(p, {0x12, 0x34, 0x56, 0xff}));

    uint8_t xrgb[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    w = xrgb;
    vePixelFormat_PutColor(vePixelFormat_32BitXRGB, &w, 0x12, 0x34, 0x56, 0);
    const uint8_t wantXrgb[] = {0x56, 0x34, 0x12, 0xEE};
    EXPECT_EQ(std::memcmp(xrgb, wantXrgb, 4), 0);

    uint8_t uvl[3] = {};
    w = uvl;
    vePixelFormat_PutValue(vePixelFormat_24BitUVL, &w,
                           vePixelFormat_ComposeValue(vePixelFormat_24BitUVL, 1, 2, 3, 0));
    const uint8_t wantUvl[] = {3, 2, 1};
    EXPECT_EQ(std::memcmp(uvl, wantUvl, 3), 0);
}
