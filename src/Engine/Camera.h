#pragma once
// veCamera: one view. The screen rectangle it draws into, the scale that
// turns camera-space positions into pixels, the clip angles of its side
// planes and its place in the world. The game makes one for the screen when
// a video mode is set; the world renderer, the actor renderer and the sound
// system read it.
//
// The camera looks along its negative z axis: a point is in front when its
// camera-space z is negative. Screen y grows downwards.
//
// Failures add an error-log entry naming "Engine\\Camera" and return 0 or
// null. Nothing here allocates except veCamera_New.
#include "Base/Math.h"

#include <cstdint>

// What the world renderer keeps in the camera while it draws a mirror view:
// the flag word and the eye the view is seen from (the real eye, not its
// reflection), so that visibility still starts where the viewer stands.
struct veCameraMirror {
    int32_t flags;          // bit 0: this camera is a mirrored view
    veVec3 eye;
};

enum : int32_t { veCameraMirror_Active = 0x1 };

struct veCamera {
    float factor;           // field-of-view factor; within 0.0001 of 0: 0.0001
    float width, height;    // right - left + 1, bottom - top + 1
    float left, right, top, bottom;
    float xScale, yScale;   // width / factor, height / factor
    float scale;            // the larger of the two
    float xCentre, yCentre;
    veXform worldToCamera;
    veCameraMirror mirror;
    veXform transform;      // camera to world
    veVec3 position;
    float sinH, cosH;       // horizontal side angle
    float sinV, cosV;       // vertical side angle
    float zScale;           // 0.5 at creation
    int32_t farClip;        // 1: the view planes include a far plane
    float farDistance;
};

struct veCameraRect {
    int left, right, top, bottom;
};

// A zeroed camera with z scale 0.5, configured with factor 2.0. Null (with
// an error-log entry) when the rectangle has right < left or bottom < top,
// or when the allocation fails.
veCamera* veCamera_New(const veCameraRect* rect);
void veCamera_Destroy(veCamera** camera);

// Sets factor, size, edges, scales, centres and side angles; 0 for a null
// argument or a rectangle with right < left or bottom < top.
int veCamera_Configure(const veCameraRect* rect, veCamera* camera, float factor);
// Stores the camera-to-world transform, its position and its inverse.
// A mirrored transform (determinant -1) is fine: its rotation is still
// orthogonal, so its transpose inverts it.
int veCamera_SetViewTransform(const veXform* transform, veCamera* camera);

int veCamera_PointToView(veVec3* out, const veVec3* point, const veCamera* camera);
// x, y in pixels, z the depth (z scale x distance), with the distance -z
// raised to 0.01.
int veCamera_Project(veVec3* out, const veVec3* viewPoint, const veCamera* camera);
// The same with x and y held inside the screen rectangle.
int veCamera_ProjectClamped(veVec3* out, const veVec3* viewPoint, const veCamera* camera);

float veCamera_GetScale(const veCamera* camera);
// left, right, top, bottom truncated to ints.
int veCamera_GetRect(const veCamera* camera, int* left, int* right, int* top, int* bottom);
int veCamera_GetFarClip(const veCamera* camera, int* on, float* distance);
int veCamera_SetFarClip(veCamera* camera, int on, float distance);
// The mirror eye while the mirror flag is set, else the world position.
int veCamera_GetEyePosition(const veCamera* camera, veVec3* eye);

// The inverse of a rigid transform: rotation transposed, translation rotated
// back by it and negated.
void veCamera_InvertTransform(veXform* out, const veXform* transform);
