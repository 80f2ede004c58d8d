// The joint solver: for every joint, the force that drives its two anchor
// points together like a critically damped spring with the joint's time
// constant, found from the joint's 3x3 system K f = rhs, where K maps a
// force at the anchors to their relative acceleration.
//
// The right-hand side is the spring alone: -(gap / t^2 + 2 closing / t).
// The anchors' acceleration from the bodies' spin (the gyroscopic and the
// centripetal terms) is not cancelled by the joint: the lever is held for the
// sub-step, as a velocity solve takes it, and what the spin does to the
// anchor shows at the next sub-step as a gap and a closing speed the spring
// takes up. The damping part of a joint's force then only ever takes energy
// (its power on the anchors is -(2/t) v K^-1 v, K symmetric and positive),
// whatever the other joints on the body do. A joint that cancelled the
// spin's acceleration at its anchor would drive the body rather than hold
// it: two such joints on one tumbling body (each solved on its own) spin it
// up without end.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "Base/Error.h"
#include "Physics/Physics.h"
#include "Physics/PhysicsMath.h"

namespace {
constexpr const char* kSource = "Physics\\physics";
constexpr float kPivotTolerance = 0.00001f;

// What one body contributes to a joint: its anchor lever r (world axes), the
// anchor point and velocity, and the terms of K and of the right-hand side.
struct Side {
    veVec3 r;
    veVec3 point;
    veVec3 velocity;
    vePhysMat3 k;        // (1/m) E - [r]x J [r]x
};

Side SideOf(const vePhysBody* b, const vePhysState& s, const veVec3& offset)
{
    Side side {};
    side.r = phys::Mul(s.rotation, offset);
    side.point = phys::AddV(phys::AddV(b->reference, s.position), side.r);
    const veVec3 w = phys::Mul(s.rotation, s.angularVelocity);
    side.velocity = phys::AddV(s.velocity, phys::CrossV(w, side.r));
    const vePhysMat3 inverseInertia = phys::ToWorld(s.rotation, b->inverseInertia);
    const vePhysMat3 rx = phys::Cross(side.r);
    const vePhysMat3 rxJ = phys::Mul(rx, inverseInertia);
    side.k = phys::Add(phys::Scale(phys::Identity(), b->inverseMass), phys::Scale(phys::Mul(rxJ, rx), -1.0f));
    return side;
}

// How far out a body's side of a joint is: the largest magnitude among its
// anchor's position and velocity (infinity for what is not a number).
float Reach(const vePhysBody* b, const vePhysState& s, const veVec3& offset)
{
    const Side side = SideOf(b, s, offset);
    float reach = 0.0f;
    for (float v : {side.point.x, side.point.y, side.point.z, side.velocity.x, side.velocity.y, side.velocity.z})
        reach = std::isnan(v) ? INFINITY : std::fmax(reach, std::fabs(v));
    return reach;
}

void Build(vePhysAssembly* a, int current)
{
    for (int32_t j = 0; j < a->linkCount; ++j) {
        vePhysLink* l = a->links[j];
        const Side one = SideOf(l->body1, l->body1->states[current], l->offset1);
        l->anchor1 = one.point;
        veVec3 target = l->offset2;
        veVec3 targetVelocity {0, 0, 0};
        vePhysMat3 k = one.k;
        float scale = l->body1->inverseMass;
        if (l->type == vePhysLink_Bodies) {
            const Side two = SideOf(l->body2, l->body2->states[current], l->offset2);
            l->anchor2 = two.point;
            target = two.point;
            targetVelocity = two.velocity;
            k = phys::Add(k, two.k);
            scale += l->body2->inverseMass;
        }
        const float t = l->timeConstant;
        const veVec3 gap = phys::ScaleV(phys::SubV(one.point, target), 1.0f / (t * t));
        const veVec3 closing = phys::ScaleV(phys::SubV(one.velocity, targetVelocity), 2.0f / t);
        const veVec3 rhs = phys::ScaleV(phys::AddV(gap, closing), -1.0f);
        const int row = 3 * j;
        for (int i = 0; i < 3; ++i)
            std::memcpy(a->rows[row + i], k.m[i], sizeof k.m[i]);
        a->rhs[row] = rhs.x;
        a->rhs[row + 1] = rhs.y;
        a->rhs[row + 2] = rhs.z;
        a->pivotScale[j] = scale;
    }
}

void AddForce(vePhysState& s, const veVec3& r, const veVec3& f, float sign)
{
    s.force = phys::AddV(s.force, phys::ScaleV(f, sign));
    s.torque = phys::AddV(s.torque, phys::ScaleV(phys::CrossV(r, f), sign));
}

enum class Block { Solved, Singular, Overflow };

// Gaussian elimination of one 3x3 block with partial pivoting. A block whose
// entries or solution are past what floats hold is an overflow, not a
// singular block.
Block SolveBlock(float m[3][3], float b[3], float x[3], float scale)
{
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(b[i]) || !std::isfinite(m[i][0]) || !std::isfinite(m[i][1]) || !std::isfinite(m[i][2]))
            return Block::Overflow;
    const float tolerance = kPivotTolerance * scale;
    for (int c = 0; c < 3; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 3; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                pivot = r;
        if (!(std::fabs(m[pivot][c]) >= tolerance) || !(tolerance > 0.0f) || !std::isfinite(m[pivot][c]))
            return Block::Singular;
        if (pivot != c) {
            for (int k = 0; k < 3; ++k)
                std::swap(m[c][k], m[pivot][k]);
            std::swap(b[c], b[pivot]);
        }
        for (int r = c + 1; r < 3; ++r) {
            const float f = m[r][c] / m[c][c];
            for (int k = c; k < 3; ++k)
                m[r][k] -= f * m[c][k];
            b[r] -= f * b[c];
        }
    }
    for (int r = 2; r >= 0; --r) {
        float v = b[r];
        for (int k = r + 1; k < 3; ++k)
            v -= m[r][k] * x[k];
        x[r] = v / m[r][r];
    }
    return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]) ? Block::Solved : Block::Overflow;
}

Block SolveJoint(int32_t k, float* const* rows, const float* rhs, float* solution, const float* pivotScale)
{
    float m[3][3];
    float b[3];
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        std::memcpy(m[i], rows[3 * k + i], sizeof m[i]);
        b[i] = rhs[3 * k + i];
        largest = std::fmax(largest, std::fabs(m[i][i]));
    }
    return SolveBlock(m, b, solution + 3 * k, pivotScale ? pivotScale[k] : largest);
}
} // namespace

int vePhysics_SolveBanded(int32_t n, float* const* rows, const float* rhs, float* solution, const float* pivotScale)
{
    if (n < 0 || n % 3 != 0 || (n > 0 && (!rows || !rhs || !solution)))
        return 0;
    for (int32_t k = 0; k < n / 3; ++k)
        if (SolveJoint(k, rows, rhs, solution, pivotScale) != Block::Solved)
            return 0;
    return 1;
}

int vePhysics_Solve(vePhysAssembly* a)
{
    if (!a || a->rowCount != 3 * a->linkCount)
        return 0;
    if (a->rowCount == 0)
        return 1;
    const int current = a->currentState & 1;
    // A joint whose system is past what floats hold (a body a force threw
    // far beyond the world, or set moving at such a speed) stops the body of
    // the two that is farther out at its creation pose, where the joint
    // began, and the joints are built again. A body at rest there cannot
    // overflow a joint, so this ends within a pass per body.
    bool singular = false;
    for (int32_t pass = 0; pass <= a->bodyCount; ++pass) {
        Build(a, current);
        singular = false;
        bool overflow = false;
        for (int32_t j = 0; j < a->linkCount; ++j) {
            const Block result = SolveJoint(j, a->rows, a->rhs, a->solution, a->pivotScale);
            if (result == Block::Singular)
                singular = true;
            if (result != Block::Overflow)
                continue;
            overflow = true;
            vePhysLink* l = a->links[j];
            vePhysBody* far = l->body1;
            if (l->type == vePhysLink_Bodies &&
                Reach(l->body2, l->body2->states[current], l->offset2) > Reach(l->body1, l->body1->states[current], l->offset1))
                far = l->body2;
            phys::StopBody(far, far->states[current], nullptr);
            a->solution[3 * j] = a->solution[3 * j + 1] = a->solution[3 * j + 2] = 0.0f;
        }
        if (!overflow)
            break;
    }
    if (singular) {
        VE_ERROR(kSource, " solve: a joint's system is singular");
        return 0;
    }
    for (int32_t j = 0; j < a->linkCount; ++j) {
        vePhysLink* l = a->links[j];
        const veVec3 f {a->solution[3 * j], a->solution[3 * j + 1], a->solution[3 * j + 2]};
        vePhysState& s1 = l->body1->states[current];
        AddForce(s1, phys::SubV(l->anchor1, phys::AddV(l->body1->reference, s1.position)), f, 1.0f);
        if (l->type == vePhysLink_Bodies) {
            vePhysState& s2 = l->body2->states[current];
            AddForce(s2, phys::SubV(l->anchor2, phys::AddV(l->body2->reference, s2.position)), f, -1.0f);
        }
    }
    return 1;
}
