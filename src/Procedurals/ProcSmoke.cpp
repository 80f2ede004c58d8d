// "Smoke": particles emitted near a source point drift, slow down and rise;
// the front-most one at each pixel brightens it by its speed and the depth
// step to its left neighbour, the pixels just behind it darken, and two
// smoothing passes spread and fade the picture, which is never cleared.
#include <climits>
#include <cmath>
#include <cstring>

#include "Base/Heap.h"
#include "Bitmap/Bitmap.h"
#include "Fx/Fx.h"
#include "Procedurals/BmUtil.h"
#include "Procedurals/ProcText.h"
#include "Procedurals/ProcTypes.h"

namespace {

// Simulates smoke particles in fixed point and paints them into an 8-bit texture, one step per
// call. Move advances the particles and records, for each pixel, the depth and brightness of the
// front-most one in two buffers; Render then reads those buffers to change the picture, so the two
// must run in that order. The picture itself carries over between steps, while the buffers are
// rebuilt each time. Create prepares the texture and buffers and runs the first step itself.
constexpr const char* kSeparators = " \t,+\n\r";
constexpr int kNewSide = 128;
// Positions and speeds hold 16 fraction bits, so 65536 is one pixel.
constexpr int32_t kOnePixel = 65536;
constexpr int32_t kSlowest = 4096;     // a sixteenth of a pixel per step
// Subtracted from the vertical speed at each step, a thirty-second of a pixel. With the damping in
// Move it settles at -65536, one pixel upwards per step, where both changes are 2048 and cancel
// out.
constexpr int32_t kRise = 2048;
constexpr float kIntensity = 1.2715657e-5f;
const char* const kPaletteNames[kProcKeyPalettes] = {"Smoke_PalSlime", "Smoke_PalFire", "Smoke_PalOrange",
                                                     "Smoke_PalBlue"};

// A fixed-point value of a real, held to the 32-bit range less its lowest
// value, so that its negation stays in range too: the parameters may be
// any number.
int32_t Fixed(double v)
{
    // The comparison is negated so that a NaN lands here too; it becomes 0. Casting a NaN or an
    // out-of-range value to an integer would be undefined.
    if (!(v > static_cast<double>(-INT_MAX)))
        return v != v ? 0 : -INT_MAX;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int32_t>(v);
}

// Sums wrap instead of overflowing: a particle that far out is emitted again.
int32_t Add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t Signed(int32_t magnitude)
{
    return Fx_Random() & 1 ? -magnitude : magnitude;
}

void Emit(const SmokeInstance* s, SmokeParticle* p)
{
    const int first = Fx_Random();
    const int g = first & 1 ? Fx_Random() : -Fx_Random();
    // The scatter is multiplied by sourceX, so it widens as the source moves right and vanishes
    // when sourceX is 0.
    p->x = Fixed(static_cast<double>(s->sourceX) * kOnePixel + static_cast<double>(g) * s->sourceX);
    const int32_t dy = Fx_Random() * 8;
    p->y = Add(Signed(dy), Fixed(static_cast<double>(s->sourceY) * kOnePixel));
    const int32_t dz = Fx_Random() * 2;
    p->z = Add(Signed(dz), Fixed(static_cast<double>(s->sourceDepth) * kOnePixel));
    const int32_t dx = Fx_Random() * 2;
    p->speedX = Add(Signed(dx), Fixed(static_cast<double>(s->speed) * kOnePixel));
    const int32_t vy = Fixed(static_cast<double>(Fx_Random()) * s->verticalSpread);
    p->speedY = Fx_Random() & 1 ? -vy : vy;
    const int32_t vz = Fixed(static_cast<double>(Fx_Random()) * 2.0 * s->depthSpread);
    p->speedZ = Fx_Random() & 1 ? -vz : vz;
}

int Pixel(int32_t position)
{
    // The shift rounds down, so a position just left of the edge gives -1 and not 0, and Move sees
    // it as outside.
    return static_cast<int16_t>(position >> 16);
}

void Move(SmokeInstance* s)
{
    // A depth of 0 marks an empty pixel for Render, so particles with z at or below 0 are never
    // drawn.
    std::memset(s->depth, 0, sizeof(int32_t) * static_cast<size_t>(s->pixels));
    std::memset(s->intensity, 0, sizeof(float) * static_cast<size_t>(s->pixels));
    for (int i = 0; i < s->count; ++i) {
        SmokeParticle& p = s->particles[i];
        // New instances start with zeroed particles, so the first step emits them all here. A
        // particle emitted in a step is not plotted until the next one.
        if (p.speedX < kSlowest) {
            Emit(s, &p);
            continue;
        }
        p.x = Add(p.x, p.speedX);
        p.y = Add(p.y, p.speedY);
        p.z = Add(p.z, p.speedZ);
        // Loses a thirty-second per step: from 4 pixels per step a particle takes about 130 steps
        // to fall below kSlowest and covers some 126 pixels on the way.
        p.speedX -= p.speedX >> 5;
        p.speedY = p.speedY - (p.speedY >> 5) - kRise;
        p.speedZ -= p.speedZ >> 5;
        const int x = Pixel(p.x), y = Pixel(p.y);
        if (x < 0 || x >= s->width || y < 0 || y >= s->height) {
            Emit(s, &p);
            continue;
        }
        const int at = y * s->width + x;
        // Larger z is nearer, and on a tie the earlier particle keeps the pixel.
        if (p.z > s->depth[at]) {
            s->depth[at] = p.z;
            s->intensity[at] = static_cast<float>(p.speedX) * kIntensity;
        }
    }
}

int Render(SmokeInstance* s)
{
    veBitmap* rec = nullptr;
    // If the lock fails the step reports 0, but the particles have already moved on.
    uint8_t* bits = ProcKeys_LockPixels(s->bitmap, s->width, s->height, &rec);
    if (!bits)
        return 0;
    const veBitmapInfo info = rec->info;
    // The buffers are width pixels a row, the bitmap's rows stride pixels.
    const int w = s->width, stride = info.stride;
    for (int i = 0; i <= s->pixels - 6; ++i) {
        const int32_t d = s->depth[i];
        if (d == 0)
            continue;
        const int32_t before = i > 0 ? s->depth[i - 1] : 0;
        // The depth step in whole pixels around a middle of 128: depth 25 beside an empty pixel
        // gives 153, beside depth 30 it gives 123.
        int shade = static_cast<int>((static_cast<int64_t>(d) - before) >> 16) + 128;
        shade = shade < 0 ? 0 : shade > 255 ? 255 : shade;
        uint8_t& pixel = bits[ProcPixelOffset(i, w, stride)];
        // The intensity is cut to a whole number, so a particle slower than about 1.2 pixels per
        // step adds no light, though it still darkens what lies behind. At 2 pixels per step it is
        // 1, and shade 153 lifts a pixel of 40 to 193.
        const float lit = static_cast<float>(pixel) + std::trunc(s->intensity[i]) * static_cast<float>(shade);
        pixel = static_cast<uint8_t>(lit >= 255.0f ? 255 : lit <= 0.0f ? 0 : static_cast<int>(lit));
        ProcDarkenBehind(bits, i, w, stride, [&](int k) { return d > s->depth[i + k]; });
    }
    // Smoothing waits until all particles are drawn, so it spreads the finished picture.
    for (int pass = 0; pass < 2; ++pass)
        veBmUtil_Smooth(1, &info, bits, bits, 0);
    return veBitmap_Unlock(rec, 1);
}

int Step(SmokeInstance* s)
{
    Move(s);
    return Render(s);
}

void Destroy(void* instance)
{
    SmokeInstance* s = static_cast<SmokeInstance*>(instance);
    if (!s)
        return;
    veHeap_Free(s->depth);
    veHeap_Free(s->intensity);
    if (s->bitmap)
        veBitmap_Destroy(&s->bitmap);
    veHeap_Free(s);
}

void ReadParams(SmokeInstance* s, const char* params)
{
    ProcWords words(params, kSeparators);
    const char* w;
    size_t n;
    // The first word is used up even if it names no palette; the palette then stays at index 0.
    if (words.Next(&w, &n))
        for (int i = 0; i < kProcKeyPalettes; ++i)
            if (ProcText_Is(w, n, kPaletteNames[i]))
                s->palette = i;
    int32_t count = s->count;
    if (words.NextInt(&count))
        s->count = count < 0 ? 0 : count > kSmokeMaxParticles ? kSmokeMaxParticles : count;
    // Listed in the order of the text. Reading stops at the first missing number and the rest keep
    // their defaults: "Smoke_PalFire 100 10 64" sets the palette, the count, sourceX and sourceY
    // only.
    float* reals[] = {&s->sourceX, &s->sourceY, &s->sourceDepth, &s->speed, &s->verticalSpread, &s->depthSpread};
    for (float* r : reals) {
        double v = 0;
        if (!words.NextReal(&v))
            break;
        // Beyond the float range a value would turn infinite.
        *r = static_cast<float>(v > 1e30 ? 1e30 : v < -1e30 ? -1e30 : v);
    }
}

bool PrepareBitmap(SmokeInstance* s, veBitmap** slot)
{
    if (!*slot) {
        *slot = veBitmap_Create(1, kNewSide, kNewSide, vePixelFormat_8BitPal);
        if (!*slot)
            return false;
        s->bitmap = *slot;
    } else {
        // This reference is the one Destroy releases. It is taken before anything can fail, so
        // Create can call Destroy after any failure below.
        veBitmap_AddReference(*slot);
        s->bitmap = *slot;
        // Refused while the bitmap is locked (the engine logs it); the
        // conversion below then fails.
        veBitmap_SetColorKey(s->bitmap, 0, 0, 0);
    }
    if (!veBitmap_SetFormat(nullptr, s->bitmap, vePixelFormat_8BitPal, 0, 0))
        return false;
    veBitmap_ClearMipmaps(s->bitmap);
    veBitmap_SetPreferredFormat(s->bitmap, vePixelFormat_4444ARGB);
    if (!veBmUtil_Clear(s->bitmap) || !ProcKeys_SetPalette(s->bitmap, kProcKeyPalette[s->palette]))
        return false;
    s->width = veBitmap_GetWidth(s->bitmap);
    s->height = veBitmap_GetHeight(s->bitmap);
    // Checked before the buffers are sized from the product.
    if (s->width < 1 || s->height < 1)
        return false;
    s->pixels = s->width * s->height;
    s->depth = static_cast<int32_t*>(veHeap_AllocateClear(sizeof(int32_t) * static_cast<size_t>(s->pixels)));
    s->intensity = static_cast<float*>(veHeap_AllocateClear(sizeof(float) * static_cast<size_t>(s->pixels)));
    return s->depth && s->intensity;
}

void* Create(veBitmap** slot, const char* params)
{
    if (!slot)
        return nullptr;
    SmokeInstance* s = static_cast<SmokeInstance*>(veHeap_AllocateClear(sizeof(SmokeInstance)));
    if (!s)
        return nullptr;
    s->count = 128;
    s->sourceX = 6.0f;
    s->sourceY = 64.0f;
    s->sourceDepth = 25.0f;
    s->speed = 4.0f;
    s->verticalSpread = 5.0f;
    s->depthSpread = 1.0f;
    // Runs after the defaults are set, so words left out do not disturb them.
    ReadParams(s, params);
    const bool made = *slot == nullptr;
    if (!PrepareBitmap(s, slot)) {
        if (made && *slot) {
            // The engine never saw the bitmap made here: it goes with the instance.
            *slot = nullptr;
        }
        Destroy(s);
        return nullptr;
    }
    // Possible only now that the size is known. On a texture 32 pixels high the default sourceY of
    // 64 becomes 31.
    s->sourceX = std::fmin(std::fmax(s->sourceX, 0.0f), static_cast<float>(s->width - 1));
    s->sourceY = std::fmin(std::fmax(s->sourceY, 0.0f), static_cast<float>(s->height - 1));
    if (!Step(s)) {
        if (made)
            *slot = nullptr;
        Destroy(s);
        return nullptr;
    }
    return s;
}

int Animate(void* instance, float)
{
    // The elapsed time is ignored: every call is one fixed step, so speeds are in pixels per call.
    // A missing instance or bitmap returns 1, not the 0 of a failed step.
    SmokeInstance* s = static_cast<SmokeInstance*>(instance);
    if (!s || !s->bitmap)
        return 1;
    return Step(s);
}

const ProcDescriptor kSmoke = {kProcVersion, {'c', 'O', 'r', 'P'}, "Smoke", Create, Destroy, Animate};

} // namespace

const ProcDescriptor* ProcSmoke_GetDescriptor(void)
{
    return &kSmoke;
}
