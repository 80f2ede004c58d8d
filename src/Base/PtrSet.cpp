/*
 * Maps a pointer to a bucket and keeps the nodes of all buckets in one ring, so a set can be
 * walked without visiting empty buckets. The head table gives direct entry to a bucket, and the
 * bucket number in the nodes tells a search where the bucket ends. All sets draw their nodes from
 * one counted pool, so vePtrSet_InitPools has to succeed before the first vePtrSet_Create, and the
 * last release frees the memory under any node still in use.
 */
#include "Base/PtrSet.h"

#include "Base/Heap.h"
#include "Base/Pool.h"

#include <cstring>

namespace {
constexpr int kNodesPerBlock = 128;
constexpr int kEndBucket = kPtrSetBuckets + 1;

vePool* gNodePool = nullptr;
int gPoolUses = 0;

vePtrSetNode* NewNode(const void* key, int32_t bucket)
{
    if (!gNodePool)
        return nullptr;
    vePtrSetNode* n = static_cast<vePtrSetNode*>(vePool_Alloc(gNodePool));
    if (!n)
        return nullptr;
    n->key = key;
    n->bucket = bucket;
    return n;
}

void GiveBack(vePtrSetNode* n)
{
    if (gNodePool)
        vePool_Free(gNodePool, n);
}

void LinkBefore(vePtrSetNode* at, vePtrSetNode* n)
{
    n->next = at;
    n->previous = at->previous;
    at->previous->next = n;
    at->previous = n;
}
} // namespace

int vePtrSet_Bucket(const void* key)
{
    uint32_t p = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
    // Key 0x10000 gives 65536 xor 2 = 65538, remainder 962, so bucket 963. Adding 1 keeps the
    // result off 0, the start sentinel's number.
    return static_cast<int>((p ^ (p >> 15)) % kPtrSetBuckets) + 1;
}

int vePtrSet_InitPools(void)
{
    if (!gNodePool) {
        gNodePool = vePool_Create(sizeof(vePtrSetNode), kNodesPerBlock, kNodesPerBlock);
        if (!gNodePool)
            return 0;
    }
    ++gPoolUses;
    return 1;
}

void vePtrSet_ReleasePools(void)
{
    if (gPoolUses <= 0)
        return;
    if (--gPoolUses == 0)
        vePool_Destroy(&gNodePool);
}

vePtrSet* vePtrSet_Create(void)
{
    vePtrSet* set = static_cast<vePtrSet*>(veHeap_AllocateClear(sizeof(vePtrSet)));
    if (!set)
        return nullptr;
    vePtrSetNode* start = NewNode(nullptr, 0);
    vePtrSetNode* end = start ? NewNode(nullptr, kEndBucket) : nullptr;
    if (!end) {
        if (start)
            GiveBack(start);
        veHeap_Free(set);
        return nullptr;
    }
    start->next = end;
    start->previous = end;
    end->next = start;
    end->previous = start;
    set->start = start;
    return set;
}

vePtrSetNode* vePtrSet_Find(const vePtrSet* set, const void* key, int32_t* count)
{
    int bucket = vePtrSet_Bucket(key);
    // The end sentinel's bucket matches no key, so the walk stops there at the latest.
    for (vePtrSetNode* n = set->heads[bucket - 1]; n && n->bucket == bucket; n = n->next) {
        if (n->key == key) {
            if (count)
                *count = n->count;
            return n;
        }
    }
    return nullptr;
}

vePtrSetNode* vePtrSet_Insert(vePtrSet* set, const void* key)
{
    int bucket = vePtrSet_Bucket(key);
    vePtrSetNode* n = NewNode(key, bucket);
    if (!n)
        return nullptr;
    n->count = 1;
    vePtrSetNode* at = set->heads[bucket - 1];
    if (!at) {
        // The node goes before the first node of a higher bucket. That node is
        // the head of the next non-empty bucket, so a scan of the head table
        // finds it in at most 1009 steps however many nodes the set holds.
        at = set->start->previous;  // the end sentinel
        for (int b = bucket + 1; b <= kPtrSetBuckets; ++b)
            if (set->heads[b - 1]) {
                at = set->heads[b - 1];
                break;
            }
    }
    LinkBefore(at, n);
    // The node was linked before the old head, so it becomes the head and a bucket runs from
    // newest to oldest.
    set->heads[bucket - 1] = n;
    return n;
}

// Takes a key's node, never a sentinel: bucket 0 would index in front of the head table. When the
// head goes, its successor takes over only if it belongs to the same bucket.
void vePtrSet_RemoveNode(vePtrSet* set, vePtrSetNode* node)
{
    int b = node->bucket;
    if (set->heads[b - 1] == node)
        set->heads[b - 1] = node->next->bucket == b ? node->next : nullptr;
    node->previous->next = node->next;
    node->next->previous = node->previous;
    GiveBack(node);
}

void vePtrSet_Destroy(vePtrSet* set)
{
    if (!set)
        return;
    vePtrSetNode* n = set->start->next;
    while (n != set->start) {
        // vePool_Free clears the node and stores its free-list link in the first word, which is
        // next, so the successor has to be read first.
        vePtrSetNode* next = n->next;
        GiveBack(n);
        n = next;
    }
    GiveBack(set->start);
    veHeap_Free(set);
}

const void* vePtrSet_GetKey(const vePtrSetNode* node) { return node->key; }

const void* vePtrSet_GetKeyAndCount(const vePtrSetNode* node, int32_t* count)
{
    if (count)
        *count = node->count;
    return node->key;
}

void vePtrSet_SetCount(vePtrSetNode* node, int32_t count) { node->count = count; }

vePtrSetNode* vePtrSet_Next(const vePtrSet* set, const vePtrSetNode* node)
{
    vePtrSetNode* n = node ? node->next : set->start->next;
    return n->bucket == kEndBucket ? nullptr : n;
}
