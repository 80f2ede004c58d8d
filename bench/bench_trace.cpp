// Segment traces and box sweeps (a 32-unit cube) in a level of 5,000
// brushes, as matched pairs (BenchPair.h), over the same 1,024 paths:
//   - segment traces and sweeps of 32- and 16-unit cubes against a copy of
//     the walk as it stood before the trace tables (TraceToday.h: node ->
//     plane index -> plane, checks and a tree path at every node), the same
//     queries through the same tree, for the free starts and the mix;
//     goal_segment, goal_sweep32 and goal_sweep16 ask for 1.3 times its
//     speed; nodes_per_trace is the nodes a query enters, counted by a
//     counting copy of the old walk outside the timing (the new walk enters
//     the same ones), and same_results that every query agreed bit for bit;
//   - sweeps against segment traces of the same paths, for the paths whose
//     box starts in free space, those whose box starts inside a brush, and
//     the mix of both (nine in ten free); goal_sweep_vs_segment asks a sweep
//     to cost at most twice a segment trace;
//   - the sweep against the walk over every leaf its move's bounds touch.
// The grid's boxes stand 96 units apart, so that a 32-unit cube fits in the
// lanes between them.
#include "World/Collision.h"
#include "World/World.h"
#include "datakit/LevelWriter.h"
#include "datakit/StandInModules.h"

#include "BenchPair.h"
#include "BenchWorld.h"

#define TODAY_NAMESPACE today
#define TODAY_VISIT(node)
#include "TraceToday.h"
#undef TODAY_NAMESPACE
#undef TODAY_VISIT

namespace counted_visits {
long long nodes = 0;
}
#define TODAY_NAMESPACE today_counted
#define TODAY_VISIT(node)              \
    if ((node) >= 0)                   \
        ++counted_visits::nodes;
#include "TraceToday.h"
#undef TODAY_NAMESPACE
#undef TODAY_VISIT

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
constexpr int kPaths = 1024;
constexpr int kInsideEvery = 10; // one path in ten starts inside a brush
constexpr double kSweepGoal = 0.5; // a sweep at most twice a segment trace
constexpr double kTodayGoal = 1.3; // 1.3 times the speed of the old walk
const veVec3 kBoxMin{-16, -16, -16};
const veVec3 kBoxMax{16, 16, 16};

// 20 x 25 x 10 boxes of 32 units, 96 apart, in a walled room.
const datakit::LevelDesc& Desc()
{
    static const datakit::LevelDesc desc = datakit::Level_GridDesc(20, 25, 10, 32, 96);
    return desc;
}

veWorld* World()
{
    static const datakit::EnginePtr engine = datakit::NewHeadlessEngine();
    static veWorld* world = BenchWorld_Build(Desc(), engine.get());
    return world;
}

struct Path {
    veVec3 a, b;
};

bool BoxOverlapsABrush(const veVec3& p)
{
    for (const datakit::LevelBrush& br : Desc().brushes)
        if (p.x + kBoxMax.x > br.min.x && p.x + kBoxMin.x < br.max.x && p.y + kBoxMax.y > br.min.y &&
            p.y + kBoxMin.y < br.max.y && p.z + kBoxMax.z > br.min.z && p.z + kBoxMin.z < br.max.z)
            return true;
    return false;
}

enum PathSet { kFreeStarts, kInsideStarts, kMixed };

// Deterministic paths of 50-400 units inside the room; every tenth starts
// with its box inside a brush, the others with the box clear of them all.
const std::vector<Path>& Paths(PathSet set)
{
    static const std::vector<Path> all = [] {
        std::vector<Path> out;
        uint32_t seed = 12345;
        auto next = [&seed](float lo, float hi) {
            seed = seed * 1664525u + 1013904223u;
            return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        };
        while (out.size() < kPaths) {
            const bool inside = out.size() % kInsideEvery == 0;
            const veVec3 a{next(40, 2070), next(40, 2550), next(40, 1110)};
            if (BoxOverlapsABrush(a) != inside)
                continue;
            const veVec3 d{next(-1, 1), next(-1, 1), next(-1, 1)};
            const float length = next(50, 400);
            out.push_back(Path{a, {a.x + d.x * length, a.y + d.y * length, a.z + d.z * length}});
        }
        return out;
    }();
    static const std::vector<Path> free = [] {
        std::vector<Path> out;
        for (size_t i = 0; i < all.size(); ++i)
            if (i % kInsideEvery != 0)
                out.push_back(all[i]);
        return out;
    }();
    static const std::vector<Path> inside = [] {
        std::vector<Path> out;
        for (size_t i = 0; i < all.size(); i += kInsideEvery)
            out.push_back(all[i]);
        return out;
    }();
    return set == kFreeStarts ? free : (set == kInsideStarts ? inside : all);
}

int Segment(veWorld* w, const Path& s)
{
    return veCollision_TraceSegment(w, &s.a, &s.b, 1, veQuery_Models, nullptr, nullptr, nullptr, nullptr, nullptr, -1,
                                    nullptr, nullptr);
}

int Sweep(veWorld* w, const Path& s)
{
    veSweepResult r{};
    const veSweepRequest q{&kBoxMin, &kBoxMax, &s.a, &s.b, 1, veQuery_Models, -1, nullptr, &r, nullptr};
    return veCollision_Sweep(w, &q);
}

int SweepEveryLeaf(veWorld* w, const Path& s)
{
    veSweepResult r{};
    const veSweepRequest q{&kBoxMin, &kBoxMax, &s.a, &s.b, 1, veQuery_Models, -1, nullptr, &r, nullptr};
    return veCollision_SweepEveryLeaf(w, &q);
}

// Runs one query over every path of the set; the hits of the last run.
template <typename Query>
auto OverPaths(PathSet set, Query query, int& hits)
{
    return [set, query, &hits] {
        int n = 0;
        for (const Path& p : Paths(set))
            n += query(p);
        hits = n;
        benchmark::DoNotOptimize(n);
    };
}

// One pair over the mixed paths, with both sides' hit counts.
template <typename Peer, typename Ours>
void MixedPair(benchmark::State& state, Peer peer, Ours ours)
{
    int peerHits = 0, ourHits = 0;
    const BenchPairTimes t = BenchPair_Run(state, OverPaths(kMixed, peer, peerHits), OverPaths(kMixed, ours, ourHits));
    BenchPair_Report(state, t);
    state.counters["hits"] = ourHits;
    state.counters["peer_hits"] = peerHits;
}

// The query of one path as each walk answers it, and whether two answers
// are the same bit for bit.
struct Answer {
    int hit;
    veSweepResult r;
};

bool SameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

bool Same(const Answer& a, const Answer& b)
{
    const veSweepResult &x = a.r, &y = b.r;
    return a.hit == b.hit &&
           (!a.hit || (x.model == y.model && x.actor == y.actor && SameBits(&x.impact, &y.impact, sizeof x.impact) &&
                       SameBits(&x.fraction, &y.fraction, sizeof x.fraction) &&
                       SameBits(&x.normal, &y.normal, sizeof x.normal) &&
                       SameBits(&x.distance, &y.distance, sizeof x.distance)));
}

enum Walk { kOurs, kToday, kTodayCounted };

// box: the half size, 0 for a segment trace.
Answer Query(veWorld* w, const Path& s, float box, Walk walk)
{
    Answer a{0, {}};
    const veVec3 mn{-box, -box, -box}, mx{box, box, box};
    const veSweepRequest q{box > 0 ? &mn : nullptr, box > 0 ? &mx : nullptr, &s.a, &s.b, 1, veQuery_Models, -1,
                           nullptr, &a.r, nullptr};
    a.hit = walk == kOurs ? veCollision_Sweep(w, &q)
                          : (walk == kToday ? today::Today_Sweep(w, &q) : today_counted::Today_Sweep(w, &q));
    return a;
}

// Args: the half size of the box (0: segment traces) and the path set.
// Speedup above 1: the new walk is faster than the old one.
void BM_TraceVsTodaysWalk(benchmark::State& state)
{
    veWorld* w = World();
    if (!w)
        return state.SkipWithError("level did not build");
    const float box = float(state.range(0));
    const PathSet set = PathSet(state.range(1));
    const std::vector<Path>& paths = Paths(set);
    int same = 0, hits = 0;
    counted_visits::nodes = 0;
    for (const Path& p : paths) {
        const Answer ours = Query(w, p, box, kOurs);
        same += Same(ours, Query(w, p, box, kTodayCounted)) && Same(ours, Query(w, p, box, kToday));
        hits += ours.hit;
    }
    const double nodes = double(counted_visits::nodes) / double(paths.size());
    auto run = [w, box, &paths](Walk walk) {
        return [w, box, &paths, walk] {
            int n = 0;
            for (const Path& p : paths)
                n += Query(w, p, box, walk).hit;
            benchmark::DoNotOptimize(n);
        };
    };
    const char* goal = box == 0 ? "goal_segment" : (box >= 16 ? "goal_sweep32" : "goal_sweep16");
    BenchPair_Report(state, BenchPair_Run(state, run(kToday), run(kOurs)), goal, kTodayGoal);
    state.counters["nodes_per_trace"] = nodes;
    state.counters["same_results"] = same == int(paths.size()) ? 1 : 0;
    state.counters["hits"] = hits;
    state.counters["paths"] = double(paths.size());
}
BENCHMARK(BM_TraceVsTodaysWalk)
    ->ArgNames({"half", "set"})
    ->Args({0, kFreeStarts})
    ->Args({0, kMixed})
    ->Args({16, kFreeStarts})
    ->Args({16, kMixed})
    ->Args({8, kFreeStarts})
    ->Args({8, kMixed})
    ->Unit(benchmark::kMicrosecond);

// Arg: the path set. Speedup is the segment traces' time over the sweeps'
// (below 1: sweeps cost more).
void BM_SweepVsSegment(benchmark::State& state)
{
    veWorld* w = World();
    if (!w)
        return state.SkipWithError("level did not build");
    const PathSet set = PathSet(state.range(0));
    int segmentHits = 0, sweepHits = 0;
    const BenchPairTimes t =
        BenchPair_Run(state, OverPaths(set, [w](const Path& p) { return Segment(w, p); }, segmentHits),
                      OverPaths(set, [w](const Path& p) { return Sweep(w, p); }, sweepHits));
    BenchPair_Report(state, t, "goal_sweep_vs_segment", kSweepGoal);
    state.counters["sweep_hits"] = sweepHits;
    state.counters["segment_hits"] = segmentHits;
    state.counters["paths"] = double(Paths(set).size());
}
BENCHMARK(BM_SweepVsSegment)
    ->ArgName("set")
    ->Arg(kFreeStarts)
    ->Arg(kInsideStarts)
    ->Arg(kMixed)
    ->Unit(benchmark::kMicrosecond);

// The walk over every leaf of the move's bounds against the path walk.
void BM_SweepVsEveryLeaf(benchmark::State& state)
{
    veWorld* w = World();
    if (!w)
        return state.SkipWithError("level did not build");
    MixedPair(state, [w](const Path& p) { return SweepEveryLeaf(w, p); }, [w](const Path& p) { return Sweep(w, p); });
}
BENCHMARK(BM_SweepVsEveryLeaf)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
