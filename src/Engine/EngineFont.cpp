// The engine's debug font: the glyph cells compiled into the program are
// drawn into one colour-keyed bitmap that lives in the driver as a 2D
// surface; each queued character is a BlitDecal of its cell.
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"
#include "Engine/EngineFont.h"

#include "Base/Error.h"
#include "Bitmap/Bitmap.h"

namespace {

// Builds the debug font as a bitmap in memory and registers it with the engine, which needs no
// driver yet: creation loads the font before one is bound. Loading locks the bitmap, paints the
// glyph cells, sets the colour key, registers it and then records where each cell starts. Freeing
// unregisters the bitmap before dropping the engine's own reference.
constexpr const char* kSource = kEngineSource;
constexpr uint32_t kInk = 0x00FFFFFF;   // "32 bit XRGB" white
constexpr uint32_t kPaper = 0x00000000; // the colour key

// The stride counts pixels, not bytes, since it is added to a 32-bit pointer. Code 65 lands in
// column 1, row 4, so its cell starts at x 8, y 56; a glyph row of 0x81 inks columns 0 and 7.
void FillGlyphs(uint8_t* bits, int stride)
{
    uint32_t* pixels = reinterpret_cast<uint32_t*>(bits);
    for (int code = 0; code < kEngineFontGlyphCount; ++code) {
        const int cellX = (code % kEngineFontColumns) * kEngineFontCellWidth;
        const int cellY = (code / kEngineFontColumns) * kEngineFontCellHeight;
        for (int y = 0; y < kEngineFontCellHeight; ++y) {
            const uint8_t row = veEngineFont_Glyphs[code][y];
            uint32_t* out = pixels + static_cast<size_t>(cellY + y) * static_cast<size_t>(stride) + cellX;
            for (int x = 0; x < kEngineFontCellWidth; ++x)
                out[x] = (row & (0x80 >> x)) ? kInk : kPaper;
        }
    }
}

} // namespace

int veEngine_LoadFont(veEngine* engine)
{
    if (!engine) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    veBitmap* font =
        veBitmap_Create(1, kEngineFontBitmapWidth, kEngineFontBitmapHeight, vePixelFormat_32BitXRGB);
    if (!font) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    veBitmap* record = nullptr;
    if (!veBitmap_LockForWrite(font, 0, 0, &record)) {
        VE_ERROR(kSource, nullptr);
        veBitmap_Destroy(&font);
        return 0;
    }
    veBitmapInfo info = {};
    uint8_t* bits = static_cast<uint8_t*>(veBitmap_GetBits(record));
    // FillGlyphs checks no bounds, so the locked bitmap must be at least 128 pixels in stride and
    // 224 rows high.
    if (!bits || !veBitmap_GetInfo(record, &info, nullptr) || info.stride < kEngineFontBitmapWidth ||
        info.height < kEngineFontBitmapHeight) {
        VE_ERROR(kSource, nullptr);
        veBitmap_Unlock(record, 0);
        veBitmap_Destroy(&font);
        return 0;
    }
    FillGlyphs(bits, info.stride);
    if (!veBitmap_Unlock(record, 1)) {
        VE_ERROR(kSource, nullptr);
        veBitmap_Destroy(&font);
        return 0;
    }
    if (!veBitmap_SetColorKey(font, 1, kPaper, 0)) {
        VE_ERROR(kSource, nullptr);
        veBitmap_Destroy(&font);
        return 0;
    }
    if (!veEngine_RegisterBitmap(font, engine)) {
        VE_ERROR(kSource, nullptr);
        veBitmap_Destroy(&font);
        return 0;
    }
    // The list holds its own reference now; ours is the engine's.
    engine->font = font;
    // Code 65 packs x 8 and y 56 as 0x00080038. The largest origins, 120 and 210, fit easily in 16
    // bits each.
    for (int code = 0; code < kEngineFontGlyphCount; ++code) {
        const uint32_t x = static_cast<uint32_t>((code % kEngineFontColumns) * kEngineFontCellWidth);
        const uint32_t y = static_cast<uint32_t>((code / kEngineFontColumns) * kEngineFontCellHeight);
        engine->glyphOrigins[code] = (x << 16) | y;
    }
    return 1;
}

// Having no font counts as success, so disposal may call this regardless.
int veEngine_FreeFont(veEngine* engine)
{
    if (!engine || !engine->font)
        return 1;
    int result = 1;
    // A failed unregistering only changes the result; the engine's reference is still dropped
    // below.
    if (!veEngine_UnregisterBitmap(engine, engine->font)) {
        VE_ERROR(kSource, nullptr);
        result = 0;
    }
    veBitmap_Destroy(&engine->font);
    engine->font = nullptr;
    return result;
}
