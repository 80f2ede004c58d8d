#pragma once
// User polygons: what the game adds to a world besides the level's faces
// (decals, muzzle flashes, particles, sprites, effect quads, bolts). Each is
// a record of at most four vertices with a bitmap, a kind and render flags,
// filed in the list of the leaf that holds its first vertex, so the world
// render draws it when that leaf is visible. A polygon lives until the game
// deletes it or, made as a once-polygon, until the end of the next render.
//
// A polygon holds one reference on its bitmap, dropped when it is freed.
// Source "World\\User". The render state below is set by the world render;
// one thread, not re-entrant.
#include "Base/Math.h"
#include "World/Clip.h"

#include <cstdint>

struct veBitmap;
struct veBspLeafInfo;
struct veCamera;
struct veEngine;
struct veWorld;

constexpr int kUserPolyMaxVertices = 4;
constexpr int kUserPolyMaxSorted = 1024;

enum : int32_t {
    veUserPoly_Textured = 0,
    veUserPoly_Shaded = 1,
    veUserPoly_Sprite = 2,
};

enum : uint32_t {
    veUserRender_NoDepthWrite = 0x1,
    veUserRender_NoDepthTest = 0x2,
    veUserRender_Sorted = 0x8,
    veUserRender_Clamp = 0x10,
    veUserRender_Flag20 = 0x20,
    veUserRender_NoFarClip = 0x40,
    veUserRender_MirrorDark = 0x80,
};

struct veUserVertex {
    float x, y, z;
    float u, v;
    float r, g, b, a;  // 0-255; a = 255 is opaque
};

struct veUserPoly {
    veWorld* world;
    veUserVertex vertices[kUserPolyMaxVertices];
    veBspLeafInfo* leafList;  // the leaf record whose list holds it, or null
    float depthKey;
    int32_t vertexCount;
    veBitmap* bitmap;
    int32_t kind;
    uint32_t renderFlags;
    float scale;              // sprites: bitmap texels to world units
    veUserPoly* newer;
    veUserPoly* older;
    veUserPoly* onceNext;
};

// The world's user-polygon record: the head of its once list first, then
// the polygon counts.
struct veUserPolyWorld {
    veUserPoly* onceHead;
    int32_t count;        // polygons of the world
    int32_t drawn;        // drawn since the counter was last cleared
};

// Null when the allocation fails, when count is outside 1-4, when a textured
// polygon or a sprite has no bitmap, or when the world has no user-polygon
// record. Takes a reference on the bitmap.
veUserPoly* veUserPoly_New(veWorld* world, const veUserVertex* vertices, int count, veBitmap* bitmap, int kind,
                           uint32_t renderFlags, float scale);
// Freed after the next world render.
veUserPoly* veUserPoly_NewOnce(veWorld* world, const veUserVertex* vertices, int count, veBitmap* bitmap, int kind,
                               uint32_t renderFlags, float scale);
// Unlinks (also from the once list), counts it off and frees it.
void veUserPoly_Delete(veUserPoly* poly, veWorld* world);
void veUserPoly_Unlink(veUserPoly* poly);
void veUserPoly_Link(veUserPoly* poly, veWorld* world);
void veUserPoly_Move(veUserPoly* poly, veWorld* world, const veUserVertex* vertex);

int veUserPoly_PrepareWorld(veWorld* world);
int veUserPoly_PrepareEngine(veEngine* engine);
void veUserPoly_DisposeWorld(veWorld* world);
void veUserPoly_DisposeEngine(veEngine* engine);
// Frees the once list, every leaf's list and the world's record.
void veUserPoly_FreeWorld(veWorld* world);
void veUserPoly_FreeLeafList(veUserPoly* first, veWorld* world);
void veUserPoly_FreeOnceList(veUserPoly* first, veWorld* world);
void veUserPoly_FlushOnce(veWorld* world);
int veUserPoly_Count(const veWorld* world);
// The newest polygon of the world's once list (linked through onceNext); null for none.
const veUserPoly* veUserPoly_FirstOnce(const veWorld* world);

// A polygon in no world and no list, for chains the actor renderer hands to
// the world render (linked through older); takes a bitmap reference.
veUserPoly* veUserPoly_NewLoose(const veUserVertex* vertices, int count, veBitmap* bitmap, int kind,
                                uint32_t renderFlags, float scale);
void veUserPoly_FreeChain(veUserPoly* first);

// Drawing, with the render state below.
void veUserPoly_RenderList(veUserPoly* first);
int veUserPoly_Render(veUserPoly* poly);
// The vertices are screen vertices already: x, y in pixels, z the depth.
int veUserPoly_RenderDirect(veUserPoly* poly);
// The driver flags of a polygon (direct: the sorted flag adds nothing).
uint32_t veUserPoly_DrawFlags(const veUserPoly* poly, int direct);

struct veUserPolyModule {
    veEngine* engine;
    veWorld* world;
    const veCamera* camera;
    const veClipPlanes* planes;   // world-space view planes
    int32_t mirrorDepth;
    veClipPlanes ownPlanes;       // what veUserPoly_SetRenderCamera made
    veUserPoly* sorted[kUserPolyMaxSorted];
};
extern veUserPolyModule veUserPoly_Module;

void veUserPoly_SetRenderState(veEngine* engine, veWorld* world, const veCamera* camera, const veClipPlanes* planes,
                               int mirrorDepth);
// Sets the camera and world-space planes from the camera's own view planes.
void veUserPoly_SetRenderCamera(const veCamera* camera);
