// Motions in memory: creation, references, compound entries, time extents
// and sampling. The file forms are in MotionRead.cpp.
#include "Actor/Motion.h"

#include "Actor/KeyFrame.h"
#include "Actor/Path.h"
#include "Actor/StrBlock.h"
#include "Actor/TKEvents.h"
#include "Base/Error.h"
#include "Base/Heap.h"
#include "Vfs/Vfs.h"

#include <algorithm>
#include <cstring>

namespace {
// Builds motions as trees: a leaf holds one path per joint, and a compound holds entries that
// refer to other motions with their own time mapping, weight and optional root transform. Sampling
// walks the tree, converts the time at each entry and folds the results together in entry order,
// so that order affects the outcome. A motion must be made a leaf or compound before it is filled.
// Compounds share their sub-motions through the reference count, and veMotion_Destroy gives up one
// hold at a time.
const char* const kModule = "Actor\\motion";

constexpr int32_t kMaxEntries = 1 << 16;
// Compounds nest this deep at most, so sampling recursion stays bounded.
constexpr int kMaxNesting = 16;

// Nesting depth of a motion (1 for a leaf).
int Depth(const veMotion* m)
{
    if (!m || m->type != veMotionType_Compound)
        return 1;
    // An empty compound has no deeper entry, so it comes out as 1, the same as a leaf.
    int deepest = 0;
    for (int32_t i = 0; i < m->count; ++i) {
        const int d = Depth(m->entries[i].motion);
        deepest = d > deepest ? d : deepest;
    }
    return deepest + 1;
}

// Compares pointers, not contents, and counts a motion as containing itself.
bool Contains(const veMotion* m, const veMotion* target)
{
    if (m == target)
        return true;
    if (!m || m->type != veMotionType_Compound)
        return false;
    for (int32_t i = 0; i < m->count; ++i)
        if (Contains(m->entries[i].motion, target))
            return true;
    return false;
}

// Shifts first and scales second. With offset 2 and scale 0.5, parent time 6 becomes sub-motion
// time 2; veMotion_GetTimeExtents applies the inverse.
float EntryTime(const veMotionEntry& e, float time)
{
    return (time - e.timeOffset) * e.timeScale;
}

float EntryWeight(veMotionEntry& e, float subTime)
{
    // An entry without a blend path fully replaces the result so far. Otherwise the weight is the
    // x of the path's translation at the entry's own time, so it can vary as the sub-motion plays;
    // the sampled rotation is discarded.
    if (!e.blendPath)
        return 1.0f;
    veQuat q;
    veVec3 t;
    vePath_SampleRotationTranslation(e.blendPath, subTime, &q, &t);
    return t.x;
}

// Folds one more value into the running result: the first sets it, later
// ones move it toward themselves by w.
void Accumulate(bool& have, veQuat* rotation, veVec3* translation, const veQuat& q, const veVec3& t, float w)
{
    // This is a running blend, not a weighted average. Values 0, 10 and 20 with w = 0.5 give 0,
    // then 5, then 12.5, so later entries count for more.
    if (!have) {
        *rotation = q;
        *translation = t;
        have = true;
        return;
    }
    veMotion_BlendToward(rotation, translation, &q, &t, w);
}

// Everything but the name.
void FreeContents(veMotion* m)
{
    // The type decides which fields are released, so callers must call this before they change it.
    // An empty motion takes the leaf branch.
    if (m->type == veMotionType_Compound) {
        for (int32_t i = 0; i < m->count; ++i) {
            // Gives up the hold that veMotion_AddEntry took; the sub-motion is freed here only if
            // nothing else still holds it.
            veMotion_Destroy(&m->entries[i].motion);
            vePath_Destroy(&m->entries[i].blendPath);
        }
        veHeap_Free(m->entries);
        m->entries = nullptr;
    } else {
        veStrBlock_Destroy(&m->names);
        veHeap_Free(m->nameOrder);
        m->nameOrder = nullptr;
        if (m->paths) {
            for (int32_t i = 0; i < m->count; ++i)
                vePath_Destroy(&m->paths[i]);
            veHeap_Free(m->paths);
            m->paths = nullptr;
        }
        veTKEvents_Destroy(&m->events);
    }
    m->count = 0;
}

// A blend path of one translation key whose x is the weight.
int SetConstantWeight(vePath* path, float weight)
{
    veTKArray* keys = veTKArray_Create(1, sizeof(veVKFrameLinear));
    if (!keys)
        return 0;
    veVKFrameLinear* k = static_cast<veVKFrameLinear*>(veTKArray_GetElement(keys, 0));
    k->time = 0.0f;
    k->value = veVec3{weight, 0.0f, 0.0f};
    // On success the path takes over the key array; on failure it is still owned here and must be
    // destroyed.
    if (!vePath_SetChannel(path, 0, keys, veInterp_VecLinear)) {
        veTKArray_Destroy(&keys);
        return 0;
    }
    return 1;
}
} // namespace

void veMotion_BlendToward(veQuat* rotation, veVec3* translation, const veQuat* toRotation, const veVec3* toTranslation,
                          float weight)
{
    // Weight 0 keeps the current pose and 1 reaches the target; a translation x of 2 moved toward
    // 6 by 0.25 becomes 3. The rotation goes through a local so that the input is not overwritten
    // while it is being read.
    veQuat blended;
    veQuat_SlerpNearest(rotation, toRotation, weight, &blended);
    *rotation = blended;
    translation->x += (toTranslation->x - translation->x) * weight;
    translation->y += (toTranslation->y - translation->y) * weight;
    translation->z += (toTranslation->z - translation->z) * weight;
}

veMotion* veMotion_Create(int32_t keepsNames)
{
    veMotion* m = static_cast<veMotion*>(veHeap_AllocateClear(sizeof(veMotion)));
    if (!m) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    // The cleared memory already means no name, no contents and zero references. Zero stands for a
    // single holder, the creator.
    m->keepsNames = keepsNames;
    m->type = veMotionType_Empty;
    m->self = m;
    return m;
}

void veMotion_InitLeaf(veMotion* motion)
{
    // Whatever the motion held under its old type is released before the type changes. Its name
    // and reference count are kept.
    FreeContents(motion);
    motion->type = veMotionType_Leaf;
    motion->nameChecksum = 0;
}

void veMotion_InitCompound(veMotion* motion)
{
    FreeContents(motion);
    motion->type = veMotionType_Compound;
    motion->nameChecksum = 0;
}

int veMotion_SetName(veMotion* motion, const char* text)
{
    if (!motion)
        return 0;
    char* copy = nullptr;
    if (text) {
        // The copy is made before the old name is freed, so a failed allocation leaves the old
        // name in place and text may even point into it. Null text clears the name.
        copy = veVfs_StrDup(text);
        if (!copy) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
    }
    veHeap_Free(motion->name);
    motion->name = copy;
    return 1;
}

void veMotion_AddReference(veMotion* motion)
{
    if (motion)
        ++motion->references;
}

// The count holds the extra holders beyond the first. A new motion is at 0 and adding it to a
// compound makes it 1, so the first call lowers it to 0 and the second frees it. The caller's
// pointer is cleared only when the motion is really freed.
void veMotion_Destroy(veMotion** motion)
{
    if (!motion || !*motion)
        return;
    veMotion* m = *motion;
    if (m->references >= 1) {
        --m->references;
        return;
    }
    FreeContents(m);
    veHeap_Free(m->name);
    m->self = nullptr;
    veHeap_Free(m);
    *motion = nullptr;
}

int veMotion_DropNames(veMotion* motion)
{
    if (!motion)
        return 0;
    // Refused while the motion is shared, because other holders may still look up joints by name.
    if (motion->references > 0) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    if (motion->type == veMotionType_Compound) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    veStrBlock_Destroy(&motion->names);
    veHeap_Free(motion->nameOrder);
    motion->nameOrder = nullptr;
    // From here on veMotion_FindPath finds nothing in this motion, while sampling by index keeps
    // working.
    motion->keepsNames = 0;
    return 1;
}

// Returns the new entry's index, or -1 with the compound's entries and count unchanged. Every step
// that can fail comes before the reference is taken, so no failure path has to undo it.
int32_t veMotion_AddEntry(veMotion* compound, veMotion* motion, float timeScale, float timeOffset, float weight,
                          const veXform* root)
{
    // A motion that already contains the compound, or is the compound, would close a cycle, and
    // the recursive walks over entries would never end.
    if (!compound || !motion || compound->type != veMotionType_Compound || compound->count >= kMaxEntries ||
        Contains(motion, compound) || Depth(motion) >= kMaxNesting) {
        VE_ERROR(kModule, nullptr);
        return -1;
    }
    vePath* blend = vePath_Create();
    if (!blend || !SetConstantWeight(blend, weight)) {
        vePath_Destroy(&blend);
        VE_ERROR(kModule, nullptr);
        return -1;
    }
    veMotionEntry* grown = static_cast<veMotionEntry*>(
        veHeap_Realloc(compound->entries, sizeof(veMotionEntry) * static_cast<size_t>(compound->count + 1)));
    if (!grown) {
        vePath_Destroy(&blend);
        VE_ERROR(kModule, nullptr);
        return -1;
    }
    compound->entries = grown;
    veMotionEntry& e = grown[compound->count];
    // The grown slot holds no defined values, so every field of the entry is set here, including
    // an identity root when none is given.
    e.timeScale = timeScale;
    e.timeOffset = timeOffset;
    e.blendPath = blend;
    e.hasRoot = root ? 1 : 0;
    if (root)
        e.root = *root;
    else
        veXform_SetIdentity(&e.root);
    e.motion = motion;
    veMotion_AddReference(motion);
    return compound->count++;
}

int veMotion_SetEntryWeight(veMotion* compound, int32_t index, float weight)
{
    if (!compound || compound->type != veMotionType_Compound || index < 0 || index >= compound->count) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    veMotionEntry& e = compound->entries[index];
    // Writing x in place is right only for a single linear key; with several keys, the others
    // would keep their old weights.
    if (!e.blendPath || !e.blendPath->translation.keys || e.blendPath->translation.keys->count != 1 ||
        e.blendPath->translation.interpolation != veInterp_VecLinear)
        return SetConstantWeight(e.blendPath, weight);
    // The common case each frame: change the one key in place.
    static_cast<veVKFrameLinear*>(veTKArray_GetElement(e.blendPath->translation.keys, 0))->value.x = weight;
    return 1;
}

// Takes the union of all path or entry ranges. Returns 0 and leaves the outputs alone when nothing
// has a range; either output pointer may be null.
int veMotion_GetTimeExtents(veMotion* motion, float* start, float* end)
{
    if (!motion)
        return 0;
    bool any = false;
    float s = 0.0f, e = 0.0f;
    auto extend = [&](float a, float b) {
        // A negative time scale maps a range backwards, so its ends are put in order before
        // merging.
        if (b < a) {
            const float t = a;
            a = b;
            b = t;
        }
        // The first range replaces the initial zeros instead of merging with them; otherwise a
        // motion running from 5 to 8 would seem to start at 0.
        s = any && s < a ? s : a;
        e = any && e > b ? e : b;
        any = true;
    };
    if (motion->type == veMotionType_Leaf) {
        for (int32_t i = 0; i < motion->count; ++i) {
            float ps, pe;
            if (motion->paths[i] && vePath_GetTimeExtents(motion->paths[i], &ps, &pe))
                extend(ps, pe);
        }
    } else if (motion->type == veMotionType_Compound) {
        for (int32_t i = 0; i < motion->count; ++i) {
            const veMotionEntry& entry = motion->entries[i];
            float ms, me;
            // A sub-motion time of (t - offset) * scale is reached at
            // offset + sub / scale; a frozen entry spans no time.
            if (entry.timeScale == 0.0f || !veMotion_GetTimeExtents(entry.motion, &ms, &me))
                continue;
            // With offset 2 and scale 0.5, a sub-motion range of 0 to 3 becomes 2 to 8 in the
            // compound's time.
            extend(entry.timeOffset + ms / entry.timeScale, entry.timeOffset + me / entry.timeScale);
        }
    }
    if (!any)
        return 0;
    if (start)
        *start = s;
    if (end)
        *end = e;
    return 1;
}

vePath* veMotion_FindPath(const veMotion* motion, const char* jointName)
{
    if (!motion || !jointName || motion->type != veMotionType_Leaf || motion->keepsNames != 1 || !motion->names)
        return nullptr;
    int32_t index = -1;
    if (motion->nameOrder) {
        const int32_t n = veStrBlock_GetCount(motion->names);
        const int32_t* order = motion->nameOrder;
        // The search needs the same strcmp order that veMotion_IndexNames sorted by. It stops at
        // the first name not less than the one sought, so equality is tested separately below.
        const int32_t* at = std::lower_bound(order, order + n, jointName, [motion](int32_t i, const char* name) {
            return std::strcmp(veStrBlock_GetString(motion->names, i), name) < 0;
        });
        if (at == order + n || std::strcmp(veStrBlock_GetString(motion->names, *at), jointName) != 0)
            return nullptr;
        index = *at;
    } else if (!veStrBlock_FindIndex(motion->names, jointName, &index)) {
        return nullptr;
    }
    // A name without a matching path slot counts as not found.
    return index < motion->count ? motion->paths[index] : nullptr;
}

int veMotion_IndexNames(veMotion* motion)
{
    if (!motion || motion->type != veMotionType_Leaf || !motion->names)
        return 0;
    // The old index goes first, so if the allocation fails, lookups fall back to searching the
    // names directly.
    veHeap_Free(motion->nameOrder);
    motion->nameOrder = nullptr;
    const int32_t n = veStrBlock_GetCount(motion->names);
    int32_t* order = static_cast<int32_t*>(veHeap_Allocate(sizeof(int32_t) * static_cast<size_t>(n > 0 ? n : 1)));
    if (!order) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    for (int32_t i = 0; i < n; ++i)
        order[i] = i;
    const veStrBlock* names = motion->names;
    // A stable sort keeps duplicate names in index order, so the binary search lands on the lowest
    // index among them.
    std::stable_sort(order, order + n, [names](int32_t a, int32_t b) {
        return std::strcmp(veStrBlock_GetString(names, a), veStrBlock_GetString(names, b)) < 0;
    });
    motion->nameOrder = order;
    return 1;
}

// A compound passes on a checksum only if all its entries agree. Zero therefore also covers an
// empty compound and one with mixed entries.
int32_t veMotion_GetNameChecksum(const veMotion* motion)
{
    if (!motion)
        return 0;
    if (motion->type == veMotionType_Leaf)
        return motion->nameChecksum;
    if (motion->type != veMotionType_Compound || motion->count == 0)
        return 0;
    const int32_t first = veMotion_GetNameChecksum(motion->entries[0].motion);
    for (int32_t i = 1; i < motion->count; ++i)
        if (veMotion_GetNameChecksum(motion->entries[i].motion) != first)
            return 0;
    return first;
}

int32_t veMotion_GetPathCount(const veMotion* motion)
{
    return motion && motion->type == veMotionType_Leaf ? motion->count : 0;
}

int veMotion_SampleRoot(veMotion* motion, float time, veXform* out)
{
    // Roots exist only on compound entries, so a leaf has none and out is left untouched.
    if (!motion || motion->type != veMotionType_Compound)
        return 0;
    bool have = false;
    veQuat rotation;
    veVec3 translation;
    for (int32_t i = 0; i < motion->count; ++i) {
        veMotionEntry& e = motion->entries[i];
        const float sub = EntryTime(e, time);
        veXform subRoot, value;
        // The sub-motion is sampled at its own mapped time, and its root is combined with the
        // entry's. An entry with neither is skipped and does not count as the first value.
        const bool hasSub = veMotion_SampleRoot(e.motion, sub, &subRoot) != 0;
        if (hasSub && e.hasRoot)
            veXform_Multiply(&e.root, &subRoot, &value);
        else if (hasSub)
            value = subRoot;
        else if (e.hasRoot)
            value = e.root;
        else
            continue;
        veQuat q;
        veQuat_FromMatrix(&value, &q);
        // The first entry that contributes sets the base at full weight without sampling its blend
        // path; only later ones are weighted.
        Accumulate(have, &rotation, &translation, q, veVec3{value.TX, value.TY, value.TZ}, have ? EntryWeight(e, sub) : 1.0f);
    }
    if (!have)
        return 0;
    veQuat_ToMatrix(&rotation, out);
    out->TX = translation.x;
    out->TY = translation.y;
    out->TZ = translation.z;
    return 1;
}

namespace {
// By name or by index through one walk over a compound's entries.
int SampleJoint(veMotion* motion, const char* name, int32_t index, float time, veQuat* rotation, veVec3* translation)
{
    if (!motion)
        return 0;
    if (motion->type == veMotionType_Leaf) {
        vePath* path = nullptr;
        // A non-null name takes precedence and the index is then ignored, so the two public
        // functions pass either a name or a valid index.
        if (name)
            path = veMotion_FindPath(motion, name);
        else if (index >= 0 && index < motion->count)
            path = motion->paths[index];
        if (!path)
            return 0;
        vePath_SampleRotationTranslation(path, time, rotation, translation);
        return 1;
    }
    if (motion->type != veMotionType_Compound)
        return 0;
    // An empty compound reports success with an identity pose, unlike a filled compound in which
    // no entry has the joint, which returns 0.
    if (motion->count == 0) {
        veQuat_SetIdentity(rotation);
        veVec3_Clear(translation);
        return 1;
    }
    bool have = false;
    for (int32_t i = 0; i < motion->count; ++i) {
        veMotionEntry& e = motion->entries[i];
        const float sub = EntryTime(e, time);
        veQuat q;
        veVec3 t;
        // Entries that lack the joint leave the result alone, so the base is the first entry that
        // has it, not necessarily entry 0.
        if (!SampleJoint(e.motion, name, index, sub, &q, &t))
            continue;
        Accumulate(have, rotation, translation, q, t, have ? EntryWeight(e, sub) : 1.0f);
    }
    return have ? 1 : 0;
}
} // namespace

int veMotion_SampleJointByName(veMotion* motion, const char* name, float time, veQuat* rotation, veVec3* translation)
{
    // A null name would otherwise switch SampleJoint to index mode. Returning here also means that
    // an empty compound gives 0 instead of an identity pose.
    if (!name)
        return 0;
    return SampleJoint(motion, name, -1, time, rotation, translation);
}

int veMotion_SampleJointByIndex(veMotion* motion, int32_t index, float time, veQuat* rotation, veVec3* translation)
{
    // Rejected before the walk, so a negative index fails even on an empty compound.
    if (index < 0)
        return 0;
    return SampleJoint(motion, nullptr, index, time, rotation, translation);
}
