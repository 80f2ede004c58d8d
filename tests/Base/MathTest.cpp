/*
 * Checks vectors, transforms, quaternions and boxes against values worked out by hand or by a
 * second route through the same library. Transforms act on column points, so in a product the
 * right factor applies first, and quaternion products follow the same order. Several tests pass an
 * input as the output too, because callers may do so. Angles are in radians, and results are
 * compared within a small tolerance except where exact equality is the point.
 */
#include "Base/Math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr float kEps = 1e-5f;

// Reads each transform as 12 floats in a row from AX, so the nine rotation elements and the
// translation must stay contiguous with no padding. An eps of 0 demands equal values.
void ExpectXformNear(const veXform& a, const veXform& b, float eps = kEps)
{
    const float* pa = &a.AX;
    const float* pb = &b.AX;
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(pa[i], pb[i], eps) << "element " << i;
}

// q and -q are the same rotation, so b is flipped onto a's side when the dot product is negative.
// Without that a correct result could fail on sign alone.
void ExpectQuatNearUpToSign(const veQuat& a, const veQuat& b, float eps = 1e-5f)
{
    float dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    float s = dot < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(a.w, s * b.w, eps);
    EXPECT_NEAR(a.x, s * b.x, eps);
    EXPECT_NEAR(a.y, s * b.y, eps);
    EXPECT_NEAR(a.z, s * b.z, eps);
}

// Turned about three axes and moved, so that a swapped row, sign or factor shows up in the result.
// The Euler setter has to fill the translation as well, since m starts uninitialised and Translate
// builds on it.
veXform SomeRigid()
{
    veXform m;
    veVec3 angles{0.4f, -0.7f, 1.9f};
    veXform_SetEulerAngles(&m, &angles);
    veXform_Translate(&m, 3, -5, 8);
    return m;
}
} // namespace

TEST(Vec3, NormalizeAndCross)
{
    veVec3 z{0, 0, 0};
    // A zero vector has no direction: the length 0 comes back and the vector stays as it was, with
    // no division by zero.
    EXPECT_EQ(veVec3_Normalize(&z), 0.0f);
    EXPECT_EQ(z.x, 0.0f);
    veVec3 v{3, 0, 4};
    EXPECT_FLOAT_EQ(veVec3_Normalize(&v), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    veVec3 x{1, 0, 0}, y{0, 1, 0}, c;
    veVec3_CrossProduct(&x, &y, &c);
    EXPECT_EQ(c.z, 1.0f);
    // The inputs must be read before the result is stored. If x.x became 0 first, z would come out
    // as 0*1 - 0*0 = 0 instead of 1.
    veVec3_CrossProduct(&x, &y, &x);  // result over an input
    EXPECT_EQ(x.x, 0.0f);
    EXPECT_EQ(x.z, 1.0f);
    veVec3 a{1, 2, 3}, b{1.05f, 2, 3};
    EXPECT_TRUE(veVec3_Compare(&a, &b, 0.1f));
    EXPECT_FALSE(veVec3_Compare(&a, &b, 0.01f));
    veVec3 r;
    veVec3_AddScaled(&a, 2, &b, &r);
    EXPECT_FLOAT_EQ(r.x, 3.1f);
}

TEST(Xform, RotationsFollowTheirRows)
{
    // Rotating x by +90 degrees about Z gives y; about Y, z gives x; about X, y gives z.
    const float h = 1.5707963f;
    struct Case { void (*set)(veXform*, float); veVec3 in, want; };
    const Case cases[] = {
        {veXform_SetZRotation, {1, 0, 0}, {0, 1, 0}},
        {veXform_SetYRotation, {0, 0, 1}, {1, 0, 0}},
        {veXform_SetXRotation, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        veXform m;
        c.set(&m, h);
        veVec3 out;
        veXform_TransformPoint(&m, &c.in, &out);
        EXPECT_TRUE(veVec3_Compare(&out, &c.want, 1e-6f));
    }
}

TEST(Xform, MultiplyAppliesRightFirstAndMayAlias)
{
    veXform rot, tr, both;
    veXform_SetZRotation(&rot, 1.5707963f);
    veXform_SetTranslation(&tr, 10, 0, 0);
    veXform_Multiply(&rot, &tr, &both);  // translate, then rotate
    veVec3 p{0, 0, 0}, out;
    // The origin goes to (10, 0, 0) and then turns to (0, 10, 0). With the factors applied the
    // other way round it would end at (10, 0, 0).
    veXform_TransformPoint(&both, &p, &out);
    EXPECT_NEAR(out.x, 0, 1e-5f);
    EXPECT_NEAR(out.y, 10, 1e-5f);

    veXform a = SomeRigid(), b, separate, aliased;
    veXform_SetXRotation(&b, 0.3f);
    veXform_Translate(&b, 1, 2, 3);
    veXform_Multiply(&a, &b, &separate);
    aliased = a;
    // The output is laid over the left factor here and over the right one below. A tolerance of 0
    // means aliasing may not change the result at all.
    veXform_Multiply(&aliased, &b, &aliased);
    ExpectXformNear(aliased, separate, 0);
    aliased = b;
    veXform_Multiply(&a, &aliased, &aliased);
    ExpectXformNear(aliased, separate, 0);

    // RotateX is Rot·xform: the translation turns as well.
    veXform t;
    veXform_SetTranslation(&t, 0, 1, 0);
    veXform_RotateX(&t, 1.5707963f);
    EXPECT_NEAR(t.TZ, 1, 1e-6f);
}

TEST(Xform, InverseUndoesAndEulerRoundTrips)
{
    veXform m = SomeRigid(), inv, prod, id;
    veXform_GetInverse(&m, &inv);
    veXform_Multiply(&inv, &m, &prod);
    veXform_SetIdentity(&id);
    ExpectXformNear(prod, id);
    veVec3 p{1, 2, 3}, q, back;
    veXform_TransformPoint(&m, &p, &q);
    // Takes m itself and not inv, so this checks the direct inverse path apart from
    // veXform_GetInverse.
    veXform_TransformPointInverse(&m, &q, &back);
    EXPECT_TRUE(veVec3_Compare(&back, &p, 1e-5f));

    // The middle angle is well inside a quarter turn either way, where a rotation has just one set
    // of such angles. Beyond that, other angles could describe the same matrix and the comparison
    // would fail.
    veVec3 angles{0.3f, -0.2f, 1.1f}, got;
    veXform e;
    veXform_SetEulerAngles(&e, &angles);
    veXform_GetEulerAngles(&e, &got);
    EXPECT_TRUE(veVec3_Compare(&got, &angles, 1e-5f));
    // Rx·Ry·Rz: z rotation applies to the point first.
    veXform rx, ry, rz, want;
    veXform_SetXRotation(&rx, 0.3f);
    veXform_SetYRotation(&ry, -0.2f);
    veXform_SetZRotation(&rz, 1.1f);
    veXform_Multiply(&ry, &rz, &want);
    veXform_Multiply(&rx, &want, &want);
    ExpectXformNear(e, want);
}

TEST(Xform, MirrorReflectsAndFlipsHandedness)
{
    veXform m = SomeRigid(), r;
    veVec3 n{0, 0, 1};
    veXform_Mirror(&r, &n, 2.0f, &m);
    // Reflecting in the plane z = 2 sends z to 2*2 - z, so 8 would become -4, while x, which runs
    // along the plane, is kept.
    EXPECT_NEAR(r.TZ, 2 * 2.0f - m.TZ, 1e-5f);
    EXPECT_NEAR(r.TX, m.TX, 1e-6f);
    float det = r.AX * (r.BY * r.CZ - r.BZ * r.CY) - r.AY * (r.BX * r.CZ - r.BZ * r.CX) + r.AZ * (r.BX * r.CY - r.BY * r.CX);
    // A rotation has determinant +1 and a single reflection turns it into -1.
    EXPECT_NEAR(det, -1.0f, 1e-5f);
}

TEST(Quat, MatrixRoundTripAndHalfTurn)
{
    const veVec3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.48f, 0.6f, 0.64f}};
    // The angle near pi makes w almost 0, where the usual way of dividing by w breaks down. The
    // last axis has unit length (0.2304 + 0.36 + 0.4096 = 1) and gives x, y and z a share each.
    const float angles[] = {0.2f, 1.5f, 3.0f, 3.14159265f, -2.5f};
    for (const veVec3& axis : axes)
        for (float a : angles) {
            veQuat q, back;
            veQuat_FromAxisAngle(&axis, a, &q);
            veXform m;
            veQuat_ToMatrix(&q, &m);
            veQuat_SetIdentity(&back);
            veQuat_FromMatrix(&m, &back);
            ExpectQuatNearUpToSign(back, q, 1e-4f);
        }
    veXform halfX;
    veXform_SetXRotation(&halfX, 3.14159265f);
    veQuat q{};
    veQuat_FromMatrix(&halfX, &q);
    EXPECT_NEAR(q.w, 0, 1e-4f);
    // The sign of x is left open because both signs mean the same half turn.
    EXPECT_NEAR(std::fabs(q.x), 1, 1e-4f);
    EXPECT_NEAR(q.y, 0, 1e-4f);
    EXPECT_NEAR(q.z, 0, 1e-4f);

    // Hamilton product matches composing the matrices.
    veQuat a, b, ab;
    veVec3 ax{0, 0, 1}, bx{1, 0, 0};
    veQuat_FromAxisAngle(&ax, 0.7f, &a);
    veQuat_FromAxisAngle(&bx, -1.2f, &b);
    veQuat_Multiply(&a, &b, &ab);
    veXform ma, mb, mab, prod;
    veQuat_ToMatrix(&a, &ma);
    veQuat_ToMatrix(&b, &mb);
    veQuat_ToMatrix(&ab, &mab);
    veXform_Multiply(&ma, &mb, &prod);
    ExpectXformNear(mab, prod);
}

TEST(Quat, SlerpEndsAndNearest)
{
    veQuat from, to, r;
    veVec3 axis{0, 1, 0};
    veQuat_FromAxisAngle(&axis, 0.3f, &from);
    veQuat_FromAxisAngle(&axis, 2.1f, &to);
    veQuat_Slerp(&from, &to, 0, &r);
    ExpectQuatNearUpToSign(r, from);
    veQuat_Slerp(&from, &to, 1, &r);
    ExpectQuatNearUpToSign(r, to);
    veQuat_Slerp(&from, &to, 0.5f, &r);
    veQuat mid;
    // Halfway between 0.3 and 2.1 is (0.3 + 2.1) / 2 = 1.2, as both ends turn about one axis.
    veQuat_FromAxisAngle(&axis, 1.2f, &mid);
    ExpectQuatNearUpToSign(r, mid);

    // The same rotation as from with its sign turned. The nearest form must see that there is no
    // way to go and stay on from for each t.
    veQuat neg{-from.w, -from.x, -from.y, -from.z};
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
        veQuat_SlerpNearest(&from, &neg, t, &r);
        ExpectQuatNearUpToSign(r, from);
    }
    // Opposite quaternions go through the perpendicular one.
    veQuat_Slerp(&from, &neg, 1.0f, &r);
    // from is (cos 0.15, 0, sin 0.15, 0), so w is expected at 0 and x at about -0.149. At t = 1
    // the plain form is thus on the perpendicular quaternion and not on neg.
    EXPECT_NEAR(r.w, from.z, 1e-5f);
    EXPECT_NEAR(r.x, -from.y, 1e-5f);
}

TEST(Quat, LnExpAndNormalize)
{
    veQuat q, l, e;
    veVec3 axis{0, 0, 1};
    veQuat_FromAxisAngle(&axis, 1.0f, &q);
    veQuat_Ln(&q, &l);
    EXPECT_EQ(l.w, 0.0f);
    // The logarithm holds the axis times half the angle: 1.0 / 2 = 0.5 on z, with w at 0.
    EXPECT_NEAR(l.z, 0.5f, 1e-5f);
    veQuat_Exp(&l, &e);
    ExpectQuatNearUpToSign(e, q);
    veQuat zero{0, 0, 0, 0};
    EXPECT_EQ(veQuat_Normalize(&zero), 0.0f);
    veQuat two{2, 0, 0, 0};
    EXPECT_FLOAT_EQ(veQuat_Normalize(&two), 2.0f);
    EXPECT_FLOAT_EQ(two.w, 1.0f);
}

TEST(ExtBox, OverlapAndRay)
{
    veExtBox a{{0, 0, 0}, {1, 1, 1}}, touching{{1, 0, 0}, {2, 1, 1}}, apart{{1.01f, 0, 0}, {2, 1, 1}};
    // Boxes are closed: sharing the plane x = 1 already counts as overlap.
    EXPECT_EQ(veExtBox_Overlaps(&a, &touching), 1);
    EXPECT_EQ(veExtBox_Overlaps(&a, &apart), 0);

    struct Case { veVec3 s, e; int hit; float f; veVec3 n; };
    // The fraction runs along the segment from s to e. In the first case x goes from -1 to 3 and
    // meets the face at x = 0 after 1 of 4 units, so f is 0.25 and the normal points back at the
    // start.
    const Case cases[] = {
        {{-1, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, 1, 0.25f, {-1, 0, 0}},
        {{0.5f, 2, 0.5f}, {0.5f, 0, 0.5f}, 1, 0.5f, {0, 1, 0}},
        {{0.5f, 0.5f, -2}, {0.5f, 0.5f, -1}, 0, 0, {0, 0, 0}},        // stops short
        {{-1, 0, 0.5f}, {2, 0, 0.5f}, 1, 1.0f / 3, {-1, 0, 0}},      // along the y=0 face: x face hit
        {{0, 0.5f, -1}, {0, 0.5f, 2}, 1, 1.0f / 3, {0, 0, -1}},      // on the x=0 plane: no x hit, z hit
        {{-1, 5, 0.5f}, {2, 5, 0.5f}, 0, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        float f = -1;
        veVec3 n{9, 9, 9};
        EXPECT_EQ(veExtBox_RayCollision(&a, &c.s, &c.e, &f, &n), c.hit);
        if (c.hit) {
            EXPECT_NEAR(f, c.f, 1e-6f);
            EXPECT_TRUE(veVec3_Compare(&n, &c.n, 0));
        }
    }
    veVec3 s{-1, 0.5f, 0.5f}, e{3, 0.5f, 0.5f};
    EXPECT_EQ(veExtBox_RayCollision(&a, &s, &e, nullptr, nullptr), 1);

    veExtBox b;
    veVec3 p{5, -1, 2}, q{1, 3, -2}, c;
    // The corners may come in either order on each axis: these give Min (1, -1, -2) and Max (5, 3,
    // 2), with the centre at (3, 1, 0).
    veExtBox_Set(&b, &p, &q);
    EXPECT_EQ(b.Min.x, 1);
    EXPECT_EQ(b.Max.y, 3);
    veExtBox_GetCenter(&b, &c);
    EXPECT_EQ(c.x, 3);
    EXPECT_EQ(c.z, 0);
}
