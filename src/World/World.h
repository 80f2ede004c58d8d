#pragma once
// veWorld: one playable world. The level read from a ".bsp" file (or an empty
// box of 2000 units when no file is given) with everything the engine keeps
// per level: the actors placed in it, its BSP models with their current
// transforms, its entity sets, its bitmaps, its sky box, its fog lights, its
// light state and its visibility bookkeeping.
//
// Life: veWorld_Build gives a world with one reference; the engine takes a
// second one while the world is registered. veWorld_Free drops one and frees
// everything at the last, including the references the world holds on its
// actors and bitmaps. One thread; nothing here is re-entrant.
//
// Failures add an error-log entry naming "World\\World" (the fog lights
// "World\\Fog", the world bitmaps "World\\WBitmap") and return 0 or null.
#include "Base/Math.h"
#include "Engine/ModuleTable.h"
#include "World/Bsp.h"

#include <cstdint>

// Source names of the world object's and the world bitmaps' error-log entries.
constexpr const char* kWorldSource = "World\\World";
constexpr const char* kWBitmapSource = "World\\WBitmap";

struct DriverInterface;
struct veActor;
struct veBitmap;
struct veBitmapList;
struct veEngine;
struct veEntityCatalog;
struct veEntityGroup;
struct veFogVolume;
struct veLightState;
struct veWorld;   // its fields: World/WorldRecord.h, the world's own

constexpr int kWorldMaxEntitySets = 256;
constexpr int kWorldMaxVisibleFog = 12;
constexpr float kSkyBoxHalfSize = 5000.0f;
// Deepest model tree a world accepts: every tree walk recurses that far at most.
constexpr int kWorldMaxTreeDepth = 2048;

// Render flag bits of actor entries and models.
enum : int32_t {
    veRender_MainView = 1,
    veRender_MirrorViews = 2,
    veRender_Always = 4,   // both views, without the leaf visibility test
    veRender_Solid = 8,    // actors: solid for collision
};

// ---- The world's entries of the module table ----
// Fills the world section (references, freeing, bitmap list, bitmaps dirty
// flag, lightmap surfaces); the render entries are left to the renderer.
void veWorld_FillModuleTable(veModuleTable* table);

// ---- Creation and references ----
// file: an open level file, or null for the empty box. The world is built for
// the engine it will be registered with: it takes a copy of the engine's
// module table, refused when an entry the world requires is missing
// (veModules_CheckWorld), and chains companion bitmaps as the engine's bound
// driver allows. Null on failure with the error-log trail; nothing stays
// allocated.
veWorld* veWorld_Build(veVFile* file, const veEngine* engine);
// Drops one reference; the last frees everything and clears *world. While
// references remain *world is left as it is and must not be used by the
// caller. Null and a null *world are allowed.
void veWorld_Free(veWorld** world);
void veWorld_AddReference(veWorld* world);

// ---- Actors ----
int veWorld_AttachActor(veActor* actor, veWorld* world, int32_t renderFlags, int32_t userData);
int veWorld_DetachActor(veActor* actor, veWorld* world);
int veWorld_ChangeActorFlags(veActor* actor, veWorld* world, int32_t renderFlags);

// ---- Models ----
// Stores the transform, recomputes the current box (initial box turned by the
// rotation, centred on its centre plus the translation, grown by 1) and sets
// the moved bit. 1 (0 for a null argument).
int veWorld_PlaceModel(veBspModel* model, const veXform* transform);
int veWorld_CopyModelTransform(veXform* out, const veBspModel* model);
// Null gives model 0; null after the last model of the level.
veBspModel* veWorld_NextModel(veWorld* world, const veBspModel* model);
void* veWorld_GetModelUserData(const veBspModel* model);
int veWorld_SetModelUserData(veBspModel* model, void* userData);
veMotion* veWorld_GetModelMotion(veWorld* world, const veBspModel* model);
int veWorld_GetModelOrigin(const veBspModel* model, veVec3* origin);
// The initial box relative to the model's origin.
int veWorld_GetModelBox(const veBspModel* model, veExtBox* box);
// The leaf holding a point, from model 0's root; -1 without level data.
int32_t veWorld_LeafAtPoint(const veWorld* world, const veVec3* point);
int veWorld_LeafVisible(const veWorld* world, int32_t leaf);
// Mᵀ·v: a vector turned by the transpose of a rotation.
void veWorld_RotateByTranspose(const veXform* xform, const veVec3* v, veVec3* result);

// ---- Fog lights ----
// One fog light per "FogLight" entity. The class's fields are read by their
// declared layout, not by fixed offsets: the first point or colour field is
// the position, the next point or colour field the colour, and the next two
// float fields the brightness and the radius.
int veFog_ReadFogLights(veWorld* world);
// A fog light linked to the world outside the entity data.
veFogVolume* veWorld_NewFogLight(veWorld* world, const veVec3* position, const veVec3* color, float brightness,
                                 float radius);

// ---- World bitmaps (WorldBitmaps.cpp) ----
constexpr int kWBitmapNameSize = 64;

struct veWBitmapRecord {
    char name[kWBitmapNameSize];
    veBitmap* bitmap;
    int32_t renderStamp;   // render frame in which a face with it was last drawn
    int32_t extra;         // kept, not interpreted
};

struct veWBitmapList {
    int32_t count;
    veWBitmapRecord* records;
};

// One bitmap per texture of the level, in texture order; null on failure.
veWBitmapList* veWBitmap_LoadList(veBspData* bsp);
void veWBitmap_FreeList(veWBitmapList** list);
veBitmap* veWBitmap_FindNamed(const veWBitmapList* list, const char* name);
int veWBitmap_GetCount(const veWBitmapList* list);
veWBitmapRecord* veWBitmap_GetRecord(veWBitmapList* list, int index);
veWBitmapRecord* veWBitmap_FindRecord(veWBitmapList* list, const veBitmap* bitmap);
int veWBitmap_SetStamp(veWBitmapRecord* record, int32_t stamp);
int veWBitmap_DrawnThisFrame(const veWorld* world, const veWBitmapRecord* record);

veBitmap* veWorld_FindBitmap(veWorld* world, const char* name);
// The record of a level bitmap in the level's list, through which a caller
// may put another bitmap in its place or read when it was last drawn; null
// without a world or a level, or for a bitmap the level does not hold.
veWBitmapRecord* veWorld_FindBitmapRecord(veWorld* world, const veBitmap* bitmap);
// Whether the world holds its veBitmapList: from veWorld_CollectBitmaps
// until veWorld_ReleaseBitmapList. False for a null world.
bool veWorld_HasBitmapList(const veWorld* world);
int veWorld_RegisterBitmap(veBitmap* bitmap, veWorld* world);
int veWorld_UnregisterBitmap(veBitmap* bitmap, veWorld* world);
// Creates the world's veBitmapList when missing and registers every world
// bitmap; chains the "BN0" / "BM0" companions when the engine's bound driver
// allows (no engine or none bound: no chains).
int veWorld_CollectBitmaps(veWorld* world, const veEngine* engine);
int veWorld_ReleaseBitmapList(veWorld* world);

// ---- Single fields, for the modules above the world ----
// The record's fields are the world's own (World/WorldRecord.h); these read
// one of them. All accept a null world.
// How many references the world has; 0 without a world.
int veWorld_GetReferences(const veWorld* world);
// The number of the world's latest render, the stamp veWBitmap_DrawnThisFrame compares with.
int32_t veWorld_GetRenderFrame(const veWorld* world);
// The light styles and dynamic light slots of the world; null without a world.
veLightState* veWorld_GetLightState(const veWorld* world);
// Whether the level's faces have their surfaces (built with the world).
bool veWorld_HasSurfaces(const veWorld* world);
// The surfaces of the faces a level node lists, in face order, *count of them; null (count 0) without
// surfaces, for a node outside the level, or for a node with no faces or faces past the face table.
veSurface* veWorld_GetNodeSurfaces(veWorld* world, int32_t node, int32_t* count);
