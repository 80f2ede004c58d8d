// One frame's move of a walking player (Physics_MoveElement: gravity, the
// slide with its floor hit, the dead zone, the start check, friction and the
// contents update) against one box sweep of the same box over the same
// step, as matched pairs (BenchPair.h), in the game rules' test room.
// speedup above 1 would mean the whole move is cheaper than one sweep; a
// move costs a few sweeps and box tests, so expect a fraction.
#include "Game/Element.h"
#include "Game/Movement.h"
#include "Game/ServerApi.h"
#include "World/Collision.h"
#include "World/World.h"
#include "datakit/PlayWorlds.h"
#include "datakit/StandInModules.h"

#include "BenchPair.h"
#include "BenchWorld.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {
constexpr int kMoves = 256;
constexpr veFloat kDt = 0.01f;
const veExtBox kPlayerBox{{-30, -5, -30}, {30, 195, 30}};

veWorld* World()
{
    static const datakit::EnginePtr engine = datakit::NewHeadlessEngine();
    static veWorld* world = BenchWorld_Build(datakit::Play_TestRoom(), engine.get());
    return world;
}

// A player walking on the floor along -z, one start per move, each at rest
// 0.1 above the floor with a walking speed and the step's gravity.
struct Walker {
    Element element;
    veVec3 start;
};

std::vector<Walker> Walkers()
{
    std::vector<Walker> out(kMoves);
    for (int i = 0; i < kMoves; ++i) {
        Element& e = out[i].element;
        std::memset(&e, 0, sizeof e);
        Server_InitElement(&e);
        e.used = 1;
        e.actorIndex = 0;
        e.clientSlot = -1;
        e.bounds = kPlayerBox;
        out[i].start = veVec3{-400.0f + 3.0f * i, 5.1f, 100};
    }
    return out;
}

void BM_MoveElementVsOneSweep(benchmark::State& state)
{
    veWorld* world = World();
    if (!world) {
        state.SkipWithError("test room not built");
        return;
    }
    ServerApi api{};
    api.owner = world;
    api.GetWorld = [](void* o) { return static_cast<veWorld*>(o); };
    std::vector<Walker> walkers = Walkers();
    int hits = 0;
    auto sweeps = [&] {
        for (const Walker& w : walkers) {
            const veVec3 end{w.start.x, w.start.y - 1600 * kDt * kDt, w.start.z - 90 * kDt};
            veSweepResult r{};
            const veSweepRequest q{&kPlayerBox.Min, &kPlayerBox.Max, &w.start, &end, kMoveSweepMask, veQuery_Models,
                                   -1, nullptr, &r, nullptr};
            hits += veCollision_Sweep(world, &q);
        }
    };
    auto moves = [&] {
        for (Walker& w : walkers) {
            Element& e = w.element;
            e.position = w.start;
            e.previousPosition = w.start;
            e.velocity = veVec3{0, 0, -90};
            e.movementState = MoveState_Ground;
            Physics_MoveElement(&api, &e, 1600, 1.0f, 0, kDt);
        }
    };
    const BenchPairTimes t = BenchPair_Run(state, sweeps, moves);
    benchmark::DoNotOptimize(hits);
    BenchPair_Report(state, t);
}
BENCHMARK(BM_MoveElementVsOneSweep)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
