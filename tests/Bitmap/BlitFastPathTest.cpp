// The inline loops of the common format pairs against the general loops of
// veBlit_Data on the same random images: every pair with a loop, with and
// without source and destination keys (keys taken from the image so that key
// pixels and flipped pixels really occur), odd widths for the unrolled tails
// and strides wider than the rectangle so that padding must stay untouched.
#include "Bitmap/BlitFast.h"
#include "Bitmap/Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Pair {
    vePixelFormat from, to;
};

const Pair kConvertPairs[] = {
    {vePixelFormat_24BitRGB, vePixelFormat_565RGB},   {vePixelFormat_24BitRGB, vePixelFormat_565BGR},
    {vePixelFormat_24BitBGR, vePixelFormat_565RGB},   {vePixelFormat_24BitBGR, vePixelFormat_565BGR},
    {vePixelFormat_24BitYUV, vePixelFormat_565RGB},   {vePixelFormat_24BitYUV, vePixelFormat_565BGR},
    {vePixelFormat_565RGB, vePixelFormat_24BitRGB},   {vePixelFormat_565RGB, vePixelFormat_24BitBGR},
    {vePixelFormat_565RGB, vePixelFormat_24BitYUV},   {vePixelFormat_565BGR, vePixelFormat_24BitRGB},
    {vePixelFormat_565BGR, vePixelFormat_24BitBGR},   {vePixelFormat_565BGR, vePixelFormat_24BitYUV},
    {vePixelFormat_32BitRGBX, vePixelFormat_4444ARGB}, {vePixelFormat_32BitXRGB, vePixelFormat_4444ARGB},
    {vePixelFormat_32BitBGRX, vePixelFormat_4444ARGB}, {vePixelFormat_32BitXBGR, vePixelFormat_4444ARGB},
    {vePixelFormat_32BitRGBA, vePixelFormat_4444ARGB}, {vePixelFormat_32BitARGB, vePixelFormat_4444ARGB},
    {vePixelFormat_32BitBGRA, vePixelFormat_4444ARGB}, {vePixelFormat_32BitABGR, vePixelFormat_4444ARGB},
    {vePixelFormat_32BitRGBX, vePixelFormat_565RGB},   {vePixelFormat_32BitXRGB, vePixelFormat_565RGB},
    {vePixelFormat_32BitBGRX, vePixelFormat_565RGB},   {vePixelFormat_32BitXBGR, vePixelFormat_565RGB},
    {vePixelFormat_32BitRGBA, vePixelFormat_565RGB},   {vePixelFormat_32BitARGB, vePixelFormat_565RGB},
    {vePixelFormat_32BitBGRA, vePixelFormat_565RGB},   {vePixelFormat_32BitABGR, vePixelFormat_565RGB},
    {vePixelFormat_32BitBGRA, vePixelFormat_565BGR},   {vePixelFormat_32BitARGB, vePixelFormat_565BGR},
};

// Palette destinations of 2 and 4 bytes take the lookup loops; the 1- and
// 3-byte ones stay on the general loop and must agree all the same.
const vePixelFormat kPaletteTargets[] = {
    vePixelFormat_565RGB,    vePixelFormat_565BGR,    vePixelFormat_555RGB,    vePixelFormat_4444ARGB,
    vePixelFormat_1555ARGB,  vePixelFormat_32BitXRGB, vePixelFormat_32BitARGB, vePixelFormat_32BitBGRA,
    vePixelFormat_32BitRGBX, vePixelFormat_24BitBGR,  vePixelFormat_8BitGray,
};

const vePixelFormat kPaletteEntryFormats[] = {vePixelFormat_32BitXRGB, vePixelFormat_32BitARGB,
                                              vePixelFormat_24BitRGB};

// Widths around the unroll steps of the loops (4, 8, 16 and 32 pixels).
const int kWidths[] = {1, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 65};

enum KeyCase { kNoKey, kSrcKey, kDstKey, kBothKeys };
const KeyCase kKeyCases[] = {kNoKey, kSrcKey, kDstKey, kBothKeys};

uint32_t Bpp(vePixelFormat f) { return vePixelFormat_BytesPerPixel(f); }

uint32_t ValueAt(vePixelFormat f, const uint8_t* p)
{
    return vePixelFormat_GetValue(f, &p);
}

// Random bytes with many repeats: a tenth of the pixels copy an earlier one,
// so that key values taken from the image occur several times.
std::vector<uint8_t> Noise(std::mt19937& rng, size_t pixels, uint32_t bpp)
{
    std::vector<uint8_t> out(pixels * bpp);
    for (auto& v : out)
        v = static_cast<uint8_t>(rng());
    for (size_t i = 1; i < pixels; ++i)
        if (rng() % 10 == 0) {
            const size_t from = rng() % i;
            std::memcpy(&out[i * bpp], &out[from * bpp], bpp);
        }
    return out;
}

struct Result {
    int ok;
    std::vector<uint8_t> pixels;
};

Result BlitWith(bool fast, const veBitmapInfo& si, const std::vector<uint8_t>& src, veBitmapInfo di,
           const std::vector<uint8_t>& dstStart, int width, int height)
{
    const int was = veBlitFast_IsEnabled();
    veBlitFast_SetEnabled(fast ? 1 : 0);
    Result r{0, dstStart};
    r.ok = veBlit_Data(&si, src.data(), nullptr, &di, r.pixels.data(), nullptr, width, height);
    veBlitFast_SetEnabled(was);
    return r;
}

veBitmapInfo Info(vePixelFormat f, int w, int h, int stride)
{
    veBitmapInfo i{};
    i.width = w;
    i.height = h;
    i.stride = stride;
    i.format = f;
    return i;
}

// A destination key that some source pixel converts to, so that the flip
// of the colour-key rule is exercised.
uint32_t ConvertedKey(const veBitmapInfo& si, const std::vector<uint8_t>& src, vePixelFormat to, std::mt19937& rng,
                      vePalette* pal)
{
    if (pal)
        return vePixelFormat_ConvertValue(vePalette_GetEntry(pal, static_cast<int>(rng() % pal->count)), pal->format,
                                          to);
    const size_t pixels = src.size() / Bpp(si.format);
    const uint8_t* p = &src[(rng() % pixels) * Bpp(si.format)];
    return vePixelFormat_ConvertValue(ValueAt(si.format, p), si.format, to);
}

std::string Describe(vePixelFormat from, vePixelFormat to, KeyCase k, int w)
{
    return std::string(vePixelFormat_GetName(from)) + " -> " + vePixelFormat_GetName(to) + " keys " +
           std::to_string(int(k)) + " width " + std::to_string(w);
}

TEST(BlitFastPath, ConvertLoopsMatchGeneralLoop)
{
    std::mt19937 rng(1234);
    for (const Pair& p : kConvertPairs)
        for (const KeyCase k : kKeyCases)
            for (const int w : kWidths) {
                const int h = 5, sStride = w + 3, dStride = w + 2;
                veBitmapInfo si = Info(p.from, w, h, sStride), di = Info(p.to, w, h, dStride);
                const std::vector<uint8_t> src = Noise(rng, size_t(sStride) * h, Bpp(p.from));
                std::vector<uint8_t> dst(size_t(dStride) * h * Bpp(p.to));
                for (auto& v : dst)
                    v = static_cast<uint8_t>(rng());
                if (k == kSrcKey || k == kBothKeys) {
                    si.hasColorKey = 1;
                    si.colorKey = ValueAt(p.from, &src[(rng() % (size_t(sStride) * h)) * Bpp(p.from)]);
                }
                if (k == kDstKey || k == kBothKeys) {
                    di.hasColorKey = 1;
                    di.colorKey = ConvertedKey(si, src, p.to, rng, nullptr);
                }
                const Result general = BlitWith(false, si, src, di, dst, w, h);
                const Result fast = BlitWith(true, si, src, di, dst, w, h);
                ASSERT_EQ(general.ok, 1) << Describe(p.from, p.to, k, w);
                ASSERT_EQ(fast.ok, 1) << Describe(p.from, p.to, k, w);
                EXPECT_EQ(fast.pixels, general.pixels) << Describe(p.from, p.to, k, w);
            }
}

// Forces lookup loop i for both pixel sizes where the CPU has it (the
// measured choice where not); restores the measured choice when it goes.
struct ForcedLookup {
    explicit ForcedLookup(int i)
    {
        for (uint32_t bpp : {2u, 4u}) {
            const bool have = veBlitFast_LookupLoopName(bpp, i) != nullptr;
            EXPECT_EQ(veBlitFast_ForceLookupLoop(bpp, have ? i : -1), 1);
            any = any || have;
        }
    }
    ~ForcedLookup()
    {
        veBlitFast_ForceLookupLoop(2, -1);
        veBlitFast_ForceLookupLoop(4, -1);
    }
    bool any = false;
};

TEST(BlitFastPath, PaletteLookupMatchesGeneralLoop)
{
    std::mt19937 rng(99);
    const int loops = std::max(veBlitFast_LookupLoopCount(2), veBlitFast_LookupLoopCount(4));
    ASSERT_GE(loops, 1);
    for (int loop = 0; loop < loops; ++loop) {
        const ForcedLookup forced(loop);
        if (!forced.any)
            continue;
        SCOPED_TRACE(std::string("loop ") + std::to_string(loop));
        for (const vePixelFormat entryFormat : kPaletteEntryFormats)
            for (const vePixelFormat to : kPaletteTargets)
                for (const KeyCase k : kKeyCases)
                    for (const int w : kWidths) {
                        // A short palette too, so that indices past its end read the
                        // table's black entries.
                        const int count = w % 2 ? 200 : 256;
                        vePalette* pal = vePalette_Create(entryFormat, count);
                        ASSERT_NE(pal, nullptr);
                        const size_t palBytes = size_t(count) * Bpp(entryFormat);
                        for (size_t i = 0; i < palBytes; ++i)
                            pal->data[i] = static_cast<uint8_t>(rng());
                        const int h = 4, sStride = w + 5, dStride = w + 1;
                        veBitmapInfo si = Info(vePixelFormat_8BitPal, w, h, sStride), di = Info(to, w, h, dStride);
                        si.palette = pal;
                        const std::vector<uint8_t> src = Noise(rng, size_t(sStride) * h, 1);
                        std::vector<uint8_t> dst(size_t(dStride) * h * Bpp(to));
                        for (auto& v : dst)
                            v = static_cast<uint8_t>(rng());
                        if (k == kSrcKey || k == kBothKeys) {
                            si.hasColorKey = 1;
                            si.colorKey = src[rng() % src.size()];
                        }
                        if (k == kDstKey || k == kBothKeys) {
                            di.hasColorKey = 1;
                            di.colorKey = ConvertedKey(si, src, to, rng, pal);
                        }
                        const Result general = BlitWith(false, si, src, di, dst, w, h);
                        const Result fast = BlitWith(true, si, src, di, dst, w, h);
                        ASSERT_EQ(general.ok, 1) << Describe(entryFormat, to, k, w);
                        ASSERT_EQ(fast.ok, 1) << Describe(entryFormat, to, k, w);
                        EXPECT_EQ(fast.pixels, general.pixels) << Describe(entryFormat, to, k, w);
                        vePalette_Destroy(&pal);
                    }
    }
}

// Each loop on its own: nothing written for an empty rectangle, and rows of
// every width around the steps with the bytes past each row untouched. Rows
// that follow each other without padding may be taken as one long row, so
// the padding is varied on each side too, with guard bytes past the last row.
TEST(BlitFastPath, EachLookupLoopMatchesTheTable)
{
    struct Padding {
        size_t src, dst; // bytes after each row
    };
    const Padding kPaddings[] = {{3, 8}, {0, 0}, {0, 8}, {3, 0}};
    constexpr size_t kGuard = 16;
    std::mt19937 rng(3);
    uint32_t table[256];
    for (const uint32_t bpp : {2u, 4u}) {
        for (uint32_t& t : table)
            t = bpp == 2 ? (rng() & 0xFFFFu) : rng();
        for (int loop = 0; loop < veBlitFast_LookupLoopCount(bpp); ++loop) {
            if (!veBlitFast_LookupLoopName(bpp, loop))
                continue;
            SCOPED_TRACE(veBlitFast_LookupLoopName(bpp, loop));
            ASSERT_EQ(veBlitFast_ForceLookupLoop(bpp, loop), 1);
            for (const Padding& pad : kPaddings)
                for (const int w : {0, 1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 100}) {
                    const int h = 3;
                    const size_t sStep = size_t(w) + pad.src, dStep = size_t(w) * bpp + pad.dst;
                    const std::vector<uint8_t> src = Noise(rng, sStep * h, 1);
                    std::vector<uint8_t> dst(dStep * h + kGuard, 0xA5);
                    std::vector<uint8_t> expect = dst;
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            std::memcpy(&expect[y * dStep + size_t(x) * bpp], &table[src[y * sStep + size_t(x)]], bpp);
                    const std::string where = "width " + std::to_string(w) + " padding " + std::to_string(pad.src) +
                                              "/" + std::to_string(pad.dst);
                    ASSERT_TRUE(veBlitFast_Lookup(table, bpp, src.data(), sStep, dst.data(), dStep, w, h));
                    EXPECT_EQ(dst, expect) << where;
                    ASSERT_TRUE(veBlitFast_Lookup(table, bpp, src.data(), sStep, dst.data(), dStep, w, 0));
                    EXPECT_EQ(dst, expect) << "no rows, " << where;
                }
        }
        EXPECT_EQ(veBlitFast_ForceLookupLoop(bpp, veBlitFast_LookupLoopCount(bpp)), 0);
        EXPECT_EQ(veBlitFast_ForceLookupLoop(bpp, -1), 1);
    }
    EXPECT_EQ(veBlitFast_LookupLoopCount(3), 0);
    EXPECT_FALSE(veBlitFast_Lookup(table, 3, nullptr, 0, nullptr, 0, 0, 0));
}

// The bitmap-level copy takes the same loops: a keyed BGRA bitmap into a
// keyed 565 bitmap through veBitmap_BlitBitmap, both ways of running.
TEST(BlitFastPath, BitmapBlitMatchesGeneralLoop)
{
    std::mt19937 rng(5);
    const int w = 37, h = 11;
    veBitmap* src = veBitmap_Create(1, w, h, vePixelFormat_32BitBGRA);
    ASSERT_NE(src, nullptr);
    ASSERT_TRUE(veBitmap_AllocateLevel(src, 0));
    const std::vector<uint8_t> pixels = Noise(rng, size_t(w) * h, 4);
    std::memcpy(src->levels[0], pixels.data(), pixels.size());
    const uint32_t srcKey = ValueAt(vePixelFormat_32BitBGRA, &pixels[4 * 7]);
    ASSERT_TRUE(veBitmap_SetColorKey(src, 1, srcKey, 0));
    const uint32_t dstKey = vePixelFormat_ConvertValue(ValueAt(vePixelFormat_32BitBGRA, &pixels[4 * 20]),
                                                       vePixelFormat_32BitBGRA, vePixelFormat_565RGB);
    std::vector<uint8_t> out[2];
    for (int fast = 0; fast < 2; ++fast) {
        veBitmap* dst = veBitmap_Create(1, w, h, vePixelFormat_565RGB);
        ASSERT_NE(dst, nullptr);
        ASSERT_TRUE(veBitmap_AllocateLevel(dst, 0));
        std::memset(dst->levels[0], 0x5a, size_t(w) * h * 2);
        ASSERT_TRUE(veBitmap_SetColorKey(dst, 1, dstKey, 0));
        const int was = veBlitFast_IsEnabled();
        veBlitFast_SetEnabled(fast);
        EXPECT_EQ(veBitmap_BlitBitmap(dst, src), 1);
        veBlitFast_SetEnabled(was);
        out[fast].assign(dst->levels[0], dst->levels[0] + size_t(w) * h * 2);
        veBitmap_Destroy(&dst);
    }
    EXPECT_EQ(out[1], out[0]);
    veBitmap_Destroy(&src);
}

TEST(BlitFastPath, DisabledLoopsDecline)
{
    const int was = veBlitFast_IsEnabled();
    EXPECT_EQ(was, 1);
    uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    uint8_t dst[4] = {9, 9, 9, 9};
    const veBlitFastSide s{vePixelFormat_24BitBGR, 6, 0, 0}, d{vePixelFormat_565RGB, 4, 0, 0};
    veBlitFast_SetEnabled(0);
    EXPECT_FALSE(veBlitFast_Convert(s, src, d, dst, 2, 1, -1));
    const uint8_t expect[4] = {9, 9, 9, 9};
    EXPECT_EQ(std::memcmp(dst, expect, 4), 0);
    veBlitFast_SetEnabled(1);
    EXPECT_TRUE(veBlitFast_Convert(s, src, d, dst, 2, 1, -1));
    const veBlitFastSide noLoop{vePixelFormat_555RGB, 4, 0, 0};
    EXPECT_FALSE(veBlitFast_Convert(s, src, noLoop, dst, 2, 1, -1));
    veBlitFast_SetEnabled(was);
}

} // namespace
