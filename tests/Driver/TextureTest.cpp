#include <cstring>
#include <string>
#include <vector>

#include "Driver/DriverTestSupport.h"

namespace {

constexpr FormatOffer kTexture565 = {5, 0x40002};
constexpr FormatOffer kLightmap565 = {5, 0x4};
constexpr FormatOffer kSurface2D = {13, 0x20001};

// One colour in every texel of every level.
void Fill565(DriverInterface* drv, THandle* h, int mip, uint16_t colour)
{
    THandleInfo info;
    ASSERT_EQ(drv->THandleGetInfo(h, mip, &info), 1);
    void* texels = nullptr;
    ASSERT_EQ(drv->THandleLock(h, mip, &texels), 1);
    uint16_t* p = static_cast<uint16_t*>(texels);
    const int side = info.Stride;
    for (int i = 0; i < side * side; ++i) p[i] = colour;
    ASSERT_EQ(drv->THandleUnlock(h, mip), 1);
}

// The lightmap description a world face hands the driver.
struct TestSurface {
    DriverLightmapDesc desc;
    int prepared;
    uint8_t data[4 * 4 * 3];
};

void PrepareTestLightmap(veSurface* surface, int* changed)
{
    TestSurface* s = reinterpret_cast<TestSurface*>(surface);
    ++s->prepared;
    if (changed) *changed = s->prepared == 1;
}

} // namespace

class TextureTest : public DriverTest {
protected:
    // A square mesh polygon covering 0..1 of its texture.
    int DrawSquare(THandle* h, float x, float y, float side)
    {
        const DriverVertex q[] = {V(x, y, 2, 0, 0), V(x + side, y, 2, 1, 0), V(x + side, y + side, 2, 1, 1),
                                  V(x, y + side, 2, 0, 1)};
        return drv_->DrawMeshPoly(q, 4, h, 0);
    }

    uint32_t Pixel(int x, int y)
    {
        int w = 0, h = 0;
        const std::vector<uint32_t> px = BackBuffer(&w, &h);
        return (x < w && y < h) ? px[size_t(y) * w + x] : 0xDEADBEEF;
    }
};

TEST_F(TextureTest, BudgetOfOneSlotEvictsAndUploadsAgainAfterALostSurface)
{
    // Back buffer (64 x 48 x 4), depth buffer (64 x 48 x 2) and room for
    // exactly one 64 x 64 slot in the 16-bit format.
    config_.videoMemory = 64 * 48 * 4 + 64 * 48 * 2 + 64 * 64 * 2 + 1000;
    ASSERT_TRUE(Start());
    THandle* red = drv_->THandleCreate(64, 64, 1, &kTexture565);
    THandle* green = drv_->THandleCreate(64, 64, 1, &kTexture565);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(green, nullptr);
    Fill565(drv_, red, 0, 0xF800);
    Fill565(drv_, green, 0, 0x07E0);

    ASSERT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 1);
    EXPECT_NE(ReadFile("D3DCache.Log").find("Ref:    2, Used:    1"), std::string::npos);
    ASSERT_EQ(DrawSquare(red, 4, 4, 20), 1);
    ASSERT_EQ(DrawSquare(green, 34, 4, 20), 1);
    ASSERT_EQ(drv_->EndScene(), 1);
    EXPECT_EQ(drv_->FrameStats->TextureFetches, 2); // the second evicted the first
    EXPECT_EQ(Pixel(10, 4), 0xFF0000u);
    EXPECT_EQ(Pixel(40, 4), 0x00FF00u);

    ASSERT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 1);
    ASSERT_EQ(DrawSquare(red, 4, 4, 20), 1);
    ASSERT_EQ(drv_->EndScene(), 1);
    EXPECT_EQ(drv_->FrameStats->TextureFetches, 1);
    EXPECT_EQ(Pixel(10, 4), 0xFF0000u);

    // The slot still holds red; a lost surface empties it, so the texture
    // must be sent again or its edges would come out black.
    ASSERT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 1);
    ASSERT_EQ(DrawSquare(red, 4, 4, 20), 1);
    ASSERT_EQ(drv_->EndScene(), 1);
    EXPECT_EQ(drv_->FrameStats->TextureFetches, 0);
    Plat_DisplayForceLost(Plat_DisplayCurrent());
    ASSERT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 1);
    ASSERT_EQ(DrawSquare(red, 4, 4, 20), 1);
    ASSERT_EQ(drv_->EndScene(), 1);
    EXPECT_EQ(drv_->FrameStats->TextureFetches, 1);
    EXPECT_EQ(Pixel(10, 4), 0xFF0000u);
    EXPECT_EQ(Pixel(40, 4), 0u);

    // Destroying a handle of a shared type forces a rebuild.
    ASSERT_EQ(drv_->THandleDestroy(green), 1);
    ASSERT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 1);
    ASSERT_EQ(drv_->EndScene(), 1);
    EXPECT_NE(ReadFile("Brisko.Log").find("THandle_CheckCache:  Resetting texture cache...\n"), std::string::npos);
    EXPECT_NE(ReadFile("D3DCache.Log").rfind("Ref:    1, Used:    1"), std::string::npos);
}

// A 2D surface wider than a kilobyte a row: its rows lie the reported stride
// apart, so a decal drawn from it shows each row where it was written.
TEST_F(TextureTest, WideDecalRowsLieTheReportedStrideApart)
{
    ASSERT_TRUE(Start());
    constexpr int kW = 300, kH = 3;
    THandle* h = drv_->THandleCreate(kW, kH, 1, &kSurface2D);
    ASSERT_NE(h, nullptr);
    THandleInfo info;
    ASSERT_EQ(drv_->THandleGetInfo(h, 0, &info), 1);
    void* texels = nullptr;
    ASSERT_EQ(drv_->THandleLock(h, 0, &texels), 1);
    uint32_t* p = static_cast<uint32_t*>(texels);
    const uint32_t rows[kH] = {0x102030u, 0x405060u, 0x708090u};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) p[size_t(y) * size_t(info.Stride) + size_t(x)] = rows[y];
    ASSERT_EQ(drv_->THandleUnlock(h, 0), 1);
    ASSERT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 1);
    int w = 0, hh = 0;
    BackBuffer(&w, &hh);
    // The decal's last columns at the screen's right edge: a row read from
    // the wrong place runs into the next one there.
    ASSERT_EQ(drv_->BlitDecal(h, nullptr, w - kW, 5), 1);
    ASSERT_EQ(drv_->EndScene(), 1);
    const std::vector<uint32_t> px = BackBuffer(&w, &hh);
    for (int y = 0; y < kH; ++y)
        for (int x : {0, w / 2, w - 1}) EXPECT_EQ(px[size_t(5 + y) * w + x], rows[y]) << "row " << y << " column " << x;
}

TEST_F(TextureTest, LevelsSizesAndStridesFollowTheHandleKind)
{
    ASSERT_TRUE(Start());
    struct Case {
        int width, height, mips;
        FormatOffer offer;
        int mip;
        int expectWidth, expectHeight, expectStride, expectKey;
    };
    const Case cases[] = {
        {100, 60, 3, kTexture565, 0, 100, 60, 128, 0},
        {100, 60, 3, kTexture565, 1, 50, 30, 64, 0},
        {100, 60, 3, kTexture565, 2, 25, 15, 32, 0},
        {37, 11, 1, kSurface2D, 0, 37, 11, 37, 1},
        {20, 20, 1, kLightmap565, 0, 20, 20, 32, 0},
    };
    THandle* h = nullptr;
    for (const Case& c : cases) {
        // Rows of one handle follow each other; its first row makes it.
        if (c.mip == 0) h = drv_->THandleCreate(c.width, c.height, c.mips, &c.offer);
        ASSERT_NE(h, nullptr) << c.width;
        THandleInfo info;
        ASSERT_EQ(drv_->THandleGetInfo(h, c.mip, &info), 1);
        EXPECT_EQ(info.Width, c.expectWidth);
        EXPECT_EQ(info.Height, c.expectHeight);
        EXPECT_EQ(info.Stride, c.expectStride);
        EXPECT_EQ(info.ColorKey, c.expectKey);
        EXPECT_EQ(info.ColorKeyFlags, c.expectKey);
        EXPECT_EQ(info.PixelFormat, c.offer.PixelFormat);
        EXPECT_EQ(info.Flags, c.offer.Flags);
        EXPECT_EQ(drv_->THandleGetInfo(h, c.mips, &info), 0);
        void* texels = nullptr;
        EXPECT_EQ(drv_->THandleLock(h, c.mips, &texels), 0);
    }
    ASSERT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 1);
    const std::string report = ReadFile("D3DCache.Log");
    EXPECT_NE(report.find("Width: 128, Height 128, Mips:  1, Stage:  0, Ref:    1, Used:    1\n"), std::string::npos);
    EXPECT_NE(report.find("Width:  64, Height  64, Mips:  1"), std::string::npos);
    EXPECT_NE(report.find("Width:  32, Height  32, Mips:  1, Stage:  0, Ref:    2"), std::string::npos)
        << "the 32 x 32 lightmap shares the type of the third level";
    drv_->EndScene();
}

TEST_F(TextureTest, CreationFailuresSetErrorSeven)
{
    ASSERT_TRUE(Start());
    const FormatOffer bad = {9, 0x40002};
    EXPECT_EQ(drv_->THandleCreate(8, 8, 1, &bad), nullptr);
    EXPECT_EQ(drv_->LastError, 7);
    EXPECT_STREQ(drv_->LastErrorText, "SetupCurrent3dDesc:  Invalid pixel format.\n");
    EXPECT_EQ(drv_->THandleCreate(8, 8, 5, &kTexture565), nullptr) << "more levels than the size has";
    EXPECT_EQ(drv_->THandleCreate(0, 8, 1, &kTexture565), nullptr);
    EXPECT_EQ(drv_->THandleCreate(8, 8, 1, nullptr), nullptr);

    // Handles without surfaces fill the table cheaply.
    const FormatOffer none = {5, 0};
    std::vector<THandle*> handles;
    for (int i = 0; i < 132000; ++i) {
        THandle* h = drv_->THandleCreate(4, 4, 1, &none);
        ASSERT_NE(h, nullptr) << i;
        handles.push_back(h);
    }
    EXPECT_EQ(drv_->THandleCreate(4, 4, 1, &none), nullptr);
    EXPECT_EQ(drv_->LastError, 7);
    EXPECT_STREQ(drv_->LastErrorText, "BRISKO:THandle_Create:  Out of texture handles.\n");
    ASSERT_EQ(drv_->THandleDestroy(handles[500]), 1);
    EXPECT_EQ(drv_->THandleDestroy(handles[500]), 0) << "a destroyed handle is refused";
    EXPECT_EQ(drv_->THandleCreate(4, 4, 1, &none), handles[500]);
    EXPECT_EQ(drv_->ResetTextures(), 1);
    EXPECT_NE(drv_->THandleCreate(4, 4, 1, &none), nullptr);
}

TEST_F(TextureTest, DecalIsCutAtTheScreenEdgeAndSkipsKeyTexels)
{
    ASSERT_TRUE(Start());
    THandle* h = drv_->THandleCreate(20, 2, 1, &kSurface2D);
    ASSERT_NE(h, nullptr);
    void* texels = nullptr;
    ASSERT_EQ(drv_->THandleLock(h, 0, &texels), 1);
    uint32_t* p = static_cast<uint32_t*>(texels);
    for (int x = 0; x < 20; ++x) {
        p[x] = 0x000010u * uint32_t(x + 2); // column number in blue, never the key
        p[20 + x] = x == 7 ? 1u : 0xFFFFFFu;
    }
    ASSERT_EQ(drv_->THandleUnlock(h, 0), 1);
    ASSERT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 1);
    ASSERT_EQ(drv_->BlitDecal(h, nullptr, -5, 2), 1);
    ASSERT_EQ(drv_->BlitDecal(h, nullptr, 50, 40), 1); // runs off the right edge
    ASSERT_EQ(drv_->BlitDecal(h, nullptr, 64, 0), 1);  // wholly outside
    const DriverRect part = {3, 0, 6, 1};
    ASSERT_EQ(drv_->BlitDecal(h, &part, 30, 10), 1);
    ASSERT_EQ(drv_->EndScene(), 1);
    int w = 0, hh = 0;
    const std::vector<uint32_t> px = BackBuffer(&w, &hh);
    ASSERT_EQ(w, 64);
    EXPECT_EQ(px[size_t(2) * w + 0], 0x10u * 7) << "source column 5 lands at x = 0";
    EXPECT_EQ(px[size_t(2) * w + 14], 0x10u * 21);
    EXPECT_EQ(px[size_t(2) * w + 15], 0u);
    EXPECT_EQ(px[size_t(3) * w + 2], 0u) << "key texel (column 7) is skipped";
    EXPECT_EQ(px[size_t(3) * w + 3], 0xFFFFFFu);
    EXPECT_EQ(px[size_t(40) * w + 63], 0x10u * 15) << "the last screen column is kept";
    EXPECT_EQ(px[size_t(10) * w + 30], 0x10u * 5);
    EXPECT_EQ(px[size_t(10) * w + 32], 0x10u * 7);
    EXPECT_EQ(px[size_t(10) * w + 33], 0u);
    EXPECT_EQ(px[size_t(11) * w + 30], 0u);
}

TEST_F(TextureTest, WorldFaceIsTexturedThenMultipliedByItsLightmap)
{
    ASSERT_TRUE(Start());
    drv_->PrepareLightmap = PrepareTestLightmap;
    THandle* white = drv_->THandleCreate(16, 16, 1, &kTexture565);
    ASSERT_NE(white, nullptr);
    Fill565(drv_, white, 0, 0xFFFF);
    TestSurface lit = {};
    lit.desc.LightmapWidth = 4;
    lit.desc.LightmapHeight = 4;
    lit.desc.LightmapData = lit.data;
    for (int i = 0; i < 16; ++i) {
        lit.data[3 * i] = 0x80;
        lit.data[3 * i + 1] = 0;
        lit.data[3 * i + 2] = 0;
    }
    lit.desc.LightmapHandle = drv_->THandleCreate(4, 4, 1, &kLightmap565);
    ASSERT_NE(lit.desc.LightmapHandle, nullptr);
    const DriverTexMapping mapping = {0, 0, 1, 1};

    ASSERT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 1);
    ASSERT_EQ(drv_->BeginWorld(), 1);
    const DriverVertex a[] = {V(4, 4, 2, 0, 0), V(20, 4, 2, 16, 0), V(20, 20, 2, 16, 16), V(4, 20, 2, 0, 16)};
    const DriverVertex b[] = {V(34, 4, 2, 0, 0), V(50, 4, 2, 16, 0), V(50, 20, 2, 16, 16), V(34, 20, 2, 0, 16)};
    ASSERT_EQ(drv_->DrawWorldPoly(a, 4, white, &mapping, reinterpret_cast<veSurface*>(&lit), 0), 1);
    ASSERT_EQ(drv_->DrawWorldPoly(b, 4, white, &mapping, nullptr, 0), 1);
    // The first vertex's alpha counts only for a face drawn translucent.
    const DriverVertex c[] = {V(4, 26, 2, 0, 0, 255, 255, 255, 128), V(20, 26, 2, 16, 0, 255, 255, 255, 128),
                              V(20, 42, 2, 16, 16, 255, 255, 255, 128), V(4, 42, 2, 0, 16, 255, 255, 255, 128)};
    DriverVertex d[4];
    for (int i = 0; i < 4; ++i) {
        d[i] = c[i];
        d[i].X += 30;
    }
    ASSERT_EQ(drv_->DrawWorldPoly(c, 4, white, &mapping, nullptr, 0x1), 1);
    ASSERT_EQ(drv_->DrawWorldPoly(d, 4, white, &mapping, nullptr, 0), 1);
    EXPECT_EQ(drv_->WorldPolyCount, 4);
    EXPECT_EQ(lit.prepared, 0) << "faces wait in the batch until the pass ends";
    ASSERT_EQ(drv_->EndWorld(), 1);
    EXPECT_EQ(lit.prepared, 1);
    ASSERT_EQ(drv_->EndScene(), 1);
    EXPECT_EQ(drv_->FrameStats->LightmapFetches, 1);

    // 0x80 red in 565 comes back as 0x84; white times it keeps only red.
    const uint32_t litPixel = Pixel(10, 4);
    EXPECT_EQ(litPixel & 0x00FFFF, 0u);
    EXPECT_GE(litPixel >> 16, 0x78u);
    EXPECT_LE(litPixel >> 16, 0x88u);
    EXPECT_EQ(Pixel(40, 4), 0xFFFFFFu) << "no lightmap: the texture alone";
    const uint32_t translucent = Pixel(10, 26);
    for (int shift = 0; shift < 24; shift += 8) {
        EXPECT_GE((translucent >> shift) & 0xFF, 0x78u) << std::hex << translucent;
        EXPECT_LE((translucent >> shift) & 0xFF, 0x88u) << std::hex << translucent;
    }
    EXPECT_EQ(Pixel(40, 26), 0xFFFFFFu) << "an opaque face ignores the alpha";
}

// Two fogged faces whose lightmaps share one slot size: each fog layer moves
// its lightmap to the other slot. Destroying the handles and then the cache
// must not reach a level already freed (the sanitizer build sees it), and
// handles made afterwards take the slots cleanly.
TEST_F(TextureTest, FoggedLightmapsGiveTheirSlotsBackWhenDestroyed)
{
    ASSERT_TRUE(Start());
    drv_->PrepareLightmap = PrepareTestLightmap;
    THandle* white = drv_->THandleCreate(16, 16, 1, &kTexture565);
    ASSERT_NE(white, nullptr);
    Fill565(drv_, white, 0, 0xFFFF);
    const DriverTexMapping mapping = {0, 0, 1, 1};
    uint8_t fog[4 * 4 * 3];
    std::memset(fog, 0x20, sizeof fog);

    for (int round = 0; round < 2; ++round) {
        TestSurface faces[2] = {};
        for (TestSurface& f : faces) {
            f.desc.LightmapWidth = 4;
            f.desc.LightmapHeight = 4;
            std::memset(f.data, 0x80, sizeof f.data);
            f.desc.LightmapData = f.data;
            f.desc.FogLayer = fog;
            f.desc.LightmapHandle = drv_->THandleCreate(4, 4, 1, &kLightmap565);
            ASSERT_NE(f.desc.LightmapHandle, nullptr);
        }
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 1);
            ASSERT_EQ(drv_->BeginWorld(), 1);
            for (int i = 0; i < 2; ++i) {
                const float x = 4.0f + 30.0f * float(i);
                const DriverVertex q[] = {V(x, 4, 2, 0, 0), V(x + 16, 4, 2, 16, 0), V(x + 16, 20, 2, 16, 16),
                                          V(x, 20, 2, 0, 16)};
                ASSERT_EQ(drv_->DrawWorldPoly(q, 4, white, &mapping, reinterpret_cast<veSurface*>(&faces[i]), 0), 1);
            }
            ASSERT_EQ(drv_->EndWorld(), 1);
            ASSERT_EQ(drv_->EndScene(), 1);
        }
        // The fog layer adds to the lit texel: 0x84 red plus 0x20.
        EXPECT_GT(Pixel(10, 10) >> 16, 0x98u) << round;
        EXPECT_GT(Pixel(40, 10) >> 16, 0x98u) << round;
        // The later face first: the slot the first face's lightmap left
        // last named the later one, and the cache goes with the first.
        ASSERT_EQ(drv_->THandleDestroy(faces[1].desc.LightmapHandle), 1);
        ASSERT_EQ(drv_->THandleDestroy(faces[0].desc.LightmapHandle), 1);
    }
    ASSERT_EQ(drv_->THandleDestroy(white), 1);
}
