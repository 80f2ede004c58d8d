/*
 * Keeps the world transforms of a joint tree in step with the local values that motions,
 * attachments and scaling write. Writers change a joint and mark both it and the pose dirty;
 * nothing is computed until a reader runs Update, which settles the parent pose, then the root,
 * then the joints in index order. That order works because a joint's parent has a lower index than
 * the joint. Joints and world transforms lie in two parallel arrays, with a pointer from each
 * joint into the second, so growing them means repointing. A running checksum of the names decides
 * whether a motion can be read by index.
 */
#include "Actor/Pose.h"

#include "Actor/Motion.h"
#include "Actor/StrBlock.h"
#include "Actor/XFArray.h"
#include "Base/Error.h"
#include "Base/Heap.h"

#include <cmath>
#include <cstring>

namespace {
const char* const kModule = "Actor\\pose";

constexpr float kPlainRotation = 0.0001f;
constexpr int32_t kMaxJoints = 1 << 15;

// Keeps the translation twice: as given, so that a later scale starts from the original, and
// multiplied by the scale, for Compose. A translation of (2, 0, 0) at scale 3 leaves
// attachTranslation.x at 2 and attachment.TX at 6. The rotation is not scaled. Marks the joint
// only; the caller marks the pose.
void SetAttachment(vePoseJoint* j, const veXform* transform, const veVec3& scale)
{
    veXform t;
    if (transform)
        t = *transform;
    else
        veXform_SetIdentity(&t);
    j->attachTranslation = veVec3{t.TX, t.TY, t.TZ};
    veQuat_SetIdentity(&j->attachRotation);
    veQuat_FromMatrix(&t, &j->attachRotation);
    j->attachment = t;
    j->attachment.TX = t.TX * scale.x;
    j->attachment.TY = t.TY * scale.y;
    j->attachment.TZ = t.TZ * scale.z;
    j->plainAttachment = std::fabs(j->attachRotation.x) <= kPlainRotation && std::fabs(j->attachRotation.y) <= kPlainRotation &&
                         std::fabs(j->attachRotation.z) <= kPlainRotation;
    j->dirty = 1;
}

// World rotation and the point p of a joint before its parent's transform.
void Compose(const vePoseJoint& j, const veQuat& parentRotation, veQuat* rotation, veVec3* p)
{
    // With no attachment rotation the local translation needs no turning, so one quaternion
    // product and two additions of vectors replace the matrix work below.
    if (j.plainAttachment) {
        veQuat_Multiply(&parentRotation, &j.localRotation, rotation);
        *p = veVec3{j.attachment.TX + j.localTranslation.x, j.attachment.TY + j.localTranslation.y,
                    j.attachment.TZ + j.localTranslation.z};
        return;
    }
    veQuat attached;
    // Order matters: parent, then attachment, then local rotation. The local translation is turned
    // by the attachment alone, because ComputeJoint applies the parent's transform to the point
    // afterwards.
    veQuat_Multiply(&parentRotation, &j.attachRotation, &attached);
    veQuat_Multiply(&attached, &j.localRotation, rotation);
    veXform attach;
    veQuat_ToMatrix(&j.attachRotation, &attach);
    veVec3 moved;
    veXform_Rotate(&attach, &j.localTranslation, &moved);
    *p = veVec3{j.attachment.TX + moved.x, j.attachment.TY + moved.y, j.attachment.TZ + moved.z};
}

// A joint's world transform from its parent's world rotation and transform.
void ComputeJoint(vePoseJoint& j, const veQuat& parentRotation, const veXform& parentWorld)
{
    veVec3 p;
    Compose(j, parentRotation, &j.worldRotation, &p);
    veQuat_ToMatrix(&j.worldRotation, j.world);
    veVec3 t;
    // The rotation comes from the parent's quaternion but the position from its matrix, so both
    // must belong to the same, already updated parent.
    veXform_TransformPoint(&parentWorld, &p, &t);
    j.world->TX = t.x;
    j.world->TY = t.y;
    j.world->TZ = t.z;
}

// Compares bytes, so the smallest change counts. Zero and minus zero differ here, which costs no
// more than a needless recompute.
bool SameXform(const veXform& a, const veXform& b)
{
    return std::memcmp(&a, &b, sizeof(veXform)) == 0;
}

// Must run whenever the transforms move, since the joints hold raw pointers into them. It covers
// the joints already counted; the adding functions point the new ones themselves.
void RepointJoints(vePose* p)
{
    p->root.world = &p->rootWorld;
    for (int32_t i = 0; i < p->jointCount; ++i)
        p->joints[i].world = &p->world->transforms[i];
}

// Doubles the room for joints and world transforms; the joints keep their
// values and point at their slots in the moved transforms.
bool GrowJoints(vePose* p, int32_t needed)
{
    // Starts at 8 and doubles up to the limit, then rises to the need if that is larger: capacity
    // 8 with 20 needed gives 16, then 20. Testing against half the limit keeps the doubling from
    // passing it.
    int32_t grown = p->capacity < 8 ? 8 : (p->capacity > kMaxJoints / 2 ? kMaxJoints : p->capacity * 2);
    if (grown < needed)
        grown = needed;
    vePoseJoint* joints = static_cast<vePoseJoint*>(veHeap_Realloc(p->joints, sizeof(vePoseJoint) * static_cast<size_t>(grown)));
    if (!joints)
        return false;
    p->joints = joints;
    veXform* transforms = static_cast<veXform*>(veHeap_Allocate(sizeof(veXform) * static_cast<size_t>(grown)));
    // The joint block has been replaced by now, but the transforms and the capacity are still the
    // old ones. The pose stays usable, and the next attempt grows from the same capacity.
    if (!transforms) {
        RepointJoints(p);
        return false;
    }
    if (p->jointCount > 0)
        std::memcpy(transforms, p->world->transforms, sizeof(veXform) * static_cast<size_t>(p->jointCount));
    veHeap_Free(p->world->transforms);
    p->world->transforms = transforms;
    p->capacity = grown;
    RepointJoints(p);
    return true;
}

// Walks the links themselves rather than the poses, so removing the first child needs no special
// case. Does nothing for a pose without a parent.
void Unlink(vePose* child)
{
    vePose* parent = child->parent;
    if (!parent)
        return;
    for (vePose** at = &parent->firstChild; *at; at = &(*at)->nextSibling)
        if (*at == child) {
            *at = child->nextSibling;
            break;
        }
    child->nextSibling = nullptr;
    child->parent = nullptr;
}

// Recomputes what is out of date, going up through the parent poses first. An update clears the
// parent's dirty flags, perhaps during an earlier read of the parent itself, so a child cannot
// learn from them that its anchor moved; it recomputes its root and compares the result instead.
void Update(vePose* p, int depth)
{
    vePoseJoint& root = p->root;
    if (p->parent && depth < kMaxJoints) {
        vePose* parent = p->parent;
        Update(parent, depth + 1);
        if (!SameXform(parent->rootWorld, p->parentPlacement))
            p->parentPlacement = parent->rootWorld;
        // The root follows whatever it hangs on at every read, so a weapon
        // in an animated hand moves with the hand, not only with the body.
        const vePoseJoint* anchor = root.parent >= 0 && root.parent < parent->jointCount ? &parent->joints[root.parent]
                                                                                        : &parent->root;
        // The old placement must be saved before ComputeJoint overwrites rootWorld through
        // root.world. Only a real change marks the root, so a still parent does not force the
        // child's joints to be recomputed.
        const veXform before = p->rootWorld;
        ComputeJoint(root, anchor->worldRotation, *anchor->world);
        if (!SameXform(before, p->rootWorld))
            root.dirty = 1;
    } else if (root.dirty) {
        veXform identity;
        veXform_SetIdentity(&identity);
        veQuat one;
        veQuat_SetIdentity(&one);
        ComputeJoint(root, one, identity);
    }
    // This test looks at the pose and the root, not at the joints. A setter that marks a joint
    // without marking the pose would have its change ignored.
    if (!p->dirty && !root.dirty)
        return;
    // One forward pass is enough because parents come before their children: a parent is final,
    // and its flag still set, when its child is reached. With parents -1, 0, 1, 0 and joint 1
    // dirty, joint 2 is recomputed while joints 0 and 3 are kept.
    for (int32_t i = 0; i < p->jointCount; ++i) {
        vePoseJoint& j = p->joints[i];
        const vePoseJoint& parent = j.parent >= 0 ? p->joints[j.parent] : root;
        if (parent.dirty)
            j.dirty = 1;
        if (j.dirty)
            ComputeJoint(j, parent.worldRotation, *parent.world);
    }
    // The flags are cleared in a pass of their own; clearing each in the loop above would hide a
    // moved parent from its later children.
    for (int32_t i = 0; i < p->jointCount; ++i)
        p->joints[i].dirty = 0;
    root.dirty = 0;
    p->dirty = 0;
}

// Reaches the direct children only. It sends their next update past the early return, but their
// joints are recomputed only where a joint or the root is dirty.
void MarkChildren(vePose* p)
{
    for (vePose* c = p->firstChild; c; c = c->nextSibling)
        c->dirty = 1;
}

// How the joints find their values in a motion.
bool ByIndex(const vePose* p, const veMotion* m)
{
    // Equal checksums are taken to mean the same names in the same order, so joint i can use index
    // i without a search by name.
    if (!m->keepsNames || veMotion_GetNameChecksum(m) != p->namesChecksum)
        return false;
    // A leaf with fewer paths than joints cannot be taken by index.
    return m->type != veMotionType_Leaf || veMotion_GetPathCount(m) >= p->jointCount;
}

// Places the root from the given transform, the motion's root, or both. With neither, the root
// keeps its values. The pose scale is not applied here.
void ApplyRoot(vePose* p, const veXform* given, veMotion* motion, float time, float weight)
{
    // A hanging pose gets its place from the joint it hangs on, so a motion must not move its
    // root.
    if (p->parent)
        return;
    veXform sampled, result;
    const bool fromMotion = motion && veMotion_SampleRoot(motion, time, &sampled);
    if (fromMotion && given)
        veXform_Multiply(given, &sampled, &result);
    else if (fromMotion)
        result = sampled;
    else if (given)
        result = *given;
    else
        return;
    veQuat q;
    veQuat_SetIdentity(&q);
    veQuat_FromMatrix(&result, &q);
    vePoseJoint& root = p->root;
    // Full weight copies the values outright; a smaller one moves the present values part of the
    // way.
    if (weight >= 1.0f) {
        root.localRotation = q;
        root.localTranslation = veVec3{result.TX, result.TY, result.TZ};
    } else {
        const veVec3 t{result.TX, result.TY, result.TZ};
        veMotion_BlendToward(&root.localRotation, &root.localTranslation, &q, &t, weight);
    }
    root.dirty = 1;
    p->dirty = 1;
}

// Shared by setting and blending. A null motion still lets the given transform place the root, but
// leaves the joints alone.
void ApplyMotion(const veXform* given, vePose* p, veMotion* motion, float time, float weight, bool blend)
{
    if (!p)
        return;
    ApplyRoot(p, given, motion, time, blend ? weight : 1.0f);
    if (!motion)
        return;
    const bool byIndex = ByIndex(p, motion);
    p->dirty = 1;
    MarkChildren(p);
    for (int32_t i = 0; i < p->jointCount; ++i) {
        veQuat q;
        veVec3 t;
        const int got = byIndex ? veMotion_SampleJointByIndex(motion, i, time, &q, &t)
                                : veMotion_SampleJointByName(motion, veStrBlock_GetString(p->names, i), time, &q, &t);
        // A joint the motion has no value for keeps its present pose, so a motion may drive just
        // part of the body.
        if (!got)
            continue;
        vePoseJoint& j = p->joints[i];
        // Local translations are stored scaled, so the sample is scaled before it is stored or
        // blended; otherwise a blend would mix two sizes. A sample of (0, 3, 0) at scale 2 is
        // stored as (0, 6, 0).
        t = veVec3{t.x * p->scale.x, t.y * p->scale.y, t.z * p->scale.z};
        if (blend) {
            veMotion_BlendToward(&j.localRotation, &j.localTranslation, &q, &t, weight);
        } else {
            j.localRotation = q;
            j.localTranslation = t;
        }
        j.dirty = 1;
    }
}
} // namespace

vePose* vePose_Create(void)
{
    vePose* p = static_cast<vePose*>(veHeap_AllocateClear(sizeof(vePose)));
    if (!p) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    p->names = veStrBlock_Create();
    p->world = veXFArray_Create(0);
    if (!p->names || !p->world) {
        veStrBlock_Destroy(&p->names);
        veXFArray_Destroy(&p->world);
        veHeap_Free(p);
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    p->scale = veVec3{1, 1, 1};
    veXform_SetIdentity(&p->rootWorld);
    veXform_SetIdentity(&p->parentPlacement);
    // The world pointer must be set before the initialisation, which keeps it and resets the
    // transform it points to.
    p->root.world = &p->rootWorld;
    vePose_InitJoint(&p->root, -1, nullptr);
    // The world placement is already the identity that an untouched root gives, so there is
    // nothing to recompute.
    p->root.dirty = 0;
    // The checksum of the empty block is the start that each added name extends.
    p->namesChecksum = veStrBlock_GetChecksum(p->names);
    return p;
}

void vePose_Destroy(vePose** pose)
{
    if (!pose || !*pose)
        return;
    vePose* p = *pose;
    // Each detach takes the first child off the list, so the loop ends. Without it the children
    // would keep a pointer to freed memory as their parent. Their roots go back to the identity.
    while (p->firstChild)
        vePose_Detach(p->firstChild);
    Unlink(p);
    veStrBlock_Destroy(&p->names);
    veXFArray_Destroy(&p->world);
    veHeap_Free(p->joints);
    veHeap_Free(p);
    *pose = nullptr;
}

void vePose_InitJoint(vePoseJoint* joint, int32_t parent, const veXform* transform)
{
    // The slot pointer is saved across the clearing because it belongs to the pose's storage, not
    // to the joint's values. A joint in freshly grown memory must therefore have it set before the
    // call.
    veXform* world = joint->world;
    std::memset(joint, 0, sizeof(*joint));
    joint->world = world;
    joint->parent = parent;
    SetAttachment(joint, transform, veVec3{1, 1, 1});
    veQuat_SetIdentity(&joint->localRotation);
    veQuat_SetIdentity(&joint->worldRotation);
    if (world)
        veXform_SetIdentity(world);
    joint->dirty = 1;
}

// Growth and the name come first because they can fail; the counts change only after both succeed,
// so a failure adds no joint and at most leaves spare room.
int vePose_AddJoint(const char* name, vePose* pose, int32_t parent, const veXform* transform, int32_t* index)
{
    if (!pose || parent < -1 || parent >= pose->jointCount || pose->jointCount >= kMaxJoints) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    const int32_t n = pose->jointCount;
    // The joints and their world transforms grow by doubling, so that an
    // actor of many bones is made in time linear in its bones.
    if (n == pose->capacity && !GrowJoints(pose, n + 1)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    const char* text = name ? name : "";
    if (!veStrBlock_Append(&pose->names, text)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    veXform_SetIdentity(&pose->world->transforms[n]);
    pose->world->count = n + 1;
    pose->jointCount = n + 1;
    vePoseJoint& j = pose->joints[n];
    j.world = &pose->world->transforms[n];
    vePose_InitJoint(&j, parent, transform);
    // The initialisation attached the joint at scale 1; this repeats it with the pose's scale.
    SetAttachment(&j, transform, pose->scale);
    pose->dirty = 1;
    pose->namesChecksum = veStrBlock_ExtendChecksum(pose->namesChecksum, text);
    if (index)
        *index = n;
    return 1;
}

int vePose_AddJoints(vePose* pose, int32_t count, const char* const* names, const int32_t* parents,
                     const veXform* transforms)
{
    // Subtracting from the limit avoids an overflowing sum. With 32760 joints and a count of 10,
    // 32760 exceeds 32758 and the call is refused.
    if (!pose || count < 0 || (count > 0 && !parents) || pose->jointCount > kMaxJoints - count) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    const int32_t n = pose->jointCount;
    // A new joint may hang on an old one or on a new one before it: with 3 joints present, the
    // first new one may name -1 to 2 and the second -1 to 3. Update relies on this order. The
    // check finishes before anything is changed.
    for (int32_t i = 0; i < count; ++i)
        if (parents[i] < -1 || parents[i] >= n + i) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
    // The names of the joints there are and of the new ones, made into one
    // block at once rather than appended one by one.
    const char** all = static_cast<const char**>(veHeap_Allocate(sizeof(const char*) * static_cast<size_t>(n + count + 1)));
    if (!all) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    for (int32_t i = 0; i < n; ++i)
        all[i] = veStrBlock_GetString(pose->names, i);
    for (int32_t i = 0; i < count; ++i)
        all[n + i] = names && names[i] ? names[i] : "";
    veStrBlock* block = veStrBlock_CreateFrom(all, n + count);
    veHeap_Free(all);
    if (!block || (n + count > pose->capacity && !GrowJoints(pose, n + count))) {
        veStrBlock_Destroy(&block);
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // The old names can go only now: the pointer table referred to them while the new block was
    // made, and a failed growth leaves them in use.
    veStrBlock_Destroy(&pose->names);
    pose->names = block;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = n + i;
        veXform_SetIdentity(&pose->world->transforms[k]);
        vePoseJoint& j = pose->joints[k];
        j.world = &pose->world->transforms[k];
        const veXform* t = transforms ? &transforms[i] : nullptr;
        vePose_InitJoint(&j, parents[i], t);
        SetAttachment(&j, t, pose->scale);
        pose->namesChecksum = veStrBlock_ExtendChecksum(pose->namesChecksum, veStrBlock_GetString(block, k));
    }
    pose->world->count = n + count;
    pose->jointCount = n + count;
    pose->dirty = 1;
    return 1;
}

int vePose_SetJointTransform(vePose* pose, int32_t index, const veXform* transform)
{
    if (!pose || !transform || index < -1 || index >= pose->jointCount) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    vePoseJoint& j = index < 0 ? pose->root : pose->joints[index];
    SetAttachment(&j, transform, veVec3{1, 1, 1});
    pose->dirty = 1;
    return 1;
}

// The test is exact and needs all three axes, so a pose flattened on one or two is not hidden.
int vePose_IsHidden(const vePose* pose)
{
    return pose && pose->scale.x == 0.0f && pose->scale.y == 0.0f && pose->scale.z == 0.0f;
}

// Scales from the translations as given, so scales do not build up: a joint at 2 goes to 0 at
// scale 0 and to 6 at a later scale of 3. The root is not scaled, and local translations take the
// new scale as a motion next writes them.
void vePose_SetScale(vePose* pose, float x, float y, float z)
{
    if (!pose)
        return;
    pose->scale = veVec3{x, y, z};
    for (int32_t i = 0; i < pose->jointCount; ++i) {
        vePoseJoint& j = pose->joints[i];
        j.attachment.TX = j.attachTranslation.x * x;
        j.attachment.TY = j.attachTranslation.y * y;
        j.attachment.TZ = j.attachTranslation.z * z;
        j.dirty = 1;
    }
    pose->dirty = 1;
}

// Returns the joints to their attachment pose. The root of a hanging pose is left as it is, and a
// free root without a transform keeps its local placement.
void vePose_ClearJoints(const veXform* transform, vePose* pose)
{
    if (!pose)
        return;
    for (int32_t i = 0; i < pose->jointCount; ++i) {
        vePoseJoint& j = pose->joints[i];
        veQuat_SetIdentity(&j.localRotation);
        veVec3_Clear(&j.localTranslation);
        j.dirty = 1;
    }
    if (!pose->parent && transform) {
        veQuat_SetIdentity(&pose->root.localRotation);
        veQuat_FromMatrix(transform, &pose->root.localRotation);
        pose->root.localTranslation = veVec3{transform->TX, transform->TY, transform->TZ};
    }
    if (!pose->parent)
        pose->root.dirty = 1;
    pose->dirty = 1;
}

void vePose_SetFromMotion(const veXform* root, vePose* pose, veMotion* motion, float time)
{
    ApplyMotion(root, pose, motion, time, 1.0f, false);
}

// At a weight of 1 or more the root is copied directly, while the joints still go through the
// blend.
void vePose_BlendFromMotion(const veXform* root, vePose* pose, veMotion* motion, float time, float weight)
{
    ApplyMotion(root, pose, motion, time, weight, true);
}

int vePose_Attach(vePose* child, vePose* parent, int32_t parentJoint, const veXform* transform)
{
    if (!child || !parent || parentJoint < -1 || parentJoint >= parent->jointCount) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // Walks up from the new parent and refuses if it meets the child, which also catches a pose
    // attached to itself. If B hangs on A, attaching A to B visits B, then A, and stops. A loop
    // would send Update round in circles.
    for (const vePose* p = parent; p; p = p->parent)
        if (p == child) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
    // Leaves the old parent first; the single sibling link cannot serve two lists.
    Unlink(child);
    child->parent = parent;
    child->nextSibling = parent->firstChild;
    parent->firstChild = child;
    vePose_InitJoint(&child->root, parentJoint, transform);
    child->parentPlacement = parent->rootWorld;
    child->dirty = 1;
    return 1;
}

// Resets the root to an identity placement, so the pose does not stay where its parent held it;
// the joints keep their local values.
void vePose_Detach(vePose* pose)
{
    if (!pose)
        return;
    Unlink(pose);
    vePose_InitJoint(&pose->root, -1, nullptr);
    pose->dirty = 1;
}

void vePose_Update(vePose* pose)
{
    if (pose)
        Update(pose, 0);
}

int vePose_GetJointTransform(int32_t index, veXform* out, vePose* pose)
{
    if (!pose || !out || index < -1 || index >= pose->jointCount) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    Update(pose, 0);
    *out = index < 0 ? pose->rootWorld : pose->world->transforms[index];
    return 1;
}

// The array stays the pose's own. Its contents change with later updates, and adding joints may
// move its transforms, so pointers into it should not be kept.
const veXFArray* vePose_GetWorldTransforms(vePose* pose)
{
    if (!pose)
        return nullptr;
    Update(pose, 0);
    return pose->world;
}
