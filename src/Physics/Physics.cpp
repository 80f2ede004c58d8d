// Bodies, joints and assemblies: creation, the step with its integrator,
// and the accessors the game uses.
#include "Physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Physics/PhysicsMath.h"

namespace {
constexpr const char* kSource = "Physics\\physics";
// The box inertia's 1/12, as the float the simulation has always used.
constexpr float kTwelfth = 0.083333336f;
constexpr float kQuatMinLength = 0.00001f;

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

struct Vec3d {
    double x, y, z;
};

Vec3d ToD(const veVec3& v) { return Vec3d {v.x, v.y, v.z}; }
Vec3d AddD(const Vec3d& a, const Vec3d& b) { return Vec3d {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3d ScaleD(const Vec3d& a, double k) { return Vec3d {a.x * k, a.y * k, a.z * k}; }
Vec3d CrossD(const Vec3d& a, const Vec3d& b)
{
    return Vec3d {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3d MulD(const double m[3][3], const Vec3d& v)
{
    return Vec3d {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                  m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}
bool FiniteD(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// x with m x = r by Cramer's rule; false when m is singular.
bool Solve3(const double m[3][3], const Vec3d& r, Vec3d* x)
{
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (!std::isfinite(det) || det == 0.0)
        return false;
    const double inv = 1.0 / det;
    const double i[3][3] = {
        {c00 * inv, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv, (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv},
        {c01 * inv, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv},
        {c02 * inv, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv, (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv},
    };
    *x = MulD(i, r);
    return FiniteD(*x);
}

constexpr int kSpinIterations = 8;
constexpr double kSpinTolerance = 1e-12;

// The body-frame angular velocity after s under the body-axis torque, by the
// implicit midpoint rule on I dw/dt = T - w x (I w). With no torque it keeps
// the rotational energy and the length of the angular momentum, where the
// explicit update of the gyroscopic term adds energy every sub-step until
// the body spins up to infinity. Newton's method on
// g(w1) = I (w1 - w0) - s (T - m x (I m)), m = (w0 + w1) / 2, converges in two
// or three iterations at the spin rates a game reaches; the rest of the
// iterations only run for a body spinning so fast that a sub-step turns it
// by about a radian. Should the iteration not settle, the gyroscopic term
// is left out of this sub-step: that keeps the energy the torque gives.
veVec3 SpinAfter(const vePhysBody* b, const veVec3& spin, const veVec3& bodyTorque, float s)
{
    double inertia[3][3], inverse[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            inertia[r][c] = b->inertia.m[r][c];
            inverse[r][c] = b->inverseInertia.m[r][c];
        }
    const double h = s;
    const Vec3d w0 = ToD(spin), torque = ToD(bodyTorque);
    const Vec3d plain = AddD(w0, MulD(inverse, ScaleD(torque, h)));
    Vec3d w1 = plain;
    for (int it = 0; it < kSpinIterations; ++it) {
        const Vec3d m = ScaleD(AddD(w0, w1), 0.5);
        const Vec3d im = MulD(inertia, m);
        const Vec3d dw = AddD(w1, ScaleD(w0, -1.0));
        const Vec3d idw = MulD(inertia, dw);
        const Vec3d gyro = CrossD(m, im);
        const Vec3d g {idw.x - h * (torque.x - gyro.x), idw.y - h * (torque.y - gyro.y),
                       idw.z - h * (torque.z - gyro.z)};
        // d(m x I m)/dm = [m]x I - [I m]x, and dm/dw1 = 1/2.
        const double mx[3][3] = {{0, -m.z, m.y}, {m.z, 0, -m.x}, {-m.y, m.x, 0}};
        const double imx[3][3] = {{0, -im.z, im.y}, {im.z, 0, -im.x}, {-im.y, im.x, 0}};
        double jacobian[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double mi = 0;
                for (int k = 0; k < 3; ++k)
                    mi += mx[r][k] * inertia[k][c];
                jacobian[r][c] = inertia[r][c] + 0.5 * h * (mi - imx[r][c]);
            }
        Vec3d step;
        if (!Solve3(jacobian, ScaleD(g, -1.0), &step))
            break;
        w1 = AddD(w1, step);
        const double size = step.x * step.x + step.y * step.y + step.z * step.z;
        const double scale = w1.x * w1.x + w1.y * w1.y + w1.z * w1.z;
        if (size <= kSpinTolerance * scale) {
            return veVec3 {static_cast<float>(w1.x), static_cast<float>(w1.y), static_cast<float>(w1.z)};
        }
    }
    return veVec3 {static_cast<float>(plain.x), static_cast<float>(plain.y), static_cast<float>(plain.z)};
}

// q turned by the world-axis rotation vector v: exp(v / 2) q.
veQuat Turned(const veQuat& q, const veVec3& v)
{
    const double angle = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    double c = 1.0, k = 0.5;
    if (angle > 1e-12) {
        c = std::cos(0.5 * angle);
        k = std::sin(0.5 * angle) / angle;
    }
    const veQuat turn {static_cast<float>(c), static_cast<float>(k * v.x), static_cast<float>(k * v.y),
                       static_cast<float>(k * v.z)};
    veQuat out;
    veQuat_Multiply(&turn, &q, &out);
    return out;
}

void Integrate(const vePhysBody* b, const vePhysState& a, vePhysState& out, float s, bool jointed)
{
    const veVec3 accel = phys::ScaleV(a.force, b->inverseMass);
    out.velocity = phys::AddV(a.velocity, phys::ScaleV(accel, s));
    out.position = phys::AddV(phys::AddV(a.position, phys::ScaleV(a.velocity, s)), phys::ScaleV(accel, 0.5f * s * s));

    const veVec3 w = a.angularVelocity;
    const veVec3 torque = phys::MulTransposed(a.rotation, a.torque);
    if (jointed) {
        // The joint solver foresees the anchors' acceleration with this
        // explicit gyroscopic term; the joints hold only while both agree.
        const veVec3 gyro = phys::CrossV(w, phys::Mul(b->inertia, w));
        out.angularVelocity = phys::AddV(w, phys::ScaleV(phys::Mul(b->inverseInertia, phys::SubV(torque, gyro)), s));
    } else {
        out.angularVelocity = SpinAfter(b, w, torque, s);
    }

    veQuat q;
    if (jointed) {
        const veVec3 ws = phys::ScaleV(phys::Mul(a.rotation, w), s);
        const veQuat spin {0.0f, ws.x, ws.y, ws.z};
        veQuat dq;
        veQuat_Multiply(&spin, &a.orientation, &dq);
        q = veQuat {a.orientation.w + 0.5f * dq.w, a.orientation.x + 0.5f * dq.x, a.orientation.y + 0.5f * dq.y,
                    a.orientation.z + 0.5f * dq.z};
    } else {
        // A free body turns by the sub-step's mean spin, so that the turn
        // and the spin update agree and its world angular momentum stays.
        const veVec3 mean = phys::ScaleV(phys::AddV(w, out.angularVelocity), 0.5f);
        q = Turned(a.orientation, phys::ScaleV(phys::Mul(a.rotation, mean), s));
    }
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
    // Which bodies a joint holds, once per step (kept between steps so that
    // a step allocates nothing once the assembly has been stepped).
    static thread_local std::vector<uint8_t> jointed;
    jointed.assign(static_cast<size_t>(a->bodyCount), 0);
    for (int32_t j = 0; j < a->linkCount; ++j)
        for (int32_t i = 0; i < a->bodyCount; ++i)
            if (a->bodies[i] == a->links[j]->body1 || a->bodies[i] == a->links[j]->body2)
                jointed[static_cast<size_t>(i)] = 1;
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
            Integrate(b, from, to, s, jointed[static_cast<size_t>(i)] != 0);
            // A force too large for floats must not carry infinities into
            // the model's transform or the next joint solve: the body stays
            // where it was, at rest.
            if (!FiniteState(to)) {
                VE_ERROR(kSource, " step: a body's motion is past what floats hold; it is stopped where it was");
                const veVec3 externalForce = to.externalForce, externalTorque = to.externalTorque;
                to = FiniteState(from) ? from : RestState();
                to.externalForce = externalForce;
                to.externalTorque = externalTorque;
                veVec3_Clear(&to.velocity);
                veVec3_Clear(&to.angularVelocity);
                veVec3_Clear(&to.force);
                veVec3_Clear(&to.torque);
            }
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
