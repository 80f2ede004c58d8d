// A dialog on a real display: one frame is read back and checked row by
// row, then Return, queued as the keyboard would deliver it, ends it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Dialog.h"
#include "PlatformTestUtil.h"

namespace {
// Runs one dialog through the SDL backend and checks both its result and what it drew.
// Plat_DialogRun calls OnFrame, which copies a frame into the Capture passed as the user pointer
// and then queues Return so that the run can end. The test next checks the result, writes the
// pixels out as a PNG and has Measure classify them row by row. The captured size must be checked
// before measuring, because Measure indexes the pixels by that width.
constexpr int kVkReturn = 0x0D;
// The lists below are 112 pixels tall with a 2-pixel border, which leaves 108, or six rows of 18.
// That gives both lists blank rows to check.
constexpr int kRowHeight = 18;

// Uncompressed PNG (stored deflate blocks), enough to look at a frame.
uint32_t Crc(const uint8_t* p, size_t n, uint32_t crc = 0xFFFFFFFFu)
{
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied without a branch. The final inversion is left to the caller.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// Most significant byte first, as PNG fields and the zlib checksum need: 480 goes out as 00 00 01
// E0.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<uint8_t>(v >> s));
}

// The length counts the data alone, while the CRC covers the four type letters as well, hence the
// joined body.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    Put32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, Crc(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

// Needs at least w * h pixels in argb; alpha is dropped. Returns false if the file can't be
// opened, fully written or closed.
bool WritePng(const std::string& path, const std::vector<uint32_t>& argb, int w, int h)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        // Each scanline starts with its filter type, 0 for unfiltered bytes. A 480-pixel row thus
        // takes 1 + 3 * 480 = 1441 bytes.
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = argb[static_cast<size_t>(y) * w + x];
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
        }
    }
    std::vector<uint8_t> z {0x78, 0x01};
    // Adler-32 over the raw bytes, not the deflate blocks. Reducing at each step keeps both sums
    // far from overflow.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block's length has 16 bits, so the data is split: 480 x 216 pixels give 311256
    // bytes, four full blocks and one of 49116. The test for at == 0 lets empty data still produce
    // its one final block.
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        // The low bit marks the last block and the zero type bits mean stored. The length and its
        // complement follow, low byte first, unlike the PNG fields.
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
        // With no data the position never advances, so the loop has to be left here.
        if (n == 0)
            break;
    }
    Put32(z, (b << 16) | a);
    std::vector<uint8_t> png {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    Put32(ihdr, static_cast<uint32_t>(w));
    Put32(ihdr, static_cast<uint32_t>(h));
    // Eight bits per channel, RGB without alpha, then the standard compression and filter methods
    // and no interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose comes first in the expression so the file is closed even after a short write, and so
    // a failed flush counts as an error.
    return std::fclose(f) == 0 && ok;
}

const char* const kDrivers[] = {"WireFrame (D3D)", "Software (D3D)"};
const char* const kModes[] = {"640 x 480 x 16", "800 x 600 x 16", "1024 x 768 x 16", "WindowMode"};

struct Capture {
    std::string dir;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    int frames = 0;
    bool posted = false;
};

// Captures until a key has been queued; later frames are only counted. If queuing fails, posted
// stays false and the next frame tries again.
void OnFrame(PlatDialogModel* m, void* user)
{
    Capture* c = static_cast<Capture*>(user);
    ++c->frames;
    if (c->posted)
        return;
    // Room for 1048576 pixels, well above the 103680 of this dialog. The count is passed along as
    // the buffer's capacity.
    c->pixels.assign(1024 * 1024, 0);
    if (!Plat_DialogReadPixels(m, c->pixels.data(), static_cast<int>(c->pixels.size()), &c->width, &c->height))
        c->width = c->height = 0;
    c->posted = Plat_DialogPostKey(m, kVkReturn) == 1;
}

// Pixels of in-between tones count only in total, so the three kinds may add up to less than it.
struct Band {
    int dark = 0, light = 0, selection = 0, total = 0;
};

// Counts pixel kinds in one row band of a list, inside its border.
Band Measure(const Capture& c, const PlatDlgRect& list, int row)
{
    Band b;
    const int y0 = list.y + 2 + row * kRowHeight;
    for (int y = y0 + 1; y < y0 + kRowHeight - 1; ++y)
        for (int x = list.x + 3; x < list.x + list.w - 3; ++x) {
            const uint32_t p = c.pixels[static_cast<size_t>(y) * c.width + x];
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, bl = p & 0xFF;
            ++b.total;
            // Blue is tested before dark, since a deep blue such as (0, 0, 100) would pass both
            // tests.
            if (bl > r + 50 && bl > g + 30)
                ++b.selection;
            else if (r < 110 && g < 110 && bl < 110)
                ++b.dark;
            else if (r > 200 && g > 200 && bl > 200)
                ++b.light;
        }
    return b;
}
} // namespace

using DialogXvfbTest = PlatformTest;

TEST_F(DialogXvfbTest, RowsAreDrawnAndReturnIsOk)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        GTEST_SKIP() << "no display";
    Plat_Shutdown();
    Plat_SetBackend(PlatBackend_Sdl);
    ASSERT_EQ(Plat_Init(), 1) << "SDL video does not start on the display";

    const PlatDlgList lists[] = {
        {1000, {20, 40, 200, 112}, "Driver", kDrivers, 2, 0, 0},
        {1002, {230, 40, 130, 112}, "Resoluci\xF3n", kModes, 4, 1, PLAT_DLG_DBLCLICK_OK},
    };
    // The literal is split after \xED because the following "de" are hex digits and would be read
    // as part of the escape.
    const PlatDlgLabel labels[] = {
        {671, PlatDlgLabel_Text, {20, 8, 340, 18}, "Selecciona 'driver' de v\xED" "deo y resoluci\xF3n de pantalla",
         PLAT_DLG_BOLD, nullptr, 0, 0},
        {673, PlatDlgLabel_Group, {20, 160, 340, 44}, " Calidad del color y 'buffering' de profundidad ", 0, nullptr,
         0, 0},
        {678, PlatDlgLabel_Text, {30, 180, 320, 18}, "Bpp: 16   ZBufferD: 16", 0, nullptr, 0, 0},
    };
    const PlatDlgButton buttons[] = {
        {1, PlatDlgRole_Ok, {380, 40, 80, 24}, "OK", PLAT_DLG_DEFAULT, nullptr},
        {2, PlatDlgRole_Cancel, {380, 72, 80, 24}, "Cancelar", 0, nullptr},
        {121, PlatDlgRole_About, {380, 104, 24, 24}, "?", PLAT_DLG_BOLD, nullptr},
    };
    Capture capture;
    capture.dir = dir_;
    PlatDialogDesc d {};
    d.title = "Zorvane 3D \xF1";
    d.width = 480;
    d.height = 216;
    d.rowHeight = kRowHeight;
    d.labels = labels;
    d.labelCount = 3;
    d.lists = lists;
    d.listCount = 2;
    d.buttons = buttons;
    d.buttonCount = 3;
    d.onFrame = OnFrame;
    d.user = &capture;
    PlatDialogResult r {};
    // 1 is the id of the OK button, the default one, which the queued Return takes.
    ASSERT_EQ(Plat_DialogRun(&d, &r), 1);
    EXPECT_EQ(r.selected[0], 0);
    EXPECT_EQ(r.selected[1], 1);
    ASSERT_TRUE(capture.posted);
    ASSERT_EQ(capture.width, 480);
    ASSERT_EQ(capture.height, 216);
    const std::string shot = dir_ + "/dialog.png";
    ASSERT_TRUE(WritePng(shot, capture.pixels, capture.width, capture.height));
    // Copied before the pixel checks, so the frame is kept even when they fail. The folder must
    // already exist, or copy_file throws.
    if (const char* keep = std::getenv("ZV_TEST_SHOT_DIR"))
        std::filesystem::copy_file(shot, std::string(keep) + "/dialog.png",
                                   std::filesystem::copy_options::overwrite_existing);

    // Every row in use shows text; the selected one is filled with the
    // selection colour, light text on it; the unused rows stay blank.
    struct Row {
        int list, row;
        bool selected, used;
    };
    const Row rows[] = {
        {0, 0, true, true},  {0, 1, false, true}, {0, 2, false, false},
        {1, 0, false, true}, {1, 1, true, true},  {1, 2, false, true}, {1, 3, false, true}, {1, 4, false, false},
    };
    for (const Row& row : rows) {
        const Band b = Measure(capture, lists[row.list].rect, row.row);
        SCOPED_TRACE(testing::Message() << "list " << row.list << " row " << row.row);
        if (row.selected) {
            // For the 3104 pixels of a driver row this asks for more than 1862 in the selection
            // colour, leaving room for the text.
            EXPECT_GT(b.selection, b.total * 6 / 10);
            EXPECT_GT(b.light, 15);
        } else if (row.used) {
            EXPECT_EQ(b.selection, 0);
            EXPECT_GT(b.dark, 15);
            EXPECT_GT(b.light, b.total / 2);
        } else {
            EXPECT_EQ(b.dark, 0);
            EXPECT_EQ(b.light, b.total);
        }
    }
    Plat_Shutdown();
    Plat_SetBackend(PlatBackend_Headless);
}
