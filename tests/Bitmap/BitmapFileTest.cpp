// Reading "VeBm", BMP and TGA files written byte by byte by the datakit
// writers, and the "VeBm" round trip through the engine's own writer.
#include "BitmapFileTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace bftest;
using datakit::BmpFile;
using datakit::RawImage;
using datakit::TgaFile;
using datakit::VebmFile;
using datakit::VebmLevel;

namespace {

struct BitmapDeleter {
    // veBitmap_Destroy wants the address of a pointer. It gets that of the by-value parameter, so
    // the pointer inside the unique_ptr is not touched.
    void operator()(veBitmap* b) const { veBitmap_Destroy(&b); }
};
using BitmapPtr = std::unique_ptr<veBitmap, BitmapDeleter>;

// Rows are packed without padding, w * h * bpp bytes in all, which lets the tests compare the
// pixels directly with what Level0Pixels returns. Callers vary the seed so that one case's pixels
// do not match another's.
RawImage MakeImage(int w, int h, int bpp, uint32_t seed)
{
    RawImage img;
    img.width = w;
    img.height = h;
    img.bytesPerPixel = bpp;
    img.pixels = RandomBytes(static_cast<size_t>(w) * h * bpp, seed);
    return img;
}

// A bitmap with levels 0..last filled with noise, a palette, a colour key and
// an "8bit gray" alpha companion.
BitmapPtr MakeRichBitmap(vePixelFormat format, int w, int h, int last, uint32_t seed)
{
    BitmapPtr b(veBitmap_Create(3, w, h, format));
    if (!b)
        return nullptr;
    for (int l = 0; l <= last; ++l) {
        if (!veBitmap_AllocateLevel(b.get(), l))
            return nullptr;
        // The size comes from the bitmap's own level layout, so the copy fills the level exactly.
        // Adding l to the seed gives each level other noise, so levels swapped by the writer or
        // reader would show.
        const Bytes noise = RandomBytes(veBitmap_LevelBytes(&b->info, l), seed + l);
        std::memcpy(b->levels[l], noise.data(), noise.size());
        // The pixels were written straight into the level, not through a lock, so the mark is set
        // by hand. ExpectSameLevels wants it on every level that comes back with pixels.
        b->levelAuthored[l] = 1;
    }
    // The count varies with the seed but stays between 16 and 215: seed 101 gives 16 + 101 = 117
    // entries.
    vePalette* pal = vePalette_Create(vePixelFormat_32BitXRGB, 16 + seed % 200);
    const Bytes entries = RandomBytes(static_cast<size_t>(pal->count) * 4, seed * 7);
    std::memcpy(pal->data, entries.data(), entries.size());
    veBitmap_SetPalette(b.get(), pal);
    // Drops only the local hold. The round-trip test still reads the palette through the bitmap
    // afterwards, so the bitmap must keep it alive by itself.
    vePalette_Destroy(&pal);
    const uint32_t bpp = Bpp(format);
    b->info.hasColorKey = 1;
    // The key is cut to the bits a pixel has, since a file stores no more than that. With one byte
    // per pixel and seed 101 (0x65) the low byte is 0x3D ^ 0x65 = 0x58. Four-byte formats take the
    // full mask directly, because shifting a 32-bit 1 by 32 is undefined.
    b->info.colorKey = (0x9A7B5C3Du ^ seed) & (bpp >= 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1);

    veBitmap* alpha = veBitmap_Create(1, w, h, vePixelFormat_8BitGray);
    veBitmap_AllocateLevel(alpha, 0);
    const Bytes a = RandomBytes(veBitmap_LevelBytes(&alpha->info, 0), seed * 13);
    std::memcpy(alpha->levels[0], a.data(), a.size());
    // As with the palette, the local pointer is given up right after this, while the tests go on
    // using the companion through b->alpha.
    veBitmap_SetAlpha(b.get(), alpha);
    veBitmap_Destroy(&alpha);
    return b;
}

// Compares the source a with the bitmap b read back from its file. The ASSERT macros leave only
// this function, so a mismatch marks the test as failed but the caller carries on after the call.
void ExpectSameLevels(veBitmap* a, veBitmap* b)
{
    ASSERT_EQ(a->info.firstLevel, b->info.firstLevel);
    ASSERT_EQ(a->info.lastLevel, b->info.lastLevel);
    for (int l = a->info.firstLevel; l <= a->info.lastLevel; ++l) {
        // A level must be present in both or missing in both; the check below then only needs to
        // look at one side.
        ASSERT_EQ(a->levels[l] != nullptr, b->levels[l] != nullptr) << "level " << l;
        if (!a->levels[l])
            continue;
        EXPECT_EQ(b->levelAuthored[l], 1);
        int w, h, s;
        veBitmap_LevelSize(&a->info, l, &w, &h, &s);
        // Rows are compared one at a time and only over the width, so the two bitmaps may have
        // different strides and the content of padding does not matter.
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(0, std::memcmp(LevelRow(a, l, y), LevelRow(b, l, y), static_cast<size_t>(w) * Bpp(a->info.format)))
                << "level " << l << " row " << y;
    }
}

} // namespace

// Every format a bitmap can hold, with levels, palette, key and alpha, comes
// back from its own "VeBm" file unchanged. Sizes cover the three size forms.
TEST(BitmapFile, VebmRoundTripEveryFormat)
{
    // 16 and 8 are both powers of two, 12 and 5 are not but fit in a byte each, and 300 needs more
    // than a byte.
    const struct { int w, h; } sizes[] = {{16, 8}, {12, 5}, {300, 7}};
    int n = 0;
    // Format 0 is left out by starting at 1, and the wavelet format is skipped below; the reader
    // refuses both, as the corrupt-file tests check.
    for (vePixelFormat f = 1; f < kPixelFormatCount; ++f) {
        if (f == vePixelFormat_Wavelet)
            continue;
        // The sizes rotate over the formats, so one format meets one size and the three sizes are
        // spread across the whole list.
        const auto size = sizes[n++ % 3];
        SCOPED_TRACE(vePixelFormat_GetName(f));
        // The 2 is the last level, so levels 0, 1 and 2 carry pixels. The format in the seed gives
        // each format its own noise, palette length and colour key.
        BitmapPtr src = MakeRichBitmap(f, size.w, size.h, 2, 100 + f);
        ASSERT_TRUE(src);
        bool ok = false;
        const Bytes file = WriteBytes(src.get(), &ok);
        ASSERT_TRUE(ok);
        BitmapPtr back(ReadBytes(file));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->info.format, f);
        EXPECT_EQ(back->info.width, size.w);
        EXPECT_EQ(back->info.height, size.h);
        // The file holds unpadded rows and the reader keeps them so; BMP and TGA bitmaps get a
        // stride rounded up to 4 instead.
        EXPECT_EQ(back->info.stride, size.w);
        EXPECT_EQ(back->driverLevels, 3);
        EXPECT_EQ(back->info.hasColorKey, 1);
        EXPECT_EQ(back->info.colorKey, src->info.colorKey);
        ExpectSameLevels(src.get(), back.get());
        ASSERT_TRUE(back->info.palette);
        EXPECT_EQ(back->info.palette->format, src->info.palette->format);
        ASSERT_EQ(back->info.palette->count, src->info.palette->count);
        // Entries are 4 bytes each, as MakeRichBitmap makes its palettes in a 32-bit format.
        EXPECT_EQ(0, std::memcmp(back->info.palette->data, src->info.palette->data, src->info.palette->count * 4u));
        ASSERT_TRUE(back->alpha);
        EXPECT_EQ(back->alpha->info.format, vePixelFormat_8BitGray);
        EXPECT_EQ(Level0Pixels(back->alpha), Level0Pixels(src->alpha));
    }
}

// A bitmap whose rows are longer than its width writes only the width.
TEST(BitmapFile, VebmWriterDropsStridePadding)
{
    BitmapPtr b(veBitmap_Create(1, 5, 3, vePixelFormat_565RGB));
    // Set before the level is allocated, so the buffer is laid out with 8-pixel rows. Each row is
    // then 16 bytes, of which the first 10 are image, and the noise below fills the padding too.
    b->info.stride = 8;
    ASSERT_TRUE(veBitmap_AllocateLevel(b.get(), 0));
    const Bytes noise = RandomBytes(veBitmap_LevelBytes(&b->info, 0), 3);
    std::memcpy(b->levels[0], noise.data(), noise.size());
    bool ok = false;
    const Bytes file = WriteBytes(b.get(), &ok);
    ASSERT_TRUE(ok);
    BitmapPtr back(ReadBytes(file));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->info.stride, 5);
    // The strides are 8 and 5, so this holds only if padding was neither written to the file nor
    // taken for pixels on the way back.
    EXPECT_EQ(Level0Pixels(back.get()), Level0Pixels(b.get()));
}

TEST(BitmapFile, VebmHeaderCases)
{
    // The common starting point is 4 x 2 pixels at 2 bytes each, hence 16 bytes for level 0. It
    // returns a fresh copy on each call, so a case can change its file without affecting the
    // others.
    auto base = [] {
        VebmFile f;
        f.format = vePixelFormat_565RGB;
        f.width = 4;
        f.height = 2;
        f.levels.push_back({0, false, 0, RandomBytes(16, 1)});
        return f;
    };
    struct Case {
        const char* name;
        VebmFile file;
        bool loads;
        int width, height;
    };
    std::vector<Case> cases;
    cases.push_back({"version 0x41", base(), true, 4, 2});
    cases.back().file.version = 0x41;
    cases.push_back({"version 0x31", base(), false, 0, 0});
    cases.back().file.version = 0x31;
    {
        // The size byte holds two exponents: 7 gives width 2^7 = 128 and 5 gives height 2^5 = 32.
        // The level is declared without pixels, so the case needs no 8192 bytes of data.
        VebmFile f = base();
        f.sizeForm = 1;
        f.width = 128;
        f.height = 32;
        f.levels = {{0, true, 0, {}}};
        cases.push_back({"size byte 0x75", f, true, 128, 32});
    }
    {
        // Sides of 3 and 1 pixels stored as full words; 3 * 1 * 2 bytes per pixel makes the 6
        // bytes of the level.
        VebmFile f = base();
        f.sizeForm = 0;
        f.width = 3;
        f.height = 1;
        f.levels = {{0, false, 0, RandomBytes(6, 2)}};
        cases.push_back({"size in words", f, true, 3, 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the read, so that Added tells of entries made by this case and not by an
        // earlier one.
        ErrorMark mark;
        BitmapPtr b(ReadBytes(datakit::WriteVebm(c.file)));
        EXPECT_EQ(b != nullptr, c.loads);
        // A refused file must also leave an error entry. There is no bitmap to look at then, so
        // the loop moves on.
        if (!b) {
            EXPECT_TRUE(mark.Added());
            continue;
        }
        EXPECT_EQ(b->info.width, c.width);
        EXPECT_EQ(b->info.height, c.height);
    }
}

// A level byte with bit 0x10 makes the level without pixels, authored and
// made from the level above when first locked; the next byte is the next
// record. A level number past the last ends the list even with
// levels missing before it.
TEST(BitmapFile, VebmLevelRecords)
{
    VebmFile f;
    f.format = vePixelFormat_8BitGray;
    f.width = 8;
    f.height = 4;
    f.lastLevel = 3;
    // Level 0 is 8 x 4 = 32 bytes and level 2 is 2 x 1 = 2 bytes. Level 1 gets a record without
    // pixels, and level 3, although the header allows it, gets no record at all.
    const Bytes l0 = RandomBytes(32, 5), l2 = RandomBytes(2, 6);
    f.levels = {{0, false, 0, l0}, {1, true, 0, {}}, {2, false, 0, l2}};
    BitmapPtr b(ReadBytes(datakit::WriteVebm(f)));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->info.firstLevel, 0);
    // The highest level that had a record counts, not the 3 declared in the header.
    EXPECT_EQ(b->info.lastLevel, 2);
    EXPECT_EQ(b->levelAuthored[1], 1);
    EXPECT_EQ(0, std::memcmp(b->levels[0], l0.data(), l0.size()));
    EXPECT_EQ(0, std::memcmp(b->levels[2], l2.data(), l2.size()));
    EXPECT_EQ(b->levels[3], nullptr);
    // The level without pixels is made from the level above it when a lock
    // first needs it (8-bit grey halves by taking each block's first pixel).
    EXPECT_EQ(b->levels[1], nullptr);
    // Asks for levels 0 to 1 in one call, which yields one record per level: recs[0] is level 0
    // and recs[1] is the level that has to be made.
    veBitmap* recs[2] = {};
    ASSERT_EQ(veBitmap_LockForRead(b.get(), 0, 1, recs), 1);
    // Level 1 is 4 x 2. Its pixel (3, 1), at made[7], must equal the level 0 pixel (6, 2), at l0[2
    // * 8 + 6] = l0[22].
    const uint8_t* made = static_cast<const uint8_t*>(veBitmap_GetBits(recs[1]));
    ASSERT_TRUE(made);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(made[y * 4 + x], l0[static_cast<size_t>(2 * y) * 8 + 2 * x]) << x << "," << y;
    // Each level's record is unlocked by itself, before the bitmap goes away at the end of the
    // test.
    veBitmap_Unlock(recs[0], 0);
    veBitmap_Unlock(recs[1], 0);
}

// The file position ends just after the image, so images can follow one
// another in one file.
TEST(BitmapFile, FilePositionAfterImage)
{
    VebmFile f;
    f.format = vePixelFormat_8BitGray;
    f.width = 2;
    f.height = 2;
    f.levels = {{0, false, 0, {1, 2, 3, 4}}};
    Bytes two = datakit::WriteVebm(f);
    // Taken before the second image is appended, so it is the offset at which that image starts
    // and where the first read must stop.
    const size_t first = two.size();
    f.levels[0].pixels = {9, 8, 7, 6};
    const Bytes second = datakit::WriteVebm(f);
    two.insert(two.end(), second.begin(), second.end());
    // The block points into the vector's storage, so the vector must not grow or go away while the
    // file is open.
    veVfsMemoryBlock block{two.data(), static_cast<uint32_t>(two.size())};
    veVFile* file = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
    ASSERT_TRUE(file);
    BitmapPtr a(veBitmap_CreateFromFile(file));
    uint32_t pos = 0;
    veVfs_Tell(file, &pos);
    EXPECT_EQ(pos, first);
    // Reads on from where the first call stopped. A reader that had consumed bytes beyond its own
    // image would start this one in the wrong place.
    BitmapPtr b(veBitmap_CreateFromFile(file));
    veVfs_Close(file);
    // Checked only after the file is closed, since a failing ASSERT returns at once and would
    // leave it open.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->levels[0][0], 1);
    EXPECT_EQ(b->levels[0][0], 9);
}

// ---- BMP -----------------------------------------------------------------------

TEST(BitmapFile, BmpReadsEveryDepthAndRowOrder)
{
    struct Case {
        int bytes, width, height;
        bool topDown;
        uint32_t infoSize, gap;
    };
    const Case cases[] = {
        {1, 5, 3, false, 40, 0},  {1, 8, 2, true, 40, 0},    {2, 3, 4, false, 40, 0}, {2, 6, 2, true, 40, 0},
        {3, 3, 3, false, 40, 0},  {3, 7, 2, true, 40, 0},    {4, 3, 2, false, 40, 0}, {4, 2, 5, true, 40, 0},
        // Longer information headers (V4, V5) and a gap before the pixels:
        // the pixels are where the file header's offset says.
        {1, 3, 2, false, 108, 6}, {3, 5, 3, false, 124, 10}, {4, 1, 1, true, 108, 0},
    };
    // Indexed by bytes per pixel; slot 0 only fills the gap, as no case has 0 bytes.
    const vePixelFormat formats[] = {0, vePixelFormat_8BitPal, vePixelFormat_555RGB, vePixelFormat_24BitBGR,
                                     vePixelFormat_32BitXRGB};
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes * 8 << " bits " << c.width << "x" << c.height << " info "
                                        << c.infoSize << (c.topDown ? " top-down" : " bottom-up"));
        BmpFile f;
        f.image = MakeImage(c.width, c.height, c.bytes, seed++);
        f.topDown = c.topDown;
        f.infoHeaderSize = c.infoSize;
        f.gapBeforePixels = c.gap;
        // Only 8-bit files need a palette. Its 40 colours are masked to 24 bits because the unused
        // top byte reads back as 0: for i = 16 the sum is 0x01070907, which becomes 0x070907.
        if (c.bytes == 1)
            for (int i = 0; i < 40; ++i)
                f.palette.push_back((0x00102030u * i + 0x050607u) & 0xFFFFFFu);
        BitmapPtr b(ReadBytes(datakit::WriteBmp(f)));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->info.format, formats[c.bytes]);
        // The stride counts pixels and is rounded up to a multiple of 4: width 5 gives 8, width 8
        // stays 8.
        EXPECT_EQ(b->info.stride, (c.width + 3) & ~3);
        // The expected pixels are the same for both row orders, so the reader has to turn
        // bottom-up files over; row 0 is the top row in memory.
        EXPECT_EQ(Level0Pixels(b.get()), f.image.pixels);
        if (c.bytes == 1) {
            ASSERT_TRUE(b->info.palette);
            EXPECT_EQ(b->info.palette->format, vePixelFormat_32BitXRGB);
            // The noise holds indices beyond 39, yet the palette keeps the length the file gives
            // and is not filled up to 256.
            ASSERT_EQ(b->info.palette->count, 40);
            for (int i = 0; i < 40; ++i)
                EXPECT_EQ(vePalette_GetEntry(b->info.palette, i), f.palette[i]);
        }
    }
}

// Bit fields that spell the layouts the table has are read as those formats.
TEST(BitmapFile, BmpBitFields)
{
    struct Case {
        int bytes;
        std::vector<uint32_t> masks;
        vePixelFormat format;
    };
    const Case cases[] = {
        {2, {0x7C00, 0x3E0, 0x1F}, vePixelFormat_555RGB},
        {2, {0xF800, 0x7E0, 0x1F}, vePixelFormat_565RGB},
        {4, {0xFF0000, 0xFF00, 0xFF}, vePixelFormat_32BitXRGB},
    };
    for (const Case& c : cases) {
        BmpFile f;
        f.image = MakeImage(3, 2, c.bytes, 20 + c.format);
        // Compression 3 is BI_BITFIELDS: the file names its channel masks instead of relying on
        // the bit depth. For 16 bits that decides between the first two cases, where green has
        // five bits (0x3E0) or six (0x7E0).
        f.compression = 3;
        f.bitFields = c.masks;
        BitmapPtr b(ReadBytes(datakit::WriteBmp(f)));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->info.format, c.format);
        EXPECT_EQ(Level0Pixels(b.get()), f.image.pixels);
    }
}

// An 8-bit BMP with colours-used 0 has 256 entries.
TEST(BitmapFile, BmpFullPalette)
{
    BmpFile f;
    f.image = MakeImage(4, 1, 1, 9);
    // A grey ramp, entry i being i in all three channels, so the last entry must read back as
    // 0xFFFFFF.
    for (uint32_t i = 0; i < 256; ++i)
        f.palette.push_back(i * 0x010101u);
    BitmapPtr b(ReadBytes(datakit::WriteBmp(f)));
    ASSERT_TRUE(b && b->info.palette);
    EXPECT_EQ(b->info.palette->count, 256);
    EXPECT_EQ(vePalette_GetEntry(b->info.palette, 255), 0xFFFFFFu);
}

// ---- TGA -----------------------------------------------------------------------

TEST(BitmapFile, TgaReadsEveryDepthRunLengthAndRowOrder)
{
    // crossRows lets a run-length packet continue from one row into the next. mapBits is the size
    // of a colour map entry and is 0 for the depths that have no map.
    struct Case {
        int bytes, width, height;
        bool rle, topDown, crossRows;
        int mapBits;
        const char* id;
        bool footer;
    };
    const Case cases[] = {
        {1, 5, 3, false, false, true, 24, "", false}, {1, 6, 4, true, true, true, 32, "name", false},
        {1, 3, 3, true, false, false, 16, "", true},   {2, 5, 2, false, true, true, 0, "", false},
        {2, 7, 3, true, false, true, 0, "x", false},   {3, 3, 3, false, false, true, 0, "", false},
        {3, 9, 5, true, true, true, 0, "", true},      {3, 4, 4, true, false, false, 0, "", false},
        {4, 5, 3, false, false, true, 0, "", false},   {4, 6, 6, true, true, true, 0, "abc", false},
        {4, 3, 2, true, false, false, 0, "", true},
    };
    // Indexed by bytes per pixel. 32-bit files also end up as 24-bit colour, because their fourth
    // byte goes to the alpha companion.
    const vePixelFormat formats[] = {0, vePixelFormat_8BitPal, vePixelFormat_555RGB, vePixelFormat_24BitBGR,
                                     vePixelFormat_24BitBGR};
    uint32_t seed = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes * 8 << " bits " << c.width << "x" << c.height
                                        << (c.rle ? " rle" : "") << (c.topDown ? " top-down" : " bottom-up")
                                        << (c.crossRows ? "" : " row packets"));
        TgaFile f;
        // The loop below makes pixels 1, 4, 7 and so on equal to the pixel before them, which puts
        // runs between single pixels. In the 7 x 3 case pixel 7 starts the second row and copies
        // pixel 6, so that run spans two rows. The image itself is changed, so the expected bytes
        // built from it further down include the repeats.
        f.image = MakeImage(c.width, c.height, c.bytes, seed++);
        // Runs for the run-length packets: repeat every other pixel.
        for (size_t p = 1; p < f.image.pixels.size() / c.bytes; p += 3)
            std::memcpy(&f.image.pixels[p * c.bytes], &f.image.pixels[(p - 1) * c.bytes], c.bytes);
        f.rle = c.rle;
        f.topDown = c.topDown;
        f.packetsCrossRows = c.crossRows;
        f.id = c.id;
        f.footer = c.footer;
        if (c.bytes == 1) {
            f.colourMapEntryBits = c.mapBits;
            // The map has all 256 entries because noise pixels can be any index. The seed has
            // already moved on, so the map does not repeat the pixel bytes.
            f.colourMap = RandomBytes(static_cast<size_t>(256) * (c.mapBits / 8), seed);
        }
        BitmapPtr b(ReadBytes(datakit::WriteTga(f)));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->info.format, formats[c.bytes]);
        EXPECT_EQ(b->info.stride, (c.width + 3) & ~3);
        const Bytes got = Level0Pixels(b.get());
        Bytes alphaWanted;
        Bytes colourWanted;
        for (size_t p = 0; p < f.image.pixels.size(); p += c.bytes) {
            const uint8_t* px = &f.image.pixels[p];
            switch (c.bytes) {
            // The top bit of a 16-bit pixel is not part of the 5-5-5 colour and must come back as
            // 0: a high byte of 0x83 is expected as 0x03.
            case 2: colourWanted.insert(colourWanted.end(), {px[0], static_cast<uint8_t>(px[1] & 0x7F)}); break;
            case 4:
                // The first three bytes are expected as the colour and the fourth as one byte of
                // the alpha image, so the two together account for the whole file pixel.
                colourWanted.insert(colourWanted.end(), px, px + 3);
                alphaWanted.push_back(px[3]);
                break;
            default: colourWanted.insert(colourWanted.end(), px, px + c.bytes); break;
            }
        }
        EXPECT_EQ(got, colourWanted);
        if (c.bytes == 4) {
            ASSERT_TRUE(b->alpha);
            EXPECT_EQ(b->alpha->info.format, vePixelFormat_8BitGray);
            EXPECT_EQ(Level0Pixels(b->alpha), alphaWanted);
            // The pixels are stored as colour plus separate alpha, but the bitmap still notes that
            // a format holding both suits it best.
            EXPECT_EQ(b->preferredFormat, vePixelFormat_32BitARGB);
        } else {
            EXPECT_EQ(b->alpha, nullptr);
        }
        if (c.bytes == 1) {
            ASSERT_TRUE(b->info.palette);
            const vePixelFormat entry = c.mapBits == 16   ? vePixelFormat_555RGB
                                        : c.mapBits == 24 ? vePixelFormat_24BitBGR
                                                          : vePixelFormat_32BitXRGB;
            EXPECT_EQ(b->info.palette->format, entry);
            // The map's bytes are kept as they are in the file. Entries of 16 bits keep their top
            // bit here, unlike 16-bit pixels.
            EXPECT_EQ(0, std::memcmp(b->info.palette->data, f.colourMap.data(), f.colourMap.size()));
        }
    }
}

// Packets may run past the last pixel; what falls beyond the image is dropped.
TEST(BitmapFile, TgaRunPastTheEndIsDropped)
{
    TgaFile f;
    f.image = MakeImage(3, 1, 3, 4);
    f.rle = true;
    // The writer's own packets already give all 3 pixels, so the packet added below lies wholly
    // past the image. Its first byte has the run bit 0x80 and the count less one, 99.
    Bytes file = datakit::WriteTga(f);
    // One more run packet of 100 pixels after the image's own.
    file.insert(file.end(), {0x80 | 99, 1, 2, 3});
    BitmapPtr b(ReadBytes(file));
    ASSERT_TRUE(b);
    EXPECT_EQ(Level0Pixels(b.get()), f.image.pixels);
}

TEST(BitmapFile, TgaProbe)
{
    // Opens the bytes as a read-only memory file, probes from the given offset, and checks that
    // the position is where it was, since a loader has to read the image from there afterwards.
    auto probe = [](const Bytes& bytes, uint32_t at) {
        veVfsMemoryBlock block{const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
        veVFile* f = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
        veVfs_Seek(f, static_cast<int32_t>(at), veVfsSeek_Set);
        const int r = veBitmap_IsTgaFile(f);
        // Starts at a value that no call uses as its offset, so a Tell that stores nothing fails
        // the check.
        uint32_t pos = 99;
        veVfs_Tell(f, &pos);
        veVfs_Close(f);
        EXPECT_EQ(pos, at) << "position restored";
        return r;
    };
    TgaFile t;
    t.image = MakeImage(2, 2, 3, 1);
    const Bytes plain = datakit::WriteTga(t);
    EXPECT_EQ(probe(plain, 0), 1);
    // Long enough for an 18-byte header, so it has to be turned down for what the header says and
    // not for its length.
    Bytes garbage(40, 0xEE);
    EXPECT_EQ(probe(garbage, 0), 0);
    const char footer[] = "TRUEVISION-XFILE.";
    // sizeof counts the closing zero byte, so 18 bytes are appended; the zero is part of the TGA
    // footer's signature.
    garbage.insert(garbage.end(), footer, footer + sizeof footer);
    EXPECT_EQ(probe(garbage, 0), 1) << "the footer makes a TGA whatever the header says";
    EXPECT_EQ(probe(Bytes(plain.begin(), plain.begin() + 17), 0), 0) << "shorter than 18 bytes";
    // Five bytes in front of the image show that the probe looks at the current position, not at
    // the start of the file.
    Bytes shifted(5, 0);
    shifted.insert(shifted.end(), plain.begin(), plain.end());
    EXPECT_EQ(probe(shifted, 5), 1);
}
