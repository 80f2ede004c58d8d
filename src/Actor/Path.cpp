/*
 * Reads, owns and samples paths, which pair a rotation channel with a translation channel of timed
 * keys. vePath_Read tells the binary form from the text forms by the first four bytes, and the
 * text version then picks the older or the block layout; all of them fill the same two channels.
 * Reading or replacing keys sets vePath_NeedsPrepare, and the next sample runs Prepare to derive
 * tangents and time limits before it interpolates. Sampling also stores the last key pair in the
 * channel, so it changes the path, and threads that share one need their own locking.
 */
#include "Actor/Path.h"

#include "Actor/ActorIo.h"
#include "Base/Error.h"
#include "Base/Heap.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
const char* const kModule = "Actor\\path";

constexpr uint32_t kLineSize = 256;
constexpr uint32_t kBinaryTag = 0x1001;
// A looped channel spanning less time than this is held at its start, which also keeps a zero
// range out of fmod.
constexpr float kMinRange = 0.00001f;
// Time line, tag and the shortest value line of one key of the oldest form.
constexpr uint64_t kMinOldKeyBytes = 12;

// The interval from 0 up to -1 contains no time, so the next sample has to search for its keys.
void ClearCache(vePathChannel& c)
{
    c.cachedA = c.cachedB = 0;
    c.cachedTimeA = 0.0f;
    c.cachedTimeB = -1.0f;
}

// Overwrites the whole channel, keys pointer included, so it is meant for new memory; an array
// already held would be lost.
void InitChannel(vePathChannel& c, int32_t interpolation)
{
    std::memset(&c, 0, sizeof(c));
    c.interpolation = interpolation;
    ClearCache(c);
}

// Relies on the ids of each channel kind being consecutive, from linear to the last one named
// here. A new id must fall inside its range to be accepted.
bool IdFitsChannel(bool rotation, int32_t id)
{
    return rotation ? (id >= veInterp_QuatLinear && id <= veInterp_QuatSquad)
                    : (id >= veInterp_VecLinear && id <= veInterp_VecHermiteFlat);
}

// Brings a path up to date with its keys. It needs them in time order, since it takes the first
// and last as the channel's limits, and it drops the cached pair because the keys may have been
// replaced.
void Prepare(vePath* p)
{
    const int looped = (p->flags & vePath_Looped) ? 1 : 0;
    vePathChannel* channels[2] = {&p->translation, &p->rotation};
    for (vePathChannel* c : channels) {
        ClearCache(*c);
        if (!c->keys || c->keys->count <= 0)
            continue;
        // These replace any StartTime and EndTime an old file gave, so for a channel with keys the
        // key times decide where a loop wraps.
        c->startTime = veTKArray_GetTime(c->keys, 0);
        c->endTime = veTKArray_GetTime(c->keys, c->keys->count - 1);
        // The looped flag goes into the tangents and the squad data, so code that changes
        // vePath_Looped later must set vePath_NeedsPrepare again. The linear kinds need no derived
        // data.
        switch (c->interpolation) {
        case veInterp_VecHermite: veVKFrame_ComputeTangents(c->keys, looped, 0); break;
        case veInterp_VecHermiteFlat: veVKFrame_ComputeTangents(c->keys, looped, 1); break;
        case veInterp_QuatSquad: veQKFrame_PrepareSquad(c->keys, looped); break;
        case veInterp_QuatSlerp: veQKFrame_PrepareSlerp(c->keys); break;
        default: break;
        }
    }
    p->flags &= ~vePath_NeedsPrepare;
}

// Interpolates one channel at t into result (a veVec3 or a veQuat); 0 when
// the channel has no keys.
int SampleChannel(vePathChannel& c, bool looped, float t, void* result)
{
    veTKArray* keys = c.keys;
    if (!keys || keys->count <= 0)
        return 0;
    // NaN would fail every comparison below, and fmod of an infinity is NaN, so either is replaced
    // by the start time.
    if (!std::isfinite(t))
        t = c.startTime;
    if (looped) {
        const float range = c.endTime - c.startTime;
        // Wraps into the key range. With keys from 1 to 3, t = 7.5 becomes 1 + fmod(6.5, 2) = 1.5,
        // and t = 0.5 becomes 3 + fmod(-0.5, 2) = 2.5, as fmod keeps the sign of its first
        // argument. The end time itself wraps to the start.
        if (t < c.startTime || t >= c.endTime) {
            if (range < kMinRange)
                t = c.startTime;
            else if (t < c.startTime)
                t = c.endTime + std::fmod(t - c.startTime, range);
            else
                t = c.startTime + std::fmod(t - c.startTime, range);
        }
    }
    const int32_t last = keys->count - 1;
    // Successive samples usually fall between the same two keys, and then the search is skipped.
    // Outside the range of an unlooped channel both cached keys are the same, the interval is
    // empty and each sample searches again.
    if (!(t >= c.cachedTimeA && t < c.cachedTimeB)) {
        const int32_t i = veTKArray_FindTime(keys, t);
        // A negative index means t lies before the first key. With four keys, an unlooped channel
        // then uses key 0 twice, and past the end key 3 twice; a looped one pairs key 3 with key 0
        // in both cases.
        const int32_t a = i >= 0 ? i : (looped ? last : 0);
        int32_t b = i + 1;
        if (b > last)
            b = looped ? 0 : last;
        c.cachedA = a;
        c.cachedB = b;
        c.cachedTimeA = veTKArray_GetTime(keys, a);
        c.cachedTimeB = veTKArray_GetTime(keys, b);
    }
    const void* ka = veTKArray_GetElementConst(keys, c.cachedA);
    const void* kb = veTKArray_GetElementConst(keys, c.cachedB);
    float fraction = 0.0f;
    // With the same key on both sides the fraction stays 0, which holds the end pose. Otherwise it
    // is the share of the span covered: keys at 1 and 3 with t = 1.5 give 0.25. The zero test
    // guards against two keys at one time.
    if (c.cachedA != c.cachedB) {
        const float span = c.cachedTimeB - c.cachedTimeA;
        fraction = span != 0.0f ? (t - c.cachedTimeA) / span : 0.0f;
    }
    // The id selects the function that reads the raw key memory, so it must belong to the kind of
    // key the array stores.
    veKFrame_Interpolators[c.interpolation](ka, kb, fraction, result);
    return 1;
}

// Refuses a rotation with no usable length. The limit is on the squared length, so it stands for a
// length of 0.000001, and a NaN or infinite component is caught by the finite test. The cast needs
// each rotation key kind to keep q where veQKFrame has it.
int QuatKeysUsable(const veTKArray* a)
{
    for (int32_t i = 0; i < a->count; ++i) {
        const veQuat& q = static_cast<const veQKFrame*>(veTKArray_GetElementConst(a, i))->q;
        const float len2 = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
        if (!std::isfinite(len2) || len2 < 1e-12f)
            return 0;
    }
    return 1;
}

// ---- Binary form ----

int ReadBinary(veVFile* file, uint32_t word, vePath* p)
{
    // The low half of the path's first word says which blocks follow: bit 1 translation, bit 0
    // rotation, with translation first in the file. 0x10010003 announces both; with neither bit
    // the path is valid and has no keys.
    const uint32_t bits = word & 0xFFFFu;
    if (bits & 2u) {
        int32_t interpolation = 0, looped = 0;
        p->translation.keys = veVKFrame_ReadBlock(file, &interpolation, &looped);
        if (!p->translation.keys) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        p->translation.interpolation = interpolation;
        // Looping belongs to the path, not the channel, so either block asking for it loops both.
        if (looped)
            p->flags |= vePath_Looped;
    }
    if (bits & 1u) {
        int32_t interpolation = 0, looped = 0;
        p->rotation.keys = veQKFrame_ReadBlock(file, &interpolation, &looped);
        if (!p->rotation.keys) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        // The block numbers its kinds from 0, while rotation ids start at veInterp_QuatLinear.
        p->rotation.interpolation = veInterp_QuatLinear + interpolation;
        if (looped)
            p->flags |= vePath_Looped;
    }
    return 1;
}

// ---- Text forms 0.F1 and 0.F2 ----

// The "Rotation" or "Translation" line, then its key block when flagged.
int ReadBlockChannel(veVFile* file, bool rotation, int32_t version, vePath* p)
{
    char line[kLineSize];
    const char* keyword = rotation ? "Rotation" : "Translation";
    if (!veActorIo::ReadLine(file, line, sizeof(line))) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    const char* rest = veActorIo::AfterKeyword(line, keyword);
    int hasKeys = 0, lineInterpolation = 0;
    // Version 0.F2 needs the key flag and an interpolation on the line, 0.F1 the flag alone. For
    // an empty value sscanf returns a negative number, which also falls short.
    const int wanted = version == 0xF2 ? 2 : 1;
    if (!rest || std::sscanf(rest, "%d %d", &hasKeys, &lineInterpolation) < wanted) {
        VE_ERROR(kModule, rotation ? " path: no \"Rotation\" line" : " path: no \"Translation\" line");
        return 0;
    }
    vePathChannel& c = rotation ? p->rotation : p->translation;
    if (version == 0xF2) {
        // A value outside 0 to 2 falls back to 0, linear, instead of failing the read: 5 becomes
        // 0.
        const int32_t v = lineInterpolation >= 0 && lineInterpolation <= 2 ? lineInterpolation : 0;
        c.interpolation = rotation ? veInterp_QuatLinear + v : v;
    }
    // A channel without keys is valid; sampling then gives the identity rotation or a zero
    // translation.
    if (!hasKeys)
        return 1;
    int32_t interpolation = 0, looped = 0;
    c.keys = rotation ? veQKFrame_ReadKeys(file, &interpolation, &looped) : veVKFrame_ReadKeys(file, &interpolation, &looped);
    if (!c.keys) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // The kind stated by the key block overrides the one on the line, because it describes the
    // keys really stored.
    c.interpolation = rotation ? veInterp_QuatLinear + interpolation : interpolation;
    if (looped)
        p->flags |= vePath_Looped;
    return 1;
}

// ---- Text form 0.F0 ----

// Maps an "InterpolationType" value to an id; -1 for a value the channel
// does not know.
int32_t OldInterpolation(bool rotation, int value)
{
    // The old numbering differs by channel: 2 is slerp for a rotation but unknown for a
    // translation, and 1 is the reverse case, Hermite for a translation and unknown for a
    // rotation.
    if (rotation) {
        switch (value) {
        case 0: return veInterp_QuatLinear;
        case 2: return veInterp_QuatSlerp;
        case 3: return veInterp_QuatSquad;
        default: return -1;
        }
    }
    switch (value) {
    case 0: return veInterp_VecLinear;
    case 1: return veInterp_VecHermite;
    case 7: return veInterp_VecHermiteFlat;
    default: return -1;
    }
}

int ReadOldKeys(veVFile* file, bool rotation, int32_t id, int count, vePathChannel& c)
{
    if (count < 0 || !veActorIo::CountFits(file, count, kMinOldKeyBytes)) {
        VE_ERROR(kModule, " path: key count past the file");
        return 0;
    }
    // The keys go in as the file lists them and are put in time order once
    // read: placing each in turn would cost time quadratic in their number
    // when a file lists them backwards.
    c.keys = veTKArray_Create(count, veKFrame_KeySize(id));
    if (!c.keys) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // The channel already owns the array, so the error returns below need not free it: vePath_Read
    // destroys the path with what it holds.
    c.interpolation = id;
    const size_t size = static_cast<size_t>(c.keys->keySize);
    for (int i = 0; i < count; ++i) {
        char line[32];
        float time = 0.0f;
        if (!veActorIo::ReadLine(file, line, sizeof(line)) || std::sscanf(line, "%f", &time) != 1) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        // Fresh zeroed keys on each pass keep one key's values from reaching the next.
        veQKFrameSquad key{};  // room for the largest key of either channel
        veVKFrameHermite vkey{};
        void* k = rotation ? static_cast<void*>(&key) : static_cast<void*>(&vkey);
        const int ok = rotation ? veQKFrame_ReadKeyText(file, id, k) : veVKFrame_ReadKeyText(file, id, k);
        if (!ok) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        // The time is the first float of a key. It is written after the values are read, so
        // nothing the key reader leaves there survives.
        std::memcpy(k, &time, sizeof(time));
        // Copies the size of this kind, since the local key has room for the largest and an array
        // element may be smaller.
        std::memcpy(veTKArray_GetElement(c.keys, i), k, size);
    }
    // Sampling searches by time and Prepare reads the limits from the two end keys, so both depend
    // on this order.
    if (!veTKArray_SortByTime(c.keys)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    if (rotation && !QuatKeysUsable(c.keys)) {
        VE_ERROR(kModule, " path: zero rotation key");
        return 0;
    }
    return 1;
}

// Reads one "CHNL" block: tag, version, then four fields in any order. The error returns leave
// cleaning up to vePath_Read.
int ReadOldChannel(veVFile* file, bool rotation, vePathChannel& c)
{
    char tag[4];
    char line[kLineSize];
    int32_t version = 0;
    if (!veActorIo::ReadBytes(file, tag, 4) || std::memcmp(tag, "CHNL", 4) != 0) {
        VE_ERROR(kModule, " path: no \"CHNL\" block");
        return 0;
    }
    if (!veActorIo::ReadLine(file, line, sizeof(line)) || !veActorIo::ParseVersion(line, &version)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // An older block ends at its version line and leaves the channel without keys, which counts as
    // success.
    if (version < 0xF0)
        return 1;
    // The value in force when the keys are read decides their kind; one
    // given after them cannot change it.
    int32_t pending = c.interpolation;
    int pendingValue = 0;
    bool pendingKnown = true;
    unsigned seen = 0;
    // Unknown and repeated fields are refused, so four accepted lines must be the four different
    // keywords.
    for (int field = 0; field < 4; ++field) {
        if (!veActorIo::ReadLine(file, line, sizeof(line))) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        static const char* const kKeywords[4] = {"InterpolationType", "StartTime", "EndTime", "KeyList"};
        int which = -1;
        const char* rest = nullptr;
        for (int k = 0; k < 4 && which < 0; ++k)
            if ((rest = veActorIo::AfterKeyword(line, kKeywords[k])))
                which = k;
        if (which < 0 || (seen & (1u << which))) {
            VE_ERROR(kModule, " path: channel field missing or repeated");
            return 0;
        }
        seen |= 1u << which;
        int ivalue = 0;
        float fvalue = 0.0f;
        const bool isFloat = which == 1 || which == 2;
        if ((isFloat ? std::sscanf(rest, "%f", &fvalue) : std::sscanf(rest, "%d", &ivalue)) != 1) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        switch (which) {
        case 0:
            // An unknown type is remembered here and refused once KeyList needs it. With KeyList
            // first, the channel's initial linear kind is used and a later type is ignored.
            if (!c.keys) {
                pendingValue = ivalue;
                pending = OldInterpolation(rotation, ivalue);
                pendingKnown = pending >= 0;
            }
            break;
        case 1: c.startTime = fvalue; break;
        case 2: c.endTime = fvalue; break;
        default:
            if (!pendingKnown) {
                char text[64];
                std::snprintf(text, sizeof(text), " path: interpolation type %d unknown", pendingValue);
                VE_ERROR(kModule, text);
                return 0;
            }
            if (!ReadOldKeys(file, rotation, pending, ivalue, c)) {
                VE_ERROR(kModule, nullptr);
                return 0;
            }
            break;
        }
    }
    return 1;
}

// The order is fixed: Looped, Rotation with its channel, then Translation with its channel. A
// channel block follows its line when the flag is not zero.
int ReadOldForm(veVFile* file, vePath* p)
{
    char line[kLineSize];
    int looped = 0, hasRotation = 0, hasTranslation = 0;
    const char* rest = nullptr;
    if (!veActorIo::ReadLine(file, line, sizeof(line)) || !(rest = veActorIo::AfterKeyword(line, "Looped")) ||
        std::sscanf(rest, "%d", &looped) != 1) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // Exactly 1 sets looping here, while the block forms accept any value but zero.
    if (looped == 1)
        p->flags |= vePath_Looped;
    if (!veActorIo::ReadLine(file, line, sizeof(line)) || !(rest = veActorIo::AfterKeyword(line, "Rotation")) ||
        std::sscanf(rest, "%d", &hasRotation) != 1) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    if (hasRotation && !ReadOldChannel(file, true, p->rotation)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    if (!veActorIo::ReadLine(file, line, sizeof(line)) || !(rest = veActorIo::AfterKeyword(line, "Translation")) ||
        std::sscanf(rest, "%d", &hasTranslation) != 1) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    if (hasTranslation && !ReadOldChannel(file, false, p->translation)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    return 1;
}

int ReadText(veVFile* file, vePath* p)
{
    char line[kLineSize];
    int32_t version = 0;
    if (!veActorIo::ReadLine(file, line, sizeof(line)) || !veActorIo::ParseVersion(line, &version)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // Versions are matched exactly, so a newer one is refused rather than read with the wrong
    // layout.
    if (version == 0xF0)
        return ReadOldForm(file, p);
    if (version != 0xF1 && version != 0xF2) {
        VE_ERROR(kModule, " path: unknown version");
        return 0;
    }
    // Text has the rotation first, the opposite of the binary form.
    if (!ReadBlockChannel(file, true, version, p) || !ReadBlockChannel(file, false, version, p)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    return 1;
}
} // namespace

// The memory comes uncleared, so both channels and the flags must be set here before the path can
// be sampled or destroyed. Without keys it samples as the identity.
vePath* vePath_Create(void)
{
    vePath* p = static_cast<vePath*>(veHeap_Allocate(sizeof(vePath)));
    if (!p) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    InitChannel(p->rotation, veInterp_QuatLinear);
    InitChannel(p->translation, veInterp_VecLinear);
    p->flags = vePath_NeedsPrepare;
    return p;
}

// Frees both key arrays with the path and clears the caller's pointer, so calling it again on that
// pointer does nothing.
void vePath_Destroy(vePath** path)
{
    if (!path || !*path)
        return;
    veTKArray_Destroy(&(*path)->rotation.keys);
    veTKArray_Destroy(&(*path)->translation.keys);
    veHeap_Free(*path);
    *path = nullptr;
}

// The four bytes read first serve as the text tag or as the binary form's flag word, so they are
// passed on rather than read again. The caller owns the returned path.
vePath* vePath_Read(veVFile* file)
{
    uint8_t head[4];
    if (!veActorIo::ReadBytes(file, head, 4)) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    vePath* p = vePath_Create();
    if (!p) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    // Built byte by byte as little-endian, whatever the machine's order. Bytes 03 00 01 10 give
    // 0x10010003, whose high half is the binary tag; "PATH" gives a high half of 0x4854, so the
    // two cannot be confused.
    const uint32_t word = static_cast<uint32_t>(head[0]) | (static_cast<uint32_t>(head[1]) << 8) |
                          (static_cast<uint32_t>(head[2]) << 16) | (static_cast<uint32_t>(head[3]) << 24);
    int ok = 0;
    if ((word >> 16) == kBinaryTag)
        ok = ReadBinary(file, word, p);
    else if (std::memcmp(head, "PATH", 4) == 0)
        ok = ReadText(file, p);
    else
        VE_ERROR(kModule, " path: neither form");
    // Destroying the path also frees a channel that was read before the other one failed.
    if (!ok) {
        vePath_Destroy(&p);
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    p->flags |= vePath_NeedsPrepare;
    return p;
}

// On success the path takes over the array and frees the one it replaces; on failure the caller
// still owns keys and the path is unchanged.
int vePath_SetChannel(vePath* path, int rotationChannel, veTKArray* keys, int32_t interpolation)
{
    const bool rotation = rotationChannel != 0;
    // The key size has to agree with the id because interpolation reads raw key memory, and the
    // times have to increase for the search to work.
    if (!path || !keys || !IdFitsChannel(rotation, interpolation) || keys->keySize != veKFrame_KeySize(interpolation) ||
        !veTKArray_TimesIncrease(keys) || (rotation && !QuatKeysUsable(keys))) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    vePathChannel& c = rotation ? path->rotation : path->translation;
    // Passing the array already held is allowed: it is kept, and the path is prepared again, which
    // suits keys edited in place.
    if (c.keys != keys)
        veTKArray_Destroy(&c.keys);
    c.keys = keys;
    c.interpolation = interpolation;
    path->flags |= vePath_NeedsPrepare;
    return 1;
}

// Writes both outputs whatever the path holds. The result speaks for the translation alone: a path
// with rotation keys and no translation keys returns 0 and still gives its rotation.
int vePath_SampleRotationTranslation(vePath* path, float time, veQuat* rotation, veVec3* translation)
{
    if (path->flags & vePath_NeedsPrepare)
        Prepare(path);
    const bool looped = (path->flags & vePath_Looped) != 0;
    if (!SampleChannel(path->rotation, looped, time, rotation))
        veQuat_SetIdentity(rotation);
    if (SampleChannel(path->translation, looped, time, translation))
        return 1;
    veVec3_Clear(translation);
    return 0;
}

void vePath_Sample(vePath* path, float time, veXform* out)
{
    veQuat q;
    veVec3 t;
    // The result can be ignored, as a missing translation comes back as zero.
    vePath_SampleRotationTranslation(path, time, &q, &t);
    veQuat_ToMatrix(&q, out);
    // Stored after the matrix is built, so that the conversion cannot overwrite it.
    out->TX = t.x;
    out->TY = t.y;
    out->TZ = t.z;
}

// Joins the ranges of both channels: rotation keys from 0 to 2 and translation keys from 1 to 5
// give 0 to 5. It reads the keys, not the channel limits, so it works before Prepare has run.
// Without keys it returns 0 and leaves the outputs alone; either pointer may be null.
int vePath_GetTimeExtents(const vePath* path, float* start, float* end)
{
    bool any = false;
    float s = 0.0f, e = 0.0f;
    const vePathChannel* channels[2] = {&path->rotation, &path->translation};
    for (const vePathChannel* c : channels) {
        if (!c->keys || c->keys->count <= 0)
            continue;
        const float first = veTKArray_GetTime(c->keys, 0);
        const float last = veTKArray_GetTime(c->keys, c->keys->count - 1);
        s = any ? (first < s ? first : s) : first;
        e = any ? (last > e ? last : e) : last;
        any = true;
    }
    if (!any)
        return 0;
    if (start)
        *start = s;
    if (end)
        *end = e;
    return 1;
}
