#pragma once
// Fixed-size element pools: zeroed elements carved from large blocks, freed
// elements kept on a stack for reuse. Allocation is a pop or a pointer bump,
// with no per-element heap call; blocks only grow until vePool_Destroy.
// Pools log nothing: failures return null or 0 and the caller logs.
#include <cstddef>
#include <cstdint>

struct vePoolBlock {
    vePoolBlock* next;
    uint8_t* memory;       // element count × element size bytes, zeroed
    uint8_t* cursor;       // the next byte to hand out
    size_t bytes;          // element count × element size
    size_t bytesLeft;
};

struct vePool {
    size_t elementSize;        // requested size rounded up to a multiple of 4
    vePoolBlock* current;      // the block elements are carved from
    vePoolBlock* blocks;       // most recently added first
    int growthCount;           // elements per block added later
    int freeCount;
    int freeCapacity;          // 16 at creation; doubles when full
    void** freeStack;
    int liveCount;             // handed out and not given back
};

// A new pool with its first block, or null (nothing left allocated).
vePool* vePool_Create(size_t elementSize, int firstBlockCount, int growthCount);
// A zeroed element, or null when a new block cannot be made.
void* vePool_Alloc(vePool* pool);
// Gives an element back (zeroing it); 1, or 0 when the free stack cannot grow,
// in which case the element stays the caller's. The pool does not check that
// the element came from it.
int vePool_Free(vePool* pool, void* element);
// Makes current the first listed block with more than one element's bytes
// left, else a new zeroed block of elementCount elements; 1 or 0.
int vePool_AddBlock(vePool* pool, int elementCount);
// Every block back to empty and zeroed, the free stack emptied, live count 0.
// Elements handed out before become invalid.
void vePool_Reset(vePool* pool);
// Frees all blocks, the free stack and the pool and nulls the owner's pointer.
// A null pool is allowed.
void vePool_Destroy(vePool** pool);
