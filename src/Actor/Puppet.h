#pragma once
// vePuppet: the drawable form of one actor in one world: the actor's
// materials with their textures registered in the world's bitmap list, the
// lighting and shadow settings, the alpha and draw distance, and the body
// instance posed each time the actor is drawn or casts a shadow.
//
// Made when the actor is added to a world and destroyed when it leaves.
// The world render calls it once per actor in the main view, once per
// mirror view and once per light of its shadow pass. Lighting of the
// vertices is PuppetLight.cpp; it keeps its working state in one module
// record, so one puppet is lit at a time.
//
// Errors go to the log as "Actor\\puppet".
#include "Base/Math.h"

#include <cstdint>

struct veBitmap;
struct veBody;
struct veBodyInst;
struct vePose;
struct veRenderShadowLight;
struct veRenderView;
struct veWorld;

struct vePuppetMaterial {
    float r, g, b;           // from the body, 0-255
    int32_t hasBitmap;
    veBitmap* bitmap;        // one reference held
    veBitmap* bumpUv;        // the UV bitmap of a "BM0" chain, registered; or null
    char* name;              // a copy: the body's name block may move
};

struct vePuppet {
    veBody* body;
    veBodyInst* instance;
    int32_t materialCount;
    vePuppetMaterial* materials;
    int32_t nearestLights;
    int32_t lightingBone;
    veVec3 lightDirection;   // toward the light, world space
    veVec3 lightColour;
    int32_t directional;
    veVec3 ambient;
    int32_t floorAmbient;
    int32_t perBoneLights;
    int32_t blobShadow;
    float blobSize;          // diameter
    veBitmap* blobBitmap;
    int32_t blobBone;
    float alpha;             // 0-255; 0 is not drawn
    veWorld* world;
    int32_t worldLights;
    int32_t lineOfSight;
    int32_t worldLightCount; // stored, not used
    veVec3 ambientUsed;
    int32_t dynamicShadow;
    int32_t notDrawn;
    veBodyInst* frameInstance;
    veBodyInst* mirrorInstance;  // mirror views pose their own copy
    int32_t shadowThisFrame;
    float drawDistance;      // 0: no distance test
};

vePuppet* vePuppet_Create(veBody* body, veWorld* world);
void vePuppet_Destroy(vePuppet** puppet);
int vePuppet_SetMaterial(vePuppet* puppet, int32_t index, veBitmap* bitmap, float r, float g, float b);
// Puppets alive in the program (the per-bone light cache goes with the last).
int vePuppet_LiveCount(void);

// visibilityBox may be null (no culling).
int vePuppet_Render(const veExtBox* visibilityBox, vePuppet* puppet, vePose* pose, const veRenderView* view);
int vePuppet_RenderMirrored(vePuppet* puppet, vePose* pose, const veRenderView* view);
int vePuppet_RenderShadow(vePose* pose, vePuppet* puppet, const veRenderView* view, const veRenderShadowLight* light);
