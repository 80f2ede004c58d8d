/*
 * Creates, fills and frees counted transform arrays, each made of two heap blocks: the record and
 * its storage. veXFArray_Create hands out an array with every element written, or null after
 * logging. The other functions accept a null array, so callers can pass on a failed create.
 */
#include "Actor/XFArray.h"

#include "Base/Error.h"
#include "Base/Heap.h"

namespace {
const char* const kModule = "Actor\\XFArray";
constexpr int32_t kMaxTransforms = 1 << 20;
} // namespace

veXFArray* veXFArray_Create(int32_t count)
{
    if (count < 0 || count > kMaxTransforms) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    veXFArray* a = static_cast<veXFArray*>(veHeap_Allocate(sizeof(veXFArray)));
    if (!a) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    a->count = count;
    a->transforms = nullptr;
    if (count > 0) {
        a->transforms = static_cast<veXform*>(veHeap_Allocate(sizeof(veXform) * static_cast<size_t>(count)));
        if (!a->transforms) {
            // The record is already allocated here, so it is freed before failing or it would
            // leak.
            veHeap_Free(a);
            VE_ERROR(kModule, nullptr);
            return nullptr;
        }
        veXform identity;
        veXform_SetIdentity(&identity);
        // veXFArray_SetAll reads count and transforms from the record, so both must be stored
        // first.
        veXFArray_SetAll(a, &identity);
    }
    return a;
}

void veXFArray_Destroy(veXFArray** array)
{
    if (!array || !*array)
        return;
    veHeap_Free((*array)->transforms);
    veHeap_Free(*array);
    *array = nullptr;
}

veXform* veXFArray_GetArray(veXFArray* array, int32_t* count)
{
    if (count)
        *count = array ? array->count : 0;
    return array ? array->transforms : nullptr;
}

void veXFArray_SetAll(veXFArray* array, const veXform* transform)
{
    if (!array)
        return;
    for (int32_t i = 0; i < array->count; ++i)
        array->transforms[i] = *transform;
}
