#pragma once
// The one heap interface of the engine and of the game code. Every record,
// table and buffer comes from here and goes back here.
//
// An out-of-memory hook could retry a failed allocation, but nothing installs
// one, so a failure returns null at once; the caller logs and fails.
#include <cstddef>

void* veHeap_Allocate(size_t size);
// Rounds the size up to a multiple of 4 and zeroes all of the rounded size.
void* veHeap_AllocateClear(size_t size);
// Null pointer: allocates. Size 0: frees and returns null. On failure the old
// block stays valid and owned by the caller.
void* veHeap_Realloc(void* pointer, size_t size);
void veHeap_Free(void* pointer);

typedef int (*veHeap_OutOfMemoryHook)(void);
// Returns the hook's result when the hook is enabled and set, else 0.
int veHeap_RunOutOfMemoryHook(void);
