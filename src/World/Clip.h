#pragma once
// Polygon clipping and projection: the plane set record, the builders of the
// view planes (from a camera, from a portal polygon), the moves of a plane
// set into another space, the corner tables for box tests, one-plane
// polygon clippers that differ only in the vertex attributes they carry, and
// projections to the driver's screen vertices.
//
// Every caller follows one pattern: clip against each plane in turn with two
// buffers used alternately, stop when a clip leaves fewer than three
// vertices, project what is left, draw it. Nothing here allocates; callers
// pass buffers sized for the worst case (input count + 1 per plane).
// Source "World\\Clip".
#include "Base/Math.h"
#include "DriverApi/DriverInterface.h"
#include "Engine/Camera.h"

#include <cstdint>

constexpr int kClipMaxPlanes = 32;
constexpr float kClipMinDepth = 0.01f;
constexpr int kClipAttributes = 6;       // u, v, r, g, b, a
constexpr int32_t kClipPlaneGeneral = 6;

// Inside means normal . p >= distance.
struct veClipPlane {
    veVec3 normal;
    float distance;
    int32_t type;
};

struct veClipPlanes {
    int32_t count;
    veClipPlane planes[kClipMaxPlanes];
    // Indices into a box's six floats (min x, y, z, max x, y, z): entries 0-2
    // pick the corner farthest along the normal, entries 3-5 the nearest.
    int32_t cornerRows[kClipMaxPlanes][6];
    const int32_t* rows[kClipMaxPlanes];
};

// Per-vertex attributes of the clippers: six floats a vertex.
struct veClipAttr {
    float u, v, r, g, b, a;
};
static_assert(sizeof(veClipAttr) == kClipAttributes * sizeof(float));

// One-plane clippers (Sutherland-Hodgman). The output arrays must hold
// inCount + 1 vertices, which a convex input never exceeds; an input that
// would (it was not convex) gives no output at all rather than more. The
// output count is always written; the result is 1 when it is above 2.
int veClip_PolyPlaneXYZ(const veClipPlane* plane, const veVec3* in, veVec3* out, int inCount, int* outCount);
// u, v carried.
int veClip_PolyPlaneUV(veClipAttr* outAttr, const veClipPlane* plane, const veVec3* in, veVec3* out,
                       const veClipAttr* inAttr, int inCount, int* outCount);
// r, g, b carried; a crossing vertex's u, v, a are copied from the vertex
// it leaves.
int veClip_PolyPlaneColour(veClipAttr* outAttr, const veClipPlane* plane, const veVec3* in, veVec3* out,
                           const veClipAttr* inAttr, int inCount, int* outCount);
// u, v, r, g, b carried; a crossing vertex's a is copied.
int veClip_PolyPlaneAttr5(veClipAttr* outAttr, const veClipPlane* plane, const veVec3* in, veVec3* out,
                          const veClipAttr* inAttr, int inCount, int* outCount);
// All six carried.
int veClip_PolyPlaneAttr6(veClipAttr* outAttr, const veClipPlane* plane, const veVec3* in, veVec3* out,
                          const veClipAttr* inAttr, int inCount, int* outCount);

// What the projection reads of a camera, copied out so that a loop writing
// vertices keeps it in registers.
struct veClipProjection {
    float scale, xCentre, yCentre, left, right, top, bottom, zScale;
};
inline veClipProjection veClip_ProjectionOf(const veCamera* c)
{
    return veClipProjection{c->scale, c->xCentre, c->yCentre, c->left, c->right, c->top, c->bottom, c->zScale};
}
// One camera-space point to a screen vertex's x, y and z. Plain compares:
// the library's fmin and fmax are calls, and this runs for every vertex drawn.
inline void veClip_ProjectPoint(DriverVertex* out, const veClipProjection& c, const veVec3& p)
{
    const float depth = -p.z > kClipMinDepth ? -p.z : kClipMinDepth;
    const float k = c.scale / depth;
    const float x = p.x * k + c.xCentre, y = c.yCentre - p.y * k;
    out->X = !(x >= c.left) ? c.left : (x > c.right ? c.right : x);
    out->Y = !(y >= c.top) ? c.top : (y > c.bottom ? c.bottom : y);
    out->Z = c.zScale * depth;
}
// Camera-space positions to screen vertices: depth -z raised to 0.01, x and
// y held inside the camera rectangle, z = z scale x depth. Each copies the
// attributes it names and returns the end of the written output. attributes
// may be null for the UV projection only when count is 0.
DriverVertex* veClip_ProjectPolyAttr6(DriverVertex* out, const veCamera* camera, const veVec3* positions,
                                      const veClipAttr* attributes, int count);
DriverVertex* veClip_ProjectPolyAttr5(DriverVertex* out, const veCamera* camera, const veVec3* positions,
                                      const veClipAttr* attributes, int count);

// The four side planes and the near plane (distance 2 / z scale) of a camera
// in camera space, and a far plane while its far clip is on.
void veClip_ViewPlanes(veClipPlanes* planes, const veCamera* camera);
// One plane through the eye for each edge of a camera-space polygon of
// fewer than 32 vertices (0 for 32 or more); edges shorter than 0.1 on
// every axis add none. reverse swaps each edge's ends.
int veClip_PlanesFromPolygon(veClipPlanes* planes, const veVec3* polygon, int count, int reverse);
// Camera space to world space, widened by 0.001.
void veClip_TransformPlanes(const veCamera* camera, const veClipPlanes* in, veClipPlanes* out);
void veClip_RotatePlanes(const veXform* rotation, const veClipPlanes* in, veClipPlanes* out);
void veClip_PlanesPrepareBoxTest(veClipPlanes* planes);

void veClip_RotateTransposed(const veXform* xform, const veVec3* v, veVec3* out);

// Box tests with the corner rows: box is {min x, y, z, max x, y, z}.
// Wholly behind: even the farthest corner is behind or on the plane.
inline bool veClip_BoxBehind(const veClipPlanes* p, int i, const float* box)
{
    const int32_t* r = p->rows[i];
    const veClipPlane& c = p->planes[i];
    return c.normal.x * box[r[0]] + c.normal.y * box[r[1]] + c.normal.z * box[r[2]] <= c.distance;
}
// Wholly in front: even the nearest corner is in front.
inline bool veClip_BoxInFront(const veClipPlanes* p, int i, const float* box)
{
    const int32_t* r = p->rows[i];
    const veClipPlane& c = p->planes[i];
    return c.normal.x * box[r[3]] + c.normal.y * box[r[4]] + c.normal.z * box[r[5]] > c.distance;
}
