// Bad image files: truncated, garbled and oversized variants of valid files
// give null and an error-log entry, never a crash or a read past the input.
#include "BitmapFileTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace bftest;
using datakit::BmpFile;
using datakit::TgaFile;
using datakit::VebmFile;

namespace {

// Overwrites four bytes, low byte first, as BMP stores its numbers: 60 becomes 3C 00 00 00. The
// bytes must already exist, as nothing is appended. The cases below use offset 10 for the pixel
// offset, 14 for the information header's size and 18 for the width.
void Put32At(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The smallest useful file: a single level at one byte per pixel, so w * h bytes. It serves both
// as a base for cases and as an alpha image inside other files.
VebmFile GrayVebm(int w, int h)
{
    VebmFile f;
    f.format = vePixelFormat_8BitGray;
    f.width = w;
    f.height = h;
    f.levels = {{0, false, 0, RandomBytes(static_cast<size_t>(w) * h, 77)}};
    return f;
}

// Has each optional part at once, so cutting it at every length ends inside each of them. Level 1
// is 4 x 2, hence 8 bytes, and the alpha image has the same 8 x 4 size as its owner because
// another size is refused.
VebmFile RichVebm()
{
    VebmFile f;
    f.format = vePixelFormat_8BitPal;
    f.width = 8;
    f.height = 4;
    f.lastLevel = 1;
    f.colorKey = {3};
    f.hasPalette = true;
    f.paletteFormat = vePixelFormat_32BitXRGB;
    f.paletteEntryBytes = 4;
    f.paletteEntries = RandomBytes(16 * 4, 5);
    f.levels = {{0, false, 0, RandomBytes(32, 6)}, {1, false, 0, RandomBytes(8, 7)}};
    f.alphaFile = datakit::WriteVebm(GrayVebm(8, 4));
    return f;
}

// A row of 5 bytes is padded to 8, so the file ends in 3 padding bytes. The palette has 20 entries
// of 4 bytes after the 54 bytes of headers, so it covers offsets 54 to 133; a pixel offset of 60
// points into it.
BmpFile Bmp8()
{
    BmpFile f;
    f.image.width = 5;
    f.image.height = 3;
    f.image.bytesPerPixel = 1;
    f.image.pixels = RandomBytes(15, 8);
    for (uint32_t i = 0; i < 20; ++i)
        f.palette.push_back(i * 0x0A0B0Cu);
    return f;
}

// The headers take 14 + 124 = 138 bytes, so a pixel offset of 54, right for a 40-byte information
// header, falls inside this one. A row is 9 bytes padded to 12, which again leaves 3 padding bytes
// at the end.
BmpFile Bmp24V5()
{
    BmpFile f;
    f.image.width = 3;
    f.image.height = 2;
    f.image.bytesPerPixel = 3;
    f.image.pixels = RandomBytes(18, 9);
    f.infoHeaderSize = 124;
    return f;
}

TgaFile Tga32Rle()
{
    TgaFile f;
    f.image.width = 6;
    f.image.height = 4;
    f.image.bytesPerPixel = 4;
    f.image.pixels = RandomBytes(96, 10);
    // The second pixel repeats the first, so the run-length data holds a run as well as unrepeated
    // pixels.
    std::memcpy(&f.image.pixels[4], &f.image.pixels[0], 4);
    f.rle = true;
    f.id = "id";
    return f;
}

TgaFile Tga8()
{
    TgaFile f;
    f.image.width = 4;
    f.image.height = 3;
    f.image.bytesPerPixel = 1;
    f.image.pixels = RandomBytes(12, 11);
    f.colourMapEntryBits = 24;
    // Ten entries of 3 bytes, although the pixel noise can hold larger indices; the file still has
    // to load as a base.
    f.colourMap = RandomBytes(10 * 3, 12);
    return f;
}

// Feeds the same bytes to the file reader and to the memory reader. The checks are EXPECT, not
// ASSERT, so a failure in the first does not skip the second, and a bitmap that was wrongly
// returned is still freed. The error entry is checked for the file reader only.
void ExpectRefused(const Bytes& bytes, const std::string& what)
{
    SCOPED_TRACE(what);
    ErrorMark mark;
    veBitmap* b = ReadBytes(bytes);
    EXPECT_EQ(b, nullptr);
    EXPECT_TRUE(mark.Added());
    if (b)
        veBitmap_Destroy(&b);
    // The memory readers refuse the same input.
    veBitmap* m = veBitmap_CreateFromMemory(bytes.data(), bytes.size(), nullptr);
    EXPECT_EQ(m, nullptr);
    if (m)
        veBitmap_Destroy(&m);
}

} // namespace

// Every prefix of a valid file is refused. BMP rows may lack the last row's
// padding, so those prefixes stop before it.
TEST(BitmapFileCorrupt, EveryTruncationIsRefused)
{
    struct Base {
        const char* name;
        Bytes bytes;
        size_t validTail; // bytes at the end that may go missing
    };
    // The 3 for both BMP files is the padding of their last row, 8 - 5 and 12 - 9 bytes.
    const Base bases[] = {
        {"VeBm with key, palette, levels and alpha", datakit::WriteVebm(RichVebm()), 0},
        {"BMP 8 bits", datakit::WriteBmp(Bmp8()), 3},
        {"BMP 24 bits, V5 header", datakit::WriteBmp(Bmp24V5()), 3},
        {"TGA 32 bits run-length with ID", datakit::WriteTga(Tga32Rle()), 0},
        {"TGA 8 bits colour-mapped", datakit::WriteTga(Tga8()), 0},
    };
    for (const Base& base : bases) {
        {
            // The inner block ends this trace before the loop, where ExpectRefused adds its own.
            // The whole file is loaded first because refused prefixes prove nothing if the base is
            // refused too.
            SCOPED_TRACE(base.name);
            veBitmap* whole = ReadBytes(base.bytes);
            ASSERT_NE(whole, nullptr) << "the base file itself loads";
            veBitmap_Destroy(&whole);
        }
        // Runs from the empty file up to one byte short of the shortest valid length. With a tail
        // of 3, a file of N bytes is cut to N - 4 at most, which always lacks at least one pixel
        // byte.
        for (size_t len = 0; len + base.validTail < base.bytes.size(); ++len)
            ExpectRefused(Bytes(base.bytes.begin(), base.bytes.begin() + len),
                          std::string(base.name) + " cut to " + std::to_string(len));
    }
}

TEST(BitmapFileCorrupt, GarbledAndOversizedFields)
{
    // Each file is built by a function when its turn comes, so the large ones do not all exist at
    // once.
    struct Case {
        const char* name;
        std::function<Bytes()> make;
    };
    // The cases start from the valid builders above and change a few fields. Names ending in Field
    // change what the header says while the image data stays as it was, so header and data
    // disagree.
    const Case cases[] = {
        // "VeBm"
        {"VeBm version 0x31", [] { VebmFile f = RichVebm(); f.version = 0x31; return datakit::WriteVebm(f); }},
        {"VeBm level bit 0x20", [] { VebmFile f = RichVebm(); f.levels[1].extraBits = 0x20; return datakit::WriteVebm(f); }},
        {"VeBm palette bit 0x40", [] { VebmFile f = RichVebm(); f.paletteExtraBits = 0x40; return datakit::WriteVebm(f); }},
        {"VeBm last level 9", [] { VebmFile f = RichVebm(); f.lastLevel = 9; f.endMarker = 10; return datakit::WriteVebm(f); }},
        {"VeBm last level 15 with level 12", [] {
             VebmFile f = GrayVebm(4, 4);
             f.lastLevel = 15;
             f.levels.push_back({12, true, 0, {}});
             // With -2 the writer leaves out the end marker, as the case without one further down
             // does. The byte 0x0F added by hand names level 15, which is not past the declared
             // last level and so cannot end the list.
             f.endMarker = -2;
             Bytes b = datakit::WriteVebm(f);
             b.push_back(0x0F);
             return b;
         }},
        {"VeBm wavelet", [] { VebmFile f = GrayVebm(4, 4); f.format = vePixelFormat_Wavelet; f.levels.clear(); return datakit::WriteVebm(f); }},
        {"VeBm format 0", [] { VebmFile f = GrayVebm(4, 4); f.format = 0; return datakit::WriteVebm(f); }},
        {"VeBm format 24", [] { VebmFile f = GrayVebm(4, 4); f.format = 24; return datakit::WriteVebm(f); }},
        {"VeBm palette of 8bit pal entries", [] { VebmFile f = RichVebm(); f.paletteFormat = vePixelFormat_8BitPal; return datakit::WriteVebm(f); }},
        {"VeBm palette of 0 entries", [] { VebmFile f = RichVebm(); f.paletteCount = 0; f.paletteEntries.clear(); return datakit::WriteVebm(f); }},
        {"VeBm palette too short", [] { VebmFile f = RichVebm(); f.paletteCount = 200; f.alphaFile.clear(); return datakit::WriteVebm(f); }},
        {"VeBm alpha flag without alpha", [] { VebmFile f = GrayVebm(4, 4); f.extraFlags = 4; return datakit::WriteVebm(f); }},
        {"VeBm alpha of another size", [] { VebmFile f = RichVebm(); f.alphaFile = datakit::WriteVebm(GrayVebm(4, 4)); return datakit::WriteVebm(f); }},
        {"VeBm alpha not an image", [] { VebmFile f = RichVebm(); f.alphaFile = Bytes(40, 0xCC); return datakit::WriteVebm(f); }},
        {"VeBm alpha nested without end", [] {
             // Each turn wraps the previous file as the alpha image of a new one, giving 51 images
             // inside one another. Alpha one level deep is valid, so the reader needs a limit on
             // depth rather than a ban on nesting.
             Bytes inner = datakit::WriteVebm(GrayVebm(2, 2));
             for (int i = 0; i < 50; ++i) {
                 VebmFile f = GrayVebm(2, 2);
                 f.alphaFile = inner;
                 inner = datakit::WriteVebm(f);
             }
             return inner;
         }},
        {"VeBm width 0", [] { VebmFile f = GrayVebm(4, 4); f.sizeForm = 0; f.width = 0; f.levels.clear(); return datakit::WriteVebm(f); }},
        {"VeBm 65535 x 65535 without pixels", [] {
             VebmFile f = GrayVebm(4, 4);
             f.format = vePixelFormat_32BitARGB;
             f.sizeForm = 0;
             f.width = f.height = 65535;
             // Without pixels the file is not short of data, so the size alone must be refused. At
             // 4 bytes per pixel, level 0 would take 17179344900 bytes, more than 32 bits can
             // count.
             f.levels = {{0, true, 0, {}}};
             return datakit::WriteVebm(f);
         }},
        {"VeBm 2^15 x 2^15 level with too few bytes", [] {
             VebmFile f = GrayVebm(4, 4);
             f.sizeForm = 1;
             // Both sides are 2^15, so the level claims 2^30 bytes while the file holds 100.
             f.width = f.height = 32768;
             f.levels = {{0, false, 0, RandomBytes(100, 1)}};
             return datakit::WriteVebm(f);
         }},
        {"VeBm level short of pixels", [] { VebmFile f = GrayVebm(4, 4); f.levels[0].pixels.resize(10); return datakit::WriteVebm(f); }},
        {"VeBm no end marker", [] { VebmFile f = GrayVebm(4, 4); f.endMarker = -2; return datakit::WriteVebm(f); }},
        // BMP
        {"BMP offset past the end", [] { Bytes b = datakit::WriteBmp(Bmp8()); Put32At(b, 10, static_cast<uint32_t>(b.size() + 10)); return b; }},
        {"BMP offset 0xFFFFFFFF", [] { Bytes b = datakit::WriteBmp(Bmp8()); Put32At(b, 10, 0xFFFFFFFFu); return b; }},
        {"BMP offset inside the palette", [] { Bytes b = datakit::WriteBmp(Bmp8()); Put32At(b, 10, 60); return b; }},
        {"BMP offset inside a V5 header", [] { Bytes b = datakit::WriteBmp(Bmp24V5()); Put32At(b, 10, 54); return b; }},
        {"BMP info header 12", [] { Bytes b = datakit::WriteBmp(Bmp8()); Put32At(b, 14, 12); return b; }},
        {"BMP info header 0xFFFFFFF0", [] { Bytes b = datakit::WriteBmp(Bmp8()); Put32At(b, 14, 0xFFFFFFF0u); return b; }},
        {"BMP compression 1", [] { BmpFile f = Bmp8(); f.compression = 1; return datakit::WriteBmp(f); }},
        {"BMP compression 3", [] { BmpFile f = Bmp24V5(); f.compression = 3; return datakit::WriteBmp(f); }},
        {"BMP bit fields of no table layout", [] {
             BmpFile f = Bmp24V5();
             f.infoHeaderSize = 40;
             f.bitCountField = 16;
             f.compression = 3;
             // Four bits for each channel, which matches neither the 5-5-5 nor the 5-6-5 masks
             // that are read as formats.
             f.bitFields = {0xF000, 0x0F00, 0x00F0};
             return datakit::WriteBmp(f);
         }},
        {"BMP bit fields cut off", [] {
             BmpFile f = Bmp24V5();
             f.infoHeaderSize = 40;
             f.bitCountField = 32;
             f.compression = 3;
             Bytes b = datakit::WriteBmp(f);
             // Keeps the 14-byte file header, the 40-byte information header and 6 of the 12 mask
             // bytes, so the cut falls in the middle of the second mask.
             b.resize(14 + 40 + 6);
             return b;
         }},
        {"BMP 4 bits", [] { BmpFile f = Bmp8(); f.bitCountField = 4; return datakit::WriteBmp(f); }},
        {"BMP 0 bits", [] { BmpFile f = Bmp8(); f.bitCountField = 0xFFFF; return datakit::WriteBmp(f); }},
        {"BMP 300 colours", [] { BmpFile f = Bmp8(); f.coloursUsed = 300; return datakit::WriteBmp(f); }},
        {"BMP palette too short", [] { BmpFile f = Bmp8(); f.coloursUsed = 0; return datakit::WriteBmp(f); }},
        {"BMP width 0x7FFFFFFF", [] { BmpFile f = Bmp8(); f.widthField = 0x7FFFFFFF; return datakit::WriteBmp(f); }},
        {"BMP width negative", [] { Bytes b = datakit::WriteBmp(Bmp8()); Put32At(b, 18, 0xFFFFFFFBu); return b; }},
        {"BMP height 0", [] { BmpFile f = Bmp8(); f.heightField = 0; return datakit::WriteBmp(f); }},
        {"BMP height INT32_MIN", [] { BmpFile f = Bmp8(); f.heightField = INT32_MIN; return datakit::WriteBmp(f); }},
        {"BMP 65536 x 65536 x 32", [] {
             BmpFile f = Bmp24V5();
             f.bitCountField = 32;
             // 65536 * 65536 * 4 is 2^34, which is 0 when computed in 32 bits; a size check in
             // that width would see an empty image.
             f.widthField = 65536;
             f.heightField = 65536;
             return datakit::WriteBmp(f);
         }},
        {"BMP wider than a bitmap can be", [] {
             BmpFile f;
             // The single row is really there and the header agrees with it, so the limit on a
             // bitmap's side is what has to refuse the file.
             f.image.width = kBitmapMaxSide + 8;
             f.image.height = 1;
             f.image.bytesPerPixel = 1;
             f.image.pixels.assign(kBitmapMaxSide + 8, 1);
             f.palette = {0, 0xFFFFFF};
             return datakit::WriteBmp(f);
         }},
        // TGA
        {"TGA image type 3", [] { TgaFile f = Tga8(); f.imageTypeField = 3; f.footer = true; return datakit::WriteTga(f); }},
        {"TGA image type 11", [] { TgaFile f = Tga32Rle(); f.imageTypeField = 11; f.footer = true; return datakit::WriteTga(f); }},
        {"TGA depth 15", [] { TgaFile f = Tga32Rle(); f.depthField = 15; f.footer = true; return datakit::WriteTga(f); }},
        {"TGA width 0", [] { TgaFile f = Tga32Rle(); f.widthField = 0; return datakit::WriteTga(f); }},
        {"TGA 65535 x 65535 run-length", [] { TgaFile f = Tga32Rle(); f.widthField = f.heightField = 65535; return datakit::WriteTga(f); }},
        {"TGA 65535 x 65535 raw", [] { TgaFile f = Tga8(); f.widthField = f.heightField = 65535; return datakit::WriteTga(f); }},
        {"TGA colour map of 15-bit entries", [] { TgaFile f = Tga8(); f.colourMapEntryBits = 15; f.colourMap.resize(20); return datakit::WriteTga(f); }},
        {"TGA colour map of 0 entries", [] { TgaFile f = Tga8(); f.colourMap.clear(); f.colourMapTypeField = 1; return datakit::WriteTga(f); }},
        {"TGA colour map of 65535 entries", [] { TgaFile f = Tga8(); f.colourMapLength = 65535; return datakit::WriteTga(f); }},
        {"TGA ID of 255 bytes", [] { Bytes b = datakit::WriteTga(Tga8()); b[0] = 255; return b; }},
        {"TGA skipped colour map past the end", [] {
             TgaFile f = Tga32Rle();
             f.colourMapTypeField = 1;
             // The pixels are 32-bit colour and do not use the map, but the reader has to step
             // over it: 60000 entries of 4 bytes are 240000 bytes, far past the end of this small
             // file.
             f.colourMapLength = 60000;
             f.colourMapEntryBits = 32;
             return datakit::WriteTga(f);
         }},
        {"TGA run-length stream ends early", [] { Bytes b = datakit::WriteTga(Tga32Rle()); b.resize(b.size() - 1); return b; }},
        {"neither kind", [] { return Bytes(64, 0x11); }},
    };
    for (const Case& c : cases)
        ExpectRefused(c.make(), c.name);
}

// A BMP whose colours-used count is small still gives indices up to 255:
// the palette is as long as the file says, and converting the bitmap reads
// the missing entries as black instead of memory past the palette.
TEST(BitmapFileCorrupt, ShortPaletteIndicesStayInside)
{
    BmpFile f;
    f.image.width = 4;
    f.image.height = 1;
    f.image.bytesPerPixel = 1;
    // Indices 0 and 1 have entries; 200 and 255 lie beyond the two-colour palette.
    f.image.pixels = {0, 1, 200, 255};
    f.palette = {0x112233, 0x445566};
    veBitmap* b = ReadBytes(datakit::WriteBmp(f));
    ASSERT_TRUE(b && b->info.palette);
    EXPECT_EQ(b->info.palette->count, 2);
    veBitmap* rec = nullptr;
    // Asking for another format than the stored one forces the conversion, which is where the
    // palette is looked up.
    ASSERT_TRUE(veBitmap_LockForReadFormat(b, 0, 0, vePixelFormat_32BitXRGB, 0, 0, &rec));
    const uint8_t* px = static_cast<const uint8_t*>(veBitmap_GetBits(rec));
    // Four pixels with the low byte first: 0x112233 becomes 33 22 11 00, and the two indices
    // without an entry become four zero bytes each.
    const uint8_t want[16] = {0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(px, want, 16));
    // The locked record is given back before its bitmap is destroyed.
    veBitmap_Unlock(rec, 0);
    veBitmap_Destroy(&b);
}

// What a file makes the reader allocate is bounded by what it holds. A level
// without pixels takes no memory until a lock makes it, so a header may
// declare 16384 x 16384 levels, alpha images nested in it included, for a
// few bytes; a level read again or out of order is refused, so no record can
// make the reader redo a large level.
TEST(BitmapFileCorrupt, LevelsCostWhatTheFileHolds)
{
    // Builds the 12 header bytes by hand. The side is written twice, as width and as height, low
    // byte first: 16384 is 0x4000, so 00 40 00 40. Flag 0x04 announces an alpha image after the
    // levels.
    auto header = [](uint8_t flags, int side) {
        Bytes h = {'V', 'e', 'B', 'm', 0x40, flags, vePixelFormat_32BitARGB, 0x10};
        h.push_back(static_cast<uint8_t>(side));
        h.push_back(static_cast<uint8_t>(side >> 8));
        h.push_back(static_cast<uint8_t>(side));
        h.push_back(static_cast<uint8_t>(side >> 8));
        return h;
    };
    // Levels 0 and 1 without pixels, then the end; the same again as the
    // alpha image.
    Bytes huge = header(0x04, 16384);
    // 0x10 and 0x11 are levels 0 and 1 with the bit for no pixels, and 0x02 ends the list because
    // it is past the last level. Header and records make 15 bytes per image, so 30 bytes declare
    // two images whose level 0 alone would take 2^30 bytes each.
    const Bytes records = {0x10, 0x11, 0x02};
    huge.insert(huge.end(), records.begin(), records.end());
    Bytes alpha = header(0x00, 16384);
    alpha.insert(alpha.end(), records.begin(), records.end());
    huge.insert(huge.end(), alpha.begin(), alpha.end());
    veBitmap* b = ReadBytes(huge);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->alpha, nullptr);
    for (const veBitmap* image : {static_cast<const veBitmap*>(b), static_cast<const veBitmap*>(b->alpha)}) {
        EXPECT_EQ(image->info.firstLevel, 0);
        EXPECT_EQ(image->info.lastLevel, 1);
        EXPECT_EQ(image->levelAuthored[0], 1);
        EXPECT_EQ(image->levelAuthored[1], 1);
        // No level may have memory yet, even though levels 0 and 1 count as authored.
        for (uint8_t* level : image->levels)
            EXPECT_EQ(level, nullptr);
    }
    veBitmap_Destroy(&b);

    struct Case {
        const char* name;
        Bytes records;
    };
    // In each case the refusal must come at the first level number that does not rise: the second
    // 0x10, the second 0x11, and the 0x10 after 0x11.
    const Case cases[] = {
        {"one level many times", Bytes(117, 0x10)},
        {"a level twice", {0x10, 0x11, 0x11, 0x02}},
        {"a level after a higher one", {0x11, 0x10, 0x02}},
    };
    for (const Case& c : cases) {
        Bytes file = header(0x00, 4096);
        file.insert(file.end(), c.records.begin(), c.records.end());
        // Gives the first case an end marker too, so a missing end cannot be the reason it is
        // refused.
        file.push_back(0x02);
        ExpectRefused(file, c.name);
    }
}
