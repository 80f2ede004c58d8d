/*
 * Checks the fixed-size element pool and the pointer set that draws on shared pools. A pool carves
 * elements from its current block, hands freed ones out again before carving more, and gives out
 * zeroed memory in both cases. The set keeps its nodes in one list ordered by bucket, with a head
 * pointer per bucket. Pools for sets are counted by use: a set needs them initialised first and
 * must be destroyed before the last release.
 */
#include "Base/Pool.h"
#include "Base/PtrSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
bool AllZero(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i])
            return false;
    return true;
}

// The first key above base whose bucket is the given one.
const void* KeyInBucket(uintptr_t base, int bucket)
{
    // The step of 4 keeps the keys aligned like real pointers. They are made-up addresses that
    // serve as keys and must not be dereferenced.
    for (uintptr_t p = base;; p += 4)
        if (vePtrSet_Bucket(reinterpret_cast<const void*>(p)) == bucket)
            return reinterpret_cast<const void*>(p);
}

// Holds one use of the set pools for a test. The destructor also runs when an ASSERT leaves the
// test early, so no use is carried over into the test that expects the count to reach zero.
struct PtrSetPools {
    PtrSetPools() { EXPECT_EQ(vePtrSet_InitPools(), 1); }
    ~PtrSetPools() { vePtrSet_ReleasePools(); }
};
} // namespace

TEST(Pool, RoundsSizeAndReusesFreedElementZeroed)
{
    // The arguments are the element size, the elements in the first block and the elements in each
    // later one. Size 5 is rounded up to 8.
    vePool* pool = vePool_Create(5, 4, 4);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->elementSize, 8u);
    uint8_t* a = static_cast<uint8_t*>(vePool_Alloc(pool));
    uint8_t* b = static_cast<uint8_t*>(vePool_Alloc(pool));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b - a, 8);
    EXPECT_TRUE(AllZero(a, 8));
    // Filled with a pattern so that the zero check after reuse proves the pool cleared it.
    std::memset(a, 0xAB, 8);
    EXPECT_EQ(pool->liveCount, 2);
    EXPECT_EQ(vePool_Free(pool, a), 1);
    EXPECT_EQ(pool->liveCount, 1);
    uint8_t* again = static_cast<uint8_t*>(vePool_Alloc(pool));
    EXPECT_EQ(again, a);
    EXPECT_TRUE(AllZero(again, 8));
    vePool_Destroy(&pool);
    EXPECT_EQ(pool, nullptr);
    // A pool pointer that is already null is accepted.
    vePool_Destroy(&pool);
}

TEST(Pool, GrowsBlocksAndFreeStack)
{
    vePool* pool = vePool_Create(12, 3, 5);
    ASSERT_NE(pool, nullptr);
    std::vector<void*> got;
    for (int i = 0; i < 40; ++i) {
        void* e = vePool_Alloc(pool);
        ASSERT_NE(e, nullptr);
        // No two live elements may share an address, also across a change of block.
        for (void* g : got)
            ASSERT_NE(g, e);
        got.push_back(e);
    }
    int blocks = 0;
    for (vePoolBlock* b = pool->blocks; b; b = b->next)
        ++blocks;
    // 37 elements at 5 to a block need 8 blocks, the last one holding 2.
    EXPECT_EQ(blocks, 1 + 8);  // 3 first, then 37 in blocks of 5
    for (void* e : got) {
        std::memset(e, 0xCD, 12);
        ASSERT_EQ(vePool_Free(pool, e), 1);
    }
    EXPECT_EQ(pool->freeCount, 40);
    EXPECT_EQ(pool->liveCount, 0);
    // The last freed comes back first, each one zeroed, links included.
    for (size_t i = got.size(); i-- > 0;) {
        void* e = vePool_Alloc(pool);
        ASSERT_EQ(e, got[i]);
        EXPECT_TRUE(AllZero(e, 12));
    }
    EXPECT_EQ(pool->freeCount, 0);
    EXPECT_EQ(pool->liveCount, 40);
    vePool_Destroy(&pool);
}

TEST(Pool, BlockWithExactlyOneElementLeftIsNotChosenAgain)
{
    vePool* pool = vePool_Create(8, 3, 3);
    ASSERT_NE(pool, nullptr);
    vePoolBlock* first = pool->current;
    vePool_Alloc(pool);
    vePool_Alloc(pool);
    // 3 elements of 8 bytes make 24, and two are taken, so 8 are left and the third starts at
    // offset 16.
    ASSERT_EQ(first->bytesLeft, 8u);
    // One element left: still carved while current.
    uint8_t* last = static_cast<uint8_t*>(vePool_Alloc(pool));
    EXPECT_EQ(last, first->memory + 16);
    // Blocks left with exactly one element are passed over: a new one is made.
    ASSERT_EQ(vePool_AddBlock(pool, 3), 1);
    EXPECT_NE(pool->current, first);
    vePoolBlock* second = pool->current;
    // The counters are set by hand to pose the case; the memory behind them is not really free.
    // Nothing may be allocated from this pool afterwards, and it is destroyed at the end.
    first->bytesLeft = 8;
    second->bytesLeft = 8;
    ASSERT_EQ(vePool_AddBlock(pool, 3), 1);
    EXPECT_NE(pool->current, first);
    EXPECT_NE(pool->current, second);
    // A block with more than one element left is picked up again, no new block made.
    vePoolBlock* third = pool->current;
    third->bytesLeft = 8;
    second->bytesLeft = 16;
    ASSERT_EQ(vePool_AddBlock(pool, 3), 1);
    EXPECT_EQ(pool->current, second);
    // New blocks go to the front of the list, so third still being first shows that none was
    // added.
    EXPECT_EQ(pool->blocks, third);
    vePool_Destroy(&pool);
}

TEST(Pool, FreeZeroesExactlyTheElement)
{
    // Each size class of the inline zeroing, and the smallest sizes that must
    // still hold the free-list link.
    const size_t sizes[] = {1, 4, 8, 12, 16, 20, 32, 36, 48, 64, 68, 100};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        vePool* pool = vePool_Create(size, 3, 3);
        ASSERT_NE(pool, nullptr);
        const size_t n = pool->elementSize;
        // Rounded up to a multiple of 4 but never below a pointer: 5 would give 8 and 68 stays 68,
        // while with 8-byte pointers 1 and 4 both become 8.
        EXPECT_EQ(n, std::max<size_t>(sizeof(void*), (size + 3) & ~size_t(3)));
        uint8_t* e[3];
        for (uint8_t*& p : e) {
            p = static_cast<uint8_t*>(vePool_Alloc(pool));
            ASSERT_NE(p, nullptr);
            std::memset(p, 0xEE, n);
        }
        // The middle of three adjacent elements is freed, so clearing too much on either side
        // would damage a 0xEE neighbour.
        ASSERT_EQ(vePool_Free(pool, e[1]), 1);
        // The neighbours keep every byte.
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(e[0][i], 0xEE);
            ASSERT_EQ(e[2][i], 0xEE);
        }
        uint8_t* again = static_cast<uint8_t*>(vePool_Alloc(pool));
        EXPECT_EQ(again, e[1]);
        EXPECT_TRUE(AllZero(again, n));
        vePool_Destroy(&pool);
    }
    // Adding 3 to SIZE_MAX wraps round to 2, which rounds down to 0. Such a size must be refused
    // and not turned into a tiny element.
    EXPECT_EQ(vePool_Create(SIZE_MAX, 1, 1), nullptr);
}

TEST(Pool, ResetZeroesAndRestarts)
{
    vePool* pool = vePool_Create(8, 2, 2);
    ASSERT_NE(pool, nullptr);
    for (int i = 0; i < 5; ++i)
        std::memset(vePool_Alloc(pool), 0xFF, 8);
    // The sixth element fills the third block of 2. Freeing it leaves something on the free list
    // for the reset to drop.
    void* some = vePool_Alloc(pool);
    vePool_Free(pool, some);
    vePool_Reset(pool);
    EXPECT_EQ(pool->liveCount, 0);
    EXPECT_EQ(pool->freeCount, 0);
    EXPECT_EQ(pool->freeList, nullptr);
    for (vePoolBlock* b = pool->blocks; b; b = b->next) {
        EXPECT_EQ(b->bytesLeft, b->bytes);
        EXPECT_TRUE(AllZero(b->memory, b->bytes));
    }
    // Six elements fit the three blocks that were kept. Pointers obtained before the reset no
    // longer own their memory.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(AllZero(vePool_Alloc(pool), 8));
    vePool_Destroy(&pool);
}

TEST(PtrSet, SameBucketKeysAndHeadRemoval)
{
    PtrSetPools pools;
    vePtrSet* set = vePtrSet_Create();
    ASSERT_NE(set, nullptr);
    const void* a = KeyInBucket(0x10000, 77);
    const void* b = KeyInBucket(reinterpret_cast<uintptr_t>(a) + 4, 77);
    const void* other = KeyInBucket(0x10000, 500);
    ASSERT_NE(vePtrSet_Insert(set, a), nullptr);
    vePtrSetNode* nb = vePtrSet_Insert(set, b);
    ASSERT_NE(nb, nullptr);
    ASSERT_NE(vePtrSet_Insert(set, other), nullptr);
    int32_t count = 0;
    ASSERT_NE(vePtrSet_Find(set, a, &count), nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_NE(vePtrSet_Find(set, b, nullptr), nullptr);
    // A key that shares the bucket but was not inserted must not be found, so the lookup has to
    // compare keys and not just buckets.
    EXPECT_EQ(vePtrSet_Find(set, KeyInBucket(reinterpret_cast<uintptr_t>(b) + 4, 77), nullptr), nullptr);

    // b is the newest, so the bucket's head; removing it keeps a.
    EXPECT_EQ(set->heads[76], nb);
    vePtrSet_RemoveNode(set, nb);
    EXPECT_EQ(vePtrSet_Find(set, b, nullptr), nullptr);
    vePtrSetNode* na = vePtrSet_Find(set, a, nullptr);
    ASSERT_NE(na, nullptr);
    EXPECT_EQ(set->heads[76], na);
    vePtrSet_SetCount(na, 7);
    vePtrSet_Find(set, a, &count);
    EXPECT_EQ(count, 7);
    vePtrSet_RemoveNode(set, na);
    // The node for other still follows in the list. The head must become null and not slip on to a
    // node of another bucket.
    EXPECT_EQ(set->heads[76], nullptr);
    EXPECT_NE(vePtrSet_Find(set, other, nullptr), nullptr);
    vePtrSet_Destroy(set);
    vePtrSet_Destroy(nullptr);
}

TEST(PtrSet, ListStaysOrderedByBucket)
{
    PtrSetPools pools;
    vePtrSet* set = vePtrSet_Create();
    ASSERT_NE(set, nullptr);
    std::vector<const void*> keys;
    for (uintptr_t p = 0x40000; keys.size() < 3000; p += 20)
        keys.push_back(reinterpret_cast<const void*>(p));
    for (const void* k : keys)
        ASSERT_NE(vePtrSet_Insert(set, k), nullptr);
    // Removes indices 0, 3, 6 and so on, 1000 of the 3000 keys, which leaves 2000.
    for (size_t i = 0; i < keys.size(); i += 3)
        vePtrSet_RemoveNode(set, vePtrSet_Find(set, keys[i], nullptr));
    int seen = 0, lastBucket = 0;
    for (vePtrSetNode* n = vePtrSet_Next(set, nullptr); n; n = vePtrSet_Next(set, n)) {
        EXPECT_GE(n->bucket, lastBucket);
        EXPECT_EQ(n->bucket, vePtrSet_Bucket(n->key));
        // This is read for the last node as well, so its next pointer must lead to a closing node
        // and not be null.
        EXPECT_EQ(n->next->previous, n);
        lastBucket = n->bucket;
        ++seen;
    }
    EXPECT_EQ(seen, 2000);
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(vePtrSet_Find(set, keys[i], nullptr) != nullptr, i % 3 != 0);
    vePtrSet_Destroy(set);
}

TEST(PtrSet, PoolUsesAreCounted)
{
    ASSERT_EQ(vePtrSet_InitPools(), 1);
    ASSERT_EQ(vePtrSet_InitPools(), 1);
    vePtrSet_ReleasePools();
    vePtrSet* set = vePtrSet_Create();  // one use still counted
    ASSERT_NE(set, nullptr);
    vePtrSet_Destroy(set);
    vePtrSet_ReleasePools();
    // The second release ends the last use, and without pools no set can be made.
    EXPECT_EQ(vePtrSet_Create(), nullptr);
}
