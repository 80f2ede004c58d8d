// The physics step of 100 bodies held by 100 joints (a hanging chain)
// against the same 100 bodies falling free, measured in the same run.
// "ratio" = time of a step with joints / time of a step without; a step with
// joints runs five sub-steps and a joint solve in each, the free one a single
// sub-step.
#include "Physics/Physics.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kBodies = 100;
constexpr float kStep = 0.02f;

struct Chain {
    vePhysAssembly* assembly = vePhysics_NewAssembly();
    std::vector<vePhysBody*> bodies;
    std::vector<vePhysLink*> links;

    explicit Chain(bool joints)
    {
        const float lo[3] = {-20, -40, -20}, hi[3] = {20, 40, 20};
        for (int i = 0; i < kBodies; ++i) {
            const float position[3] = {0, -40.0f - 80.0f * i, 0};
            vePhysBody* b = vePhysics_NewBody(position, 1.0f, 1, 1, 0.01f, 0.01f, lo, hi);
            vePhysics_AttachBody(assembly, b);
            bodies.push_back(b);
            if (!joints)
                continue;
            const float anchor[3] = {0, -80.0f * i, 0};
            vePhysLink* l = i == 0 ? vePhysics_NewLink(vePhysLink_World, anchor, 0.05f, b, nullptr)
                                   : vePhysics_NewLink(vePhysLink_Bodies, anchor, 0.05f, bodies[i - 1], b);
            vePhysics_AttachLink(assembly, l);
            links.push_back(l);
        }
    }
    ~Chain()
    {
        vePhysics_DisposeAssembly(&assembly);
        for (vePhysBody*& b : bodies)
            vePhysics_DisposeBody(&b);
        for (vePhysLink*& l : links)
            vePhysics_DisposeLink(&l);
    }
};

double gFreeStep = 0;

double TimeSteps(benchmark::State& state, Chain& chain)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const int ok = vePhysics_StepAssembly(chain.assembly, kStep);
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBodies);
    return total / static_cast<double>(state.iterations());
}

void BM_StepFreeBodies(benchmark::State& state)
{
    Chain chain(false);
    gFreeStep = TimeSteps(state, chain);
}

void BM_StepJointedBodies(benchmark::State& state)
{
    Chain chain(true);
    const double t = TimeSteps(state, chain);
    if (gFreeStep > 0)
        state.counters["ratio"] = t / gFreeStep;
}
} // namespace

BENCHMARK(BM_StepFreeBodies);
BENCHMARK(BM_StepJointedBodies);
BENCHMARK_MAIN();
