#pragma once
// Actor files, templates and instances.
//
// veActorTemplate: what an actor file (".act", a collection file) holds for
// every instance of one character, weapon or object: its body and its
// motions, with a count of the instances made from it. veActor: one placed,
// posed and drawable copy: its own pose (one joint per body bone), an empty
// compound motion of its own, the boxes the game and the world use and,
// once it is added to a world, a puppet that draws and lights it.
//
// References: a template starts with 0 extra references and gains one per
// instance; veActor_DestroyTemplate drops one and frees at the last. An
// actor starts with 0 extra references; the world takes one while the actor
// is in it; veActor_Destroy drops one and frees at the last. A destroy frees
// only when it returns 1; the pointer must not be used afterwards in either
// case.
//
// Errors go to the log as "Actor\\actor".
#include "Base/Math.h"

#include <cstdint>

struct veBitmap;
struct veBody;
struct veLightSlot;
struct veMotion;
struct vePose;
struct vePuppet;
struct veRenderShadowLight;
struct veRenderView;
struct veVFile;
struct veWorld;

constexpr int32_t kActorVersion = 0xF1;

struct veActorTemplate {
    veBody* body;
    int32_t motionCount;
    veMotion** motions;        // index i came from the file named i
    int32_t references;
    veActorTemplate* self;     // cleared when freed
};

// A light the actor took from a world; given back with the actor.
struct veActorBoneLight {
    veWorld* world;
    veLightSlot* light;
};

struct veActor {
    int32_t references;
    vePuppet* puppet;
    vePose* pose;
    veActorTemplate* actorTemplate;
    veMotion* ownMotion;
    veExtBox extBox;           // relative to the extent bone
    int32_t extBone;           // always the root
    int32_t userData;
    veExtBox hintBox;
    int32_t hintBone;
    int32_t hintBoxSet;
    int32_t extBoxSet;         // the game gave the extent box
    int32_t boneLightCount;
    int32_t boneLightCapacity;
    veActorBoneLight* boneLights;  // grows with the lights taken; freed with the actor
};

// ---- Files and templates ----
// file: an open veVFile holding an ".act" collection; the caller keeps it.
veActorTemplate* veActor_ReadTemplate(veVFile* file);
veActorTemplate* veActor_ReadHeader(veVFile* file, int32_t* hasBody);
veActorTemplate* veActor_CreateTemplate(void);
// Refused while instances exist; replaces (and destroys) the body it had.
int veActor_SetTemplateBody(veActorTemplate* actorTemplate, veBody* body);
// 0 while references remain (one is dropped), 1 when freed (*template cleared).
int veActor_DestroyTemplate(veActorTemplate** actorTemplate);
// The first motion whose name equals name exactly.
veMotion* veActor_GetMotionByName(const veActorTemplate* actorTemplate, const char* name);
veMotion* veActor_GetFirstMotion(const veActorTemplate* actorTemplate);

// ---- Instances ----
veActor* veActor_Create(veActorTemplate* actorTemplate);
int veActor_Destroy(veActor** actor);
int veActor_AddReference(veActor* actor);
// For actors whose template the caller made for them alone (the start-up
// logo): frees the actor and, unless another instance still holds it, the
// template. Returns 1.
int veActor_DestroyWithTemplate(veActor* actor);
// Called by the world when it adds the actor: makes its puppet there.
int veActor_CreatePuppet(veActor* actor, veWorld* world);
// Called by the world when it lets the actor go.
void veActor_DropPuppet(veActor* actor, veWorld* world);
vePuppet* veActor_GetPuppet(const veActor* actor);
vePose* veActor_GetPose(const veActor* actor);

// ---- Motion and pose ----
int veActor_SetPose(veMotion* motion, veActor* actor, float time, const veXform* root);
// weight: how far the pose moves toward the motion (0-1).
int veActor_BlendPose(veMotion* motion, veActor* actor, float time, const veXform* root, float weight);
int veActor_ClearPose(const veXform* transform, veActor* actor);
int veActor_SetScale(veActor* actor, float x, float y, float z);
int veActor_GetBoneIndex(const char* boneName, int32_t* index, const veActor* actor);
int veActor_GetBoneTransform(const char* boneName, veActor* actor, veXform* out);
int veActor_GetBonePosition(veVec3* out, veActor* actor, const char* boneName);
int veActor_Attach(veActor* child, veActor* parent, const char* parentBone, const veXform* transform);
int veActor_Detach(veActor* actor);

// ---- Boxes ----
int veActor_SetExtBox(const veExtBox* box, veActor* actor);
int veActor_GetExtBox(veActor* actor, veExtBox* out);
int veActor_SetHintBox(veActor* actor, const veExtBox* box);
int veActor_GetHintBox(veExtBox* out, veActor* actor, int32_t* set);
int veActor_GetBonesBox(veActor* actor, veExtBox* out);
int veActor_GetBoneCorners(veActor* actor, int32_t bone, veVec3* corner, veVec3* edgeX, veVec3* edgeY, veVec3* edgeZ);

// ---- Drawing and lighting (each needs the puppet) ----
int veActor_SetLighting(const veVec3* direction, veActor* actor, int directional, float lightR, float lightG,
                        float lightB, float ambientR, float ambientG, float ambientB, int floorAmbient,
                        int nearestLights, int perBoneLights);
int veActor_SetWorldLighting(veActor* actor, int on, int count);
int veActor_SetDynamicShadow(veActor* actor, int on);
int veActor_SetShadow(int on, float size, veBitmap* bitmap, veActor* actor);
int veActor_SetDrawDistance(veActor* actor, float distance);
int veActor_SetAlpha(veActor* actor, float alpha);
int veActor_UpdateMaterial(veActor* actor, int32_t index, veBitmap* bitmap, float r, float g, float b);
int veActor_SetUserData(int32_t value, veActor* actor);
int32_t veActor_GetUserData(const veActor* actor);
// The world render's word that it culled the actor in this view.
void veActor_SetNotDrawn(veActor* actor, veWorld* world, int notDrawn);
// A dynamic light of the world at the bone, raised 50 units; given back
// when the actor is destroyed. Null when the bone is absent or no slot is free.
veLightSlot* veActor_AddBoneLight(const char* boneName, veActor* actor, veWorld* world, float r, float g, float b,
                                  int radius);

// ---- The world render's hooks (World/Render.h has the view records) ----
// The main view: culled by the hint box when the actor has one.
int veActor_Render(const veRenderView* view, veActor* actor);
// A mirror view: never for an actor whose bones have no boxes.
int veActor_RenderMirrored(veActor* actor, const veRenderView* view);
// The actor's shadow volume for one light of the shadow pass.
int veActor_RenderShadow(veActor* actor, const veRenderView* view, const veRenderShadowLight* light);
// The extent box moved by the root's world translation, for collision.
int veActor_GetCollisionBox(veActor* actor, veExtBox* out);

// ---- The module table ----
struct veModuleTable;
// Fills the actor and motion sections of the engine's module table.
void veActor_FillModuleTable(veModuleTable* table);
