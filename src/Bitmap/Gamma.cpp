/*
 * Applies a gamma curve, or its reverse, in place to texels or palette entries. veGamma_Apply
 * handles a whole bitmap: it locks either the palette or the range of levels and hands the memory
 * to veGamma_ApplyRect, which walks it texel by texel. The lookup tables are shared module state,
 * so BuildTables has to run before Build565 or Build4444, which derive their larger tables from
 * whatever g_forward holds. Texels equal to the colour key are left alone, and a corrected texel
 * that lands on the key is moved off it.
 */
#include "Base/Error.h"
#include "Bitmap/Bitmap.h"
#include "Bitmap/BitmapDriver.h"

#include <cmath>

namespace {

const char* const M = "Bitmap\\bitmap_gamma";

// Module tables, rebuilt when asked for another gamma. The two 16-bit
// tables turn one texel into its corrected value with a single lookup.
uint8_t g_forward[256];
uint8_t g_inverse[256];
float g_gamma = -1.0f;
uint16_t g_table565[65536];
uint16_t g_table4444[65536];
float g_gamma565 = -1.0f;
float g_gamma4444 = -1.0f;

// Needs a gamma above zero, because the exponent is its reciprocal; the callers check that first.
void BuildTables(float gamma)
{
    if (gamma == g_gamma)
        return;
    const double exponent = 1.0 / gamma;
    for (int i = 0; i < 256; ++i) {
        // With gamma 2, input 128 gives sqrt(128 / 255) * 255 + 0.4 = 181.07 and is stored as 181.
        const double v = std::pow(i / 255.0, exponent) * 255.0 + 0.4;
        g_forward[i] = uint8_t(v >= 255.0 ? 255 : int(v));
    }
    g_forward[0] = 0;
    g_forward[255] = 255;
    int from = 0;
    // The forward curve does not fall, so each pass fills the outputs from the previous level up
    // to this one and no slot is left unset.
    for (int i = 0; i < 256; ++i) {
        for (int j = from; j <= g_forward[i]; ++j)
            g_inverse[j] = uint8_t(i);
        from = g_forward[i];
    }
    for (int j = g_forward[255] + 1; j < 256; ++j)
        g_inverse[j] = 255;
    // The pass for i = 1 starts at slot 0 again and overwrites it with 1, so black has to be put
    // back to 0.
    g_inverse[0] = 0;
    g_inverse[255] = 255;
    g_gamma = gamma;
}

void Build565()
{
    // g_gamma names the curve now in g_forward, so this table is stale as soon as BuildTables has
    // switched to another gamma.
    if (g_gamma565 == g_gamma)
        return;
    for (uint32_t v = 0; v < 65536; ++v) {
        // Fields are scaled up to index the byte table, then scaled back. With gamma 2, red 16
        // reads g_forward[128] = 181 and becomes 181 / 8 = 22.
        const uint32_t r = g_forward[((v >> 11) & 31) * 8] / 8;
        const uint32_t g = g_forward[((v >> 5) & 63) * 4] / 4;
        const uint32_t b = g_forward[(v & 31) * 8] / 8;
        g_table565[v] = uint16_t((r << 11) | (g << 5) | b);
    }
    g_gamma565 = g_gamma;
}

void Build4444()
{
    if (g_gamma4444 == g_gamma)
        return;
    for (uint32_t v = 0; v < 65536; ++v) {
        const uint32_t r = g_forward[((v >> 8) & 15) * 16] / 16;
        const uint32_t g = g_forward[((v >> 4) & 15) * 16] / 16;
        const uint32_t b = g_forward[(v & 15) * 16] / 16;
        // The alpha nibble passes through as it is; the curve applies to colour alone.
        g_table4444[v] = uint16_t((v & 0xf000) | (r << 8) | (g << 4) | b);
    }
    g_gamma4444 = g_gamma;
}

// A gamma near 1, such as 1.05, or one of at most 0.1 counts as no correction. veGamma_ApplyRect
// does not ask this and corrects with whatever positive value it gets.
bool Neutral(float gamma)
{
    return gamma <= 0.1f || std::fabs(gamma - 1.0f) < 0.1f;
}

} // namespace

void veGamma_GetTables(float gamma, const uint8_t** forward, const uint8_t** inverse)
{
    // Without a positive gamma the tables are handed out as last built. The pointers lead to the
    // shared tables, so their contents change when a later call builds another gamma.
    if (gamma > 0.0f)
        BuildTables(gamma);
    if (forward)
        *forward = g_forward;
    if (inverse)
        *inverse = g_inverse;
}

int veGamma_ApplyRect(const veBitmapInfo* info, void* pixels, float gamma, int inverse)
{
    if (!info || !pixels)
        return 0;
    const vePixelFormat f = info->format;
    if (vePixelFormat_IsUv(f))
        return 1;
    if (!vePixelFormat_IsValid(f) || info->width < 0 || info->height < 0 || info->stride < info->width)
        return 0;
    const uint32_t bpp = vePixelFormat_BytesPerPixel(f);
    // A format number can be valid and still have no texel size, as "wavelet" does.
    if (bpp == 0)
        return 0;
    if (gamma <= 0.0f)
        return 1;
    BuildTables(gamma);
    const uint8_t* table = inverse ? g_inverse : g_forward;
    const uint16_t* whole = nullptr;
    if (!inverse && f == vePixelFormat_565RGB) {
        Build565();
        whole = g_table565;
    } else if (!inverse && f == vePixelFormat_4444ARGB) {
        Build4444();
        whole = g_table4444;
    }
    const int keyed = info->hasColorKey;
    const uint32_t key = info->colorKey;
    // The stride counts texels, not bytes.
    const size_t rowBytes = size_t(info->stride) * bpp;
    for (int y = 0; y < info->height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(pixels) + size_t(y) * rowBytes;
        for (int x = 0; x < info->width; ++x) {
            uint8_t* p = row + size_t(x) * bpp;
            const uint8_t* rc = p;
            const uint32_t old = vePixelFormat_GetValue(f, &rc);
            if (keyed && old == key)
                continue;
            uint32_t v;
            if (whole) {
                v = whole[old & 0xffff];
            } else if (bpp == 1) {
                v = table[old & 0xff];
            } else {
                int r, g, b, a;
                vePixelFormat_DecomposeValue(f, old, &r, &g, &b, &a);
                v = vePixelFormat_ComposeValue(f, table[r & 0xff], table[g & 0xff], table[b & 0xff], a);
                // vePixelFormat_PutValue stores all four bytes, so the unused one has to be merged
                // back into the value first.
                if (bpp == 4 && !vePixelFormat_GetAlphaMask(f)) {
                    // The X byte keeps what memory held.
                    const uint32_t colour = vePixelFormats[f].mask[0] | vePixelFormats[f].mask[1] | vePixelFormats[f].mask[2];
                    v = (v & colour) | (old & ~colour);
                }
            }
            // With gamma 0.5 and key 0, the 565 texel 0x0001 reads g_forward[8] = 0, which would
            // turn it transparent; it is stored as 1 instead.
            if (keyed && v == key)
                v ^= 1u;
            uint8_t* wc = p;
            vePixelFormat_PutValue(f, &wc, v);
        }
    }
    return 1;
}

int veGamma_Apply(veBitmap* bitmap, int inverse)
{
    if (!bitmap || Neutral(bitmap->gamma))
        return 1;
    veBitmap* b = veBitmap_Target(bitmap);
    if (b->lockCount || b->memoryOwner)
        return 0;
    if (!veBitmap_IsAttached(b))
        return 1;
    const float gamma = b->gamma;
    if (Neutral(gamma))
        return 1;
    BuildTables(gamma);
    // The pixels of a paletted bitmap are indices, so the curve goes over the colours in the
    // palette instead.
    if (vePixelFormat_HasPalette(b->driverInfo.format)) {
        vePalette* p = b->driverInfo.palette;
        uint8_t* entries;
        vePixelFormat f;
        int count;
        if (!p)
            return 1;
        if (!vePalette_Lock(p, &entries, &f, &count)) {
            VE_ERROR(M, nullptr);
            return 0;
        }
        // The entries are presented as an image one row high, with the palette's own key, so the
        // same loop serves both cases.
        veBitmapInfo image{};
        image.width = image.stride = count;
        image.height = 1;
        image.format = f;
        image.hasColorKey = p->hasColorKey;
        image.colorKey = p->colorKey;
        const int ok = veGamma_ApplyRect(&image, entries, gamma, inverse);
        // The unlock stands first in the condition so that it runs even when the correction
        // failed.
        if (!vePalette_Unlock(p) || !ok) {
            VE_ERROR(M, nullptr);
            return 0;
        }
        return 1;
    }
    const int first = b->driverInfo.firstLevel, last = b->driverInfo.lastLevel;
    veBitmap* recs[kBitmapMaxLevels] = {};
    if (!veBitmap_LockForWrite(b, first, last, recs)) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    int ok = 1;
    for (int l = first; l <= last; ++l) {
        veBitmap* rec = recs[l - first];
        void* texels = veBitmap_GetBits(rec);
        if (!texels) {
            VE_ERROR(M, nullptr);
            ok = 0;
            // A failed level does not stop the others; the result is 0, but the remaining levels
            // are still corrected and unlocked below.
            continue;
        }
        if (!veGamma_ApplyRect(&rec->info, texels, gamma, inverse)) {
            VE_ERROR(M, nullptr);
            ok = 0;
        }
    }
    for (int l = first; l <= last; ++l)
        if (!veBitmap_Unlock(recs[l - first], 0)) {
            VE_ERROR(M, nullptr);
            ok = 0;
        }
    return ok;
}
