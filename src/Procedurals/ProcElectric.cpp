// "ElectricFx": lightning lines, spark bursts and spinning energy stars drawn
// afresh every step into a bolt buffer by random midpoint displacement; the
// buffer brightens the texture where a bolt lies, darkens the pixels just
// behind it, and two smoothing passes fade old bolts into a glow.
#include <cmath>
#include <cstring>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Fx/Fx.h"
#include "Procedurals/BmUtil.h"
#include "Procedurals/ProcText.h"
#include "Procedurals/ProcTypes.h"

namespace {

// A step has two stages: Draw clears the bolt buffer and traces every effect into it, then Blend
// adds the buffer to the texture's palette indices and smooths them. The texture itself is not
// cleared between steps, so what remains of earlier bolts is the glow. Effects draw through Bolt,
// which splits a line at random midpoints and hands the pieces to ElectricFx_Line. Create reads
// the parameters before it touches the texture, since the palette choice is needed there, and runs
// one step so that the texture starts with a picture.
constexpr const char* kSource = "ElectricFx";
constexpr const char* kSeparators = " ,";
constexpr const char* kDefaultParams = "Fx_PalSlime, Fx_EnergySpin, 63, 63";
constexpr int kNewSide = 128;
constexpr uint8_t kKeyIndex = 255;
constexpr float kTurn = 6.28318f;
constexpr float kCreationStep = 0.1f;
// Coordinates are held to the range a texture side can have, so that no
// line is longer than a texture can make it.
constexpr int32_t kCoordinateLimit = 32768;

struct Kind {
    const char* name;
    int32_t points;
};
// FindKind returns the position in this table and Draw compares it with the ElectricKind values,
// so the order must match them. The number is how many x, y pairs follow the name in the
// parameters.
constexpr Kind kKinds[] = {{"Fx_Line", 2}, {"Fx_LineSpin", 1}, {"Fx_Spark", 1}, {"Fx_EnergySpin", 1}};
const char* const kPaletteNames[kProcKeyPalettes] = {"Fx_PalSlime", "Fx_PalFire", "Fx_PalOrange", "Fx_PalBlue"};

int32_t FindPalette(const char* word, size_t length)
{
    for (int i = 0; i < kProcKeyPalettes; ++i)
        if (ProcText_Is(word, length, kPaletteNames[i]))
            return i;
    // An unknown palette name is no error and selects the first palette.
    return 0;
}

int32_t FindKind(const char* word, size_t length)
{
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof kKinds / sizeof kKinds[0]); ++i)
        if (ProcText_Is(word, length, kKinds[i].name))
            return i;
    return -1;
}

int32_t Coordinate(const char* word, size_t length)
{
    const int32_t v = ProcText_Int(word, length);
    return v < -kCoordinateLimit ? -kCoordinateLimit : v > kCoordinateLimit ? kCoordinateLimit : v;
}

bool ReadPoints(ProcWords& words, ElectricEffect* e)
{
    for (int p = 0; p < kKinds[e->kind].points; ++p) {
        const char* w;
        size_t n;
        if (!words.Next(&w, &n))
            return false;
        e->x[p] = Coordinate(w, n);
        if (!words.Next(&w, &n))
            return false;
        e->y[p] = Coordinate(w, n);
    }
    return true;
}

// Depth is halved at each split, so 16 gives five levels and 32 pieces, 8 gives 16 pieces and 4
// gives 8. Each midpoint moves by -7 to 8 on both axes, the same range at every level: between x 0
// and 100 it falls from 43 to 58. Both halves share the midpoint, so the bolt stays connected.
void Bolt(ElectricFxInstance* fx, int32_t sx, int32_t sy, int32_t ex, int32_t ey, uint8_t value, int depth)
{
    if (depth == 0) {
        ElectricFx_Line(fx, sx, sy, ex, ey, value);
        return;
    }
    const int r1 = Fx_Random();
    const int r2 = Fx_Random();
    const int32_t mx = ((sx + ex) >> 1) - (r1 & 15) + 8;
    const int32_t my = ((sy + ey) >> 1) - (r2 & 15) + 8;
    Bolt(fx, sx, sy, mx, my, value, depth >> 1);
    Bolt(fx, mx, my, ex, ey, value, depth >> 1);
}

void Draw(ElectricFxInstance* fx, float step)
{
    std::memset(fx->bolts, 0, static_cast<size_t>(fx->pixels));
    for (int i = 0; i < fx->effectCount; ++i) {
        ElectricEffect& e = fx->effects[i];
        switch (e.kind) {
        case ElectricKind_Line:
            Bolt(fx, e.x[0], e.y[0], e.x[1], e.y[1], 54, 16);
            break;
        case ElectricKind_Spark:
            for (int j = 0; j < 3; ++j) {
                const int r = Fx_Random();
                // Three arms with base directions 60 degrees apart, each turned by up to 2 radians
                // either way for random values from 0 to 32767. For j 0 and r 0 the angle is 2.0
                // and the arm ends 24 pixels left of the centre and 54 below it.
                const float a = 2.0f - (static_cast<float>(r) * (1.0f / 32767.0f)) * 4.0f +
                                (static_cast<float>(j) * (1.0f / 6.0f)) * kTurn;
                const int32_t ex = e.x[0] + static_cast<int32_t>(60.0 * std::cos(static_cast<double>(a)));
                const int32_t ey = e.y[0] + static_cast<int32_t>(60.0 * std::sin(static_cast<double>(a)));
                Bolt(fx, e.x[0], e.y[0], ex, ey, 64, 4);
            }
            break;
        case ElectricKind_EnergySpin:
            for (int k = 0; k < 3; ++k) {
                // Three arms 120 degrees apart; the angle they share is kept in the effect and
                // carries the rotation from step to step.
                const float a = (static_cast<float>(k) * (1.0f / 3.0f)) * kTurn + e.angle;
                const int32_t ex = e.x[0] + static_cast<int32_t>(63.0 * std::cos(static_cast<double>(a)));
                const int32_t ey = e.y[0] + static_cast<int32_t>(63.0 * std::sin(static_cast<double>(a)));
                Bolt(fx, e.x[0], e.y[0], ex, ey, 74, 8);
            }
            e.angle += 2.0f * step;
            // A step of any size keeps the angle within one turn.
            if (e.angle > kTurn)
                e.angle -= kTurn;
            // Reached when one subtraction was not enough: a step of 10 from angle 0 gives 20,
            // then 13.717, and fmod leaves 1.150. An angle that is not finite restarts at 0.
            if (!(e.angle >= -kTurn && e.angle <= kTurn))
                e.angle = std::isfinite(e.angle) ? std::fmod(e.angle, kTurn) : 0.0f;
            break;
        default:
            break;
        }
    }
}

int Blend(ElectricFxInstance* fx)
{
    veBitmap* rec = nullptr;
    uint8_t* bits = ProcKeys_LockPixels(fx->bitmap, fx->width, fx->height, &rec);
    if (!bits)
        return 0;
    const veBitmapInfo info = rec->info;
    const int w = fx->width, stride = info.stride;
    // The last five positions are left out, so that i + k stays inside the buffer for k up to 5.
    // The buffer has no padding between rows, while the texture may have some, hence the offset
    // conversion.
    for (int i = 0; i <= fx->pixels - 6; ++i) {
        const int c = fx->bolts[i];
        if (c == 0)
            continue;
        uint8_t& pixel = bits[ProcPixelOffset(i, w, stride)];
        // Held at 255, since a wrapped sum would turn the brightest spots dark: 230 + 54 would
        // become 28.
        pixel = static_cast<uint8_t>(pixel + c > 255 ? 255 : pixel + c);
        // Only positions with a weaker bolt value than this one qualify for darkening, so a bolt
        // does not darken its own pixels.
        ProcDarkenBehind(bits, i, w, stride, [&](int k) { return fx->bolts[i + k] < c; });
    }
    // Smoothing works in place and wraps at the edges, as the lines do, so the glow runs on across
    // the seams of a tiled texture.
    for (int pass = 0; pass < 2; ++pass)
        veBmUtil_Smooth(1, &info, bits, bits, 1);
    return veBitmap_Unlock(rec, 1);
}

bool PrepareBitmap(ElectricFxInstance* fx, veBitmap** slot)
{
    if (!*slot) {
        *slot = veBitmap_Create(1, kNewSide, kNewSide, vePixelFormat_8BitPal);
        if (!*slot)
            return false;
    } else {
        veBitmap_AddReference(*slot);
    }
    fx->bitmap = *slot;
    if (!veBitmap_SetFormat(nullptr, fx->bitmap, vePixelFormat_8BitPal, 1, kKeyIndex))
        return false;
    veBitmap_ClearMipmaps(fx->bitmap);
    veBitmap_SetPreferredFormat(fx->bitmap, vePixelFormat_4444ARGB);
    if (!veBmUtil_Clear(fx->bitmap) || !ProcKeys_SetPalette(fx->bitmap, kProcKeyPalette[fx->palette]))
        return false;
    fx->width = veBitmap_GetWidth(fx->bitmap);
    fx->height = veBitmap_GetHeight(fx->bitmap);
    if (fx->width < 1 || fx->height < 1)
        return false;
    fx->pixels = fx->width * fx->height;
    // ElectricFx_Line wraps coordinates by masking with these. The result never exceeds side - 1,
    // so writes stay in the buffer for any size; it is a true wrap-around when the side is a power
    // of two: with 128, x 130 becomes 2 and -1 becomes 127.
    fx->maskX = fx->width - 1;
    fx->maskY = fx->height - 1;
    fx->bolts = static_cast<uint8_t*>(veHeap_AllocateClear(static_cast<size_t>(fx->pixels)));
    return fx->bolts != nullptr;
}

void Destroy(void* instance)
{
    ElectricFxInstance* fx = static_cast<ElectricFxInstance*>(instance);
    if (!fx)
        return;
    veHeap_Free(fx->bolts);
    if (fx->bitmap)
        veBitmap_Destroy(&fx->bitmap);
    veHeap_Free(fx);
}

int Animate(void* instance, float step)
{
    ElectricFxInstance* fx = static_cast<ElectricFxInstance*>(instance);
    if (!fx || !fx->bitmap)
        return 1;
    Draw(fx, step);
    return Blend(fx);
}

// The palette and the effects; false with the error-log entry of the
// first effect that cannot be read.
bool ReadParams(ElectricFxInstance* fx, const char* params)
{
    ProcWords words(params, kSeparators);
    if (words.AtEnd())
        words = ProcWords(kDefaultParams, kSeparators);
    const char* w;
    size_t n;
    // A word is certain here, because parameters without one were replaced by the defaults.
    words.Next(&w, &n);
    fx->palette = FindPalette(w, n);
    while (fx->effectCount < kElectricMaxEffects && words.Next(&w, &n)) {
        ElectricEffect& e = fx->effects[fx->effectCount++];
        e.kind = FindKind(w, n);
        if (e.kind < 0) {
            char name[64];
            veStr_CopyN(name, sizeof name, w, n);
            char text[128];
            veStr_Format(text, sizeof text, " [ERROR_SEC] Creando efecto el\xE9" "ctrico. Efecto '%s' desconocido.\n",
                         name);
            veError_Add(kSource, __LINE__, text);
            return false;
        }
        if (!ReadPoints(words, &e)) {
            veError_Add(kSource, __LINE__, " [ERROR_SEC 2] Creando efecto el\xE9" "ctrico.\n");
            return false;
        }
    }
    return true;
}

void* Create(veBitmap** slot, const char* params)
{
    if (!slot)
        return nullptr;
    ElectricFxInstance* fx = static_cast<ElectricFxInstance*>(veHeap_AllocateClear(sizeof(ElectricFxInstance)));
    if (!fx)
        return nullptr;
    if (!ReadParams(fx, params)) {
        Destroy(fx);
        return nullptr;
    }
    const bool made = *slot == nullptr;
    if (!PrepareBitmap(fx, slot) || !Animate(fx, kCreationStep)) {
        // The instance holds the only reference to a texture made here, so the slot is emptied
        // before Destroy releases it.
        if (made)
            *slot = nullptr;
        Destroy(fx);
        return nullptr;
    }
    return fx;
}

const ProcDescriptor kElectricFx = {kProcVersion, {'c', 'O', 'r', 'P'}, "ElectricFx", Create, Destroy, Animate};

} // namespace

// The longer axis advances on every pixel, the shorter one when the error sum e reaches h. From
// (0,0) to (5,2), h is 5, s is 2 and e starts at 2, which sets (0,0), (1,0), (2,1), (3,1), (4,2).
// The end point is left to the piece that starts there, and a line of length 0 sets nothing.
// Values overwrite what is in the buffer, they do not add up.
void ElectricFx_Line(ElectricFxInstance* fx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value)
{
    if (!fx || !fx->bolts)
        return;
    const int32_t dx = x1 - x0, dy = y1 - y0;
    const int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool alongX = ady < adx;
    const int32_t h = alongX ? adx : ady;
    const int32_t s = alongX ? ady : adx;
    const int32_t stepX = dx > 0 ? 1 : dx < 0 ? -1 : 0;
    const int32_t stepY = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    int32_t x = x0, y = y0, e = h >> 1;
    for (int32_t i = 0; i < h; ++i) {
        fx->bolts[(y & fx->maskY) * fx->width + (x & fx->maskX)] = value;
        e += s;
        if (alongX) {
            x += stepX;
            if (e >= h)
                y += stepY;
        } else {
            y += stepY;
            if (e >= h)
                x += stepX;
        }
        if (e >= h)
            e -= h;
    }
}

const ProcDescriptor* ElectricFx_GetDescriptor(void)
{
    return &kElectricFx;
}
