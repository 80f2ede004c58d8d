#pragma once
// The 3x3 helpers of the physics module: rows of floats, as the records
// keep them. Nothing outside src/Physics includes this header.
#include "Base/Math.h"
#include "Physics/Physics.h"

namespace phys {

inline vePhysMat3 Identity()
{
    return vePhysMat3 {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
}

inline vePhysMat3 Diagonal(float a, float b, float c)
{
    return vePhysMat3 {{{a, 0, 0}, {0, b, 0}, {0, 0, c}}};
}

inline veVec3 Mul(const vePhysMat3& m, const veVec3& v)
{
    return veVec3 {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
                   m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
                   m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

// mᵀ·v
inline veVec3 MulTransposed(const vePhysMat3& m, const veVec3& v)
{
    return veVec3 {m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z,
                   m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
                   m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
}

inline vePhysMat3 Mul(const vePhysMat3& a, const vePhysMat3& b)
{
    vePhysMat3 r {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

inline vePhysMat3 Transpose(const vePhysMat3& a)
{
    vePhysMat3 r {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[j][i];
    return r;
}

inline vePhysMat3 Add(const vePhysMat3& a, const vePhysMat3& b)
{
    vePhysMat3 r {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][j] + b.m[i][j];
    return r;
}

inline vePhysMat3 Scale(const vePhysMat3& a, float s)
{
    vePhysMat3 r {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][j] * s;
    return r;
}

// [r]x: the matrix of the cross product r × v.
inline vePhysMat3 Cross(const veVec3& r)
{
    return vePhysMat3 {{{0, -r.z, r.y}, {r.z, 0, -r.x}, {-r.y, r.x, 0}}};
}

// R·M·Rᵀ: a body-frame tensor in world axes.
inline vePhysMat3 ToWorld(const vePhysMat3& rotation, const vePhysMat3& tensor)
{
    return Mul(Mul(rotation, tensor), Transpose(rotation));
}

inline veVec3 CrossV(const veVec3& a, const veVec3& b)
{
    veVec3 r;
    veVec3_CrossProduct(&a, &b, &r);
    return r;
}

inline veVec3 AddV(const veVec3& a, const veVec3& b)
{
    return veVec3 {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline veVec3 SubV(const veVec3& a, const veVec3& b)
{
    return veVec3 {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline veVec3 ScaleV(const veVec3& a, float s)
{
    return veVec3 {a.x * s, a.y * s, a.z * s};
}

inline vePhysMat3 FromXform(const veXform& x)
{
    return vePhysMat3 {{{x.AX, x.AY, x.AZ}, {x.BX, x.BY, x.BZ}, {x.CX, x.CY, x.CZ}}};
}

inline veXform ToXform(const vePhysMat3& m, const veVec3& translation)
{
    return veXform {m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2],
                    m.m[2][0], m.m[2][1], m.m[2][2], translation.x, translation.y, translation.z};
}

// Stops a body whose motion went past what floats hold: the state block
// takes the pose (or, without one, the creation pose) at rest, and keeps its
// external force and torque. The error log has the body the first time.
void StopBody(vePhysBody* b, vePhysState& state, const vePhysState* pose);

} // namespace phys
