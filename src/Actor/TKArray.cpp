/*
 * Stores time-stamped keys as raw bytes, so that one set of search, insert and sort routines
 * serves key kinds of different sizes. Keys get in by one of two routes: veTKArray_InsertTime
 * finds the place and keeps the order as it goes, while veTKArray_Create and veTKArray_ReadBinary
 * leave filling or checking to the caller, who then needs veTKArray_SortByTime or
 * veTKArray_TimesIncrease before searching. veTKArray_FindTime relies on that order and does not
 * test it.
 */
#include "Actor/TKArray.h"

#include "Actor/ActorIo.h"
#include "Base/Error.h"
#include "Base/Heap.h"

#include <algorithm>
#include <cstring>

namespace {
const char* const kModule = "Actor\\tkarray";

// Smallest gap asked for between neighbouring times, used by both insertion and sorting so that
// the two routes accept the same keys.
constexpr float kMinTimeStep = 0.00001f;
constexpr int32_t kMaxKeySize = 1 << 16;

uint8_t* Keys(veTKArray* a) { return reinterpret_cast<uint8_t*>(a + 1); }
const uint8_t* Keys(const veTKArray* a) { return reinterpret_cast<const uint8_t*>(a + 1); }

bool KeySizeOk(int32_t keySize)
{
    return keySize >= 4 && keySize <= kMaxKeySize && keySize % 4 == 0;
}

// Block bytes for count keys; 0 when it would not fit a size_t comfortably.
size_t BlockBytes(int64_t count, int32_t keySize)
{
    // A count below 2^31 times a key size of at most 2^16 stays below 2^47, so the 64-bit product
    // cannot wrap. An empty array still gives the 8 bytes of the head, which leaves 0 free to mean
    // failure.
    const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(keySize);
    if (bytes > 0x7FFFFFFFull)
        return 0;
    return sizeof(veTKArray) + static_cast<size_t>(bytes);
}
} // namespace

veTKArray* veTKArray_Create(int32_t count, int32_t keySize)
{
    if (count < 0 || !KeySizeOk(keySize)) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    const size_t bytes = BlockBytes(count, keySize);
    veTKArray* a = bytes ? static_cast<veTKArray*>(veHeap_Allocate(bytes)) : nullptr;
    if (!a) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    a->count = count;
    a->keySize = keySize;
    return a;
}

veTKArray* veTKArray_CreateEmpty(int32_t keySize)
{
    veTKArray* a = veTKArray_Create(0, keySize);
    if (!a)
        VE_ERROR(kModule, nullptr);
    return a;
}

void veTKArray_Destroy(veTKArray** array)
{
    if (!array || !*array)
        return;
    veHeap_Free(*array);
    *array = nullptr;
}

int32_t veTKArray_GetCount(const veTKArray* array)
{
    return array ? array->count : 0;
}

// Checks neither the array nor the index, as it runs inside the search and sort loops. The time is
// copied out bytewise because the storage is plain bytes, not a float object.
float veTKArray_GetTime(const veTKArray* array, int32_t index)
{
    float t;
    std::memcpy(&t, Keys(array) + static_cast<size_t>(index) * static_cast<size_t>(array->keySize), sizeof(t));
    return t;
}

// The pointer is good until the next veTKArray_InsertTime, which may move the block. Writing a new
// time through it can break the order, so sort again before searching.
void* veTKArray_GetElement(veTKArray* array, int32_t index)
{
    return Keys(array) + static_cast<size_t>(index) * static_cast<size_t>(array->keySize);
}

const void* veTKArray_GetElementConst(const veTKArray* array, int32_t index)
{
    return Keys(array) + static_cast<size_t>(index) * static_cast<size_t>(array->keySize);
}

// With times 0, 1, 2 and a search for 1.5, the middle key 1 moves lo to 2, then key 2 moves hi to
// 2, and the result is 1. A search for -1 ends with lo at 0 and returns -1; one for 5 returns 2.
int32_t veTKArray_FindTime(const veTKArray* array, float time)
{
    if (!array || array->count <= 0)
        return -1;
    // Invariant: every key below lo has a time <= time; every key at or
    // above hi has a greater one. Comparisons with NaN are false, so a NaN
    // time ends before the first key.
    int32_t lo = 0, hi = array->count;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (veTKArray_GetTime(array, mid) <= time)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo is now the number of keys at or before the time, so the last of them sits one lower.
    return lo - 1;
}

int veTKArray_InsertTime(veTKArray** array, float time, int32_t* index)
{
    if (!array || !*array || !veActorIo::IsFinite(time)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    veTKArray* a = *array;
    // The keys are in order, so the nearest ones are found and found + 1; no others need a look. A
    // found of -1 means there is no left neighbour.
    const int32_t found = veTKArray_FindTime(a, time);
    // Keys closer than the step on either side would make an interval of
    // (almost) no length to divide by.
    if ((found >= 0 && veTKArray_GetTime(a, found) > time - kMinTimeStep) ||
        (found + 1 < a->count && veTKArray_GetTime(a, found + 1) < time + kMinTimeStep)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    if (a->count == 0x7FFFFFFF) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    const size_t bytes = BlockBytes(static_cast<int64_t>(a->count) + 1, a->keySize);
    veTKArray* grown = bytes ? static_cast<veTKArray*>(veHeap_Realloc(a, bytes)) : nullptr;
    if (!grown) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // The caller's pointer is updated straight after the reallocation, since the old address may
    // no longer be valid.
    a = grown;
    *array = a;
    const int32_t at = found + 1;
    const size_t size = static_cast<size_t>(a->keySize);
    uint8_t* keys = Keys(a);
    // Inserting 1.5 into 0, 1, 2 gives at = 2 and moves one key up; at the end of the array
    // nothing moves. The count must still be the old one here.
    std::memmove(keys + (static_cast<size_t>(at) + 1) * size, keys + static_cast<size_t>(at) * size,
                 static_cast<size_t>(a->count - at) * size);
    // Fields after the time start as zero, not as leftovers of the key that was moved away.
    std::memset(keys + static_cast<size_t>(at) * size, 0, size);
    std::memcpy(keys + static_cast<size_t>(at) * size, &time, sizeof(time));
    ++a->count;
    if (index)
        *index = at;
    return 1;
}

veTKArray* veTKArray_ReadBinary(veVFile* file)
{
    int32_t count = 0, keySize = 0;
    if (!veActorIo::ReadI32(file, &count) || !veActorIo::ReadI32(file, &keySize)) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    if (count < 0 || !KeySizeOk(keySize) || !veActorIo::CountFits(file, count, static_cast<uint64_t>(keySize))) {
        VE_ERROR(kModule, " keys: count or key size past the file");
        return nullptr;
    }
    veTKArray* a = veTKArray_Create(count, keySize);
    if (!a) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(keySize);
    // The cast loses nothing: veTKArray_Create has already refused sizes above 0x7FFFFFFF.
    if (!veActorIo::ReadBytes(file, Keys(a), static_cast<uint32_t>(bytes))) {
        veTKArray_Destroy(&a);
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    return a;
}

// An empty array passes and a null one fails. No minimum gap is asked for, so 1.0 followed by
// 1.000005 passes here although veTKArray_SortByTime refuses it.
int veTKArray_TimesIncrease(const veTKArray* array)
{
    if (!array)
        return 0;
    for (int32_t i = 0; i < array->count; ++i) {
        const float t = veTKArray_GetTime(array, i);
        if (!veActorIo::IsFinite(t))
            return 0;
        if (i > 0 && !(t > veTKArray_GetTime(array, i - 1)))
            return 0;
    }
    return 1;
}

int veTKArray_SortByTime(veTKArray* array)
{
    if (!array)
        return 0;
    const int32_t n = array->count;
    if (n <= 1)
        return n == 0 || veActorIo::IsFinite(veTKArray_GetTime(array, 0)) ? 1 : 0;
    // Sorts indices, as the key size is known only at run time: times 2, 0, 1 give the order 1, 2,
    // 0. The keys are then gathered in a second buffer and copied back, so the array's address
    // stays the same.
    int32_t* order = static_cast<int32_t*>(veHeap_Allocate(sizeof(int32_t) * static_cast<size_t>(n)));
    const size_t size = static_cast<size_t>(array->keySize);
    uint8_t* sorted = static_cast<uint8_t*>(veHeap_Allocate(size * static_cast<size_t>(n)));
    if (!order || !sorted) {
        veHeap_Free(order);
        veHeap_Free(sorted);
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    int ok = 1;
    for (int32_t i = 0; i < n; ++i) {
        order[i] = i;
        // Finiteness is settled before the sort because a NaN would break the consistent ordering
        // std::stable_sort requires.
        ok = ok && veActorIo::IsFinite(veTKArray_GetTime(array, i));
    }
    if (ok) {
        std::stable_sort(order, order + n, [array](int32_t a, int32_t b) {
            return veTKArray_GetTime(array, a) < veTKArray_GetTime(array, b);
        });
        // Once sorted, the closest times are neighbours, so comparing adjacent pairs covers the
        // whole array.
        for (int32_t i = 1; ok && i < n; ++i)
            ok = veTKArray_GetTime(array, order[i - 1]) <= veTKArray_GetTime(array, order[i]) - kMinTimeStep;
    }
    if (ok) {
        for (int32_t i = 0; i < n; ++i)
            std::memcpy(sorted + static_cast<size_t>(i) * size, Keys(array) + static_cast<size_t>(order[i]) * size, size);
        std::memcpy(Keys(array), sorted, size * static_cast<size_t>(n));
    } else {
        VE_ERROR(kModule, " keys: a time not finite or two times too close");
    }
    veHeap_Free(order);
    veHeap_Free(sorted);
    return ok;
}
