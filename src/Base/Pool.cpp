#include "Base/Pool.h"

#include "Base/Heap.h"

#include <cstring>

namespace {
constexpr int kFirstFreeCapacity = 16;

size_t RoundUp4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }
} // namespace

vePool* vePool_Create(size_t elementSize, int firstBlockCount, int growthCount)
{
    if (elementSize == 0 || firstBlockCount <= 0)
        return nullptr;
    vePool* pool = static_cast<vePool*>(veHeap_AllocateClear(sizeof(vePool)));
    if (!pool)
        return nullptr;
    pool->elementSize = RoundUp4(elementSize);
    pool->growthCount = growthCount > 0 ? growthCount : firstBlockCount;
    pool->freeCapacity = kFirstFreeCapacity;
    pool->freeStack = static_cast<void**>(veHeap_AllocateClear(sizeof(void*) * kFirstFreeCapacity));
    if (!pool->freeStack || !vePool_AddBlock(pool, firstBlockCount)) {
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

void* vePool_Alloc(vePool* pool)
{
    void* element;
    if (pool->freeCount > 0) {
        element = pool->freeStack[--pool->freeCount];
    } else {
        if (pool->current->bytesLeft < pool->elementSize && !vePool_AddBlock(pool, pool->growthCount))
            return nullptr;
        vePoolBlock* b = pool->current;
        element = b->cursor;
        b->cursor += pool->elementSize;
        b->bytesLeft -= pool->elementSize;
    }
    ++pool->liveCount;
    return element;
}

int vePool_Free(vePool* pool, void* element)
{
    if (pool->freeCount == pool->freeCapacity) {
        int capacity = pool->freeCapacity * 2;
        void** grown = static_cast<void**>(veHeap_Realloc(pool->freeStack, sizeof(void*) * static_cast<size_t>(capacity)));
        if (!grown)
            return 0;
        pool->freeStack = grown;
        pool->freeCapacity = capacity;
    }
    pool->freeStack[pool->freeCount++] = element;
    --pool->liveCount;
    std::memset(element, 0, pool->elementSize);
    return 1;
}

void vePool_Reset(vePool* pool)
{
    for (vePoolBlock* b = pool->blocks; b; b = b->next) {
        std::memset(b->memory, 0, b->bytes);
        b->cursor = b->memory;
        b->bytesLeft = b->bytes;
    }
    pool->current = pool->blocks;
    pool->freeCount = 0;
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
    veHeap_Free((*pool)->freeStack);
    veHeap_Free(*pool);
    *pool = nullptr;
}
