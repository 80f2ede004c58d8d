// Segment traces and box sweeps in a level of 5,000 brushes against a
// brute-force ray/box test over every brush, measured in the same run.
// "ratio" = time of a BSP query / time of the brute-force query over the same
// segments; below 1 the tree wins.
#include "Vfs/Vfs.h"
#include "World/Collision.h"
#include "World/World.h"
#include "datakit/LevelWriter.h"
#include "datakit/StandInModules.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kSegments = 1024;
const veVec3 kBoxMin{-16, -16, -16};
const veVec3 kBoxMax{16, 16, 16};

// 20 x 25 x 10 boxes in a walled room: 5,000 brushes and the 6 walls.
const datakit::LevelDesc& Desc()
{
    static const datakit::LevelDesc desc = datakit::Level_GridDesc(20, 25, 10);
    return desc;
}

veWorld* World()
{
    static const datakit::EnginePtr engine = datakit::NewHeadlessEngine();
    static veWorld* world = [] {
        const std::vector<uint8_t> file = datakit::Level_Write(Desc());
        veVfsMemoryBlock block{const_cast<uint8_t*>(file.data()), static_cast<uint32_t>(file.size())};
        veVFile* f = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
        veWorld* w = f ? veWorld_Build(f, engine.get()) : nullptr;
        if (f)
            veVfs_Close(f);
        return w;
    }();
    return world;
}

struct Segment {
    veVec3 a, b;
};

// Deterministic segments of 50-400 units inside the room.
const std::vector<Segment>& Segments()
{
    static const std::vector<Segment> segments = [] {
        std::vector<Segment> out;
        uint32_t seed = 12345;
        auto next = [&seed](float lo, float hi) {
            seed = seed * 1664525u + 1013904223u;
            return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        };
        for (int i = 0; i < kSegments; ++i) {
            const veVec3 a{next(40, 1360), next(40, 1680), next(40, 720)};
            const veVec3 d{next(-1, 1), next(-1, 1), next(-1, 1)};
            const float length = next(50, 400);
            out.push_back(Segment{a, {a.x + d.x * length, a.y + d.y * length, a.z + d.z * length}});
        }
        return out;
    }();
    return segments;
}

// The nearest hit over every brush box (grown by the sweep box when given).
int BruteForce(const Segment& s, const veVec3* grow)
{
    float best = 2;
    for (const datakit::LevelBrush& b : Desc().brushes) {
        veExtBox box{b.min, b.max};
        if (grow) {
            box.Min = veVec3{box.Min.x - kBoxMax.x, box.Min.y - kBoxMax.y, box.Min.z - kBoxMax.z};
            box.Max = veVec3{box.Max.x - kBoxMin.x, box.Max.y - kBoxMin.y, box.Max.z - kBoxMin.z};
        }
        float f = 0;
        if (veExtBox_RayCollision(&box, &s.a, &s.b, &f, nullptr) && f < best)
            best = f;
    }
    return best <= 1;
}

double gSegmentBaseline = 0;
double gSweepBaseline = 0;

template <typename Fn>
double TimeAll(benchmark::State& state, Fn fn, int* hits)
{
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        int n = 0;
        for (const Segment& s : Segments())
            n += fn(s);
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        *hits = n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSegments);
    return total / static_cast<double>(state.iterations());
}

void BM_BruteForceSegments(benchmark::State& state)
{
    int hits = 0;
    gSegmentBaseline = TimeAll(state, [](const Segment& s) { return BruteForce(s, nullptr); }, &hits);
    state.counters["hits"] = hits;
}

void BM_BruteForceSweeps(benchmark::State& state)
{
    int hits = 0;
    gSweepBaseline = TimeAll(state, [](const Segment& s) { return BruteForce(s, &kBoxMin); }, &hits);
    state.counters["hits"] = hits;
}

void BM_TraceSegments(benchmark::State& state)
{
    veWorld* w = World();
    if (!w) {
        state.SkipWithError("level did not build");
        return;
    }
    int hits = 0;
    const double t = TimeAll(
        state,
        [w](const Segment& s) {
            return veCollision_TraceSegment(w, &s.a, &s.b, 1, veQuery_Models, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, -1, nullptr, nullptr);
        },
        &hits);
    state.counters["hits"] = hits;
    if (gSegmentBaseline > 0)
        state.counters["ratio"] = t / gSegmentBaseline;
}

void BM_SweepBoxes(benchmark::State& state)
{
    veWorld* w = World();
    if (!w) {
        state.SkipWithError("level did not build");
        return;
    }
    int hits = 0;
    const double t = TimeAll(
        state,
        [w](const Segment& s) {
            veSweepResult r{};
            const veSweepRequest q{&kBoxMin, &kBoxMax, &s.a, &s.b, 1, veQuery_Models, -1, nullptr, &r, nullptr};
            return veCollision_Sweep(w, &q);
        },
        &hits);
    state.counters["hits"] = hits;
    if (gSweepBaseline > 0)
        state.counters["ratio"] = t / gSweepBaseline;
}
} // namespace

BENCHMARK(BM_BruteForceSegments);
BENCHMARK(BM_TraceSegments);
BENCHMARK(BM_BruteForceSweeps);
BENCHMARK(BM_SweepBoxes);
BENCHMARK_MAIN();
