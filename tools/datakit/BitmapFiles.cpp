/*
 * Serialises raw pixel arrays into BMP, TGA and VeBm byte vectors in memory. The writers first
 * settle their header fields, taking the caller's override where one is set and deriving the value
 * otherwise, then append header, tables and pixels in file order. In BMP and TGA the pixel data
 * follows the real image even when a header field is overridden. Direct vector inserts are mixed
 * with a ByteWriter over the same vector, so the order of the statements is the layout of the
 * file.
 */
#include "datakit/BitmapFiles.h"

#include "Base/Reader.h"
#include "datakit/Collection.h"

#include <cstring>

namespace datakit {
namespace {

using ByteWriter = veWriter<Bytes>;

void PutBytes(ByteWriter& w, const Bytes& src) { w.bytes(src.data(), src.size()); }

// Rows count from the top and y must lie in 0..height-1. The cast comes first so that the product
// is computed in size_t: at width 5 and 3 bytes per pixel, row 2 starts at byte 30.
const uint8_t* RowOf(const RawImage& img, int y)
{
    return img.pixels.data() + static_cast<size_t>(y) * img.width * img.bytesPerPixel;
}

} // namespace

Bytes WriteBmp(const BmpFile& f)
{
    const RawImage& img = f.image;
    const int bitCount = f.bitCountField ? f.bitCountField : 8 * img.bytesPerPixel;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes make 15, and 15 + 3 with
    // the low two bits cleared is 16.
    const size_t rowBytes = (static_cast<size_t>(img.width) * img.bytesPerPixel + 3) & ~size_t(3);
    const size_t paletteBytes = f.palette.size() * 4;
    // The BMP file header takes 14 bytes. With a 40-byte info header, no masks, 256 palette
    // entries and no gap, the pixels start at 54 + 1024 = 1078.
    const size_t headers = 14 + f.infoHeaderSize + 4 * f.bitFields.size();
    // A forced offset changes only this field; the pixels still follow the palette and gap.
    const size_t offset = f.pixelOffset >= 0 ? static_cast<size_t>(f.pixelOffset)
                                             : headers + paletteBytes + f.gapBeforePixels;
    const size_t imageBytes = rowBytes * img.height;

    Bytes b;
    ByteWriter w(b);
    w.u8('B');
    w.u8('M');
    w.u32(static_cast<uint32_t>(headers + paletteBytes + f.gapBeforePixels + imageBytes));
    w.u32(0);
    w.u32(static_cast<uint32_t>(offset));

    const size_t infoStart = b.size();
    w.u32(f.infoHeaderSize);
    w.u32(static_cast<uint32_t>(f.widthField >= 0 ? f.widthField : img.width));
    // The sign carries the row order, so a top-down image of 16 rows is written as 0xFFFFFFF0.
    // INT64_MIN can mark "unset" because it lies outside the 32-bit field, which leaves negative
    // heights free for overrides.
    int64_t h = f.heightField != INT64_MIN ? f.heightField : (f.topDown ? -img.height : img.height);
    w.u32(static_cast<uint32_t>(static_cast<int32_t>(h)));
    w.u16(1);
    w.u16(static_cast<uint16_t>(bitCount));
    w.u32(f.compression);
    w.u32(static_cast<uint32_t>(imageBytes));
    w.u32(2835);
    w.u32(2835);
    int32_t used = f.coloursUsed >= 0 ? f.coloursUsed : (f.palette.size() == 256 ? 0 : static_cast<int32_t>(f.palette.size()));
    w.u32(static_cast<uint32_t>(used));
    w.u32(0);
    // A header longer than 40 bytes (the V4 and V5 forms) carries masks and
    // colour-space data that the engine does not read; zeros stand for them.
    while (b.size() - infoStart < f.infoHeaderSize)
        w.u8(0);
    // This matters for an info header under 40 bytes: the loop adds nothing and the resize cuts
    // fields already written, so a size of 12 keeps the first 12 bytes.
    b.resize(infoStart + f.infoHeaderSize);
    for (uint32_t m : f.bitFields)
        w.u32(m);

    for (uint32_t c : f.palette) {
        w.u8(c & 0xFF);
        w.u8((c >> 8) & 0xFF);
        w.u8((c >> 16) & 0xFF);
        w.u8(0);
    }
    for (uint32_t i = 0; i < f.gapBeforePixels; ++i)
        w.u8(0xA5);
    for (int r = 0; r < img.height; ++r) {
        // In a bottom-up image of 4 rows, the first row written is image row 3.
        const int y = f.topDown ? r : img.height - 1 - r;
        const uint8_t* row = RowOf(img, y);
        b.insert(b.end(), row, row + static_cast<size_t>(img.width) * img.bytesPerPixel);
        for (size_t pad = static_cast<size_t>(img.width) * img.bytesPerPixel; pad < rowBytes; ++pad)
            w.u8(0);
    }
    return b;
}

// Greedy encoder: at each position it takes the longest run it may, and falls back to a raw packet
// when the next pixel differs. bpp is in bytes here, and count is in pixels.
Bytes EncodeTgaRle(const uint8_t* pixels, size_t count, int bpp, int width, bool crossRows)
{
    Bytes out;
    ByteWriter w(out);
    auto same = [&](size_t a, size_t c) { return std::memcmp(pixels + a * bpp, pixels + c * bpp, bpp) == 0; };
    // A packet's length field has 7 bits, hence at most 128 pixels. When packets must stop at row
    // ends, the rest of the row also limits them: width 10 at pixel 7 leaves 3.
    auto limitFor = [&](size_t i) {
        size_t lim = 128;
        if (!crossRows && width > 0) {
            size_t rowLeft = width - i % width;
            if (rowLeft < lim)
                lim = rowLeft;
        }
        return lim;
    };
    size_t i = 0;
    while (i < count) {
        const size_t lim = limitFor(i);
        size_t run = 1;
        while (run < lim && i + run < count && same(i, i + run))
            ++run;
        if (run >= 2) {
            // The high bit marks a run and the rest holds its length less one: 5 equal pixels
            // become 0x84 and a single pixel.
            w.u8(static_cast<uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), pixels + i * bpp, pixels + (i + 1) * bpp);
            i += run;
            continue;
        }
        size_t raw = 1;
        // For pixels A B C C the raw packet stops after A B, header 0x01, and the next pass codes
        // C C as a run.
        while (raw < lim && i + raw < count) {
            if (i + raw + 1 < count && same(i + raw, i + raw + 1))
                break; // a run starts here: end the raw packet before it
            ++raw;
        }
        w.u8(static_cast<uint8_t>(raw - 1));
        out.insert(out.end(), pixels + i * bpp, pixels + (i + raw) * bpp);
        i += raw;
    }
    return out;
}

Bytes WriteTga(const TgaFile& f)
{
    const RawImage& img = f.image;
    // Rounded up to whole bytes, so 15-bit entries take 2. An entry size of 0 gives a map length
    // of 0 below instead of a division by zero.
    const int entryBytes = (f.colourMapEntryBits + 7) / 8;
    const int mapLength = f.colourMapLength >= 0 ? f.colourMapLength
                                                 : (entryBytes ? static_cast<int>(f.colourMap.size()) / entryBytes : 0);
    const bool mapped = img.bytesPerPixel == 1;
    // Run-length types are the plain ones plus 8: 1 becomes 9 and 2 becomes 10.
    const int type = f.imageTypeField >= 0 ? f.imageTypeField : (mapped ? 1 : 2) + (f.rle ? 8 : 0);
    const int mapType = f.colourMapTypeField >= 0 ? f.colourMapTypeField : (f.colourMap.empty() ? 0 : 1);

    Bytes b;
    ByteWriter w(b);
    w.u8(static_cast<uint8_t>(f.id.size()));
    w.u8(static_cast<uint8_t>(mapType));
    w.u8(static_cast<uint8_t>(type));
    w.u16(0);
    w.u16(static_cast<uint16_t>(mapLength));
    w.u8(static_cast<uint8_t>(f.colourMap.empty() && mapType == 0 ? 0 : f.colourMapEntryBits));
    w.u16(0);
    w.u16(0);
    w.u16(static_cast<uint16_t>(f.widthField >= 0 ? f.widthField : img.width));
    w.u16(static_cast<uint16_t>(f.heightField >= 0 ? f.heightField : img.height));
    w.u8(static_cast<uint8_t>(f.depthField ? f.depthField : 8 * img.bytesPerPixel));
    w.u8((f.topDown ? 0x20u : 0u) | (img.bytesPerPixel == 4 ? 8u : 0u));
    b.insert(b.end(), f.id.begin(), f.id.end());
    PutBytes(w, f.colourMap);

    // The pixel stream in file order: bottom row first unless top-down.
    Bytes stream;
    stream.reserve(img.pixels.size());
    for (int r = 0; r < img.height; ++r) {
        const int y = f.topDown ? r : img.height - 1 - r;
        const uint8_t* row = RowOf(img, y);
        stream.insert(stream.end(), row, row + static_cast<size_t>(img.width) * img.bytesPerPixel);
    }
    if (f.rle)
        PutBytes(w, EncodeTgaRle(stream.data(), stream.size() / (img.bytesPerPixel ? img.bytesPerPixel : 1),
                                 img.bytesPerPixel, img.width, f.packetsCrossRows));
    else
        PutBytes(w, stream);

    if (f.footer) {
        w.u32(0);
        w.u32(0);
        // sizeof counts the terminating zero, which belongs to the footer: 8 + 18 = 26 bytes.
        const char sig[] = "TRUEVISION-XFILE.";
        b.insert(b.end(), sig, sig + sizeof sig);
    }
    return b;
}

Bytes WriteVebm(const VebmFile& f)
{
    int form = f.sizeForm;
    // The limit is 2 to the 15th, the largest exponent that fits the nibble it gets in form 1.
    auto pow2 = [](int v) { return v > 0 && (v & (v - 1)) == 0 && v <= 32768; };
    if (form < 0) {
        if (pow2(f.width) && pow2(f.height))
            form = 1;
        else if (f.width < 256 && f.height < 256)
            form = 0x20;
        else
            form = 0;
    }
    // The size form doubles as flag bits, so the reader learns from this byte how the dimensions
    // are stored.
    uint8_t flags = static_cast<uint8_t>(form);
    if (!f.colorKey.empty())
        flags |= 2;
    if (f.hasPalette)
        flags |= 8;
    if (!f.alphaFile.empty())
        flags |= 4;
    flags |= f.extraFlags;

    Bytes b;
    ByteWriter w(b);
    b.insert(b.end(), {'V', 'e', 'B', 'm'});
    w.u8(f.version);
    w.u8(flags);
    w.u8(static_cast<uint8_t>(f.format));
    w.u8(static_cast<uint8_t>((f.lastLevel << 4) | (f.driverLevels & 15)));
    if (form == 1) {
        // Finds the smallest n with 2^n >= v; 256 x 64 is stored as 0x86. A form forced on other
        // sizes rounds up, so 100 gives 7.
        auto lg = [](int v) { int n = 0; while ((1 << n) < v) ++n; return n; };
        w.u8(static_cast<uint8_t>((lg(f.width) << 4) | lg(f.height)));
    } else if (form == 0x20) {
        w.u8(static_cast<uint8_t>(f.width));
        w.u8(static_cast<uint8_t>(f.height));
    } else {
        w.u16(static_cast<uint16_t>(f.width));
        w.u16(static_cast<uint16_t>(f.height));
    }
    PutBytes(w, f.colorKey);
    if (f.hasPalette) {
        const int count = f.paletteCount >= 0 ? f.paletteCount
                                              : (f.paletteEntryBytes ? static_cast<int>(f.paletteEntries.size()) / f.paletteEntryBytes : 0);
        uint8_t head = static_cast<uint8_t>((f.paletteFormat & 31) | f.paletteExtraBits);
        // A count of 256 does not fit in one byte, so bit 0x20 stands for it and the count byte is
        // left out.
        if (count == 256) {
            w.u8(head | 0x20u);
        } else {
            w.u8(head);
            w.u8(static_cast<uint8_t>(count));
        }
        PutBytes(w, f.paletteEntries);
    }
    // Records go out in the caller's order, and their level numbers are not checked against
    // lastLevel.
    for (const VebmLevel& l : f.levels) {
        w.u8(static_cast<uint8_t>((l.level & 15) | (l.noData ? 0x10 : 0) | l.extraBits));
        if (!l.noData)
            PutBytes(w, l.pixels);
    }
    // With lastLevel 3 the default marker is 4, one past the last level.
    if (f.endMarker != -2)
        w.u8(static_cast<uint8_t>(f.endMarker >= 0 ? f.endMarker : f.lastLevel + 1));
    PutBytes(w, f.alphaFile);
    return b;
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    return Datakit_WriteFile(path, bytes);
}

std::vector<uint32_t> Bmp_GreyPalette()
{
    std::vector<uint32_t> palette;
    for (uint32_t g = 0; g < 256; ++g)
        palette.push_back((g << 16) | (g << 8) | g);
    return palette;
}

BmpPair Bmp_NewPair(int width, int height)
{
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    BmpPair pair;
    pair.colour.image = RawImage{width, height, 3, Bytes(pixels * 3)};
    pair.alpha.image = RawImage{width, height, 1, Bytes(pixels)};
    pair.alpha.palette = Bmp_GreyPalette();
    return pair;
}

} // namespace datakit
