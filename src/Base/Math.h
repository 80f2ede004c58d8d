#pragma once
// The engine's small linear-algebra kit: 3-vectors, rigid 3x4 transforms,
// quaternions and axis-aligned boxes, all in 32-bit floats, angles in radians.
// Every function is straight-line arithmetic on caller-provided records: none
// allocates, none fails unless stated. A result may be the same record as an
// input unless stated.

#include <cstdint>

typedef float veFloat;

struct veVec3 {
    veFloat x, y, z;
};

// A 3x3 rotation by rows, then a translation. A point p maps to M·p + T:
// p'.x = AX·p.x + AY·p.y + AZ·p.z + TX, and likewise rows B and C for y and z.
// The columns of M are the images of the unit axes.
struct veXform {
    veFloat AX, AY, AZ;
    veFloat BX, BY, BZ;
    veFloat CX, CY, CZ;
    veFloat TX, TY, TZ;
};

// w is the scalar part; q and -q stand for the same rotation.
struct veQuat {
    veFloat w, x, y, z;
};

struct veExtBox {
    veVec3 Min;
    veVec3 Max;
};

static_assert(sizeof(veVec3) == 12, "veVec3 is three floats");
static_assert(sizeof(veXform) == 48, "veXform is twelve floats");
static_assert(sizeof(veQuat) == 16, "veQuat is four floats");
static_assert(sizeof(veExtBox) == 24, "veExtBox is six floats");

// ---- Vectors ----
void veVec3_Add(const veVec3* a, const veVec3* b, veVec3* result);
void veVec3_Subtract(const veVec3* a, const veVec3* b, veVec3* result);  // a - b
void veVec3_Scale(const veVec3* v, veFloat s, veVec3* result);
void veVec3_AddScaled(const veVec3* a, veFloat s, const veVec3* b, veVec3* result);  // a + s·b
void veVec3_Negate(veVec3* v);
void veVec3_Clear(veVec3* v);
void veVec3_Set(veVec3* v, veFloat x, veFloat y, veFloat z);
veFloat veVec3_DotProduct(const veVec3* a, const veVec3* b);
veFloat veVec3_Length(const veVec3* v);
veFloat veVec3_LengthSquared(const veVec3* v);
veFloat veVec3_DistanceBetween(const veVec3* a, const veVec3* b);
// 1 when every component differs by at most tolerance.
// Saturating float-to-int step for figures a level or a script may give:
// beyond the int range the value holds at its end, NaN gives 0.
int32_t veMath_Truncate(double value);

int veVec3_Compare(const veVec3* a, const veVec3* b, veFloat tolerance);
// Divides v by its length and returns the former length; a vector of length
// exactly 0 is left unchanged and 0 is returned.
veFloat veVec3_Normalize(veVec3* v);
// result = first × second, right-handed (x × y = z).
void veVec3_CrossProduct(const veVec3* first, const veVec3* second, veVec3* result);

// ---- Transforms ----
void veXform_SetIdentity(veXform* xform);
void veXform_SetTranslation(veXform* xform, veFloat x, veFloat y, veFloat z);  // identity rotation
// result = left · right: right applies first. Rotation L·R, translation L·Tr + Tl.
void veXform_Multiply(const veXform* left, const veXform* right, veXform* result);
void veXform_TransformPoint(const veXform* xform, const veVec3* point, veVec3* result);
// A count of 0 or less does nothing. Source and destination may be the same array.
void veXform_TransformArray(const veXform* xform, const veVec3* source, veVec3* destination, int count);
void veXform_Rotate(const veXform* xform, const veVec3* vector, veVec3* result);  // M·v, no translation
// Mᵀ·(p - T): the inverse of a rigid transform applied to a point.
void veXform_TransformPointInverse(const veXform* xform, const veVec3* point, veVec3* result);
// Inverse of a rigid transform: rotation Mᵀ, translation -(Mᵀ·T).
void veXform_GetInverse(const veXform* xform, veXform* result);
void veXform_SetXRotation(veXform* xform, veFloat angle);
void veXform_SetYRotation(veXform* xform, veFloat angle);
void veXform_SetZRotation(veXform* xform, veFloat angle);
// Replace xform by Rot·xform: the rotation about the axis applies after it,
// so the translation turns too.
void veXform_RotateX(veXform* xform, veFloat angle);
void veXform_RotateY(veXform* xform, veFloat angle);
void veXform_RotateZ(veXform* xform, veFloat angle);
// Replace xform by Trans·xform: (x, y, z) is added to the translation.
void veXform_Translate(veXform* xform, veFloat x, veFloat y, veFloat z);
// Rotation Rx(x)·Ry(y)·Rz(z) (a point turns about Z first), translation zero.
void veXform_SetEulerAngles(veXform* xform, const veVec3* angles);
void veXform_GetEulerAngles(const veXform* xform, veVec3* angles);
// Reflects xform in the plane {p : normal·p = distance}: the translation point
// is reflected, each column is reflected and renormalised (a zero column stays).
// The result has determinant -1, for drawing mirror images.
void veXform_Mirror(veXform* result, const veVec3* normal, veFloat distance, const veXform* xform);
// Column index 0, 1 or 2 of the rotation; columns 0 and 2 come negated (the
// engine's left and forward directions). Any other index clears result.
void veXform_GetColumn(const veXform* xform, int index, veVec3* result);
// Builds the rotation from its three columns (images of x, y, z); translation zero.
void veXform_SetFromColumns(veXform* xform, const veVec3* x, const veVec3* y, const veVec3* z);

// ---- Quaternions ----
void veQuat_SetIdentity(veQuat* q);
// Hamilton product first·second.
void veQuat_Multiply(const veQuat* first, const veQuat* second, veQuat* result);
// The rotation of a unit quaternion; translation zero.
void veQuat_ToMatrix(const veQuat* q, veXform* xform);
// The quaternion of the rotation part. For a matrix that is no rotation the
// result may be left unchanged.
void veQuat_FromMatrix(const veXform* xform, veQuat* q);
// Spherical interpolation without sign flip: the longer arc when from·to < 0.
void veQuat_Slerp(const veQuat* from, const veQuat* to, veFloat t, veQuat* result);
// As veQuat_Slerp, but along the shorter arc.
void veQuat_SlerpNearest(const veQuat* from, const veQuat* to, veFloat t, veQuat* result);
void veQuat_Ln(const veQuat* q, veQuat* result);
void veQuat_Exp(const veQuat* q, veQuat* result);
// Divides by the length and returns it; within 1e-5 of 0 leaves q and returns 0.
veFloat veQuat_Normalize(veQuat* q);
void veQuat_FromAxisAngle(const veVec3* axis, veFloat angle, veQuat* q);

// ---- Boxes ----
// 1 unless one box's minimum exceeds the other's maximum on some axis.
int veExtBox_Overlaps(const veExtBox* a, const veExtBox* b);
// Segment start→end against the box faces, axis by axis (x, y, z); the first
// face hit wins, not the nearest. On a hit stores the fraction and the face
// normal (when given) and returns 1.
int veExtBox_RayCollision(const veExtBox* box, const veVec3* start, const veVec3* end, veFloat* fraction, veVec3* normal);
void veExtBox_GetCenter(const veExtBox* box, veVec3* result);
// The minimum and maximum sorted per axis.
void veExtBox_Set(veExtBox* box, const veVec3* a, const veVec3* b);
void veExtBox_Translate(veExtBox* box, veFloat x, veFloat y, veFloat z);
