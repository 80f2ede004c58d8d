// Fog volumes and the fog-layer kernel.
#include "World/Fog.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "World/Surface.h"

#include <cmath>

namespace {

// Measures how much coloured fog the ray from the eye to each lightmap texel crosses inside a
// spherical volume, and leaves the result in one static accumulator. veFog_SetEye has to store the
// view position before a layer is made, because Layer passes each texel to SegmentSquared, which
// measures from gEye. For one surface, veFog_SetLayer comes first, veFog_AddLayer follows for
// further volumes, and the result is read through veFog_Accumulator before another surface
// overwrites it. veFogVolume_Set derives the radius terms that the kernel reads.
const char* const kModule = kFogSource;
// The fog of a chord of length L: brightness x L^2 / (18 r^2).
constexpr float kFogDivisor = 18.0f;
constexpr float kChannelLimit = 1 << 24;

veVec3 gEye{0, 0, 0};
int32_t gAccumulator[kFogMaxTexels * 3];

// trunc into the accumulator's range; a level's odd values never overflow it.
int32_t ToChannel(float v)
{
    // The negated compare also catches NaN, which becomes 0. Casting a NaN or an out-of-range
    // float to int32_t is undefined, so both ends are settled before the cast.
    if (!(v > -kChannelLimit))
        return v != v ? 0 : -static_cast<int32_t>(kChannelLimit);
    if (v > kChannelLimit)
        return static_cast<int32_t>(kChannelLimit);
    return static_cast<int32_t>(v);
}

float Dot(const veVec3& a, const veVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The squared length of the fog segment along one view ray, 0 for none.
float SegmentSquared(const veFogVolume& fog, const veVec3& texel)
{
    const veVec3 v{fog.position.x - gEye.x, fog.position.y - gEye.y, fog.position.z - gEye.z};
    veVec3 d{texel.x - gEye.x, texel.y - gEye.y, texel.z - gEye.z};
    const float dLength = std::sqrt(Dot(d, d));
    // A texel exactly at the eye gives no ray direction, and the divisions below would be by zero.
    if (dLength == 0)
        return 0;
    const veVec3 ray{d.x / dLength, d.y / dLength, d.z / dLength};
    // Distance along the ray to the point nearest the centre. With the centre 10 ahead and radius
    // 5, t is 10, vv 100 and h2 25, so the ray enters at t1 = 5 and leaves at t2 = 15.
    const float t = Dot(v, ray);
    const float vv = Dot(v, v);
    const float h2 = fog.radiusSquared - (vv - t * t);
    if (h2 <= 0)
        return 0;
    const float hc = std::sqrt(h2);
    const float t1 = t - hc;
    const float t2 = t + hc;
    // Both crossings lie behind the eye, so the view ray never enters the sphere.
    if (t1 <= 0 && t2 <= 0)
        return 0;
    // The first crossing ahead of the eye: the entry when the eye is outside, the exit when it is
    // inside, since t1 is then negative.
    const float a = t1 > 0 ? t1 : t2;
    const veVec3 toCentre{texel.x - fog.position.x, texel.y - fog.position.y, texel.z - fog.position.z};
    const float dT = std::sqrt(Dot(toCentre, toCentre));
    float length = 0;
    if (std::sqrt(vv) < fog.radius) {
        // Eye inside: to the exit point, or to the texel when it is inside too.
        length = dT >= fog.radius ? a : dLength;
    } else if (dT < fog.radius) {
        // Eye outside, texel inside: from the entry to the texel, so an entry at 5 and a texel at
        // 12 give 7.
        length = dLength - a;
    } else {
        // The whole chord, when it lies before the texel.
        if (t1 * t1 > dLength * dLength)
            return 0;
        length = t2 - t1;
    }
    return length * length;
}

int Layer(const veSurface* s, const veFogVolume* fog, bool add)
{
    if (!s || !fog)
        return 0;
    const int width = s->lightmapWidth;
    const int height = s->lightmapHeight;
    // An early return leaves the accumulator untouched, even for veFog_SetLayer, so it can still
    // hold an earlier surface's layer.
    if (width <= 0 || height <= 0 || width * height > kFogMaxTexels)
        return 0;
    int lit = 0;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const veVec3 texel{s->origin.x + column * s->stepU.x + row * s->stepV.x,
                               s->origin.y + column * s->stepU.y + row * s->stepV.y,
                               s->origin.z + column * s->stepU.z + row * s->stepV.z};
            int32_t* out = &gAccumulator[(row * width + column) * 3];
            // The radius test also keeps a zero out of the divisor below.
            const float l2 = fog->radiusSquared > 0 ? SegmentSquared(*fog, texel) : 0;
            int32_t rgb[3] = {0, 0, 0};
            if (l2 > 0) {
                // Brightness 9, radius 5 and a full chord of 10 give 9 x 100 / (18 x 25) = 2; a
                // colour component of 256 then stores 512, which is 2.0 in 8.8.
                const float value = fog->brightness * l2 / (kFogDivisor * fog->radiusSquared);
                rgb[0] = ToChannel(value * fog->color.x);
                rgb[1] = ToChannel(value * fog->color.y);
                rgb[2] = ToChannel(value * fog->color.z);
                lit = 1;
            }
            for (int c = 0; c < 3; ++c)
                out[c] = add ? out[c] + rgb[c] : rgb[c];
        }
    }
    return lit;
}

} // namespace

veFogVolume* veFogVolume_New(void)
{
    veFogVolume* fog = static_cast<veFogVolume*>(veHeap_AllocateClear(sizeof(veFogVolume)));
    if (!fog)
        VE_ERROR(kModule, nullptr);
    return fog;
}

int veFogVolume_Set(veFogVolume* fog, const veVec3* position, const veVec3* color, float brightness, float radius)
{
    if (!fog || !position || !color) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    fog->position = *position;
    fog->color = veVec3{color->x * kFogColorScale, color->y * kFogColorScale, color->z * kFogColorScale};
    fog->intensity = 1.0f;
    fog->brightness = brightness;
    fog->radius = radius;
    fog->diameter = 2 * radius;
    fog->radiusSquared = radius * radius;
    // The callback runs last so that it sees the complete new values. When it refuses, those
    // values stay in the volume and only the return value tells.
    if (fog->onChange && !fog->onChange(fog)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    return 1;
}

void* veFogVolume_GetUser(const veFogVolume* fog) { return fog ? fog->user : nullptr; }

int veFogVolume_SetUser(void* user, veFogVolume* fog)
{
    if (!fog)
        return 0;
    fog->user = user;
    return 1;
}

// Releases the record alone: list neighbours still pointing at it and whatever user refers to are
// the caller's to deal with first.
void veFogVolume_Free(veFogVolume* fog) { veHeap_Free(fog); }

void veFog_SetEye(const veVec3* eye)
{
    if (eye)
        gEye = *eye;
}

int veFog_SetLayer(const veSurface* surface, const veFogVolume* fog) { return Layer(surface, fog, false); }

int veFog_AddLayer(const veSurface* surface, const veFogVolume* fog) { return Layer(surface, fog, true); }

const int32_t* veFog_Accumulator(void) { return gAccumulator; }
