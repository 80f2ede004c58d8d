// Converting blits: every allowed pair of formats under the colour-key rule,
// key translation, palettes, separate alpha, rectangle checks and whole
// bitmap format changes.
#include "BitmapFileTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace bftest;

namespace {

// The quantiser works in YUV with integer steps; its colours come back near,
// not always equal.
constexpr int kQuantiserSlack = 6;

struct BitmapDeleter {
    void operator()(veBitmap* b) const { veBitmap_Destroy(&b); }
};
using BitmapPtr = std::unique_ptr<veBitmap, BitmapDeleter>;

veBitmapInfo Info(vePixelFormat f, int w, int h, int keyed = 0, uint32_t key = 0, vePalette* pal = nullptr)
{
    veBitmapInfo i{};
    i.width = w;
    i.height = h;
    i.stride = w;
    i.format = f;
    i.hasColorKey = keyed;
    i.colorKey = key;
    i.palette = pal;
    return i;
}

uint32_t ValueAt(vePixelFormat f, const uint8_t* pixels, int i)
{
    const uint8_t* p = pixels + static_cast<size_t>(i) * Bpp(f);
    return vePixelFormat_GetValue(f, &p);
}

void PutAt(vePixelFormat f, uint8_t* pixels, int i, uint32_t v)
{
    uint8_t* p = pixels + static_cast<size_t>(i) * Bpp(f);
    vePixelFormat_PutValue(f, &p, v);
}

std::vector<vePixelFormat> ColourFormats()
{
    std::vector<vePixelFormat> out;
    for (vePixelFormat f = 2; f < kPixelFormatCount; ++f)
        if (f != vePixelFormat_Wavelet)
            out.push_back(f);
    return out;
}

// count opaque source values of distinct colour in format f.
Bytes DistinctPixels(vePixelFormat f, int count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::set<uint32_t> colours;
    Bytes out(static_cast<size_t>(count) * Bpp(f));
    int n = 0;
    for (int tries = 0; n < count && tries < 100000; ++tries) {
        const uint32_t v = vePixelFormat_ComposeValue(f, rng() & 255, rng() & 255, rng() & 255, 255);
        int r, g, b, a;
        vePixelFormat_DecomposeValue(f, v, &r, &g, &b, &a);
        if (colours.insert(static_cast<uint32_t>(r << 16 | g << 8 | b)).second)
            PutAt(f, out.data(), n++, v);
    }
    out.resize(static_cast<size_t>(n) * Bpp(f));
    return out;
}

vePalette* RandomPalette(vePixelFormat f, int count, uint32_t seed)
{
    vePalette* p = vePalette_Create(f, count);
    const Bytes noise = RandomBytes(static_cast<size_t>(count) * Bpp(f), seed);
    std::memcpy(p->data, noise.data(), noise.size());
    return p;
}

} // namespace

// Every non-palette source into every non-palette destination converts each
// pixel by unpacking and packing, and a keyed destination never receives its
// key from an opaque pixel: pixel 0 is made to pack to the key and must come
// out with its lowest bit flipped.
TEST(Blit, EveryPairKeepsTheColourKeyRule)
{
    const int n = 32;
    for (vePixelFormat s : ColourFormats()) {
        const Bytes src = DistinctPixels(s, n, 1000 + s);
        const int count = static_cast<int>(src.size() / Bpp(s));
        for (vePixelFormat d : ColourFormats()) {
            SCOPED_TRACE(testing::Message() << vePixelFormat_GetName(s) << " -> " << vePixelFormat_GetName(d));
            int r, g, b, a;
            vePixelFormat_DecomposeValue(s, ValueAt(s, src.data(), 0), &r, &g, &b, &a);
            const uint32_t mask = Bpp(d) >= 4 ? 0xFFFFFFFFu : (1u << (8 * Bpp(d))) - 1u;
            const uint32_t key = vePixelFormat_ComposeValue(d, r, g, b, a) & mask;
            for (int keyed = 0; keyed <= 1; ++keyed) {
                veBitmapInfo si = Info(s, count, 1), di = Info(d, count, 1, keyed, key);
                Bytes dst(static_cast<size_t>(count) * Bpp(d), 0xEE);
                ASSERT_EQ(1, veBlit_Data(&si, src.data(), nullptr, &di, dst.data(), nullptr, count, 1));
                for (int i = 0; i < count; ++i) {
                    vePixelFormat_DecomposeValue(s, ValueAt(s, src.data(), i), &r, &g, &b, &a);
                    uint32_t want = vePixelFormat_ComposeValue(d, r, g, b, a) & mask;
                    if (keyed && want == key)
                        want ^= 1u;
                    ASSERT_EQ(ValueAt(d, dst.data(), i), want) << "pixel " << i;
                    if (keyed) {
                        ASSERT_NE(ValueAt(d, dst.data(), i), key);
                    }
                }
            }
        }
    }
}

// "8bit pal" into every other format goes through its palette; the same rule.
TEST(Blit, PaletteSourceIntoEveryFormat)
{
    vePalette* pal = RandomPalette(vePixelFormat_32BitXRGB, 256, 5);
    const Bytes idx = RandomBytes(64, 6);
    for (vePixelFormat d : ColourFormats()) {
        SCOPED_TRACE(vePixelFormat_GetName(d));
        int r, g, b, a;
        vePixelFormat_DecomposeValue(vePixelFormat_32BitXRGB, vePalette_GetEntry(pal, idx[0]), &r, &g, &b, &a);
        const uint32_t mask = Bpp(d) >= 4 ? 0xFFFFFFFFu : (1u << (8 * Bpp(d))) - 1u;
        const uint32_t key = vePixelFormat_ComposeValue(d, r, g, b, a) & mask;
        veBitmapInfo si = Info(vePixelFormat_8BitPal, 64, 1, 0, 0, pal), di = Info(d, 64, 1, 1, key);
        Bytes dst(64 * Bpp(d));
        ASSERT_EQ(1, veBlit_Data(&si, idx.data(), nullptr, &di, dst.data(), nullptr, 64, 1));
        for (int i = 0; i < 64; ++i) {
            vePixelFormat_DecomposeValue(vePixelFormat_32BitXRGB, vePalette_GetEntry(pal, idx[i]), &r, &g, &b, &a);
            uint32_t want = vePixelFormat_ComposeValue(d, r, g, b, a) & mask;
            if (want == key)
                want ^= 1u;
            ASSERT_EQ(ValueAt(d, dst.data(), i), want) << "pixel " << i;
        }
    }
    vePalette_Destroy(&pal);
}

// Every format into "8bit pal": each pixel gets the index of its exact colour
// in the destination palette; the key index is never given to an opaque
// pixel (the match on it is flipped to its neighbour).
TEST(Blit, EveryFormatIntoPalette)
{
    const int keyIndex = 5;
    for (vePixelFormat s : ColourFormats()) {
        if (s >= vePixelFormat_16BitUV)
            continue; // offsets, not colours
        SCOPED_TRACE(vePixelFormat_GetName(s));
        const Bytes src = DistinctPixels(s, 256, 77 + s);
        const int count = static_cast<int>(src.size() / Bpp(s));
        ASSERT_GT(count, keyIndex);
        vePalette* pal = vePalette_Create(vePixelFormat_24BitRGB, 256);
        std::memset(pal->data, 0, 768);
        for (int i = 0; i < count; ++i) {
            int r, g, b, a;
            vePixelFormat_DecomposeValue(s, ValueAt(s, src.data(), i), &r, &g, &b, &a);
            pal->data[3 * i] = static_cast<uint8_t>(r);
            pal->data[3 * i + 1] = static_cast<uint8_t>(g);
            pal->data[3 * i + 2] = static_cast<uint8_t>(b);
        }
        veBitmapInfo si = Info(s, count, 1), di = Info(vePixelFormat_8BitPal, count, 1, 1, keyIndex, pal);
        Bytes dst(count);
        ASSERT_EQ(1, veBlit_Data(&si, src.data(), nullptr, &di, dst.data(), nullptr, count, 1));
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(dst[i], i == keyIndex ? (keyIndex ^ 1) : i) << "pixel " << i;
        vePalette_Destroy(&pal);
    }
}

// Transparency travels as the key: low alpha, the source key, palette keys.
TEST(Blit, TransparencyBecomesTheKey)
{
    struct Case {
        const char* name;
        vePixelFormat s;
        std::vector<uint32_t> in;
        int srcKeyed;
        uint32_t srcKey;
        vePixelFormat d;
        int dstKeyed;
        uint32_t dstKey;
        std::vector<uint32_t> out;
    };
    const uint32_t red565 = 0xF800;
    const Case cases[] = {
        {"ARGB alpha 80 keeps, 79 is key", vePixelFormat_32BitARGB, {0x50FF0000, 0x4FFF0000, 0xFF00FF00}, 0, 0,
         vePixelFormat_565RGB, 1, 0x1234, {red565, 0x1234, 0x07E0}},
        {"both keyed: source key becomes destination key", vePixelFormat_24BitBGR, {0x0000FF, 0x00FF00}, 1, 0x0000FF,
         vePixelFormat_565RGB, 1, 0x0001, {0x0001, 0x07E0}},
        {"only source keyed: source key becomes clear", vePixelFormat_24BitRGB, {0x123456, 0xFF0000}, 1, 0x123456,
         vePixelFormat_32BitARGB, 0, 0, {0x00000000, 0xFFFF0000}},
        {"same format, other keys: swapped", vePixelFormat_8BitPal, {3, 7, 9}, 1, 3, vePixelFormat_8BitPal, 1, 7,
         {7, 3, 9}},
        {"same format, same key: copied", vePixelFormat_565RGB, {0x55, 0x66}, 1, 0x55, vePixelFormat_565RGB, 1, 0x55,
         {0x55, 0x66}},
        {"same format, only destination keyed: flipped", vePixelFormat_24BitBGR, {0xABCDEF, 0x111111}, 0, 0,
         vePixelFormat_24BitBGR, 1, 0xABCDEF, {0xABCDEE, 0x111111}},
        {"same format, destination not keyed: copied", vePixelFormat_555RGB, {0x7FFF, 0x1}, 1, 0x7FFF,
         vePixelFormat_555RGB, 0, 0, {0x7FFF, 0x1}},
    };
    vePalette* pal = RandomPalette(vePixelFormat_32BitXRGB, 256, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.in.size());
        Bytes src(n * Bpp(c.s)), dst(n * Bpp(c.d), 0xAB);
        for (int i = 0; i < n; ++i)
            PutAt(c.s, src.data(), i, c.in[i]);
        veBitmapInfo si = Info(c.s, n, 1, c.srcKeyed, c.srcKey, c.s == vePixelFormat_8BitPal ? pal : nullptr);
        veBitmapInfo di = Info(c.d, n, 1, c.dstKeyed, c.dstKey, c.d == vePixelFormat_8BitPal ? pal : nullptr);
        ASSERT_EQ(1, veBlit_Data(&si, src.data(), nullptr, &di, dst.data(), nullptr, n, 1));
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(ValueAt(c.d, dst.data(), i), c.out[i]) << "pixel " << i;
    }
    vePalette_Destroy(&pal);
}

// Palette expansion with keys: the source key index gives the destination
// key, entries that pack to the destination key are flipped, and entries of
// an alpha palette below 80 become the key of a destination without alpha.
TEST(Blit, PaletteExpansionKeys)
{
    vePalette* pal = vePalette_Create(vePixelFormat_32BitARGB, 4);
    const uint32_t entries[4] = {0xFF00FF00, 0xFFFF0000, 0x4F0000FF, 0x50FFFFFF};
    for (int i = 0; i < 4; ++i)
        PutAt(vePixelFormat_32BitARGB, pal->data, i, entries[i]);
    const uint8_t idx[5] = {0, 1, 2, 3, 200};
    const uint32_t key = 0xF800; // entry 1 packs to it
    veBitmapInfo si = Info(vePixelFormat_8BitPal, 5, 1, 1, 0, pal), di = Info(vePixelFormat_565RGB, 5, 1, 1, key);
    uint16_t out[5];
    ASSERT_EQ(1, veBlit_Data(&si, idx, nullptr, &di, out, nullptr, 5, 1));
    EXPECT_EQ(out[0], key) << "source key index";
    EXPECT_EQ(out[1], key ^ 1) << "entry packing to the key";
    EXPECT_EQ(out[2], key) << "alpha 79";
    EXPECT_EQ(out[3], 0xFFFF) << "alpha 80";
    EXPECT_EQ(out[4], key) << "index past a short palette: transparent black";

    // Into a destination with alpha, no key: the key entry becomes clear.
    veBitmapInfo da = Info(vePixelFormat_32BitARGB, 5, 1);
    uint32_t argb[5];
    ASSERT_EQ(1, veBlit_Data(&si, idx, nullptr, &da, argb, nullptr, 5, 1));
    EXPECT_EQ(argb[0], 0u);
    EXPECT_EQ(argb[1], 0xFFFF0000u);
    vePalette_Destroy(&pal);
}

// Colour matching: low alpha and the source key give the key index.
TEST(Blit, MatchingTransparentPixels)
{
    vePalette* pal = vePalette_Create(vePixelFormat_24BitRGB, 256);
    std::memset(pal->data, 0, 768);
    pal->data[3 * 9] = 255; // entry 9 is red
    const uint32_t in[4] = {0xFFFF0000, 0x7FFF0000, 0x80FF0000, 0xFF123456};
    veBitmapInfo si = Info(vePixelFormat_32BitARGB, 4, 1, 1, 0xFF123456),
                 di = Info(vePixelFormat_8BitPal, 4, 1, 1, 200, pal);
    uint8_t out[4];
    ASSERT_EQ(1, veBlit_Data(&si, in, nullptr, &di, out, nullptr, 4, 1));
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[1], 200) << "alpha 127";
    EXPECT_EQ(out[2], 9) << "alpha 128";
    EXPECT_EQ(out[3], 200) << "source key";
    vePalette_Destroy(&pal);
}

// A palette destination without a palette gets one: the source's when it
// has one, else one computed from the pixels; the caller takes it over.
TEST(Blit, PaletteMadeForTheDestination)
{
    // Eight red pixels, then eight blue ones.
    uint8_t rgb[16 * 3] = {};
    for (int i = 0; i < 16; ++i)
        rgb[3 * i + (i < 8 ? 0 : 2)] = 255;
    veBitmapInfo si = Info(vePixelFormat_24BitRGB, 16, 1), di = Info(vePixelFormat_8BitPal, 16, 1);
    uint8_t out[16];
    ASSERT_EQ(1, veBlit_Data(&si, rgb, nullptr, &di, out, nullptr, 16, 1));
    ASSERT_TRUE(di.palette);
    uint8_t back[768];
    ASSERT_TRUE(vePalette_GetData(di.palette, back, vePixelFormat_24BitRGB));
    EXPECT_NE(out[0], out[15]);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(back[3 * out[0] + c], rgb[c], kQuantiserSlack);
        EXPECT_NEAR(back[3 * out[15] + c], rgb[45 + c], kQuantiserSlack);
    }
    vePalette_Destroy(&di.palette);

    // Palette to palette: the destination gets a copy of the source palette
    // with the source key's entry cleared.
    vePalette* pal = RandomPalette(vePixelFormat_32BitARGB, 8, 3);
    const uint8_t idx[2] = {1, 2};
    veBitmapInfo ps = Info(vePixelFormat_8BitPal, 2, 1, 1, 2, pal), pd = Info(vePixelFormat_8BitPal, 2, 1);
    ASSERT_EQ(1, veBlit_Data(&ps, idx, nullptr, &pd, out, nullptr, 2, 1));
    ASSERT_TRUE(pd.palette);
    EXPECT_EQ(pd.palette->count, 8);
    EXPECT_EQ(vePalette_GetEntry(pd.palette, 1), vePalette_GetEntry(pal, 1));
    EXPECT_EQ(vePalette_GetEntry(pd.palette, 2), 0u);
    vePalette_Destroy(&pd.palette);
    vePalette_Destroy(&pal);
}

TEST(Blit, RefusalsLeaveAnEntry)
{
    uint8_t a[64] = {}, b[64] = {};
    vePalette* pal = RandomPalette(vePixelFormat_32BitXRGB, 4, 1);
    struct Case {
        const char* name;
        veBitmapInfo s, d;
        int w, h;
    };
    const Case cases[] = {
        {"wavelet source", Info(vePixelFormat_Wavelet, 4, 4), Info(vePixelFormat_565RGB, 4, 4), 4, 4},
        {"wavelet destination", Info(vePixelFormat_565RGB, 4, 4), Info(vePixelFormat_Wavelet, 4, 4), 4, 4},
        {"format 0", Info(0, 4, 4), Info(vePixelFormat_565RGB, 4, 4), 4, 4},
        {"format 24", Info(vePixelFormat_565RGB, 4, 4), Info(24, 4, 4), 4, 4},
        {"wider than the source", Info(vePixelFormat_565RGB, 3, 4), Info(vePixelFormat_565RGB, 4, 4), 4, 4},
        {"taller than the destination", Info(vePixelFormat_565RGB, 4, 4), Info(vePixelFormat_565RGB, 4, 3), 4, 4},
        {"palette source without palette", Info(vePixelFormat_8BitPal, 4, 4), Info(vePixelFormat_565RGB, 4, 4), 4, 4},
        {"stride below width", [] { veBitmapInfo i = Info(vePixelFormat_565RGB, 4, 4); i.stride = 2; return i; }(),
         Info(vePixelFormat_565RGB, 4, 4), 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorMark mark;
        veBitmapInfo d = c.d;
        EXPECT_EQ(0, veBlit_Data(&c.s, a, nullptr, &d, b, nullptr, c.w, c.h));
        EXPECT_TRUE(mark.Added());
    }
    vePalette_Destroy(&pal);
}

// ---- Separate alpha -------------------------------------------------------------

namespace {

// A 24-bit colour bitmap with a separate "8bit gray" alpha bitmap.
BitmapPtr ColourWithAlpha(int w, int h, const Bytes& colour, const Bytes& alpha)
{
    BitmapPtr b(veBitmap_Create(1, w, h, vePixelFormat_24BitBGR));
    veBitmap_AllocateLevel(b.get(), 0);
    std::memcpy(b->levels[0], colour.data(), colour.size());
    veBitmap* a = veBitmap_Create(1, w, h, vePixelFormat_8BitGray);
    veBitmap_AllocateLevel(a, 0);
    std::memcpy(a->levels[0], alpha.data(), alpha.size());
    veBitmap_SetAlpha(b.get(), a);
    veBitmap_Destroy(&a);
    return b;
}

} // namespace

// Reading a colour bitmap with separate alpha in a format with alpha merges
// the alpha bytes in; in a keyed format without alpha, alpha below 128 is
// the key.
TEST(Blit, SeparateAlphaMerges)
{
    const Bytes colour = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90};
    BitmapPtr b = ColourWithAlpha(3, 1, colour, {0x00, 0x7F, 0xC0});
    veBitmap* rec = nullptr;
    ASSERT_TRUE(veBitmap_LockForReadFormat(b.get(), 0, 0, vePixelFormat_32BitARGB, 0, 0, &rec));
    const uint8_t* px = static_cast<const uint8_t*>(veBitmap_GetBits(rec));
    EXPECT_EQ(ValueAt(vePixelFormat_32BitARGB, px, 0), 0x00302010u);
    EXPECT_EQ(ValueAt(vePixelFormat_32BitARGB, px, 1), 0x7F605040u);
    EXPECT_EQ(ValueAt(vePixelFormat_32BitARGB, px, 2), 0xC0908070u);
    veBitmap_Unlock(rec, 0);

    // A keyed destination without alpha (a texture upload): the read record
    // carries the alpha lock and the blit turns low alpha into the key.
    ASSERT_TRUE(veBitmap_LockForRead(b.get(), 0, 0, &rec));
    ASSERT_TRUE(rec->alphaLock);
    veBitmapInfo di = Info(vePixelFormat_565RGB, 3, 1, 1, 0x0001);
    uint16_t out[3];
    ASSERT_EQ(1, veBlit_Data(&rec->info, veBitmap_GetBits(rec), rec, &di, out, nullptr, 3, 1));
    EXPECT_EQ(out[0], 0x0001u) << "alpha 0";
    EXPECT_EQ(out[1], 0x0001u) << "alpha 127";
    EXPECT_EQ(out[2], vePixelFormat_ComposeValue(vePixelFormat_565RGB, 0x90, 0x80, 0x70, 255));
    veBitmap_Unlock(rec, 0);

    // A converted copy without alpha of its own keeps the alpha apart.
    ASSERT_TRUE(veBitmap_LockForReadFormat(b.get(), 0, 0, vePixelFormat_565RGB, 0, 0, &rec));
    EXPECT_TRUE(rec->alphaLock);
    veBitmap_Unlock(rec, 0);
}

// Blitting alpha pixels into a bitmap that keeps its alpha apart splits
// them: colour into the bitmap, alpha into the alpha bitmap, at the offset
// of the rectangle.
TEST(Blit, AlphaSourceSplitsIntoSeparateAlpha)
{
    BitmapPtr dst = ColourWithAlpha(4, 2, Bytes(24, 0), Bytes(8, 0xEE));
    BitmapPtr src(veBitmap_Create(1, 2, 1, vePixelFormat_32BitARGB));
    veBitmap_AllocateLevel(src.get(), 0);
    PutAt(vePixelFormat_32BitARGB, src->levels[0], 0, 0x11AABBCC);
    PutAt(vePixelFormat_32BitARGB, src->levels[0], 1, 0x22DDEEFF);
    ASSERT_EQ(1, veBitmap_BlitMip(src.get(), 0, 0, 0, dst.get(), 0, 1, 1, 2, 1));
    const uint8_t* colour = dst->levels[0];
    const uint8_t* alpha = dst->alpha->levels[0];
    EXPECT_EQ(ValueAt(vePixelFormat_24BitBGR, colour, 5), 0xCCBBAAu);
    EXPECT_EQ(ValueAt(vePixelFormat_24BitBGR, colour, 6), 0xFFEEDDu);
    EXPECT_EQ(alpha[5], 0x11);
    EXPECT_EQ(alpha[6], 0x22);
    EXPECT_EQ(alpha[4], 0xEE) << "outside the rectangle";
    EXPECT_EQ(alpha[7], 0xEE);
}

// ---- Rectangle copies between bitmaps -------------------------------------------

TEST(Blit, BlitMipRectangles)
{
    BitmapPtr wide(veBitmap_Create(1, 64, 32, vePixelFormat_565RGB));
    BitmapPtr tall(veBitmap_Create(1, 32, 64, vePixelFormat_565RGB));
    veBitmap_AllocateLevel(wide.get(), 0);
    veBitmap_AllocateLevel(tall.get(), 0);
    const Bytes noise = RandomBytes(64 * 32 * 2, 4);
    std::memcpy(wide->levels[0], noise.data(), noise.size());
    std::memset(tall->levels[0], 0, 32 * 64 * 2);
    ASSERT_EQ(1, veBitmap_BlitMip(wide.get(), 0, 0, 0, tall.get(), 0, 0, 0, -1, -1));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t got = ValueAt(vePixelFormat_565RGB, tall->levels[0], y * 32 + x);
            const uint32_t want = y < 32 ? ValueAt(vePixelFormat_565RGB, wide->levels[0], y * 64 + x) : 0;
            ASSERT_EQ(got, want) << x << "," << y;
        }

    // An offset rectangle lands at its place; one ending past the destination
    // is refused and writes nothing.
    ASSERT_EQ(1, veBitmap_BlitRect(wide.get(), 3, 2, tall.get(), 5, 40, 4, 3));
    EXPECT_EQ(ValueAt(vePixelFormat_565RGB, tall->levels[0], 41 * 32 + 6), ValueAt(vePixelFormat_565RGB, wide->levels[0], 3 * 64 + 4));
    const Bytes before(tall->levels[0], tall->levels[0] + 32 * 64 * 2);
    struct Bad {
        int sx, sy, dx, dy, w, h;
    };
    const Bad bad[] = {{0, 0, 29, 0, 4, 1}, {0, 0, 0, 61, 1, 4}, {61, 0, 0, 0, 4, 1}, {-1, 0, 0, 0, 2, 2}, {0, 0, 0, -3, 2, 2}};
    for (const Bad& r : bad) {
        ErrorMark mark;
        EXPECT_EQ(0, veBitmap_BlitRect(wide.get(), r.sx, r.sy, tall.get(), r.dx, r.dy, r.w, r.h));
        EXPECT_TRUE(mark.Added());
    }
    EXPECT_EQ(Bytes(tall->levels[0], tall->levels[0] + 32 * 64 * 2), before);
    EXPECT_EQ(wide->lockCount, 0);
    EXPECT_EQ(tall->lockCount, 0);
}

// ---- Whole-bitmap format changes ------------------------------------------------

TEST(Blit, SetFormatToPaletteComputesOne)
{
    BitmapPtr b(veBitmap_Create(1, 4, 2, vePixelFormat_24BitBGR));
    veBitmap_AllocateLevel(b.get(), 0);
    const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    for (int i = 0; i < 8; ++i)
        PutAt(vePixelFormat_24BitBGR, b->levels[0], i, colours[i % 4]);
    ASSERT_EQ(1, veBitmap_SetFormat(nullptr, b.get(), vePixelFormat_8BitPal, 0, 0));
    EXPECT_EQ(b->info.format, vePixelFormat_8BitPal);
    ASSERT_TRUE(b->info.palette);
    EXPECT_EQ(b->info.stride, 4);
    for (int i = 0; i < 8; ++i) {
        int r, g, bl, a;
        vePixelFormat_DecomposeValue(b->info.palette->format, vePalette_GetEntry(b->info.palette, b->levels[0][i]), &r, &g, &bl, &a);
        int wr, wg, wb, wa;
        vePixelFormat_DecomposeValue(vePixelFormat_24BitBGR, colours[i % 4], &wr, &wg, &wb, &wa);
        EXPECT_NEAR(r, wr, kQuantiserSlack) << "pixel " << i;
        EXPECT_NEAR(g, wg, kQuantiserSlack) << "pixel " << i;
        EXPECT_NEAR(bl, wb, kQuantiserSlack) << "pixel " << i;
    }
}

// A 32-bit TGA keeps its alpha apart; turned into a format with alpha of its
// own, the alpha moves into the pixels instead of being lost.
TEST(Blit, ConvertFormatTakesSeparateAlphaIn)
{
    BitmapPtr b = ColourWithAlpha(2, 1, {1, 2, 3, 4, 5, 6}, {0x40, 0xC0});
    ASSERT_EQ(1, veBitmap_ConvertFormat(b.get(), vePixelFormat_32BitARGB));
    EXPECT_EQ(b->alpha, nullptr);
    EXPECT_EQ(ValueAt(vePixelFormat_32BitARGB, b->levels[0], 0), 0x40030201u);
    EXPECT_EQ(ValueAt(vePixelFormat_32BitARGB, b->levels[0], 1), 0xC0060504u);

    // Into a format without alpha the alpha bitmap stays.
    BitmapPtr c = ColourWithAlpha(2, 1, {1, 2, 3, 4, 5, 6}, {0x40, 0xC0});
    ASSERT_EQ(1, veBitmap_ConvertFormat(c.get(), vePixelFormat_565RGB));
    EXPECT_NE(c->alpha, nullptr);
}

// ConvertFormat carries the key into the new format, and the pixels that
// held the old key hold the new one.
TEST(Blit, ConvertFormatCarriesTheKey)
{
    BitmapPtr b(veBitmap_Create(1, 3, 1, vePixelFormat_565RGB));
    veBitmap_AllocateLevel(b.get(), 0);
    PutAt(vePixelFormat_565RGB, b->levels[0], 0, 0xF81F);
    PutAt(vePixelFormat_565RGB, b->levels[0], 1, 0x07E0);
    PutAt(vePixelFormat_565RGB, b->levels[0], 2, 0xF81F);
    b->info.hasColorKey = 1;
    b->info.colorKey = 0xF81F;
    ASSERT_EQ(1, veBitmap_ConvertFormat(b.get(), vePixelFormat_32BitXRGB));
    const uint32_t key = vePixelFormat_ConvertValue(0xF81F, vePixelFormat_565RGB, vePixelFormat_32BitXRGB);
    EXPECT_EQ(b->info.hasColorKey, 1);
    EXPECT_EQ(b->info.colorKey, key);
    EXPECT_EQ(ValueAt(vePixelFormat_32BitXRGB, b->levels[0], 0), key);
    EXPECT_EQ(ValueAt(vePixelFormat_32BitXRGB, b->levels[0], 2), key);
    EXPECT_NE(ValueAt(vePixelFormat_32BitXRGB, b->levels[0], 1), key);

    // From a palette: the key entry's colour, converted.
    BitmapPtr p(veBitmap_Create(1, 2, 1, vePixelFormat_8BitPal));
    veBitmap_AllocateLevel(p.get(), 0);
    p->levels[0][0] = 4;
    p->levels[0][1] = 5;
    vePalette* pal = RandomPalette(vePixelFormat_32BitXRGB, 8, 9);
    veBitmap_SetPalette(p.get(), pal);
    p->info.hasColorKey = 1;
    p->info.colorKey = 4;
    const uint32_t want = vePixelFormat_ConvertValue(vePalette_GetEntry(pal, 4), vePixelFormat_32BitXRGB, vePixelFormat_565RGB);
    vePalette_Destroy(&pal);
    ASSERT_EQ(1, veBitmap_ConvertFormat(p.get(), vePixelFormat_565RGB));
    EXPECT_EQ(p->info.colorKey, want ? want : 1u);
    EXPECT_EQ(ValueAt(vePixelFormat_565RGB, p->levels[0], 0), p->info.colorKey);
}

// A new key in the same format is applied to every level that holds pixels.
TEST(Blit, SetFormatNewKeyReachesEveryLevel)
{
    BitmapPtr b(veBitmap_Create(1, 4, 4, vePixelFormat_8BitGray));
    veBitmap_AllocateLevel(b.get(), 0);
    veBitmap_AllocateLevel(b.get(), 1);
    std::memset(b->levels[0], 9, 16);
    std::memset(b->levels[1], 9, 4);
    b->info.hasColorKey = 1;
    b->info.colorKey = 9;
    ASSERT_EQ(1, veBitmap_SetFormat(nullptr, b.get(), vePixelFormat_8BitGray, 1, 20));
    EXPECT_EQ(b->info.colorKey, 20u);
    EXPECT_EQ(b->levels[0][0], 20);
    EXPECT_EQ(b->levels[1][3], 20);
}

TEST(Blit, SetFormatRefusals)
{
    BitmapPtr b(veBitmap_Create(1, 4, 4, vePixelFormat_565RGB));
    veBitmap_AllocateLevel(b.get(), 0);
    struct Case {
        const char* name;
        vePixelFormat format;
        int keyFlag;
        uint32_t key;
    };
    const Case cases[] = {
        {"wavelet", vePixelFormat_Wavelet, 0, 0},
        {"format 0", 0, 0, 0},
        {"format 30", 30, 0, 0},
        {"key too wide", vePixelFormat_565RGB, 1, 0x10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorMark mark;
        EXPECT_EQ(0, veBitmap_SetFormat(nullptr, b.get(), c.format, c.keyFlag, c.key));
        EXPECT_TRUE(mark.Added());
        EXPECT_EQ(b->info.format, vePixelFormat_565RGB);
    }
    veBitmap* rec = nullptr;
    ASSERT_TRUE(veBitmap_LockForRead(b.get(), 0, 0, &rec));
    ErrorMark mark;
    EXPECT_EQ(0, veBitmap_SetFormat(nullptr, b.get(), vePixelFormat_24BitRGB, 0, 0)) << "locked";
    EXPECT_TRUE(mark.Added());
    veBitmap_Unlock(rec, 0);
}
