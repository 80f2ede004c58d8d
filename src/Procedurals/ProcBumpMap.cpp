// "BumpMap": the texture's brightness read once as a height field and every
// pixel replaced by the index of its surface normal's direction; each step
// then only rewrites the 256 palette entries with the grey level of each
// normal under a light that circles above the texture.
#include <cmath>

#include "Base/Heap.h"
#include "Base/Math.h"
#include "Bitmap/Bitmap.h"
#include "Procedurals/ProcTypes.h"

// Directions are cut into 16 steps of tilt times 16 steps of turn, and this table holds the unit
// normal at the middle of each of the 256 cells. Create copies the texture to a grey bitmap, from
// which Build writes a cell number into every pixel. After that the pixels stay as they are:
// Animate moves the light and Light recomputes one grey per cell into the palette, so a step costs
// the same for any texture size. All instances share the table, which Build has filled before an
// instance is returned.
BumpNormal BumpNormals[256];

namespace {

constexpr double kPi = 3.141592653589793;
constexpr uint8_t kKeyIndex = 255;
constexpr float kLightLevel = 250.0f;

struct BumpModule {
    bool normalsReady = false;
};
BumpModule Module;

// The direction around the vertical of a normal (nx, ny) with the given
// sine of its angle from the vertical; a vertical normal has none and gives 0.
double Azimuth(double nx, double ny, double sinTheta)
{
    if (!(sinTheta > 0.0))
        return 0.0;
    double phi;
    if (std::fabs(nx) > std::fabs(ny)) {
        const double r = nx / sinTheta;
        // Rounding can push the ratio slightly past 1, where acos and asin give no number, so
        // those cases get their limit angle directly.
        phi = r > 1.0 ? 0.0 : r < -1.0 ? kPi : std::acos(r);
        if (ny < 0.0)
            phi = 2.0 * kPi - phi;
    } else {
        const double r = ny / sinTheta;
        phi = r > 1.0 ? kPi / 2.0 : r < -1.0 ? -kPi / 2.0 : std::asin(r);
        if (nx < 0.0)
            phi = kPi - phi;
        // asin gives negative angles for ny below 0; a turn is added to keep the result from 0 up,
        // as the 4-bit turn index needs. For nx 0 and ny negative, -pi/2 becomes 3pi/2, which is
        // step 12.
        if (phi < 0.0)
            phi += 2.0 * kPi;
    }
    return phi;
}

// The corners are a top left, b top right, c bottom left, d bottom right, so the normal leans
// towards the darker side. Tilt goes into the high four bits, turn into the low four. For a = c =
// 100 and b = d = 80, gx is 41 >> 1 = 20 and gy is 0; the tilt is about 1.521, times 10.1859 gives
// 15, the turn is 0, and the index is 240. Four equal heights give 0.
uint8_t NormalIndex(int a, int b, int c, int d)
{
    const int gx = (a + c - b - d + 1) >> 1;
    const int gy = (a + b - c - d + 1) >> 1;
    const double s = std::sqrt(1.0 / (static_cast<double>(gx) * gx + static_cast<double>(gy) * gy + 1.0));
    const double nx = gx * s, ny = gy * s;
    const double theta = std::acos(s);
    const double phi = Azimuth(nx, ny, std::sin(theta));
    return static_cast<uint8_t>((static_cast<int>(theta * 10.1859) << 4) | static_cast<int>(phi * 2.54648));
}

} // namespace

int BumpMap_InitNormals(void)
{
    if (Module.normalsReady)
        return 1;
    for (int i = 0; i < 256; ++i) {
        // Inverse of the scaling in NormalIndex; the added 0.5 picks the middle of the cell. The
        // steps are a quarter turn and a full turn, each divided by 16.
        const double theta = ((i >> 4) + 0.5) * 0.0981748;
        const double phi = ((i & 15) + 0.5) * 0.392699;
        BumpNormals[i] = BumpNormal{static_cast<float>(std::cos(phi) * std::sin(theta)),
                                    static_cast<float>(std::sin(phi) * std::sin(theta)),
                                    static_cast<float>(std::cos(theta))};
    }
    Module.normalsReady = true;
    return 1;
}

namespace {

// Heights from the "8bit gray" bitmap into the texture's normal indices.
int Build(veBitmap* height, veBitmap* texture)
{
    if (!veBitmap_SetFormat(nullptr, texture, vePixelFormat_8BitPal, 1, kKeyIndex))
        return 0;
    veBitmap* hrec = nullptr;
    if (!veBitmap_LockForRead(height, 0, 0, &hrec))
        return 0;
    // A new palette guarantees the 256 entries that Light insists on. Its colours first get their
    // greys when Animate runs.
    vePalette* made = vePalette_Create(vePixelFormat_32BitARGB, 256);
    const int given = made && veBitmap_SetPalette(texture, made);
    if (made)
        vePalette_Destroy(&made);
    veBitmap* trec = nullptr;
    if (!given || !veBitmap_LockForWrite(texture, 0, 0, &trec)) {
        veBitmap_Unlock(hrec, 0);
        return 0;
    }
    const uint8_t* h = static_cast<const uint8_t*>(veBitmap_GetBits(hrec));
    uint8_t* out = static_cast<uint8_t*>(veBitmap_GetBits(trec));
    const int w = trec->info.width, ht = trec->info.height;
    const int hs = hrec->info.stride, ts = trec->info.stride;
    // The result is tested inside the loops instead of returning here, so that both locks are
    // released at one place below.
    const bool ok = h && out && hrec->info.format == vePixelFormat_8BitGray && trec->info.format == vePixelFormat_8BitPal &&
                    hrec->info.width == w && hrec->info.height == ht;
    for (int y = 0; ok && y < ht - 1; ++y) {
        const uint8_t* row = h + static_cast<ptrdiff_t>(y) * hs;
        const uint8_t* below = row + hs;
        uint8_t* o = out + static_cast<ptrdiff_t>(y) * ts;
        for (int x = 0; x < w - 1; ++x)
            o[x] = NormalIndex(row[x], row[x + 1], below[x], below[x + 1]);
    }
    // The last column and row repeat their neighbours; a texture one pixel
    // wide or high has no neighbour to repeat and shows the flat normal.
    for (int y = 0; ok && y < ht; ++y) {
        uint8_t* o = out + static_cast<ptrdiff_t>(y) * ts;
        o[w - 1] = w >= 2 ? o[w - 2] : 0;
    }
    // This must follow the column pass, which filled the corner from a pixel not yet set. Copying
    // the row above corrects it: in a 4 x 4 texture, pixel (3,3) ends with the index of (2,2).
    if (ok && ht >= 2) {
        for (int x = 0; x < w; ++x)
            out[static_cast<ptrdiff_t>(ht - 1) * ts + x] = out[static_cast<ptrdiff_t>(ht - 2) * ts + x];
    } else if (ok) {
        for (int x = 0; x < w; ++x)
            out[x] = 0;
    }
    veBitmap_Unlock(hrec, 0);
    const int unlocked = veBitmap_Unlock(trec, ok ? 1 : 0);
    if (!ok || !unlocked)
        return 0;
    BumpMap_InitNormals();
    // The animation lives in the palette, so the driver is asked to keep a palette format.
    veBitmap_SetPreferredFormat(texture, vePixelFormat_8BitPal);
    return 1;
}

veVec3 Unit(veVec3 v)
{
    veVec3_Normalize(&v);
    return v;
}

// The light's direction is expressed in the texture's own axes u, v and their cross product w,
// then multiplied with each normal. At step 0 the light stands at (100, 0, 100), so ku and kw are
// about 176.8 and kv is 0; entry 0, the nearly flat normal, gets grey 185.
int Light(const veVec3& light, const veVec3& origin, veBitmap* texture, veVec3 u, veVec3 v)
{
    veBitmap_SetGamma(texture, 1.0f, 0);
    veVec3 d;
    veVec3_Subtract(&light, &origin, &d);
    u = Unit(u);
    v = Unit(v);
    veVec3 w;
    veVec3_CrossProduct(&u, &v, &w);
    w = Unit(w);
    d = Unit(d);
    vePalette* palette = veBitmap_GetPalette(texture);
    uint8_t* entries = nullptr;
    vePixelFormat format = vePixelFormat_Invalid;
    int count = 0;
    if (!palette || !vePalette_Lock(palette, &entries, &format, &count))
        return 0;
    if (count < 256) {
        vePalette_Unlock(palette);
        return 0;
    }
    const float ku = veVec3_DotProduct(&u, &d) * kLightLevel;
    const float kv = veVec3_DotProduct(&v, &d) * kLightLevel;
    const float kw = veVec3_DotProduct(&w, &d) * kLightLevel;
    uint8_t* cursor = entries;
    for (int i = 0; i < 256; ++i) {
        const BumpNormal& n = BumpNormals[i];
        const float g = n.u * ku + n.v * kv + n.w * kw;
        // Normals facing away from the light turn black. No upper limit is needed: with u and v at
        // right angles, two unit vectors give at most about 250.
        const int grey = g > 0.0f ? static_cast<int>(g) : 0;
        vePixelFormat_PutColor(format, &cursor, grey, grey, grey, 255);
    }
    if (!vePalette_Unlock(palette))
        return 0;
    // Given again, so that the driver's copy follows.
    return veBitmap_SetPalette(texture, palette);
}

void Destroy(void* instance)
{
    BumpMapInstance* bump = static_cast<BumpMapInstance*>(instance);
    if (!bump)
        return;
    if (bump->bitmap)
        veBitmap_Destroy(&bump->bitmap);
    veHeap_Free(bump);
}

void* Create(veBitmap** slot, const char*)
{
    if (!slot || !*slot)
        return nullptr;
    BumpMapInstance* bump = static_cast<BumpMapInstance*>(veHeap_AllocateClear(sizeof(BumpMapInstance)));
    if (!bump)
        return nullptr;
    veBitmap* texture = *slot;
    veBitmap_AddReference(texture);
    bump->bitmap = texture;
    veBitmap_ClearMipmaps(texture);
    veBitmap_SetColorKey(texture, 0, 0, 0);
    veBitmapInfo grey{};
    grey.width = veBitmap_GetWidth(texture);
    grey.height = veBitmap_GetHeight(texture);
    grey.stride = grey.width;
    grey.format = vePixelFormat_8BitGray;
    veBitmap* height = grey.width > 0 && grey.height > 0 ? veBitmap_CreateFromInfo(&grey) : nullptr;
    // The heights must be copied before Build, which changes the texture's format and overwrites
    // its pixels.
    const bool ok = height && veBitmap_BlitBitmap(height, texture) && Build(height, texture);
    if (height)
        veBitmap_Destroy(&height);
    if (!ok) {
        Destroy(bump);
        return nullptr;
    }
    return bump;
}

int Animate(void* instance, float)
{
    BumpMapInstance* bump = static_cast<BumpMapInstance*>(instance);
    if (!bump || !bump->bitmap)
        return 0;
    // The light moves 0.05 radians per call whatever the step time is, so a full circle takes
    // about 126 calls; its height equals its radius, which keeps it 45 degrees up.
    const double n = bump->steps;
    const veVec3 light{static_cast<float>(100.0 * std::cos(0.05 * n)), static_cast<float>(100.0 * std::sin(0.05 * n)),
                       100.0f};
    const int ok = Light(light, veVec3{0, 0, 0}, bump->bitmap, veVec3{1, 0, 0}, veVec3{0, 1, 0});
    ++bump->steps;
    return ok;
}

const ProcDescriptor kBumpMap = {kProcVersion, {'c', 'O', 'r', 'P'}, "BumpMap", Create, Destroy, Animate};

} // namespace

const ProcDescriptor* BumpMap_GetDescriptor(void)
{
    return &kBumpMap;
}
