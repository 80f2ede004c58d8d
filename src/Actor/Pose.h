#pragma once
// vePose: the joint hierarchy of one actor instance: one joint per body
// bone plus a root joint, each with its attachment (bind) transform and a
// local animated rotation and translation, and the world transforms that
// follow from them. Motions write the local values, the game places the
// root, scales the pose and may hang one pose on a joint of another.
//
// World transforms are brought up to date lazily: setters only mark joints
// dirty and the next reader recomputes what changed. A pose that hangs on
// another follows it at every read, whatever moved in the parent; a parent
// that is destroyed first lets its children go.
//
// Errors go to the log as "Actor\\pose".
#include "Base/Math.h"

#include <cstdint>

struct veMotion;
struct veStrBlock;
struct veXFArray;

struct vePoseJoint {
    int32_t parent;            // -1: the root (for the root: the parent pose's joint it hangs on)
    veXform* world;            // its slot in the world transforms
    veQuat worldRotation;
    veVec3 attachTranslation;  // as given
    veQuat attachRotation;
    veXform attachment;        // translation multiplied by the pose scale
    veVec3 localTranslation;   // already multiplied by the pose scale
    veQuat localRotation;
    int32_t dirty;
    int32_t plainAttachment;   // the attachment has no rotation
};

struct vePose {
    int32_t jointCount;        // the root is not counted
    int32_t namesChecksum;
    int32_t dirty;
    veStrBlock* names;
    veVec3 scale;
    vePose* parent;
    vePoseJoint root;
    veXform parentPlacement;   // the parent's root world transform as last seen
    veXform rootWorld;
    veXFArray* world;          // one transform per joint
    vePoseJoint* joints;
    int32_t capacity;          // joints and world transforms allocated
    vePose* firstChild;        // the poses that hang on this one
    vePose* nextSibling;
};

vePose* vePose_Create(void);
// Lets every pose hanging on this one go, detaches it from its own parent
// and frees it.
void vePose_Destroy(vePose** pose);
// parent: -1 or an existing joint. transform may be null (identity).
int vePose_AddJoint(const char* name, vePose* pose, int32_t parent, const veXform* transform, int32_t* index);
// Appends count joints at once: joint n + i has names[i] (null: all
// unnamed), parents[i] (-1 or a joint before it) and transforms[i] (null:
// all identity). In time linear in the joints, which one call of
// vePose_AddJoint per joint is not for a pose of thousands. 0 and nothing
// added when a parent is out of order or memory is short.
int vePose_AddJoints(vePose* pose, int32_t count, const char* const* names, const int32_t* parents,
                     const veXform* transforms);
void vePose_InitJoint(vePoseJoint* joint, int32_t parent, const veXform* transform);
// index -1: the root.
int vePose_SetJointTransform(vePose* pose, int32_t index, const veXform* transform);
void vePose_SetScale(vePose* pose, float x, float y, float z);
// Scaled to nothing on all three axes: how the game hides an actor (a
// hidden item, a touch proxy). 0 for a null pose.
int vePose_IsHidden(const vePose* pose);
void vePose_ClearJoints(const veXform* transform, vePose* pose);
// The joints take the motion's values at the time; the root takes the
// motion's root placement combined with the given one (given · motion).
void vePose_SetFromMotion(const veXform* root, vePose* pose, veMotion* motion, float time);
// Moves every value weight of the way toward the motion's (shortest-arc
// spherical for rotations, linear for translations): 0 keeps the pose,
// 1 equals vePose_SetFromMotion.
void vePose_BlendFromMotion(const veXform* root, vePose* pose, veMotion* motion, float time, float weight);
// Hangs child's root on joint parentJoint of parent (-1: its root).
// Refused when it would close a loop or the joint does not exist.
int vePose_Attach(vePose* child, vePose* parent, int32_t parentJoint, const veXform* transform);
void vePose_Detach(vePose* pose);
// index -1: the root.
int vePose_GetJointTransform(int32_t index, veXform* out, vePose* pose);
// Brings every world transform up to date.
void vePose_Update(vePose* pose);
// The joints' world transforms, up to date.
const veXFArray* vePose_GetWorldTransforms(vePose* pose);
