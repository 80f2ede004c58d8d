#pragma once
// veBitmapList: the bitmaps that must be attached to the render driver,
// each with the number of references the list holds on it. The engine keeps
// one for its 2D drawing and every world keeps its own. Every reference the
// list holds is also a reference on the bitmap itself, so a listed bitmap
// cannot go away under the list.
#include <cstdint>

struct DriverInterface;
struct vePtrSet;
struct veBitmap;

struct veBitmapList {
    vePtrSet* set;         // bitmap -> references held by the list
    int32_t references;    // all references held
    int32_t distinct;      // distinct bitmaps
};

// Needs a counted use of the pointer-set pools (vePtrSet_InitPools).
veBitmapList* veBitmapList_New(void);
// Adds a reference. 1 when the bitmap is new in the list, 0 when it was
// already there (or on failure, with an error-log entry).
int veBitmapList_Put(veBitmap* bitmap, veBitmapList* list);
// Drops one reference. The last one detaches the bitmap from the driver
// (copying its texels back) and clears its chains; then 1. Otherwise 0.
int veBitmapList_Drop(veBitmapList* list, veBitmap* bitmap);
// Attaches every bitmap with the given gamma (unless its gamma is fixed),
// then links the multi-texture and bump-map chains. Stops at the first failure.
int veBitmapList_BindAll(DriverInterface* driver, veBitmapList* list, float gamma);
// Detaches every bitmap with read-back; visits all, 0 when any failed.
int veBitmapList_UnbindAll(veBitmapList* list);
int veBitmapList_ApplyGamma(veBitmapList* list, float gamma);
// Detaches and drops everything the list holds, then frees it. Null allowed.
int veBitmapList_Release(veBitmapList* list);
// How many references the list holds on the bitmap (0 when not listed).
int veBitmapList_Count(const veBitmapList* list, const veBitmap* bitmap);
