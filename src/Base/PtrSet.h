#pragma once
// A hash set of pointers with a count per pointer: 1009 fixed buckets (a prime),
// never rehashed. All nodes of all buckets form one circular doubly linked list
// ordered by bucket number between a start sentinel (bucket 0) and an end
// sentinel (bucket 1010); the nodes of one bucket stand together, its head
// first. Nodes come from one pool shared by all sets, which lives while at
// least one use is counted (vePtrSet_InitPools / vePtrSet_ReleasePools);
// every set must be destroyed before the last release.
#include <cstdint>

constexpr int kPtrSetBuckets = 1009;

struct vePtrSetNode {
    vePtrSetNode* next;
    vePtrSetNode* previous;
    const void* key;
    int32_t count;
    int32_t bucket;  // 1..1009; 0 and 1010 for the sentinels
};

struct vePtrSet {
    vePtrSetNode* heads[kPtrSetBuckets];  // bucket n at index n - 1; null when empty
    vePtrSetNode* start;
};

// The bucket of a key: ((p xor (p >> 15)) mod 1009) + 1 over the low 32 bits.
int vePtrSet_Bucket(const void* key);

// First use creates the shared node pool; each call counts one use. 1 or 0.
int vePtrSet_InitPools(void);
void vePtrSet_ReleasePools(void);

// A new empty set, or null (also when no pool use is counted).
vePtrSet* vePtrSet_Create(void);
// The key's node (count stored when given), or null.
vePtrSetNode* vePtrSet_Find(const vePtrSet* set, const void* key, int32_t* count);
// A new node for the key with count 1, or null when no node can be made.
// The caller has made sure the key is not present.
vePtrSetNode* vePtrSet_Insert(vePtrSet* set, const void* key);
void vePtrSet_RemoveNode(vePtrSet* set, vePtrSetNode* node);
// Gives every node and both sentinels back and frees the set; null allowed.
void vePtrSet_Destroy(vePtrSet* set);

const void* vePtrSet_GetKey(const vePtrSetNode* node);
const void* vePtrSet_GetKeyAndCount(const vePtrSetNode* node, int32_t* count);
void vePtrSet_SetCount(vePtrSetNode* node, int32_t count);
// From null (the first) or a node to the next node in list order; null after the last.
vePtrSetNode* vePtrSet_Next(const vePtrSet* set, const vePtrSetNode* node);
