// Image file readers ("VeBm", BMP, TGA) and the "VeBm" writer.
//
// A file is read by taking everything from its position to its end into one
// block and parsing that with the bounded reader; the file is then left just
// after the bytes the image used, so a "VeBm" image can carry its alpha
// image behind it and a collection can hold images one after another.
#include "Bitmap/BitmapFile.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Reader.h"
#include "Vfs/Vfs.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns image bytes into bitmaps and writes bitmaps back as "VeBm" bytes. The memory, file and
// file name entry points all lead to ReadImage, which picks a reader from the first bytes;
// ReadVebm calls it again for an alpha image, with a depth count that bounds the recursion. The
// readers share one cursor, and where it stops decides how many bytes the image used. A reader
// that fails logs an error, releases what it had built and returns null. Writing follows the same
// field order as ReadVebm, so a change to one side needs the same change in the other.
constexpr const char* kModule = kBitmapModule;

// A "VeBm" image carries its alpha image as a nested file, which may carry
// one of its own; a few steps are all a real file needs, and the bound keeps
// a crafted file from nesting without end.
constexpr int kMaxNesting = 4;

// The header holds the size in one of three forms: one byte with two exponents, two bytes, or two
// 16-bit words when neither size flag is set. If both flags are set, the reader takes the one-byte
// form.
constexpr uint8_t kVebmFlagSizeByte = 0x01;
constexpr uint8_t kVebmFlagColorKey = 0x02;
constexpr uint8_t kVebmFlagAlpha = 0x04;
constexpr uint8_t kVebmFlagPalette = 0x08;
constexpr uint8_t kVebmFlagSizeBytes = 0x20;
// Level record flags share a byte with the level number in the low four bits, so they start at
// 0x10.
constexpr uint8_t kVebmLevelNoData = 0x10;
constexpr uint8_t kVebmLevelRefused = 0x20;
// Palette flags share a byte with the entry format in the low five bits, so they start at 0x20.
constexpr uint8_t kVebmPalette256 = 0x20;
constexpr uint8_t kVebmPaletteRefused = 0x40;
// Only the upper four bits are compared when reading: 0x40 to 0x4F are accepted, 0x50 is refused.
constexpr uint8_t kVebmVersion = 0x40;

constexpr size_t kBmpFileHeader = 14;
constexpr uint32_t kBmpInfoHeader = 40;
// Three 32-bit masks: red, green and blue.
constexpr uint32_t kBmpFieldBytes = 12;
constexpr uint32_t kBmpBitFields = 3;
constexpr size_t kTgaHeader = 18;
constexpr uint8_t kTgaTopDown = 0x20;
// The footer is 17 characters and a zero, 18 bytes, the same length as a TGA header. The footer
// tests therefore use kTgaHeader as the length for both.
constexpr char kTgaFooter[] = "TRUEVISION-XFILE.";
static_assert(sizeof kTgaFooter == 18, "the footer's last 18 bytes: text and its zero");

// Declared early because ReadImage and ReadVebm call each other.
veBitmap* ReadImage(veReader& r, int depth);

// Accepts a pointer that is already null and leaves it null, so error paths can release every
// bitmap they might have made without tracking which exist.
void Release(veBitmap** b)
{
    if (*b)
        veBitmap_Destroy(b);
    *b = nullptr;
}

// Pointer to row y of level 0 of a freshly read bitmap (rows stride apart).
uint8_t* Row(veBitmap* b, int y)
{
    const size_t bpp = vePixelFormat_BytesPerPixel(b->info.format);
    // The stride counts pixels, not bytes. With a stride of 8 in a 3-byte format, row 2 starts at
    // 2 * 8 * 3 = 48.
    return b->levels[0] + static_cast<size_t>(y) * static_cast<size_t>(b->info.stride) * bpp;
}

// Level 0 memory for a reader that fills it, zeroed so that the stride's
// padding pixels hold 0 and not whatever the heap had.
bool MakeLevel0(veBitmap* b)
{
    // The BMP and TGA readers set info.stride before calling this, because the level's size is
    // taken from info and Row steps by the same stride.
    if (!veBitmap_AllocateLevel(b, 0))
        return false;
    std::memset(b->levels[0], 0, veBitmap_LevelBytes(&b->info, 0));
    b->levelAuthored[0] = 1;
    return true;
}

// Reads a palette of count entries of the given format in its memory form.
vePalette* ReadPalette(veReader& r, vePixelFormat format, int count, size_t skipAfter)
{
    vePalette* pal = vePalette_Create(format, count);
    if (!pal) {
        VE_ERROR(kModule, " [ERROR_ENG] palette");
        return nullptr;
    }
    const uint32_t bpp = vePixelFormat_BytesPerPixel(format);
    // The size is checked before the multiplication is used. The view points into the reader's own
    // data, so the entries are copied out below.
    const uint8_t* src = r.fits(static_cast<uint64_t>(count), bpp) ? r.view(static_cast<size_t>(count) * bpp) : nullptr;
    // skipAfter steps over entries the caller does not want, leaving the cursor at the end of the
    // stored table.
    if (!src || !r.skip(skipAfter)) {
        VE_ERROR(kModule, " [ERROR_ENG] palette truncated");
        vePalette_Destroy(&pal);
        return nullptr;
    }
    std::memcpy(pal->data, src, static_cast<size_t>(count) * bpp);
    return pal;
}

// Hands the palette to the bitmap and gives up the caller's reference on success and failure
// alike, so a caller has nothing left to release after success.
bool GivePalette(veBitmap* b, vePalette** pal)
{
    const int ok = veBitmap_SetPalette(b, *pal);
    vePalette_Destroy(pal);
    if (!ok)
        VE_ERROR(kModule, " [ERROR_ENG] palette");
    return ok != 0;
}

// ---- "VeBm" ------------------------------------------------------------------

veBitmap* ReadVebm(veReader& r, int depth)
{
    const uint8_t version = r.u8();
    const uint8_t flags = r.u8();
    const vePixelFormat format = r.u8();
    const uint8_t levelsByte = r.u8();
    // One check covers the four reads above; nothing has been allocated yet, so returning is
    // enough.
    if (!r.ok()) {
        VE_ERROR(kModule, " [ERROR_ENG] truncated header");
        return nullptr;
    }
    if ((version >> 4) != (kVebmVersion >> 4)) {
        VE_ERROR(kModule, " [ERROR_ENG] version");
        return nullptr;
    }
    int width = 0, height = 0;
    if (flags & kVebmFlagSizeByte) {
        // The upper four bits are the exponent of the width, the lower four that of the height:
        // 0x85 gives 1 << 8 = 256 by 1 << 5 = 32.
        const uint8_t s = r.u8();
        width = 1 << (s >> 4);
        height = 1 << (s & 15);
    } else if (flags & kVebmFlagSizeBytes) {
        width = r.u8();
        height = r.u8();
    } else {
        width = r.u16();
        height = r.u16();
    }
    if (!r.ok()) {
        VE_ERROR(kModule, " [ERROR_ENG] truncated header");
        return nullptr;
    }
    // "wavelet" has no pixel operations and no bitmap can hold it.
    if (format == vePixelFormat_Wavelet) {
        VE_ERROR(kModule, " [ERROR_ENG] wavelet");
        return nullptr;
    }
    // The format byte comes straight from the file, and bpp sizes the colour key and level data
    // below, so both are checked before use.
    const uint32_t bpp = vePixelFormat_BytesPerPixel(format);
    if (!vePixelFormat_IsValid(format) || bpp == 0) {
        VE_ERROR(kModule, " [ERROR_ENG] pixel format");
        return nullptr;
    }
    // The upper four bits hold the last level, the lower four the value passed first to
    // veBitmap_Create: 0x31 means last level 3 and a value of 1. The bound keeps level numbers
    // within the bitmap's level arrays.
    const int lastLevel = levelsByte >> 4;
    if (lastLevel >= kBitmapMaxLevels) {
        VE_ERROR(kModule, " [ERROR_ENG] level count");
        return nullptr;
    }
    veBitmap* b = veBitmap_Create(levelsByte & 15, width, height, format);
    if (!b) {
        VE_ERROR(kModule, " [ERROR_ENG] size");
        return nullptr;
    }

    if (flags & kVebmFlagColorKey) {
        // The key is stored as one pixel in the image's own format, so its length is bpp. The
        // reader has already moved past it; vePixelFormat_GetValue is given only the local
        // pointer.
        const uint8_t* key = r.view(bpp);
        if (!key) {
            VE_ERROR(kModule, " [ERROR_ENG] truncated key");
            Release(&b);
            return nullptr;
        }
        b->info.hasColorKey = 1;
        b->info.colorKey = vePixelFormat_GetValue(format, &key);
    }

    if (flags & kVebmFlagPalette) {
        // A count of 256 does not fit in a byte, so a flag stands for it and no count byte
        // follows. Any other count takes the next byte.
        const uint8_t head = r.u8();
        int count = 256;
        if (!(head & kVebmPalette256))
            count = r.u8();
        if (!r.ok()) {
            VE_ERROR(kModule, " [ERROR_ENG] truncated palette");
            Release(&b);
            return nullptr;
        }
        if (head & kVebmPaletteRefused) {
            VE_ERROR(kModule, " [ERROR_ENG] palette block");
            Release(&b);
            return nullptr;
        }
        vePalette* pal = ReadPalette(r, head & 31, count, 0);
        if (!pal || !GivePalette(b, &pal)) {
            Release(&b);
            return nullptr;
        }
    }

    // Level records come in rising order, each level once: otherwise a few
    // bytes could make the reader fill one large level again and again.
    int first = kBitmapMaxLevels, last = -1;
    // The list has no count. It ends at the first record whose level is above lastLevel: with
    // lastLevel 3, a byte of 4 ends it.
    for (;;) {
        const uint8_t rec = r.u8();
        if (!r.ok()) {
            VE_ERROR(kModule, " [ERROR_ENG] levels not ended");
            Release(&b);
            return nullptr;
        }
        const int level = rec & 15;
        if (level > lastLevel)
            break;
        if (rec & kVebmLevelRefused) {
            VE_ERROR(kModule, " [ERROR_ENG] level record");
            Release(&b);
            return nullptr;
        }
        if (level <= last) {
            VE_ERROR(kModule, " [ERROR_ENG] level record out of order");
            Release(&b);
            return nullptr;
        }
        const uint32_t bytes = veBitmap_LevelBytes(&b->info, level);
        const bool withData = !(rec & kVebmLevelNoData);
        // The bytes left are checked before any memory is made for the level, which is also why
        // the copy further down needs no check of its own.
        if (bytes == 0 || (withData && !r.fits(bytes, 1))) {
            VE_ERROR(kModule, " [ERROR_ENG] level truncated");
            Release(&b);
            return nullptr;
        }
        // A level without pixels is authored but takes no memory: the lock
        // that first needs it makes it from the level above it. What a file
        // makes the reader allocate is so bounded by the bytes it holds.
        // AllocateLevel widens the range from the first level it makes; the
        // range is set from the records once they are all read.
        if (withData) {
            if (!veBitmap_AllocateLevel(b, level)) {
                VE_ERROR(kModule, " [ERROR_ENG] level memory");
                Release(&b);
                return nullptr;
            }
            r.bytes(b->levels[level], bytes);
        }
        b->levelAuthored[level] = 1;
        if (level < first)
            first = level;
        last = level;
    }
    // With no level records, the range stays as veBitmap_Create left it.
    if (last >= 0) {
        b->info.firstLevel = first;
        b->info.lastLevel = last;
    }

    if (flags & kVebmFlagAlpha) {
        // The outermost image has depth 0, so alpha images are read at depths 1 to 4, and an image
        // at depth 4 that asks for another one fails. The nested image may be of any kind
        // ReadImage accepts.
        veBitmap* alpha = depth < kMaxNesting ? ReadImage(r, depth + 1) : nullptr;
        if (!alpha) {
            VE_ERROR(kModule, " [ERROR_ENG] alpha image");
            Release(&b);
            return nullptr;
        }
        // Blits read the alpha level pixel for pixel beside the colour level.
        if (alpha->info.width != b->info.width || alpha->info.height != b->info.height) {
            VE_ERROR(kModule, " [ERROR_ENG] alpha image size");
            Release(&alpha);
            Release(&b);
            return nullptr;
        }
        const int ok = veBitmap_SetAlpha(b, alpha);
        // The local reference is dropped whether or not the bitmap took the alpha image.
        Release(&alpha);
        if (!ok) {
            VE_ERROR(kModule, " [ERROR_ENG] alpha image");
            Release(&b);
            return nullptr;
        }
    }
    return b;
}

// ---- BMP ---------------------------------------------------------------------

veBitmap* ReadBmp(veReader& r)
{
    // Offsets in a BMP count from its first byte, and the image may lie in the middle of the
    // block, so later seeks add start.
    const size_t start = r.pos;
    r.skip(10);
    const uint32_t dataOffset = r.u32();
    const uint32_t infoSize = r.u32();
    const int32_t width = r.i32();
    const int32_t heightField = r.i32();
    r.skip(2);
    const uint16_t bitCount = r.u16();
    uint32_t compression = r.u32();
    r.skip(12);
    const uint32_t coloursUsed = r.u32();
    r.skip(4);
    if (!r.ok()) {
        VE_ERROR(kModule, " [ERROR_ENG] truncated BMP header");
        return nullptr;
    }
    // The fields read above are those of the 40-byte header; shorter headers are laid out
    // differently and are refused.
    if (infoSize < kBmpInfoHeader) {
        VE_ERROR(kModule, " [ERROR_ENG] BMP header");
        return nullptr;
    }
    vePixelFormat format;
    switch (bitCount) {
    case 8: format = vePixelFormat_8BitPal; break;
    case 16: format = vePixelFormat_555RGB; break;
    case 24: format = vePixelFormat_24BitBGR; break;
    case 32: format = vePixelFormat_32BitXRGB; break;
    default: VE_ERROR(kModule, " [ERROR_ENG] BMP bit count"); return nullptr;
    }
    // Bit fields are taken only where their masks describe a layout the
    // table has: 555 or 565 words, or 32-bit pixels with R, G, B in bytes
    // 2, 1, 0 (what common writers put in 16- and 32-bit files).
    uint64_t fieldBytes = 0;
    if (compression == kBmpBitFields && (bitCount == 16 || bitCount == 32)) {
        // The cursor is now 14 + 40 = 54 bytes into the image. The masks lie there both when they
        // belong to a longer header and when they follow a 40-byte one.
        const uint32_t red = r.u32(), green = r.u32(), blue = r.u32();
        if (!r.ok()) {
            VE_ERROR(kModule, " [ERROR_ENG] truncated BMP header");
            return nullptr;
        }
        // A V2 or longer header holds the masks itself; a 40-byte one has
        // them after it.
        fieldBytes = infoSize >= kBmpInfoHeader + kBmpFieldBytes ? 0 : kBmpFieldBytes;
        // Masks that match no known layout leave compression at its old value, so the check below
        // refuses the file.
        bool known = true;
        if (bitCount == 16 && red == 0x7C00 && green == 0x3E0 && blue == 0x1F)
            format = vePixelFormat_555RGB;
        else if (bitCount == 16 && red == 0xF800 && green == 0x7E0 && blue == 0x1F)
            format = vePixelFormat_565RGB;
        else if (bitCount == 32 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF)
            format = vePixelFormat_32BitXRGB;
        else
            known = false;
        if (known)
            compression = 0;
    }
    if (compression != 0) {
        VE_ERROR(kModule, " [ERROR_ENG] BMP compression");
        return nullptr;
    }
    // Height 0 would be an image without rows; INT32_MIN has no positive twin.
    if (width <= 0 || heightField == 0 || heightField == INT32_MIN) {
        VE_ERROR(kModule, " [ERROR_ENG] BMP size");
        return nullptr;
    }
    // A positive height means the file stores the bottom row first, a negative one the top row
    // first.
    const bool bottomUp = heightField > 0;
    const int32_t height = bottomUp ? heightField : -heightField;

    // The palette follows the whole information header (V4 and V5 ones are
    // longer than what is read) and the masks; the pixel offset counts them
    // all, so nothing is skipped twice.
    const uint64_t headersEnd = kBmpFileHeader + static_cast<uint64_t>(infoSize) + fieldBytes;
    // The sum is 64-bit, so a huge infoSize cannot wrap round. A 40-byte header with separate
    // masks ends at 14 + 40 + 12 = 66, a 108-byte one at 14 + 108 = 122.
    if (headersEnd > r.size - start || !r.seek(start + static_cast<size_t>(headersEnd))) {
        VE_ERROR(kModule, " [ERROR_ENG] truncated BMP header");
        return nullptr;
    }
    vePalette* pal = nullptr;
    uint64_t paletteBytes = 0;
    if (bitCount == 8) {
        // A colour count of 0 stands for the full 256 entries. The count is bounded before the
        // cast to int.
        const uint32_t count = coloursUsed ? coloursUsed : 256;
        if (count > static_cast<uint32_t>(kPaletteMaxEntries)) {
            VE_ERROR(kModule, " [ERROR_ENG] BMP palette size");
            return nullptr;
        }
        pal = ReadPalette(r, vePixelFormat_32BitXRGB, static_cast<int>(count), 0);
        if (!pal)
            return nullptr;
        paletteBytes = 4ull * count;
    }
    // Pixel data may start after a gap but not inside the headers or the palette.
    if (static_cast<uint64_t>(dataOffset) < headersEnd + paletteBytes) {
        VE_ERROR(kModule, " [ERROR_ENG] BMP data offset");
        vePalette_Destroy(&pal);
        return nullptr;
    }
    const uint64_t bpp = bitCount / 8;
    // File rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes are 15, and (15 + 3) & ~3
    // gives 16.
    const uint64_t rowBytes = (bpp * static_cast<uint64_t>(width) + 3) & ~uint64_t(3);
    // The last row may lack its padding; everything before it must be there.
    if (!r.seek(start + dataOffset) ||
        (static_cast<uint64_t>(height) - 1) * rowBytes + bpp * width > r.remaining()) {
        VE_ERROR(kModule, " [ERROR_ENG] BMP pixels truncated");
        vePalette_Destroy(&pal);
        return nullptr;
    }
    veBitmap* b = veBitmap_Create(1, width, height, format);
    if (!b) {
        VE_ERROR(kModule, " [ERROR_ENG] BMP size");
        vePalette_Destroy(&pal);
        return nullptr;
    }
    // Rows in memory are padded to a multiple of 4 pixels, not bytes: width 5 gives stride 8, or
    // 24 bytes in a 3-byte format against 16 in the file. That is why rows are copied one at a
    // time.
    b->info.stride = (width + 3) & ~3;
    if ((pal && !GivePalette(b, &pal)) || !MakeLevel0(b)) {
        VE_ERROR(kModule, " [ERROR_ENG] BMP bitmap");
        vePalette_Destroy(&pal);
        Release(&b);
        return nullptr;
    }
    // The cursor stays at the first pixel while the rows are copied by offset from here; for a
    // bottom-up image of height 4, file row 0 goes to row 3.
    const uint8_t* pixels = r.data + r.pos;
    for (int32_t i = 0; i < height; ++i)
        std::memcpy(Row(b, bottomUp ? height - 1 - i : i), pixels + i * rowBytes, bpp * width);
    // Moves past the pixels so the caller knows where the image ended. The cap covers a last row
    // without padding: one row of 15 bytes at the end of the data skips 15, not 16.
    r.skip(static_cast<size_t>(std::min<uint64_t>(rowBytes * height, r.remaining())));
    return b;
}

// ---- TGA ---------------------------------------------------------------------

struct TgaHeader {
    // Only the fields the reader uses; the first map index and the image origin are skipped.
    uint8_t idLength, mapType, imageType;
    uint16_t mapLength;
    uint8_t mapEntryBits;
    uint16_t width, height;
    uint8_t depth, descriptor;
};

// Consumes exactly 18 bytes in file order and does not report a short read; callers check the
// reader's ok() where the data may be too short.
TgaHeader ReadTgaHeader(veReader& r)
{
    TgaHeader h{};
    h.idLength = r.u8();
    h.mapType = r.u8();
    h.imageType = r.u8();
    r.skip(2);
    h.mapLength = r.u16();
    h.mapEntryBits = r.u8();
    r.skip(4);
    h.width = r.u16();
    h.height = r.u16();
    h.depth = r.u8();
    h.descriptor = r.u8();
    return h;
}

// A TGA file has no signature at its start, so this only asks whether the fields hold values the
// reader handles: types 1 and 2 are plain, 9 and 10 run-length packed. Grayscale types 3 and 11
// are not taken.
bool TgaKnownHeader(const TgaHeader& h)
{
    const bool type = h.imageType == 1 || h.imageType == 2 || h.imageType == 9 || h.imageType == 10;
    const bool depth = h.depth == 8 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    return h.mapType <= 1 && type && depth;
}

// Footer at the end of the span, else a header the reader takes at the cursor.
bool ProbeTga(const veReader& r)
{
    if (r.size < kTgaHeader)
        return false;
    if (std::memcmp(r.data + r.size - kTgaHeader, kTgaFooter, kTgaHeader) == 0)
        return true;
    // A second reader over the same bytes keeps the probe from moving the caller's cursor.
    veReader h(r.data + r.pos, r.remaining());
    const TgaHeader head = ReadTgaHeader(h);
    return h.ok() && TgaKnownHeader(head);
}

// Stores one file pixel at (x, y): colour into the bitmap, a 32-bit pixel's
// fourth byte into the alpha bitmap.
inline void TgaStore(veBitmap* b, veBitmap* alpha, int depth, int x, int y, const uint8_t* px)
{
    switch (depth) {
    case 8:
        Row(b, y)[x] = px[0];
        break;
    case 16: {
        uint8_t* d = Row(b, y) + 2 * x;
        d[0] = px[0];
        d[1] = px[1] & 0x7F; // the attribute bit is no colour
        break;
    }
    case 24:
        std::memcpy(Row(b, y) + 3 * x, px, 3);
        break;
    // Only depth 32 gets here, and ReadTga makes an alpha bitmap for that depth alone; for the
    // others alpha is null and is not touched.
    default:
        std::memcpy(Row(b, y) + 3 * x, px, 3);
        Row(alpha, y)[x] = px[3];
        break;
    }
}

veBitmap* ReadTga(veReader& r)
{
    const TgaHeader h = ReadTgaHeader(r);
    if (!r.ok()) {
        VE_ERROR(kModule, " [ERROR_ENG] truncated TGA header");
        return nullptr;
    }
    vePixelFormat format;
    // The pixel depth alone picks the format; the image type only tells plain from run-length
    // data.
    switch (h.depth) {
    case 8: format = vePixelFormat_8BitPal; break;
    case 16: format = vePixelFormat_555RGB; break;
    case 24:
    case 32: format = vePixelFormat_24BitBGR; break;
    default: VE_ERROR(kModule, " [ERROR_ENG] TGA pixel depth"); return nullptr;
    }
    const bool rle = h.imageType == 9 || h.imageType == 10;
    if (!rle && h.imageType != 1 && h.imageType != 2) {
        VE_ERROR(kModule, " [ERROR_ENG] TGA image type");
        return nullptr;
    }
    if (h.width == 0 || h.height == 0) {
        VE_ERROR(kModule, " [ERROR_ENG] TGA size");
        return nullptr;
    }
    // Entry bits are rounded up to whole bytes, so 15-bit entries take (15 + 7) / 8 = 2 bytes.
    const uint32_t entryBytes = (h.mapEntryBits + 7u) / 8u;
    const uint64_t mapBytes = static_cast<uint64_t>(h.mapLength) * entryBytes;
    vePalette* pal = nullptr;
    // The id field lies between the header and the colour map and must be passed first.
    if (!r.skip(h.idLength)) {
        VE_ERROR(kModule, " [ERROR_ENG] truncated TGA");
        return nullptr;
    }
    if (h.depth == 8) {
        vePixelFormat entryFormat;
        switch (h.mapEntryBits) {
        case 16: entryFormat = vePixelFormat_555RGB; break;
        case 24: entryFormat = vePixelFormat_24BitBGR; break;
        case 32: entryFormat = vePixelFormat_32BitXRGB; break;
        default: VE_ERROR(kModule, " [ERROR_ENG] TGA colour map entry size"); return nullptr;
        }
        // Indices reach 255 at most; entries past that are skipped.
        const int count = h.mapLength < kPaletteMaxEntries ? h.mapLength : kPaletteMaxEntries;
        // A map of 300 entries of 3 bytes gives 256 palette entries and skips 44 * 3 = 132 bytes,
        // which leaves the cursor at the pixels.
        pal = ReadPalette(r, entryFormat, count, static_cast<size_t>(h.mapLength - count) * entryBytes);
        if (!pal)
            return nullptr;
    } else if (!r.skip(static_cast<size_t>(mapBytes))) {
        VE_ERROR(kModule, " [ERROR_ENG] truncated TGA colour map");
        return nullptr;
    }

    const uint32_t bpp = h.depth / 8u;
    // This product feeds a check made before any bitmap memory is allocated. A packed 640 by 480
    // image of 3-byte pixels has 307200 pixels, so at least 2400 packets of 4 bytes, 9600 bytes,
    // must be left.
    const uint64_t pixels = static_cast<uint64_t>(h.width) * h.height;
    // Run-length packets cover at most 128 pixels for 1 + bpp bytes.
    const bool enough = rle ? r.fits((pixels + 127) / 128, 1 + bpp) : r.fits(pixels, bpp);
    if (!enough) {
        VE_ERROR(kModule, " [ERROR_ENG] TGA pixels truncated");
        vePalette_Destroy(&pal);
        return nullptr;
    }
    veBitmap* b = veBitmap_Create(1, h.width, h.height, format);
    veBitmap* alpha = nullptr;
    if (b) {
        // Both bitmaps get the same padded stride, set before their memory is made.
        b->info.stride = (h.width + 3) & ~3;
        if (h.depth == 32) {
            alpha = veBitmap_Create(1, h.width, h.height, vePixelFormat_8BitGray);
            if (alpha)
                alpha->info.stride = b->info.stride;
        }
    }
    // The tests stop at the first failure, so some of these objects may not exist yet; the
    // clean-up below handles each mix.
    if (!b || (h.depth == 32 && (!alpha || !MakeLevel0(alpha))) || (pal && !GivePalette(b, &pal)) || !MakeLevel0(b)) {
        VE_ERROR(kModule, " [ERROR_ENG] TGA bitmap");
        vePalette_Destroy(&pal);
        Release(&alpha);
        Release(&b);
        return nullptr;
    }

    const bool topDown = (h.descriptor & kTgaTopDown) != 0;
    const int width = h.width, height = h.height;
    // Turns a running pixel number into a position. At width 10 and height 4, pixel 23 is column 3
    // of file row 2, which is row 1 when the file starts at the bottom.
    auto place = [&](uint64_t p, const uint8_t* px) {
        const int fileRow = static_cast<int>(p / width);
        TgaStore(b, alpha, h.depth, static_cast<int>(p % width), topDown ? fileRow : height - 1 - fileRow, px);
    };
    bool ok = true;
    if (!rle) {
        // The size check above already covers this view, so its pointer is used without a test.
        const uint8_t* src = r.view(static_cast<size_t>(pixels * bpp));
        for (uint64_t p = 0; p < pixels; ++p)
            place(p, src + p * bpp);
    } else {
        // Counting pixels across the whole image instead of per row lets a packet run over the end
        // of a row.
        uint64_t p = 0;
        while (p < pixels && ok) {
            const uint8_t head = r.u8();
            // The low seven bits hold the count less one, the top bit the packet kind: 0x83
            // repeats one pixel 4 times, 0x02 is followed by 3 separate pixels.
            const uint32_t count = (head & 127u) + 1u;
            if (head & 128) {
                const uint8_t* px = r.view(bpp);
                ok = px != nullptr;
                for (uint32_t i = 0; ok && i < count && p < pixels; ++i)
                    place(p++, px);
            } else {
                // The whole packet is taken even if the image ends inside it, so the cursor stops
                // after the packet and not in its middle.
                const uint8_t* px = r.view(static_cast<size_t>(count) * bpp);
                ok = px != nullptr;
                // Pixels past the last row are read and dropped.
                for (uint32_t i = 0; ok && i < count && p < pixels; ++i)
                    place(p++, px + i * bpp);
            }
            // A packet read in full places at least one pixel, so the loop ends either with the
            // image filled or with a failed read.
            ok = ok && r.ok();
        }
    }
    if (!ok) {
        VE_ERROR(kModule, " [ERROR_ENG] TGA pixels truncated");
        Release(&alpha);
        Release(&b);
        return nullptr;
    }
    if (alpha) {
        const int attached = veBitmap_SetAlpha(b, alpha);
        Release(&alpha);
        // Colour and alpha are held in two bitmaps, 24-bit and 8-bit; the preferred format records
        // the 32-bit layout that has both.
        if (!attached || !veBitmap_SetPreferredFormat(b, vePixelFormat_32BitARGB)) {
            VE_ERROR(kModule, " [ERROR_ENG] TGA alpha");
            Release(&b);
            return nullptr;
        }
    }
    return b;
}

// The order of the tests matters: the two kinds with a signature come first, and TGA last, because
// its probe also accepts a footer at the end of the whole span, which may belong to a later image.
veBitmap* ReadImage(veReader& r, int depth)
{
    const size_t start = r.pos;
    uint8_t tag[4];
    if (!r.bytes(tag, 4)) {
        VE_ERROR(kModule, " [ERROR_ENG] truncated image");
        return nullptr;
    }
    if (std::memcmp(tag, "VeBm", 4) == 0)
        return ReadVebm(r, depth);
    // The BMP and TGA readers parse from the first byte, while ReadVebm starts after the tag.
    r.seek(start);
    if (tag[0] == 'B' && tag[1] == 'M')
        return ReadBmp(r);
    if (ProbeTga(r))
        return ReadTga(r);
    VE_ERROR(kModule, " [ERROR_ENG] unknown image kind");
    return nullptr;
}

// ---- "VeBm" writer -----------------------------------------------------------

bool Put(veVFile* file, const void* data, size_t n)
{
    return veVfs_Write(file, static_cast<uint32_t>(n), data) != 0;
}

// Writes header, key, palette, levels and then the alpha image, taking pixels only from the levels
// in memory. Output goes out piece by piece, so a failure midway leaves the earlier bytes in the
// file.
bool WriteVebm(veBitmap* b, veVFile* file, int depth)
{
    const veBitmapInfo& info = b->info;
    const uint32_t bpp = vePixelFormat_BytesPerPixel(info.format);
    // The widest size form is a 16-bit word, hence the limit of 0xFFFF; the level limits keep the
    // loop below inside the levels array.
    if (!vePixelFormat_IsValid(info.format) || bpp == 0 || info.width < 1 || info.height < 1 || info.width > 0xFFFF ||
        info.height > 0xFFFF || info.lastLevel >= kBitmapMaxLevels || info.firstLevel < 0) {
        VE_ERROR(kModule, " [ERROR_ENG] bitmap cannot be written");
        return false;
    }
    // Returns the exponent of an exact power of two, else -1: 256 gives 8, while 48 stops at 64
    // and gives -1. The exponent must fit in four bits.
    auto log2Exact = [](int v) {
        int n = 0;
        while ((1 << n) < v)
            ++n;
        return (1 << n) == v && n < 16 ? n : -1;
    };
    const int lw = log2Exact(info.width), lh = log2Exact(info.height);
    // Tag 4, fixed fields 4, size at most 4: that leaves 4 bytes for the colour key.
    uint8_t head[16];
    size_t n = 0;
    std::memcpy(head, "VeBm", 4);
    n = 4;
    head[n++] = kVebmVersion;
    uint8_t flags = 0;
    // The shortest form that fits is chosen: 256 by 64 becomes the single byte 0x86, 100 by 60
    // takes two bytes, 300 by 100 takes four.
    if (lw >= 0 && lh >= 0)
        flags |= kVebmFlagSizeByte;
    else if (info.width < 256 && info.height < 256)
        flags |= kVebmFlagSizeBytes;
    if (info.hasColorKey)
        flags |= kVebmFlagColorKey;
    if (info.palette)
        flags |= kVebmFlagPalette;
    if (b->alpha)
        flags |= kVebmFlagAlpha;
    head[n++] = flags;
    head[n++] = static_cast<uint8_t>(info.format);
    // The value shares a byte with the last level and has four bits, so it is capped at 15 to keep
    // it from spilling into the level number.
    const int driverLevels = b->driverLevels < 15 ? b->driverLevels : 15;
    head[n++] = static_cast<uint8_t>((info.lastLevel << 4) | driverLevels);
    if (flags & kVebmFlagSizeByte) {
        head[n++] = static_cast<uint8_t>((lw << 4) | lh);
    } else if (flags & kVebmFlagSizeBytes) {
        head[n++] = static_cast<uint8_t>(info.width);
        head[n++] = static_cast<uint8_t>(info.height);
    } else {
        // Low byte first: 300 is written as 0x2C, 0x01.
        head[n++] = static_cast<uint8_t>(info.width);
        head[n++] = static_cast<uint8_t>(info.width >> 8);
        head[n++] = static_cast<uint8_t>(info.height);
        head[n++] = static_cast<uint8_t>(info.height >> 8);
    }
    if (info.hasColorKey) {
        // vePixelFormat_PutValue works through a separate cursor; n is advanced by bpp on its own.
        uint8_t* cursor = head + n;
        vePixelFormat_PutValue(info.format, &cursor, info.colorKey);
        n += bpp;
    }
    if (!Put(file, head, n))
        return false;

    if (info.palette) {
        uint8_t* entries = nullptr;
        vePixelFormat pf = 0;
        int count = 0;
        // From here on every path must reach the unlock, so failures are gathered in ok and acted
        // on only afterwards.
        if (!vePalette_Lock(info.palette, &entries, &pf, &count)) {
            VE_ERROR(kModule, " [ERROR_ENG] palette");
            return false;
        }
        const uint32_t ebpp = vePixelFormat_BytesPerPixel(pf);
        bool ok = count >= 1 && count <= kPaletteMaxEntries && pf >= 0 && pf < 32 && ebpp > 0;
        // A count of 256 turns into 0 in the second byte, but that byte is then not written; the
        // flag in the first one stands for it.
        uint8_t ph[2] = {static_cast<uint8_t>(pf), static_cast<uint8_t>(count)};
        if (count == kPaletteMaxEntries)
            ph[0] |= kVebmPalette256;
        ok = ok && Put(file, ph, count == kPaletteMaxEntries ? 1 : 2) && Put(file, entries, static_cast<size_t>(count) * ebpp);
        vePalette_Unlock(info.palette);
        if (!ok) {
            VE_ERROR(kModule, " [ERROR_ENG] palette");
            return false;
        }
    }

    for (int level = info.firstLevel; level <= info.lastLevel; ++level) {
        // A level without memory gets no record, so the reader sets its level range from the
        // levels actually written.
        if (!b->levels[level])
            continue;
        int w = 0, h = 0, stride = 0;
        if (!veBitmap_LevelSize(&info, level, &w, &h, &stride)) {
            VE_ERROR(kModule, " [ERROR_ENG] level");
            return false;
        }
        const uint8_t rec = static_cast<uint8_t>(level);
        if (!Put(file, &rec, 1))
            return false;
        // Rows go out one by one at w pixels each, which keeps the stride's padding out of the
        // file.
        for (int y = 0; y < h; ++y)
            if (!Put(file, b->levels[level] + static_cast<size_t>(y) * stride * bpp, static_cast<size_t>(w) * bpp))
                return false;
    }
    // A number above the last level ends the reader's loop: with last level 3 this is 4.
    const uint8_t end = static_cast<uint8_t>(info.lastLevel + 1);
    if (!Put(file, &end, 1))
        return false;
    if (b->alpha) {
        // The same bound as in ReadVebm, so the writer does not nest deeper than the reader
        // follows.
        if (depth >= kMaxNesting || !WriteVebm(b->alpha, file, depth + 1)) {
            VE_ERROR(kModule, " [ERROR_ENG] alpha image");
            return false;
        }
    }
    return true;
}

} // namespace

// Pixels and palette entries are copied out of data, so the caller may free it once this returns.
// On failure consumed is set to 0.
veBitmap* veBitmap_CreateFromMemory(const void* data, size_t size, size_t* consumed)
{
    veReader r(data, size);
    veBitmap* b = ReadImage(r, 0);
    if (consumed)
        *consumed = b ? r.pos : 0;
    return b;
}

veBitmap* veBitmap_CreateFromFile(veVFile* file)
{
    uint32_t pos = 0, size = 0;
    if (!file || !veVfs_Tell(file, &pos) || !veVfs_Size(file, &size) || pos > size) {
        VE_ERROR(kModule, " [ERROR_ENG] file");
        return nullptr;
    }
    const uint32_t rest = size - pos;
    // An empty rest still asks for one byte, so a null block means failed allocation; the empty
    // image is then refused by ReadImage as truncated.
    uint8_t* block = static_cast<uint8_t*>(veHeap_Allocate(rest ? rest : 1));
    if (!block || !veVfs_Read(file, rest, block)) {
        VE_ERROR(kModule, " [ERROR_ENG] read failed");
        veHeap_Free(block);
        return nullptr;
    }
    size_t used = 0;
    veBitmap* b = veBitmap_CreateFromMemory(block, rest, &used);
    veHeap_Free(block);
    // On success the file moves past the image: from position 100 with 54 bytes used, to 154. On
    // failure it goes back to where it was. If the seek fails the bitmap is dropped, since the
    // caller could not go on from the right place.
    if (!veVfs_Seek(file, static_cast<int32_t>(pos + (b ? used : 0)), veVfsSeek_Set)) {
        VE_ERROR(kModule, " [ERROR_ENG] seek failed");
        Release(&b);
    }
    return b;
}

// Uses the main file system if there is one, else opens a read-only disk system for this call
// alone. A null name ends in the same error as a file that cannot be opened.
veBitmap* veBitmap_CreateFromFileName(const char* name)
{
    veVFile* fs = veVfs_GetMainSystem();
    veVFile* own = nullptr;
    if (!fs)
        fs = own = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
    veVFile* file = fs && name ? veVfs_OpenFile(name, fs, veVfsFlag_ReadOnly) : nullptr;
    veBitmap* b = nullptr;
    if (!file)
        VE_ERROR(kModule, " [ERROR_ENG] cannot open file");
    else
        b = veBitmap_CreateFromFile(file);
    // The file is closed before the system it was opened from.
    if (file)
        veVfs_Close(file);
    if (own)
        veVfs_Close(own);
    return b;
}

// Answers 1 or 0 from the footer at the file's end or, failing that, from a header at the current
// position. It does not decode pixels, so 1 is no promise that the image will load.
int veBitmap_IsTgaFile(veVFile* file)
{
    uint32_t pos = 0, size = 0;
    if (!file || !veVfs_Tell(file, &pos) || !veVfs_Size(file, &size) || size < kTgaHeader)
        return 0;
    uint8_t bytes[kTgaHeader];
    int result = 0;
    if (veVfs_Seek(file, -static_cast<int32_t>(kTgaHeader), veVfsSeek_End) && veVfs_Read(file, kTgaHeader, bytes) &&
        std::memcmp(bytes, kTgaFooter, kTgaHeader) == 0)
        result = 1;
    // The footer test moved the file, so the header test first returns to the position the caller
    // had.
    if (!result && veVfs_Seek(file, static_cast<int32_t>(pos), veVfsSeek_Set) && veVfs_Read(file, kTgaHeader, bytes)) {
        veReader r(bytes, kTgaHeader);
        result = TgaKnownHeader(ReadTgaHeader(r)) ? 1 : 0;
    }
    // Both tests move the file; this puts the caller's position back whatever the answer.
    veVfs_Seek(file, static_cast<int32_t>(pos), veVfsSeek_Set);
    return result;
}

int veBitmap_WriteFile(veBitmap* bitmap, veVFile* file)
{
    // A lock record, which has an owner, is refused, as is a bitmap whose lock count is below 0.
    if (!bitmap || !file || bitmap->lockOwner || bitmap->lockCount < 0) {
        VE_ERROR(kModule, " [ERROR_ENG] bitmap cannot be written");
        return 0;
    }
    // WriteVebm sees only the levels in memory, so newer driver pixels must be read back first or
    // old ones would be written.
    if (bitmap->driver && bitmap->driverNewer && !veBitmap_ReadBackFromDriver(bitmap)) {
        VE_ERROR(kModule, " [ERROR_ENG] driver copy");
        return 0;
    }
    if (!WriteVebm(bitmap, file, 0)) {
        VE_ERROR(kModule, " [ERROR_ENG] write failed");
        return 0;
    }
    return 1;
}
