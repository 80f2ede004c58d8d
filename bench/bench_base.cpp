// Pointer set against std::unordered_set of pointers, and pool allocation
// against calloc/free, each as a matched pair (BenchPair.h): speedup above 1
// means ours is faster. goal_pool asks the pool for three times calloc/free.
#include "Base/Pool.h"
#include "Base/PtrSet.h"

#include "BenchPair.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <unordered_set>
#include <vector>

namespace {
constexpr int kKeys = 4000;
constexpr int kElements = 10000;
constexpr size_t kElementSize = 48;
constexpr double kPoolGoal = 3.0;

std::vector<const void*> MakeKeys()
{
    std::vector<const void*> keys;
    keys.reserve(kKeys);
    uintptr_t p = 0x7f0000001000u;
    for (int i = 0; i < kKeys; ++i) {
        p += 16 + (i * 7919) % 256;
        keys.push_back(reinterpret_cast<const void*>(p));
    }
    return keys;
}

// Build, look up every key, remove half: the set's whole life, both sides.
void BM_PtrSetVsUnorderedSet(benchmark::State& state)
{
    const std::vector<const void*> keys = MakeKeys();
    vePtrSet_InitPools();
    int found = 0;
    auto peer = [&] {
        std::unordered_set<const void*> set;
        set.reserve(keys.size());
        for (const void* k : keys)
            set.insert(k);
        for (const void* k : keys)
            found += set.count(k) ? 1 : 0;
        for (size_t i = 0; i < keys.size(); i += 2)
            set.erase(keys[i]);
        benchmark::DoNotOptimize(found);
    };
    auto ours = [&] {
        vePtrSet* set = vePtrSet_Create();
        for (const void* k : keys)
            vePtrSet_Insert(set, k);
        for (const void* k : keys)
            found += vePtrSet_Find(set, k, nullptr) ? 1 : 0;
        for (size_t i = 0; i < keys.size(); i += 2)
            vePtrSet_RemoveNode(set, vePtrSet_Find(set, keys[i], nullptr));
        benchmark::DoNotOptimize(found);
        vePtrSet_Destroy(set);
    };
    BenchPair_Report(state, BenchPair_Run(state, peer, ours));
    vePtrSet_ReleasePools();
}
BENCHMARK(BM_PtrSetVsUnorderedSet);

// 10,000 zeroed 48-byte elements taken and given back, four rounds.
void BM_PoolVsCalloc(benchmark::State& state)
{
    std::vector<void*> held(kElements);
    vePool* pool = vePool_Create(kElementSize, 256, 256);
    auto peer = [&] {
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < kElements; ++i)
                held[i] = std::calloc(1, kElementSize);
            for (int i = 0; i < kElements; ++i)
                std::free(held[i]);
        }
        benchmark::DoNotOptimize(held.data());
    };
    auto ours = [&] {
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < kElements; ++i)
                held[i] = vePool_Alloc(pool);
            for (int i = 0; i < kElements; ++i)
                vePool_Free(pool, held[i]);
        }
        benchmark::DoNotOptimize(held.data());
    };
    BenchPair_Report(state, BenchPair_Run(state, peer, ours), "goal_pool", kPoolGoal);
    vePool_Destroy(&pool);
}
BENCHMARK(BM_PoolVsCalloc);
} // namespace

BENCHMARK_MAIN();
