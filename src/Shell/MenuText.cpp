#include "Shell/MenuText.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Engine/Engine.h"
#include "Shell/Informe.h"
#include "Shell/Shell.h"
#include "Shell/ShellFonts.h"
#include "Vfs/Vfs.h"

namespace {
constexpr const char* kSource = "Text";

constexpr TextFontMetrics kFontMetrics[kTextFontCount] = {
    {16, 16, 17, 21},
    {16, 16, 17, 21},
    {8, 16, 9, 18},
};
constexpr int kUndrawnFont = 2;
constexpr int kAlignCentre = 0;
constexpr int kAlignEnd = 2;

struct TextSystem {
    veEngine* engine; // null while not ready
    TextFontMetrics fonts[kTextFontCount];
};
TextSystem gText;

// Image files are read whole into memory; the cap keeps a damaged or hostile
// file from asking for more than any image of the program needs.
constexpr uint32_t kMaxImageFileBytes = 64u * 1024 * 1024;
// An image kept at its own size becomes an engine bitmap of that size.
constexpr uint64_t kMaxImagePixels = 16u * 1024 * 1024;
// The decoded pixels of an image that is scaled to a wanted size, with their
// 24-bit copy when they are widened first. A JPEG is decoded at a reduced
// scale first (a photograph of any size stays within a few times the wanted
// size); other types are decoded whole, up to this.
constexpr uint64_t kMaxDecodedBytes = 512u * 1024 * 1024;
constexpr const char* kExtensions[] = {".BMP", ".JPG", ".JPEG", ".GIF", ".LBM", ".IFF", ".PBM",
                                       ".PCX", ".PGM", ".PNG", ".TGA", ".TIF", ".PSD", ".ICO"};
constexpr size_t kLongestExtension = 5;

veBitmap* GlyphOf(int font, unsigned char code)
{
    if (code >= 'a' && code <= 'z')
        code = static_cast<unsigned char>(code - 'a' + 'A');
    if (code < kLargeFontFirstCode)
        return nullptr;
    return ShellFonts_Large(1, kMenuFirstLargeFont + font, code - kLargeFontFirstCode);
}

// An image file read whole, with FreeImage's view of it.
struct ImageFile {
    std::vector<uint8_t> bytes;
    FIMEMORY* memory = nullptr;
    FREE_IMAGE_FORMAT type = FIF_UNKNOWN;

    ~ImageFile()
    {
        if (memory)
            FreeImage_CloseMemory(memory);
    }
    bool Open(const char* name)
    {
        veVFile* fs = ShellVars.VfsRoot ? ShellVars.VfsRoot : veVfs_GetMainSystem();
        veVFile* own = nullptr;
        if (!fs)
            fs = own = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
        veVFile* file = fs ? veVfs_OpenFile(name, fs, veVfsFlag_ReadOnly) : nullptr;
        uint32_t size = 0;
        bool ok = file && veVfs_Size(file, &size) && size > 0 && size <= kMaxImageFileBytes;
        if (ok) {
            bytes.resize(size);
            ok = veVfs_Read(file, size, bytes.data()) != 0;
        }
        if (file)
            veVfs_Close(file);
        if (own)
            veVfs_Close(own);
        if (!ok)
            return false;
        memory = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
        if (!memory)
            return false;
        type = FreeImage_GetFileTypeFromMemory(memory, 0);
        return type != FIF_UNKNOWN && FreeImage_FIFSupportsReading(type);
    }
};

void InitialiseFreeImage()
{
    static bool initialised = false;
    if (!initialised) {
        FreeImage_Initialise(FALSE);
        initialised = true;
    }
}

bool HasExtension(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    return std::strchr(name, '.') != nullptr;
}

// The header alone says how large the pixels will be, before they are made.
// An image to be scaled may be larger than one kept at its own size: only
// its decoded pixels must fit. The load flags of the decode go in *flags: a
// JPEG to be scaled is decoded at the smallest of its reduced scales that
// still covers the wanted size.
bool SizeIsSane(ImageFile& file, int wantedWidth, int wantedHeight, int* flags)
{
    *flags = 0;
    FreeImage_SeekMemory(file.memory, 0, SEEK_SET);
    FIBITMAP* header = FreeImage_LoadFromMemory(file.type, file.memory, FIF_LOAD_NOPIXELS);
    if (!header)
        return false;
    uint64_t width = FreeImage_GetWidth(header);
    uint64_t height = FreeImage_GetHeight(header);
    const uint64_t bpp = FreeImage_GetBPP(header);
    FreeImage_Unload(header);
    if (width == 0 || height == 0)
        return false;
    const bool scaled = wantedWidth > 0 && wantedHeight > 0;
    if (!scaled)
        return width <= kBitmapMaxSide && height <= kBitmapMaxSide && width * height <= kMaxImagePixels;
    if (file.type == FIF_JPEG) {
        const int wanted = wantedWidth > wantedHeight ? wantedWidth : wantedHeight;
        *flags = (wanted < 0xFFFF ? wanted : 0xFFFF) << 16;
        // The decoder halves the image up to three times while both sides
        // stay at least the wanted size.
        for (int halving = 0; halving < 3 && width / 2 >= static_cast<uint64_t>(wanted) &&
                              height / 2 >= static_cast<uint64_t>(wanted);
             ++halving) {
            width /= 2;
            height /= 2;
        }
    }
    // An image of other than 24 or 32 bits a pixel is widened to 24 bits at
    // its full size before the scaling: that copy is held beside it.
    // Each side bounded first, so that the product cannot wrap: a 16-bit
    // image of 2147418113 x 1718039348 would come to 2^64 + 4 bytes.
    const uint64_t bytesPerPixel = (bpp < 8 ? 1 : bpp / 8) + (bpp == 24 || bpp == 32 ? 0 : 3);
    return width <= kMaxDecodedBytes && height <= kMaxDecodedBytes && width * height * bytesPerPixel <= kMaxDecodedBytes;
}

// The image as one of the standard bitmap types the copy below knows: 16-bit
// greyscale, 48- and 64-bit colour and the other special types are brought
// down to 8 bits a sample first, which the 24-bit conversion then takes.
FIBITMAP* StandardType(FIBITMAP* loaded)
{
    if (FreeImage_GetImageType(loaded) == FIT_BITMAP)
        return loaded;
    FIBITMAP* standard = FreeImage_ConvertToType(loaded, FIT_BITMAP, TRUE);
    FreeImage_Unload(loaded);
    return standard;
}

// Copies the rows bottom-up (FreeImage keeps the bottom row first). The
// engine's "32 bit BGRA" holds A, R, G, B in memory where FreeImage holds
// B, G, R, A, so 32-bit pixels are reordered on the way.
void CopyRows(FIBITMAP* dib, uint8_t* bits, int strideBytes, int width, int height, bool alpha)
{
    const unsigned pitch = FreeImage_GetPitch(dib);
    const uint8_t* source = FreeImage_GetBits(dib);
    for (int i = 0; i < height; ++i) {
        const uint8_t* from = source + static_cast<size_t>(i) * pitch;
        uint8_t* to = bits + static_cast<size_t>(height - 1 - i) * static_cast<size_t>(strideBytes);
        if (!alpha) {
            std::memcpy(to, from, static_cast<size_t>(width) * 3);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            to[4 * x + 0] = from[4 * x + FI_RGBA_ALPHA];
            to[4 * x + 1] = from[4 * x + FI_RGBA_RED];
            to[4 * x + 2] = from[4 * x + FI_RGBA_GREEN];
            to[4 * x + 3] = from[4 * x + FI_RGBA_BLUE];
        }
    }
}

// Averages blocks of factorX by factorY pixels of a 24- or 32-bit bitmap
// into one (the blocks of the last column and row may be narrower). The
// filtered rescale costs in proportion to the source's pixels and keeps a
// weight for every source pixel under each output pixel; an image many times
// the wanted size is brought to within twice that size this way first, so
// a strip millions of pixels wide costs one pass over its pixels.
template <unsigned Bytes>
void BoxShrinkRows(FIBITMAP* dib, FIBITMAP* out, unsigned factorX, unsigned factorY)
{
    const unsigned width = FreeImage_GetWidth(dib);
    const unsigned height = FreeImage_GetHeight(dib);
    const unsigned outWidth = FreeImage_GetWidth(out);
    const unsigned outHeight = FreeImage_GetHeight(out);
    std::vector<uint64_t> sums(static_cast<size_t>(outWidth) * Bytes);
    for (unsigned oy = 0; oy < outHeight; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        const unsigned y0 = oy * factorY;
        const unsigned y1 = std::min(height, y0 + factorY);
        for (unsigned y = y0; y < y1; ++y) {
            const BYTE* from = FreeImage_GetScanLine(dib, static_cast<int>(y));
            const BYTE* const end = from + static_cast<size_t>(width) * Bytes;
            uint64_t* sum = sums.data();
            while (from != end) {
                const BYTE* const blockEnd =
                    std::min<size_t>(end - from, static_cast<size_t>(factorX) * Bytes) + from;
                uint64_t block[Bytes] = {};
                for (; from != blockEnd; from += Bytes)
                    for (unsigned c = 0; c < Bytes; ++c)
                        block[c] += from[c];
                for (unsigned c = 0; c < Bytes; ++c)
                    sum[c] += block[c];
                sum += Bytes;
            }
        }
        BYTE* to = FreeImage_GetScanLine(out, static_cast<int>(oy));
        for (unsigned ox = 0; ox < outWidth; ++ox) {
            const unsigned x0 = ox * factorX;
            const uint64_t count = static_cast<uint64_t>(std::min(width, x0 + factorX) - x0) * (y1 - y0);
            for (unsigned c = 0; c < Bytes; ++c)
                to[static_cast<size_t>(ox) * Bytes + c] =
                    static_cast<BYTE>((sums[static_cast<size_t>(ox) * Bytes + c] + count / 2) / count);
        }
    }
}

FIBITMAP* BoxShrink(FIBITMAP* dib, unsigned factorX, unsigned factorY)
{
    const unsigned bpp = FreeImage_GetBPP(dib);
    const unsigned outWidth = (FreeImage_GetWidth(dib) + factorX - 1) / factorX;
    const unsigned outHeight = (FreeImage_GetHeight(dib) + factorY - 1) / factorY;
    FIBITMAP* out = FreeImage_Allocate(static_cast<int>(outWidth), static_cast<int>(outHeight), static_cast<int>(bpp));
    if (!out)
        return nullptr;
    if (bpp == 32)
        BoxShrinkRows<4>(dib, out, factorX, factorY);
    else
        BoxShrinkRows<3>(dib, out, factorX, factorY);
    return out;
}

// The image at the wanted size: a box average down to within twice it
// where it is larger, then the filtered rescale.
FIBITMAP* Rescale(FIBITMAP* dib, int width, int height)
{
    const unsigned factorX = std::max(1u, FreeImage_GetWidth(dib) / (2u * static_cast<unsigned>(width)));
    const unsigned factorY = std::max(1u, FreeImage_GetHeight(dib) / (2u * static_cast<unsigned>(height)));
    FIBITMAP* shrunk = nullptr;
    if (factorX > 1 || factorY > 1) {
        shrunk = BoxShrink(dib, factorX, factorY);
        if (!shrunk)
            return nullptr;
        dib = shrunk;
    }
    FIBITMAP* scaled = FreeImage_Rescale(dib, width, height, FILTER_LANCZOS3);
    if (shrunk)
        FreeImage_Unload(shrunk);
    return scaled;
}

veBitmap* MakeBitmap(FIBITMAP* dib, const char* path, bool alpha)
{
    const int width = static_cast<int>(FreeImage_GetWidth(dib));
    const int height = static_cast<int>(FreeImage_GetHeight(dib));
    const vePixelFormat format = alpha ? vePixelFormat_32BitBGRA : vePixelFormat_24BitBGR;
    veBitmap* bitmap = veBitmap_Create(1, width, height, format);
    if (!bitmap) {
        Calvid_Error("[ERROR 6] Creando imagen %s \n", path);
        return nullptr;
    }
    veBitmapInfo info {};
    if (!veBitmap_GetInfo(bitmap, &info, nullptr)) {
        Calvid_Error("[ERROR 3] Procesando informaci\xF3n de formato de la imagen %s \n", path);
        veBitmap_Destroy(&bitmap);
        return nullptr;
    }
    veBitmap* lock = nullptr;
    if (!veBitmap_LockForWriteFormat(bitmap, format, &lock)) {
        Calvid_Error("[ERROR 2] Bloqueando imagen para su escritura: %s \n", path);
        veBitmap_Destroy(&bitmap);
        return nullptr;
    }
    if (!lock) {
        veBitmap_SetFormat(nullptr, bitmap, format, 0, 0);
        if (!veBitmap_LockForWriteFormat(bitmap, format, &lock) || !lock) {
            Calvid_Error("[ERROR 7] Bloqueando imagen para su escritura: %s \n", path);
            veBitmap_Destroy(&bitmap);
            return nullptr;
        }
    }
    uint8_t* bits = static_cast<uint8_t*>(veBitmap_GetBits(lock));
    const int strideBytes = lock->info.stride * (alpha ? 4 : 3);
    if (bits)
        CopyRows(dib, bits, strideBytes, width, height, alpha);
    if (!veBitmap_Unlock(lock, 1)) {
        Calvid_Error("[ERROR 5] Desbloqueando imagen %s \n", path);
        veBitmap_Destroy(&bitmap);
        return nullptr;
    }
    veBitmap_RefreshMips(bitmap);
    return bitmap;
}
} // namespace

int Text_Create(void)
{
    if (!ShellVars.ShellEngine)
        return 0;
    gText.engine = ShellVars.ShellEngine;
    for (int f = 0; f < kTextFontCount; ++f)
        gText.fonts[f] = kFontMetrics[f];
    return 1;
}

void Text_ClearFontMetrics(void)
{
    gText = TextSystem {};
}

int Text_FontWidth(int font)
{
    if (font < 0 || font >= kTextFontCount || gText.fonts[font].advance == 0)
        return -1;
    return gText.fonts[font].advance;
}

int Text_FontHeight(int font)
{
    if (font < 0 || font >= kTextFontCount || gText.fonts[font].lineHeight == 0)
        return -1;
    return gText.fonts[font].lineHeight;
}

int Text_Draw(const char* text, int font, int x, int y, int alignment)
{
    if (!gText.engine || !text || text[0] == '\0' || font < 0 || font >= kTextFontCount)
        return 0;
    const TextFontMetrics& metrics = gText.fonts[font];
    y -= metrics.glyphHeight / 2;
    const int width = metrics.advance * static_cast<int>(std::strlen(text));
    if (alignment == kAlignCentre)
        x -= width / 2;
    else if (alignment == kAlignEnd)
        x -= width;
    if (font == kUndrawnFont)
        return 1;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c, x += metrics.advance) {
        veBitmap* glyph = *c < 128 ? GlyphOf(font, *c) : nullptr;
        if (!glyph)
            continue;
        const veEngineRect rect = {x, x + metrics.glyphWidth, y, y + metrics.glyphHeight};
        if (!veEngine_DrawScreenBitmap(nullptr, &rect, gText.engine, glyph, 255.0f)) {
            veError_Add(kSource, __LINE__, " [ERROR_SEC] Mostrando un caracter del men\xFA.\n");
            return 0;
        }
    }
    return 1;
}

veBitmap* Image_Load(char* path, size_t size, int width, int height)
{
    if (!path || size == 0 || path[0] == '\0')
        return nullptr;
    InitialiseFreeImage();
    ImageFile file;
    if (!file.Open(path)) {
        if (HasExtension(path))
            return nullptr;
        const size_t length = std::strlen(path);
        if (length + kLongestExtension >= size)
            return nullptr;
        bool found = false;
        for (const char* extension : kExtensions) {
            const std::string candidate = std::string(path) + extension;
            ImageFile tried;
            if (tried.Open(candidate.c_str())) {
                veStr_Copy(path, size, candidate.c_str());
                found = true;
                break;
            }
        }
        if (!found || !file.Open(path))
            return nullptr;
    }
    int flags = 0;
    if (!SizeIsSane(file, width, height, &flags))
        return nullptr;
    FreeImage_SeekMemory(file.memory, 0, SEEK_SET);
    FIBITMAP* loaded = FreeImage_LoadFromMemory(file.type, file.memory, flags);
    if (loaded)
        loaded = StandardType(loaded);
    if (!loaded)
        return nullptr;
    const unsigned bpp = FreeImage_GetBPP(loaded);
    const bool alpha = bpp == 32 && FreeImage_GetImageType(loaded) == FIT_BITMAP;
    const bool direct = alpha || (bpp == 24 && FreeImage_GetImageType(loaded) == FIT_BITMAP);
    const bool scaled = width > 0 && height > 0;
    FIBITMAP* copy = nullptr;
    if (direct && scaled) {
        copy = Rescale(loaded, width, height);
    } else {
        copy = direct ? FreeImage_Clone(loaded) : FreeImage_ConvertTo24Bits(loaded);
        if (copy && scaled) {
            FIBITMAP* rescaled = Rescale(copy, width, height);
            FreeImage_Unload(copy);
            copy = rescaled;
        }
    }
    veBitmap* bitmap = copy ? MakeBitmap(copy, path, alpha) : nullptr;
    if (copy)
        FreeImage_Unload(copy);
    FreeImage_Unload(loaded);
    return bitmap;
}
