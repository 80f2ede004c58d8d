#pragma once
// Collision and traces: every query of solid space in a world. Which leaf
// holds a point, what contents a box touches, where a segment or a moving
// box first hits the world, its BSP models and its actors, and whether a
// moving door may carry a box along.
//
// A leaf is solid for a query when its contents share a bit with the
// query's mask. BSP models are tested in their own space: a world point p
// of a model with rotation R, translation T and pivot c is taken there as
// Rᵀ(p - T - c) + c, and results come back with the inverse.
//
// Cost: boxes are tested before any tree walk (models by their current box,
// actors by their collision box) and walks visit only the children on the
// query's side. A box sweep follows the move as a segment trace does, the
// box's extent along each plane widening the path, nearest part first, and
// stops descending where the move reaches a side only after the nearest hit
// found. The walks read the copy of the trees veCollision_BuildTree made
// from checked tables, the plane in each node, and check nothing per node.
// The accept callback must not start another query.
#include "Base/Math.h"

#include <cstdint>

constexpr const char* kCollisionSource = "World\\Collision";

struct veActor;
struct veBspData;
struct veBspModel;
struct veVbspPlane;
struct veWorld;

// Masks the engine itself uses.
constexpr int32_t kContents_ModelMove = 0x43;   // model moves, shadowed lights
constexpr int32_t kContents_ActorSight = 0x15;  // actor lighting line of sight

enum : int32_t {
    veQuery_Models = 0x2,      // the world's BSP models, model 0 included
    veQuery_Actors = 0x4,      // the world's solid actors
    veQuery_FirstModel = 0x8,  // stop after the first model that passes its box test
};

// Planes made by the queries (actor hits, brush sides, flipped or turned planes).
constexpr int32_t kPlaneType_Made = 6;

// (model, null, user) before each model is tested, (null, actor, user) for
// each actor; 0 leaves it out of the query.
typedef int (*veCollisionAcceptFn)(veBspModel* model, veActor* actor, void* userData);

struct veContentsResult {
    int32_t reserved;      // always 0
    veBspModel* model;
    veActor* actor;
    int32_t contents;      // OR of every leaf the box is inside, over all models tested
};

struct veSweepResult {
    veBspModel* model;
    int32_t reserved;      // always 0
    veActor* actor;
    veVec3 impact;
    // Fraction of the whole movement at the impact, 0-1.
    float fraction;
    veVec3 normal;
    float distance;
};

struct veSweepRequest {
    const veVec3* boxMin;  // both null (or either null): a segment trace
    const veVec3* boxMax;
    const veVec3* start;
    const veVec3* end;
    int32_t contentsMask;
    int32_t flags;         // veQuery_*
    int32_t userMask;
    veCollisionAcceptFn accept;
    veSweepResult* result;
    void* userData;
};

// Descends from the node (a negative node is a leaf already) taking the front
// child when the point's distance is 0 or more; the leaf number, or -1 for a
// world without level data or a node outside the tree.
int32_t veCollision_LeafAtPoint(const veWorld* world, int32_t startNode, const veVec3* point);
// 1 box in front, 2 behind, 3 both (touching counts on both sides).
int veCollision_ClassifyBox(const veVbspPlane* plane, const veVec3* boxMin, const veVec3* boxMax);
// 1 when an actor or a model was hit (result filled), else 0 with the result
// cleared.
int veCollision_TestBox(veWorld* world, const veVec3* position, const veVec3* boxMin, const veVec3* boxMax,
                        int32_t flags, int32_t userMask, veCollisionAcceptFn accept, void* userData,
                        veContentsResult* result);
// 1 on a hit. The model, reserved and actor outputs are cleared first; the
// impact and plane are written only on a hit. Every out pointer may be null.
// A segment that starts inside a solid reports a hit at its start with a
// zero plane.
int veCollision_TraceSegment(veWorld* world, const veVec3* start, const veVec3* end, int32_t contentsMask,
                             int32_t flags, veVec3* impact, veVbspPlane* plane, veBspModel** model,
                             int32_t* reserved, veActor** actor, int32_t userMask, veCollisionAcceptFn accept,
                             void* userData);
// A box sweep through a world when both box pointers are given, else a
// segment trace. 1 on a
// hit with the result filled; 0 with its model, reserved word and actor
// cleared. A box that starts inside a solid reports a hit at its start.
int veCollision_Sweep(veWorld* world, const veSweepRequest* request);
// The same query with the box sweep visiting every leaf the move's bounds
// touch, in tree order, instead of following the move's path: several times
// slower, hit for hit what veCollision_Sweep gives. Kept as the reference the
// path walk is checked against, in tests and benches.
int veCollision_SweepEveryLeaf(veWorld* world, const veSweepRequest* request);
// Whether a box at a position survives the model moving from its current
// transform to the new one: 1 with *outPosition the position (untouched) or
// the position it is carried to; 0 when the box would be pushed into
// something (the door must stop), *outPosition the position.
int veCollision_ModelMoveTest(veBspModel* model, const veXform* newTransform, veWorld* world, const veVec3* boxMin,
                              const veVec3* boxMax, const veVec3* position, veVec3* outPosition);
// The segment against each model's tree in model order with mask 0x15; the
// first that blocks it ends the search. Outputs: the impact in that model's
// space, the level plane hit and the node it was found at (may be null).
int veCollision_RayHitsModels(veWorld* world, const veVec3* start, const veVec3* end, veVec3* impact,
                              int32_t* planeIndex, int32_t* node);
// Whether a segment from a node of the level's tree meets a leaf of the mask.
int veCollision_SegmentBlocked(const veWorld* world, int32_t node, const veVec3* start, const veVec3* end,
                               int32_t contentsMask);

// Builds the walks' copy of the level's trees (veBspData::trace*), checking
// every index it takes in and the trees' depth; 0 with the copy absent (no
// query then finds anything in the level) when a check fails. The world
// builds it with the level; a level made by hand must call it before any
// query, and again after changing the tables. FreeTree releases it.
int veCollision_BuildTree(veBspData* bsp);
void veCollision_FreeTree(veBspData* bsp);

// normal = (a - c) x (b - c), normalised when not 0; distance = normal . b; type 6.
void vePlane_FromPoints(const veVec3* a, const veVec3* b, const veVec3* c, veVbspPlane* plane);
// Signed distance of a point; axial planes read one coordinate.
float vePlane_PointDistance(const veVbspPlane* plane, const veVec3* point);
// The plane's distance pushed out by a box, for a box at the point.
float vePlane_PushOut(const veVec3* normal, float distance, const veVec3* boxMin, const veVec3* boxMax);
// The bounds of a box moving between two points, grown by 1.
void veCollision_MoveBounds(const veVec3* start, const veVec3* end, const veVec3* boxMin, const veVec3* boxMax,
                            veExtBox* bounds);
