// The physics step of 100 bodies held by 100 joints (a hanging chain)
// against the same 100 bodies falling free, measured in the same run.
// "ratio" = time of a step with joints / time of a step without; a step with
// joints runs five sub-steps and a joint solve in each, the free one a single
// sub-step.
//
// And the step of 100 free tumbling bricks, whose spin the step now updates
// implicitly, against a copy of the step as it was before (explicit update of
// the gyroscopic term, which gains energy every step), on the same bodies:
// "ratio" = time of today's step / time of the old one.
#include "Physics/Physics.h"
#include "Physics/PhysicsMath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// ---- The step before the implicit spin update, kept as the baseline ----

void OldPrepareForces(vePhysBody* b, vePhysState& s, int subStep)
{
    if (subStep > 0) {
        veVec3_Clear(&s.force);
        veVec3_Clear(&s.torque);
    }
    s.velocity = phys::ScaleV(s.velocity, 1.0f - b->linearDamping);
    s.angularVelocity = phys::ScaleV(s.angularVelocity, 1.0f - b->angularDamping);
    if (b->gravity)
        s.force.y -= kPhysGravity * b->mass;
    if (b->externalForces) {
        s.force = phys::AddV(s.force, s.externalForce);
        s.torque = phys::AddV(s.torque, s.externalTorque);
    }
}

void OldIntegrate(const vePhysBody* b, const vePhysState& a, vePhysState& out, float s)
{
    const veVec3 accel = phys::ScaleV(a.force, b->inverseMass);
    out.velocity = phys::AddV(a.velocity, phys::ScaleV(accel, s));
    out.position = phys::AddV(phys::AddV(a.position, phys::ScaleV(a.velocity, s)), phys::ScaleV(accel, 0.5f * s * s));
    const veVec3 w = a.angularVelocity;
    const veVec3 torque = phys::MulTransposed(a.rotation, a.torque);
    const veVec3 gyro = phys::CrossV(w, phys::Mul(b->inertia, w));
    out.angularVelocity = phys::AddV(w, phys::ScaleV(phys::Mul(b->inverseInertia, phys::SubV(torque, gyro)), s));
    const veVec3 ws = phys::ScaleV(phys::Mul(a.rotation, w), s);
    const veQuat spin {0.0f, ws.x, ws.y, ws.z};
    veQuat dq;
    veQuat_Multiply(&spin, &a.orientation, &dq);
    veQuat q {a.orientation.w + 0.5f * dq.w, a.orientation.x + 0.5f * dq.x, a.orientation.y + 0.5f * dq.y,
              a.orientation.z + 0.5f * dq.z};
    const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (length >= 0.00001f) {
        q.w /= length;
        q.x /= length;
        q.y /= length;
        q.z /= length;
    }
    out.orientation = q;
    veXform r;
    veQuat_ToMatrix(&q, &r);
    out.rotation = phys::FromXform(r);
}

int OldStepAssembly(vePhysAssembly* a, float dt)
{
    const float h = std::isfinite(dt) && dt > 0.0f ? std::min(dt, kPhysMaxStep) : 0.0f;
    const int subSteps = h > 0.0f ? (a->linkCount > 0 ? kPhysSubStepsWithJoints : 1) : 0;
    const float s = subSteps ? h / static_cast<float>(subSteps) : 0.0f;
    for (int32_t i = 0; i < a->bodyCount; ++i) {
        vePhysBody* b = a->bodies[i];
        const vePhysState& from = b->states[a->currentState & 1];
        vePhysState& other = b->states[(a->currentState + 1) & 1];
        other.externalForce = from.externalForce;
        other.externalTorque = from.externalTorque;
    }
    int result = 1;
    for (int k = 0; k < subSteps && result; ++k) {
        const int current = a->currentState & 1;
        for (int32_t i = 0; i < a->bodyCount; ++i)
            OldPrepareForces(a->bodies[i], a->bodies[i]->states[current], k);
        if (a->rowCount > 0 && !vePhysics_Solve(a)) {
            result = 0;
            break;
        }
        for (int32_t i = 0; i < a->bodyCount; ++i) {
            vePhysBody* b = a->bodies[i];
            OldIntegrate(b, b->states[current], b->states[current ^ 1], s);
        }
        a->currentState ^= 1;
        a->toggle ^= 1;
    }
    for (int32_t i = 0; i < a->bodyCount; ++i) {
        vePhysBody* b = a->bodies[i];
        for (vePhysState& st : b->states) {
            veVec3_Clear(&st.externalForce);
            veVec3_Clear(&st.externalTorque);
            veVec3_Clear(&st.force);
            veVec3_Clear(&st.torque);
        }
        b->currentState = a->currentState;
    }
    return result;
}

// 100 free bricks tumbling at a slow rate (the old step stays finite on
// them for the length of a run), restarted every 100 steps.
struct Tumblers {
    vePhysAssembly* assembly = vePhysics_NewAssembly();
    std::vector<vePhysBody*> bodies;
    Tumblers()
    {
        const float lo[3] = {-60, -30, -15}, hi[3] = {60, 30, 15};
        for (int i = 0; i < kBodies; ++i) {
            const float position[3] = {200.0f * i, 0, 0};
            vePhysBody* b = vePhysics_NewBody(position, 1.0f, 0, 1, 0, 0, lo, hi);
            vePhysics_AttachBody(assembly, b);
            bodies.push_back(b);
        }
        Restart();
    }
    void Restart()
    {
        for (vePhysBody* b : bodies) {
            for (vePhysState& st : b->states) {
                st = vePhysState {};
                st.rotation = phys::Identity();
                veQuat_SetIdentity(&st.orientation);
                st.angularVelocity = veVec3 {1.9f, 0.2f, 0.1f};
            }
            b->currentState = 0;
        }
        assembly->currentState = 0;
    }
    ~Tumblers()
    {
        vePhysics_DisposeAssembly(&assembly);
        for (vePhysBody*& b : bodies)
            vePhysics_DisposeBody(&b);
    }
};

double gOldTumble = 0;

template <typename Step>
double TimeTumble(benchmark::State& state, Step step)
{
    Tumblers t;
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        if (++n % 100 == 0) {
            state.PauseTiming();
            t.Restart();
            state.ResumeTiming();
        }
        const auto t0 = Clock::now();
        const int ok = step(t.assembly, 0.03f);
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBodies);
    return total / static_cast<double>(state.iterations());
}

void BM_TumbleOldStep(benchmark::State& state)
{
    gOldTumble = TimeTumble(state, OldStepAssembly);
}

void BM_TumbleStep(benchmark::State& state)
{
    const double t = TimeTumble(state, vePhysics_StepAssembly);
    if (gOldTumble > 0)
        state.counters["ratio"] = t / gOldTumble;
}

BENCHMARK(BM_StepFreeBodies);
BENCHMARK(BM_StepJointedBodies);
BENCHMARK(BM_TumbleOldStep);
BENCHMARK(BM_TumbleStep);
BENCHMARK_MAIN();
