// Body instances: the body posed by a pose, once per render or shadow.
#include "Actor/Body.h"

#include "Actor/XFArray.h"
#include "Base/Error.h"
#include "Base/Heap.h"

#include <cstring>

namespace {
// Turns a shared body into posed vertices, normals and render faces for one puppet.
// veBodyInst_Transform does the work on each call: the Grow functions first match the arrays to
// the body's counts, then vertices and normals are posed from the joints, and the faces are
// converted only while facesDirty is set. The instance borrows its body, which must outlive it.
const char* const kModule = "Actor\\bodyinst";

// Starting value for the box, beyond any expected coordinate, so that the first posed vertex
// replaces every bound.
constexpr float kBoxStart = 9e9f;

// Vertices that the transform skips keep the body's own values from the
// moment their array is made, never whatever the heap held.
int GrowVertices(veBodyInst* inst)
{
    const veBody* body = inst->body;
    // A matching count means the array is kept from call to call. The pointer test lets an empty
    // body pass without an array.
    if (inst->vertexCount == body->vertexCount && (inst->vertices || body->vertexCount == 0))
        return 1;
    veHeap_Free(inst->vertices);
    inst->vertices = nullptr;
    // Zeroed before the allocation, so a failure leaves a count that agrees with the null pointer.
    inst->vertexCount = 0;
    if (body->vertexCount == 0)
        return 1;
    inst->vertices = static_cast<veBodyInstVertex*>(veHeap_Allocate(sizeof(veBodyInstVertex) * static_cast<size_t>(body->vertexCount)));
    if (!inst->vertices) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    for (int32_t i = 0; i < body->vertexCount; ++i) {
        const veBodyVertex& v = body->vertices[i];
        inst->vertices[i] = veBodyInstVertex{v.position, v.u, v.v, v.bone};
    }
    inst->vertexCount = body->vertexCount;
    return 1;
}

int GrowNormals(veBodyInst* inst)
{
    const veBody* body = inst->body;
    if (inst->normalCount == body->normalCount && (inst->normals || body->normalCount == 0))
        return 1;
    veHeap_Free(inst->normals);
    inst->normals = nullptr;
    inst->normalCount = 0;
    if (body->normalCount == 0)
        return 1;
    inst->normals = static_cast<veVec3*>(veHeap_Allocate(sizeof(veVec3) * static_cast<size_t>(body->normalCount)));
    if (!inst->normals) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // Normals whose transform flag is 0 are not touched later, so this copy is their final value.
    for (int32_t i = 0; i < body->normalCount; ++i)
        inst->normals[i] = body->normals[i].normal;
    inst->normalCount = body->normalCount;
    return 1;
}

int GrowFaces(veBodyInst* inst)
{
    // Instances use level 0 alone; the other levels play no part here.
    const int32_t faces = inst->body->levelCount > 0 ? inst->body->levels[0].faceCount : 0;
    if (inst->facesAllocated == faces && (inst->faces || faces == 0))
        return 1;
    veHeap_Free(inst->faces);
    inst->faces = nullptr;
    inst->faceCount = inst->facesAllocated = inst->faceArraySize = 0;
    // The new array has no contents yet, so the conversion must run again.
    inst->facesDirty = -1;
    if (faces == 0)
        return 1;
    inst->faces = static_cast<veBodyInstFace*>(veHeap_Allocate(sizeof(veBodyInstFace) * static_cast<size_t>(faces)));
    if (!inst->faces) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    inst->facesAllocated = faces;
    // Kept in bytes: 100 faces give 1600.
    inst->faceArraySize = static_cast<int32_t>(sizeof(veBodyInstFace)) * faces;
    return 1;
}

// Face indices do not depend on the pose, so one conversion serves until the face count changes.
// Faces edited in place with the same count need facesDirty set by hand.
void ConvertFaces(veBodyInst* inst)
{
    const veBodyLevel& level = inst->body->levels[0];
    for (int32_t i = 0; i < inst->facesAllocated; ++i) {
        const veBodyFace& f = level.faces[i];
        inst->faces[i] = veBodyInstFace{0, f.material, f.vertex[0], f.normal[0], f.vertex[1], f.normal[1], f.vertex[2], f.normal[2]};
    }
    inst->faceCount = inst->facesAllocated;
    inst->facesDirty = 0;
}

// The bone's matrix for vertices: view · bone, each rotation column scaled.
void VertexMatrix(const veXform& bone, const veVec3& scale, const veXform* view, veXform* out)
{
    if (view)
        veXform_Multiply(view, &bone, out);
    else
        *out = bone;
    // Scaling columns stretches the vertex in the bone's own axes before rotation and leaves the
    // translation alone: an x scale of 2 doubles the offset from the joint along the bone's x,
    // while the joint stays put. Doing this after the view product gives the same result as
    // scaling the bone first.
    out->AX *= scale.x;
    out->BX *= scale.x;
    out->CX *= scale.x;
    out->AY *= scale.y;
    out->BY *= scale.y;
    out->CY *= scale.y;
    out->AZ *= scale.z;
    out->BZ *= scale.z;
    out->CZ *= scale.z;
}
} // namespace

veBodyInst* veBodyInst_Create(veBody* body)
{
    veBodyInst* inst = static_cast<veBodyInst*>(veHeap_AllocateClear(sizeof(veBodyInst)));
    // Both failures share one exit, so an instance allocated for a null body is freed again.
    if (!inst || !body) {
        veHeap_Free(inst);
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    inst->body = body;
    inst->facesDirty = -1;
    return inst;
}

// Frees the instance's own arrays but not the body, which other instances may share.
void veBodyInst_Destroy(veBodyInst** instance)
{
    if (!instance || !*instance)
        return;
    veHeap_Free((*instance)->vertices);
    veHeap_Free((*instance)->normals);
    veHeap_Free((*instance)->faces);
    veHeap_Free(*instance);
    *instance = nullptr;
}

veBodyInst* veBodyInst_Transform(const veXFArray* joints, veBodyInst* inst, const veVec3* scale, const veXform* view)
{
    if (!inst || !inst->body) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    const veBody* body = inst->body;
    // Runs before the joints are checked, so even a call refused for its joints leaves arrays
    // filled with the body's own values.
    if (!GrowVertices(inst) || !GrowNormals(inst) || !GrowFaces(inst)) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    if (!joints || (!joints->transforms && body->boneCount > 0)) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    // Bone numbers index the transforms directly, so a shorter joint array would be read past its
    // end.
    if (joints->count != body->boneCount) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    const veVec3 s = scale ? *scale : veVec3{1, 1, 1};
    inst->boxMax = veVec3{-kBoxStart, -kBoxStart, -kBoxStart};
    inst->boxMin = veVec3{kBoxStart, kBoxStart, kBoxStart};
    veXform m;
    // No bone has index -1, so the first posed vertex builds its matrix.
    int32_t lastBone = -1;
    for (int32_t i = 0; i < body->vertexCount; ++i) {
        const veBodyVertex& v = body->vertices[i];
        // Skipped vertices keep their body position and do not count towards the box. If every
        // vertex is skipped, the box stays inverted, with its minimum above its maximum.
        if (!v.transform)
            continue;
        // The matrix is rebuilt only when the bone changes, so vertices grouped by bone are
        // cheapest: bones 0, 0, 0, 1, 1 take two matrices, while 0, 1, 0, 1 take four.
        if (v.bone != lastBone) {
            VertexMatrix(joints->transforms[v.bone], s, view, &m);
            lastBone = v.bone;
        }
        veBodyInstVertex& out = inst->vertices[i];
        veXform_TransformPoint(&m, &v.position, &out.position);
        out.u = v.u;
        out.v = v.v;
        out.bone = v.bone;
        const veVec3& p = out.position;
        if (p.x > inst->boxMax.x) inst->boxMax.x = p.x;
        if (p.y > inst->boxMax.y) inst->boxMax.y = p.y;
        if (p.z > inst->boxMax.z) inst->boxMax.z = p.z;
        if (p.x < inst->boxMin.x) inst->boxMin.x = p.x;
        if (p.y < inst->boxMin.y) inst->boxMin.y = p.y;
        if (p.z < inst->boxMin.z) inst->boxMin.z = p.z;
    }
    for (int32_t i = 0; i < body->normalCount; ++i) {
        const veBodyNormal& n = body->normals[i];
        // Uses the joint transform itself and not m, so neither scale nor view reaches the
        // normals.
        if (n.transform)
            veXform_Rotate(&joints->transforms[n.bone], &n.normal, &inst->normals[i]);
    }
    if (inst->facesDirty)
        ConvertFaces(inst);
    return inst;
}
