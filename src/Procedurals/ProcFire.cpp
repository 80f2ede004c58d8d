// "Fire": a one-byte heat field in the texture's own pixels, its bottom row
// reseeded with hot points every step, cooled at random places and carried
// upward by averaging, shown through a palette built from a palette text.
#include <cstring>

#include "Base/Heap.h"
#include "Bitmap/Bitmap.h"
#include "Procedurals/BmUtil.h"
#include "Procedurals/ProcTypes.h"
#include "Procedurals/ProcUtil.h"

ProcRandomState ProcRandom;

uint32_t ProcRandom_Draw(void)
{
    ProcRandom.state = ProcRandom.state * 65539u + 3u;
    return ProcRandom.state >> 16;
}

namespace {

constexpr const char* kDefaultParams = "F, pow, 400,280,200,530, 0.3,0.6,1.0,0.8";
constexpr size_t kMinParams = 10;
constexpr size_t kModeWindow = 100;  // the mode word is looked for in this many characters
constexpr int kSide = 256;
constexpr uint8_t kKeyIndex = 255;
constexpr uint8_t kHot = 254;
constexpr int kHotPoints = 20;
constexpr int kCoolingPerRow = 10;

bool IsModeSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',';
}

// The mode word's value: T or t flickers, otherwise its leading digits.
int ModeOf(const char* word, size_t length)
{
    if (word[0] == 'T' || word[0] == 't')
        return 1;
    size_t i = word[0] == '-' || word[0] == '+' ? 1 : 0;
    int value = 0;
    for (; i < length && word[i] >= '0' && word[i] <= '9'; ++i)
        value = value < 100000 ? value * 10 + (word[i] - '0') : value;
    return word[0] == '-' ? -value : value;
}

// One step of the flickering rise: every row from 1 to H - 3 from the two
// rows below it and the pixel just written, leaning left or right at random.
void RiseFlickering(uint8_t* bits, int w, int h, int s)
{
    std::memcpy(bits + static_cast<ptrdiff_t>(h - 2) * s, bits + static_cast<ptrdiff_t>(h - 1) * s,
                static_cast<size_t>(s));
    const ptrdiff_t total = static_cast<ptrdiff_t>(s) * h;
    uint32_t word = 0;
    int bitsLeft = 0;
    for (int y = 1; y <= h - 3; ++y) {
        uint8_t* row = bits + static_cast<ptrdiff_t>(y) * s;
        const uint8_t* b = row + s;
        const uint8_t* bb = row + 2 * s;
        // The byte after the last pixel of the lowest row read is past the
        // heat field when the stride equals the width: it counts as cold.
        const bool lastRowRead = (y + 2) * static_cast<ptrdiff_t>(s) + w >= total;
        for (int x = 0; x < w; ++x) {
            const int after = lastRowRead && x == w - 1 ? 0 : bb[x + 1];
            const int a = (b[x - 2] + b[x - 1] + b[x] + b[x + 1] + bb[x - 1] + bb[x] + after + row[x - 1]) >> 3;
            if (a == 0) {
                row[x] = 0;
                continue;
            }
            if (bitsLeft == 0) {
                word = ProcRandom_Draw() & 1023u;
                bitsLeft = 10;
            }
            const bool left = word & 1u;
            word >>= 1;
            --bitsLeft;
            row[x] = static_cast<uint8_t>(left ? (b[x - 1] + a) >> 1 : (a + b[x + 1]) >> 1);
        }
    }
}

// Softens the base of the flames: the bottom rows from themselves and the
// row above, in place, from the bottom up.
void BlurBase(uint8_t* bits, int w, int h, int s, int rows)
{
    // The row above each blurred row and the byte before that row must lie
    // inside the field.
    if (rows > h - 2)
        rows = h - 2;
    if (w < 3 || rows <= 0)
        return;
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = h - 1; y > h - 1 - rows; --y) {
            uint8_t* r = bits + static_cast<ptrdiff_t>(y) * s;
            const uint8_t* a = r - s;
            r[0] = static_cast<uint8_t>((a[0] + r[1] + r[0] + a[1]) >> 2);
            for (int x = 1; x <= w - 2; ++x)
                r[x] = static_cast<uint8_t>(
                    (a[x + 2] + a[x - 2] + a[x - 1] + r[x - 1] + r[x + 1] + r[x] + a[x] + a[x + 1]) >> 3);
            const int x = w - 1;
            r[x] = static_cast<uint8_t>((a[x - 1] + r[x - 1] + a[x] + r[x]) >> 2);
        }
    }
}

int Step(FireInstance* fire)
{
    veBitmap* bitmap = fire->bitmap;
    veBitmap_SetGamma(bitmap, 1.0f, 0);
    veBitmap* rec = nullptr;
    if (!veBitmap_LockForWriteFormat(bitmap, vePixelFormat_8BitPal, &rec))
        return 0;
    uint8_t* bits = static_cast<uint8_t*>(veBitmap_GetBits(rec));
    const veBitmapInfo info = rec->info;
    const int w = info.width, h = info.height, s = info.stride;
    if (!bits || info.format != vePixelFormat_8BitPal || w < 1 || h < 1 || s < w) {
        veBitmap_Unlock(rec, 0);
        return 0;
    }
    if (fire->frames == 0)
        std::memset(bits, 0, static_cast<size_t>(s) * static_cast<size_t>(h));

    uint8_t* bottom = bits + static_cast<ptrdiff_t>(h - 1) * s;
    std::memset(bottom, 0, static_cast<size_t>(s));
    for (int i = 0; i < kHotPoints; ++i)
        bottom[ProcRandom_Draw() % static_cast<uint32_t>(s)] = kHot;

    for (int y = 0; y < h; ++y) {
        uint8_t* row = bits + static_cast<ptrdiff_t>(y) * s;
        for (int i = 0; i < kCoolingPerRow; ++i) {
            uint8_t& v = row[ProcRandom_Draw() % static_cast<uint32_t>(w)];
            if (v != 0)
                v = static_cast<uint8_t>(v - (v >> 4) - 1);
        }
    }

    if (fire->mode == 0) {
        if (h >= 2) {
            veBitmapInfo up = info;
            up.height = h - 1;
            veBmUtil_Smooth(2, &up, bits + s, bits, 0);
        }
        BlurBase(bits, w, h, s, 2);
    } else {
        if (h >= 4)
            RiseFlickering(bits, w, h, s);
        BlurBase(bits, w, h, s, 4);
    }
    return veBitmap_Unlock(rec, 1);
}

void* Create(veBitmap** slot, const char* params)
{
    if (!slot)
        return nullptr;
    FireInstance* fire = static_cast<FireInstance*>(veHeap_AllocateClear(sizeof(FireInstance)));
    if (!fire)
        return nullptr;
    const char* text = params && std::strlen(params) >= kMinParams ? params : kDefaultParams;
    const bool made = *slot == nullptr;
    if (made) {
        fire->bitmap = *slot = veBitmap_Create(1, kSide, kSide, vePixelFormat_8BitPal);
    } else {
        veBitmap_AddReference(*slot);
        fire->bitmap = *slot;
    }
    // A text of separators alone names no mode: refused.
    size_t at = 0;
    while (at < kModeWindow && text[at] && IsModeSeparator(text[at]))
        ++at;
    size_t length = 0;
    while (at + length < kModeWindow && text[at + length] && !IsModeSeparator(text[at + length]))
        ++length;
    bool ok = fire->bitmap && length > 0 &&
              veBitmap_SetFormat(nullptr, fire->bitmap, vePixelFormat_8BitPal, 1, kKeyIndex);
    if (ok) {
        veBitmap_ClearMipmaps(fire->bitmap);
        veBitmap_SetPreferredFormat(fire->bitmap, vePixelFormat_4444ARGB);
        fire->mode = ModeOf(text + at, length);
        const char* palette = text + at;
        while (*palette && !IsModeSeparator(*palette))
            ++palette;
        while (*palette && IsModeSeparator(*palette))
            ++palette;
        ok = ProcUtil_SetPalette(fire->bitmap, &palette);
    }
    if (!ok) {
        if (made)
            *slot = nullptr;
        ProcFire_Destroy(fire);
        return nullptr;
    }
    return fire;
}

int Animate(void* instance, float)
{
    FireInstance* fire = static_cast<FireInstance*>(instance);
    if (!fire || !fire->bitmap || !Step(fire))
        return 0;
    ++fire->frames;
    return 1;
}

const ProcDescriptor kFire = {kProcVersion, {'c', 'O', 'r', 'P'}, "Fire", Create, ProcFire_Destroy, Animate};

} // namespace

void ProcFire_Destroy(void* instance)
{
    FireInstance* fire = static_cast<FireInstance*>(instance);
    if (!fire)
        return;
    if (fire->bitmap)
        veBitmap_Destroy(&fire->bitmap);
    veHeap_Free(fire);
}

const ProcDescriptor* ProcFire_GetDescriptor(void)
{
    return &kFire;
}
