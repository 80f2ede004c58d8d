// The physics step of 100 bodies held by 100 joints (a hanging chain)
// against the same 100 bodies falling free, measured in the same run.
// "ratio" = time of a step with joints / time of a step without; a step with
// joints runs five sub-steps and a joint solve in each, the free one a single
// sub-step.
//
// And the step of 100 tumbling bricks, free and each pinned at a corner,
// against a copy of the step as it was before (explicit update of the
// gyroscopic term, which gains energy every step, and a joint solve that
// cancels the spin's acceleration at the anchor), on the same bodies:
// "ratio" = time of today's step / time of the old one. Today's step updates
// the spin implicitly (one Newton step), moves a held body by its end
// velocities and solves the joints as plain damped springs.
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
// Both chain benchmarks pass this same step in seconds. The jointed chain splits it into five
// sub-steps of 0.004 unless the step's own upper limit cuts it first.
constexpr float kStep = 0.02f;

// Each box is 80 tall and its centre sits at -40 - 80 * i, so its top face is at -80 * i. Box 0
// spans 0 to -80 and box 1 spans -80 to -160, which puts every anchor exactly on the face two
// neighbours share and lets the joints start with no gap to close.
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
            // The first link ties the top box to a fixed world point, and every later one ties a
            // box to the one above it, which is already in the list at bodies[i - 1].
            vePhysLink* l = i == 0 ? vePhysics_NewLink(vePhysLink_World, anchor, 0.05f, b, nullptr)
                                   : vePhysics_NewLink(vePhysLink_Bodies, anchor, 0.05f, bodies[i - 1], b);
            vePhysics_AttachLink(assembly, l);
            links.push_back(l);
        }
    }
    ~Chain()
    {
        // The assembly goes first, while the bodies and links attached to it still exist. Those
        // are disposed one by one afterwards, through references because the dispose calls take
        // the address of the pointer.
        vePhysics_DisposeAssembly(&assembly);
        for (vePhysBody*& b : bodies)
            vePhysics_DisposeBody(&b);
        for (vePhysLink*& l : links)
            vePhysics_DisposeLink(&l);
    }
};

// Seconds per free step, left by BM_StepFreeBodies for BM_StepJointedBodies. Zero means the free
// run has not happened, and then no ratio is reported.
double gFreeStep = 0;

// Returns the mean seconds per step from its own clock reads, since the ratio is needed inside the
// benchmark function, before the library reports its times. The chain is not reset between
// iterations, so each step continues from the last.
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
    // Sub-steps alternate between two states, so sub-step 2 returns to the state of sub-step 0,
    // which still holds that one's gravity and joint forces. Without the clear they would be
    // applied twice. Sub-step 0 keeps whatever force was already stored for this step.
    if (subStep > 0) {
        veVec3_Clear(&s.force);
        veVec3_Clear(&s.torque);
    }
    // Damping is a factor per sub-step, not scaled by its length: a damping of 0.01 over five
    // sub-steps leaves 0.99^5, about 0.951 of the velocity. It changes the current state in place,
    // so the joint solve already sees the damped velocities.
    s.velocity = phys::ScaleV(s.velocity, 1.0f - b->linearDamping);
    s.angularVelocity = phys::ScaleV(s.angularVelocity, 1.0f - b->angularDamping);
    if (b->gravity)
        s.force.y -= kPhysGravity * b->mass;
    if (b->externalForces) {
        s.force = phys::AddV(s.force, s.externalForce);
        s.torque = phys::AddV(s.torque, s.externalTorque);
    }
}

// Advances one body by s seconds from state a into out, which must be a different state because a
// is read throughout. Only motion is written; the forces in out stay as they were. Position and
// orientation both advance with the velocities from the start of the sub-step.
void OldIntegrate(const vePhysBody* b, const vePhysState& a, vePhysState& out, float s)
{
    const veVec3 accel = phys::ScaleV(a.force, b->inverseMass);
    out.velocity = phys::AddV(a.velocity, phys::ScaleV(accel, s));
    out.position = phys::AddV(phys::AddV(a.position, phys::ScaleV(a.velocity, s)), phys::ScaleV(accel, 0.5f * s * s));
    const veVec3 w = a.angularVelocity;
    // Torque is summed in world axes, while spin and inertia are kept in the body's axes, so the
    // transposed rotation brings it over before Euler's equation is applied.
    const veVec3 torque = phys::MulTransposed(a.rotation, a.torque);
    const veVec3 gyro = phys::CrossV(w, phys::Mul(b->inertia, w));
    out.angularVelocity = phys::AddV(w, phys::ScaleV(phys::Mul(b->inverseInertia, phys::SubV(torque, gyro)), s));
    // The turn is taken back to world axes, and half its product with the orientation is added as
    // a first-order step. That sum drifts off unit length, hence the normalisation below, which is
    // skipped for a length near zero to avoid dividing by it.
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
    // The matrix is rebuilt from the new quaternion so that the two describe the same rotation in
    // the next sub-step.
    veXform r;
    veQuat_ToMatrix(&q, &r);
    out.rotation = phys::FromXform(r);
}

// The joint solve before: the right-hand side also held the velocity-product
// term c = [r]x J (w x L + w x (w x r)).
void OldAddForce(vePhysState& s, const veVec3& r, const veVec3& f, float sign)
{
    s.force = phys::AddV(s.force, phys::ScaleV(f, sign));
    s.torque = phys::AddV(s.torque, phys::ScaleV(phys::CrossV(r, f), sign));
}

// One body's part in a joint, all in world axes: the lever from centre to anchor, the anchor's
// position and velocity, the velocity-product term, and k, the matrix that turns a force at the
// anchor into the anchor's acceleration.
struct OldSide {
    veVec3 r, point, velocity, product;
    vePhysMat3 k;
};

OldSide OldSideOf(const vePhysBody* b, const vePhysState& s, const veVec3& offset)
{
    OldSide side {};
    side.r = phys::Mul(s.rotation, offset);
    // State positions are relative to the body's reference point, so a zero position means the
    // body is where it was created.
    side.point = phys::AddV(phys::AddV(b->reference, s.position), side.r);
    const veVec3 w = phys::Mul(s.rotation, s.angularVelocity);
    side.velocity = phys::AddV(s.velocity, phys::CrossV(w, side.r));
    const vePhysMat3 rx = phys::Cross(side.r);
    const vePhysMat3 rxJ = phys::Mul(rx, phys::ToWorld(s.rotation, b->inverseInertia));
    // A force f gives the anchor f / m plus the effect of the torque r x f, which is -[r]x J [r]x
    // f. That is where the minus sign comes from.
    side.k = phys::Add(phys::Scale(phys::Identity(), b->inverseMass), phys::Scale(phys::Mul(rxJ, rx), -1.0f));
    const veVec3 momentum = phys::Mul(s.rotation, phys::Mul(b->inertia, s.angularVelocity));
    const veVec3 inner = phys::AddV(phys::CrossV(w, momentum), phys::CrossV(w, phys::CrossV(w, side.r)));
    side.product = phys::Mul(rxJ, inner);
    return side;
}

// Works in two passes: the first fills three equations per link from the current states, the
// second adds the solved forces to the bodies. If the solver fails it returns 0 before any joint
// force has been added.
int OldSolve(vePhysAssembly* a)
{
    const int current = a->currentState & 1;
    for (int32_t j = 0; j < a->linkCount; ++j) {
        vePhysLink* l = a->links[j];
        const OldSide one = OldSideOf(l->body1, l->body1->states[current], l->offset1);
        l->anchor1 = one.point;
        // For a world link offset2 is already the fixed world point, with no velocity and no
        // product term. A link between bodies replaces all three with the second body's values.
        veVec3 target = l->offset2, targetVelocity {0, 0, 0}, targetProduct {0, 0, 0};
        vePhysMat3 k = one.k;
        float scale = l->body1->inverseMass;
        if (l->type == vePhysLink_Bodies) {
            const OldSide two = OldSideOf(l->body2, l->body2->states[current], l->offset2);
            l->anchor2 = two.point;
            target = two.point;
            targetVelocity = two.velocity;
            targetProduct = two.product;
            k = phys::Add(k, two.k);
            scale += l->body2->inverseMass;
        }
        const float t = l->timeConstant;
        // Gap and closing speed form a critically damped spring with time constant t. At t = 0.05
        // the factors are 400 and 40, so a gap of 1 at rest asks for an acceleration of 400 back
        // towards the target.
        const veVec3 gap = phys::ScaleV(phys::SubV(one.point, target), 1.0f / (t * t));
        const veVec3 closing = phys::ScaleV(phys::SubV(one.velocity, targetVelocity), 2.0f / t);
        const veVec3 drift = phys::SubV(one.product, targetProduct);
        const veVec3 rhs = phys::ScaleV(phys::AddV(phys::AddV(gap, closing), drift), -1.0f);
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 3; ++c)
                a->rows[3 * j + i][c] = k.m[i][c];
        a->rhs[3 * j] = rhs.x;
        a->rhs[3 * j + 1] = rhs.y;
        a->rhs[3 * j + 2] = rhs.z;
        a->pivotScale[j] = scale;
    }
    if (!vePhysics_SolveBanded(a->rowCount, a->rows, a->rhs, a->solution, a->pivotScale))
        return 0;
    for (int32_t j = 0; j < a->linkCount; ++j) {
        vePhysLink* l = a->links[j];
        const veVec3 f {a->solution[3 * j], a->solution[3 * j + 1], a->solution[3 * j + 2]};
        vePhysState& s1 = l->body1->states[current];
        // The lever is recovered from the anchor stored in the first pass. This is valid because
        // positions do not change until the integration. The second body gets the opposite force,
        // so the pair's total momentum is unchanged.
        OldAddForce(s1, phys::SubV(l->anchor1, phys::AddV(l->body1->reference, s1.position)), f, 1.0f);
        if (l->type == vePhysLink_Bodies) {
            vePhysState& s2 = l->body2->states[current];
            OldAddForce(s2, phys::SubV(l->anchor2, phys::AddV(l->body2->reference, s2.position)), f, -1.0f);
        }
    }
    return 1;
}

int OldStepAssembly(vePhysAssembly* a, float dt)
{
    // A NaN, infinite, zero or negative dt becomes 0, which means no sub-steps: nothing moves, the
    // pending forces are still cleared below, and the result is 1.
    const float h = std::isfinite(dt) && dt > 0.0f ? std::min(dt, kPhysMaxStep) : 0.0f;
    const int subSteps = h > 0.0f ? (a->linkCount > 0 ? kPhysSubStepsWithJoints : 1) : 0;
    const float s = subSteps ? h / static_cast<float>(subSteps) : 0.0f;
    for (int32_t i = 0; i < a->bodyCount; ++i) {
        vePhysBody* b = a->bodies[i];
        const vePhysState& from = b->states[a->currentState & 1];
        vePhysState& other = b->states[(a->currentState + 1) & 1];
        // Callers' external forces sit in the current state only, but odd sub-steps read the other
        // one, so both need a copy.
        other.externalForce = from.externalForce;
        other.externalTorque = from.externalTorque;
    }
    int result = 1;
    for (int k = 0; k < subSteps && result; ++k) {
        const int current = a->currentState & 1;
        // All bodies are prepared before the solve, and the solve finishes before any body moves,
        // because a link reads two bodies and both must be at the same moment.
        for (int32_t i = 0; i < a->bodyCount; ++i)
            OldPrepareForces(a->bodies[i], a->bodies[i]->states[current], k);
        if (a->rowCount > 0 && !OldSolve(a)) {
            // A failed solve leaves the current index unflipped, so the sub-steps already
            // completed stand and the cleanup below still runs.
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
        // Bodies learn the current index only here, after the last flip: five sub-steps starting
        // from state 0 end in state 1.
        b->currentState = a->currentState;
    }
    return result;
}

// 100 bricks tumbling at a slow rate (the old step stays finite on them for
// the length of a run), free or each pinned at a corner, restarted every 100
// steps.
struct Tumblers {
    vePhysAssembly* assembly = vePhysics_NewAssembly();
    std::vector<vePhysBody*> bodies;
    std::vector<vePhysLink*> links;
    explicit Tumblers(bool pinned)
    {
        const float lo[3] = {-60, -30, -15}, hi[3] = {60, 30, 15};
        for (int i = 0; i < kBodies; ++i) {
            const float position[3] = {200.0f * i, 0, 0};
            vePhysBody* b = vePhysics_NewBody(position, 1.0f, 0, 1, 0, 0, lo, hi);
            vePhysics_AttachBody(assembly, b);
            bodies.push_back(b);
            if (!pinned)
                continue;
            // The bricks measure 120 x 60 x 30 and stand 200 apart, so they start clear of each
            // other. The pin is at the upper corner of each box, its centre plus (60, 30, 15).
            const float corner[3] = {200.0f * i + 60, 30, 15};
            vePhysLink* l = vePhysics_NewLink(vePhysLink_World, corner, 0.05f, b, nullptr);
            vePhysics_AttachLink(assembly, l);
            links.push_back(l);
        }
        Restart();
    }
    void Restart()
    {
        for (vePhysBody* b : bodies) {
            for (vePhysState& st : b->states) {
                st = vePhysState {};
                // An empty state has an all-zero matrix and quaternion, which is no rotation at
                // all, so both are set to identity. Both states are rewritten, and the zero
                // position puts the brick back at its reference point.
                st.rotation = phys::Identity();
                veQuat_SetIdentity(&st.orientation);
                // The small y and z parts matter: a box spinning purely about its x axis would
                // have no gyroscopic term.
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
        for (vePhysLink*& l : links)
            vePhysics_DisposeLink(&l);
    }
};

double gOldTumble = 0;
double gOldPinnedTumble = 0;

// Runs either step function on a fresh set of bricks, so old and new start from identical states,
// and returns mean seconds per step.
template <typename Step>
double TimeTumble(benchmark::State& state, Step step, bool pinned)
{
    Tumblers t(pinned);
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        // The count rises before the test, so the first restart comes after 99 steps and later
        // ones every 100. The pause keeps it out of the library's time; the clock reads below
        // exclude it anyway.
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
    gOldTumble = TimeTumble(state, OldStepAssembly, false);
}

void BM_TumbleStep(benchmark::State& state)
{
    const double t = TimeTumble(state, vePhysics_StepAssembly, false);
    if (gOldTumble > 0)
        state.counters["ratio"] = t / gOldTumble;
}

void BM_PinnedTumbleOldStep(benchmark::State& state)
{
    gOldPinnedTumble = TimeTumble(state, OldStepAssembly, true);
}

void BM_PinnedTumbleStep(benchmark::State& state)
{
    const double t = TimeTumble(state, vePhysics_StepAssembly, true);
    if (gOldPinnedTumble > 0)
        state.counters["ratio"] = t / gOldPinnedTumble;
}

// Order matters: benchmarks run as registered, and each baseline must leave its global before the
// benchmark that divides by it. A filter that skips the baseline only loses the ratio.
BENCHMARK(BM_StepFreeBodies);
BENCHMARK(BM_StepJointedBodies);
BENCHMARK(BM_TumbleOldStep);
BENCHMARK(BM_TumbleStep);
BENCHMARK(BM_PinnedTumbleOldStep);
BENCHMARK(BM_PinnedTumbleStep);
BENCHMARK_MAIN();
