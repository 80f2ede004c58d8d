#include "Bitmap/Quantize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// Entries far from everything tested: a dark blue ramp.
void FarEntries(uint8_t* rgb)
{
    for (int i = 0; i < 256; ++i) {
        rgb[i * 3] = 0;
        rgb[i * 3 + 1] = 0;
        rgb[i * 3 + 2] = uint8_t(i / 4);
    }
}
} // namespace

TEST(PaletteMap, LaterEqualEntryWinsAndNearListsComeFirst)
{
    uint8_t rgb[768];
    FarEntries(rgb);
    for (int i : {10, 20}) {
        rgb[i * 3] = 255;
        rgb[i * 3 + 1] = 0;
        rgb[i * 3 + 2] = 0;
    }
    vePaletteMap* map = vePalette_CreateMap(rgb);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(vePalette_MapColor(map, 255, 0, 0), 20);
    EXPECT_EQ(vePalette_MapColor(map, 250, 0, 0), 20);
    // A cell without a list: the full search (lowest index of equal
    // distance), then the cached answer.
    EXPECT_EQ(vePalette_MapColor(map, 128, 128, 128), 252);
    EXPECT_EQ(vePalette_CacheLookup(map, 128, 128, 128), 252);
    // An exact colour held by several entries: the last of them.
    EXPECT_EQ(vePalette_MapColor(map, 0, 0, 40), 163);
    // Out-of-range channels are clamped rather than walking off the tree.
    EXPECT_EQ(vePalette_MapColor(map, 300, -5, -5), 20);
    vePalette_FreeMap(map);
}

TEST(PaletteMap, SeveralMapsLiveAtOnce)
{
    uint8_t a[768], b[768];
    FarEntries(a);
    FarEntries(b);
    b[7 * 3] = 200;
    vePaletteMap* ma = vePalette_CreateMap(a);
    vePaletteMap* mb = vePalette_CreateMap(b);
    ASSERT_TRUE(ma && mb);
    vePalette_FreeMap(ma);
    EXPECT_EQ(vePalette_MapColor(mb, 200, 0, 1), 7);
    vePalette_FreeMap(mb);
}

TEST(Quantizer, FewColoursComeBackExactly)
{
    // Three colours that survive the trip through YUV unchanged.
    const uint8_t colours[3][3] = {{0, 0, 0}, {255, 255, 255}, {128, 128, 128}};
    const int w = 16, h = 12;
    std::vector<uint8_t> pixels(size_t(w) * h * 3);
    for (int i = 0; i < w * h; ++i)
        std::memcpy(&pixels[size_t(i) * 3], colours[(i / 7) % 3], 3);
    veBitmapInfo info{};
    info.width = w;
    info.height = h;
    info.stride = w;
    info.format = vePixelFormat_24BitRGB;
    vePalette* p = vePalette_CreateFromBitmap(&info, pixels.data());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count, 256);
    EXPECT_EQ(p->format, vePixelFormat_24BitRGB);
    bool seen[3] = {};
    for (int e = 0; e < 3; ++e)
        for (int c = 0; c < 3; ++c)
            if (std::memcmp(p->data + e * 3, colours[c], 3) == 0)
                seen[c] = true;
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
    // The rest repeats them, so mapping every pixel finds its colour exactly.
    vePaletteMap* map = vePalette_CreateMap(p->data);
    for (int i = 0; i < w * h; ++i) {
        const uint8_t* px = &pixels[size_t(i) * 3];
        const int index = vePalette_MapColor(map, px[0], px[1], px[2]);
        EXPECT_EQ(std::memcmp(p->data + index * 3, px, 3), 0);
    }
    vePalette_FreeMap(map);
    vePalette_Destroy(&p);
}

TEST(Quantizer, SinglePixelAndManyColours)
{
    const uint8_t one[3] = {40, 90, 200};
    veBitmapInfo info{};
    info.width = info.height = info.stride = 1;
    info.format = vePixelFormat_24BitRGB;
    vePalette* p = vePalette_CreateFromBitmap(&info, one);
    ASSERT_NE(p, nullptr);
    for (int i = 1; i < 256; ++i)
        EXPECT_EQ(std::memcmp(p->data, p->data + i * 3, 3), 0);
    vePalette_Destroy(&p);

    // A gradient of far more than 256 colours still gives 256 entries.
    const int w = 128, h = 64;
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* c = &px[(size_t(y) * w + x) * 4];
            vePixelFormat_PutColor(vePixelFormat_32BitARGB, &c, x * 2, y * 4, (x + y) & 255, 255);
        }
    info.width = info.stride = w;
    info.height = h;
    info.format = vePixelFormat_32BitARGB;
    p = vePalette_CreateFromBitmap(&info, px.data());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count, 256);
    vePalette_Destroy(&p);
}

TEST(Quantizer, PaletteForPixelsOfGreyIsARamp)
{
    const uint8_t grey[4] = {1, 2, 3, 4};
    veBitmapInfo info{};
    info.width = info.stride = 4;
    info.height = 1;
    info.format = vePixelFormat_8BitGray;
    vePalette* p = vePalette_ForPixels(&info, grey);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->format, vePixelFormat_8BitGray);
    EXPECT_EQ(vePalette_GetEntry(p, 77), 77u);
    vePalette_Destroy(&p);
}
