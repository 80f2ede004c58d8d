// Peer check: BMP and TGA files written by FreeImage read with the same
// pixels by our readers as by FreeImage itself.
#include "BitmapFileTestSupport.h"

#include <gtest/gtest.h>

#if ZV_HAVE_FREEIMAGE
#include <FreeImage.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

using namespace bftest;

namespace {

// A file that cannot be opened yields empty Bytes, because the iterator of a failed stream equals
// the end iterator at once.
Bytes FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An image with noise and some runs, so run-length files hold both packet kinds.
FIBITMAP* MakePeerImage(int bpp, int w, int h, uint32_t seed)
{
    // The masks fix 16-bit pixels as 5-5-5 with the top bit unused; both 0x7F masks in this test
    // rely on that layout.
    FIBITMAP* dib = bpp == 16 ? FreeImage_Allocate(w, h, 16, FI16_555_RED_MASK, FI16_555_GREEN_MASK, FI16_555_BLUE_MASK)
                              : FreeImage_Allocate(w, h, bpp);
    if (!dib)
        return nullptr;
    // Four bytes per pixel cover the deepest format, and the extra 1024 cover the 256 * 3 = 768
    // palette bytes drawn after the pixels, so n stays inside the buffer.
    const Bytes noise = RandomBytes(static_cast<size_t>(w) * h * 4 + 1024, seed);
    size_t n = 0;
    const int bytes = bpp / 8;
    for (int y = 0; y < h; ++y) {
        BYTE* line = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < w; ++x) {
            // With w = 13 the pixels 1, 5, 6, 10 and 11 copy their left neighbour, giving runs of
            // 2, 3 and 3 pixels between single noise pixels.
            const bool repeat = x > 0 && (x % 5) < 2;
            for (int c = 0; c < bytes; ++c)
                line[x * bytes + c] = repeat ? line[(x - 1) * bytes + c] : noise[n++];
            // The high byte comes second in memory. Clearing its top bit before the next pixel is
            // made keeps a repeat identical to its source, so runs stay runs.
            if (bpp == 16)
                line[x * 2 + 1] &= 0x7F;
        }
    }
    if (bpp == 8) {
        RGBQUAD* pal = FreeImage_GetPalette(dib);
        for (int i = 0; i < 256; ++i) {
            pal[i].rgbRed = noise[n++];
            pal[i].rgbGreen = noise[n++];
            pal[i].rgbBlue = noise[n++];
            pal[i].rgbReserved = 0;
        }
    }
    return dib;
}

} // namespace

TEST(BitmapFilePeer, FreeImageFilesReadTheSame)
{
    FreeImage_Initialise(FALSE);
    // The process id keeps test runs going on at the same time out of each other's directory.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zv_bitmapfile_peer_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        FREE_IMAGE_FORMAT fif;
        int flags;
        const char* ext;
    };
    // Only the run-length entry has non-zero flags, which is what the trace text tests to append
    // "rle".
    const Case kinds[] = {{FIF_BMP, BMP_DEFAULT, "bmp"}, {FIF_TARGA, TARGA_DEFAULT, "tga"}, {FIF_TARGA, TARGA_SAVE_RLE, "tga"}};
    int saved = 0;
    uint32_t seed = 1;
    for (const Case& kind : kinds) {
        for (int bpp : {8, 16, 24, 32}) {
            const int w = 13, h = 7;
            SCOPED_TRACE(testing::Message() << kind.ext << " " << bpp << " bits" << (kind.flags ? " rle" : ""));
            // The seed is raised here, before the path is built, so the image from seed 1 is saved
            // as peer_2.bmp. The number differs for every case, so no file overwrites another.
            FIBITMAP* made = MakePeerImage(bpp, w, h, seed++);
            ASSERT_TRUE(made);
            const std::string path = (dir / ("peer_" + std::to_string(seed) + "." + kind.ext)).string();
            const bool ok = FreeImage_Save(kind.fif, made, path.c_str(), kind.flags);
            FreeImage_Unload(made);
            if (!ok)
                continue; // a depth this FreeImage does not write
            ++saved;
            // The comparison uses what FreeImage reads back, not the image made above, so anything
            // its writer changes applies to both sides alike.
            FIBITMAP* peer = FreeImage_Load(kind.fif, path.c_str(), 0);
            ASSERT_TRUE(peer);
            veBitmap* ours = ReadBytes(FileBytes(path));
            ASSERT_TRUE(ours);
            ASSERT_EQ(static_cast<int>(FreeImage_GetWidth(peer)), ours->info.width);
            ASSERT_EQ(static_cast<int>(FreeImage_GetHeight(peer)), ours->info.height);
            const int peerBpp = static_cast<int>(FreeImage_GetBPP(peer));
            ASSERT_EQ(peerBpp, bpp);
            const RGBQUAD* pal = FreeImage_GetPalette(peer);
            for (int y = 0; y < h; ++y) {
                // FreeImage keeps rows bottom first.
                const BYTE* line = FreeImage_GetScanLine(peer, h - 1 - y);
                // LevelRow steps by our stride, so padding in our rows does not disturb the
                // comparison.
                const uint8_t* row = LevelRow(ours, 0, y);
                for (int x = 0; x < w; ++x) {
                    SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
                    switch (bpp) {
                    case 8: {
                        // Index and colour are checked separately: equal colours under different
                        // indices would still fail.
                        ASSERT_EQ(row[x], line[x]);
                        int r, g, b, a;
                        vePixelFormat_DecomposeValue(ours->info.palette->format,
                                                     vePalette_GetEntry(ours->info.palette, row[x]), &r, &g, &b, &a);
                        const RGBQUAD& q = pal[line[x]];
                        ASSERT_EQ(r, q.rgbRed);
                        ASSERT_EQ(g, q.rgbGreen);
                        ASSERT_EQ(b, q.rgbBlue);
                        break;
                    }
                    case 16:
                        ASSERT_EQ(row[2 * x], line[2 * x]);
                        // Only the peer's top bit is masked, so our reader has to deliver that bit
                        // as zero.
                        ASSERT_EQ(row[2 * x + 1], line[2 * x + 1] & 0x7F);
                        break;
                    case 24:
                        ASSERT_EQ(0, std::memcmp(row + 3 * x, line + 3 * x, 3));
                        break;
                    default: {
                        // Our 32-bit image may be stored with another pixel size and its alpha in
                        // a separate bitmap, so the step comes from our format while FreeImage's
                        // step stays 4. Only the three colour bytes are compared here.
                        const int ourBytes = static_cast<int>(Bpp(ours->info.format));
                        ASSERT_EQ(0, std::memcmp(row + ourBytes * x, line + 4 * x, 3));
                        if (ours->alpha) {
                            ASSERT_EQ(LevelRow(ours->alpha, 0, y)[x], line[4 * x + 3]);
                        }
                        break;
                    }
                    }
                }
            }
            // The alpha comparison above is skipped when there is no alpha bitmap; for 32-bit TGA
            // this makes its absence a failure.
            if (bpp == 32 && kind.fif == FIF_TARGA) {
                EXPECT_TRUE(ours->alpha);
            }
            veBitmap_Destroy(&ours);
            FreeImage_Unload(peer);
        }
    }
    // Three kinds at four depths make 12 cases. Up to four may be skipped as unwritable; more
    // would mean the test compared too little.
    EXPECT_GE(saved, 8);
    std::filesystem::remove_all(dir);
    FreeImage_DeInitialise();
}
#endif
