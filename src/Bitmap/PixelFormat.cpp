/*
 * Describes pixel formats by a table of masks, shifts and functions, and offers calls that read,
 * write and convert texels through it. A format number picks a row; numbers outside the table are
 * sent to a closing row without functions, so most calls need no check of their own. Raw calls
 * move whole values, while colour calls split them into channels or build them from channels. For
 * the colour rows the functions are templates over a layout index, which ties them to the same
 * masks the row publishes.
 */
#include "Bitmap/PixelFormat.h"
#include "Bitmap/PixelLayout.h"

#include <bit>

namespace {

using vePixelLayout::Layout;
using vePixelLayout::kLayouts;

using vePixelLayout::Align;
using vePixelLayout::Load;
using vePixelLayout::Pack;
using vePixelLayout::Store;

// ---- raw values --------------------------------------------------------

// The table's raw read and write entries: a value at the cursor, which moves on.
template <uint32_t Bytes>
uint32_t ReadValue(const uint8_t** c)
{
    // Reads at the cursor and then steps it by the texel size, so a caller that needs the address
    // again must keep its own copy.
    const uint32_t v = Load<Bytes>(*c);
    *c += Bytes;
    return v;
}
template <uint32_t Bytes>
void WriteValue(uint8_t** c, uint32_t v)
{
    Store<Bytes>(*c, v);
    *c += Bytes;
}

// ---- colour formats ------------------------------------------------------

template <int N>
uint32_t Compose(int r, int g, int b, int a)
{
    return Pack<N, 0>(r) | Pack<N, 1>(g) | Pack<N, 2>(b) | Pack<N, 3>(a);
}

template <int N>
void Decompose(uint32_t v, int* r, int* g, int* b, int* a)
{
    // The fill is a constant added to a colour channel whatever its field holds, so decoded
    // colours are not merely the shifted bits.
    constexpr Layout L = kLayouts[N];
    *r = int(Align<N, 0>(v) + L.fill[0]);
    *g = int(Align<N, 1>(v) + L.fill[1]);
    *b = int(Align<N, 2>(v) + L.fill[2]);
    // A format without alpha decodes as opaque, so converting it to one with alpha gives 255
    // before packing.
    if constexpr (L.mask[3] == 0)
        *a = 255;
    else
        *a = int(Align<N, 3>(v)); // alpha gets no fill: 4444 gives 0-240, 1555 0 or 128
}

template <int N>
void ReadPixel(const uint8_t** c, int* r, int* g, int* b, int* a)
{
    Decompose<N>(ReadValue<kLayouts[N].bytes>(c), r, g, b, a);
}

template <int N>
void WritePixel(uint8_t** c, int r, int g, int b, int a)
{
    constexpr Layout L = kLayouts[N];
    constexpr uint32_t all = L.mask[0] | L.mask[1] | L.mask[2] | L.mask[3];
    const uint32_t v = Compose<N>(r, g, b, a);
    // Chosen at compile time from the combined masks. A four-byte format with an unused lowest or
    // highest byte writes just its three colour bytes: with the top byte unused, 0x00112233 stores
    // 33 22 11 in memory and skips the fourth. Formats that use all their bytes take the plain
    // write.
    if constexpr (L.bytes == 4 && (all & 0xff) == 0) {
        uint8_t* p = *c; // X byte lowest: memory byte 0 stays
        p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
        *c += 4;
    } else if constexpr (L.bytes == 4 && (all & 0xff000000u) == 0) {
        uint8_t* p = *c; // X byte highest: memory byte 3 stays
        p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16);
        *c += 4;
    } else {
        WriteValue<L.bytes>(c, v);
    }
}

// ---- "8bit gray" ---------------------------------------------------------

uint32_t GrayCompose(int r, int g, int b, int)
{
    // Gray is the brightest channel, not a weighted mean: (10, 200, 30) becomes 200. A gray value
    // therefore survives decompose and compose unchanged.
    int m = r > g ? r : g;
    return uint32_t(m > b ? m : b) & 0xff;
}
void GrayDecompose(uint32_t v, int* r, int* g, int* b, int* a)
{
    *r = *g = *b = int(v & 0xff);
    *a = 255;
}
void GrayRead(const uint8_t** c, int* r, int* g, int* b, int* a) { GrayDecompose(ReadValue<1>(c), r, g, b, a); }
void GrayWrite(uint8_t** c, int r, int g, int b, int a) { WriteValue<1>(c, GrayCompose(r, g, b, a)); }

// ---- bump-map offsets: channels travel at field precision ------------------

uint32_t UvCompose(int u, int v, int, int) { return uint32_t(u + 256 * v); }
// The low byte is u and the high byte v, so 0x1234 gives u = 0x34 and v = 0x12. The two channels
// the format lacks come back as 0, alpha included.
void UvDecompose(uint32_t x, int* u, int* v, int* l, int* a)
{
    *u = int(x & 0xff);
    *v = int((x >> 8) & 0xff);
    *l = 0;
    *a = 0;
}
// The parts are added without masking, so u and v must stay below 32 and l below 64, or they spill
// into the next field. For u = 3, v = 2, l = 1 the sum is 3 + 64 + 1024 = 1091, which UvlDecompose
// splits back into the same three.
uint32_t UvlCompose(int u, int v, int l, int) { return uint32_t(u + 32 * v + 1024 * l); }
void UvlDecompose(uint32_t x, int* u, int* v, int* l, int* a)
{
    *u = int(x & 0x1f);
    *v = int((x >> 5) & 0x1f);
    *l = int((x >> 10) & 0x3f);
    *a = 0;
}
// Three whole bytes, again unmasked, so each channel must lie within 0 to 255.
uint32_t Uvl24Compose(int u, int v, int l, int) { return uint32_t(u + 256 * v + 65536 * l); }
void Uvl24Decompose(uint32_t x, int* u, int* v, int* l, int* a)
{
    *u = int(x & 0xff);
    *v = int((x >> 8) & 0xff);
    *l = int((x >> 16) & 0xff);
    *a = 0;
}

// N selects the layout and the functions together, so the masks in a row cannot drift apart from
// the code that packs and unpacks them.
template <int N>
constexpr vePixelFormatInfo ColourRow(const char* name)
{
    constexpr Layout L = kLayouts[N];
    return {{L.mask[0], L.mask[1], L.mask[2], L.mask[3]},
            {L.shift[0], L.shift[1], L.shift[2], L.shift[3]},
            {L.fill[0], L.fill[1], L.fill[2], L.fill[3]},
            L.bytes, 0, name,
            Compose<N>, Decompose<N>, ReadPixel<N>, WritePixel<N>, ReadValue<L.bytes>, WriteValue<L.bytes>};
}

// These rows have no pixel functions, so vePixelFormat_GetColor and vePixelFormat_PutColor fall
// back on the value functions. "8bit pal" also passes null for compose and decompose, which makes
// vePixelFormat_CanCompose give 0 for it.
constexpr vePixelFormatInfo ValueRow(int n, const char* name, vePixelComposeFn compose, vePixelDecomposeFn decompose,
                                     vePixelReadValueFn read, vePixelWriteValueFn write)
{
    const Layout& L = kLayouts[n];
    return {{L.mask[0], L.mask[1], L.mask[2], L.mask[3]},
            {L.shift[0], L.shift[1], L.shift[2], L.shift[3]},
            {L.fill[0], L.fill[1], L.fill[2], L.fill[3]},
            L.bytes, n == vePixelFormat_8BitPal, name,
            compose, decompose, nullptr, nullptr, read, write};
}

} // namespace

// The position of a row is its format number, so rows cannot be reordered or dropped without
// changing what stored numbers mean. "24bit YUV" reuses the layout of "24bit RGB", so no colour
// space conversion takes place. The extra last row answers for numbers out of range.
const vePixelFormatInfo vePixelFormats[kPixelFormatCount + 1] = {
    {{}, {}, {}, 0, 0, "invalid", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    ValueRow(1, "8bit pal", nullptr, nullptr, ReadValue<1>, WriteValue<1>),
    {{0x3f, 0x7f, 0x3f, 0}, {-2, -1, -2, 0}, {3, 0, 3, 255}, 1, 0, "8bit gray",
     GrayCompose, GrayDecompose, GrayRead, GrayWrite, ReadValue<1>, WriteValue<1>},
    ColourRow<3>("555 RGB"),
    ColourRow<4>("555 BGR"),
    ColourRow<5>("565 RGB"),
    ColourRow<6>("565 BGR"),
    ColourRow<7>("4444 ARGB"),
    ColourRow<8>("1555 ARGB"),
    ColourRow<9>("24bit RGB"),
    ColourRow<10>("24bit BGR"),
    ColourRow<9>("24bit YUV"),
    ColourRow<12>("32 bit RGBX"),
    ColourRow<13>("32 bit XRGB"),
    ColourRow<14>("32 bit BGRX"),
    ColourRow<15>("32 bit XBGR"),
    ColourRow<16>("32 bit RGBA"),
    ColourRow<17>("32 bit ARGB"),
    ColourRow<18>("32 bit BGRA"),
    ColourRow<19>("32 bit ABGR"),
    {{}, {}, {}, 0, 0, "wavelet", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    ValueRow(21, "16 bit UV", UvCompose, UvDecompose, ReadValue<2>, WriteValue<2>),
    ValueRow(22, "16 bit UVL", UvlCompose, UvlDecompose, ReadValue<2>, WriteValue<2>),
    ValueRow(23, "24 bit UVL", Uvl24Compose, Uvl24Decompose, ReadValue<3>, WriteValue<3>),
    {{}, {}, {}, 0, 0, "invalid", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

namespace {
const vePixelFormatInfo& Row(vePixelFormat n)
{
    // The unsigned cast folds both bounds into one comparison: -1 becomes 4294967295 and lands on
    // the closing row.
    return vePixelFormats[uint32_t(n) < uint32_t(kPixelFormatCount) ? n : kPixelFormatCount];
}
} // namespace

// Checks the number alone. Row 0 and "wavelet" pass although they have no texel size and no
// functions.
int vePixelFormat_IsValid(vePixelFormat n) { return uint32_t(n) < uint32_t(kPixelFormatCount); }

const vePixelFormatInfo* vePixelFormat_GetInfo(vePixelFormat n)
{
    // Gives null for a bad number, where the other calls fall back on the closing row.
    return vePixelFormat_IsValid(n) ? &vePixelFormats[n] : nullptr;
}

const char* vePixelFormat_GetName(vePixelFormat n) { return Row(n).name; }
uint32_t vePixelFormat_GetAlphaMask(vePixelFormat n) { return Row(n).mask[kChannelA]; }
int vePixelFormat_HasPalette(vePixelFormat n) { return Row(n).hasPalette; }
uint32_t vePixelFormat_BytesPerPixel(vePixelFormat n) { return Row(n).bytesPerPixel; }
int vePixelFormat_CanCompose(vePixelFormat n) { return Row(n).compose != nullptr; }
// A single alpha bit does not count: 1555 gives 0, while 4444 with its four bits gives 1.
int vePixelFormat_HasAlpha(vePixelFormat n) { return vePixelFormat_CountBits(Row(n).mask[kChannelA]) > 1; }
int vePixelFormat_CountBits(uint32_t word) { return std::popcount(word); }

uint32_t vePixelFormat_ComposeValue(vePixelFormat n, int r, int g, int b, int a)
{
    const vePixelFormatInfo& row = Row(n);
    // The 0 for a format without compose is also a legal value, so callers that must tell them
    // apart ask vePixelFormat_CanCompose first.
    return row.compose ? row.compose(r, g, b, a) : 0;
}

void vePixelFormat_DecomposeValue(vePixelFormat n, uint32_t value, int* r, int* g, int* b, int* a)
{
    const vePixelFormatInfo& row = Row(n);
    if (row.decompose)
        row.decompose(value, r, g, b, a);
    else
        *r = *g = *b = *a = 0;
}

void vePixelFormat_GetColor(vePixelFormat n, const uint8_t** cursor, int* r, int* g, int* b, int* a)
{
    // When the row cannot produce a colour, as with "8bit pal", the channels are zeroed and the
    // cursor stays where it was, so a loop over texels would not advance.
    const vePixelFormatInfo& row = Row(n);
    if (row.readPixel)
        row.readPixel(cursor, r, g, b, a);
    else if (row.readValue && row.decompose)
        row.decompose(row.readValue(cursor), r, g, b, a);
    else
        *r = *g = *b = *a = 0;
}

void vePixelFormat_PutColor(vePixelFormat n, uint8_t** cursor, int r, int g, int b, int a)
{
    const vePixelFormatInfo& row = Row(n);
    // The pixel function comes first because it leaves the unused byte of a four-byte format
    // alone, which the value function does not.
    if (row.writePixel)
        row.writePixel(cursor, r, g, b, a);
    else if (row.writeValue && row.compose)
        row.writeValue(cursor, row.compose(r, g, b, a));
}

uint32_t vePixelFormat_GetValue(vePixelFormat n, const uint8_t** cursor)
{
    const vePixelFormatInfo& row = Row(n);
    return row.readValue ? row.readValue(cursor) : 0;
}

void vePixelFormat_PutValue(vePixelFormat n, uint8_t** cursor, uint32_t value)
{
    // Stores the value in full, unused bits included. A format without a write function leaves
    // both memory and cursor untouched.
    const vePixelFormatInfo& row = Row(n);
    if (row.writeValue)
        row.writeValue(cursor, value);
}

uint32_t vePixelFormat_ConvertValue(uint32_t value, vePixelFormat from, vePixelFormat to)
{
    // Goes through the four channels, so precision the target lacks is lost. Colour keys get no
    // special treatment here.
    int r, g, b, a;
    vePixelFormat_DecomposeValue(from, value, &r, &g, &b, &a);
    return vePixelFormat_ComposeValue(to, r, g, b, a);
}
