/*
 * Carves fixed-size elements from large blocks and holds the out-of-line half of the pool: making,
 * growing, resetting and freeing it. The inline allocation tries the free list, then the current
 * block, and calls vePool_AllocFromNewBlock only when neither can serve. That in turn lets
 * vePool_AddBlock settle which block is current before it carves an element.
 */
#include "Base/Pool.h"

#include "Base/Heap.h"

#include <cstdint>
#include <cstring>

namespace {
// Every element must hold the free-list link.
size_t ElementSize(size_t n)
{
    // Rounds up to a multiple of 4, then to at least a pointer: 5 becomes 8, and 4 becomes 8 where
    // pointers take 8 bytes.
    n = (n + 3) & ~static_cast<size_t>(3);
    return n < sizeof(void*) ? sizeof(void*) : n;
}
} // namespace

vePool* vePool_Create(size_t elementSize, int firstBlockCount, int growthCount)
{
    if (elementSize == 0 || elementSize > SIZE_MAX / 2 || firstBlockCount <= 0)
        return nullptr;
    vePool* pool = static_cast<vePool*>(veHeap_AllocateClear(sizeof(vePool)));
    if (!pool)
        return nullptr;
    pool->elementSize = ElementSize(elementSize);
    pool->growthCount = growthCount > 0 ? growthCount : firstBlockCount;
    if (!vePool_AddBlock(pool, firstBlockCount)) {
        vePool_Destroy(&pool);
        return nullptr;
    }
    return pool;
}

int vePool_AddBlock(vePool* pool, int elementCount)
{
    for (vePoolBlock* b = pool->blocks; b; b = b->next) {
        if (b->bytesLeft > pool->elementSize) {
            pool->current = b;
            return 1;
        }
    }
    if (elementCount <= 0)
        return 0;
    size_t bytes = static_cast<size_t>(elementCount) * pool->elementSize;
    // The division exposes a product that wrapped, which would otherwise give a block far smaller
    // than elementCount elements.
    if (bytes / pool->elementSize != static_cast<size_t>(elementCount))
        return 0;
    vePoolBlock* block = static_cast<vePoolBlock*>(veHeap_AllocateClear(sizeof(vePoolBlock)));
    if (!block)
        return 0;
    block->memory = static_cast<uint8_t*>(veHeap_AllocateClear(bytes));
    if (!block->memory) {
        veHeap_Free(block);
        return 0;
    }
    block->cursor = block->memory;
    block->bytes = bytes;
    block->bytesLeft = bytes;
    block->next = pool->blocks;
    pool->blocks = block;
    pool->current = block;
    return 1;
}

void* vePool_AllocFromNewBlock(vePool* pool)
{
    if (!vePool_AddBlock(pool, pool->growthCount))
        return nullptr;
    vePoolBlock* b = pool->current;
    void* element = b->cursor;
    b->cursor += pool->elementSize;
    b->bytesLeft -= pool->elementSize;
    ++pool->liveCount;
    return element;
}

void vePool_Reset(vePool* pool)
{
    for (vePoolBlock* b = pool->blocks; b; b = b->next) {
        // Carving does not clear an element, so used blocks must be zero again before their
        // cursors return to the start.
        std::memset(b->memory, 0, b->bytes);
        b->cursor = b->memory;
        b->bytesLeft = b->bytes;
    }
    pool->current = pool->blocks;
    pool->freeCount = 0;
    pool->freeList = nullptr;
    pool->liveCount = 0;
}

void vePool_Destroy(vePool** pool)
{
    if (!pool || !*pool)
        return;
    vePoolBlock* b = (*pool)->blocks;
    while (b) {
        vePoolBlock* next = b->next;
        veHeap_Free(b->memory);
        veHeap_Free(b);
        b = next;
    }
    veHeap_Free(*pool);
    *pool = nullptr;
}
