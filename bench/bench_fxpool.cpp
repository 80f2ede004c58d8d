// The effect pool's item logic: 512 explosions started and ticked at a
// 0.01 s step until every one has played out, against a plain array of 512
// timers run the same way (the least such a store can cost). The pool has
// no bitmaps here, so no sprite is drawn: this times the items' frame
// functions and the free search, not the renderer. A second pair times one
// free-item search in a pool with 511 items running against one in an
// empty pool.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "BenchPair.h"
#include "Fx/FxPool.h"

namespace {

FxPool* NewPool()
{
    return static_cast<FxPool*>(std::calloc(1, sizeof(FxPool)));
}

void BM_FxPoolFullRun(benchmark::State& state)
{
    FxPool* pool = NewPool();
    struct Timer {
        float time;
        int used;
    };
    static Timer timers[kFxPoolItems];
    const veVec3 at{10, 20, 30};
    int ticks = 0;
    const BenchPairTimes t = BenchPair_Run(
        state,
        [&] {
            for (Timer& x : timers)
                x = Timer{0.0f, 1};
            for (int running = kFxPoolItems; running > 0;) {
                running = 0;
                for (Timer& x : timers)
                    if (x.used) {
                        x.time += 0.01f;
                        x.used = static_cast<int>(x.time * 20.0f) < 6;
                        running += x.used;
                    }
            }
            benchmark::DoNotOptimize(timers);
        },
        [&] {
            for (int i = 0; i < kFxPoolItems; ++i)
                Fx_Spawn(pool, &at, 0);
            ticks = 0;
            while (Fx_CountRunning(pool) > 0) {
                Fx_Tick(pool, 0.01f);
                ++ticks;
            }
            benchmark::DoNotOptimize(pool->items);
        });
    BenchPair_Report(state, t);
    state.counters["ticks"] = ticks;
    std::free(pool);
}
BENCHMARK(BM_FxPoolFullRun)->Unit(benchmark::kMicrosecond);

void BM_FxPoolAllocNearlyFull(benchmark::State& state)
{
    FxPool* full = NewPool();
    FxPool* empty = NewPool();
    for (int i = 0; i < kFxPoolItems - 1; ++i)
        Fx_AllocItem(full);
    const BenchPairTimes t = BenchPair_Run(
        state,
        [&] {
            FxItem* item = Fx_AllocItem(empty);
            benchmark::DoNotOptimize(item);
            item->used = 0;
            empty->last = &empty->items[0];
        },
        [&] {
            full->last = &full->items[0];
            FxItem* item = Fx_AllocItem(full);
            benchmark::DoNotOptimize(item);
            item->used = 0;
        });
    BenchPair_Report(state, t);
    std::free(full);
    std::free(empty);
}
BENCHMARK(BM_FxPoolAllocNearlyFull);

} // namespace

BENCHMARK_MAIN();
