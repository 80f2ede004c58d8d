#pragma once
// What the world render's source files share and nothing else uses.
#include "World/Render.h"

// The walk context a mirror view overwrites and the view around it needs back.
struct veRenderWalkState {
    const veCamera* walkCamera;
    veVec3 viewpoint;
    veXform modelTransform;
    const veClipPlanes* walkPlanes;
    const veCamera* viewCamera;
};

veRenderWalkState veRender_SaveWalk();
void veRender_RestoreWalk(const veRenderWalkState& state);

// The render list of the current depth.
void veRender_BeginList();
// 0 when the list is full (the entry is dropped).
int veRender_Push(uint8_t kind, void* pointer);
// Keeps a clipped and projected translucent face for the far-to-near pass;
// dropped when it has more than 16 vertices or the store is full.
void veRender_DeferFace(int32_t face, const DriverVertex* vertices, int count);
void veRender_Flush(const veCamera& camera);
// DrawWorldPoly of a face's screen vertices with the face's texture,
// mapping and lightmap; alpha is written into the first vertex.
void veRender_DrawWorldFace(int32_t face, DriverVertex* vertices, int count, float alpha, uint32_t flags);
// The texture-info alpha held to 0-255.
float veRender_FaceAlpha(int32_t face);
// Empties the current depth's list without drawing it, freeing what it owns.
void veRender_AbandonList();
