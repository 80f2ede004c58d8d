// "Plasma": a moving plasma pattern on a 256 x 256 texture, summed from
// four sliding windows into two precomputed wave tables, shown as palette
// indices (with an optional cycling palette) or used to shift the
// texture's own first picture sideways.
#include <cmath>
#include <cstring>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Bitmap/Bitmap.h"
#include "Fx/Fx.h"
#include "Procedurals/ProcText.h"
#include "Procedurals/ProcTypes.h"
#include "Procedurals/ProcUtil.h"

namespace {

// Draws one moving plasma picture per Animate call into an 8-bit texture of fixed size. Create
// takes or makes the texture, reads the parameter words, picks random starting phases and fills
// the shared tables; Frame only reads those tables, so Create has to succeed before a frame is
// drawn. The phases live in the instance and carry the motion from call to call. Animate first
// rewrites the palette if it cycles, then Frame turns the layer phases into table offsets and
// writes one byte per pixel.
constexpr const char* kSource = "plasma";
constexpr const char* kSeparators = " ,\n\r";
constexpr int kSide = 256;
// Twice the window side. A window starts at 0 to 255 in each direction and covers 256 entries, so
// its highest index is 255 + 255 = 510 and Frame's inner loop needs no wrapping.
constexpr int kTable = 512;
constexpr size_t kMinParams = 10;
// A full turn divided by 256, so palette entry 255 leads back into entry 0 without a visible seam
// when an index wraps.
constexpr double kEntryAngle = 0.02454369328916073;
constexpr double kPaletteStepAngle = 0.5235987901687622;
constexpr double kTwoPi = 6.283185307179586;
// Speeds beyond this would turn the phases infinite within a few frames.
constexpr double kMaxSpeed = 1e6;

// The shared tables, built by the process's first Plasma at level load
// (a quarter of a million roots and sines, too many for a frame).
struct PlasmaTables {
    bool built = false;
    uint8_t a[kTable * kTable];
    uint8_t b[kTable * kTable];
    int8_t d[kSide];
};
PlasmaTables Tables;

void BuildTables()
{
    if (Tables.built)
        return;
    // Also a full turn over 256, so both wave tables repeat after 256 entries in each direction.
    const float s = 0.024543693f;
    for (int y = 0; y < kTable; ++y) {
        const double c = std::cos(static_cast<double>(static_cast<float>(y) * s)) * 150.0;
        const double cy = c * c;
        for (int x = 0; x < kTable; ++x) {
            const double sx = std::sin(static_cast<double>(static_cast<float>(x) * s)) * 150.0;
            const double d = std::sqrt(sx * sx + cy + 16.0) - 4.0;
            // The distance d runs from 0 to about 208, so five times it no longer fits a byte and
            // only the value modulo 256 is kept: 1041 at the far end becomes 17. The wraps show up
            // as repeated rings.
            Tables.a[y * kTable + x] = static_cast<uint8_t>(static_cast<int>(d * 5.0 + 0.4));
            // Here the sine is lifted to 0..2 before scaling, so the entries stay within 0 to 180
            // and do not wrap.
            Tables.b[y * kTable + x] =
                static_cast<uint8_t>(static_cast<int>((std::sin(d * 0.10526315789473684) + 1.0) * 90.0 + 0.4));
        }
    }
    // Sideways shifts of at most 16 pixels either way, which is why a single addition or
    // subtraction of the side is enough to bring x back into range in Frame.
    for (int i = 0; i < kSide; ++i)
        Tables.d[i] = static_cast<int8_t>(static_cast<int>(std::sin(i * 0.02454369328916073) * 16.0));
    Tables.built = true;
}

double Wave(double t, int n, bool cosine)
{
    // Stretches the -1..1 of the sine or cosine over 0..n - 1; with n = 256 a zero sine gives
    // 127.5.
    return ((cosine ? std::cos(t) : std::sin(t)) + 1.0) * (n - 1) * 0.5;
}

// The offset of one layer into the tables, 0..n - 1; the phase moves on.
int LayerOffset(double* phase, double step, int n, bool cosine)
{
    const double p = *phase;
    *phase = std::fmod(p + step, kTwoPi);
    // The wave is sampled one step before and one step after the current phase. If both fall on
    // the same whole offset, as they do with a zero step, that offset is used and no random number
    // is drawn.
    const int below = static_cast<int>(Wave(p - step, n, cosine));
    const int above = static_cast<int>(Wave(p + step, n, cosine));
    if (below == above)
        return below;
    // Mean of the three samples, with up to 0.49 of random dither that can tip a value over the
    // next whole number. Sine, n = 256, phase 0 and step 0.1 give 114, 127.5 and 140, so the
    // result is 127.
    const int blended = static_cast<int>(((Fx_Random() % 50) * 0.01 + Wave(p, n, cosine) + below + above) / 3.0);
    return blended < 0 ? 0 : blended > n - 1 ? n - 1 : blended;
}

int MakePalette(PlasmaInstance* p, float step)
{
    veBitmap* texture = p->bitmap;
    vePalette* palette = veBitmap_GetPalette(texture);
    if (!palette) {
        vePalette* made = vePalette_Create(vePixelFormat_32BitARGB, 256);
        if (!made)
            return 0;
        // The local handle is given up whether or not the texture accepted the palette, so the
        // pointer used from here on is fetched from the texture again.
        const int given = veBitmap_SetPalette(texture, made);
        vePalette_Destroy(&made);
        palette = given ? veBitmap_GetPalette(texture) : nullptr;
        if (!palette)
            return 0;
    }
    uint8_t* entries = nullptr;
    vePixelFormat format = vePixelFormat_Invalid;
    int count = 0;
    if (!vePalette_Lock(palette, &entries, &format, &count))
        return 0;
    // The loop below writes 256 entries without further checks, so a shorter palette is refused
    // here.
    if (count < 256) {
        vePalette_Unlock(palette);
        return 0;
    }
    uint8_t* cursor = entries;
    for (int i = 0; i < 256; ++i) {
        const double a = i * kEntryAngle;
        // Each channel is a cosine over the whole palette, scaled to 0..254 and displaced by its
        // own phase.
        const int r = static_cast<int>((std::cos(a + p->palettePhases[0]) + 1.0) * 127.0);
        const int g = static_cast<int>((std::cos(a + p->palettePhases[1]) + 1.0) * 127.0);
        const int b = static_cast<int>((std::cos(a + p->palettePhases[2]) + 1.0) * 127.0);
        vePixelFormat_PutColor(format, &cursor, r, g, b, 255);
    }
    // The phases advance only after the colours are written, so a call with step 0, as Create
    // makes, fills the palette and leaves them unchanged. A step that is not finite also counts as
    // 0, since it would spoil the phases for good.
    const double dt = std::isfinite(step) ? step : 0.0;
    p->palettePhases[0] = std::fmod(p->palettePhases[0] + 2.1 * dt, kTwoPi);
    p->palettePhases[1] = std::fmod(p->palettePhases[1] - 1.5 * dt, kTwoPi);
    p->palettePhases[2] = std::fmod(p->palettePhases[2] + 3.0 * dt, kTwoPi);
    return vePalette_Unlock(palette);
}

int Frame(PlasmaInstance* p, float step)
{
    veBitmap* texture = p->bitmap;
    veBitmap_SetGamma(texture, 1.0f, 0);
    veBitmap* rec = nullptr;
    if (!veBitmap_LockForWriteFormat(texture, texture->info.format, &rec))
        return 0;
    uint8_t* bits = static_cast<uint8_t*>(veBitmap_GetBits(rec));
    const veBitmapInfo info = rec->info;
    // The loops rely on these checks: one byte per pixel, exactly 256 x 256, and rows at least
    // that long.
    if (!bits || info.format != vePixelFormat_8BitPal || info.width != kSide || info.height != kSide ||
        info.stride < kSide) {
        veBitmap_Unlock(rec, 0);
        return 0;
    }
    veBitmap* srcRec = nullptr;
    const uint8_t* src = nullptr;
    int srcStride = 0;
    // Both bitmaps are locked at once in this mode, so each failing exit from here on has to
    // release every lock already taken.
    if (p->distortion) {
        if (!p->source || !veBitmap_LockForRead(p->source, 0, 0, &srcRec)) {
            veBitmap_Unlock(rec, 0);
            return 0;
        }
        src = static_cast<const uint8_t*>(veBitmap_GetBits(srcRec));
        srcStride = srcRec->info.stride;
        if (!src || srcRec->info.format != vePixelFormat_8BitPal || srcRec->info.width != kSide ||
            srcRec->info.height != kSide) {
            veBitmap_Unlock(srcRec, 0);
            veBitmap_Unlock(rec, 0);
            return 0;
        }
    }
    const double dt = std::isfinite(step) ? step : 0.0;
    const double s = p->speed * dt * 2.0;
    double* ph = p->layerPhases;
    // Each phase has its own rate, so the windows drift apart instead of moving as one. The phases
    // are not used in index order: ph[3] goes with rate 0.1 and ph[2] with 0.85.
    const int l1 = LayerOffset(&ph[0], s * 0.3, kSide, true);
    const int l2 = LayerOffset(&ph[1], s * 0.2, kSide, false);
    const int l3 = LayerOffset(&ph[3], s * 0.1, kSide, true);
    const int l4 = LayerOffset(&ph[2], s * 0.85, kSide, false);
    const int l5 = LayerOffset(&ph[4], s * 0.4, kSide, true);
    const int l6 = LayerOffset(&ph[5], s * 0.15, kSide, false);
    const int l7 = LayerOffset(&ph[6], s * 0.35, kSide, true);
    const int l8 = LayerOffset(&ph[7], s * 0.05, kSide, false);
    // One offset picks the starting row, the other the starting column. For the second window the
    // row comes from l3 and the column from l4, the reverse of the other three.
    const uint8_t* a = Tables.a + l2 * kTable + l1;
    const uint8_t* b1 = Tables.b + l3 * kTable + l4;
    const uint8_t* b2 = Tables.b + l6 * kTable + l5;
    const uint8_t* b3 = Tables.b + l8 * kTable + l7;
    // Rounds the offset and brings it into 0..255 even when a negative colour speed has taken it
    // below zero: -3 becomes -2 after rounding, then 254.
    const int c = ((static_cast<int>(p->colourOffset + 0.5) % 256) + 256) % 256;
    p->colourOffset = std::fmod(p->colourOffset + p->colourSpeed * dt * 30.0, 256.0);
    // The index each plasma value shows, worked out once for the 256 values
    // rather than per pixel: a keyed texture never shows its key.
    uint8_t shown[256];
    // With key 5 only value 5 changes, to 4. With a key above 200 the remainder is taken instead:
    // for key 201, value 201 shows as 0 and 255 as 54.
    const int keyed = info.hasColorKey;
    const int key = static_cast<int>(info.colorKey & 255u);
    for (int v = 0; v < 256; ++v)
        shown[v] = static_cast<uint8_t>(!keyed ? v : key > 200 ? v % key : v == key ? key ^ 1 : v);
    for (int y = 0; y < kSide; ++y) {
        uint8_t* out = bits + static_cast<ptrdiff_t>(y) * info.stride;
        const int r = y * kTable;
        for (int x = 0; x < kSide; ++x) {
            // The sum is reduced to a byte, so adding c moves all values round the 256 steps by
            // the same amount.
            const int v = (a[r + x] + b1[r + x] + b2[r + x] + b3[r + x] + c) & 255;
            if (p->distortion) {
                // The plasma value selects a shift rather than a colour. The pixel comes from the
                // same row of the source, wrapped at the sides, and keeps its own palette index.
                int sx = x + Tables.d[v];
                if (sx < 0)
                    sx += kSide;
                else if (sx >= kSide)
                    sx -= kSide;
                out[x] = src[static_cast<ptrdiff_t>(y) * srcStride + sx];
            } else {
                out[x] = shown[v];
            }
        }
    }
    if (srcRec)
        veBitmap_Unlock(srcRec, 0);
    return veBitmap_Unlock(rec, 1);
}

// Also used by Create on half-built instances, so either bitmap may still be null.
void Destroy(void* instance)
{
    PlasmaInstance* p = static_cast<PlasmaInstance*>(instance);
    if (!p)
        return;
    if (p->source)
        veBitmap_Destroy(&p->source);
    if (p->bitmap)
        veBitmap_Destroy(&p->bitmap);
    veHeap_Free(p);
}

double Speed(double v)
{
    return v > kMaxSpeed ? kMaxSpeed : v < -kMaxSpeed ? -kMaxSpeed : v;
}

// The parameter words; false when the palette they name fails.
bool ReadParams(PlasmaInstance* p, const char* params)
{
    ProcWords words(params, kSeparators);
    double v = 0;
    if (words.NextReal(&v))
        p->speed = Speed(v);
    if (words.NextReal(&v))
        p->colourSpeed = Speed(v);
    const char* w;
    size_t n;
    // The words are read strictly in order: speed, colour speed, the two switches, then the
    // palette text. A number that cannot be read leaves its default of 1.0 in place.
    const bool driverFormat = words.Next(&w, &n) && ProcText_Switch(w, n) != 0;
    p->distortion = words.Next(&w, &n) && ProcText_Switch(w, n) != 0;
    if (!p->distortion) {
        // Without a palette text after the switches the default palette is used.
        const char* palette = words.AtEnd() ? nullptr : words.cursor;
        if (!ProcUtil_SetPalette(p->bitmap, palette ? &palette : nullptr))
            return false;
    } else {
        // Frame overwrites the texture, so the picture to be displaced is copied here, before the
        // first frame.
        p->source = veBitmap_Create(1, kSide, kSide, vePixelFormat_8BitPal);
        if (!p->source || !veBitmap_BlitBitmap(p->source, p->bitmap))
            return false;
    }
    return !driverFormat || veBitmap_SetPreferredFormat(p->bitmap, vePixelFormat_4444ARGB);
}

void* Create(veBitmap** slot, const char* params)
{
    if (!slot)
        return nullptr;
    PlasmaInstance* p = static_cast<PlasmaInstance*>(veHeap_AllocateClear(sizeof(PlasmaInstance)));
    if (!p)
        return nullptr;
    const bool made = *slot == nullptr;
    bool ok = true;
    if (made) {
        *slot = veBitmap_Create(1, kSide, kSide, vePixelFormat_8BitPal);
        p->bitmap = *slot;
        ok = p->bitmap != nullptr;
    } else {
        veBitmap* b = *slot;
        // An "8bit pal" texture keeps its colour key; others are converted without one.
        const bool keep = b->info.format == vePixelFormat_8BitPal && b->info.hasColorKey;
        // p->bitmap is set only after the conversion succeeds and the reference is added. If the
        // conversion fails it is still null, and Destroy does not release a bitmap the instance
        // holds no reference to.
        ok = veBitmap_SetFormat(nullptr, b, vePixelFormat_8BitPal, keep, keep ? b->info.colorKey : 0) != 0;
        if (ok) {
            veBitmap_ClearMipmaps(b);
            veBitmap_AddReference(b);
            p->bitmap = b;
        }
    }
    if (ok && (veBitmap_GetWidth(p->bitmap) != kSide || veBitmap_GetHeight(p->bitmap) != kSide)) {
        veError_Add(kSource, __LINE__,
                    " [ERROR_SEC] Creando procedimiento 'Plasma'. Tama\xF1o de la textura fuera de rango. Debe ser de "
                    "un tama\xF1o de 256 x 256\n");
        ok = false;
    }
    if (ok) {
        p->speed = 1.0;
        p->colourSpeed = 1.0;
        // A text under ten characters counts as no parameters: "1 1 0 0" has seven and gets the
        // cycling palette at default speeds.
        if (!params || std::strlen(params) < kMinParams) {
            p->paletteCycling = 1;
            for (double& phase : p->palettePhases)
                phase = (Fx_Random() % 6) * kPaletteStepAngle;
            ok = MakePalette(p, 0.0f) != 0;
        } else {
            ok = ReadParams(p, params);
        }
    }
    if (!ok) {
        // Destroy is about to release the bitmap made here, so the caller's slot must not keep
        // pointing to it.
        if (made)
            *slot = nullptr;
        Destroy(p);
        return nullptr;
    }
    for (double& phase : p->layerPhases)
        phase = (Fx_Random() % 10) * 0.1;
    BuildTables();
    return p;
}

int Animate(void* instance, float step)
{
    PlasmaInstance* p = static_cast<PlasmaInstance*>(instance);
    if (!p || !p->bitmap)
        return 0;
    // If the palette cannot be written, the picture and the layer phases stay as they were.
    if (p->paletteCycling && !MakePalette(p, step))
        return 0;
    return Frame(p, step);
}

const ProcDescriptor kPlasma = {kProcVersion, {'c', 'O', 'r', 'P'}, "Plasma", Create, Destroy, Animate};

} // namespace

const ProcDescriptor* ProcPlasma_GetDescriptor(void)
{
    return &kPlasma;
}
