/*
 * Checks the helpers behind the procedures: the palette text parser, the smoothing pass over
 * one-byte pixels, and the clearing, alpha and loading of bitmaps. Palette cases feed a text to
 * ProcUtil_SetPalette and read entries back through PalBitmap. Smoothing cases run veBmUtil_Smooth
 * on Gray images in plain memory, and where source and destination overlap a pixel-by-pixel
 * reference supplies the expected bytes. The loading case writes its pictures to a temporary
 * folder, opens that folder as a disk file system and deletes it at the end.
 */
#include "ProcTestSupport.h"

#include "Procedurals/BmUtil.h"
#include "Procedurals/ProcUtil.h"
#include "datakit/BitmapFiles.h"
#include "datakit/Collection.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

using proctest::ErrorTrail;

namespace {

using Argb = std::array<int, 4>;  // r, g, b, a

// Owns one bitmap and destroys it with itself. Copying is deleted because two owners would destroy
// the same bitmap twice.
struct PalBitmap {
    PalBitmap() { bitmap = veBitmap_Create(1, 8, 8, vePixelFormat_8BitPal); }
    ~PalBitmap() { veBitmap_Destroy(&bitmap); }
    PalBitmap(const PalBitmap&) = delete;
    PalBitmap& operator=(const PalBitmap&) = delete;
    // Reads the whole palette out as 256 four-byte values and unpacks the one at i, so i must lie
    // in 0 to 255. The result is in the order r, g, b, a, whatever the byte order in memory.
    Argb Entry(int i) const
    {
        vePalette* p = veBitmap_GetPalette(bitmap);
        uint8_t argb[256 * 4];
        EXPECT_EQ(vePalette_GetData(p, argb, vePixelFormat_32BitARGB), 1);
        const uint8_t* c = argb + i * 4;
        Argb out{};
        vePixelFormat_GetColor(vePixelFormat_32BitARGB, &c, &out[0], &out[1], &out[2], &out[3]);
        return out;
    }
    veBitmap* bitmap = nullptr;
};

// A list spreads its keys over 256 steps and drops the fraction: from 0 to 255, entry 128 is 255 x
// 128 / 256 = 127 and entry 255 is 254, so the last key is not quite reached. The limit of 255
// applies after the interpolation: towards 400, entry 100 is 156 and entry 255 would be 398, so it
// becomes 255. A list of no keys gives the default palette.
TEST(ProcPalette, TextsGiveTheEntriesOfTheirKind)
{
    // The pow rows follow value x (i / 256) ^ exponent, with 0.5 where no exponents are given: 255
    // at entry 64 is 255 x 0.5 = 127. The trig rows follow amplitude x (1 + cos(2 pi x (i / 256 x
    // frequency + phase))). In the last row, entry 16 is 1/16 of a turn: red is 100 x 1.92 = 192,
    // green at twice the frequency is 50 x 1.71 = 85, and blue, half a turn on, is 100 x 0.08 = 7.
    const struct {
        const char* text;  // null: the default text
        int entry;
        Argb expected;
    } cases[] = {
        {nullptr, 0, {0, 0, 0, 0}},
        {nullptr, 128, {200, 50, 0, 100}},
        {nullptr, 255, {254, 99, 49, 253}},
        {"list, 2, 0,0,0,0, 255,255,255,255", 1, {0, 0, 0, 0}},
        {"list, 2, 0,0,0,0, 255,255,255,255", 128, {127, 127, 127, 127}},
        {"list, 2, 0,0,0,0, 255,255,255,255", 255, {254, 254, 254, 254}},
        {"LISTA 2 0 0 0 0 400 0 0 255", 255, {255, 0, 0, 254}},
        {"list 2 0 0 0 0 400 0 0 255", 100, {156, 0, 0, 99}},
        {"list 0", 128, {200, 50, 0, 100}},
        {"pow 255 255 255 255", 64, {127, 127, 127, 127}},
        {"pow 290 0 0 255", 64, {145, 0, 0, 127}},
        {"Pow, 255,255,255,9, 0.9, 1, 2, 0.5", 128, {136, 127, 63, 6}},
        {&"F, pow, 400,280,200,530, 0.3,0.6,1.0,0.8"[3], 255, {255, 255, 199, 255}},
        {"trig 100 100 100 100, 1 1 1 1, 0 0 0 0", 0, {200, 200, 200, 200}},
        {"trig 100 100 100 100, 1 1 1 1, 0 0 0 0", 128, {0, 0, 0, 0}},
        {"trig 100 50 100 100, 1 2 1 1, 0 0 0.5 0.125", 16, {192, 85, 7, 138}},
    };
    for (const auto& c : cases) {
        PalBitmap b;
        const char* text = c.text;
        // The default palette is asked for with a null pointer argument, not with a pointer to a
        // null text.
        ASSERT_EQ(ProcUtil_SetPalette(b.bitmap, c.text ? &text : nullptr), 1) << (c.text ? c.text : "default");
        EXPECT_EQ(b.Entry(c.entry), c.expected) << (c.text ? c.text : "default") << " entry " << c.entry;
    }
}

// The caller's pointer ends on the first word after the palette, with the separators between them
// (commas, blanks, tabs, line ends) skipped too. An unknown kind consumes nothing, so its own word
// is still there to be read.
TEST(ProcPalette, ThePointerMovesToWhatFollowsThePalette)
{
    // Two thousand separators before the kind must be skipped just as one is.
    const std::string longLead(2000, ' ');
    const struct {
        std::string text;
        const char* rest;
    } cases[] = {
        {"list, 2, 0,0,0,0, 9,9,9,9, T, 8", "T, 8"},
        {"pow 1 2 3 4", ""},
        {"pow 1 2 3 4 , \r\n", ""},
        {"pow 1 2 3 4 0.5 0.5 0.5 0.5 siguiente", "siguiente"},
        {"trig 1 1 1 1 1 1 1 1 1 1 1 1\t7", "7"},
        {"list 0 otra", "otra"},
        {"arcoiris 1 2", "arcoiris 1 2"},
        {longLead + "pow 1 2 3 4 1 1 1 1 fin", "fin"},
    };
    for (const auto& c : cases) {
        PalBitmap b;
        const char* text = c.text.c_str();
        ASSERT_EQ(ProcUtil_SetPalette(b.bitmap, &text), 1) << c.text;
        EXPECT_STREQ(text, c.rest) << c.text;
    }
}

// A pow takes four or eight numbers, so three, five and seven fail. A trig needs twelve, and a
// list needs four for each key it announces: "list 3" wants 12 and gets 8. A list of one key or of
// a negative count fails without a log entry, while an unknown kind is logged and still counts as
// success.
TEST(ProcPalette, MissingNumbersFailAndOddKindsAreOnlyLogged)
{
    // The accented letter is written as its single byte, so the match does not depend on the
    // encoding of the source. A \x escape runs on through hex digits, and the "m" that follows
    // ends it.
    const char* const kMissing = "En procedimientos. Par\xE1metros insuficientes.";
    const struct {
        const char* text;
        int result;
        const char* log;  // null: nothing logged
    } cases[] = {
        {"", 0, kMissing},
        {" , ", 0, kMissing},
        {"pow 1 2 3", 0, kMissing},
        {"pow 1 2 3 4 5", 0, kMissing},
        {"pow 1 2 3 4 5 6 7", 0, kMissing},
        {"list 3 0 0 0 0 1 1 1 1", 0, kMissing},
        {"trig 1 2 3 4 5 6 7 8 9 10 11", 0, kMissing},
        {"list 1 0 0 0 0", 0, nullptr},
        {"list -4", 0, nullptr},
        {"arcoiris", 1, "Asignando paleta de colores en procedimiento. Tipo de paleta inv\xE1lido."},
    };
    for (const auto& c : cases) {
        PalBitmap b;
        const char* text = c.text;
        ErrorTrail trail;
        EXPECT_EQ(ProcUtil_SetPalette(b.bitmap, &text), c.result) << c.text;
        if (c.log) {
            EXPECT_TRUE(trail.Has(c.log)) << c.text;
            EXPECT_TRUE(trail.Names("procutil")) << c.text;
        } else {
            EXPECT_FALSE(trail.Added()) << c.text;
        }
        if (c.result == 0) {
            // Both sides are char pointers, so this compares addresses: the pointer itself must
            // not have moved, not merely point at equal text.
            EXPECT_EQ(text, c.text) << "a failure leaves the pointer";
        }
        // The failure paths must release the palette too, or a later lock would find it still
        // held.
        EXPECT_EQ(veBitmap_GetPalette(b.bitmap)->lockCount, 0) << c.text;
    }
    PalBitmap b;
    const char* text = "arcoiris";
    ASSERT_EQ(ProcUtil_SetPalette(b.bitmap, &text), 1);
    EXPECT_EQ(b.Entry(200), (Argb{0, 0, 0, 0})) << "an unknown kind leaves the entries transparent black";
}

// A one-byte-per-pixel image of w x h pixels with rows of s bytes.
struct Gray {
    // The buffer holds s bytes a row, so the s - w bytes of padding get the fill value as well.
    Gray(int w, int h, int s, uint8_t fill) : pixels(static_cast<size_t>(s * h), fill)
    {
        info.width = w;
        info.height = h;
        info.stride = s;
        info.format = vePixelFormat_8BitGray;
    }
    // No range check: x may run into the padding up to the stride, and y must stay below the
    // height.
    uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y * info.stride + x)]; }
    veBitmapInfo info{};
    std::vector<uint8_t> pixels;
};

// All neighbours are 77, so four of them shifted right by 2 and eight shifted by 3 both give 77
// again. An edge pixel that summed fewer neighbours than it divides by would come out darker. The
// stride of 9 against a width of 7 shows that rows are stepped by stride.
TEST(ProcSmooth, AnEvenImageStaysEvenWithoutWrap)
{
    for (int kind : {1, 2, 3}) {
        Gray g(7, 5, 9, 77);
        std::vector<uint8_t> out(g.pixels.size(), 0);
        ASSERT_EQ(veBmUtil_Smooth(kind, &g.info, g.pixels.data(), out.data(), 0), 1);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(out[static_cast<size_t>(y * 9 + x)], 77) << kind << " at " << x << "," << y;
    }
}

// With wrap, the bright corner is the right neighbour of the top right pixel and the lower
// neighbour of the bottom left one, and each gets 200 / 4 = 50. Kind 2 gives 50 there as well, so
// it averages four neighbours on the border. The corner itself becomes 0, because a pixel is not
// part of its own average.
TEST(ProcSmooth, WrapMakesTheImageATorus)
{
    for (int kind : {1, 2}) {
        Gray g(8, 8, 8, 0);
        g.At(0, 0) = 200;
        std::vector<uint8_t> out(g.pixels.size(), 0);
        ASSERT_EQ(veBmUtil_Smooth(kind, &g.info, g.pixels.data(), out.data(), 1), 1);
        EXPECT_EQ(out[7], 50) << "top right, kind " << kind;
        EXPECT_EQ(out[7 * 8], 50) << "bottom left, kind " << kind;
        EXPECT_EQ(out[0], 0) << kind;
    }
    // Away from the border the kinds differ. Pixel (2, 2) touches (3, 3) only diagonally: kind 2
    // gives it 160 / 8 = 20 and kind 1 nothing, while (3, 2), directly above, gets 160 / 4 = 40.
    Gray g(8, 8, 8, 0);
    g.At(3, 3) = 160;
    std::vector<uint8_t> out(g.pixels.size(), 0);
    ASSERT_EQ(veBmUtil_Smooth(2, &g.info, g.pixels.data(), out.data(), 1), 1);
    EXPECT_EQ(out[2 * 8 + 2], 20) << "the eight-pixel average reaches the diagonal";
    ASSERT_EQ(veBmUtil_Smooth(1, &g.info, g.pixels.data(), out.data(), 1), 1);
    EXPECT_EQ(out[2 * 8 + 2], 0);
    EXPECT_EQ(out[2 * 8 + 3], 40);
}

// The pass as the system defines it, one pixel at a time reading memory as
// it goes, for the first and the middle rows.
void ReferenceMiddleRows(int kind, int w, int h, int s, const uint8_t* src, uint8_t* dst)
{
    // The first pixel has two neighbours here, the one below and the one to the right, hence the
    // shift by 1.
    dst[0] = static_cast<uint8_t>((src[s] + src[1]) >> 1);
    // The rest of the first row averages left, right, below left and below. At x = w - 1 the right
    // neighbour is the byte after the row, which is padding when the stride is larger than the
    // width.
    for (int x = 1; x < w; ++x)
        dst[x] = static_cast<uint8_t>((src[x - 1] + src[x + 1] + src[s + x - 1] + src[s + x]) >> 2);
    // The last row is left out, so callers must not compare it.
    for (int y = 1; y < h - 1; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = src + y * s + x;
            int v;
            // The border columns use four neighbours in both kinds. Their outer neighbour is
            // whatever byte lies beside the row in memory.
            if (kind == 1 || x == 0 || x == w - 1)
                v = (p[-s] + p[s] + p[-1] + p[1]) >> 2;
            else
                v = (p[-s - 1] + p[-s] + p[-s + 1] + p[-1] + p[1] + p[s - 1] + p[s] + p[s + 1]) >> 3;
            dst[y * s + x] = static_cast<uint8_t>(v);
        }
}

// The order of reads and writes is part of the result. In place, the row above and the pixel to
// the left are already smoothed when they are read. With the source one row below, the source's
// upper row is the row being written, so the upper left neighbour is the pixel just stored.
TEST(ProcSmooth, PassesOverTheirOwnMemoryReadWhatTheyHaveWritten)
{
    const int w = 300, h = 6, s = 301;
    // One row more than the image, so that the source shifted down by a row still has all six rows
    // inside the buffer.
    std::vector<uint8_t> start(static_cast<size_t>(s * (h + 1)));
    // A fixed seed gives the same bytes on each run. The top byte is used because the low bits of
    // such a generator repeat after short periods.
    uint32_t seed = 12345;
    for (uint8_t& v : start) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<uint8_t>(seed >> 24);
    }
    for (int kind : {1, 2}) {
        for (int below : {0, 1}) {
            // below: the source one row below the destination, as the fire rises.
            std::vector<uint8_t> ours = start, reference = start;
            // Lends only its info; the pixels come from the buffers above.
            Gray g(w, h, s, 0);
            ASSERT_EQ(veBmUtil_Smooth(kind, &g.info, ours.data() + below * s, ours.data(), 0), 1);
            ReferenceMiddleRows(kind, w, h, s, reference.data() + below * s, reference.data());
            for (int y = 0; y < h - 1; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(ours[static_cast<size_t>(y * s + x)], reference[static_cast<size_t>(y * s + x)])
                        << "kind " << kind << " below " << below << " at " << x << "," << y;
        }
    }
}

TEST(ProcSmooth, OtherPixelSizesAreRefusedAndTinyImagesCopied)
{
    Gray g(4, 4, 4, 9);
    g.info.format = vePixelFormat_565RGB;
    ErrorTrail trail;
    EXPECT_EQ(veBmUtil_Smooth(2, &g.info, g.pixels.data(), g.pixels.data(), 0), 0);
    EXPECT_TRUE(trail.Has("[ERROR_SEC] Suavizado de bits superior a 1 byte por pixel."));
    EXPECT_TRUE(trail.Names("vebmutil"));
    // An invalid format is refused as well, but without a log entry; Mark keeps the earlier
    // message out of this check.
    g.info.format = vePixelFormat_Invalid;
    trail.Mark();
    EXPECT_EQ(veBmUtil_Smooth(2, &g.info, g.pixels.data(), g.pixels.data(), 0), 0);
    EXPECT_FALSE(trail.Added());

    // A single row has nothing above or below to average, so it is copied: the 90 stays sharp. The
    // output starts as ones to show that it was written.
    Gray row(5, 1, 5, 0);
    row.At(2, 0) = 90;
    std::vector<uint8_t> out(5, 1);
    ASSERT_EQ(veBmUtil_Smooth(2, &row.info, row.pixels.data(), out.data(), 0), 1);
    EXPECT_EQ(out, row.pixels);
}

TEST(ProcBitmaps, ClearAndAlphaFromGrey)
{
    veBitmap* rgb = veBitmap_Create(1, 4, 4, vePixelFormat_24BitRGB);
    veBitmap* rec = nullptr;
    ASSERT_EQ(veBitmap_LockForWrite(rgb, 0, 0, &rec), 1);
    std::memset(veBitmap_GetBits(rec), 0x5A, 4 * 4 * 3);
    veBitmap_Unlock(rec, 1);
    // For a bitmap without a palette, the alpha becomes a grey bitmap of its own, and the colour
    // bitmap holds its one reference.
    ASSERT_EQ(veBmUtil_AlphaFromGrey(rgb), 1);
    ASSERT_NE(rgb->alpha, nullptr);
    EXPECT_EQ(rgb->alpha->info.format, vePixelFormat_8BitGray);
    EXPECT_EQ(rgb->alpha->references, 1);
    ASSERT_EQ(veBmUtil_Clear(rgb), 1);
    ASSERT_EQ(veBitmap_LockForRead(rgb, 0, 0, &rec), 1);
    const uint8_t* bits = static_cast<const uint8_t*>(veBitmap_GetBits(rec));
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 48), std::vector<uint8_t>(48, 0));
    veBitmap_Unlock(rec, 0);
    veBitmap_Destroy(&rgb);

    PalBitmap pal;
    // In a palette bitmap the alpha goes into the entries. Both ends get 60, the mean of 30, 60
    // and 90; entry 255 still has blue 90, since the list stops just short of its last key, 91.
    const char* text = "list 2 30 60 90 0 30 60 91 0";
    ASSERT_EQ(ProcUtil_SetPalette(pal.bitmap, &text), 1);
    ASSERT_EQ(veBmUtil_AlphaFromGrey(pal.bitmap), 1);
    EXPECT_EQ(pal.Entry(0), (Argb{30, 60, 90, 60}));
    EXPECT_EQ(pal.Entry(255), (Argb{30, 60, 90, 60}));
}

TEST(ProcBitmaps, AColourFileLoadsWithItsAlphaCompanion)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/zv-proc-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    datakit::BmpFile colour;
    colour.image = datakit::RawImage{4, 2, 3, datakit::Bytes(24, 200)};
    datakit::BmpFile mask;
    mask.image = datakit::RawImage{4, 2, 3, datakit::Bytes(24, 100)};
    datakit::BmpFile small;
    // Half the width of the colour picture, for the size mismatch below.
    small.image = datakit::RawImage{2, 2, 3, datakit::Bytes(12, 100)};
    ASSERT_TRUE(Datakit_WriteFolder(dir, {Datakit_File("c.bmp", datakit::WriteBmp(colour)),
                                          Datakit_File("a_c.bmp", datakit::WriteBmp(mask)),
                                          Datakit_File("a_small.bmp", datakit::WriteBmp(small))}));
    veVFile* fs = veVfs_OpenSystem(nullptr, veVfsKind_Disk, dir, nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
    ASSERT_NE(fs, nullptr);
    veBitmap* b = veBmUtil_LoadWithAlpha("c.bmp", fs, "a_c.bmp");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->alpha, nullptr);
    EXPECT_EQ(b->alpha->references, 1);
    EXPECT_EQ(b->preferredFormat, vePixelFormat_4444ARGB);
    EXPECT_EQ(b->references, 1);
    veBitmap_Destroy(&b);
    // Either file missing fails the whole load: no bitmap without its alpha is returned.
    EXPECT_EQ(veBmUtil_LoadWithAlpha("c.bmp", fs, "a_none.bmp"), nullptr);
    EXPECT_EQ(veBmUtil_LoadWithAlpha("none.bmp", fs, "a_c.bmp"), nullptr);
    EXPECT_EQ(veBmUtil_LoadWithAlpha("c.bmp", fs, "a_small.bmp"), nullptr) << "an alpha file of another size";
    veBitmap* plain = veBmUtil_LoadBitmap("c.bmp", fs);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->alpha, nullptr);
    veBitmap_Destroy(&plain);
    veVfs_Close(fs);

    // A level's procedure naming a picture above the folder it reads from
    // gets nothing, though the file is there.
    std::filesystem::create_directory(std::string(dir) + "/in");
    veVFile* inner = veVfs_OpenSystem(nullptr, veVfsKind_Disk, (std::string(dir) + "/in").c_str(), nullptr,
                                      veVfsFlag_Directory | veVfsFlag_ReadOnly);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(veBmUtil_LoadBitmap("..\\c.bmp", inner), nullptr);
    EXPECT_EQ(veBmUtil_LoadWithAlpha("..\\c.bmp", inner, "..\\a_c.bmp"), nullptr);
    veVfs_Close(inner);

    // The working directory belongs to the whole process, so it is put back before the folder is
    // removed.
    const std::string previous = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
    plain = veBmUtil_LoadBitmap("c.bmp", nullptr);
    EXPECT_NE(plain, nullptr) << "without a file system the name is a disk path";
    veBitmap_Destroy(&plain);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}

} // namespace
