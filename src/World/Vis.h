#pragma once
// Visibility: which parts of a world can be seen from the camera. Two
// sources from the level: the cluster visibility rows (which cluster can
// see which) and the areas with their portals, which door models close.
//
// The result is stamped into per-leaf, per-node, per-cluster, per-area and
// per-surface tables as frame numbers: visible means stamped with the
// world's current vis frame, so nothing is cleared between frames. The full
// recomputation runs only when the camera changes leaf or a door changes
// state; the model and fog passes run every frame and only test boxes and
// spheres. Source "World\\Vis". One thread, not re-entrant.
#include "Base/Math.h"

#include <cstdint>

struct veBspModel;
struct veCamera;
struct veClipPlanes;
struct veEngine;
struct veWorld;

// Allocates the node, cluster and area tables zeroed, fills the node parents
// from model 0's tree (and each leaf's parent node), and sets the area
// matrix diagonal. 0 after freeing what was allocated.
int veWorld_CreateVisTables(veWorld* world);
void veWorld_FreeVisTables(veWorld* world);

// Once per render of the world, before anything is drawn. frustum: the
// view planes in world space, for the fog lights. engine may be null (no
// statistics). Always 1.
int veWorld_UpdateVisibility(veWorld* world, veEngine* engine, const veCamera* camera, const veClipPlanes* frustum);

// A door's state: when it differs from the model's open flag, stores it,
// marks visibility dirty and writes it into the area matrix at [A][B] and
// [B][A]. 1; 0 for a null argument.
int veWorld_ConnectModelAreas(veBspModel* model, int open, veWorld* world);

// Whether leaf a can see leaf b: cluster rows, and b's area reached from
// a's through open doors (any chain of them, as the render floods).
int veWorld_TestLeafVisibility(const veWorld* world, int32_t leafA, int32_t leafB);

// 1 at the first leaf the box reaches that carries the current vis frame.
int veWorld_BoxTouchesVisibleLeaf(const veWorld* world, const veVec3* boxMin, const veVec3* boxMax);
