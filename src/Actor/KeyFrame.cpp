// Vector and rotation key frames: interpolators, preparation and the text
// and binary key blocks of both channels. The two channels share one block
// reader; each reports under its own module name.
#include "Actor/KeyFrame.h"

#include "Actor/ActorIo.h"
#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// Reads key frames from text or binary blocks into one array per channel, prepares them once, and
// supplies the functions that interpolate between two keys. Both block forms reduce each key to a
// RawKey, store it through StoreKey and finish in FinishKeys, which checks the data before it
// derives tangents, hemisphere signs or inner quaternions. The Channel value passed down decides
// key size, value count and the module name for errors. Interpolators rely on that preparation
// having run and do not repeat it. The single-key text readers fill one key only and prepare
// nothing.
const char* const kVecModule = "Actor\\vkframe";
const char* const kQuatModule = "Actor\\QKFrame";

constexpr uint32_t kLineSize = 256;
// The text and binary forms encode the same switches differently: axis-angle is 1 in text but bit
// 8 in a block, and regular times are 2 against bit 9. Looping is a separate number in text and
// bit 0 in a block, so the two sets of constants cannot be swapped.
constexpr int32_t kTextFlagAxisAngle = 1;
constexpr int32_t kTextFlagRegular = 2;
constexpr uint32_t kBlockLooped = 1u << 0;
constexpr uint32_t kBlockAxisAngle = 1u << 8;
constexpr uint32_t kBlockRegular = 1u << 9;
// The shortest key line ("0\n") bounds how many keys a text block can hold.
constexpr uint64_t kMinKeyLineBytes = 2;

veVec3 Lerp(const veVec3& a, const veVec3& b, float t)
{
    return veVec3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

float QuatLength(const veQuat& q)
{
    return std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
}

// The finite test rejects NaN and infinite components as well as overflow in the squares; the
// lower bound rejects rotations too short to give a direction.
bool QuatUsable(const veQuat& q)
{
    const float len = QuatLength(q);
    return std::isfinite(len) && len > 1e-6f;
}

// Which channel a block belongs to, and what that changes.
struct Channel {
    bool rotation;
    const char* module;
};

// Interpolation here is the block's own 0-2 number, not a veInterp id. Vector modes 1 and 2 share
// the 40-byte Hermite key because they differ only in how the tangents are filled; rotation modes
// 0 and 1 share the 20-byte key.
int32_t KeySizeFor(const Channel& c, int32_t interpolation)
{
    if (c.rotation)
        return interpolation == 2 ? static_cast<int32_t>(sizeof(veQKFrameSquad)) : static_cast<int32_t>(sizeof(veQKFrame));
    return interpolation == 0 ? static_cast<int32_t>(sizeof(veVKFrameLinear)) : static_cast<int32_t>(sizeof(veVKFrameHermite));
}

// Values of one key as read, before they go into the array.
struct RawKey {
    float time;
    float v[4];  // x, y, z (translation) or w, x, y, z (rotation)
};

// Works for both key sizes of a channel because the larger struct starts with the same time and
// value fields as the smaller one. Clearing all keySize bytes first leaves tangents and inner
// quaternions at zero until FinishKeys computes them.
void StoreKey(const Channel& c, veTKArray* a, int32_t i, const RawKey& k)
{
    void* e = veTKArray_GetElement(a, i);
    if (c.rotation) {
        veQKFrame* q = static_cast<veQKFrame*>(e);
        std::memset(e, 0, static_cast<size_t>(a->keySize));
        q->time = k.time;
        q->q = veQuat{k.v[0], k.v[1], k.v[2], k.v[3]};
    } else {
        veVKFrameLinear* v = static_cast<veVKFrameLinear*>(e);
        std::memset(e, 0, static_cast<size_t>(a->keySize));
        v->time = k.time;
        v->value = veVec3{k.v[0], k.v[1], k.v[2]};
    }
}

// The angle is in radians and is halved, as a unit quaternion holds cos and sin of half the turn.
// With axis (0, 0, 1) and angle pi, the result is about w = 0, z = 1.
RawKey AxisAngleKey(float time, const veVec3& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return RawKey{time, {std::cos(angle * 0.5f), axis.x * s, axis.y * s, axis.z * s}};
}

// Checks what sampling relies on and runs the preparation of step 6.
int FinishKeys(const Channel& c, veTKArray* a, int32_t interpolation, int32_t looped)
{
    // The time check comes first because the tangents computed below divide by time spans. On
    // failure the array stays with the caller, which must destroy it.
    if (!veTKArray_TimesIncrease(a)) {
        VE_ERROR(c.module, " keys: times not increasing");
        return 0;
    }
    if (c.rotation) {
        // Rotations are checked before any preparation, since slerp and the logarithms of the
        // squad pass need a real direction. Linear rotations are checked too but get no further
        // pass.
        for (int32_t i = 0; i < a->count; ++i)
            if (!QuatUsable(static_cast<const veQKFrame*>(veTKArray_GetElementConst(a, i))->q)) {
                VE_ERROR(c.module, " keys: zero rotation");
                return 0;
            }
        if (interpolation == 1)
            veQKFrame_PrepareSlerp(a);
        else if (interpolation == 2)
            veQKFrame_PrepareSquad(a, looped == 1);
    } else if (interpolation == 1) {
        // Any looped value other than 1 counts as open. The last argument selects flat tangents,
        // which is the sole difference between modes 1 and 2.
        veVKFrame_ComputeTangents(a, looped == 1, 0);
    } else if (interpolation == 2) {
        veVKFrame_ComputeTangents(a, looped == 1, 1);
    }
    return 1;
}

// Consumes the "Keys" line, then a start and step line if times are regular, then an axis line if
// rotations are axis-angle, then one line per key. The out parameters are written only on success,
// and the caller owns the returned array.
veTKArray* ReadTextKeys(const Channel& c, veVFile* file, int32_t* interpolationOut, int32_t* loopedOut)
{
    char line[kLineSize];
    if (!veActorIo::ReadLine(file, line, sizeof(line))) {
        VE_ERROR(c.module, nullptr);
        return nullptr;
    }
    const char* rest = veActorIo::AfterKeyword(line, "Keys");
    if (!rest) {
        VE_ERROR(c.module, " keys: no \"Keys\" line");
        return nullptr;
    }
    int count = 0, interpolation = 0, flags = 0, looped = 0;
    if (std::sscanf(rest, "%d %d %d %d", &count, &interpolation, &flags, &looped) != 4) {
        VE_ERROR(c.module, nullptr);
        return nullptr;
    }
    if (interpolation < 0 || interpolation > 2) {
        VE_ERROR(c.module, " keys: interpolation outside 0-2");
        return nullptr;
    }
    // Tested before the array is created, so a huge count in a short file fails here instead of
    // asking for a huge allocation.
    if (count < 0 || !veActorIo::CountFits(file, count, kMinKeyLineBytes)) {
        VE_ERROR(c.module, " keys: count past the file");
        return nullptr;
    }
    // Rotation flags know only the axis-angle and regular-time bits; any
    // other bit would leave keys of an unknown form unread.
    if (c.rotation && (flags < 0 || flags >= 256 || (flags & ~(kTextFlagAxisAngle | kTextFlagRegular)) != 0)) {
        VE_ERROR(c.module, " keys: unknown rotation flags");
        return nullptr;
    }
    const bool regular = (flags & kTextFlagRegular) != 0;
    // A translation channel ignores the axis-angle bit, so its keys keep three components whatever
    // that bit says.
    const bool axisAngle = c.rotation && (flags & kTextFlagAxisAngle) != 0;
    float start = 0.0f, step = 0.0f;
    if (regular) {
        if (!veActorIo::ReadLine(file, line, sizeof(line)) || std::sscanf(line, "%f %f", &start, &step) != 2) {
            VE_ERROR(c.module, nullptr);
            return nullptr;
        }
    }
    veVec3 axis{0, 0, 0};
    if (axisAngle) {
        if (!veActorIo::ReadLine(file, line, sizeof(line)) || std::sscanf(line, "%f %f %f", &axis.x, &axis.y, &axis.z) != 3) {
            VE_ERROR(c.module, nullptr);
            return nullptr;
        }
    }
    veTKArray* a = veTKArray_Create(count, KeySizeFor(c, interpolation));
    if (!a) {
        VE_ERROR(c.module, nullptr);
        return nullptr;
    }
    for (int32_t i = 0; i < count; ++i) {
        // Regular times are computed from the index instead of by repeated addition, so rounding
        // does not build up. Start 0.5 and step 0.25 give key 3 the time 1.25.
        RawKey k{regular ? start + static_cast<float>(i) * step : 0.0f, {0, 0, 0, 0}};
        int wanted = 0, got = -1;
        if (!veActorIo::ReadLine(file, line, sizeof(line))) {
            veTKArray_Destroy(&a);
            VE_ERROR(c.module, nullptr);
            return nullptr;
        }
        if (axisAngle) {
            float angle = 0.0f;
            wanted = regular ? 1 : 2;
            got = regular ? std::sscanf(line, "%f", &angle) : std::sscanf(line, "%f %f", &k.time, &angle);
            // The key is built even when the scan fell short; the count test below rejects it
            // before it is stored. The time passes through unchanged, whether computed or just
            // read.
            k = AxisAngleKey(k.time, axis, angle);
        } else if (c.rotation) {
            wanted = regular ? 4 : 5;
            got = regular ? std::sscanf(line, "%f %f %f %f", &k.v[0], &k.v[1], &k.v[2], &k.v[3])
                          : std::sscanf(line, "%f %f %f %f %f", &k.time, &k.v[0], &k.v[1], &k.v[2], &k.v[3]);
        } else {
            wanted = regular ? 3 : 4;
            got = regular ? std::sscanf(line, "%f %f %f", &k.v[0], &k.v[1], &k.v[2])
                          : std::sscanf(line, "%f %f %f %f", &k.time, &k.v[0], &k.v[1], &k.v[2]);
        }
        // A short or malformed line yields fewer conversions than wanted: "1 2" for a regular
        // translation gives 2 of 3 and fails the whole block. Text after the wanted numbers is
        // ignored.
        if (got != wanted) {
            veTKArray_Destroy(&a);
            VE_ERROR(c.module, nullptr);
            return nullptr;
        }
        StoreKey(c, a, i, k);
    }
    if (!FinishKeys(c, a, interpolation, looped)) {
        veTKArray_Destroy(&a);
        VE_ERROR(c.module, nullptr);
        return nullptr;
    }
    *interpolationOut = interpolation;
    *loopedOut = looped == 1 ? 1 : 0;
    return a;
}

// A block holds flags, the key count, all the times and then all the values. Bits 16-23 of the
// flags hold the interpolation: 0x00020201 means interpolation 2, regular times and looped, with
// full quaternions for a rotation channel.
veTKArray* ParseBlock(const Channel& c, veReader& r, int32_t* interpolationOut, int32_t* loopedOut)
{
    const uint32_t flags = r.u32();
    const int32_t n = r.i32();
    if (!r.ok()) {
        VE_ERROR(c.module, nullptr);
        return nullptr;
    }
    const int32_t interpolation = static_cast<int32_t>((flags >> 16) & 0xFF);
    if (interpolation > 2) {
        VE_ERROR(c.module, " key block: interpolation outside 0-2");
        return nullptr;
    }
    const bool regular = (flags & kBlockRegular) != 0;
    const bool axisAngle = c.rotation && (flags & kBlockAxisAngle) != 0;
    // Bytes the counts ask for: times, then values.
    const uint64_t timeBytes = regular ? 8 : 4ull * static_cast<uint64_t>(n < 0 ? 0 : n);
    // A negative count is treated as 0 here so the cast cannot turn it into a huge size, and the
    // sums are 64-bit so they cannot wrap. Ten axis-angle keys with their own times need 40 + 12 +
    // 40 = 92 bytes.
    const uint64_t valueBytes = c.rotation ? (axisAngle ? 12 + 4ull * static_cast<uint64_t>(n < 0 ? 0 : n)
                                                        : 16ull * static_cast<uint64_t>(n < 0 ? 0 : n))
                                           : 12ull * static_cast<uint64_t>(n < 0 ? 0 : n);
    // This bound comes before the array is created and before the readers are split. Bytes left
    // over after the values are accepted and ignored.
    if (n < 0 || timeBytes + valueBytes > r.remaining()) {
        VE_ERROR(c.module, " key block: counts past the block");
        return nullptr;
    }
    // Times and values lie in two separate runs, so each gets its own reader and the loop can take
    // one of each per key. They must be split off in file order.
    veReader times = r.sub(static_cast<size_t>(timeBytes));
    veReader values = r.sub(static_cast<size_t>(valueBytes));
    float start = 0.0f, step = 0.0f;
    if (regular) {
        start = times.f32();
        step = times.f32();
    }
    veVec3 axis{0, 0, 0};
    if (axisAngle) {
        // The shared axis precedes the angles, so it has to be read from the value run before the
        // loop starts.
        axis.x = values.f32();
        axis.y = values.f32();
        axis.z = values.f32();
    }
    veTKArray* a = veTKArray_Create(n, KeySizeFor(c, interpolation));
    if (!a) {
        VE_ERROR(c.module, nullptr);
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) {
        // With regular times the time run holds just start and step, both already taken, so the
        // reader must not be touched again here.
        RawKey k{regular ? start + static_cast<float>(i) * step : times.f32(), {0, 0, 0, 0}};
        if (axisAngle) {
            k = AxisAngleKey(k.time, axis, values.f32());
        } else {
            const int components = c.rotation ? 4 : 3;
            for (int j = 0; j < components; ++j)
                k.v[j] = values.f32();
        }
        StoreKey(c, a, i, k);
    }
    const int32_t looped = (flags & kBlockLooped) ? 1 : 0;
    // Reader state is checked once after the loop instead of per key. It is tested before
    // FinishKeys, so values from a failed read never reach the preparation.
    if (!times.ok() || !values.ok() || !FinishKeys(c, a, interpolation, looped)) {
        veTKArray_Destroy(&a);
        VE_ERROR(c.module, nullptr);
        return nullptr;
    }
    *interpolationOut = interpolation;
    *loopedOut = looped;
    return a;
}

// Loads the whole block into a temporary buffer before parsing, which confines the parser to the
// stated byte count. A parse failure logs its cause first and then a plain entry from here.
veTKArray* ReadBlock(const Channel& c, veVFile* file, int32_t* interpolationOut, int32_t* loopedOut)
{
    int32_t byteCount = 0;
    if (!veActorIo::ReadI32(file, &byteCount)) {
        VE_ERROR(c.module, nullptr);
        return nullptr;
    }
    if (byteCount < 0 || static_cast<uint64_t>(byteCount) > veActorIo::BytesLeft(file)) {
        VE_ERROR(c.module, " key block: byte count past the file");
        return nullptr;
    }
    // An empty block still allocates one byte, so a null result can only mean that allocation
    // failed. ParseBlock then rejects the block, as it has no flags or count.
    uint8_t* buffer = static_cast<uint8_t*>(veHeap_Allocate(byteCount ? static_cast<size_t>(byteCount) : 1));
    if (!buffer) {
        VE_ERROR(c.module, nullptr);
        return nullptr;
    }
    veTKArray* a = nullptr;
    if (veActorIo::ReadBytes(file, buffer, static_cast<uint32_t>(byteCount))) {
        veReader r(buffer, static_cast<size_t>(byteCount));
        a = ParseBlock(c, r, interpolationOut, loopedOut);
    }
    // Reached on success and failure alike. The keys were copied into the array, so nothing
    // returned points into the buffer.
    veHeap_Free(buffer);
    if (!a)
        VE_ERROR(c.module, nullptr);
    return a;
}

// The tags of the oldest path form, by interpolation id.
const char* KeyTag(int32_t id)
{
    switch (id) {
    case veInterp_VecLinear: return "VKFL";
    // Both Hermite ids use one tag because their stored keys have the same layout.
    case veInterp_VecHermite:
    case veInterp_VecHermiteFlat: return "VKFH";
    case veInterp_QuatLinear: return "QKFL";
    case veInterp_QuatSlerp: return "QKFS";
    case veInterp_QuatSquad: return "QKFQ";
    default: return nullptr;
    }
}

// Reads the tag and then one line of numbers straight into the key. The key's time is left for the
// caller to set, and a line that fails partway may already have overwritten some of the other
// fields.
int ReadKeyText(const char* module, veVFile* file, int32_t id, void* key)
{
    const char* tag = KeyTag(id);
    char got[4];
    // The tag has no terminating zero in the file or in the buffer, hence memcmp over exactly four
    // bytes.
    if (!tag || !veActorIo::ReadBytes(file, got, 4) || std::memcmp(got, tag, 4) != 0) {
        VE_ERROR(module, nullptr);
        return 0;
    }
    // Hermite and squad keys carry nine and eight numbers, so they get the full 128-byte line; the
    // shorter forms are limited to 64.
    const bool wide = id == veInterp_VecHermite || id == veInterp_VecHermiteFlat || id == veInterp_QuatSquad;
    char line[128];
    if (!veActorIo::ReadLine(file, line, wide ? 128 : 64)) {
        VE_ERROR(module, nullptr);
        return 0;
    }
    // The floats from the key's second field on, in the key's own order.
    float* f = static_cast<float*>(key) + 1;
    int wanted = 0, got2 = -1;
    switch (id) {
    case veInterp_VecLinear:
        wanted = 3;
        got2 = std::sscanf(line, "%f %f %f", &f[0], &f[1], &f[2]);
        break;
    case veInterp_VecHermite:
    case veInterp_VecHermiteFlat:
        wanted = 9;
        got2 = std::sscanf(line, "%f %f %f %f %f %f %f %f %f", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8]);
        break;
    case veInterp_QuatLinear:
    case veInterp_QuatSlerp:
        wanted = 4;
        got2 = std::sscanf(line, "%f %f %f %f", &f[0], &f[1], &f[2], &f[3]);
        break;
    // Only the squad id gets here, since KeyTag has already turned away unknown ids. The eight
    // floats are q followed by inner.
    default:
        wanted = 8;
        got2 = std::sscanf(line, "%f %f %f %f %f %f %f %f", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]);
        break;
    }
    if (got2 != wanted) {
        VE_ERROR(module, nullptr);
        return 0;
    }
    return 1;
}

const Channel kVector{false, kVecModule};
const Channel kRotation{true, kQuatModule};
} // namespace

// ---- Interpolators ----

void veVKFrame_InterpolateLinear(const void* a, const void* b, float t, void* result)
{
    const veVKFrameLinear* ka = static_cast<const veVKFrameLinear*>(a);
    const veVKFrameLinear* kb = static_cast<const veVKFrameLinear*>(b);
    veVec3* out = static_cast<veVec3*>(result);
    *out = a == b ? ka->value : Lerp(ka->value, kb->value, t);
}

// The tangents are used as changes over the whole segment, not per unit of time, so no key time is
// needed here. The segment leaves a by its outgoing tangent and arrives at b by its incoming one.
void veVKFrame_InterpolateHermite(const void* a, const void* b, float t, void* result)
{
    const veVKFrameHermite* ka = static_cast<const veVKFrameHermite*>(a);
    const veVKFrameHermite* kb = static_cast<const veVKFrameHermite*>(b);
    veVec3* out = static_cast<veVec3*>(result);
    if (a == b) {
        *out = ka->value;
        return;
    }
    // The value weights h1 and h2 sum to 1. At t = 0.5 they are 0.5 each, with h3 = 0.125 and h4 =
    // -0.125; at t = 0 and t = 1 the curve meets the keys exactly.
    const float s = t * t;
    const float h2 = 3.0f * s - 2.0f * s * t;
    const float h1 = 1.0f - h2;
    const float h3 = s * t - 2.0f * s + t;
    const float h4 = s * t - s;
    out->x = ka->value.x * h1 + kb->value.x * h2 + ka->outgoing.x * h3 + kb->incoming.x * h4;
    out->y = ka->value.y * h1 + kb->value.y * h2 + ka->outgoing.y * h3 + kb->incoming.y * h4;
    out->z = ka->value.z * h1 + kb->value.z * h2 + ka->outgoing.z * h3 + kb->incoming.z * h4;
}

void veQKFrame_InterpolateLinear(const void* a, const void* b, float t, void* result)
{
    const veQKFrame* ka = static_cast<const veQKFrame*>(a);
    const veQKFrame* kb = static_cast<const veQKFrame*>(b);
    veQuat* out = static_cast<veQuat*>(result);
    if (a == b) {
        *out = ka->q;
        return;
    }
    veQuat q{ka->q.w + (kb->q.w - ka->q.w) * t, ka->q.x + (kb->q.x - ka->q.x) * t, ka->q.y + (kb->q.y - ka->q.y) * t,
             ka->q.z + (kb->q.z - ka->q.z) * t};
    const float len = QuatLength(q);
    // Blending opposite quaternions can cancel to almost nothing, for example q and -q at t = 0.5.
    // Identity is returned because dividing by that length would give meaningless components.
    if (std::fabs(len) <= 0.00001f) {
        veQuat_SetIdentity(out);
        return;
    }
    *out = veQuat{q.w / len, q.x / len, q.y / len, q.z / len};
}

void veQKFrame_InterpolateSlerp(const void* a, const void* b, float t, void* result)
{
    const veQKFrame* ka = static_cast<const veQKFrame*>(a);
    const veQKFrame* kb = static_cast<const veQKFrame*>(b);
    veQuat* out = static_cast<veQuat*>(result);
    if (a == b) {
        *out = ka->q;
        return;
    }
    // No sign is chosen here. For arrays from the block readers, veQKFrame_PrepareSlerp has
    // already put neighbouring keys in the same hemisphere.
    veQuat_Slerp(&ka->q, &kb->q, t, out);
}

void veQKFrame_InterpolateSquad(const void* a, const void* b, float t, void* result)
{
    const veQKFrameSquad* ka = static_cast<const veQKFrameSquad*>(a);
    const veQKFrameSquad* kb = static_cast<const veQKFrameSquad*>(b);
    veQuat* out = static_cast<veQuat*>(result);
    if (a == b) {
        *out = ka->q;
        return;
    }
    veQuat p, r;
    veQuat_Slerp(&ka->q, &kb->q, t, &p);
    veQuat_Slerp(&ka->inner, &kb->inner, t, &r);
    // The blend factor is 0 at both ends, so the curve passes through the keys, and it peaks at
    // 0.5 when t = 0.5, where the inner quaternions pull hardest.
    veQuat_Slerp(&p, &r, 2.0f * t * (1.0f - t), out);
}

// Indexed by veInterp id, so the order must match the enum. The Hermite function appears twice
// because flat tangents are a property of the stored keys, not of the evaluation.
const veKFrameInterpolateFn veKFrame_Interpolators[veInterp_Count] = {
    veVKFrame_InterpolateLinear, veVKFrame_InterpolateHermite, veVKFrame_InterpolateHermite,
    veQKFrame_InterpolateLinear, veQKFrame_InterpolateSlerp,   veQKFrame_InterpolateSquad,
};

int32_t veKFrame_KeySize(int32_t id)
{
    switch (id) {
    case veInterp_VecLinear: return sizeof(veVKFrameLinear);
    case veInterp_VecHermite:
    case veInterp_VecHermiteFlat: return sizeof(veVKFrameHermite);
    case veInterp_QuatLinear:
    case veInterp_QuatSlerp: return sizeof(veQKFrame);
    case veInterp_QuatSquad: return sizeof(veQKFrameSquad);
    default: return 0;
    }
}

// ---- Preparation ----

void veVKFrame_ComputeTangents(veTKArray* array, int looped, int zero)
{
    // Only 40-byte keys have tangent fields; an array of any other key size is left untouched,
    // since writing tangents would run past its keys.
    if (!array || array->keySize != static_cast<int32_t>(sizeof(veVKFrameHermite)))
        return;
    const int32_t n = array->count;
    veVKFrameHermite* k = static_cast<veVKFrameHermite*>(veTKArray_GetElement(array, 0));
    // A single key has no neighbour to read, so it takes the flat path even when zero is not set.
    if (zero || n == 1) {
        for (int32_t i = 0; i < n; ++i)
            k[i].incoming = k[i].outgoing = veVec3{0, 0, 0};
        return;
    }
    // In a loop the last key stands for the same pose as the first, so the neighbours across the
    // seam are the second and second-to-last keys. With two keys those would be the end keys
    // themselves, so such arrays are treated as open.
    const bool wrap = looped && n > 2;
    for (int32_t i = 0; i < n; ++i) {
        float tp, tn;
        veVec3 vp, vn;
        if (i > 0 && i < n - 1) {
            tp = k[i - 1].time;
            vp = k[i - 1].value;
            tn = k[i + 1].time;
            vn = k[i + 1].value;
        } else if (wrap && i == 0) {
            // The second-to-last key is moved to before the start by the length of the last
            // segment. Times 0, 1, 3 give tp = 0 - (3 - 1) = -2.
            tp = k[0].time - (k[n - 1].time - k[n - 2].time);
            vp = k[n - 2].value;
            tn = k[1].time;
            vn = k[1].value;
        } else if (wrap) {
            tp = k[n - 2].time;
            vp = k[n - 2].value;
            tn = k[n - 1].time + (k[1].time - k[0].time);
            vn = k[1].value;
        } else {
            // An open end: both tangents follow the one neighbour.
            const veVec3& from = i == 0 ? k[0].value : k[n - 2].value;
            const veVec3& to = i == 0 ? k[1].value : k[n - 1].value;
            veVec3 d;
            veVec3_Subtract(&to, &from, &d);
            k[i].incoming = k[i].outgoing = d;
            continue;
        }
        veVec3 d;
        veVec3_Subtract(&vn, &vp, &d);
        const float span = tn - tp;
        // Splits the neighbour difference by segment length, so speed matches on both sides of the
        // key. For the middle of times 0, 1, 3, incoming gets 1/3 of it and outgoing 2/3; even
        // spacing gives half each.
        const float fin = span != 0.0f ? (k[i].time - tp) / span : 0.5f;
        const float fout = span != 0.0f ? (tn - k[i].time) / span : 0.5f;
        veVec3_Scale(&d, fin, &k[i].incoming);
        veVec3_Scale(&d, fout, &k[i].outgoing);
    }
}

namespace {
// Valid for 20-byte and 36-byte keys, as q sits at the same offset in both and the element lookup
// goes by the array's own key size.
veQuat& QuatOf(veTKArray* a, int32_t i)
{
    return static_cast<veQKFrame*>(veTKArray_GetElement(a, i))->q;
}

// Sign 1 measures the distance from a to b, and sign -1 the distance from a to -b.
float QuatDistance(const veQuat& a, const veQuat& b, float sign)
{
    const veQuat d{a.w - sign * b.w, a.x - sign * b.x, a.y - sign * b.y, a.z - sign * b.z};
    return QuatLength(d);
}
} // namespace

void veQKFrame_PrepareSlerp(veTKArray* array)
{
    // Larger keys are accepted on purpose, because veQKFrame_PrepareSquad runs this pass on its
    // own keys.
    if (!array || array->keySize < static_cast<int32_t>(sizeof(veQKFrame)))
        return;
    // Runs forward so that each key is compared with a predecessor whose sign is already settled.
    // After (1, 0, 0, 0), the key (-1, 0, 0, 0) is 2 away as it stands and 0 away negated, so it
    // is flipped; the rotation it describes stays the same.
    for (int32_t i = 1; i < array->count; ++i) {
        veQuat& q = QuatOf(array, i);
        const veQuat& p = QuatOf(array, i - 1);
        if (QuatDistance(q, p, 1.0f) >= QuatDistance(q, p, -1.0f))
            q = veQuat{-q.w, -q.x, -q.y, -q.z};
    }
}

void veQKFrame_PrepareSquad(veTKArray* array, int looped)
{
    if (!array || array->keySize != static_cast<int32_t>(sizeof(veQKFrameSquad)))
        return;
    // Signs must be settled first, because the logarithms below depend on which of q and -q each
    // neighbour holds.
    veQKFrame_PrepareSlerp(array);
    const int32_t n = array->count;
    veQKFrameSquad* k = static_cast<veQKFrameSquad*>(veTKArray_GetElement(array, 0));
    const bool wrap = looped && n >= 3;
    for (int32_t i = 0; i < n; ++i) {
        int32_t prev = i - 1, next = i + 1;
        if (i == 0 || i == n - 1) {
            if (!wrap) {
                // Without a neighbour on one side, the inner quaternion falls back to the key
                // itself, so it adds no bend at an open end.
                k[i].inner = k[i].q;
                continue;
            }
            if (i == 0)
                prev = n - 2;
            else
                next = 1;
        }
        // The conjugate serves as the inverse, which holds for unit quaternions.
        const veQuat inv{k[i].q.w, -k[i].q.x, -k[i].q.y, -k[i].q.z};
        veQuat toNext, toPrev, lnNext, lnPrev;
        veQuat_Multiply(&inv, &k[next].q, &toNext);
        veQuat_Multiply(&inv, &k[prev].q, &toPrev);
        veQuat_Ln(&toNext, &lnNext);
        veQuat_Ln(&toPrev, &lnPrev);
        // Computes inner = q * exp(-(ln(q^-1 * next) + ln(q^-1 * prev)) / 4). When both neighbours
        // are equal turns in opposite directions, the logarithms cancel and inner equals q.
        const veQuat sum{0.0f, -(lnNext.x + lnPrev.x) * 0.25f, -(lnNext.y + lnPrev.y) * 0.25f,
                         -(lnNext.z + lnPrev.z) * 0.25f};
        veQuat e;
        veQuat_Exp(&sum, &e);
        veQuat_Multiply(&k[i].q, &e, &k[i].inner);
    }
}

// ---- Readers ----

veTKArray* veVKFrame_ReadKeys(veVFile* file, int32_t* interpolation, int32_t* looped)
{
    return ReadTextKeys(kVector, file, interpolation, looped);
}

veTKArray* veQKFrame_ReadKeys(veVFile* file, int32_t* interpolation, int32_t* looped)
{
    return ReadTextKeys(kRotation, file, interpolation, looped);
}

veTKArray* veVKFrame_ReadBlock(veVFile* file, int32_t* interpolation, int32_t* looped)
{
    return ReadBlock(kVector, file, interpolation, looped);
}

veTKArray* veQKFrame_ReadBlock(veVFile* file, int32_t* interpolation, int32_t* looped)
{
    return ReadBlock(kRotation, file, interpolation, looped);
}

int veVKFrame_ReadKeyText(veVFile* file, int32_t id, void* key)
{
    // Keeps rotation ids out, since the id decides how many floats are written: a squad id would
    // write 32 bytes after the time, more than a 16-byte linear vector key can take.
    if (id < veInterp_VecLinear || id > veInterp_VecHermiteFlat) {
        VE_ERROR(kVecModule, nullptr);
        return 0;
    }
    return ReadKeyText(kVecModule, file, id, key);
}

int veQKFrame_ReadKeyText(veVFile* file, int32_t id, void* key)
{
    // Rejects vector ids, whose nine Hermite floats would not fit any rotation key.
    if (id < veInterp_QuatLinear || id > veInterp_QuatSquad) {
        VE_ERROR(kQuatModule, nullptr);
        return 0;
    }
    return ReadKeyText(kQuatModule, file, id, key);
}
