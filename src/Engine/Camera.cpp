// The camera: screen rectangle, projection scales, side angles and its
// place in the world.
#include "Engine/Camera.h"

#include "Base/Error.h"
#include "Base/Heap.h"

#include <cmath>

namespace {

// Turns camera-space points into pixels and depth, and keeps the values needed for that beside the
// camera's place in the world. veCamera_Configure derives scales, centre and side angles from the
// screen rectangle, while veCamera_SetViewTransform stores the pose and its inverse. The two write
// separate fields, so either can be called again without redoing the other. A world point goes
// through veCamera_PointToView first, and its result then goes to veCamera_Project or
// veCamera_ProjectClamped.
const char* const kModule = "Engine\\Camera";

constexpr float kDefaultFactor = 2.0f;
constexpr float kDefaultZScale = 0.5f;
constexpr float kMinFactor = 0.0001f;
constexpr float kMinSize = 0.0001f;
constexpr float kMinDistance = 0.01f;

bool RectUsable(const veCameraRect* r) { return r && r->right >= r->left && r->bottom >= r->top; }

void ProjectInto(veVec3* out, const veVec3& p, const veCamera& c)
{
    // A point at or behind the eye is treated as 0.01 in front of it. The division stays finite,
    // but such a point still gets a screen position, so the projection is no visibility test.
    const float d = std::fmax(-p.z, kMinDistance);
    const float k = c.scale / d;
    out->x = p.x * k + c.xCentre;
    // Camera y grows upwards and screen y downwards, hence the minus. With scale 320, the point
    // (1, 1, -10) gives k = 32 and lands 32 pixels right of the centre and 32 above it.
    out->y = c.yCentre - p.y * k;
    out->z = c.zScale * d;
}

} // namespace

veCamera* veCamera_New(const veCameraRect* rect)
{
    if (!RectUsable(rect)) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    veCamera* c = static_cast<veCamera*>(veHeap_AllocateClear(sizeof(veCamera)));
    if (!c) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    c->zScale = kDefaultZScale;
    veXform_SetIdentity(&c->transform);
    veXform_SetIdentity(&c->worldToCamera);
    // The result can be ignored: the rectangle was checked above and c is not null.
    veCamera_Configure(rect, c, kDefaultFactor);
    return c;
}

void veCamera_Destroy(veCamera** camera)
{
    if (!camera)
        return;
    veHeap_Free(*camera);
    *camera = nullptr;
}

int veCamera_Configure(const veCameraRect* rect, veCamera* c, float factor)
{
    if (!c || !RectUsable(rect)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // The negated comparison also catches a NaN factor, which "<=" would let through.
    if (!(std::fabs(factor) > kMinFactor))
        factor = kMinFactor;
    c->factor = factor;
    c->left = static_cast<float>(rect->left);
    c->right = static_cast<float>(rect->right);
    c->top = static_cast<float>(rect->top);
    c->bottom = static_cast<float>(rect->bottom);
    // The edges are inclusive pixels: 0 to 639 is a width of 640.
    c->width = c->right - c->left + 1;
    c->height = c->bottom - c->top + 1;
    const float w = c->width > 0 ? c->width : kMinSize;
    const float h = c->height > 0 ? c->height : kMinSize;
    c->xScale = w / factor;
    c->yScale = h / factor;
    c->scale = std::fmax(c->xScale, c->yScale);
    // The centre lies midway between the edge pixels: for 0 to 639 it is 320 - 0.5 = 319.5.
    c->xCentre = c->width * 0.5f + c->left - 0.5f;
    c->yCentre = c->height * 0.5f + c->top - 0.5f;
    // Each side angle is the complement of half the view angle. For 640 x 480 and factor 2 the
    // scales are 320 and 240, so k = 320. The horizontal angle is atan(1) = 45 degrees and the
    // vertical one atan(320 / 240), about 53.1, against a half view of 36.9.
    const float k = 2.0f * c->scale / factor;
    const float horizontal = std::atan(k / c->xScale);
    const float vertical = std::atan(k / c->yScale);
    c->sinH = std::sin(horizontal);
    c->cosH = std::cos(horizontal);
    c->sinV = std::sin(vertical);
    c->cosV = std::cos(vertical);
    return 1;
}

int veCamera_SetViewTransform(const veXform* transform, veCamera* c)
{
    if (!transform || !c)
        return 0;
    c->transform = *transform;
    c->position = veVec3{transform->TX, transform->TY, transform->TZ};
    veCamera_InvertTransform(&c->worldToCamera, transform);
    return 1;
}

int veCamera_PointToView(veVec3* out, const veVec3* point, const veCamera* c)
{
    if (!out || !point || !c)
        return 0;
    veXform_TransformPoint(&c->worldToCamera, point, out);
    return 1;
}

int veCamera_Project(veVec3* out, const veVec3* p, const veCamera* c)
{
    if (!out || !p || !c)
        return 0;
    ProjectInto(out, *p, *c);
    return 1;
}

int veCamera_ProjectClamped(veVec3* out, const veVec3* p, const veCamera* c)
{
    if (!out || !p || !c)
        return 0;
    ProjectInto(out, *p, *c);
    // Only x and y are clamped; z keeps the depth of the unclamped point.
    out->x = std::fmin(std::fmax(out->x, c->left), c->right);
    out->y = std::fmin(std::fmax(out->y, c->top), c->bottom);
    return 1;
}

float veCamera_GetScale(const veCamera* c) { return c ? c->scale : 0.0f; }

int veCamera_GetRect(const veCamera* c, int* left, int* right, int* top, int* bottom)
{
    if (!c)
        return 0;
    if (left)
        *left = static_cast<int>(c->left);
    if (right)
        *right = static_cast<int>(c->right);
    if (top)
        *top = static_cast<int>(c->top);
    if (bottom)
        *bottom = static_cast<int>(c->bottom);
    return 1;
}

int veCamera_GetFarClip(const veCamera* c, int* on, float* distance)
{
    if (!c)
        return 0;
    if (on)
        *on = c->farClip;
    if (distance)
        *distance = c->farDistance;
    return 1;
}

int veCamera_SetFarClip(veCamera* c, int on, float distance)
{
    if (!c)
        return 0;
    c->farClip = on;
    c->farDistance = distance;
    return 1;
}

int veCamera_GetEyePosition(const veCamera* c, veVec3* eye)
{
    if (!c || !eye)
        return 0;
    *eye = (c->mirror.flags & veCameraMirror_Active) ? c->mirror.eye : c->position;
    return 1;
}

void veCamera_InvertTransform(veXform* out, const veXform* t)
{
    if (!out || !t)
        return;
    veXform_GetInverse(t, out);
}
