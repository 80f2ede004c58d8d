/*
 * Checks how menu text is measured and turned into glyph draws, and how image files become
 * bitmaps. The text tests call Text_Draw and compare the recorded boxes with cell arithmetic. The
 * image tests write a fixture into the world's directory, load it by name with Image_Load and read
 * single pixels back through a lock. Fixtures are coloured so that a flipped, shifted or wrongly
 * converted picture shows up in one or two pixels. A loaded bitmap belongs to the test, which
 * destroys it.
 */
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Base/Error.h"
#include "Bitmap/Bitmap.h"
#include "Shell/MenuText.h"
#include "Shell/ShellFonts.h"
#include "Shell/UiTestSupport.h"
#include "datakit/BitmapFiles.h"

using uitest::Draws;

namespace {
// A fixture image written by FreeImage: a red top row over a blue body, so
// that the row order shows in the loaded bitmap.
void WriteImage(const std::string& path, FREE_IMAGE_FORMAT format, int bpp, int width, int height)
{
    FreeImage_Initialise(FALSE);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FIBITMAP* dib = FreeImage_Allocate(width, height, bpp);
    // A failed ASSERT leaves only this helper, not the test that called it, and needs a function
    // that returns void.
    ASSERT_NE(dib, nullptr);
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(dib, y); // bottom row first
        for (int x = 0; x < width; ++x) {
            // FreeImage counts rows from the bottom, so with a height of 4 the row y = 3 is the
            // top of the picture.
            const bool top = y == height - 1;
            BYTE* p = line + x * (bpp / 8);
            // The FI_RGBA constants give the byte offsets of the channels, so the fixture does not
            // depend on the platform's channel order.
            p[FI_RGBA_RED] = top ? 255 : 0;
            p[FI_RGBA_GREEN] = 0;
            p[FI_RGBA_BLUE] = top ? 0 : 255;
            // A 24-bit pixel has no fourth byte; writing one there would land in the next pixel.
            if (bpp == 32)
                p[FI_RGBA_ALPHA] = top ? 128 : 255;
        }
    }
    ASSERT_TRUE(FreeImage_Save(format, dib, path.c_str(), 0));
    FreeImage_Unload(dib);
}

// A pixel of a bitmap (row 0 at the top) as r, g, b, a.
void PixelAt(veBitmap* bitmap, int x, int y, int* r, int* g, int* b, int* a)
{
    veBitmap* lock = nullptr;
    // Pixels are read through the locked bitmap, whose own format and stride apply, and the lock
    // must be given back afterwards.
    ASSERT_TRUE(veBitmap_LockForRead(bitmap, 0, 0, &lock));
    const vePixelFormatInfo& info = vePixelFormats[lock->info.format];
    // The stride counts pixels, not bytes, so the sum is scaled by the pixel size at the end. With
    // a stride of 16 and 3 bytes, x 15 and y 11 lie at (11 * 16 + 15) * 3 = 573.
    const uint8_t* p = static_cast<const uint8_t*>(veBitmap_GetBits(lock)) +
                       (static_cast<size_t>(y) * lock->info.stride + x) * info.bytesPerPixel;
    info.readPixel(&p, r, g, b, a);
    veBitmap_Unlock(lock, 0);
}

void TopLeft(veBitmap* bitmap, int* r, int* g, int* b, int* a)
{
    PixelAt(bitmap, 0, 0, r, g, b, a);
}

class MenuTextTest : public ::testing::Test {
protected:
    // Creating the world is the whole setup: the metrics and glyphs that the text tests use are in
    // place once it exists.
    uitest::UiWorld world;
};
} // namespace

TEST_F(MenuTextTest, FontMetricsAreSetByCreateAndClearedByTheReset)
{
    EXPECT_EQ(Text_FontWidth(0), 17);
    EXPECT_EQ(Text_FontWidth(1), 17);
    EXPECT_EQ(Text_FontWidth(2), 9);
    EXPECT_EQ(Text_FontHeight(0), 21);
    EXPECT_EQ(Text_FontHeight(2), 18);
    // Fonts run from 0 to 2; -1 stands for a font without metrics, and every font answers so after
    // the reset.
    EXPECT_EQ(Text_FontWidth(3), -1);
    Text_ClearFontMetrics();
    EXPECT_EQ(Text_FontWidth(0), -1);
    EXPECT_EQ(Text_FontHeight(1), -1);
    // Drawing needs the cell size to place glyphs, so it fails once the metrics are cleared.
    EXPECT_EQ(Text_Draw("A", 0, 100, 100, 1), 0);
}

TEST_F(MenuTextTest, GlyphsFollowTheAlignmentAndLowerCaseUsesTheCapitals)
{
    struct Case {
        const char* text;
        int alignment;
        int firstLeft;
    };
    // HELLO is 5 * 17 = 85 pixels wide. Alignment 0 centres it, 100 - 42 = 58; alignment 2 ends it
    // at x, 100 - 85 = 15; 1 starts it at x, and so does the unknown value 7.
    const Case cases[] = {{"HELLO", 0, 58}, {"hello", 0, 58}, {"HELLO", 2, 15}, {"HELLO", 1, 100}, {"HELLO", 7, 100}};
    for (const Case& c : cases) {
        uitest::ClearDraws();
        ASSERT_EQ(Text_Draw(c.text, 0, 100, 50, c.alignment), 1);
        ASSERT_EQ(Draws().size(), 5u) << c.text;
        EXPECT_EQ(uitest::LargeText(Draws()), "HELLO");
        for (size_t i = 0; i < Draws().size(); ++i) {
            const uitest::DrawCall& d = Draws()[i];
            // Cells advance by 17 although the glyph box is 16 wide, which leaves one pixel
            // between letters.
            EXPECT_EQ(d.left, c.firstLeft + 17 * static_cast<int>(i));
            EXPECT_EQ(d.right - d.left, 16);
            // The y given is the middle of the 16-pixel box: 50 - 8 = 42.
            EXPECT_EQ(d.top, 42);
            EXPECT_EQ(d.bottom, 58);
            EXPECT_EQ(d.alpha, 255.0f);
            int font = 0, cell = 0;
            ASSERT_TRUE(uitest::LargeGlyphOf(d.bitmap, &font, &cell));
            EXPECT_EQ(font, kMenuFirstLargeFont);
        }
    }
    uitest::ClearDraws();
    Text_Draw("A", 1, 0, 50, 1);
    int font = 0, cell = 0;
    ASSERT_EQ(Draws().size(), 1u);
    ASSERT_TRUE(uitest::LargeGlyphOf(Draws()[0].bitmap, &font, &cell));
    // Glyph fonts have their own numbering, apart from the 0 to 2 that Text_Draw takes; text font
    // 1 is drawn with glyph font 28.
    EXPECT_EQ(font, 28);
}

TEST_F(MenuTextTest, FontTwoIsMeasuredButNotDrawnAndBadCallsFail)
{
    // Success with no draws: font 2 has metrics, so the call is valid, but it puts no glyphs on
    // the screen here.
    EXPECT_EQ(Text_Draw("HELLO", 2, 100, 50, 0), 1);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(Text_Draw("HELLO", 3, 100, 50, 0), 0);
    EXPECT_EQ(Text_Draw(nullptr, 0, 100, 50, 0), 0);
    EXPECT_EQ(Text_Draw("", 0, 100, 50, 0), 0);
    EXPECT_EQ(Text_Draw("A", -1, 100, 50, 0), 0);
}

TEST_F(MenuTextTest, CodesOutsideTheGlyphTableDrawBlanksInTheirPlace)
{
    // Controls, codes past the 70 glyphs and bytes of 128 and up.
    const char text[] = "A\x01{|}~\x7F\x80\xD1\xFF" "B";
    // Ten codes come before the B, so it starts at 17 * 10 = 170 even though eight or more cells
    // before it stay empty. Bytes from 128 up are negative where char is signed and must not index
    // the table that way. The literal is split before the B because B is a hex digit and would
    // join the escape.
    ASSERT_EQ(Text_Draw(text, 0, 0, 50, 1), 1);
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(uitest::LargeText(Draws()), "AB");
    EXPECT_EQ(Draws()[1].left, 17 * 10);
}

TEST_F(MenuTextTest, TheImageLoaderFindsTheExtensionAndKeepsTheRowOrder)
{
    WriteImage(world.dir().file("d/pic.PNG"), FIF_PNG, 32, 8, 4);
    char name[64] = "d\\pic";
    // The name buffer is both input and output, hence its size; two zeros ask for the image's own
    // size.
    veBitmap* png = Image_Load(name, sizeof name, 0, 0);
    ASSERT_NE(png, nullptr);
    // The loader appends the extension in capitals. The files further down are written with small
    // letters, and are found all the same.
    EXPECT_STREQ(name, "d\\pic.PNG");
    EXPECT_EQ(png->info.format, vePixelFormat_32BitBGRA);
    int r = 0, g = 0, b = 0, a = 0;
    TopLeft(png, &r, &g, &b, &a);
    // Red with alpha 128 exists in the top row alone, so this one pixel proves both the row order
    // and that alpha is kept.
    EXPECT_EQ(r, 255);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(a, 128);
    veBitmap_Destroy(&png);

    // A 256-colour BMP comes back with 24 bits, rescaled on request.
    datakit::BmpFile bmp;
    // Sixteen by eight pixels of one byte, each holding index 1, which the palette below makes
    // green.
    bmp.image = {16, 8, 1, datakit::Bytes(16 * 8, 1)};
    bmp.palette.assign(256, 0);
    bmp.palette[1] = 0x00FF00;
    datakit::WriteFileBytes(world.dir().file("pal.bmp"), datakit::WriteBmp(bmp));
    char palName[64] = "pal";
    veBitmap* pal = Image_Load(palName, sizeof palName, 64, 32);
    ASSERT_NE(pal, nullptr);
    EXPECT_STREQ(palName, "pal.BMP");
    EXPECT_EQ(pal->info.format, vePixelFormat_24BitBGR);
    EXPECT_EQ(veBitmap_GetWidth(pal), 64);
    EXPECT_EQ(veBitmap_GetHeight(pal), 32);
    TopLeft(pal, &r, &g, &b, &a);
    EXPECT_EQ(g, 255);
    veBitmap_Destroy(&pal);
}

// A photograph far past 16 megapixels, asked for at the screen's size, is
// read (at a reduced scale) and comes back at that size; kept at its own
// size it is still refused.
TEST_F(MenuTextTest, AHugeJpegToBeScaledLoadsAtTheWantedSize)
{
    FreeImage_Initialise(FALSE);
    FIBITMAP* dib = FreeImage_Allocate(5000, 4000, 24);
    ASSERT_NE(dib, nullptr);
    for (unsigned y = 0; y < 4000; ++y) {
        BYTE* line = FreeImage_GetScanLine(dib, static_cast<int>(y));
        for (unsigned x = 0; x < 5000; ++x) {
            line[x * 3 + FI_RGBA_RED] = 200;
            // Rows from 2000 up are the upper half of the picture, so green 160 belongs at the top
            // and 40 at the bottom.
            line[x * 3 + FI_RGBA_GREEN] = static_cast<BYTE>(y < 2000 ? 40 : 160);
            line[x * 3 + FI_RGBA_BLUE] = 10;
        }
    }
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, dib, world.dir().file("creditos.jpg").c_str(), JPEG_QUALITYNORMAL));
    FreeImage_Unload(dib);

    char name[64] = "creditos";
    veBitmap* credits = Image_Load(name, sizeof name, 640, 480);
    ASSERT_NE(credits, nullptr);
    EXPECT_STREQ(name, "creditos.JPG");
    EXPECT_EQ(veBitmap_GetWidth(credits), 640);
    EXPECT_EQ(veBitmap_GetHeight(credits), 480);
    int r = 0, g = 0, b = 0, a = 0;
    TopLeft(credits, &r, &g, &b, &a);
    // JPEG is lossy and the scaling averages, so the colours are compared within 12, far less than
    // the 120 between the two greens.
    EXPECT_NEAR(r, 200, 12);
    EXPECT_NEAR(g, 160, 12) << "the top row is the file's top row";
    veBitmap_Destroy(&credits);

    char whole[64] = "creditos.jpg";
    EXPECT_EQ(Image_Load(whole, sizeof whole, 0, 0), nullptr);
}

// A strip hundreds of thousands of pixels long, asked for at a small size,
// comes back at that size with its colours where they were: red at the
// start, green at the end, whether it runs across or down.
TEST_F(MenuTextTest, AStripManyTimesTheWantedSizeScalesWithItsColoursInPlace)
{
    struct Case {
        int width, height, bytesPerPixel;
    };
    // Few pixels but an extreme ratio: 300000 columns become 16, which is 18750 to one, while the
    // other side grows from 3 to 12.
    const Case cases[] = {{300000, 3, 3}, {2, 200000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        datakit::BmpFile bmp;
        // Stores the rows from the top, so that row 0 of the pixel array is the top of the
        // picture.
        bmp.topDown = true;
        bmp.image = {c.width, c.height, c.bytesPerPixel,
                     datakit::Bytes(static_cast<size_t>(c.width) * c.height * c.bytesPerPixel, 0)};
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // The halves are split along the longer side, so one condition serves both shapes.
                const bool first = c.width > c.height ? x < c.width / 2 : y < c.height / 2;
                uint8_t* p = &bmp.image.pixels[(static_cast<size_t>(y) * c.width + x) * c.bytesPerPixel];
                p[first ? 2 : 1] = 255; // B, G, R
            }
        datakit::WriteFileBytes(world.dir().file("tira.bmp"), datakit::WriteBmp(bmp));
        char name[64] = "tira.bmp";
        veBitmap* strip = Image_Load(name, sizeof name, 16, 12);
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(veBitmap_GetWidth(strip), 16);
        EXPECT_EQ(veBitmap_GetHeight(strip), 12);
        int r = 0, g = 0, b = 0, a = 0;
        // Opposite corners lie in different halves whether the strip runs across or down.
        TopLeft(strip, &r, &g, &b, &a);
        EXPECT_GT(r, 240);
        EXPECT_LT(g, 15);
        PixelAt(strip, 15, 11, &r, &g, &b, &a);
        EXPECT_LT(r, 15);
        EXPECT_GT(g, 240);
        veBitmap_Destroy(&strip);
    }
}

// 16 bits a sample, greyscale or colour, come back as 24-bit bitmaps.
TEST_F(MenuTextTest, SixteenBitPngsLoadAsTwentyFourBits)
{
    FreeImage_Initialise(FALSE);
    const FREE_IMAGE_TYPE types[] = {FIT_UINT16, FIT_RGB16};
    for (const FREE_IMAGE_TYPE type : types) {
        SCOPED_TRACE(type);
        // One 16-bit sample per pixel for grey and three for colour, which gives 16 or 48 bits.
        FIBITMAP* dib = FreeImage_AllocateT(type, 8, 4, type == FIT_UINT16 ? 16 : 48);
        ASSERT_NE(dib, nullptr);
        for (int y = 0; y < 4; ++y) {
            uint16_t* line = reinterpret_cast<uint16_t*>(FreeImage_GetScanLine(dib, y));
            const int samples = type == FIT_UINT16 ? 1 : 3;
            // Row 3 is the top. 0xFFFF becomes 255 in 8 bits and 0x2000 only about 32, so a red
            // above 200 can come from the top row alone.
            for (int i = 0; i < 8 * samples; ++i)
                line[i] = y == 3 ? 0xFFFF : 0x2000;
        }
        const std::string file = world.dir().file("gris" + std::to_string(type) + ".png");
        ASSERT_TRUE(FreeImage_Save(FIF_PNG, dib, file.c_str(), 0));
        FreeImage_Unload(dib);
        char name[64];
        std::snprintf(name, sizeof name, "gris%d.png", static_cast<int>(type));
        // Zero keeps the 8 by 4 size, while 16 asks for 16 by 8, so both the plain path and the
        // scaled one are converted.
        for (const int wanted : {0, 16}) {
            veBitmap* grey = Image_Load(name, sizeof name, wanted, wanted / 2);
            ASSERT_NE(grey, nullptr) << "scaled to " << wanted;
            EXPECT_EQ(grey->info.format, vePixelFormat_24BitBGR);
            EXPECT_EQ(veBitmap_GetWidth(grey), wanted ? wanted : 8);
            int r = 0, g = 0, b = 0, a = 0;
            TopLeft(grey, &r, &g, &b, &a);
            EXPECT_GT(r, 200);
            // Equal samples must stay grey: a mix-up between wide samples and single bytes would
            // tend to pull the channels apart.
            EXPECT_EQ(r, b);
            veBitmap_Destroy(&grey);
        }
    }
}

TEST_F(MenuTextTest, TheImageLoaderRefusesWhatItCannotReadWithoutOverrunningTheName)
{
    shelltest::WriteFile(world.dir().file("junk.bmp"), "BM not really an image");
    // The length is given because the literal holds zero bytes. Sixteen bytes are the 8 of the PNG
    // signature, 4 of the chunk length and 4 of the chunk name, so the header's contents are cut
    // off.
    shelltest::WriteFile(world.dir().file("cut.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    // A readable image, so that the last case fails for lack of room alone: pic, a four-character
    // extension and the terminator need 8 bytes, and 6 are offered.
    WriteImage(world.dir().file("pic.png"), FIF_PNG, 24, 4, 4);
    struct Case {
        const char* name;
        size_t size;
    };
    // A name with a dot is not extended; a buffer without room for an
    // extension is not written past.
    const Case cases[] = {{"missing.bmp", 64}, {"junk.bmp", 64}, {"cut.png", 64}, {"missing", 64}, {"pic", 6}};
    for (const Case& c : cases) {
        char name[64];
        // Filling comes before the copy, so the byte after the terminator is a Z unless the loader
        // writes past the name.
        std::memset(name, 'Z', sizeof name);
        std::strcpy(name, c.name);
        EXPECT_EQ(Image_Load(name, c.size, 0, 0), nullptr) << c.name;
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(name[std::strlen(c.name) + 1], 'Z') << c.name;
    }
}

// An image to be scaled whose pixels are widened to 24 bits before the
// scaling counts the wider copy too: a colour-mapped TGA whose header says
// 19789 x 19789 (about 390 MB of indices, 1.2 GB once widened) is refused
// at its header, while one of a sensible size still loads scaled.
TEST_F(MenuTextTest, AColourMappedImageTooLargeOnceWidenedIsRefusedAtItsHeader)
{
    auto write = [&](const char* name, int width, int height, int fieldSide) {
        datakit::TgaFile tga;
        tga.image = {width, height, 1, datakit::Bytes(static_cast<size_t>(width) * height, 1)};
        tga.colourMap = datakit::Bytes(16 * 3, 0x80);
        // Changes just the size written in the header. The file keeps its one real pixel, so the
        // test need not write hundreds of megabytes.
        if (fieldSide) tga.widthField = tga.heightField = fieldSide;
        datakit::WriteFileBytes(world.dir().file(name), datakit::WriteTga(tga));
    };
    write("enorme.tga", 1, 1, 19789);
    write("mapa.tga", 64, 48, 0);
    char huge[64] = "enorme.tga";
    EXPECT_EQ(Image_Load(huge, sizeof huge, 16, 12), nullptr);
    char fine[64] = "mapa.tga";
    veBitmap* scaled = Image_Load(fine, sizeof fine, 16, 12);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(veBitmap_GetWidth(scaled), 16);
    EXPECT_EQ(veBitmap_GetHeight(scaled), 12);
    veBitmap_Destroy(&scaled);
}
