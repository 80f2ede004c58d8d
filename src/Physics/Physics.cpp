// Bodies, joints and assemblies: creation, the step with its integrator,
// and the accessors the game uses.
#include "Physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Physics/PhysicsMath.h"

namespace {
constexpr const char* kSource = "Physics\\physics";
// The box inertia's 1/12, as the float the simulation has always used.
constexpr float kTwelfth = 0.083333336f;
constexpr float kQuatMinLength = 0.00001f;
// Below this share of the inertia's determinant, the implicit spin update's
// matrix is taken as singular.
constexpr double kSpinMinDeterminant = 0.25;

bool Finite3(const float v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

float Damping(float d)
{
    return std::isfinite(d) ? std::clamp(d, 0.0f, 1.0f) : 0.0f;
}

vePhysState RestState()
{
    vePhysState s {};
    s.rotation = phys::Identity();
    veQuat_SetIdentity(&s.orientation);
    return s;
}

bool ValidState(int32_t state)
{
    return state == 0 || state == 1;
}

template <typename T>
bool Grow(T*** array, int32_t count, int32_t* capacity)
{
    if (count < *capacity)
        return true;
    const int32_t grown = *capacity ? *capacity * 2 : 8;
    if (grown <= *capacity)
        return false;
    T** bigger = static_cast<T**>(veHeap_Realloc(*array, sizeof(T*) * static_cast<size_t>(grown)));
    if (!bigger)
        return false;
    *array = bigger;
    *capacity = grown;
    return true;
}

void FreeSolverArrays(vePhysAssembly* a)
{
    if (a->rows)
        veHeap_Free(a->rows[0]);
    veHeap_Free(a->rows);
    veHeap_Free(a->rhs);
    veHeap_Free(a->solution);
    veHeap_Free(a->pivotScale);
    a->rows = nullptr;
    a->rhs = nullptr;
    a->solution = nullptr;
    a->pivotScale = nullptr;
    a->rowCount = 0;
}

// Three floats per row: each row keeps only the columns of its own joint.
bool AllocateSolverArrays(vePhysAssembly* a)
{
    const size_t rows = static_cast<size_t>(a->linkCount) * 3;
    if (rows == 0)
        return true;
    a->rows = static_cast<float**>(veHeap_AllocateClear(sizeof(float*) * rows));
    float* storage = static_cast<float*>(veHeap_AllocateClear(sizeof(float) * 3 * rows));
    a->rhs = static_cast<float*>(veHeap_AllocateClear(sizeof(float) * rows));
    a->solution = static_cast<float*>(veHeap_AllocateClear(sizeof(float) * rows));
    a->pivotScale = static_cast<float*>(veHeap_AllocateClear(sizeof(float) * static_cast<size_t>(a->linkCount)));
    if (!a->rows || !storage || !a->rhs || !a->solution || !a->pivotScale) {
        veHeap_Free(storage);
        if (a->rows)
            a->rows[0] = nullptr;
        FreeSolverArrays(a);
        return false;
    }
    for (size_t i = 0; i < rows; ++i)
        a->rows[i] = storage + 3 * i;
    a->rowCount = static_cast<int32_t>(rows);
    return true;
}

// Gravity, damping and the forces that act in sub-step k, in the block the
// sub-step reads. The block's force and torque hold a force applied before
// the step until the first sub-step has used it.
void PrepareForces(vePhysBody* b, vePhysState& s, int subStep)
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

double Determinant(const double m[3][3])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The body-frame spin after s under the body-axis torque T: the implicit
// midpoint rule on I dw/dt = T - w x (I w), m = (w0 + w1) / 2, after one
// Newton step from w1 = w0:
//   w1 = w0 + s M^-1 (T - w0 x I w0),  M = I + s/2 ([w0]x I - [I w0]x).
// For a box that is Kahan's discretisation of Euler's equations: without
// torque it keeps a near copy of the rotational energy and of the length of
// the angular momentum for good, where the explicit update of the gyroscopic
// term adds energy every sub-step until the body spins up to infinity.
// Should M come near singular (a brick meets that only when it turns by
// about three radians in one sub-step), the gyroscopic term is left out of
// the sub-step: that keeps the energy the torque gives.
veVec3 SpinAfter(const vePhysBody* b, const veVec3& spin, const veVec3& torque, float s)
{
    const veVec3 plain = phys::AddV(spin, phys::ScaleV(phys::Mul(b->inverseInertia, torque), s));
    if (spin.x == 0.0f && spin.y == 0.0f && spin.z == 0.0f)
        return plain;
    double inertia[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inertia[r][c] = b->inertia.m[r][c];
    const double w[3] = {spin.x, spin.y, spin.z};
    double iw[3];
    for (int r = 0; r < 3; ++r)
        iw[r] = inertia[r][0] * w[0] + inertia[r][1] * w[1] + inertia[r][2] * w[2];
    const double wx[3][3] = {{0, -w[2], w[1]}, {w[2], 0, -w[0]}, {-w[1], w[0], 0}};
    const double iwx[3][3] = {{0, -iw[2], iw[1]}, {iw[2], 0, -iw[0]}, {-iw[1], iw[0], 0}};
    double m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const double wxi = wx[r][0] * inertia[0][c] + wx[r][1] * inertia[1][c] + wx[r][2] * inertia[2][c];
            m[r][c] = inertia[r][c] + 0.5 * s * (wxi - iwx[r][c]);
        }
    const double det = Determinant(m);
    if (!std::isfinite(det) || !(det >= kSpinMinDeterminant * Determinant(inertia)))
        return plain;
    // w0 x I w0 = [w0]x I w0.
    const double gyro[3] = {w[1] * iw[2] - w[2] * iw[1], w[2] * iw[0] - w[0] * iw[2], w[0] * iw[1] - w[1] * iw[0]};
    double rhs[3];
    rhs[0] = s * (double(torque.x) - gyro[0]);
    rhs[1] = s * (double(torque.y) - gyro[1]);
    rhs[2] = s * (double(torque.z) - gyro[2]);
    // Cramer's rule: column c of M replaced by the right-hand side.
    double d[3];
    for (int c = 0; c < 3; ++c) {
        double mc[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                mc[r][k] = k == c ? rhs[r] : m[r][k];
        d[c] = Determinant(mc) / det;
    }
    const veVec3 out {static_cast<float>(w[0] + d[0]), static_cast<float>(w[1] + d[1]),
                      static_cast<float>(w[2] + d[2])};
    return out;
}

// q turned by the world-axis rotation vector v: exp(v / 2) q. Below half a
// radian cos(a/2) and sin(a/2)/a come from their series to a^6 (the next
// terms are under 1e-9).
veQuat Turned(const veQuat& q, const veVec3& v)
{
    const double a2 = double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z;
    double c, k;
    if (a2 < 0.25) {
        c = 1.0 - a2 / 8.0 * (1.0 - a2 / 48.0 * (1.0 - a2 / 120.0));
        k = 0.5 * (1.0 - a2 / 24.0 * (1.0 - a2 / 80.0 * (1.0 - a2 / 168.0)));
    } else {
        const double angle = std::sqrt(a2);
        c = std::cos(0.5 * angle);
        k = std::sin(0.5 * angle) / angle;
    }
    const veQuat turn {static_cast<float>(c), static_cast<float>(k * v.x), static_cast<float>(k * v.y),
                       static_cast<float>(k * v.z)};
    veQuat out;
    veQuat_Multiply(&turn, &q, &out);
    return out;
}

// A free body moves under constant acceleration over the sub-step and turns
// by the sub-step's mean spin, so that the turn and the spin update agree and
// its world angular momentum stays. A body a joint holds moves and turns by
// its velocities at the end of the sub-step (semi-implicit Euler): the joint
// solver sets those velocities, and moving by them keeps a swing from
// gaining energy, where the constant-acceleration update adds some at every
// sub-step of a turn.
void Integrate(const vePhysBody* b, const vePhysState& a, vePhysState& out, float s)
{
    const veVec3 accel = phys::ScaleV(a.force, b->inverseMass);
    out.velocity = phys::AddV(a.velocity, phys::ScaleV(accel, s));
    const veVec3 w = a.angularVelocity;
    const veVec3 torque = phys::MulTransposed(a.rotation, a.torque);
    out.angularVelocity = SpinAfter(b, w, torque, s);

    veVec3 turn;
    if (b->jointed) {
        out.position = phys::AddV(a.position, phys::ScaleV(out.velocity, s));
        turn = out.angularVelocity;
    } else {
        out.position =
            phys::AddV(phys::AddV(a.position, phys::ScaleV(a.velocity, s)), phys::ScaleV(accel, 0.5f * s * s));
        turn = phys::ScaleV(phys::AddV(w, out.angularVelocity), 0.5f);
    }
    veQuat q = Turned(a.orientation, phys::ScaleV(phys::Mul(a.rotation, turn), s));
    const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (length >= kQuatMinLength) {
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

bool FiniteState(const vePhysState& st)
{
    const float* f[] = {&st.position.x, &st.velocity.x, &st.angularVelocity.x};
    for (const float* v : f)
        if (!Finite3(v))
            return false;
    const veQuat& q = st.orientation;
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}
} // namespace

void phys::StopBody(vePhysBody* b, vePhysState& state, const vePhysState* pose)
{
    if (!b->stopped)
        VE_ERROR(kSource, " step: a body's motion is past what floats hold; it is stopped");
    b->stopped = 1;
    const veVec3 externalForce = state.externalForce, externalTorque = state.externalTorque;
    state = pose ? *pose : RestState();
    state.externalForce = externalForce;
    state.externalTorque = externalTorque;
    veVec3_Clear(&state.velocity);
    veVec3_Clear(&state.angularVelocity);
    veVec3_Clear(&state.force);
    veVec3_Clear(&state.torque);
}

// ---- Creation and disposal ----

vePhysBody* vePhysics_NewBody(const float position[3], float mass, int32_t gravity, int32_t externalForces,
                              float linearDamping, float angularDamping, const float boxMin[3], const float boxMax[3])
{
    if (!position || !boxMin || !boxMax || !Finite3(position) || !Finite3(boxMin) || !Finite3(boxMax) ||
        !(mass > 0.0f) || !std::isfinite(mass)) {
        VE_ERROR(kSource, " body: mass, position or box not usable");
        return nullptr;
    }
    const float a = std::fabs(boxMax[0] - boxMin[0]) * kPhysScale;
    const float b = std::fabs(boxMax[1] - boxMin[1]) * kPhysScale;
    const float c = std::fabs(boxMax[2] - boxMin[2]) * kPhysScale;
    const float ia = mass * (b * b + c * c) * kTwelfth;
    const float ib = mass * (a * a + c * c) * kTwelfth;
    const float ic = mass * (a * a + b * b) * kTwelfth;
    if (!(ia > 0.0f && ib > 0.0f && ic > 0.0f) || !std::isfinite(ia) || !std::isfinite(ib) || !std::isfinite(ic)) {
        VE_ERROR(kSource, " body: a box without extent on two axes has no inertia");
        return nullptr;
    }
    vePhysBody* body = static_cast<vePhysBody*>(veHeap_AllocateClear(sizeof(vePhysBody)));
    if (!body) {
        VE_ERROR(kSource, " body: out of memory");
        return nullptr;
    }
    body->mass = mass;
    body->inverseMass = 1.0f / mass;
    body->reference = veVec3 {position[0] * kPhysScale, position[1] * kPhysScale, position[2] * kPhysScale};
    body->inertia = phys::Diagonal(ia, ib, ic);
    body->inverseInertia = phys::Diagonal(1.0f / ia, 1.0f / ib, 1.0f / ic);
    body->gravity = gravity;
    body->externalForces = externalForces;
    body->linearDamping = Damping(linearDamping);
    body->angularDamping = Damping(angularDamping);
    body->currentState = 0;
    body->states[0] = body->states[1] = RestState();
    body->scale = kPhysScale;
    return body;
}

vePhysLink* vePhysics_NewLink(int32_t type, const float anchor[3], float rigidity, vePhysBody* body1,
                              vePhysBody* body2)
{
    const bool bodiesOk = (type == vePhysLink_World && body1) ||
                          (type == vePhysLink_Bodies && body1 && body2 && body1 != body2);
    if (!bodiesOk || !anchor || !Finite3(anchor) || !(rigidity > 0.0f) || !std::isfinite(rigidity)) {
        VE_ERROR(kSource, " joint: type, bodies, anchor or rigidity not usable");
        return nullptr;
    }
    vePhysLink* link = static_cast<vePhysLink*>(veHeap_AllocateClear(sizeof(vePhysLink)));
    if (!link) {
        VE_ERROR(kSource, " joint: out of memory");
        return nullptr;
    }
    const veVec3 point {anchor[0] * kPhysScale, anchor[1] * kPhysScale, anchor[2] * kPhysScale};
    // Offsets are kept in body axes; at level start the bodies are not
    // turned, so these are the world-axis offsets too.
    auto offsetOf = [&point](const vePhysBody* b) {
        const vePhysState& s = b->states[b->currentState & 1];
        return phys::MulTransposed(s.rotation, phys::SubV(point, phys::AddV(b->reference, s.position)));
    };
    link->type = type;
    link->body1 = body1;
    link->body2 = type == vePhysLink_Bodies ? body2 : nullptr;
    link->offset1 = offsetOf(body1);
    link->offset2 = type == vePhysLink_Bodies ? offsetOf(body2) : point;
    link->timeConstant = 4.0f * rigidity;
    return link;
}

vePhysAssembly* vePhysics_NewAssembly(void)
{
    vePhysAssembly* a = static_cast<vePhysAssembly*>(veHeap_AllocateClear(sizeof(vePhysAssembly)));
    if (!a) {
        VE_ERROR(kSource, " assembly: out of memory");
        return nullptr;
    }
    a->toggle = 1;
    return a;
}

int vePhysics_AttachBody(vePhysAssembly* a, vePhysBody* body)
{
    if (!a || !body) {
        VE_ERROR(kSource, " attach body: no assembly or body");
        return 0;
    }
    for (int32_t i = 0; i < a->bodyCount; ++i) {
        if (a->bodies[i] == body) {
            VE_ERROR(kSource, " attach body: the body is attached already");
            return 0;
        }
    }
    if (!Grow(&a->bodies, a->bodyCount, &a->bodyCapacity)) {
        VE_ERROR(kSource, " attach body: out of memory");
        return 0;
    }
    a->bodies[a->bodyCount++] = body;
    return 1;
}

int vePhysics_AttachLink(vePhysAssembly* a, vePhysLink* link)
{
    if (!a || !link) {
        VE_ERROR(kSource, " attach joint: no assembly or joint");
        return 0;
    }
    if (!Grow(&a->links, a->linkCount, &a->linkCapacity)) {
        VE_ERROR(kSource, " attach joint: out of memory");
        return 0;
    }
    a->links[a->linkCount++] = link;
    FreeSolverArrays(a);
    for (int32_t i = 0; i < a->linkCount; ++i) {
        if (a->links[i]->type != vePhysLink_World && a->links[i]->type != vePhysLink_Bodies) {
            VE_ERROR(kSource, " attach joint: a joint of unknown type");
            return 0;
        }
    }
    if (!AllocateSolverArrays(a)) {
        VE_ERROR(kSource, " attach joint: out of memory for the solver");
        return 0;
    }
    return 1;
}

int vePhysics_DisposeAssembly(vePhysAssembly** assembly)
{
    if (!assembly || !*assembly)
        return 1;
    vePhysAssembly* a = *assembly;
    FreeSolverArrays(a);
    veHeap_Free(a->bodies);
    veHeap_Free(a->links);
    veHeap_Free(a);
    *assembly = nullptr;
    return 1;
}

void vePhysics_DisposeBody(vePhysBody** body)
{
    if (!body)
        return;
    veHeap_Free(*body);
    *body = nullptr;
}

void vePhysics_DisposeLink(vePhysLink** link)
{
    if (!link)
        return;
    veHeap_Free(*link);
    *link = nullptr;
}

// ---- Stepping ----

int vePhysics_StepAssembly(vePhysAssembly* a, float dt)
{
    if (!a) {
        VE_ERROR(kSource, " step: no assembly");
        return 0;
    }
    const float h = std::isfinite(dt) && dt > 0.0f ? std::min(dt, kPhysMaxStep) : 0.0f;
    // A whole number of sub-steps: adding up float sub-steps until h would
    // sometimes run one more and the simulation would outrun the clock.
    const int subSteps = h > 0.0f ? (a->linkCount > 0 ? kPhysSubStepsWithJoints : 1) : 0;
    const float s = subSteps ? h / static_cast<float>(subSteps) : 0.0f;

    // The external forces of the step's first block act in every sub-step,
    // so both blocks carry them for the length of the step.
    for (int32_t i = 0; i < a->bodyCount; ++i) {
        vePhysBody* b = a->bodies[i];
        const vePhysState& from = b->states[a->currentState & 1];
        vePhysState& other = b->states[(a->currentState + 1) & 1];
        other.externalForce = from.externalForce;
        other.externalTorque = from.externalTorque;
    }
    for (int32_t i = 0; i < a->bodyCount; ++i)
        a->bodies[i]->jointed = 0;
    for (int32_t j = 0; j < a->linkCount; ++j) {
        a->links[j]->body1->jointed = 1;
        if (a->links[j]->body2)
            a->links[j]->body2->jointed = 1;
    }
    int result = 1;
    for (int k = 0; k < subSteps && result; ++k) {
        const int current = a->currentState & 1;
        for (int32_t i = 0; i < a->bodyCount; ++i)
            PrepareForces(a->bodies[i], a->bodies[i]->states[current], k);
        if (a->rowCount > 0 && !vePhysics_Solve(a)) {
            VE_ERROR(kSource, " step: the joint solve failed");
            result = 0;
            break;
        }
        for (int32_t i = 0; i < a->bodyCount; ++i) {
            vePhysBody* b = a->bodies[i];
            const vePhysState& from = b->states[current];
            vePhysState& to = b->states[current ^ 1];
            Integrate(b, from, to, s);
            // A force too large for floats must not carry infinities into
            // the model's transform or the next joint solve.
            if (!FiniteState(to))
                phys::StopBody(b, to, FiniteState(from) ? &from : nullptr);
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

int vePhysics_ReadBodyTransform(const vePhysBody* body, int32_t state, veXform* out)
{
    if (!body || !out || !ValidState(state))
        return 0;
    const vePhysState& s = body->states[state];
    *out = phys::ToXform(s.rotation, phys::ScaleV(s.position, kPhysWorldScale));
    const veXform& t = *out;
    for (float v : {t.AX, t.AY, t.AZ, t.BX, t.BY, t.BZ, t.CX, t.CY, t.CZ, t.TX, t.TY, t.TZ})
        if (!std::isfinite(v)) {
            // A state a caller set out of range: the model stays at its
            // creation pose rather than vanishing into infinities.
            *out = phys::ToXform(phys::Identity(), veVec3 {0, 0, 0});
            return 0;
        }
    return 1;
}

int vePhysics_ApplyForce(vePhysBody* body, int32_t state, const float force[3], const float offset[3],
                         int32_t persistent)
{
    if (!body || !force || !offset || !ValidState(state) || !Finite3(force) || !Finite3(offset))
        return 0;
    vePhysState& s = body->states[state];
    const veVec3 f {force[0], force[1], force[2]};
    const veVec3 torque = phys::CrossV(veVec3 {offset[0], offset[1], offset[2]}, f);
    veVec3& toForce = persistent ? s.externalForce : s.force;
    veVec3& toTorque = persistent ? s.externalTorque : s.torque;
    toForce = phys::AddV(toForce, f);
    toTorque = phys::AddV(toTorque, torque);
    return 1;
}

// ---- Accessors ----

int32_t vePhysics_GetGravity(const vePhysBody* b)
{
    return b ? b->gravity : 0;
}

void vePhysics_SetGravity(vePhysBody* b, int32_t gravity)
{
    if (b)
        b->gravity = gravity;
}

int32_t vePhysics_GetCurrentState(const vePhysBody* b)
{
    return b ? b->currentState : 0;
}

float vePhysics_GetInverseMass(const vePhysBody* b)
{
    return b ? b->inverseMass : 0.0f;
}

void vePhysics_GetInertia(const vePhysBody* b, vePhysMat3* out)
{
    if (b && out)
        *out = b->inertia;
}

float vePhysics_GetScale(const vePhysBody* b)
{
    return b ? b->scale : 0.0f;
}

void vePhysics_GetWorldPosition(const vePhysBody* b, int32_t state, int32_t worldUnits, veVec3* out)
{
    if (!b || !out || !ValidState(state))
        return;
    const veVec3 p = phys::AddV(b->reference, b->states[state].position);
    *out = worldUnits ? phys::ScaleV(p, kPhysWorldScale) : p;
}

void vePhysics_GetLinearVelocity(const vePhysBody* b, int32_t state, veVec3* out)
{
    if (b && out && ValidState(state))
        *out = b->states[state].velocity;
}

void vePhysics_SetLinearVelocity(vePhysBody* b, int32_t state, const veVec3* velocity)
{
    if (b && velocity && ValidState(state))
        b->states[state].velocity = *velocity;
}

void vePhysics_GetAngularVelocity(const vePhysBody* b, int32_t state, veVec3* out)
{
    if (b && out && ValidState(state))
        *out = b->states[state].angularVelocity;
}

void vePhysics_GetState(const vePhysBody* b, int32_t state, veXform* out)
{
    if (b && out && ValidState(state))
        *out = phys::ToXform(b->states[state].rotation, b->states[state].position);
}

void vePhysics_SetState(vePhysBody* b, int32_t state, const veXform* transform)
{
    if (!b || !transform || !ValidState(state))
        return;
    vePhysState& s = b->states[state];
    s.rotation = phys::FromXform(*transform);
    s.position = veVec3 {transform->TX, transform->TY, transform->TZ};
    veQuat_FromMatrix(transform, &s.orientation);
}

vePhysBody* vePhysics_GetLinkBody(const vePhysLink* l, int which)
{
    if (!l)
        return nullptr;
    return which == 1 ? l->body1 : which == 2 ? l->body2 : nullptr;
}

void vePhysics_GetLinkAnchors(const vePhysLink* l, veVec3* anchor1, veVec3* anchor2)
{
    if (!l)
        return;
    if (anchor1)
        *anchor1 = l->anchor1;
    if (anchor2)
        *anchor2 = l->anchor2;
}
