#pragma once
// Fixed-size element pools: zeroed elements carved from large blocks, freed
// elements kept for reuse, last freed first. Allocation is a pop or a pointer
// bump, with no per-element heap call; blocks only grow until vePool_Destroy.
// Pools log nothing: failures return null or 0 and the caller logs.
//
// The freed elements form a list through their own first word, so giving an
// element back needs no memory of its own and cannot fail. Alloc and Free are
// inline: their common paths are a handful of loads and stores; only a pool
// whose current block is used up calls out of line.
#include <cstddef>
#include <cstdint>
#include <cstring>

struct vePoolBlock {
    vePoolBlock* next;
    uint8_t* memory;       // element count × element size bytes, zeroed
    uint8_t* cursor;       // the next byte to hand out
    size_t bytes;          // element count × element size
    size_t bytesLeft;
};

struct vePool {
    size_t elementSize;        // requested size rounded up to a multiple of 4, and to a pointer's size at least
    vePoolBlock* current;      // the block elements are carved from
    vePoolBlock* blocks;       // most recently added first
    int growthCount;           // elements per block added later
    int freeCount;             // elements on the free list
    void* freeList;            // the last element freed, or null; its first word links the one freed before
    int liveCount;             // handed out and not given back
};

// A new pool with its first block, or null (nothing left allocated).
vePool* vePool_Create(size_t elementSize, int firstBlockCount, int growthCount);
// Makes current the first listed block with more than one element's bytes
// left, else a new zeroed block of elementCount elements; 1 or 0.
int vePool_AddBlock(vePool* pool, int elementCount);
// Every block back to empty and zeroed, the free list emptied, live count 0.
// Elements handed out before become invalid.
void vePool_Reset(vePool* pool);
// Frees all blocks and the pool and nulls the owner's pointer. A null pool is
// allowed.
void vePool_Destroy(vePool** pool);
// vePool_Alloc's path when the current block has no element left: a block
// with room, or a new one of the growth count.
void* vePool_AllocFromNewBlock(vePool* pool);

// Zeroes n bytes, n a multiple of 4 and at least 8. Sizes up to 64 bytes are
// two overlapping stores of a fixed width, which the compiler emits inline;
// a runtime-size memset call would cost more than the rest of a free.
inline void vePool_ZeroElement(void* element, size_t n)
{
    uint8_t* p = static_cast<uint8_t*>(element);
    if (n <= 16) {
        std::memset(p, 0, 8);
        std::memset(p + n - 8, 0, 8);
    } else if (n <= 32) {
        std::memset(p, 0, 16);
        std::memset(p + n - 16, 0, 16);
    } else if (n <= 64) {
        std::memset(p, 0, 32);
        std::memset(p + n - 32, 0, 32);
    } else {
        std::memset(p, 0, n);
    }
}

// A zeroed element, or null when a new block cannot be made.
//
// Both paths read every pool field they need before they store into an
// element and write the fields back after: the element's bytes may alias
// anything, and a store into them between the reads would make the compiler
// read the fields again.
inline void* vePool_Alloc(vePool* pool)
{
    void* element = pool->freeList;
    const int live = pool->liveCount + 1;
    if (element) {
        // The link is the only word a freed element holds.
        void* next;
        std::memcpy(&next, element, sizeof(void*));
        const int free = pool->freeCount - 1;
        std::memset(element, 0, sizeof(void*));
        pool->freeList = next;
        pool->freeCount = free;
    } else {
        vePoolBlock* b = pool->current;
        const size_t n = pool->elementSize;
        if (b->bytesLeft < n)
            return vePool_AllocFromNewBlock(pool);
        element = b->cursor;
        b->cursor += n;
        b->bytesLeft -= n;
    }
    pool->liveCount = live;
    return element;
}

// Gives an element back, zeroing it; always 1. The pool does not check that
// the element came from it.
inline int vePool_Free(vePool* pool, void* element)
{
    void* head = pool->freeList;
    const size_t n = pool->elementSize;
    const int free = pool->freeCount + 1, live = pool->liveCount - 1;
    vePool_ZeroElement(element, n);
    std::memcpy(element, &head, sizeof(void*));
    pool->freeList = element;
    pool->freeCount = free;
    pool->liveCount = live;
    return 1;
}
