/*
 * Draws the bitmap fonts as 8-bit images and returns them as BMP bytes. Font_SmallImage and
 * Font_LargeImage both start from Font_KeyedImage, a canvas filled with the transparent index,
 * then walk the character codes and let DrawGlyph stamp each glyph from the engine's cell bits.
 * The pixels hold just the ink, shadow and key indices, so the colour of a variant or font enters
 * last, through the palette.
 */
#include "datakit/FontImages.h"

#include "Engine/EngineFont.h"

#include <vector>

namespace datakit {
namespace {
constexpr int kSmallWidth = 1024;
constexpr int kSmallHeight = 16;
constexpr int kSmallCodes = 128;
constexpr int kCells = 70;
constexpr int kCellsPerRow = 10;
constexpr int kLastDirectCell = 58; // "Z"
constexpr uint32_t kKeyColour = 0xFF00FF;
constexpr uint32_t kShadowColour = 0x101018;

const uint32_t kSmallColours[8] = {0xF0F0F0, 0x90FF90, 0xFFF070, 0xFFA040, 0xFF6060, 0x70E0FF, 0xD090FF, 0xA8A8A8};
const uint32_t kLargeColours[3] = {0xE8E8E8, 0xFFC830, 0x70E0FF}; // fonts 27, 28, 29

std::vector<uint32_t> Palette(uint32_t ink)
{
    std::vector<uint32_t> palette(256, 0);
    palette[kFontInkIndex] = ink;
    palette[kFontShadowIndex] = kShadowColour;
    palette[kFontKeyIndex] = kKeyColour;
    return palette;
}

// The top bit of a row byte is its leftmost pixel: x = 0 tests bit 7, x = 7 tests bit 0. Positions
// outside the cell read as blank.
bool GlyphBit(uint8_t code, int x, int y)
{
    if (x < 0 || x >= kEngineFontCellWidth || y < 0 || y >= kEngineFontCellHeight)
        return false;
    return (veEngineFont_Glyphs[code][y] >> (7 - x)) & 1;
}

// Draws a glyph scaled by (sx, sy) with its top-left at (left, top), clipped
// to the clip box, with a one-pixel shadow to the lower right so it reads on
// any background.
void DrawGlyph(RawImage& img, uint8_t code, int left, int top, int sx, int sy, int clipLeft, int clipRight)
{
    const int width = kEngineFontCellWidth * sx;
    const int height = kEngineFontCellHeight * sy;
    // The shadow goes down first so that the ink overwrites it where they overlap; the other way
    // round it would eat into the strokes.
    for (int pass = 0; pass < 2; ++pass) {
        const int offset = pass == 0 ? 1 : 0;
        const uint8_t index = pass == 0 ? kFontShadowIndex : kFontInkIndex;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Integer division repeats each glyph pixel: with sx = 4, x = 0 to 3 all read
                // column 0.
                if (!GlyphBit(code, x / sx, y / sy))
                    continue;
                const int px = left + x + offset, py = top + y + offset;
                // Sideways the clip box keeps a shadow out of the next cell; downwards only the
                // image's edge stops it, so the caller's scale and top must fit the cell.
                if (px < clipLeft || px >= clipRight || py < 0 || py >= img.height)
                    continue;
                img.pixels[static_cast<size_t>(py) * img.width + px] = index;
            }
        }
    }
}

// The small fonts keep the Spanish letters below the printable codes.
uint8_t SmallGlyphCode(int code)
{
    switch (code) {
    case 28: return 0xE7;
    case 29: return 0xC7;
    case 30: return 0xF1;
    case 31: return 0xD1;
    default: return static_cast<uint8_t>(code);
    }
}
} // namespace

RawImage Font_KeyedImage(int width, int height)
{
    RawImage img;
    img.width = width;
    img.height = height;
    img.bytesPerPixel = 1;
    img.pixels.assign(static_cast<size_t>(width) * height, kFontKeyIndex);
    return img;
}

uint32_t Font_SmallColour(int variant)
{
    return variant >= 1 && variant <= 8 ? kSmallColours[variant - 1] : kSmallColours[0];
}

uint32_t Font_LargeColour(int font)
{
    return font >= 27 && font <= 29 ? kLargeColours[font - 27] : kLargeColours[0];
}

int Font_LargeCellOf(uint8_t code)
{
    // Space gives cell 0 and code 90 cell 58; code 91 fails the test and ends at -1.
    if (code >= 32 && code - 32 <= kLastDirectCell)
        return code - 32;
    switch (code) {
    case 0xD1: return 60;
    case 0xC7: return 61;
    case 0xBF: return 62;
    case 0xA1: return 63;
    default: return -1;
    }
}

Bytes Font_SmallImage(int variant)
{
    RawImage img = Font_KeyedImage(kSmallWidth, kSmallHeight);
    // Code 0 is left out because its cell would start at x = -1, which its own clip box would let
    // through. Code 127 covers x = 1015 to 1022, inside the 1024.
    for (int code = 1; code < kSmallCodes; ++code) {
        const int left = 8 * code - 1;
        // Rows 1-14 of the 16: one blank row above and below the cell.
        DrawGlyph(img, SmallGlyphCode(code), left, 1, 1, 1, left, left + 8);
    }
    BmpFile f;
    f.image = img;
    f.palette = Palette(Font_SmallColour(variant));
    return WriteBmp(f);
}

Bytes Font_LargeImage(int size, int font)
{
    const int cell = size == 2 ? 32 : 16;
    const int rows = (kCells + kCellsPerRow - 1) / kCellsPerRow;
    RawImage img = Font_KeyedImage(cell * kCellsPerRow, cell * rows);
    for (int code = 0; code < 256; ++code) {
        const int n = Font_LargeCellOf(static_cast<uint8_t>(code));
        if (n < 0 || n == 59)
            continue;
        const int left = (n % kCellsPerRow) * cell;
        const int top = (n / kCellsPerRow) * cell;
        // Twice as wide and one pixel down in a 16-pixel cell; four and two
        // times in a 32-pixel one.
        const int sx = cell / kEngineFontCellWidth;
        // A 14-row glyph from row 1 ends at row 14 and its shadow at 15; doubled from row 2 it
        // ends at 29 and the shadow at 30, so neither reaches the row of cells below.
        const int sy = size == 2 ? 2 : 1;
        DrawGlyph(img, static_cast<uint8_t>(code), left, top + (size == 2 ? 2 : 1), sx, sy, left, left + cell);
    }
    BmpFile f;
    f.image = img;
    f.palette = Palette(Font_LargeColour(font));
    return WriteBmp(f);
}

} // namespace datakit
