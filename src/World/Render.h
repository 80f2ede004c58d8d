#pragma once
// World rendering: one world as one camera sees it, between the engine's
// begin and end of frame. The passes go to the bound driver in the brackets
// it batches by: the world model (with the sky seen through sky portals and
// mirrors rendered as a second view from a reflected camera), the BSP
// models, the actors through their render hooks; then the user polygons,
// the translucent faces and polygons far to near, and the shadow pass.
//
// Cost: the trees are walked near to far with a clip-plane mask that
// shrinks as boxes fall wholly inside planes; the walks keep their own
// stacks, so a deep tree costs memory, not the program's stack. Nothing is
// allocated per face: deferred faces go into a fixed store and the render
// list is a fixed array; only the depth-sort array grows, 1024 entries at a
// time, and is freed after each flush.
//
// Module state: one render at a time. A hook or callback that starts
// another render of any world is refused. Source "World\\World".
#include "Base/Math.h"
#include "DriverApi/DriverInterface.h"
#include "Engine/ModuleTable.h"
#include "World/Clip.h"

#include <cstdint>

struct veActor;
struct veBspData;
struct veCamera;
struct veEngine;
struct veSurface;
struct veUserPoly;
struct veWorld;

constexpr int kRenderListEntries = 1024;    // across both view depths
constexpr int kRenderDeferredSlots = 256;   // across both view depths
constexpr int kRenderDeferredVertices = 16;
// Faces with more vertices are skipped: the clip buffers hold this many
// plus one a plane.
constexpr int kRenderMaxFaceVertices = 64;
constexpr int kRenderMaxShadowLights = 8;
constexpr int kRenderSortGrowth = 1024;

// What an actor's render hook is given for one view: the camera and its
// camera-space clip planes.
struct veRenderView {
    veEngine* engine;
    veWorld* world;
    const veCamera* camera;
    const veClipPlanes* planes;
};

enum : int32_t { veShadowLight_Point = 0, veShadowLight_Spot = 1 };

// One light of the shadow pass.
struct veRenderShadowLight {
    veVec3 position;
    float radius;
    int32_t type;           // veShadowLight_*
    veVec3 spotDirection;
    float spotCutoff;       // cosine of half the cone
    int32_t noNearCaps;     // 0: the light lies less than its radius before the near plane
};

// The actor library's part of the render is in the actor section of the
// module table (Engine/ModuleTable.h): the render calls each attached
// actor's render hook once per view with a veRenderView, and its shadow hook
// once per light of the shadow pass with a veRenderShadowLight.

// Fills the render's entries: the world section's RenderView and
// SetRenderState, the light, visibility, user-polygon and camera sections.
void veRender_FillModuleTable(veModuleTable* table);

// Builds the walk's copy of the trees (veBspData::walkNodes) from the
// level's nodes, planes and faces, replacing any earlier copy; the level
// must have passed the reader's checks. 1, or 0 with an error-log entry
// when the allocation fails. Cost: one pass over the nodes and faces.
int veRender_BuildTree(veBspData* bsp);
void veRender_FreeTree(veBspData* bsp);
// Builds the copy when there is none, or when it was built before the
// world's surfaces; 1 or 0 as veRender_BuildTree.
int veRender_PrepareTree(veBspData* bsp);

// The whole render of one view. 1, or 0 with an error-log entry when a
// driver pass entry fails (what was drawn stays) or on re-entry.
int veWorld_RenderView(veEngine* engine, veWorld* world, veCamera* camera);
// The passes of one view at the current mirror depth; planes are the
// camera-space clip planes of the view.
int veWorld_RenderScene(veEngine* engine, veWorld* world, const veCamera* camera, const veClipPlanes* planes);
int veWorld_RenderShadows(veEngine* engine, veWorld* world, const veCamera* camera, const veClipPlanes* planes);
// Points the light module at this world and engine (lightmap binding).
void veWorld_SetRenderState(veWorld* world, veEngine* engine);

// The actor renderer's translucent polygons of one actor, as a chain of
// loose user polygons linked through older, in screen vertices with the
// sorted flag: drawn far to near with the view's other translucent things.
// The render owns the chain from here (a full list frees it at once).
int veWorld_QueueActorPolys(veWorld* world, veUserPoly* chain);

// ---- Module state ----
enum : uint8_t {
    veRenderKind_Face = 0,
    veRenderKind_LeafPolys = 1,
    veRenderKind_ActorPolys = 2,
};

struct veRenderEntry {
    uint8_t kind;
    void* pointer;
};

struct veRenderDeferred {
    int32_t kind;    // 0
    int32_t face;
    int32_t count;
    DriverVertex vertices[kRenderDeferredVertices];
};

struct veRenderSortEntry {
    uint8_t kind;
    void* pointer;
    float key;
};

// One sky face kept for a view, in camera space.
struct veRenderSkyFace {
    int32_t texture;
    int32_t count;
    veVec3 positions[4 + kClipMaxPlanes + 1];
    veClipAttr attributes[4 + kClipMaxPlanes + 1];
};

// A node whose near subtree is being walked: its faces and its far child
// come next, with the clip-plane mask its box left.
struct veRenderWalkItem {
    int32_t node;    // walk node
    uint32_t mask;
    int32_t side;    // the viewpoint's side of its plane
};

struct veWBitmapRecord;
struct veRenderTexture {
    int32_t index;      // -1: none looked up
    veWBitmapRecord* record;
    THandle* handle;
    uint32_t chain;     // multi-texture or bump-map draw flag
};

constexpr int kRenderDepths = 2;
constexpr int kRenderWalkStack = 2 * 2048 + 4;

struct veRenderModule {
    veEngine* engine;
    DriverInterface* driver;
    veWorld* world;
    veBspData* bsp;
    veSurface* surfaces;
    int32_t mirrorsAllowed;
    int32_t depth;
    int32_t inRender;
    // The world's vis active flag while the models pass holds it cleared
    // (its trees carry no stamps); -1 outside that pass. A mirror on a model
    // views the world with it.
    int32_t modelsVisActive;
    veRenderTexture texture;   // the last texture looked up

    // The walk in progress: the camera in the space of the model walked,
    // that camera's position, the model's transform, the world-space planes.
    const veCamera* walkCamera;
    veVec3 viewpoint;
    veXform modelTransform;
    const veClipPlanes* walkPlanes;
    const veCamera* viewCamera;   // the view's own camera

    // Each depth's part of the list and of the slots begins where the part
    // of the depth below it stood when the mirror view began.
    veRenderEntry entries[kRenderListEntries];
    int32_t entryStart[kRenderDepths];
    int32_t entryCount;
    veRenderDeferred slots[kRenderDeferredSlots];
    int32_t slotStart[kRenderDepths];
    int32_t slotCount;
    veRenderSortEntry* sort;
    int32_t sortCapacity;

    veRenderSkyFace sky[kRenderDepths][6];
    int32_t skyCount[kRenderDepths];

    // Per depth: a mirror's view runs inside a walk of the main view, also
    // inside the gathering of a subtree's user polygons, and must leave
    // that walk's pending nodes as they were.
    veRenderWalkItem walk[kRenderDepths][kRenderWalkStack];
    int32_t collect[kRenderDepths][kRenderWalkStack];
};
extern veRenderModule veRender_Module;
