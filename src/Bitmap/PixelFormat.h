#pragma once
// Every pixel layout of the engine is a small number indexing the constant
// table vePixelFormats. A row holds the channel masks, the shifts that align
// each channel with an 8-bit value, the bytes a pixel takes and six small
// operations; all conversion between formats unpacks a pixel to r, g, b, a
// (plain ints, 0-255 for colour formats) and packs it again with them.
//
// Packing truncates and unpacking adds a fill to the low bits, so a round
// trip through a 16-bit format changes values: white comes back from
// "555 RGB" as (252, 252, 252).
//
// Memory forms: 1-byte formats are the byte, 2- and 4-byte formats are
// little-endian, 3-byte formats are stored high byte first.
#include <cstdint>

// The source name every part of the bitmap module adds its error-log
// entries under.
constexpr const char* kBitmapModule = "Bitmap\\bitmap";

typedef int32_t vePixelFormat;

enum : vePixelFormat {
    vePixelFormat_Invalid = 0,
    vePixelFormat_8BitPal = 1, // the only palette format; pixels are indices
    vePixelFormat_8BitGray = 2,
    vePixelFormat_555RGB = 3,
    vePixelFormat_555BGR = 4,
    vePixelFormat_565RGB = 5,
    vePixelFormat_565BGR = 6,
    vePixelFormat_4444ARGB = 7,
    vePixelFormat_1555ARGB = 8,
    vePixelFormat_24BitRGB = 9,
    vePixelFormat_24BitBGR = 10,
    vePixelFormat_24BitYUV = 11, // travels as r, g, b with the operations of 24BitRGB
    vePixelFormat_32BitRGBX = 12,
    vePixelFormat_32BitXRGB = 13,
    vePixelFormat_32BitBGRX = 14,
    vePixelFormat_32BitXBGR = 15,
    vePixelFormat_32BitRGBA = 16,
    vePixelFormat_32BitARGB = 17,
    vePixelFormat_32BitBGRA = 18,
    vePixelFormat_32BitABGR = 19,
    vePixelFormat_Wavelet = 20, // no pixel operations; refused by bitmaps and blits
    vePixelFormat_16BitUV = 21, // bump-map offsets: u low byte, v high byte
    vePixelFormat_16BitUVL = 22, // u bits 0-4, v bits 5-9, luminance bits 10-15
    vePixelFormat_24BitUVL = 23, // u, v, l as low, middle, high byte of the value
};

constexpr int kPixelFormatCount = 24;

// Channel order of mask, shift and fill.
enum { kChannelR = 0, kChannelG = 1, kChannelB = 2, kChannelA = 3 };

// Cursors are byte pointers that the operation advances by bytesPerPixel.
typedef uint32_t (*vePixelComposeFn)(int r, int g, int b, int a);
typedef void (*vePixelDecomposeFn)(uint32_t value, int* r, int* g, int* b, int* a);
typedef void (*vePixelReadPixelFn)(const uint8_t** cursor, int* r, int* g, int* b, int* a);
typedef void (*vePixelWritePixelFn)(uint8_t** cursor, int r, int g, int b, int a);
typedef uint32_t (*vePixelReadValueFn)(const uint8_t** cursor);
typedef void (*vePixelWriteValueFn)(uint8_t** cursor, uint32_t value);

struct vePixelFormatInfo {
    uint32_t mask[4];      // R, G, B, A; 0 where there is no such channel
    int32_t shift[4];      // right shift that puts the field's top bit on bit 7; negative = shift left
    uint32_t fill[4];      // low-bit fill; 255 in the alpha column of formats without alpha
    uint32_t bytesPerPixel; // 0 for "invalid" and "wavelet"
    int32_t hasPalette;    // 1 only for "8bit pal"
    const char* name;
    // Any of these may be null.
    vePixelComposeFn compose;
    vePixelDecomposeFn decompose;
    vePixelReadPixelFn readPixel;
    // writePixel of a 32-bit X format leaves the X byte in memory as it was.
    vePixelWritePixelFn writePixel;
    vePixelReadValueFn readValue;
    vePixelWriteValueFn writeValue;
};

// 24 rows, then one empty "invalid" row that out-of-range numbers fall to.
extern const vePixelFormatInfo vePixelFormats[kPixelFormatCount + 1];

// n below 24, taken unsigned.
int vePixelFormat_IsValid(vePixelFormat n);
// The row, or null for a number outside the table.
const vePixelFormatInfo* vePixelFormat_GetInfo(vePixelFormat n);

// Field accessors. A number outside the table reads the empty trailing row
// (name "invalid", everything 0) instead of memory past the table.
const char* vePixelFormat_GetName(vePixelFormat n);
uint32_t vePixelFormat_GetAlphaMask(vePixelFormat n);
int vePixelFormat_HasPalette(vePixelFormat n);
uint32_t vePixelFormat_BytesPerPixel(vePixelFormat n);
// Whether the row has compose (false for "invalid", "8bit pal", "wavelet").
int vePixelFormat_CanCompose(vePixelFormat n);
// More than one alpha bit: "1555 ARGB" counts as having no alpha.
int vePixelFormat_HasAlpha(vePixelFormat n);
// The bump-map offset formats (21-23): their values are no colours, so
// gamma and colour averaging leave them alone.
inline bool vePixelFormat_IsUv(vePixelFormat n)
{
    return n >= vePixelFormat_16BitUV && n <= vePixelFormat_24BitUVL;
}
int vePixelFormat_CountBits(uint32_t word);

// Calls of the row's operation of the same kind. When the row lacks it,
// ComposeValue and GetValue give 0, DecomposeValue and GetColor give
// (0, 0, 0, 0), and the writers store nothing and leave the cursor alone.
uint32_t vePixelFormat_ComposeValue(vePixelFormat n, int r, int g, int b, int a);
void vePixelFormat_DecomposeValue(vePixelFormat n, uint32_t value, int* r, int* g, int* b, int* a);
void vePixelFormat_GetColor(vePixelFormat n, const uint8_t** cursor, int* r, int* g, int* b, int* a);
void vePixelFormat_PutColor(vePixelFormat n, uint8_t** cursor, int r, int g, int b, int a);
uint32_t vePixelFormat_GetValue(vePixelFormat n, const uint8_t** cursor);
void vePixelFormat_PutValue(vePixelFormat n, uint8_t** cursor, uint32_t value);
// Decompose with the row of from, compose with the row of to (alpha carried).
uint32_t vePixelFormat_ConvertValue(uint32_t value, vePixelFormat from, vePixelFormat to);
