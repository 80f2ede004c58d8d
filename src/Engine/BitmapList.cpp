/*
 * Keeps a counted set of bitmaps and moves them on and off a graphics driver together. Each
 * successful put takes one bitmap reference and each drop gives one back, so the set's count for a
 * bitmap equals the references the list holds on it. Binding attaches the members and then links
 * their multitexture and bump map chains; unbinding, the last drop and release undo the links
 * before detaching. The list's two totals follow puts and drops: putting A three times and B once
 * gives 4 references and 2 distinct.
 */
#include "Engine/BitmapList.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/PtrSet.h"
#include "Bitmap/Bitmap.h"

namespace {

constexpr const char* kSource = "Engine\\BitmapList";

veBitmap* NodeBitmap(const vePtrSetNode* node)
{
    // The list stores only bitmaps it holds a reference on, so the key is a
    // live, writable bitmap.
    return static_cast<veBitmap*>(const_cast<void*>(vePtrSet_GetKey(node)));
}

void UnlinkChains(veBitmap* bitmap)
{
    veBitmap_DriverUnlinkMultiTexture(bitmap);
    veBitmap_DriverUnlinkBumpMap(bitmap);
}

// Runs after the driver links are undone. Clearing the bump map hands back a bitmap whose
// reference must be destroyed here, when there is one.
void ClearChains(veBitmap* bitmap)
{
    veBitmap_ClearMultiTexture(bitmap);
    veBitmap* uv = veBitmap_ClearBumpMap(bitmap);
    if (uv)
        veBitmap_Destroy(&uv);
}

} // namespace

veBitmapList* veBitmapList_New(void)
{
    veBitmapList* list = static_cast<veBitmapList*>(veHeap_AllocateClear(sizeof(veBitmapList)));
    if (!list) {
        VE_ERROR(kSource, nullptr);
        return nullptr;
    }
    list->set = vePtrSet_Create();
    if (!list->set) {
        veHeap_Free(list);
        VE_ERROR(kSource, nullptr);
        return nullptr;
    }
    return list;
}

// Returns 1 only when the bitmap is new to the list. A repeat put also returns 0, though it has
// taken another reference, so 0 alone does not mean failure.
int veBitmapList_Put(veBitmap* bitmap, veBitmapList* list)
{
    if (!bitmap || !list) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    int32_t count = 0;
    vePtrSetNode* node = vePtrSet_Find(list->set, bitmap, &count);
    if (node) {
        veBitmap_AddReference(bitmap);
        vePtrSet_SetCount(node, count + 1);
        ++list->references;
        return 0;
    }
    node = vePtrSet_Insert(list->set, bitmap);
    if (!node) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    veBitmap_AddReference(bitmap);
    ++list->references;
    ++list->distinct;
    return 1;
}

// Returns 1 only when the last hold went and the driver detached cleanly; with holds remaining it
// returns 0.
int veBitmapList_Drop(veBitmapList* list, veBitmap* bitmap)
{
    if (!list || !bitmap)
        return 0;
    int32_t count = 0;
    vePtrSetNode* node = vePtrSet_Find(list->set, bitmap, &count);
    if (!node) {
        // Dropping what the list does not hold would release a reference
        // someone else owns.
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    --list->references;
    int result = 1;
    // The last hold: driver teardown comes first, while the list's own reference still keeps the
    // bitmap alive.
    if (count == 1) {
        UnlinkChains(bitmap);
        if (!veBitmap_DetachDriver(bitmap, 1)) {
            VE_ERROR(kSource, nullptr);
            result = 0;
        }
        ClearChains(bitmap);
    }
    if (count > 1) {
        vePtrSet_SetCount(node, count - 1);
        result = 0;
    } else {
        vePtrSet_RemoveNode(list->set, node);
        --list->distinct;
    }
    // Destroy takes the address of a pointer, so it gets a copy. This comes last because nothing
    // above may touch a freed bitmap.
    veBitmap* reference = bitmap;
    veBitmap_Destroy(&reference);
    return result;
}

int veBitmapList_BindAll(DriverInterface* driver, veBitmapList* list, float gamma)
{
    if (!list)
        return 0;
    for (vePtrSetNode* node = vePtrSet_Next(list->set, nullptr); node; node = vePtrSet_Next(list->set, node)) {
        veBitmap* bitmap = NodeBitmap(node);
        // Bitmaps with a fixed gamma keep their own value; the others remember the old one before
        // taking the new.
        if (!bitmap->gammaFixed) {
            bitmap->previousGamma = bitmap->gamma;
            bitmap->gamma = gamma;
        }
        if (!veBitmap_AttachDriver(bitmap, driver, bitmap->useFlags)) {
            VE_ERROR(kSource, nullptr);
            return 0;
        }
    }
    // A second pass, so that linking starts only once every member is attached, whatever the set's
    // order.
    for (vePtrSetNode* node = vePtrSet_Next(list->set, nullptr); node; node = vePtrSet_Next(list->set, node)) {
        veBitmap* bitmap = NodeBitmap(node);
        veBitmap_DriverLinkMultiTexture(bitmap);
        veBitmap_DriverLinkBumpMap(bitmap);
    }
    return 1;
}

// Carries on past a failed detach so the remaining bitmaps still come off the driver; the result
// reports it.
int veBitmapList_UnbindAll(veBitmapList* list)
{
    if (!list)
        return 0;
    int result = 1;
    for (vePtrSetNode* node = vePtrSet_Next(list->set, nullptr); node; node = vePtrSet_Next(list->set, node)) {
        veBitmap* bitmap = NodeBitmap(node);
        UnlinkChains(bitmap);
        if (!veBitmap_DetachDriver(bitmap, 1)) {
            VE_ERROR(kSource, nullptr);
            result = 0;
        }
    }
    return result;
}

// Stops at the first failure; bitmaps visited earlier keep the new gamma.
int veBitmapList_ApplyGamma(veBitmapList* list, float gamma)
{
    if (!list)
        return 0;
    for (vePtrSetNode* node = vePtrSet_Next(list->set, nullptr); node; node = vePtrSet_Next(list->set, node)) {
        if (!veBitmap_SetGamma(NodeBitmap(node), gamma, 1)) {
            VE_ERROR(kSource, nullptr);
            return 0;
        }
    }
    return 1;
}

// A null list counts as success here, unlike in the other calls.
int veBitmapList_Release(veBitmapList* list)
{
    if (!list)
        return 1;
    int result = 1;
    vePtrSetNode* node = vePtrSet_Next(list->set, nullptr);
    while (node) {
        // Fetched before the current node is removed, since the walk could not continue from it
        // afterwards.
        vePtrSetNode* next = vePtrSet_Next(list->set, node);
        veBitmap* bitmap = NodeBitmap(node);
        int32_t count = 0;
        vePtrSet_GetKeyAndCount(node, &count);
        UnlinkChains(bitmap);
        if (!veBitmap_DetachDriver(bitmap, 1)) {
            VE_ERROR(kSource, nullptr);
            result = 0;
        }
        ClearChains(bitmap);
        vePtrSet_RemoveNode(list->set, node);
        // Gives back one reference per counted put, stopping early once destroy returns nonzero.
        for (int32_t i = 0; i < count; ++i) {
            veBitmap* reference = bitmap;
            if (veBitmap_Destroy(&reference))
                break;
        }
        node = next;
    }
    vePtrSet_Destroy(list->set);
    veHeap_Free(list);
    return result;
}

int veBitmapList_Count(const veBitmapList* list, const veBitmap* bitmap)
{
    if (!list || !bitmap)
        return 0;
    int32_t count = 0;
    return vePtrSet_Find(list->set, bitmap, &count) ? count : 0;
}
