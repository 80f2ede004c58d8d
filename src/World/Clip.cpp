// Polygon clipping against one plane, projection to screen vertices and the
// plane sets the renderers clip with.
#include "World/Clip.h"

#include "Engine/Camera.h"

#include <cmath>

namespace {

// Divided by the camera's zScale when the near plane is built. As projected Z is zScale x depth,
// the plane always lands at screen Z 2: with zScale 0.5 it stands at depth 4, and 0.5 x 4 = 2.
constexpr float kNearDistance = 2.0f;
constexpr float kPlaneWidening = 0.001f;
constexpr float kShortEdge = 0.1f;

float Dot(const veVec3& a, const veVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

veVec3 Lerp(const veVec3& a, const veVec3& b, float t)
{
    return veVec3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// What a crossing vertex carries: the attributes from first to last are
// interpolated, the others copied from the vertex the edge leaves.
template <int First, int Last>
void CrossAttr(veClipAttr* out, const veClipAttr& a, const veClipAttr& b, float t)
{
    const float* pa = &a.u;
    const float* pb = &b.u;
    float* po = &out->u;
    for (int k = 0; k < kClipAttributes; ++k)
        po[k] = (k >= First && k <= Last) ? pa[k] + (pb[k] - pa[k]) * t : pa[k];
}

// The clip loop shared by every layout. Carry is a functor (outIndex, i, j, t)
// writing the attributes of output vertex outIndex: t < 0 for a kept vertex.
template <typename Carry>
int ClipLoop(const veClipPlane* plane, const veVec3* in, veVec3* out, int inCount, int* outCount, Carry carry)
{
    // Walks the edges i to j, writing vertex i if it is inside and then the crossing point if the
    // edge changes side, so the output keeps the input's winding. out must not be the input array:
    // a crossing can put n ahead of i, and in[0] is read again for the closing edge.
    int n = 0;
    if (!plane || !in || !out || inCount <= 0) {
        if (outCount)
            *outCount = 0;
        return 0;
    }
    // A convex polygon gains one vertex at most; more means the input was
    // not convex, and the caller's buffers do not hold it.
    const int capacity = inCount + 1;
    const float distance = plane->distance;
    float di = Dot(plane->normal, in[0]);
    // A vertex exactly on the plane counts as inside. If its neighbours are outside, the crossings
    // land on it too, so the same point can be written more than once.
    bool insideI = distance <= di;
    for (int i = 0; i < inCount; ++i) {
        const int j = i + 1 == inCount ? 0 : i + 1;
        const float dj = Dot(plane->normal, in[j]);
        const bool insideJ = distance <= dj;
        if (insideI) {
            if (n >= capacity) {
                // Zeroing n drops the whole polygon: the count is reported as 0 and the result is
                // 0, although vertices already written stay in the buffer.
                n = 0;
                break;
            }
            out[n] = in[i];
            carry(n, i, j, -1.0f);
            ++n;
        }
        if (insideI != insideJ) {
            if (n >= capacity) {
                n = 0;
                break;
            }
            // The ends lie on different sides, so dj - di cannot be 0 and t falls in 0 to 1, which
            // leaves negative values free to mark kept vertices. With distance 0, di = 3 and dj =
            // -1, t = -3 / -4 = 0.75.
            const float t = (distance - di) / (dj - di);
            out[n] = Lerp(in[i], in[j], t);
            carry(n, i, j, t);
            ++n;
        }
        // The end of this edge is the start of the next, so its distance and side are handed on
        // instead of being computed again.
        di = dj;
        insideI = insideJ;
    }
    if (outCount)
        *outCount = n;
    // One or two remaining vertices give 0 here, yet outCount still reports them.
    return n > 2;
}

template <int First, int Last>
int ClipWithAttr(veClipAttr* outAttr, const veClipPlane* plane, const veVec3* in, veVec3* out,
                 const veClipAttr* inAttr, int inCount, int* outCount)
{
    if (!outAttr || !inAttr) {
        if (outCount)
            *outCount = 0;
        return 0;
    }
    // ClipLoop decides which vertices exist and this functor fills their attributes at the same
    // index. A kept vertex takes all six unchanged; First and Last matter only at crossings.
    return ClipLoop(plane, in, out, inCount, outCount, [&](int o, int i, int j, float t) {
        if (t < 0)
            outAttr[o] = inAttr[i];
        else
            CrossAttr<First, Last>(&outAttr[o], inAttr[i], inAttr[j], t);
    });
}

// Projects count vertices; Copy writes the attributes of one screen vertex.
template <typename Copy>
DriverVertex* Project(DriverVertex* out, const veCamera* c, const veVec3* p, int count, Copy copy)
{
    // Returning out unchanged lets a caller go on appending at the returned pointer whether or not
    // anything was projected.
    if (!out || !c || !p || count <= 0)
        return out;
    const veClipProjection projection = veClip_ProjectionOf(c);
    for (int i = 0; i < count; ++i) {
        veClip_ProjectPoint(&out[i], projection, p[i]);
        copy(out[i], i);
    }
    return out + count;
}

// Only the normal is rescaled. The distance is stored as given, so it must already be measured
// along the unit normal.
void SetPlane(veClipPlane* p, float x, float y, float z, float distance)
{
    veVec3 n{x, y, z};
    veVec3_Normalize(&n);
    p->normal = n;
    p->distance = distance;
    p->type = kClipPlaneGeneral;
}

// Projects with the texture coordinates and, as asked, the colour and the
// alpha; the choice is made at compile time so the per-vertex copy stays
// branch-free. Without attributes nothing is written.
template <bool Colour, bool Alpha>
DriverVertex* ProjectAttr(DriverVertex* out, const veCamera* camera, const veVec3* positions, const veClipAttr* a,
                          int count)
{
    if (!a)
        return out;
    return Project(out, camera, positions, count, [a](DriverVertex& v, int i) {
        v.U = a[i].u;
        v.V = a[i].v;
        if constexpr (Colour) {
            v.r = a[i].r;
            v.g = a[i].g;
            v.b = a[i].b;
        }
        if constexpr (Alpha)
            v.a = a[i].a;
    });
}

} // namespace

int veClip_PolyPlaneXYZ(const veClipPlane* plane, const veVec3* in, veVec3* out, int inCount, int* outCount)
{
    return ClipLoop(plane, in, out, inCount, outCount, [](int, int, int, float) {});
}

int veClip_PolyPlaneUV(veClipAttr* outAttr, const veClipPlane* plane, const veVec3* in, veVec3* out,
                       const veClipAttr* inAttr, int inCount, int* outCount)
{
    return ClipWithAttr<0, 1>(outAttr, plane, in, out, inAttr, inCount, outCount);
}

int veClip_PolyPlaneColour(veClipAttr* outAttr, const veClipPlane* plane, const veVec3* in, veVec3* out,
                           const veClipAttr* inAttr, int inCount, int* outCount)
{
    // Indices 2 to 4 are r, g and b in the order veClipAttr declares its floats; reordering that
    // struct would change what each clipper interpolates.
    return ClipWithAttr<2, 4>(outAttr, plane, in, out, inAttr, inCount, outCount);
}

int veClip_PolyPlaneAttr5(veClipAttr* outAttr, const veClipPlane* plane, const veVec3* in, veVec3* out,
                          const veClipAttr* inAttr, int inCount, int* outCount)
{
    return ClipWithAttr<0, 4>(outAttr, plane, in, out, inAttr, inCount, outCount);
}

int veClip_PolyPlaneAttr6(veClipAttr* outAttr, const veClipPlane* plane, const veVec3* in, veVec3* out,
                          const veClipAttr* inAttr, int inCount, int* outCount)
{
    return ClipWithAttr<0, 5>(outAttr, plane, in, out, inAttr, inCount, outCount);
}

DriverVertex* veClip_ProjectPolyAttr6(DriverVertex* out, const veCamera* camera, const veVec3* positions,
                                      const veClipAttr* a, int count)
{
    return ProjectAttr<true, true>(out, camera, positions, a, count);
}

DriverVertex* veClip_ProjectPolyAttr5(DriverVertex* out, const veCamera* camera, const veVec3* positions,
                                      const veClipAttr* a, int count)
{
    // Alpha is not written, so each vertex keeps the a value its buffer already held.
    return ProjectAttr<true, false>(out, camera, positions, a, count);
}

void veClip_ViewPlanes(veClipPlanes* planes, const veCamera* c)
{
    if (!planes || !c)
        return;
    // The camera looks down negative z and the side planes pass through the eye, hence distance 0.
    // If sinH equals cosH, a point at z = -10 is inside this plane for x >= -10 and inside the
    // next for x <= 10.
    SetPlane(&planes->planes[0], c->sinH, 0, -c->cosH, 0);
    SetPlane(&planes->planes[1], -c->sinH, 0, -c->cosH, 0);
    SetPlane(&planes->planes[2], 0, c->sinV, -c->cosV, 0);
    SetPlane(&planes->planes[3], 0, -c->sinV, -c->cosV, 0);
    SetPlane(&planes->planes[4], 0, 0, -1, kNearDistance / c->zScale);
    planes->count = 5;
    if (c->farClip) {
        // Inside means z >= -(farDistance / zScale). With farDistance 1000 and zScale 0.5 this
        // keeps depths up to 2000, which project to Z 1000.
        SetPlane(&planes->planes[5], 0, 0, 1, -(c->farDistance / c->zScale));
        planes->count = 6;
    }
    veClip_PlanesPrepareBoxTest(planes);
}

int veClip_PlanesFromPolygon(veClipPlanes* planes, const veVec3* polygon, int count, int reverse)
{
    // A refused call leaves the plane set as it was. A count of 0 is accepted and yields an empty
    // set with result 1.
    if (!planes || !polygon || count >= kClipMaxPlanes || count < 0)
        return 0;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const veVec3& a = polygon[i];
        const veVec3& b = polygon[i + 1 == count ? 0 : i + 1];
        // Two nearly equal points have a cross product close to zero, which gives no dependable
        // normal. Skipped edges leave no gap, so a plane's index can differ from its edge's.
        if (std::fabs(a.x - b.x) <= kShortEdge && std::fabs(a.y - b.y) <= kShortEdge && std::fabs(a.z - b.z) <= kShortEdge)
            continue;
        veClipPlane& p = planes->planes[n++];
        // The vertices are vectors from the eye, so their cross product is normal to the plane
        // holding the eye and the edge. Swapping the operands negates it, turning the inside to
        // the other side for the opposite winding.
        if (reverse)
            veVec3_CrossProduct(&b, &a, &p.normal);
        else
            veVec3_CrossProduct(&a, &b, &p.normal);
        veVec3_Normalize(&p.normal);
        p.distance = 0;
        p.type = kClipPlaneGeneral;
    }
    planes->count = n;
    veClip_PlanesPrepareBoxTest(planes);
    return 1;
}

void veClip_TransformPlanes(const veCamera* c, const veClipPlanes* in, veClipPlanes* out)
{
    if (!c || !in || !out)
        return;
    const int count = in->count < 0 ? 0 : (in->count > kClipMaxPlanes ? kClipMaxPlanes : in->count);
    for (int i = 0; i < count; ++i) {
        const veClipPlane& p = in->planes[i];
        veClipPlane& q = out->planes[i];
        const float d = p.distance;
        veVec3 n;
        veClip_RotateTransposed(&c->worldToCamera, &p.normal, &n);
        q.normal = n;
        // A camera-space point is R(p - position), so the test n . p >= d becomes n . p >= n .
        // position + d in world space. Subtracting the widening moves the plane outwards: with n =
        // (1, 0, 0), position x 10 and d 2, the distance is 11.999.
        q.distance = Dot(n, c->position) - kPlaneWidening + d;
        q.type = p.type;
    }
    out->count = count;
    veClip_PlanesPrepareBoxTest(out);
}

void veClip_RotatePlanes(const veXform* rotation, const veClipPlanes* in, veClipPlanes* out)
{
    if (!rotation || !in || !out)
        return;
    const int count = in->count < 0 ? 0 : (in->count > kClipMaxPlanes ? kClipMaxPlanes : in->count);
    for (int i = 0; i < count; ++i) {
        // Copied by value so that in and out may be the same set.
        const veClipPlane p = in->planes[i];
        veClip_RotateTransposed(rotation, &p.normal, &out->planes[i].normal);
        // Turning about the origin leaves a plane's distance from it unchanged. Any translation in
        // the transform is ignored.
        out->planes[i].distance = p.distance;
        out->planes[i].type = p.type;
    }
    out->count = count;
    veClip_PlanesPrepareBoxTest(out);
}

// Must run again after any change to the normals or the count, since the box tests read their
// corners from these rows.
void veClip_PlanesPrepareBoxTest(veClipPlanes* planes)
{
    if (!planes)
        return;
    const int count = planes->count < 0 ? 0 : (planes->count > kClipMaxPlanes ? kClipMaxPlanes : planes->count);
    for (int i = 0; i < count; ++i) {
        const veVec3& n = planes->planes[i].normal;
        int32_t* r = planes->cornerRows[i];
        // A normal of (0.6, 0, -0.8) gives the row 3, 4, 2, 0, 1, 5: max x, max y, min z is the
        // farthest corner and the opposite one the nearest. For a zero component either choice
        // adds nothing to the dot product.
        r[0] = n.x < 0 ? 0 : 3;
        r[3] = n.x < 0 ? 3 : 0;
        r[1] = n.y < 0 ? 1 : 4;
        r[4] = n.y < 0 ? 4 : 1;
        r[2] = n.z < 0 ? 2 : 5;
        r[5] = n.z < 0 ? 5 : 2;
        // The pointer refers to this set's own table. A plain struct copy would still point into
        // the source set until this function is run on the copy.
        planes->rows[i] = r;
    }
}

// Multiplies by the transpose of the 3x3 part, which undoes the transform's turn when that part is
// a pure rotation. The input is copied first, so v and out may be the same vector.
void veClip_RotateTransposed(const veXform* x, const veVec3* v, veVec3* out)
{
    const veVec3 in = *v;
    out->x = x->AX * in.x + x->BX * in.y + x->CX * in.z;
    out->y = x->AY * in.x + x->BY * in.y + x->CY * in.z;
    out->z = x->AZ * in.x + x->BZ * in.y + x->CZ * in.z;
}
