/*
 * Does arithmetic on vectors, 3x4 transforms, quaternions and boxes in plain functions that share
 * no mutable state. Where later components still need the inputs, the result is built in a local
 * record and stored last, which lets it overwrite an input. The axis rotations reach the rotate
 * and Euler functions through veXform_Multiply, and both slerps share QuatWeights and QuatBlend.
 * Pointers are used without a null test, except the two outputs of veExtBox_RayCollision.
 */
#include "Base/Math.h"

#include <cmath>
#include <cstdint>

// ---- Vectors ----
void veVec3_Add(const veVec3* a, const veVec3* b, veVec3* r)
{
    r->x = a->x + b->x;
    r->y = a->y + b->y;
    r->z = a->z + b->z;
}

void veVec3_Subtract(const veVec3* a, const veVec3* b, veVec3* r)
{
    r->x = a->x - b->x;
    r->y = a->y - b->y;
    r->z = a->z - b->z;
}

void veVec3_Scale(const veVec3* v, veFloat s, veVec3* r)
{
    r->x = v->x * s;
    r->y = v->y * s;
    r->z = v->z * s;
}

void veVec3_AddScaled(const veVec3* a, veFloat s, const veVec3* b, veVec3* r)
{
    r->x = a->x + s * b->x;
    r->y = a->y + s * b->y;
    r->z = a->z + s * b->z;
}

void veVec3_Negate(veVec3* v)
{
    v->x = -v->x;
    v->y = -v->y;
    v->z = -v->z;
}

void veVec3_Clear(veVec3* v) { v->x = v->y = v->z = 0.0f; }

void veVec3_Set(veVec3* v, veFloat x, veFloat y, veFloat z)
{
    v->x = x;
    v->y = y;
    v->z = z;
}

veFloat veVec3_DotProduct(const veVec3* a, const veVec3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }
veFloat veVec3_LengthSquared(const veVec3* v) { return veVec3_DotProduct(v, v); }
veFloat veVec3_Length(const veVec3* v) { return std::sqrt(veVec3_LengthSquared(v)); }

veFloat veVec3_DistanceBetween(const veVec3* a, const veVec3* b)
{
    veVec3 d;
    veVec3_Subtract(a, b, &d);
    return veVec3_Length(&d);
}

int veVec3_Compare(const veVec3* a, const veVec3* b, veFloat tolerance)
{
    // A NaN component makes its comparison false, so such vectors never compare equal.
    return std::fabs(a->x - b->x) <= tolerance && std::fabs(a->y - b->y) <= tolerance && std::fabs(a->z - b->z) <= tolerance;
}

veFloat veVec3_Normalize(veVec3* v)
{
    veFloat len = veVec3_Length(v);
    // Only an exact zero is caught, which keeps the division below from producing infinity.
    // Callers can test the returned 0 to detect a vector without direction.
    if (len == 0.0f)
        return 0.0f;
    veFloat inv = 1.0f / len;
    v->x *= inv;
    v->y *= inv;
    v->z *= inv;
    return len;
}

void veVec3_CrossProduct(const veVec3* a, const veVec3* b, veVec3* r)
{
    veVec3 c;
    c.x = a->y * b->z - a->z * b->y;
    c.y = a->z * b->x - a->x * b->z;
    c.z = a->x * b->y - a->y * b->x;
    *r = c;
}

// ---- Transforms ----
void veXform_SetIdentity(veXform* m)
{
    *m = veXform{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
}

void veXform_SetTranslation(veXform* m, veFloat x, veFloat y, veFloat z)
{
    // The identity writes all twelve fields, translation included, so it has to come before the
    // three stores.
    veXform_SetIdentity(m);
    m->TX = x;
    m->TY = y;
    m->TZ = z;
}

void veXform_Multiply(const veXform* l, const veXform* r, veXform* out)
{
    // m keeps the inputs whole until the end; the rotate functions and veXform_SetEulerAngles pass
    // the same record as r and out.
    veXform m;
    m.AX = l->AX * r->AX + l->AY * r->BX + l->AZ * r->CX;
    m.AY = l->AX * r->AY + l->AY * r->BY + l->AZ * r->CY;
    m.AZ = l->AX * r->AZ + l->AY * r->BZ + l->AZ * r->CZ;
    m.BX = l->BX * r->AX + l->BY * r->BX + l->BZ * r->CX;
    m.BY = l->BX * r->AY + l->BY * r->BY + l->BZ * r->CY;
    m.BZ = l->BX * r->AZ + l->BY * r->BZ + l->BZ * r->CZ;
    m.CX = l->CX * r->AX + l->CY * r->BX + l->CZ * r->CX;
    m.CY = l->CX * r->AY + l->CY * r->BY + l->CZ * r->CY;
    m.CZ = l->CX * r->AZ + l->CY * r->BZ + l->CZ * r->CZ;
    // The right translation is turned by the left rotation, then the left translation is added.
    // With l a quarter turn about Z plus (5, 0, 0) and r a move by (1, 0, 0), the result moves by
    // (5, 1, 0).
    m.TX = l->AX * r->TX + l->AY * r->TY + l->AZ * r->TZ + l->TX;
    m.TY = l->BX * r->TX + l->BY * r->TY + l->BZ * r->TZ + l->TY;
    m.TZ = l->CX * r->TX + l->CY * r->TY + l->CZ * r->TZ + l->TZ;
    *out = m;
}

void veXform_TransformPoint(const veXform* m, const veVec3* p, veVec3* r)
{
    veVec3 o;
    o.x = m->AX * p->x + m->AY * p->y + m->AZ * p->z + m->TX;
    o.y = m->BX * p->x + m->BY * p->y + m->BZ * p->z + m->TY;
    o.z = m->CX * p->x + m->CY * p->y + m->CZ * p->z + m->TZ;
    *r = o;
}

void veXform_TransformArray(const veXform* m, const veVec3* src, veVec3* dst, int count)
{
    for (int i = 0; i < count; ++i)
        veXform_TransformPoint(m, &src[i], &dst[i]);
}

void veXform_Rotate(const veXform* m, const veVec3* v, veVec3* r)
{
    veVec3 o;
    o.x = m->AX * v->x + m->AY * v->y + m->AZ * v->z;
    o.y = m->BX * v->x + m->BY * v->y + m->BZ * v->z;
    o.z = m->CX * v->x + m->CY * v->y + m->CZ * v->z;
    *r = o;
}

void veXform_TransformPointInverse(const veXform* m, const veVec3* p, veVec3* r)
{
    // The translation was added last going forward, so it is taken off first here. The rows below
    // then read down the columns of m, which multiplies by the transpose; that undoes the rotation
    // only while the columns are perpendicular and of unit length.
    veVec3 d{p->x - m->TX, p->y - m->TY, p->z - m->TZ};
    veVec3 o;
    o.x = m->AX * d.x + m->BX * d.y + m->CX * d.z;
    o.y = m->AY * d.x + m->BY * d.y + m->CY * d.z;
    o.z = m->AZ * d.x + m->BZ * d.y + m->CZ * d.z;
    *r = o;
}

void veXform_GetInverse(const veXform* m, veXform* r)
{
    veXform o;
    o.AX = m->AX; o.AY = m->BX; o.AZ = m->CX;
    o.BX = m->AY; o.BY = m->BY; o.BZ = m->CY;
    o.CX = m->AZ; o.CY = m->BZ; o.CZ = m->CZ;
    // The rows of o already hold the transposed rotation, so these lines must follow the nine
    // stores above. A pure move by (2, 0, 0) inverts to a move by (-2, 0, 0).
    o.TX = -(o.AX * m->TX + o.AY * m->TY + o.AZ * m->TZ);
    o.TY = -(o.BX * m->TX + o.BY * m->TY + o.BZ * m->TZ);
    o.TZ = -(o.CX * m->TX + o.CY * m->TY + o.CZ * m->TZ);
    *r = o;
}

void veXform_SetXRotation(veXform* m, veFloat a)
{
    // A positive angle turns y towards z: at a quarter turn (0, 1, 0) maps to (0, 0, 1).
    veFloat c = std::cos(a), s = std::sin(a);
    *m = veXform{1, 0, 0, 0, c, -s, 0, s, c, 0, 0, 0};
}

void veXform_SetYRotation(veXform* m, veFloat a)
{
    // A positive angle turns z towards x, so the sine signs sit opposite to those of the other two
    // axes.
    veFloat c = std::cos(a), s = std::sin(a);
    *m = veXform{c, 0, s, 0, 1, 0, -s, 0, c, 0, 0, 0};
}

void veXform_SetZRotation(veXform* m, veFloat a)
{
    // A positive angle turns x towards y: at a quarter turn (1, 0, 0) maps to (0, 1, 0).
    veFloat c = std::cos(a), s = std::sin(a);
    *m = veXform{c, -s, 0, s, c, 0, 0, 0, 1, 0, 0, 0};
}

void veXform_RotateX(veXform* m, veFloat a)
{
    veXform rot;
    veXform_SetXRotation(&rot, a);
    // rot is the left factor, so it acts after what m already does. Swapping the factors would
    // turn about the local axis and leave the translation where it was.
    veXform_Multiply(&rot, m, m);
}

void veXform_RotateY(veXform* m, veFloat a)
{
    veXform rot;
    veXform_SetYRotation(&rot, a);
    veXform_Multiply(&rot, m, m);
}

void veXform_RotateZ(veXform* m, veFloat a)
{
    veXform rot;
    veXform_SetZRotation(&rot, a);
    veXform_Multiply(&rot, m, m);
}

void veXform_Translate(veXform* m, veFloat x, veFloat y, veFloat z)
{
    m->TX += x;
    m->TY += y;
    m->TZ += z;
}

void veXform_SetEulerAngles(veXform* m, const veVec3* angles)
{
    veXform rx, ry, rz;
    veXform_SetXRotation(&rx, angles->x);
    veXform_SetYRotation(&ry, angles->y);
    veXform_SetZRotation(&rz, angles->z);
    // The order of the two products matters: Ry·Rz is formed first and Rx is then put on its left.
    // veXform_GetEulerAngles relies on this order.
    veXform_Multiply(&ry, &rz, m);
    veXform_Multiply(&rx, m, m);
}

void veXform_GetEulerAngles(const veXform* m, veVec3* angles)
{
    // In the product Rx·Ry·Rz, AZ is sin(y). Rounding can push it slightly past 1 or -1, where
    // asin would give NaN, so it is clamped first.
    veFloat az = m->AZ;
    if (az > 1.0f)
        az = 1.0f;
    if (az < -1.0f)
        az = -1.0f;
    veVec3 a;
    a.y = std::asin(az);
    // BZ is -sin(x)·cos(y) and CZ is cos(x)·cos(y), so their ratio gives x without cos(y); AY and
    // AX give z the same way. asin keeps y between -π/2 and π/2, so other angles for the same
    // rotation may come back than were set.
    a.x = -std::atan2(m->BZ, m->CZ);
    a.z = -std::atan2(m->AY, m->AX);
    *angles = a;
}

void veXform_Mirror(veXform* result, const veVec3* n, veFloat distance, const veXform* m)
{
    // Reflect the translation as a point and each column as a direction.
    veXform o;
    // pd is the signed distance from the plane, which holds only for a unit normal. For the plane
    // x = 1 and TX = 3 it is 2, and TX becomes 3 - 2·2 = -1.
    veFloat pd = n->x * m->TX + n->y * m->TY + n->z * m->TZ - distance;
    o.TX = m->TX - 2.0f * pd * n->x;
    o.TY = m->TY - 2.0f * pd * n->y;
    o.TZ = m->TZ - 2.0f * pd * n->z;
    veVec3 cols[3] = {{m->AX, m->BX, m->CX}, {m->AY, m->BY, m->CY}, {m->AZ, m->BZ, m->CZ}};
    for (veVec3& c : cols) {
        // Directions ignore the plane's distance; only the part along n flips. With n = (1, 0, 0)
        // the column (1, 0, 0) becomes (-1, 0, 0) and (0, 1, 0) stays.
        veFloat d = veVec3_DotProduct(n, &c);
        veVec3_AddScaled(&c, -2.0f * d, n, &c);
        veVec3_Normalize(&c);
    }
    o.AX = cols[0].x; o.BX = cols[0].y; o.CX = cols[0].z;
    o.AY = cols[1].x; o.BY = cols[1].y; o.CY = cols[1].z;
    o.AZ = cols[2].x; o.BZ = cols[2].y; o.CZ = cols[2].z;
    *result = o;
}

void veXform_GetColumn(const veXform* m, int index, veVec3* r)
{
    // Because of the two negated columns, feeding the three results to veXform_SetFromColumns does
    // not rebuild the rotation.
    switch (index) {
    case 0: veVec3_Set(r, -m->AX, -m->BX, -m->CX); break;
    case 1: veVec3_Set(r, m->AY, m->BY, m->CY); break;
    case 2: veVec3_Set(r, -m->AZ, -m->BZ, -m->CZ); break;
    default: veVec3_Clear(r); break;
    }
}

void veXform_SetFromColumns(veXform* m, const veVec3* x, const veVec3* y, const veVec3* z)
{
    *m = veXform{x->x, y->x, z->x, x->y, y->y, z->y, x->z, y->z, z->z, 0, 0, 0};
}

// ---- Quaternions ----
void veQuat_SetIdentity(veQuat* q) { *q = veQuat{1, 0, 0, 0}; }

void veQuat_Multiply(const veQuat* a, const veQuat* b, veQuat* r)
{
    // Used as rotations, b applies first and a second, the same order as veXform_Multiply.
    // Swapping the arguments flips the cross-product terms and gives a different rotation.
    veQuat o;
    o.w = a->w * b->w - a->x * b->x - a->y * b->y - a->z * b->z;
    o.x = a->w * b->x + a->x * b->w + a->y * b->z - a->z * b->y;
    o.y = a->w * b->y - a->x * b->z + a->y * b->w + a->z * b->x;
    o.z = a->w * b->z + a->x * b->y - a->y * b->x + a->z * b->w;
    *r = o;
}

void veQuat_ToMatrix(const veQuat* q, veXform* m)
{
    // The formulas assume w² + x² + y² + z² = 1; any other length gives a matrix that is no
    // rotation. For w = z = 0.7071, a quarter turn about Z, AX is 0, AY is -1 and BX is 1.
    veFloat w = q->w, x = q->x, y = q->y, z = q->z;
    m->AX = 1 - 2 * y * y - 2 * z * z;
    m->AY = 2 * x * y - 2 * w * z;
    m->AZ = 2 * x * z + 2 * w * y;
    m->BX = 2 * x * y + 2 * w * z;
    m->BY = 1 - 2 * x * x - 2 * z * z;
    m->BZ = 2 * y * z - 2 * w * x;
    m->CX = 2 * x * z - 2 * w * y;
    m->CY = 2 * y * z + 2 * w * x;
    m->CZ = 1 - 2 * x * x - 2 * y * y;
    m->TX = m->TY = m->TZ = 0.0f;
}

namespace {
// One attempt at the quaternion from a diagonal component; 0 when its s is too small.
int QuatFromComponent(const veXform* m, int component, veQuat* q)
{
    veFloat s, f;
    switch (component) {
    case 0:
        // For a rotation matrix the root is 2|x|, so s·0.5 is the x component and f is 1/(4|x|).
        // CY - BZ equals 4wx and BX + AY equals 4xy, so multiplying by f leaves w and y. The other
        // cases do the same for y and z.
        s = std::sqrt(m->AX - (m->BY + m->CZ) + 1.0f);
        // Written as a negation so that a NaN, from the root of a negative number, is rejected as
        // well. It also keeps f from growing huge when the component is close to 0.
        if (!(s > 0.1f))
            return 0;
        f = 0.5f / s;
        *q = veQuat{(m->CY - m->BZ) * f, s * 0.5f, (m->BX + m->AY) * f, (m->CX + m->AZ) * f};
        return 1;
    case 1:
        s = std::sqrt(m->BY - (m->AX + m->CZ) + 1.0f);
        if (!(s > 0.1f))
            return 0;
        f = 0.5f / s;
        *q = veQuat{(m->AZ - m->CX) * f, (m->BX + m->AY) * f, s * 0.5f, (m->CY + m->BZ) * f};
        return 1;
    default:
        s = std::sqrt(m->CZ - (m->AX + m->BY) + 1.0f);
        if (!(s > 0.1f))
            return 0;
        f = 0.5f / s;
        *q = veQuat{(m->BX - m->AY) * f, (m->CX + m->AZ) * f, (m->CY + m->BZ) * f, s * 0.5f};
        return 1;
    }
}
} // namespace

void veQuat_FromMatrix(const veXform* m, veQuat* q)
{
    // For a rotation the trace is 4w² - 1, so a positive value means |w| is above 0.5 and dividing
    // by it is accurate. Otherwise the largest of x, y and z is used as the divisor.
    veFloat t = m->AX + m->BY + m->CZ;
    if (t > 0.0f) {
        veFloat s = std::sqrt(t + 1.0f);
        veFloat f = 0.5f / s;
        *q = veQuat{s * 0.5f, (m->CY - m->BZ) * f, (m->AZ - m->CX) * f, (m->BX - m->AY) * f};
        return;
    }
    // Largest diagonal first; ties prefer y, then x over z.
    int first;
    if (m->BY >= m->AX && m->BY >= m->CZ)
        first = 1;
    else if (m->AX >= m->CZ)
        first = 0;
    else
        first = 2;
    // Each row starts with the chosen component and lists the other two as fallbacks. A half turn
    // about Y has the diagonal (-1, 1, -1), so first is 1, s is 2 and the quaternion is (0, 0, 1,
    // 0).
    static const int kOrder[3][3] = {{0, 2, 1}, {1, 2, 0}, {2, 0, 1}};
    for (int c : kOrder[first])
        if (QuatFromComponent(m, c, q))
            return;
}

namespace {
// For two unit quaternions this is the cosine of the angle between them, which is what QuatWeights
// expects as c.
veFloat QuatDot(const veQuat* a, const veQuat* b) { return a->w * b->w + a->x * b->x + a->y * b->y + a->z * b->z; }

void QuatBlend(const veQuat* a, veFloat wa, const veQuat* b, veFloat wb, veQuat* r)
{
    *r = veQuat{wa * a->w + wb * b->w, wa * a->x + wb * b->x, wa * a->y + wb * b->y, wa * a->z + wb * b->z};
}

void QuatWeights(veFloat c, veFloat t, veFloat* wFrom, veFloat* wTo)
{
    *wFrom = 1.0f - t;
    *wTo = t;
    // Near c = 1 the sines vanish and the linear weights set above stay in force. The test also
    // keeps a c that rounding pushed above 1 away from acos, which would return NaN.
    if (1.0f - c > 1e-5f) {
        veFloat theta = std::acos(c);
        veFloat s = std::sin(theta);
        // For c = 0 and t = 0.5, theta is π/2 and both weights are 0.7071, so the blend of two
        // unit quaternions keeps unit length; linear weights of 0.5 would shorten it.
        if (s >= 1e-5f) {
            *wFrom = std::sin((1.0f - t) * theta) / s;
            *wTo = std::sin(t * theta) / s;
        }
    }
}
} // namespace

void veQuat_Slerp(const veQuat* from, const veQuat* to, veFloat t, veQuat* r)
{
    veFloat c = QuatDot(from, to);
    veFloat wf, wt;
    // When c is close to -1 the two are opposite, sin(theta) goes to 0 and no single arc joins
    // them, so the sine weights cannot be used.
    if (c + 1.0f > 1e-5f) {
        QuatWeights(c, t, &wf, &wt);
        QuatBlend(from, wf, to, wt, r);
        return;
    }
    const veFloat kHalfPi = 1.5707964f;
    // p is perpendicular to from: the products in their dot product cancel in pairs.
    veQuat p{from->z, -from->y, from->x, -from->w};
    wf = std::sin((1.0f - t) * kHalfPi);
    wt = std::sin(t * kHalfPi);
    veQuat f = *from;
    QuatBlend(&f, wf, &p, wt, r);
}

void veQuat_SlerpNearest(const veQuat* from, const veQuat* to, veFloat t, veQuat* r)
{
    veQuat target = *to;
    veFloat c = QuatDot(from, &target);
    // Negating a quaternion keeps its rotation, so the target may be flipped to the near side. The
    // cosine flips along with it, as -0.8 to 0.8, because QuatWeights must see the angle to the
    // flipped target.
    if (c < 0.0f) {
        target = veQuat{-target.w, -target.x, -target.y, -target.z};
        c = -c;
    }
    veFloat wf, wt;
    QuatWeights(c, t, &wf, &wt);
    QuatBlend(from, wf, &target, wt, r);
}

void veQuat_Ln(const veQuat* q, veQuat* r)
{
    veQuat a = *q;
    // Taking the form with w >= 0 keeps theta within 0 to π/2, so the logarithm describes the
    // shorter turn.
    if (a.w < 0.0f)
        a = veQuat{-a.w, -a.x, -a.y, -a.z};
    // Rounding can leave w slightly above 1, where acos would give NaN.
    veFloat w = a.w > 1.0f ? 1.0f : a.w;
    veFloat theta = std::acos(w);
    veFloat k = 1.0f;
    // For a unit quaternion the vector part has length sin(theta), so this scales it to length
    // theta, half the rotation angle. A quarter turn about Z has z = 0.7071 and gives 0.7854.
    // Below the threshold the ratio is practically 1, and dividing could mean 0/0.
    if (theta >= 1e-4f)
        k = theta / std::sin(theta);
    *r = veQuat{0.0f, a.x * k, a.y * k, a.z * k};
}

void veQuat_Exp(const veQuat* q, veQuat* r)
{
    // Undoes veQuat_Ln: the length of the vector part is the half angle, and w of the input is
    // ignored. After veQuat_Ln the result may be -q instead of q, the same rotation. The zero
    // vector gives the identity, since k falls back to 1.
    veFloat theta = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z);
    veFloat k = theta > 1e-4f ? std::sin(theta) / theta : 1.0f;
    *r = veQuat{std::cos(theta), q->x * k, q->y * k, q->z * k};
}

veFloat veQuat_Normalize(veQuat* q)
{
    veFloat len = std::sqrt(QuatDot(q, q));
    if (std::fabs(len) <= 1e-5f)
        return 0.0f;
    veFloat inv = 1.0f / len;
    q->w *= inv;
    q->x *= inv;
    q->y *= inv;
    q->z *= inv;
    return len;
}

void veQuat_FromAxisAngle(const veVec3* axis, veFloat angle, veQuat* q)
{
    // A quaternion carries half the angle: a half turn about Z gives w = 0 and z = 1. The axis
    // must have unit length, or the quaternion does not.
    veFloat s = std::sin(angle * 0.5f);
    *q = veQuat{std::cos(angle * 0.5f), axis->x * s, axis->y * s, axis->z * s};
}

// ---- Boxes ----
int veExtBox_Overlaps(const veExtBox* a, const veExtBox* b)
{
    // The comparisons are strict, so boxes that only share a face count as overlapping: a maximum
    // of 2 meets a minimum of 2.
    if (a->Min.x > b->Max.x || b->Min.x > a->Max.x)
        return 0;
    if (a->Min.y > b->Max.y || b->Min.y > a->Max.y)
        return 0;
    if (a->Min.z > b->Max.z || b->Min.z > a->Max.z)
        return 0;
    return 1;
}

int veExtBox_RayCollision(const veExtBox* box, const veVec3* start, const veVec3* end, veFloat* fraction, veVec3* normal)
{
    const veFloat s[3] = {start->x, start->y, start->z};
    const veFloat e[3] = {end->x, end->y, end->z};
    const veFloat lo[3] = {box->Min.x, box->Min.y, box->Min.z};
    const veFloat hi[3] = {box->Max.x, box->Max.y, box->Max.z};
    for (int axis = 0; axis < 3; ++axis) {
        veFloat d = e[axis] - s[axis];
        veFloat face;
        veFloat sign;
        if (d > 0.0f) {
            // Only the face turned towards the start is tried, and it must lie between both ends.
            // A segment that starts strictly inside the box therefore hits nothing, since those
            // faces lie behind it.
            if (!(s[axis] <= lo[axis] && lo[axis] <= e[axis]))
                continue;
            face = lo[axis];
            sign = -1.0f;
        } else if (d < 0.0f) {
            if (!(e[axis] <= hi[axis] && hi[axis] <= s[axis]))
                continue;
            face = hi[axis];
            sign = 1.0f;
        } else {
            // A segment that does not move along this axis cannot cross its faces, and d = 0 would
            // divide by zero below.
            continue;
        }
        // The face lies between both ends, so f is within 0 to 1. From 0 to 10 with a face at 4 it
        // is 0.4.
        veFloat f = (face - s[axis]) / d;
        int inside = 1;
        for (int other = 0; other < 3; ++other) {
            if (other == axis)
                continue;
            // The crossing point must also lie within the box on the other two axes; a point
            // exactly on an edge counts as a hit.
            veFloat p = s[other] + f * (e[other] - s[other]);
            if (p < lo[other] || p > hi[other])
                inside = 0;
        }
        if (!inside)
            continue;
        // Both outputs are written on a hit only, so after a return of 0 they keep the caller's
        // values.
        if (fraction)
            *fraction = f;
        if (normal) {
            veVec3_Set(normal, axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f);
        }
        return 1;
    }
    return 0;
}

void veExtBox_GetCenter(const veExtBox* b, veVec3* r)
{
    veVec3_Set(r, (b->Min.x + b->Max.x) * 0.5f, (b->Min.y + b->Max.y) * 0.5f, (b->Min.z + b->Max.z) * 0.5f);
}

void veExtBox_Set(veExtBox* box, const veVec3* a, const veVec3* b)
{
    veExtBox o;
    // a and b may be any two opposite corners: (3, 0, 5) and (1, 2, 4) give a minimum of (1, 0, 4)
    // and a maximum of (3, 2, 5).
    o.Min = veVec3{std::fmin(a->x, b->x), std::fmin(a->y, b->y), std::fmin(a->z, b->z)};
    o.Max = veVec3{std::fmax(a->x, b->x), std::fmax(a->y, b->y), std::fmax(a->z, b->z)};
    *box = o;
}

void veExtBox_Translate(veExtBox* box, veFloat x, veFloat y, veFloat z)
{
    box->Min.x += x; box->Min.y += y; box->Min.z += z;
    box->Max.x += x; box->Max.y += y; box->Max.z += z;
}

int32_t veMath_Truncate(double value)
{
    // NaN is the one value that differs from itself. It is sorted out first because it would fail
    // both range tests and reach the cast.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    // Converting a double outside the int range is undefined in C++, so both ends are handled
    // before this cast. What remains is cut towards zero: -2.7 gives -2.
    return static_cast<int32_t>(value);
}
