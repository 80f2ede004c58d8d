#pragma once
// Matched pairs: a peer (the baseline: libc, SDL, the standard library, a
// memset) and our code timed in alternation inside one benchmark, each
// iteration running both, so that both sides meet the same machine load and
// the ratio of one run comes from that run's own sums. With repetitions,
// every repetition computes its own ratio and the aggregates give their
// median.
//
// Both sides are timed in the process's CPU time, not wall time: on a loaded
// machine a long interval is preempted more often than a short one, and
// wall time would charge the other processes' turns to the longer side.
// The clock ticks in microseconds; an interval should last tens of them.
//
// Counters: peer_us and ours_us per iteration; speedup, our rate of work
// over the peer's (above 1: ours faster); and, when a goal is given, the
// counter named after it = speedup / the speedup the goal asks for, so that
// 1.0 or more means the goal is met.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>

struct BenchPairTimes {
    double peer = 0;    // seconds, summed over the run
    double ours = 0;
    int64_t rounds = 0;
};

// Runs peer() and ours() once per iteration, the order alternating so that
// neither always meets the caches the other left.
template <typename Peer, typename Ours>
BenchPairTimes BenchPair_Run(benchmark::State& state, Peer&& peer, Ours&& ours)
{
    BenchPairTimes t;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool peerNow = (side == 0) == (t.rounds % 2 == 0);
            const std::clock_t t0 = std::clock();
            if (peerNow)
                peer();
            else
                ours();
            benchmark::ClobberMemory();
            const double s = double(std::clock() - t0) / CLOCKS_PER_SEC;
            (peerNow ? t.peer : t.ours) += s;
        }
        ++t.rounds;
    }
    return t;
}

// peerWork and oursWork: the work one call of each side does (pixels, queries),
// when the two differ; speedup compares rates.
inline double BenchPair_Report(benchmark::State& state, const BenchPairTimes& t, const char* goalName = nullptr,
                               double goalSpeedup = 1.0, double peerWork = 1.0, double oursWork = 1.0)
{
    if (t.rounds == 0 || t.peer <= 0 || t.ours <= 0)
        return 0;
    const double n = double(t.rounds);
    state.counters["peer_us"] = t.peer / n * 1e6;
    state.counters["ours_us"] = t.ours / n * 1e6;
    const double speedup = (oursWork / t.ours) / (peerWork / t.peer);
    state.counters["speedup"] = speedup;
    if (goalName)
        state.counters[goalName] = speedup / goalSpeedup;
    return speedup;
}
