/*
 * Runs the driver against a headless display and checks what it leaves behind: its interface
 * record, its enumerations, its log files, the pixels of its back buffer and its screenshots. A
 * drawing test calls Start, draws between BeginScene and EndScene, then reads the frame back, in
 * most cases with BackBuffer as one 0xRRGGBB value per pixel. Polygons come out as lines, so pixel
 * checks look along edges. The enumeration callbacks pass their results out through the context
 * pointer. Tests that stop the driver themselves also clear started_, the flag they share with the
 * fixture.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Driver/DriverTestSupport.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;

struct Seg {
    float x0, y0, x1, y1;
};

// Projects the point onto the segment's line as a fraction t, 0 at the start and 1 at the end. For
// (50, 10) and the edge from (10, 10) to (40, 10), t is 1200 / 900, cut to 1, and the distance is
// 10. A segment of no length takes t as 0 and so measures to its start.
float DistanceToSegment(float px, float py, const Seg& s)
{
    const float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const float len2 = dx * dx + dy * dy;
    float t = len2 > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / len2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const float ex = s.x0 + t * dx - px, ey = s.y0 + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

int CollectSubDriver(int index, const char* name, void* context)
{
    static_cast<std::vector<std::pair<int, std::string>>*>(context)->push_back({index, name});
    return 1;
}

struct ModeSeen {
    int index;
    std::string name;
    int width, height;
};

int CollectMode(int index, const char* name, int width, int height, void* context)
{
    static_cast<std::vector<ModeSeen>*>(context)->push_back({index, name, width, height});
    return 1;
}

struct OfferCollector {
    std::vector<FormatOffer> offers;
    size_t stopAt = 100;
};

// Returns 0 with the offer that reaches stopAt, which ends the listing. With stopAt at 3 the
// results are 1, 1, 0.
int CollectOffer(FormatOffer* offer, void* context)
{
    auto* c = static_cast<OfferCollector*>(context);
    c->offers.push_back(*offer);
    return c->offers.size() < c->stopAt;
}

} // namespace

TEST_F(DriverTest, HookHandsOutOneRecordWithItsVersionsAndPreferences)
{
    DriverInterface* again = nullptr;
    // A second call has to hand out the same record, or state set through one pointer would be
    // missing from the other.
    ASSERT_EQ(hook_(&again), 1);
    EXPECT_EQ(again, drv_);
    EXPECT_EQ(drv_->VersionMajor, kDriverVersionMajor);
    EXPECT_EQ(drv_->VersionMinor, kDriverVersionMinor);
    EXPECT_EQ(drv_->LastError, 0);
    EXPECT_STREQ(drv_->LastErrorText, "Brisko:  No error.");
    ASSERT_NE(drv_->Preferences, nullptr);
    EXPECT_EQ(drv_->Preferences->Words[0], 3);
    EXPECT_EQ(drv_->Preferences->Words[1], 0);
    EXPECT_EQ(drv_->ShadowLight, 1);
    // Null marks calls the driver doesn't provide, so a caller has to test these pointers before
    // use.
    EXPECT_EQ(drv_->THandleSetPalette, nullptr);
    EXPECT_EQ(drv_->THandleSetAlpha, nullptr);
    EXPECT_EQ(drv_->LinkMultiTexture, nullptr);
    // Starting must not wipe what the hook set up.
    ASSERT_TRUE(Start());
    EXPECT_EQ(drv_->Preferences->Words[0], 3);
    EXPECT_STREQ(drv_->LastErrorText, "Brisko:  No error.");
}

TEST_F(DriverTest, ListsOneSubDriverAndItsSixteenBitModesThenTheWindowMode)
{
    // The display is set up by hand because this test enumerates without starting the driver.
    Plat_DisplayConfigureHeadless(&config_);
    std::vector<std::pair<int, std::string>> subs;
    ASSERT_EQ(drv_->EnumSubDrivers(CollectSubDriver, &subs), 1);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].second, "WireFrame (D3D)");

    std::vector<ModeSeen> modes;
    ASSERT_EQ(drv_->EnumModes(subs[0].first, subs[0].second.c_str(), CollectMode, &modes), 1);
    // Seven sizes at 32 and 16 bits, sorted 32-bit first, largest first:
    // the 16-bit modes keep their places 7..13 of that list.
    ASSERT_EQ(modes.size(), 8u);
    // Entries 0 to 6 of the sorted list are the 32-bit modes and are left out, but the indices
    // aren't renumbered. The window mode follows at 14, after the 14 real modes, with -1 for both
    // sizes.
    EXPECT_EQ(modes[0].index, 7);
    EXPECT_EQ(modes[0].name, "1920 x 1080");
    EXPECT_EQ(modes[6].index, 13);
    EXPECT_EQ(modes[6].name, "640 x 480");
    EXPECT_EQ(modes[7].index, 14);
    EXPECT_EQ(modes[7].name, "WindowMode");
    EXPECT_EQ(modes[7].width, -1);
    EXPECT_EQ(modes[7].height, -1);
    EXPECT_EQ(drv_->EnumModes(0, "no such adapter", CollectMode, &modes), 0);
}

TEST_F(DriverTest, WindowModeStartWritesTheClientSizeAndLogsStartAndStop)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(info_.Width, 64);
    EXPECT_EQ(info_.Height, 48);
    std::string log = ReadFile("Brisko.Log");
    EXPECT_NE(log.find(" Brisko v100.3\n"), std::string::npos);
    EXPECT_NE(log.find("\n ** Initialization was successful **\n"), std::string::npos);
    EXPECT_NE(log.find("  W: 64, H: 48, Bpp: 32, FullScreen: NO\n"), std::string::npos);
    EXPECT_NE(ReadFile("D3DCache.Log").find("Cache Name: Main Texture Cache\n"), std::string::npos);

    OfferCollector all;
    ASSERT_EQ(drv_->ListPixelFormats(CollectOffer, &all), 1);
    const FormatOffer expected[] = {{5, 0x40002}, {7, 0x40002}, {13, 0x20001}, {5, 0x4}, {8, 0x40002}};
    ASSERT_EQ(all.offers.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(all.offers[i].PixelFormat, expected[i].PixelFormat) << i;
        EXPECT_EQ(all.offers[i].Flags, expected[i].Flags) << i;
    }
    OfferCollector three;
    three.stopAt = 3;
    drv_->ListPixelFormats(CollectOffer, &three);
    EXPECT_EQ(three.offers.size(), 3u);

    ASSERT_EQ(drv_->StopDriver(), 1);
    started_ = false;
    log = ReadFile("Brisko.Log");
    EXPECT_NE(log.find("\n--- D3DMain_ShutdownD3D ---\n"), std::string::npos);
    EXPECT_NE(log.find("  Shutdown was successful...\n"), std::string::npos);
    EXPECT_FALSE(Plat_DisplayIsOpen());
    EXPECT_EQ(Plat_DisplayLiveSurfaceCount(), 0);
}

// The log stays open while the device runs, each message written as it
// comes: a log moved aside meanwhile takes the rest of the messages (one
// opened per message would start a new file), and the next start's new
// log is a file of its own.
TEST_F(DriverTest, TheLogStaysOpenFromStartToShutdown)
{
    ASSERT_TRUE(Start());
    // An open file keeps taking writes under its new name, so the shutdown messages must turn up
    // in moved.log, and a Brisko.Log that reappears would mean the log was opened again.
    std::filesystem::rename("Brisko.Log", "moved.log");
    ASSERT_EQ(drv_->StopDriver(), 1);
    started_ = false;
    EXPECT_FALSE(std::filesystem::exists("Brisko.Log"));
    const std::string moved = ReadFile("moved.log");
    EXPECT_NE(moved.find(" ** Initialization was successful **\n"), std::string::npos);
    EXPECT_NE(moved.find("  Shutdown was successful...\n"), std::string::npos);

    ASSERT_TRUE(Start());
    const std::string log = ReadFile("Brisko.Log");
    EXPECT_EQ(log.find("Shutdown was successful"), std::string::npos);
    EXPECT_NE(log.find(" ** Initialization was successful **\n"), std::string::npos);
}

TEST_F(DriverTest, SquareFanLightsItsEdgesAndNothingElse)
{
    ASSERT_TRUE(Start());
    ASSERT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 1);
    const DriverVertex square[] = {V(10, 10), V(40, 10), V(40, 30), V(10, 30)};
    ASSERT_EQ(drv_->DrawShadedPoly(square, 4, 0), 1);
    ASSERT_EQ(drv_->EndScene(), 1);

    int w = 0, h = 0;
    const std::vector<uint32_t> px = BackBuffer(&w, &h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    // A fan's wireframe is its outline and the diagonal from vertex 0.
    const Seg edges[] = {{10, 10, 40, 10}, {40, 10, 40, 30}, {40, 30, 10, 30}, {10, 30, 10, 10}, {10, 10, 40, 30}};
    int lit = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = px[size_t(y) * w + x];
            // Unlit pixels are black. What is lit must be pure white and within 0.75 of an edge,
            // which leaves room for how a slanted line is rounded to pixels.
            if (c == 0) continue;
            ++lit;
            EXPECT_EQ(c, kWhite) << x << "," << y;
            float best = 1e9f;
            for (const Seg& s : edges) best = std::min(best, DistanceToSegment(float(x), float(y), s));
            EXPECT_LE(best, 0.75f) << "stray pixel at " << x << "," << y;
        }
    for (int x = 10; x <= 40; ++x) {
        EXPECT_EQ(px[size_t(10) * w + x], kWhite) << x;
        EXPECT_EQ(px[size_t(30) * w + x], kWhite) << x;
    }
    for (int y = 10; y <= 30; ++y) {
        EXPECT_EQ(px[size_t(y) * w + 10], kWhite) << y;
        EXPECT_EQ(px[size_t(y) * w + 40], kWhite) << y;
    }
    EXPECT_EQ(px[size_t(20) * w + 25], kWhite); // on the diagonal
    // The outline alone is 2 * 31 + 2 * 19 = 100 pixels, so passing 105 takes the diagonal as
    // well.
    EXPECT_GT(lit, 4 * 20 + 25);
}

TEST_F(DriverTest, ColourChannelsThatAreNoNumberCountAsZero)
{
    // A fully transparent fan whose blue is not a number stays invisible:
    // the channel must not spill into the alpha of the packed colour.
    ASSERT_TRUE(Start());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ASSERT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 1);
    // The last four values are red, green, blue and alpha. Alpha 0 must keep this fan off the
    // black frame even with its bad blue.
    const DriverVertex clear[] = {V(10, 10, 1, 0, 0, 255, 255, nan, 0), V(40, 10, 1, 0, 0, 255, 255, nan, 0),
                                  V(40, 30, 1, 0, 0, 255, 255, nan, 0)};
    ASSERT_EQ(drv_->DrawShadedPoly(clear, 3, 0), 1);
    // With red taken as 0, the opaque fan's edge along y = 40 comes out as 0x00FFFF.
    const DriverVertex opaque[] = {V(10, 40, 1, 0, 0, nan, 255, 255, 255), V(40, 40, 1, 0, 0, nan, 255, 255, 255),
                                   V(40, 44, 1, 0, 0, nan, 255, 255, 255)};
    ASSERT_EQ(drv_->DrawShadedPoly(opaque, 3, 0), 1);
    ASSERT_EQ(drv_->EndScene(), 1);
    int w = 0, h = 0;
    const std::vector<uint32_t> px = BackBuffer(&w, &h);
    ASSERT_EQ(w, 64);
    for (int x = 10; x <= 40; ++x) {
        EXPECT_EQ(px[size_t(10) * w + x], 0u) << x;
        EXPECT_EQ(px[size_t(40) * w + x], 0x00FFFFu) << x;
    }
}

namespace {
// Each channel within a few steps of the expected one: a blend may round
// either way.
bool CloseTo(uint32_t got, uint32_t want)
{
    // Compares the three colour bytes one by one and ignores the top byte. 0x7F against 0x80
    // passes, a difference of 5 doesn't.
    for (int shift = 0; shift < 24; shift += 8) {
        const int g = int((got >> shift) & 0xFF), w = int((want >> shift) & 0xFF);
        if (g - w > 4 || w - g > 4)
            return false;
    }
    return true;
}
} // namespace

TEST_F(DriverTest, DepthTestHidesTheFarEdgeWhereTheNearOneCoversIt)
{
    // Alpha 128 of 255 leaves 128 (0x80) of the red over black and lets 127 (0x7F) of the green
    // through.
    constexpr uint32_t kHalfRed = 0x800000;
    constexpr uint32_t kRedOverGreen = 0x807F00;  // half red over full green
    struct Case {
        const char* name;
        bool farFirst;
        uint32_t farFlags;
        uint32_t nearFlags;
        float nearAlpha;
        uint32_t atCrossing;
        uint32_t atNearEdge;
    };
    // With no flags the near edge wins in both drawing orders. A far triangle that ignores depth,
    // or a near one that writes none, lets the later far edge show green at the crossing. The
    // fifth case shows that a translucent triangle still writes depth: the far one drawn after it
    // stays hidden, and the red is blended with black alone.
    const Case cases[] = {
        {"near first", false, 0, 0, 255, kRed, kRed},
        {"far first", true, 0, 0, 255, kRed, kRed},
        {"far ignores depth", false, 0x4, 0, 255, kGreen, kRed},
        {"near writes no depth", false, 0, 0x8, 255, kGreen, kRed},
        {"near translucent, far behind it later", false, 0, 0x1, 128, kHalfRed, kHalfRed},
        {"near translucent over the far edge", true, 0, 0x1, 128, kRedOverGreen, kHalfRed},
    };
    ASSERT_TRUE(Start());
    for (const Case& c : cases) {
        ASSERT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 1);
        // The near triangle's bottom edge runs along y = 20; the far one's
        // left edge runs down x = 30 and crosses it.
        const float a = c.nearAlpha;
        // Depth 2 is nearer than 10. The two edges cross at (30, 20), and (15, 20) lies on the
        // near edge alone.
        const DriverVertex nearTri[] = {V(5, 5, 2, 0, 0, 255, 0, 0, a), V(55, 20, 2, 0, 0, 255, 0, 0, a),
                                        V(5, 20, 2, 0, 0, 255, 0, 0, a)};
        const DriverVertex farTri[] = {V(30, 4, 10, 0, 0, 0, 255, 0), V(60, 40, 10, 0, 0, 0, 255, 0),
                                       V(30, 40, 10, 0, 0, 0, 255, 0)};
        if (c.farFirst) {
            ASSERT_EQ(drv_->DrawShadedPoly(farTri, 3, c.farFlags), 1);
        }
        ASSERT_EQ(drv_->DrawShadedPoly(nearTri, 3, c.nearFlags), 1);
        if (!c.farFirst) {
            ASSERT_EQ(drv_->DrawShadedPoly(farTri, 3, c.farFlags), 1);
        }
        ASSERT_EQ(drv_->EndScene(), 1);
        int w = 0, h = 0;
        const std::vector<uint32_t> px = BackBuffer(&w, &h);
        ASSERT_EQ(w, 64) << c.name;
        EXPECT_TRUE(CloseTo(px[size_t(20) * w + 30], c.atCrossing)) << c.name << ": " << std::hex << px[size_t(20) * w + 30];
        // This point lies below the near triangle, so it proves that the far one was drawn at all.
        EXPECT_EQ(px[size_t(30) * w + 30], kGreen) << c.name; // far edge, uncovered
        EXPECT_TRUE(CloseTo(px[size_t(20) * w + 15], c.atNearEdge)) << c.name << ": " << std::hex << px[size_t(20) * w + 15];
    }
}

TEST_F(DriverTest, FailedStartLeavesNothingOpenAndALaterStartWorks)
{
    struct Case {
        const char* name;
        int width, height;
        int64_t videoMemory;
        const char* logText;
    };
    // The window's back buffer takes 64 * 48 * 4 = 12288 bytes. A limit of 1000 fails on it, while
    // 12388 lets it through and fails on the depth buffer, so that start also has to undo what it
    // had already created.
    const Case cases[] = {
        {"mode the adapter lacks", 123, 77, 0, "SetFullScreenDisplayMode:  Mode 123x77x16 failed\n"},
        {"no room for the back buffer", -1, -1, 1000, "There was not enough video memory to create the rendering surface."},
        {"no room for the depth buffer", -1, -1, 64 * 48 * 4 + 100, "There was not enough video memory to create the Z-buffer surface."},
    };
    for (const Case& c : cases) {
        config_.videoMemory = c.videoMemory;
        EXPECT_FALSE(Start(c.width, c.height)) << c.name;
        EXPECT_FALSE(Plat_DisplayIsOpen()) << c.name;
        EXPECT_EQ(Plat_DisplayLiveSurfaceCount(), 0) << c.name;
        const std::string log = ReadFile("Brisko.Log");
        EXPECT_NE(log.find(c.logText), std::string::npos) << c.name;
        EXPECT_NE(log.find(" ** Initialization was NOT successful **\n"), std::string::npos) << c.name;
        // Drawing after a failed start is refused with 0.
        EXPECT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 0) << c.name;
    }
    // The last case's 12388 bytes couldn't hold an 800 by 600 frame; 0 lifts that limit.
    config_.videoMemory = 0;
    EXPECT_TRUE(Start(800, 600));
    EXPECT_NE(ReadFile("Brisko.Log").find("FullScreen: YES"), std::string::npos);
}

TEST_F(DriverTest, ScreenshotIsABottomUpBmpOfTheFrame)
{
    struct Case {
        int desktopBits;
        int bits;
    };
    // The file's depth follows the desktop's: 32 bits are saved as 24, and 16 stay 16.
    for (const Case c : {Case{32, 24}, Case{16, 16}}) {
        config_.desktopBits = c.desktopBits;
        config_.windowWidth = 30; // rows need padding at both depths
        config_.windowHeight = 20;
        ASSERT_TRUE(Start()) << c.bits;
        ASSERT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 1);
        // The triangle is just 0.2 high, so it draws as a line along y = 3 from x = 2 to 9.
        const DriverVertex line[] = {V(2, 3, 1, 0, 0, 255, 0, 0), V(9, 3, 1, 0, 0, 255, 0, 0), V(9, 3.2f, 1, 0, 0, 255, 0, 0)};
        ASSERT_EQ(drv_->DrawShadedPoly(line, 3, 0), 1);
        ASSERT_EQ(drv_->EndScene(), 1);
        ASSERT_EQ(drv_->SaveScreenShot("shot.bmp"), 1);
        const std::string bmp = ReadFile("shot.bmp");
        // BMP numbers are little-endian. The cast to uint8_t keeps bytes of 0x80 and up from being
        // sign-extended where char is signed.
        auto u16 = [&](size_t o) { return uint32_t(uint8_t(bmp[o])) | uint32_t(uint8_t(bmp[o + 1])) << 8; };
        auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
        // Rows are rounded up to a multiple of 4 bytes: 30 pixels take 90 bytes at 24 bits, padded
        // to 92, and 60 at 16 bits. The files are then 54 + 92 * 20 = 1894 and 54 + 60 * 20 = 1254
        // bytes long.
        const size_t row = (30u * (c.bits / 8) + 3) & ~size_t(3);
        ASSERT_EQ(bmp.size(), 54 + row * 20) << c.bits;
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        EXPECT_EQ(u32(2), bmp.size());
        EXPECT_EQ(u32(10), 54u);
        EXPECT_EQ(u32(14), 40u);
        EXPECT_EQ(u32(18), 30u);
        EXPECT_EQ(u32(22), 20u);
        EXPECT_EQ(u16(26), 1u);
        EXPECT_EQ(u16(28), uint32_t(c.bits));
        EXPECT_EQ(u32(30), 0u);
        // Pixel (4, 3) is red; the file's rows run bottom-up.
        const size_t at = 54 + size_t(20 - 1 - 3) * row + 4 * (c.bits / 8);
        // Pixel (4, 3) lies in file row 16, at byte 54 + 16 * 92 + 12 = 1538 with 24 bits or 54 +
        // 16 * 60 + 8 = 1022 with 16. At 24 bits a pixel is stored as blue, green, red.
        if (c.bits == 24) {
            EXPECT_EQ(uint8_t(bmp[at + 2]), 0xFF);
            EXPECT_EQ(uint8_t(bmp[at + 1]), 0);
            EXPECT_EQ(uint8_t(bmp[at]), 0);
        } else {
            EXPECT_EQ(u16(at), 0x7C00u); // 555, as a BMP without masks means
        }
        // Pixel (4, 10) lies off the line, so it must still be black.
        EXPECT_EQ(u16(54 + size_t(20 - 1 - 10) * row + 4 * (c.bits / 8)), 0u);
        drv_->StopDriver();
        started_ = false;
    }
}
