#pragma once
// Matched pairs: a peer (the baseline: libc, SDL, the standard library, a
// memset) and our code timed in alternation inside one benchmark, each
// iteration running both, so that both sides meet the same machine load and
// the ratio of one run comes from that run's own sums. With repetitions,
// every repetition computes its own ratio and the aggregates give their
// median.
//
// Both sides are timed by the monotonic clock, which Linux reads without a
// system call. A clock that needs one (the process's CPU time) disturbs what
// it times: where every system call empties the TLB (page-table isolation
// without PCID, as in many virtual machines), each side would start with an
// empty one, which slows a memset of the 3.7 MB back buffer by half again
// and a compute-bound loop not at all, flattering whichever side touches
// fewer pages a microsecond. Preemption lengthens both sides in proportion
// to their time, which leaves the ratio as it is in expectation; run pinned
// to a quiet core for a steady one.
//
// Counters: peer_us and ours_us per iteration; speedup, our rate of work
// over the peer's (above 1: ours faster); and, when a goal is given, the
// counter named after it = speedup / the speedup the goal asks for, so that
// 1.0 or more means the goal is met.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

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
            const auto t0 = std::chrono::steady_clock::now();
            if (peerNow)
                peer();
            else
                ours();
            benchmark::ClobberMemory();
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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
