// Pointer set against std::unordered_set of pointers, and pool allocation
// against malloc/free. Each comparison runs its baseline first in the same
// process; the contender reports "ratio" = its time per iteration divided by
// the baseline's (below 1 means faster).
#include "Base/Pool.h"
#include "Base/PtrSet.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>
#include <vector>

namespace {
constexpr int kKeys = 4000;
constexpr int kElements = 10000;
constexpr size_t kElementSize = 48;

double gSetBaseline = 0;
double gPoolBaseline = 0;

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

double SecondsPerIteration(benchmark::State& state, double total)
{
    return state.iterations() ? total / static_cast<double>(state.iterations()) : 0;
}

using Clock = std::chrono::steady_clock;

void BM_UnorderedSetBaseline(benchmark::State& state)
{
    std::vector<const void*> keys = MakeKeys();
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::unordered_set<const void*> set;
        for (const void* k : keys)
            set.insert(k);
        int found = 0;
        for (const void* k : keys)
            found += set.count(k) ? 1 : 0;
        for (size_t i = 0; i < keys.size(); i += 2)
            set.erase(keys[i]);
        benchmark::DoNotOptimize(found);
        total += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    gSetBaseline = SecondsPerIteration(state, total);
}

void BM_PtrSet(benchmark::State& state)
{
    std::vector<const void*> keys = MakeKeys();
    vePtrSet_InitPools();
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        vePtrSet* set = vePtrSet_Create();
        for (const void* k : keys)
            vePtrSet_Insert(set, k);
        int found = 0;
        for (const void* k : keys)
            found += vePtrSet_Find(set, k, nullptr) ? 1 : 0;
        for (size_t i = 0; i < keys.size(); i += 2)
            vePtrSet_RemoveNode(set, vePtrSet_Find(set, keys[i], nullptr));
        benchmark::DoNotOptimize(found);
        vePtrSet_Destroy(set);
        total += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    vePtrSet_ReleasePools();
    if (gSetBaseline > 0)
        state.counters["ratio"] = SecondsPerIteration(state, total) / gSetBaseline;
}

void BM_MallocBaseline(benchmark::State& state)
{
    std::vector<void*> held(kElements);
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < kElements; ++i)
                held[i] = std::calloc(1, kElementSize);
            for (int i = 0; i < kElements; ++i)
                std::free(held[i]);
        }
        benchmark::DoNotOptimize(held.data());
        total += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    gPoolBaseline = SecondsPerIteration(state, total);
}

void BM_PoolAlloc(benchmark::State& state)
{
    std::vector<void*> held(kElements);
    vePool* pool = vePool_Create(kElementSize, 256, 256);
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < kElements; ++i)
                held[i] = vePool_Alloc(pool);
            for (int i = 0; i < kElements; ++i)
                vePool_Free(pool, held[i]);
        }
        benchmark::DoNotOptimize(held.data());
        total += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    vePool_Destroy(&pool);
    if (gPoolBaseline > 0)
        state.counters["ratio"] = SecondsPerIteration(state, total) / gPoolBaseline;
}
} // namespace

BENCHMARK(BM_UnorderedSetBaseline);
BENCHMARK(BM_PtrSet);
BENCHMARK(BM_MallocBaseline);
BENCHMARK(BM_PoolAlloc);
BENCHMARK_MAIN();
