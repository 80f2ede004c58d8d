// The delivered driver library, bound headless: frames with debug text must
// leave the text's ink in the back buffer, read back through a screenshot.
#include "EngineTestSupport.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

using namespace enginetest;

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB, top row first
    // Does no bounds check; x and y must lie inside the image.
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Little-endian read, built from the highest byte down: 00 F8 00 00 gives 0xF800. The caller must
// make sure that at + bytes stays inside b.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[at + i];
    return v;
}

// Reads the 16- or 24-bit BMP the driver writes.
bool ReadBmp(const std::string& path, Image* out)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // 54 bytes are the 14-byte file header plus the 40-byte info header, enough for the fixed
    // fields read below. A missing file yields an empty vector and fails here too.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return false;
    const uint32_t offset = Le(b, 10, 4);
    const int width = static_cast<int32_t>(Le(b, 18, 4));
    // The sign matters: a negative height marks rows stored top first, a positive one rows stored
    // bottom first.
    const int rawHeight = static_cast<int32_t>(Le(b, 22, 4));
    const int bits = static_cast<int>(Le(b, 28, 2));
    const uint32_t compression = Le(b, 30, 4);
    const int height = rawHeight < 0 ? -rawHeight : rawHeight;
    if (width <= 0 || height <= 0 || (bits != 16 && bits != 24))
        return false;
    // BMP rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits are 9 bytes, stored as 12.
    const size_t rowBytes = ((static_cast<size_t>(width) * (bits / 8)) + 3) & ~size_t(3);
    // The pixel loop indexes b without further checks, so the last row has to fit here.
    if (offset + rowBytes * height > b.size())
        return false;
    // BI_BITFIELDS 16-bit images carry their masks; 565 unless told 555.
    const bool is565 = bits == 16 && compression == 3 && Le(b, 54, 4) == 0xF800;
    // Written only after the checks have passed; a failed read leaves the caller's image as it
    // was.
    out->width = width;
    out->height = height;
    out->pixels.assign(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        // For a bottom-up file, row 0 of the result comes from the last stored row.
        const size_t row = offset + rowBytes * static_cast<size_t>(rawHeight < 0 ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            uint32_t rgb;
            if (bits == 24) {
                const size_t p = row + static_cast<size_t>(x) * 3;
                // 24-bit pixels are stored blue, green, red.
                rgb = (uint32_t(b[p + 2]) << 16) | (uint32_t(b[p + 1]) << 8) | b[p];
            } else {
                const uint32_t v = Le(b, row + static_cast<size_t>(x) * 2, 2);
                // Channels are shifted up with their low bits left at zero, so white becomes
                // 0xF8FCF8 from 565 and 0xF8F8F8 from 555. Equal pixels stay equal, which is what
                // the comparison with the background needs.
                rgb = is565 ? (((v >> 11) & 31) << 19) | (((v >> 5) & 63) << 10) | ((v & 31) << 3)
                            : (((v >> 10) & 31) << 19) | (((v >> 5) & 31) << 11) | ((v & 31) << 3);
            }
            out->pixels[static_cast<size_t>(y) * width + x] = rgb;
        }
    }
    return true;
}

} // namespace

// Binds the library, runs two whole frames, then interrupts the third between text drawing and
// presentation to take the screenshot. Skipped when the library file is absent from the binary
// directory.
TEST(FilarinBinding, HeadlessFramesShowTheDebugText)
{
    const std::string binDir = ZV_BIN_DIR;
    char fileName[256];
    ASSERT_EQ(Plat_LibraryFileName("Filarin.dll", fileName, sizeof(fileName)), 1);
    if (!std::filesystem::exists(std::filesystem::path(binDir) / fileName))
        GTEST_SKIP() << "Filarin is not built yet";

    EnginePtr engine = NewEngine(binDir, "Zorvane 3D");
    ASSERT_NE(engine, nullptr);
    const veDriverEntry* entry = nullptr;
    for (const veDriverEntry* e = veSystem_NextDriverEntry(engine.get(), nullptr); e;
         e = veSystem_NextDriverEntry(engine.get(), e))
        if (std::strcmp(e->fileName, "Filarin.dll") == 0 && !entry)
            entry = e;
    ASSERT_NE(entry, nullptr) << "Filarin was not listed";
    const veDriverMode* mode = nullptr;
    for (const veDriverMode* m = veSystem_NextDriverMode(entry, nullptr); m; m = veSystem_NextDriverMode(entry, m))
        if (m->width == 640 && m->height == 480)
            mode = m;
    // With no 640 x 480 mode in the list the first one serves, and the size checks on the image
    // decide whether it is large enough.
    if (!mode)
        mode = veSystem_NextDriverMode(entry, nullptr);
    ASSERT_NE(mode, nullptr);

    ASSERT_EQ(veEngine_SelectDriverMode(engine.get(), entry, mode), 1);
    ASSERT_EQ(veEngine_CompleteModeSet(engine.get(), mode), 1);
    // The test allows no ink outside its own text, so nothing else may write to the screen.
    veEngine_SetStatistics(engine.get(), 0);

    const std::filesystem::path shot = ScratchDirectory() / "pantalla_000.bmp";
    const int textX = 100, textY = 120;
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(veEngine_StartFrame(nullptr, engine.get(), 1), 1) << frame;
        ASSERT_EQ(veEngine_PrintAt(engine.get(), textX, textY, "ZORVANE %d", frame), 1);
        // The first two frames end normally, so the captured one also shows whether earlier text
        // was cleared: leftovers would mix with the new digit.
        if (frame < 2) {
            ASSERT_EQ(veEngine_FinishFrame(engine.get()), 1) << frame;
            continue;
        }
        // The text is drawn into the back buffer at the frame end, before
        // the scene is presented; take it from there.
        ASSERT_EQ(veEngine_DrawQueuedText(engine.get()), 1);
        ASSERT_EQ(veEngine_SaveScreenShot(engine.get(), shot.string().c_str()), 1);
        ASSERT_EQ(veEngine_FinishFrame(engine.get()), 1);
    }

    Image image;
    ASSERT_TRUE(ReadBmp(shot.string(), &image));
    // The text box ends at column 171 and row 133, so this minimum size keeps it inside the image
    // and well away from the corner sampled next.
    ASSERT_GE(image.width, 300);
    ASSERT_GE(image.height, 200);
    // The bottom right corner lies far from the text and stands for the cleared background.
    const uint32_t background = image.at(image.width - 1, image.height - 1);
    int inkInText = 0, inkOutside = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y) == background)
                continue;
            // "ZORVANE 2" is 9 characters in cells 8 pixels wide, so the box spans columns 100 to
            // 171 and rows 120 to 133.
            const bool inText = x >= textX && x < textX + 9 * 8 && y >= textY && y < textY + 14;
            (inText ? inkInText : inkOutside)++;
        }
    // The lower bound rules out a few stray pixels passing for text; the zero below catches text
    // that is misplaced or too wide.
    EXPECT_GT(inkInText, 60);
    EXPECT_EQ(inkOutside, 0);
    std::filesystem::remove_all(shot.parent_path());
}
