// Actor instances: creation and references, posing, bones, boxes and the
// settings that live in the puppet.
#include "Actor/Actor.h"

#include "Actor/ActorInternal.h"
#include "Actor/Body.h"
#include "Actor/Motion.h"
#include "Actor/Pose.h"
#include "Actor/Puppet.h"
#include "Actor/StrBlock.h"
#include "Actor/XFArray.h"
#include "Base/Error.h"
#include "Base/Heap.h"
#include "Bitmap/Bitmap.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
const char* const kModule = "Actor\\actor";

// Start of an inverted box: Min begins at 9e9 and Max at -9e9, so the first point passed to
// ExtendBox replaces both ends. A box that no point reached keeps these values.
constexpr float kBoxStart = 9e9f;

void Error(const char* text)
{
    VE_ERROR(kModule, text);
}

// A bone's index by its exact name, with the error entry when absent.
int BoneIndex(const veActor* actor, const char* name, int32_t* index)
{
    // The index found in the body is also used as a joint index in the pose, because
    // veActor_Create adds the joints in bone order. The message holds at most 64 characters of the
    // name, 79 with the words around it, which fits the 96 bytes.
    if (!actor || !name || !veBody_FindBone(name, actor->actorTemplate->body, nullptr, nullptr, index)) {
        char text[96];
        std::snprintf(text, sizeof(text), " bone \"%.64s\" absent", name ? name : "");
        Error(text);
        return 0;
    }
    return 1;
}

// Shared guard of the setters below. Their values live in the puppet, so they fail with an error
// entry until veActor_CreatePuppet has succeeded.
vePuppet* PuppetOf(veActor* actor)
{
    if (!actor || !actor->puppet) {
        Error(" actor: no puppet yet");
        return nullptr;
    }
    return actor->puppet;
}

void ExtendBox(veExtBox* box, const veVec3& p)
{
    // Min and Max are tested apart, without else, because the first point put into an inverted box
    // has to set both.
    if (p.x < box->Min.x) box->Min.x = p.x;
    if (p.y < box->Min.y) box->Min.y = p.y;
    if (p.z < box->Min.z) box->Min.z = p.z;
    if (p.x > box->Max.x) box->Max.x = p.x;
    if (p.y > box->Max.y) box->Max.y = p.y;
    if (p.z > box->Max.z) box->Max.z = p.z;
}

// The eight corners of the scaled box min..max placed by xform extend out.
void ExtendByBox(veExtBox* out, const veVec3& boxMin, const veVec3& boxMax, const veVec3& scale, const veXform& xform)
{
    // The scale works along the bone's own axes, so it is applied before xform turns and moves the
    // corners.
    const veVec3 m{boxMin.x * scale.x, boxMin.y * scale.y, boxMin.z * scale.z};
    const veVec3 M{boxMax.x * scale.x, boxMax.y * scale.y, boxMax.z * scale.z};
    // The bits of c pick an end per axis: c = 5 (binary 101) takes M.x, m.y and M.z. A turn can
    // make any corner the outermost one, so the two ends min and max alone would not do.
    for (int c = 0; c < 8; ++c) {
        const veVec3 local{(c & 1) ? M.x : m.x, (c & 2) ? M.y : m.y, (c & 4) ? M.z : m.z};
        veVec3 p;
        veXform_TransformPoint(&xform, &local, &p);
        ExtendBox(out, p);
    }
}

// Frees what the actor owns, also when veActor_Create gives up halfway and the puppet or own
// motion is still null. Lights in use and the template's reference are not handled here; the
// destroy functions see to them.
void FreeActor(veActor* a)
{
    vePuppet_Destroy(&a->puppet);
    vePose_Destroy(&a->pose);
    veMotion_Destroy(&a->ownMotion);
    veHeap_Free(a->boneLights);
    veHeap_Free(a);
}

} // namespace

veActor* veActor_Create(veActorTemplate* actorTemplate)
{
    if (!actorTemplate || !actorTemplate->body) {
        Error(" actor: template without a body");
        return nullptr;
    }
    // The cleared block leaves puppet, ownMotion and boneLights null, which the FreeActor calls on
    // the failure paths below depend on.
    veActor* a = static_cast<veActor*>(veHeap_AllocateClear(sizeof(veActor)));
    if (!a) {
        Error(nullptr);
        return nullptr;
    }
    a->pose = vePose_Create();
    if (!a->pose) {
        veHeap_Free(a);
        Error(nullptr);
        return nullptr;
    }
    a->ownMotion = veMotion_Create(1);
    if (!a->ownMotion) {
        FreeActor(a);
        Error(nullptr);
        return nullptr;
    }
    veMotion_InitCompound(a->ownMotion);
    // One pose joint per bone, added at once: a body of thousands of bones
    // would take quadratic time joint by joint.
    const veBody* body = actorTemplate->body;
    const int32_t bones = body->boneCount;
    // A body without bones still asks for one element, since a null answer to a request for zero
    // bytes would count as a failure below.
    const size_t n = static_cast<size_t>(bones > 0 ? bones : 1);
    const char** names = static_cast<const char**>(veHeap_Allocate(sizeof(const char*) * n));
    int32_t* parents = static_cast<int32_t*>(veHeap_Allocate(sizeof(int32_t) * n));
    veXform* attachments = static_cast<veXform*>(veHeap_Allocate(sizeof(veXform) * n));
    bool ok = names && parents && attachments;
    for (int32_t i = 0; ok && i < bones; ++i)
        ok = veBody_GetBoneSetup(body, i, &attachments[i], &parents[i], &names[i]) != 0;
    // The three arrays are scratch space and are freed on success and failure alike, before ok is
    // looked at.
    ok = ok && vePose_AddJoints(a->pose, bones, names, parents, attachments);
    veHeap_Free(names);
    veHeap_Free(parents);
    veHeap_Free(attachments);
    if (!ok) {
        FreeActor(a);
        Error(nullptr);
        return nullptr;
    }
    // -1 selects the root joint, so until a bone is set the extent and hint boxes follow the root.
    a->extBone = -1;
    a->hintBone = -1;
    a->actorTemplate = actorTemplate;
    // Counted after the last step that can fail, so a failed creation leaves the template's count
    // as it was.
    ++actorTemplate->references;
    return a;
}

// references counts holders beyond the creator. After one veActor_AddReference the first call here
// takes the count from 1 to 0 and returns 0, and the second frees the actor, sets the caller's
// pointer to null and returns 1.
int veActor_Destroy(veActor** actor)
{
    if (!actor || !*actor)
        return 0;
    veActor* a = *actor;
    if (a->references > 0) {
        --a->references;
        return 0;
    }
    // Has to come before FreeActor, which frees the list that says which slots to give back.
    veActor_ReleaseBoneLights(a, nullptr);
    // Drops the reference taken at creation. With one instance the count goes from 1 to 0 and the
    // template stays for its owner to destroy; veActor_DestroyWithTemplate is the call that takes
    // it along.
    veActor_DestroyTemplate(&a->actorTemplate);
    FreeActor(a);
    *actor = nullptr;
    return 1;
}

int veActor_AddReference(veActor* actor)
{
    if (!actor)
        return 0;
    ++actor->references;
    return 1;
}

// Frees the actor at once whatever its reference count, so nobody else may still hold it. The
// pointer comes by value and the caller's copy is not cleared.
int veActor_DestroyWithTemplate(veActor* actor)
{
    if (!actor)
        return 0;
    // Read now because the actor's memory is gone after FreeActor.
    veActorTemplate* t = actor->actorTemplate;
    veActor_ReleaseBoneLights(actor, nullptr);
    FreeActor(actor);
    if (t && t->self == t) {
        // The template goes with its last instance; another instance keeps it.
        if (t->references > 0)
            --t->references;
        // veActor_DestroyTemplate frees at a count of zero and otherwise merely counts down, so
        // this instance's reference is dropped first. With two instances the count goes from 2 to
        // 1 and the template stays.
        if (t->references == 0)
            veActor_DestroyTemplate(&t);
    }
    return 1;
}

int veActor_CreatePuppet(veActor* actor, veWorld* world)
{
    if (!actor || !world) {
        Error(nullptr);
        return 0;
    }
    // The old puppet goes before the new one is made. If creation then fails, the actor has no
    // puppet and the setters that use PuppetOf report an error.
    vePuppet_Destroy(&actor->puppet);
    veBody* body = actor->actorTemplate->body;
    actor->puppet = vePuppet_Create(body, world);
    if (!actor->puppet) {
        Error(nullptr);
        return 0;
    }
    // The body box becomes the box around the posed bones once, at the
    // template's first puppet; later instances share it.
    veExtBox bones;
    // The flag sits in the shared body. When no bone has a box it stays 0, and the next puppet
    // created tries again.
    if (!body->boxFromBones && veActor_GetBonesBox(actor, &bones)) {
        body->boxMin = bones.Min;
        body->boxMax = bones.Max;
        body->boxFromBones = 1;
    }
    // The extent box stays relative to the root: turned by the root's world
    // rotation, not moved, unless the game gave one of its own.
    if (!actor->extBoxSet) {
        veXform root;
        vePose_GetJointTransform(-1, &root, actor->pose);
        // veActor_GetExtBox adds the position later, so keeping it here would count it twice. With
        // the root at x = 100, a box of -10 to 10 is reported as 90 to 110; stored with the
        // position it would come out as 190 to 210.
        root.TX = root.TY = root.TZ = 0.0f;
        veExtBox box{{kBoxStart, kBoxStart, kBoxStart}, {-kBoxStart, -kBoxStart, -kBoxStart}};
        ExtendByBox(&box, body->boxMin, body->boxMax, actor->pose->scale, root);
        actor->extBox = box;
    }
    return 1;
}

void veActor_DropPuppet(veActor* actor, veWorld* world)
{
    if (!actor)
        return;
    // The world's light slots go with the world.
    veActor_ReleaseBoneLights(actor, world);
    // A puppet made for another world stays. The lights were handled apart from this test because
    // veActor_AddBoneLight takes any world, not just the puppet's.
    if (actor->puppet && actor->puppet->world == world)
        vePuppet_Destroy(&actor->puppet);
}

vePuppet* veActor_GetPuppet(const veActor* actor)
{
    return actor ? actor->puppet : nullptr;
}

vePose* veActor_GetPose(const veActor* actor)
{
    return actor ? actor->pose : nullptr;
}

// ---- Motion and pose ----

int veActor_SetPose(veMotion* motion, veActor* actor, float time, const veXform* root)
{
    if (!actor)
        return 0;
    vePose_SetFromMotion(root, actor->pose, motion, time);
    return 1;
}

int veActor_BlendPose(veMotion* motion, veActor* actor, float time, const veXform* root, float weight)
{
    if (!actor)
        return 0;
    vePose_BlendFromMotion(root, actor->pose, motion, time, weight);
    return 1;
}

int veActor_ClearPose(const veXform* transform, veActor* actor)
{
    if (!actor)
        return 0;
    vePose_ClearJoints(transform, actor->pose);
    return 1;
}

int veActor_SetScale(veActor* actor, float x, float y, float z)
{
    if (!actor)
        return 0;
    vePose_SetScale(actor->pose, x, y, z);
    return 1;
}

int veActor_GetBoneIndex(const char* boneName, int32_t* index, const veActor* actor)
{
    if (!actor || !index)
        return 0;
    // -1 stands for the root, and for a bone the actor does not have, so a
    // caller that goes on after the failure hangs things on the root rather
    // than on whatever joint its variable last held.
    *index = -1;
    // A null name asks for the root and succeeds with -1. An unknown name leaves -1 too but
    // returns 0, so the return value tells the two apart.
    if (!boneName)
        return 1;
    return BoneIndex(actor, boneName, index);
}

// Unlike veActor_GetBoneIndex, a null name is an error here, so the root cannot be asked for this
// way.
int veActor_GetBoneTransform(const char* boneName, veActor* actor, veXform* out)
{
    int32_t i = -1;
    if (!BoneIndex(actor, boneName, &i))
        return 0;
    return vePose_GetJointTransform(i, out, actor->pose);
}

int veActor_GetBonePosition(veVec3* out, veActor* actor, const char* boneName)
{
    veXform x;
    if (!veActor_GetBoneTransform(boneName, actor, &x))
        return 0;
    *out = veVec3{x.TX, x.TY, x.TZ};
    return 1;
}

// The bone is looked up in the parent's body and its index names the joint of the parent's pose
// that the child's pose hangs on. A null bone name fails.
int veActor_Attach(veActor* child, veActor* parent, const char* parentBone, const veXform* transform)
{
    int32_t i = -1;
    if (!child || !parent || !BoneIndex(parent, parentBone, &i))
        return 0;
    if (!vePose_Attach(child->pose, parent->pose, i, transform)) {
        Error(nullptr);
        return 0;
    }
    return 1;
}

int veActor_Detach(veActor* actor)
{
    if (!actor)
        return 0;
    vePose_Detach(actor->pose);
    return 1;
}

// ---- Boxes ----

int veActor_SetExtBox(const veExtBox* box, veActor* actor)
{
    if (!actor || !box)
        return 0;
    actor->extBox = *box;
    // Keeps veActor_CreatePuppet from replacing this box with one worked out from the body.
    actor->extBoxSet = 1;
    return 1;
}

// The stored box is relative to extBone's position. It is moved there but not turned, so its sides
// stay along the world axes.
int veActor_GetExtBox(veActor* actor, veExtBox* out)
{
    if (!actor || !out)
        return 0;
    veXform root;
    vePose_GetJointTransform(actor->extBone, &root, actor->pose);
    *out = actor->extBox;
    veExtBox_Translate(out, root.TX, root.TY, root.TZ);
    return 1;
}

int veActor_GetCollisionBox(veActor* actor, veExtBox* out)
{
    return veActor_GetExtBox(actor, out);
}

int veActor_SetHintBox(veActor* actor, const veExtBox* box)
{
    if (!actor || !box)
        return 0;
    actor->hintBox = *box;
    // Walks the six floats from Min.x to Max.z as one array, which needs Min and Max to lie next
    // to each other without gaps. A box of six zeros counts as not set, and veActor_Render then
    // passes no hint box.
    const float* f = &box->Min.x;
    actor->hintBoxSet = 0;
    for (int i = 0; i < 6; ++i)
        if (f[i] != 0.0f)
            actor->hintBoxSet = 1;
    return 1;
}

// out is filled even when no hint box is set, so a caller that cares has to pass set and look at
// it.
int veActor_GetHintBox(veExtBox* out, veActor* actor, int32_t* set)
{
    if (!actor || !out)
        return 0;
    veXform root;
    vePose_GetJointTransform(actor->hintBone, &root, actor->pose);
    *out = actor->hintBox;
    veExtBox_Translate(out, root.TX, root.TY, root.TZ);
    if (set)
        *set = actor->hintBoxSet;
    return 1;
}

int veActor_GetBonesBox(veActor* actor, veExtBox* out)
{
    if (!actor || !out)
        return 0;
    *out = veExtBox{{kBoxStart, kBoxStart, kBoxStart}, {-kBoxStart, -kBoxStart, -kBoxStart}};
    const veBody* body = actor->actorTemplate->body;
    const veXFArray* world = vePose_GetWorldTransforms(actor->pose);
    // Stays 0 when no bone has a box. out then still holds the inverted start box, so callers must
    // check the result before using it.
    int any = 0;
    for (int32_t i = 0; i < body->boneCount; ++i) {
        veVec3 m, M;
        if (!veBody_GetBoneBox(body, i, &m, &M))
            continue;
        ExtendByBox(out, m, M, actor->pose->scale, world->transforms[i]);
        any = 1;
    }
    return any;
}

// Gives the bone's box as one corner and three edge vectors, from which the other corners follow
// by addition. Any of the four outputs may be null.
int veActor_GetBoneCorners(veActor* actor, int32_t bone, veVec3* corner, veVec3* edgeX, veVec3* edgeY, veVec3* edgeZ)
{
    if (!actor)
        return 0;
    veVec3 m, M;
    if (!veBody_GetBoneBox(actor->actorTemplate->body, bone, &m, &M))
        return 0;
    const veVec3& s = actor->pose->scale;
    m = veVec3{m.x * s.x, m.y * s.y, m.z * s.z};
    M = veVec3{M.x * s.x, M.y * s.y, M.z * s.z};
    veXform t;
    if (!vePose_GetJointTransform(bone, &t, actor->pose))
        return 0;
    // Edges are directions, so they are rotated but not moved; the corner is a point and gets the
    // full transform. With x from 2 to 5 and a scale of 2, m.x is 4, M.x is 10 and the x edge is 6
    // long.
    const veVec3 ex{M.x - m.x, 0, 0}, ey{0, M.y - m.y, 0}, ez{0, 0, M.z - m.z};
    if (corner)
        veXform_TransformPoint(&t, &m, corner);
    if (edgeX)
        veXform_Rotate(&t, &ex, edgeX);
    if (edgeY)
        veXform_Rotate(&t, &ey, edgeY);
    if (edgeZ)
        veXform_Rotate(&t, &ez, edgeZ);
    return 1;
}

// ---- Settings kept in the puppet ----

int veActor_SetLighting(const veVec3* direction, veActor* actor, int directional, float lightR, float lightG,
                        float lightB, float ambientR, float ambientG, float ambientB, int floorAmbient,
                        int nearestLights, int perBoneLights)
{
    vePuppet* p = PuppetOf(actor);
    if (!p)
        return 0;
    // A null direction keeps the one set before.
    if (direction)
        p->lightDirection = *direction;
    p->directional = directional;
    // Colours come in on a 0 to 255 scale and are kept as fractions: 127.5 becomes 0.5. They are
    // not clamped.
    p->lightColour = veVec3{lightR / 255.0f, lightG / 255.0f, lightB / 255.0f};
    p->ambient = veVec3{ambientR / 255.0f, ambientG / 255.0f, ambientB / 255.0f};
    p->floorAmbient = floorAmbient;
    p->nearestLights = nearestLights;
    p->perBoneLights = perBoneLights;
    p->lightingBone = -1;
    return 1;
}

int veActor_SetWorldLighting(veActor* actor, int on, int count)
{
    vePuppet* p = PuppetOf(actor);
    if (!p)
        return 0;
    p->worldLights = on;
    // Switched on by each successful call, even one that turns the world lights off.
    p->lineOfSight = 1;
    p->worldLightCount = count;
    return 1;
}

int veActor_SetDynamicShadow(veActor* actor, int on)
{
    vePuppet* p = PuppetOf(actor);
    if (!p)
        return 0;
    p->dynamicShadow = on;
    return 1;
}

int veActor_SetShadow(int on, float size, veBitmap* bitmap, veActor* actor)
{
    vePuppet* p = PuppetOf(actor);
    if (!p)
        return 0;
    p->blobShadow = on;
    p->blobSize = size;
    // The puppet holds a reference of its own on the bitmap. Passing the same bitmap again changes
    // no count, so repeated calls do not pile up references.
    if (bitmap != p->blobBitmap) {
        if (bitmap)
            veBitmap_AddReference(bitmap);
        if (p->blobBitmap)
            veBitmap_Destroy(&p->blobBitmap);
        // Set after the release above, which works on this very field.
        p->blobBitmap = bitmap;
    }
    p->blobBone = -1;
    return 1;
}

int veActor_SetDrawDistance(veActor* actor, float distance)
{
    vePuppet* p = PuppetOf(actor);
    if (!p)
        return 0;
    p->drawDistance = distance;
    return 1;
}

int veActor_SetAlpha(veActor* actor, float alpha)
{
    vePuppet* p = PuppetOf(actor);
    if (!p)
        return 0;
    // Clamped but kept on the 0 to 255 scale: -5 becomes 0 and 300 becomes 255.
    // veActor_RenderMirrored relies on an exact 0 to skip drawing.
    p->alpha = alpha < 0.0f ? 0.0f : (alpha > 255.0f ? 255.0f : alpha);
    return 1;
}

int veActor_UpdateMaterial(veActor* actor, int32_t index, veBitmap* bitmap, float r, float g, float b)
{
    vePuppet* p = PuppetOf(actor);
    if (!p)
        return 0;
    return vePuppet_SetMaterial(p, index, bitmap, r, g, b);
}

int veActor_SetUserData(int32_t value, veActor* actor)
{
    if (!actor)
        return 0;
    actor->userData = value;
    return 1;
}

// A null actor gives 0, the same as an actor whose value is 0.
int32_t veActor_GetUserData(const veActor* actor)
{
    return actor ? actor->userData : 0;
}

void veActor_SetNotDrawn(veActor* actor, veWorld* world, int notDrawn)
{
    // Does not go through PuppetOf: a missing puppet, or one in another world, is passed over
    // without an error entry.
    if (actor && actor->puppet && actor->puppet->world == world)
        actor->puppet->notDrawn = notDrawn;
}
