#pragma once
// Byte-level writers of the image files the engine reads: its own "VeBm"
// format, BMP and TGA. They work from raw pixel arrays and know nothing of
// the engine's bitmap code, so a test that writes with them and reads with
// the engine checks the reader against an independent description of the
// format. Every writer fills in what the caller leaves at its default and
// writes exactly what the caller asks for otherwise, including nonsense:
// corruption tests start from a valid file and change one field.
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

using Bytes = std::vector<uint8_t>;

// One image, rows top first, `width` pixels of `bytesPerPixel` bytes each,
// no padding, each pixel in the byte order the file stores it.
struct RawImage {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    Bytes pixels;
};

// BMP: 8 bits index a palette; 16 bits are little-endian 555 words; 24 bits
// B, G, R; 32 bits B, G, R, unused.
struct BmpFile {
    RawImage image;                 // bytesPerPixel 1, 2, 3 or 4
    std::vector<uint32_t> palette;  // 0x00RRGGBB entries for 8 bits
    bool topDown = false;           // negative height in the header
    uint32_t infoHeaderSize = 40;   // longer headers are padded with zeros
    uint32_t compression = 0;
    std::vector<uint32_t> bitFields; // R, G, B masks after a 40-byte header (compression 3)
    int32_t coloursUsed = -1;       // -1: the palette's size (0 when it has 256)
    uint32_t gapBeforePixels = 0;   // bytes of filler between palette and pixels
    int64_t pixelOffset = -1;       // -1: computed; else written as given
    int64_t heightField = INT64_MIN; // INT64_MIN: from the image and row order
    int32_t widthField = -1;        // -1: the image's width
    int bitCountField = 0;          // 0: 8 * bytesPerPixel
};
Bytes WriteBmp(const BmpFile& f);
// The 256 grey entries of an 8-bit alpha companion's palette.
std::vector<uint32_t> Bmp_GreyPalette();
// An effect texture's pair, width x height and zeroed: the 24-bit colour
// image and its 8-bit alpha companion with the grey palette.
struct BmpPair {
    BmpFile colour;
    BmpFile alpha;
};
BmpPair Bmp_NewPair(int width, int height);

// TGA: 8 bits index a colour map; 16 bits little-endian A1R5G5B5; 24 bits
// B, G, R; 32 bits B, G, R, A.
struct TgaFile {
    RawImage image;           // bytesPerPixel 1, 2, 3 or 4
    Bytes colourMap;          // raw entries, colourMapEntryBits / 8 bytes each
    int colourMapEntryBits = 24;
    int colourMapLength = -1; // -1: colourMap.size() / entry bytes
    bool rle = false;
    bool packetsCrossRows = true; // run-length packets may run over row ends
    bool topDown = false;     // descriptor bit 5
    std::string id;           // the ID field
    bool footer = false;      // the version 2 footer "TRUEVISION-XFILE."
    int imageTypeField = -1;  // -1: 1/9 for 8 bits, 2/10 otherwise
    int colourMapTypeField = -1;
    int widthField = -1;
    int heightField = -1;
    int depthField = 0;       // 0: 8 * bytesPerPixel
};
Bytes WriteTga(const TgaFile& f);

// "VeBm": the header, the optional colour key and palette, the level records
// and the optional alpha image appended as a complete file.
struct VebmLevel {
    int level = 0;
    bool noData = false;   // record byte 0x10: the level exists, no pixels follow
    uint8_t extraBits = 0; // or-ed into the record byte (0x20 is refused)
    Bytes pixels;          // the level's pixels, rows `width` pixels long
};
struct VebmFile {
    uint8_t version = 0x40;
    int format = 0;
    int width = 0;
    int height = 0;
    int sizeForm = -1;      // -1: smallest that fits; 1 powers of two, 0x20 bytes, 0 words
    int lastLevel = 0;      // high nibble of the levels byte
    int driverLevels = 1;   // low nibble
    Bytes colorKey;         // raw key bytes in the format's memory form; empty: no key
    bool hasPalette = false;
    int paletteFormat = 0;
    uint8_t paletteExtraBits = 0; // or-ed into the palette byte (0x40 is refused)
    int paletteCount = -1;  // -1: from paletteEntries and the entry size
    int paletteEntryBytes = 0;
    Bytes paletteEntries;
    std::vector<VebmLevel> levels;
    int endMarker = -1;     // -1: lastLevel + 1; -2: none (the file just ends)
    Bytes alphaFile;        // a complete image file; empty: no alpha
    uint8_t extraFlags = 0; // or-ed into the flags byte
};
Bytes WriteVebm(const VebmFile& f);

// Run-length packets of one TGA pixel stream; exposed for tests that build
// streams of their own.
Bytes EncodeTgaRle(const uint8_t* pixels, size_t count, int bytesPerPixel, int width, bool crossRows);

// Writes bytes to a disk file; returns false on failure.
bool WriteFileBytes(const std::string& path, const Bytes& bytes);

} // namespace datakit
