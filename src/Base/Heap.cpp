/*
 * Wraps the C heap so that a failed allocation can be retried. While an enabled hook returns
 * nonzero, the allocating functions loop and try again; otherwise they return null.
 */
#include "Base/Heap.h"

#include <cstdlib>

namespace {
int gHookEnabled = 0;
veHeap_OutOfMemoryHook gHook = nullptr;

bool RetryAfterFailure()
{
    if (!gHookEnabled || !gHook)
        return false;
    return gHook() != 0;
}
} // namespace

void* veHeap_Allocate(size_t size)
{
    for (;;) {
        // malloc(0) may return null; ask for one byte so a zero-sized block is
        // still a valid, distinct pointer.
        void* p = std::malloc(size ? size : 1);
        if (p)
            return p;
        if (!RetryAfterFailure())
            return nullptr;
    }
}

void* veHeap_AllocateClear(size_t size)
{
    // Adding 3 and clearing the low two bits turns 5 into 8 and keeps 8. A size near the top of
    // size_t wraps to a small number, which the next test catches.
    size_t rounded = (size + 3) & ~static_cast<size_t>(3);
    if (rounded < size)
        return nullptr;
    for (;;) {
        void* p = std::calloc(1, rounded ? rounded : 1);
        if (p)
            return p;
        if (!RetryAfterFailure())
            return nullptr;
    }
}

void* veHeap_Realloc(void* pointer, size_t size)
{
    if (!pointer)
        return veHeap_Allocate(size);
    if (size == 0) {
        std::free(pointer);
        return nullptr;
    }
    // A failed realloc leaves the old block intact, so the same pointer can be tried again.
    for (;;) {
        void* p = std::realloc(pointer, size);
        if (p)
            return p;
        if (!RetryAfterFailure())
            return nullptr;
    }
}

void veHeap_Free(void* pointer)
{
    std::free(pointer);
}

int veHeap_RunOutOfMemoryHook(void)
{
    if (gHookEnabled && gHook)
        return gHook();
    return 0;
}
