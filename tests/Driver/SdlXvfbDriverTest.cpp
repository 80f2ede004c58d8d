// Filarin on the SDL display of a real window: what a frame puts on the
// screen, in the window mode and in full screen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Driver/DriverTestSupport.h"
#include "Platform/SdlXvfbSupport.h"
#include "Platform/Window.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kWindowWidth = 320, kWindowHeight = 240;

// An uncompressed PNG (stored deflate blocks), enough to look at a frame.
void WritePng(const char* path, const std::vector<uint32_t>& px, int w, int h)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            const uint32_t c = px[size_t(y) * w + x];
            raw.insert(raw.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    }
    auto be32 = [](std::vector<uint8_t>& v, uint32_t n) { v.insert(v.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}); };
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size();) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    be32(z, b << 16 | a);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        be32(out, uint32_t(data.size()));
        const size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = start; i < out.size(); ++i) {
            crc ^= out[i];
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        be32(out, ~crc);
    };
    std::vector<uint8_t> ihdr;
    be32(ihdr, uint32_t(w));
    be32(ihdr, uint32_t(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    if (FILE* f = std::fopen(path, "wb")) {
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
    }
}

class SdlXvfbDriverTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        if (HasFatalFailure()) return;
        bool fail = false;
        const std::string why = guard_.StartSdl(&fail);
        if (fail) FAIL() << why;
        if (!why.empty()) GTEST_SKIP() << why;
        window_ = Plat_WindowCreate("Filarin", kWindowWidth, kWindowHeight);
        ASSERT_NE(window_, nullptr);
        Plat_WindowSetPosition(window_, 40, 30);
    }
    void TearDown() override
    {
        DriverTest::TearDown();
        Plat_SetBackend(PlatBackend_Headless);
        guard_.Leave();
    }

    // Starts the window mode (width -1) or a full-screen size on the window.
    int StartOnWindow(int width, int height) { return StartWith("SdlXvfbDriverTest", width, height, window_); }

    // One frame with a square fan from (x0, y0) to (x1, y1), shown.
    void DrawSquare(float x0, float y0, float x1, float y1)
    {
        ASSERT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 1);
        const DriverVertex square[] = {V(x0, y0), V(x1, y0), V(x1, y1), V(x0, y1)};
        ASSERT_EQ(drv_->DrawShadedPoly(square, 4, 0), 1);
        ASSERT_EQ(drv_->EndScene(), 1);
    }

    std::vector<uint32_t> Front(int* w, int* h)
    {
        int dw = 0, dh = 0;
        Plat_GetDesktopSize(&dw, &dh);
        std::vector<uint32_t> px(size_t(dw) * size_t(dh));
        const int r = Plat_DisplayReadFront(Plat_DisplayCurrent(), px.data(), int(px.size()), w, h);
        EXPECT_EQ(r, PLAT_DISPLAY_OK);
        px.resize(r == PLAT_DISPLAY_OK ? size_t(*w) * size_t(*h) : 0);
        // ZORVANE_SCREENSHOT_DIR keeps what the window showed, one PNG a test.
        if (const char* dir = std::getenv("ZORVANE_SCREENSHOT_DIR"); dir && *dir && !px.empty()) {
            const std::string name = std::string(dir) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
            WritePng(name.c_str(), px, *w, *h);
        }
        return px;
    }

    SdlDisplayGuard guard_;
    PlatWindow window_ = nullptr;
};

} // namespace

TEST_F(SdlXvfbDriverTest, WindowModeShowsTheFrameOnePixelForOne)
{
    ASSERT_TRUE(StartOnWindow(-1, -1));
    EXPECT_EQ(info_.Width, kWindowWidth);
    EXPECT_EQ(info_.Height, kWindowHeight);
    EXPECT_NE(ReadFile("Brisko.Log").find("FullScreen: NO"), std::string::npos);
    DrawSquare(40, 30, 200, 150);

    int fw = 0, fh = 0;
    const std::vector<uint32_t> front = Front(&fw, &fh);
    ASSERT_EQ(fw, kWindowWidth);
    ASSERT_EQ(fh, kWindowHeight);
    int bw = 0, bh = 0;
    const std::vector<uint32_t> back = BackBuffer(&bw, &bh);
    ASSERT_EQ(bw, kWindowWidth);
    ASSERT_EQ(bh, kWindowHeight);
    // The outline and the diagonal from vertex 0, and the window holds
    // exactly the back buffer.
    for (int x = 40; x <= 200; ++x) {
        EXPECT_EQ(front[size_t(30) * fw + x], kWhite) << x;
        EXPECT_EQ(front[size_t(150) * fw + x], kWhite) << x;
    }
    for (int y = 30; y <= 150; ++y) {
        EXPECT_EQ(front[size_t(y) * fw + 40], kWhite) << y;
        EXPECT_EQ(front[size_t(y) * fw + 200], kWhite) << y;
    }
    EXPECT_EQ(front[size_t(90) * fw + 120], kWhite); // on the diagonal
    EXPECT_EQ(front[size_t(60) * fw + 160], 0u);     // inside, off the lines
    int differ = 0;
    for (size_t i = 0; i < front.size(); ++i) differ += front[i] != back[i];
    EXPECT_EQ(differ, 0);
}

TEST_F(SdlXvfbDriverTest, FullScreenScalesTheModeIntoADesktopSizedWindowAspectKept)
{
    PlatDisplayMode desktop {};
    ASSERT_EQ(Plat_DisplayDesktopMode(0, &desktop), 1);
    ASSERT_GE(desktop.width, 640);
    ASSERT_GE(desktop.height, 480);
    ASSERT_TRUE(StartOnWindow(640, 480));
    EXPECT_NE(ReadFile("Brisko.Log").find("  W: 640, H: 480, Bpp: 16, FullScreen: YES\n"), std::string::npos);
    int cw = 0, ch = 0;
    ASSERT_EQ(Plat_WindowGetClientSize(window_, &cw, &ch), 1);
    EXPECT_EQ(cw, desktop.width);
    EXPECT_EQ(ch, desktop.height);
    DrawSquare(100, 100, 500, 400);

    int fw = 0, fh = 0;
    const std::vector<uint32_t> front = Front(&fw, &fh);
    ASSERT_EQ(fw, desktop.width);
    ASSERT_EQ(fh, desktop.height);
    int bw = 0, bh = 0;
    const std::vector<uint32_t> back = BackBuffer(&bw, &bh);
    ASSERT_EQ(bw, 640);
    ASSERT_EQ(bh, 480);
    // The mode scaled as large as fits, centred; the rest is black bars.
    const double scale = std::min(double(fw) / 640, double(fh) / 480);
    const double sw = 640 * scale, sh = 480 * scale;
    const double ox = (fw - sw) / 2, oy = (fh - sh) / 2;
    int mismatched = 0, barLit = 0;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            const int x = int(ox + (bx + 0.5) * scale), y = int(oy + (by + 0.5) * scale);
            mismatched += (front[size_t(y) * fw + x] != 0) != (back[size_t(by) * bw + bx] != 0);
        }
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) {
            const bool inside = x >= std::floor(ox) && x < std::ceil(ox + sw) && y >= std::floor(oy) && y < std::ceil(oy + sh);
            if (!inside) barLit += front[size_t(y) * fw + x] != 0;
        }
    EXPECT_EQ(mismatched, 0);
    EXPECT_EQ(barLit, 0);
    // The top edge, scaled; the 16-bit frame's white comes back within a
    // step of the texture filter's rounding.
    const uint32_t edge = front[size_t(oy + 100.5 * scale) * fw + size_t(ox + 300.5 * scale)];
    for (int shift : {0, 8, 16}) EXPECT_GE((edge >> shift) & 0xFF, 0xF8u) << std::hex << edge;

    // The desktop's own mode never changed. Stopping keeps the window full
    // screen for the mode that follows; the window size a windowed mode
    // sets first gives the window back.
    PlatDisplayMode after {};
    ASSERT_EQ(Plat_DisplayDesktopMode(0, &after), 1);
    EXPECT_EQ(after.width, desktop.width);
    EXPECT_EQ(after.height, desktop.height);
    ASSERT_EQ(drv_->StopDriver(), 1);
    started_ = false;
    ASSERT_EQ(Plat_WindowGetClientSize(window_, &cw, &ch), 1);
    EXPECT_EQ(cw, desktop.width);
    EXPECT_EQ(ch, desktop.height);
    ASSERT_EQ(Plat_WindowSetClientSize(window_, kWindowWidth, kWindowHeight), 1);
    ASSERT_EQ(Plat_WindowGetClientSize(window_, &cw, &ch), 1);
    EXPECT_EQ(cw, kWindowWidth);
    EXPECT_EQ(ch, kWindowHeight);
}
