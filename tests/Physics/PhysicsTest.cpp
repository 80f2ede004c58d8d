#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Base/Error.h"
#include "Physics/Physics.h"

namespace {
const float kCube[2][3] = {{-50, -50, -50}, {50, 50, 50}};

vePhysBody* Box(float x, float y, float z, float mass = 1.0f, int gravity = 1, int external = 1, float linear = 0,
                float angular = 0)
{
    const float position[3] = {x, y, z};
    return vePhysics_NewBody(position, mass, gravity, external, linear, angular, kCube[0], kCube[1]);
}

vePhysLink* Pin(vePhysBody* body, float x, float y, float z, float rigidity = 0.01f)
{
    const float anchor[3] = {x, y, z};
    return vePhysics_NewLink(vePhysLink_World, anchor, rigidity, body, nullptr);
}

vePhysLink* Join(vePhysBody* a, vePhysBody* b, float x, float y, float z, float rigidity = 0.01f)
{
    const float anchor[3] = {x, y, z};
    return vePhysics_NewLink(vePhysLink_Bodies, anchor, rigidity, a, b);
}

// Owns what a test makes and frees it at the end.
struct Scene {
    vePhysAssembly* assembly = vePhysics_NewAssembly();
    std::vector<vePhysBody*> bodies;
    std::vector<vePhysLink*> links;
    vePhysBody* Add(vePhysBody* b)
    {
        EXPECT_NE(b, nullptr);
        EXPECT_EQ(vePhysics_AttachBody(assembly, b), 1);
        bodies.push_back(b);
        return b;
    }
    vePhysLink* Add(vePhysLink* l)
    {
        EXPECT_NE(l, nullptr);
        EXPECT_EQ(vePhysics_AttachLink(assembly, l), 1);
        links.push_back(l);
        return l;
    }
    ~Scene()
    {
        vePhysics_DisposeAssembly(&assembly);
        for (vePhysBody*& b : bodies)
            vePhysics_DisposeBody(&b);
        for (vePhysLink*& l : links)
            vePhysics_DisposeLink(&l);
    }
    void Steps(int n, float dt = 0.02f)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(vePhysics_StepAssembly(assembly, dt), 1) << "step " << i;
    }
};

veVec3 Velocity(const vePhysBody* b)
{
    veVec3 v {};
    vePhysics_GetLinearVelocity(b, vePhysics_GetCurrentState(b), &v);
    return v;
}

veVec3 Position(const vePhysBody* b)
{
    veVec3 p {};
    vePhysics_GetWorldPosition(b, vePhysics_GetCurrentState(b), 0, &p);
    return p;
}

// Kinetic plus potential energy in simulation units.
double Energy(const Scene& s)
{
    double e = 0;
    for (const vePhysBody* b : s.bodies) {
        const vePhysState& st = b->states[b->currentState];
        const veVec3 v = st.velocity;
        const veVec3 w = st.angularVelocity;
        e += 0.5 * b->mass * (v.x * v.x + v.y * v.y + v.z * v.z);
        e += 0.5 * (b->inertia.m[0][0] * w.x * w.x + b->inertia.m[1][1] * w.y * w.y + b->inertia.m[2][2] * w.z * w.z);
        if (b->gravity)
            e += b->mass * kPhysGravity * (b->reference.y + st.position.y);
    }
    return e;
}
} // namespace

TEST(PhysicsBodyTest, OneStepOfFreeFallAndTheLongestStep)
{
    for (float dt : {0.03f, 0.1f}) {
        SCOPED_TRACE(dt);
        Scene s;
        vePhysBody* b = s.Add(Box(0, 500, 0));
        s.Steps(1, dt);
        EXPECT_NEAR(Velocity(b).y, -0.117f, 1e-6);
        veXform t {};
        ASSERT_EQ(vePhysics_ReadBodyTransform(b, vePhysics_GetCurrentState(b), &t), 1);
        EXPECT_NEAR(t.TY, -0.1755f, 1e-5);
        EXPECT_EQ(t.TX, 0.0f);
        EXPECT_EQ(t.AX, 1.0f);
        EXPECT_EQ(vePhysics_GetCurrentState(b), 1);
    }
}

TEST(PhysicsBodyTest, BoxInertiaAndCreationRefusals)
{
    const float position[3] = {0, 0, 0};
    const float lo[3] = {0, 0, 0}, hi[3] = {100, 200, 300};
    vePhysBody* b = vePhysics_NewBody(position, 2.0f, 1, 0, 0, 0, lo, hi);
    ASSERT_NE(b, nullptr);
    vePhysMat3 inertia {};
    vePhysics_GetInertia(b, &inertia);
    EXPECT_NEAR(inertia.m[0][0], 2.1667f, 1e-4);
    EXPECT_NEAR(inertia.m[1][1], 1.6667f, 1e-4);
    EXPECT_NEAR(inertia.m[2][2], 0.8333f, 1e-4);
    EXPECT_EQ(inertia.m[0][1], 0.0f);
    EXPECT_FLOAT_EQ(vePhysics_GetInverseMass(b), 0.5f);
    EXPECT_FLOAT_EQ(vePhysics_GetScale(b), 0.01f);

    // A flat plate still turns; a line or a point has no inertia to speak of.
    const float flat[3] = {100, 0, 300};
    const float line[3] = {0, 0, 300};
    const float anchor[3] = {0, 0, 0};
    EXPECT_EQ(vePhysics_NewBody(position, 0.0f, 1, 0, 0, 0, lo, hi), nullptr);
    EXPECT_EQ(vePhysics_NewBody(position, -1.0f, 1, 0, 0, 0, lo, hi), nullptr);
    EXPECT_EQ(vePhysics_NewBody(position, NAN, 1, 0, 0, 0, lo, hi), nullptr);
    vePhysBody* plate = vePhysics_NewBody(position, 1.0f, 1, 0, 0, 0, lo, flat);
    EXPECT_NE(plate, nullptr);
    vePhysics_DisposeBody(&plate);
    EXPECT_EQ(vePhysics_NewBody(position, 1.0f, 1, 0, 0, 0, lo, line), nullptr);
    EXPECT_EQ(vePhysics_NewBody(position, 1.0f, 1, 0, 0, 0, lo, lo), nullptr);
    EXPECT_EQ(vePhysics_NewLink(vePhysLink_Bodies, anchor, 0.5f, b, b), nullptr);
    EXPECT_EQ(vePhysics_NewLink(vePhysLink_Bodies, anchor, 0.5f, b, nullptr), nullptr);
    EXPECT_EQ(vePhysics_NewLink(vePhysLink_World, anchor, 0.5f, nullptr, nullptr), nullptr);
    EXPECT_EQ(vePhysics_NewLink(2, anchor, 0.5f, b, nullptr), nullptr);
    EXPECT_EQ(vePhysics_NewLink(vePhysLink_World, anchor, 0.0f, b, nullptr), nullptr);
    vePhysLink* l = vePhysics_NewLink(vePhysLink_World, anchor, 0.5f, b, nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_FLOAT_EQ(l->timeConstant, 2.0f);
    vePhysics_DisposeLink(&l);
    vePhysics_DisposeBody(&b);
    EXPECT_EQ(b, nullptr);
}

TEST(PhysicsBodyTest, DampingActsOncePerSubStepAndAJointMakesFive)
{
    struct Case {
        bool withJoint;
        float kept;
    } cases[] = {{false, 0.9f}, {true, 0.9f * 0.9f * 0.9f * 0.9f * 0.9f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withJoint);
        Scene s;
        vePhysBody* b = s.Add(Box(0, 0, 0, 1.0f, 0, 0, 0.1f));
        const veVec3 v {1, 0, 0};
        vePhysics_SetLinearVelocity(b, 0, &v);
        if (c.withJoint) {
            vePhysBody* far = s.Add(Box(10000, 0, 0, 1.0f, 0));
            s.Add(Pin(far, 10000, 0, 0));
        }
        s.Steps(1, 0.01f);
        EXPECT_NEAR(Velocity(b).x, c.kept, 1e-6);
    }
}

TEST(PhysicsBodyTest, AStepOfAnyLengthRunsItsSubStepsAndNoMore)
{
    // Adding float sub-steps of 0.005 up to 0.025 would run a sixth one.
    Scene s;
    vePhysBody* b = s.Add(Box(0, 0, 0));
    vePhysBody* far = s.Add(Box(10000, 0, 0, 1.0f, 0));
    s.Add(Pin(far, 10000, 0, 0));
    for (float dt : {0.025f, 0.017f, 0.029f}) {
        const float before = Velocity(b).y;
        s.Steps(1, dt);
        EXPECT_NEAR(Velocity(b).y - before, -kPhysGravity * dt, 1e-6) << dt;
    }
}

TEST(PhysicsBodyTest, ForcesActInTheSubStepsTheyAreMeantForAndStop)
{
    // Gravity off, a joint elsewhere so that every step has five sub-steps
    // of 0.004 s.
    struct Case {
        int persistent;
        int externalFlag;
        float firstStep;   // the velocity the force gives in its step
    } cases[] = {
        {0, 0, 2.0f * 0.004f},   // one sub-step
        {0, 1, 2.0f * 0.004f},
        {1, 1, 2.0f * 0.02f},    // every sub-step
        {1, 0, 0.0f},            // the body takes no external forces
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "persistent " << c.persistent << " flag " << c.externalFlag);
        Scene s;
        vePhysBody* b = s.Add(Box(0, 0, 0, 1.0f, 0, c.externalFlag));
        vePhysBody* far = s.Add(Box(10000, 0, 0, 1.0f, 0));
        s.Add(Pin(far, 10000, 0, 0));
        const float force[3] = {2, 0, 0};
        const float centre[3] = {0, 0, 0};
        ASSERT_EQ(vePhysics_ApplyForce(b, vePhysics_GetCurrentState(b), force, centre, c.persistent), 1);
        s.Steps(1, 0.02f);
        EXPECT_NEAR(Velocity(b).x, c.firstStep, 1e-6);
        s.Steps(3, 0.02f);
        EXPECT_NEAR(Velocity(b).x, c.firstStep, 1e-6) << "the force stopped after its step";
    }
}

TEST(PhysicsBodyTest, AnOffCentreForceTurnsTheBodyAndItsQuaternionStaysUnit)
{
    Scene s;
    vePhysBody* b = s.Add(Box(0, 0, 0, 1.0f, 0, 1));
    const float force[3] = {0, 0, 40};
    const float offset[3] = {0.5f, 0, 0};
    ASSERT_EQ(vePhysics_ApplyForce(b, 0, force, offset, 1), 1);
    s.Steps(1, 0.03f);
    veVec3 w {};
    vePhysics_GetAngularVelocity(b, vePhysics_GetCurrentState(b), &w);
    EXPECT_LT(w.y, -1.0f) << "offset x force = (0, -20, 0) turns about -y";
    for (int i = 0; i < 500; ++i) {
        s.Steps(1, 0.03f);
        const vePhysState& st = b->states[b->currentState];
        const veQuat& q = st.orientation;
        ASSERT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 2e-6);
        veXform r {};
        veQuat_ToMatrix(&q, &r);
        ASSERT_FLOAT_EQ(st.rotation.m[0][2], r.AZ);
        ASSERT_FLOAT_EQ(st.rotation.m[2][0], r.CX);
    }
    EXPECT_GT(std::fabs(b->states[b->currentState].rotation.m[0][2]), 0.1f) << "it did turn";
}

TEST(PhysicsBodyTest, BodiesFallAndComeToRestOnAFloor)
{
    // The floor the game puts under a physics object: a body that went
    // through it is put back and its velocity turned round at half speed.
    Scene s;
    vePhysBody* b = s.Add(Box(0, 300, 0));
    const float floorY = 0.0f;
    float lowest = 1e9f, highestLate = -1e9f;
    veXform last {};
    vePhysics_GetState(b, 0, &last);
    for (int i = 0; i < 600; ++i) {
        s.Steps(1, 0.02f);
        const int state = vePhysics_GetCurrentState(b);
        veVec3 p = Position(b);
        if (p.y * kPhysWorldScale < floorY) {
            vePhysics_SetState(b, state, &last);
            veVec3 v = Velocity(b);
            v = veVec3 {-v.x / 4, -v.y / 2, -v.z / 4};
            vePhysics_SetLinearVelocity(b, state, &v);
            p = Position(b);
        }
        vePhysics_GetState(b, state, &last);
        lowest = std::fmin(lowest, p.y * kPhysWorldScale);
        if (i >= 500)
            highestLate = std::fmax(highestLate, p.y * kPhysWorldScale);
    }
    EXPECT_GE(lowest, floorY);
    EXPECT_LT(highestLate, 0.5f) << "it rests on the floor";
    EXPECT_LT(std::fabs(Velocity(b).y), 0.1f);
}

TEST(PhysicsJointTest, RightHandSideOfAnOffsetJointAndNoForceAtTheAnchor)
{
    Scene s;
    vePhysBody* b = s.Add(Box(100, 0, 0, 1.0f, 0));
    vePhysLink* l = s.Add(Pin(b, 0, 0, 0, 1.0f));   // t = 4, 1 unit off along x
    l->offset1 = veVec3 {0, 0, 0};
    ASSERT_EQ(vePhysics_Solve(s.assembly), 1);
    EXPECT_FLOAT_EQ(s.assembly->rhs[0], -1.0f / 16.0f);
    EXPECT_FLOAT_EQ(s.assembly->rhs[1], 0.0f);

    Scene rest;
    vePhysBody* r = rest.Add(Box(0, 0, 0, 3.0f, 0));
    rest.Add(Pin(r, 20, 30, 0));
    ASSERT_EQ(vePhysics_Solve(rest.assembly), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rest.assembly->solution[i], 0.0f);
    const vePhysState& st = r->states[0];
    EXPECT_EQ(st.force.x, 0.0f);
    EXPECT_EQ(st.torque.z, 0.0f);
}

TEST(PhysicsJointTest, EachJointBlockIsSolvedExactly)
{
    // A full 3x3 block: the x row's z coupling must count.
    float block[3][3] = {{4, 1, 2}, {1, 3, 0.5f}, {2, 0.5f, 5}};
    float* rows[3] = {block[0], block[1], block[2]};
    const float rhs[3] = {1, -2, 3};
    float x[3] = {};
    ASSERT_EQ(vePhysics_SolveBanded(3, rows, rhs, x, nullptr), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(block[i][0] * x[0] + block[i][1] * x[1] + block[i][2] * x[2], rhs[i], 1e-5) << i;

    float singular[3][3] = {{1, 2, 3}, {2, 4, 6}, {1, 1, 1}};
    float* srows[3] = {singular[0], singular[1], singular[2]};
    EXPECT_EQ(vePhysics_SolveBanded(3, srows, rhs, x, nullptr), 0);
}

TEST(PhysicsJointTest, TheSingularityTestFollowsTheMasses)
{
    // A heavy body pinned at its centre: K is 1/m, far below any fixed
    // tolerance, and still perfectly solvable.
    Scene heavy;
    vePhysBody* h = heavy.Add(Box(0, 0, 0, 200000.0f));
    heavy.Add(Pin(h, 0, 0, 0));
    heavy.Steps(50);
    EXPECT_LT(std::fabs(Position(h).y), 0.01f);

    // Nothing to push: no mass and no inertia to move. The solve fails and
    // adds no force.
    Scene none;
    vePhysBody* b = none.Add(Box(100, 0, 0, 1.0f, 0));
    none.Add(Pin(b, 0, 0, 0));
    b->inverseMass = 0.0f;
    b->inverseInertia = vePhysMat3 {};
    EXPECT_EQ(vePhysics_Solve(none.assembly), 0);
    EXPECT_EQ(b->states[0].force.x, 0.0f);
    EXPECT_EQ(vePhysics_StepAssembly(none.assembly, 0.02f), 0);
}

TEST(PhysicsJointTest, JointsHoldTheirAnchorsTogether)
{
    // A hanging chain: body 1 pinned at its top to the world, body 2 hanging
    // from body 1's bottom; then a sideways push on body 2.
    Scene s;
    vePhysBody* top = s.Add(Box(0, -50, 0, 1.0f, 1, 1, 0.01f, 0.01f));
    vePhysBody* bottom = s.Add(Box(0, -150, 0, 1.0f, 1, 1, 0.01f, 0.01f));
    vePhysLink* pin = s.Add(Pin(top, 0, 0, 0));
    vePhysLink* join = s.Add(Join(top, bottom, 0, -100, 0));
    const float push[3] = {30, 0, 0};
    const float centre[3] = {0, 0, 0};
    float worstGap = 0;
    for (int i = 0; i < 2000; ++i) {
        if (i == 500)
            vePhysics_ApplyForce(bottom, vePhysics_GetCurrentState(bottom), push, centre, 1);
        s.Steps(1, 0.02f);
        veVec3 a1 {}, a2 {};
        vePhysics_GetLinkAnchors(join, &a1, &a2);
        worstGap = std::fmax(worstGap, veVec3_DistanceBetween(&a1, &a2));
        vePhysics_GetLinkAnchors(pin, &a1, nullptr);
        const veVec3 origin {0, 0, 0};
        worstGap = std::fmax(worstGap, veVec3_DistanceBetween(&a1, &origin));
    }
    // The sag of a spring with t = 0.04 s under two bodies' weight: g t² x 2.
    EXPECT_LT(worstGap * kPhysWorldScale, 2.5f);
    EXPECT_GT(Position(bottom).x * kPhysWorldScale, -200.0f);
}

TEST(PhysicsJointTest, TheEnergyOfAHangingAssemblyDoesNotGrow)
{
    Scene s;
    vePhysBody* top = s.Add(Box(0, -50, 0));
    vePhysBody* bottom = s.Add(Box(0, -150, 0, 2.0f));
    s.Add(Pin(top, 0, 0, 0, 0.05f));
    s.Add(Join(top, bottom, 0, -100, 0, 0.05f));
    const double start = Energy(s);
    double highest = start;
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(vePhysics_StepAssembly(s.assembly, 0.02f), 1);
        highest = std::fmax(highest, Energy(s));
    }
    EXPECT_LE(highest, start + 1e-5 * std::fabs(start) + 1e-6);
    const veVec3 v = Velocity(bottom);
    EXPECT_LT(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1e-3) << "at rest";
}

namespace {
// A box of three different extents, so that its spin is not about a
// principal axis and the gyroscopic term does work on every sub-step.
vePhysBody* Brick(float x, float y, float z, int gravity)
{
    const float position[3] = {x, y, z};
    const float lo[3] = {-60, -30, -15}, hi[3] = {60, 30, 15};
    return vePhysics_NewBody(position, 1.0f, gravity, 1, 0, 0, lo, hi);
}

double RotationalEnergy(const vePhysBody* b)
{
    const veVec3 w = b->states[b->currentState].angularVelocity;
    return 0.5 * (b->inertia.m[0][0] * w.x * w.x + b->inertia.m[1][1] * w.y * w.y + b->inertia.m[2][2] * w.z * w.z);
}

// The angular momentum in world axes.
veVec3 Momentum(const vePhysBody* b)
{
    const vePhysState& st = b->states[b->currentState];
    const veVec3 w = st.angularVelocity;
    const veVec3 body {b->inertia.m[0][0] * w.x, b->inertia.m[1][1] * w.y, b->inertia.m[2][2] * w.z};
    const vePhysMat3& r = st.rotation;
    return veVec3 {r.m[0][0] * body.x + r.m[0][1] * body.y + r.m[0][2] * body.z,
                   r.m[1][0] * body.x + r.m[1][1] * body.y + r.m[1][2] * body.z,
                   r.m[2][0] * body.x + r.m[2][1] * body.y + r.m[2][2] * body.z};
}
} // namespace

// Torque-free tumbling, at game and at slow spin rates, one and five
// sub-steps a step: the energy and the angular momentum stay as they began.
TEST(PhysicsBodyTest, AFreeSpinningBoxKeepsItsEnergyAndMomentumForAMinute)
{
    struct Case {
        veVec3 spin;
        bool joint;  // a far joint on a second body makes five sub-steps
    } cases[] = {{{9.0f, 0.5f, 0.3f}, false}, {{0.3f, 9.0f, 0.5f}, true}, {{1.9f, 0.2f, 0.1f}, false}};
    for (const Case& c : cases) {
        Scene s;
        vePhysBody* b = s.Add(Brick(0, 0, 0, 0));
        if (c.joint) {
            vePhysBody* other = s.Add(Box(5000, 0, 0, 1.0f, 0));
            s.Add(Pin(other, 5000, 0, 0));
        }
        b->states[0].angularVelocity = c.spin;
        const double start = RotationalEnergy(b);
        const veVec3 l0 = Momentum(b);
        const double l0Length = std::sqrt(double(l0.x) * l0.x + double(l0.y) * l0.y + double(l0.z) * l0.z);
        double worst = 0, worstMomentum = 0;
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(vePhysics_StepAssembly(s.assembly, 0.03f), 1);
            worst = std::fmax(worst, std::fabs(RotationalEnergy(b) / start - 1));
            const veVec3 l = Momentum(b);
            const double gap = std::sqrt(double(l.x - l0.x) * (l.x - l0.x) + double(l.y - l0.y) * (l.y - l0.y) +
                                         double(l.z - l0.z) * (l.z - l0.z));
            worstMomentum = std::fmax(worstMomentum, gap / l0Length);
        }
        EXPECT_LT(worst, 0.01) << "spin " << c.spin.x << " " << c.spin.y << " " << c.spin.z;
        EXPECT_LT(worstMomentum, 0.01) << "spin " << c.spin.x << " " << c.spin.y << " " << c.spin.z;
    }
}

// Undamped assemblies held by joints, for minutes of play: no step fails
// and the energy never rises above where it began. A pendulum released level
// with its anchor never swings above it; a tumbling box pinned at its centre
// keeps its energy.
TEST(PhysicsJointTest, AnUndampedAssemblyNeverGainsEnergy)
{
    struct Case {
        const char* name;
        float rigidity;
        int gravity;
        veVec3 spin;     // of the first body
        int layout;      // 0 pinned at an offset, 1 pinned at the centre, 2 joined to a cube, 3 chain of three
        float seconds;
    } cases[] = {
        {"pendulum at the stiffest joint", 0.01f, 1, {0, 0, 0}, 0, 600},
        {"pendulum swinging out of its plane", 0.01f, 1, {2.0f, 3.0f, 1.0f}, 0, 300},
        {"tumbling brick pinned at its centre", 0.01f, 0, {9.0f, 0.5f, 0.3f}, 1, 150},
        {"slow tumbling brick pinned at its centre", 1.0f, 0, {1.9f, 0.2f, 0.1f}, 1, 150},
        {"tumbling brick pinned at a corner, softest joint", 1.0f, 0, {9.0f, 0.5f, 0.3f}, 0, 150},
        {"tumbling brick joined to a cube", 0.01f, 0, {9.0f, 0.5f, 0.3f}, 2, 150},
        {"chain of three tumbling bodies", 0.8f, 0, {8.0f, 6.0f, -6.0f}, 3, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        vePhysBody* b = s.Add(Brick(100, 0, 0, c.gravity));
        switch (c.layout) {
        case 0:
            s.Add(Pin(b, 0, 0, 0, c.rigidity));
            break;
        case 1:
            s.Add(Pin(b, 100, 0, 0, c.rigidity));
            break;
        case 2:
            s.Add(Join(b, s.Add(Box(300, 0, 0, 1.0f, c.gravity)), 200, 0, 0, c.rigidity));
            break;
        default: {
            // Each body held at two points on one axis, each by its own joint.
            vePhysBody* mid = s.Add(Brick(100, -150, 0, c.gravity));
            vePhysBody* low = s.Add(Brick(100, -300, 0, c.gravity));
            s.Add(Pin(b, 100, 75, 0, c.rigidity));
            s.Add(Join(b, mid, 100, -75, 0, c.rigidity));
            s.Add(Join(mid, low, 100, -225, 0, c.rigidity));
            mid->states[0].angularVelocity = veVec3 {-1.2f, -2.4f, 8.0f};
            low->states[0].angularVelocity = veVec3 {5.4f, -1.5f, -4.2f};
            break;
        }
        }
        b->states[0].angularVelocity = c.spin;
        const double start = Energy(s);
        const double scale = std::fmax(std::fabs(start), kPhysGravity);
        double highest = start, lowest = start;
        float top = -1e9f;
        const int steps = static_cast<int>(c.seconds / 0.03f);
        for (int i = 0; i < steps; ++i) {
            ASSERT_EQ(vePhysics_StepAssembly(s.assembly, 0.03f), 1) << "at " << i * 0.03f << " s";
            const double e = Energy(s);
            highest = std::fmax(highest, e);
            lowest = std::fmin(lowest, e);
            top = std::fmax(top, Position(b).y);
        }
        EXPECT_LE(highest, start + 1e-4 * scale);
        if (c.gravity) {
            EXPECT_LT(top * kPhysWorldScale, 1.0f) << "the pendulum stays below its anchor";
        }
        if (c.layout == 1) {
            EXPECT_GT(lowest, 0.99 * start) << "a joint at the centre takes nothing from the spin";
        }
    }
}

// A force past what floats hold stops the body where it was, free or held by
// a joint; the step goes on, the transform stays finite, and the log has the
// body once however long the force lasts.
TEST(PhysicsBodyTest, AMotionPastFloatsStopsTheBodyAndTheStepGoesOn)
{
    // A force of 3e38 overflows the sub-step itself; a velocity of 3e37 set
    // on a held body is finite, but its joint's system is not.
    for (int c = 0; c < 5; ++c) {
        const int layout = c < 3 ? c : c - 2;
        const bool setVelocity = c >= 3;
        SCOPED_TRACE(testing::Message() << (layout == 0 ? "free" : layout == 1 ? "pinned" : "joined")
                                        << (setVelocity ? ", velocity set" : ", force"));
        Scene s;
        vePhysBody* b = s.Add(Box(0, 0, 0, 1e-6f, 0));
        vePhysBody* other = s.Add(Box(300, 0, 0));
        s.Add(Pin(other, 300, 50, 0));
        if (layout == 1)
            s.Add(Pin(b, 0, 50, 0));
        if (layout == 2)
            s.Add(Join(b, other, 150, 0, 0));
        s.Steps(3);
        veError_Add("PhysicsTest", 0, " mark");
        const float huge[3] = {3e38f, 3e38f, 0}, offset[3] = {0.5f, 0, 0};
        const veVec3 fast {3e37f, 0, 0};
        for (int i = 0; i < 5; ++i) {
            if (setVelocity)
                vePhysics_SetLinearVelocity(b, vePhysics_GetCurrentState(b), &fast);
            else
                ASSERT_EQ(vePhysics_ApplyForce(b, vePhysics_GetCurrentState(b), huge, offset, 1), 1);
            ASSERT_EQ(vePhysics_StepAssembly(s.assembly, 0.02f), 1) << "step " << i;
        }
        veXform t {};
        ASSERT_EQ(vePhysics_ReadBodyTransform(b, vePhysics_GetCurrentState(b), &t), 1);
        for (float v : {t.AX, t.BY, t.CZ, t.TX, t.TY, t.TZ})
            EXPECT_TRUE(std::isfinite(v));
        ASSERT_EQ(vePhysics_ReadBodyTransform(other, vePhysics_GetCurrentState(other), &t), 1);
        for (float v : {t.AX, t.BY, t.CZ, t.TX, t.TY, t.TZ})
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_TRUE(std::isfinite(Velocity(b).x));
        int stopped = -1;
        for (int i = veError_GetCount() - 1; i >= 0; --i) {
            const char* text = nullptr;
            ASSERT_EQ(veError_GetEntry(i, nullptr, &text), 1);
            if (std::strstr(text, " mark"))
                break;
            if (std::strstr(text, "past what floats hold"))
                stopped = stopped < 0 ? 1 : stopped + 1;
        }
        EXPECT_EQ(stopped, 1) << "logged once";
    }
}
