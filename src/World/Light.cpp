// Lights: engine tables, light styles, dynamic light slots and the marking
// of the faces each dynamic light reaches.
#include "World/Light.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"
#include "World/Render.h"
#include "World/Surface.h"
#include "World/World.h"
#include "World/WorldRecord.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Animates light styles, hands out dynamic light slots and records for each face which of those
// lights reach it. An engine gets its lookup tables and a world its veLightState first; slots are
// then taken with veLight_NewDynamic, filled by a configure call and given back with
// veLight_Dispose. Once per render veLight_MarkSurfaces steps the styles, moves the active lights
// into each drawn model's space and has MarkModel walk the tree and write the marks.
// veLight_Module holds plain copies of the current pointers, so veLight_SetCurrent has to follow a
// change of a world's bsp or light state.
const char* const kModule = "World\\Light";

constexpr float kScaleFactor = 1.0f / 62.0f;
constexpr float kStyleFactor = 1.0f / 27.0f;
constexpr int kStyleBase = 96;
constexpr float kColourToFixed = 1.0f / 195.0f * 256.0f;
constexpr float kPi = 3.14159265358979f;

uint64_t DoubleBits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof(u));
    return u;
}

double BitsDouble(uint64_t u)
{
    double d;
    std::memcpy(&d, &u, sizeof(d));
    return d;
}

// The top 20 mantissa bits of sqrt of the double with this high word.
uint32_t SqrtEntry(uint32_t highWord)
{
    // Callers pass values from 1 up to just under 4, whose roots lie in [1, 2). The root's
    // exponent is therefore always the same, and masking it off loses nothing.
    const double root = std::sqrt(BitsDouble(uint64_t{highWord} << 32));
    return static_cast<uint32_t>(DoubleBits(root) >> 32) & 0xFFFFFu;
}

float Clamped(float v, float lo, float hi)
{
    // Written as a negated compare so that NaN lands on lo instead of slipping through.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Shared by both configure calls. It clears spot, so a slot that was a spot light becomes a point
// light again, and veLight_ConfigureSpot must set its own fields after this. The active flag is
// left alone.
void Store(veLightSlot* slot, const float colour[4], const float position[3], float radius, int shadows)
{
    slot->r = Clamped(colour[0], 0, 255);
    slot->g = Clamped(colour[1], 0, 255);
    slot->b = Clamped(colour[2], 0, 255);
    slot->a = Clamped(colour[3], 0, 255);
    slot->position = veVec3{Finite(position[0]), Finite(position[1]), Finite(position[2])};
    slot->radius = Clamped(radius, 0, kLightMaxRadius);
    slot->shadows = shadows;
    slot->spot = 0;
    // Taken from the clamped component, so the largest result is trunc(255 / 195 x 256) = 334.
    slot->fixedR = static_cast<int32_t>(slot->r * kColourToFixed);
    slot->fixedG = static_cast<int32_t>(slot->g * kColourToFixed);
    slot->fixedB = static_cast<int32_t>(slot->b * kColourToFixed);
}

using Lanes = float __attribute__((vector_size(16)));
using LaneMask = int32_t __attribute__((vector_size(16)));

// A dynamic light as the marking sees it, in the space of the model walked.
// The cube of its reach is kept in the lanes its box tests compare: lanes
// 0-2 of hi are its far corner, against a box's Min.x-z; lanes 1-3 of lo its
// near corner, against Max.x-z. The spare lanes hold infinities that pass
// every test.
struct Reach {
    veVec3 p;
    float radius;
    Lanes hi;
    Lanes lo;
    uint32_t bit;
};

Reach MakeReach(const veVec3& p, float radius, uint32_t bit)
{
    const float inf = std::numeric_limits<float>::infinity();
    // For a light at x = 10 with radius 5 the x lanes hold 15 and 5: a box starting at 16 is
    // missed, while one starting at 15 still counts as touched because the compares are strict.
    return Reach{p, radius, Lanes{p.x + radius, p.y + radius, p.z + radius, inf},
                 Lanes{-inf, p.x - radius, p.y - radius, p.z - radius}, bit};
}

// A box as two lane sets: Min.x-z, Max.x in the first; Min.z, Max.x-z in
// the second. Both loads stay inside the box.
struct BoxLanes {
    Lanes min;
    Lanes max;
};

[[gnu::always_inline]] inline BoxLanes LoadBox(const veExtBox& box)
{
    static_assert(sizeof(veExtBox) == 6 * sizeof(float));
    BoxLanes l;
    // Each load copies four floats starting inside the box: floats 0-3 here and 2-5 below. That
    // needs the six floats to be packed, which the assertion checks.
    std::memcpy(&l.min, &box.Min.x, sizeof(Lanes));
    std::memcpy(&l.max, &box.Min.z, sizeof(Lanes));
    return l;
}

// Whether the cube of the light's reach misses the box; a NaN in either
// misses nothing (it fails every compare).
[[gnu::always_inline]] inline bool Misses(const BoxLanes& box, const Reach& l)
{
    const LaneMask m = (box.min > l.hi) | (l.lo > box.max);
#if defined(__SSE__)
    // A true lane is all ones, so its sign bit is set; movmskps gathers the four sign bits, and a
    // non-zero result means at least one axis separates cube and box.
    return __builtin_ia32_movmskps(std::bit_cast<Lanes>(m)) != 0;
#else
    return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
}

// The light's position taken into the model's space.
veVec3 InModel(const veBspModel& model, const veVec3& world)
{
    veVec3 p{world.x - model.transform.TX - model.origin.x, world.y - model.transform.TY - model.origin.y,
             world.z - model.transform.TZ - model.origin.z};
    // The transpose of a rotation is its inverse. The origin is the pivot, so it is taken off
    // before the turn and added back after it.
    veWorld_RotateByTranspose(&model.transform, &p, &p);
    return veVec3{p.x + model.origin.x, p.y + model.origin.y, p.z + model.origin.z};
}

// Marks the faces of one model reached by each of the lights, in one walk
// over the render's copy of the tree for all of them: each node carries
// the set of lights still walking there. A light goes on past a node's plane
// only to the side or sides its reach touches, tests the node's faces only
// when it touches both, and leaves a subtree whose faces all lie beyond its
// reach; the walk keeps its pending back children on a stack no deeper than
// the tree.
void MarkModel(const veBspData* b, veLightMark* marks, const veBspModel& model, const Reach* lights, int count,
               int32_t frame)
{
    struct Pending {
        int32_t node;
        uint64_t lights;
    };
    const veWalkNode* nodes = b->walkNodes;
    const veExtBox* bounds = b->walkBounds;
    const veExtBox* boxes = b->faceBoxes;
    Pending stack[kWorldMaxTreeDepth + 1];
    int top = 0;
    const int32_t root = model.record->rootNode;
    // The record numbers nodes in the original tree and walkIndex maps that to the walk's order. A
    // negative root is not a node and ends the walk at once.
    int32_t node = root >= 0 ? b->walkIndex[root] : root;
    // One bit per entry of lights, so count may be at most 64. Shifting a 64-bit value by 64 is
    // undefined, hence the separate case for a full set.
    uint64_t walking = count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    for (;;) {
        if (node >= 0) {
            const BoxLanes box = LoadBox(bounds[node]);
            // Visits the set bits from lowest to highest: left & -left isolates the lowest one and
            // left &= left - 1 clears it. Bits 0b0110 give light 1, then light 2.
            for (uint64_t left = walking; left; left &= left - 1) {
                const Reach& l = lights[std::countr_zero(left)];
                if (Misses(box, l))
                    walking &= ~(left & -left);
            }
        }
        // Nothing is left to do down here, either because this is no node or because no light
        // remains, so the most recent pending back child is taken up.
        if (node < 0 || walking == 0) {
            if (top == 0)
                return;
            --top;
            node = stack[top].node;
            walking = stack[top].lights;
            continue;
        }
        const veWalkNode& n = nodes[node];
        // The walk's next node is one of the children: its record is asked
        // for while this one is tested, with the rest of its block when it
        // starts one (a prefetch changes no result).
        for (int side = 0; side < 2; ++side) {
            const int32_t child = n.children[side];
            if (child < 0)
                continue;
            // The min keeps a block at the end of the array from running past the last node.
            const int32_t ahead = (n.blockHeads >> side) & 1 ? std::min(kWalkBlockNodes, b->walkNodeCount - child) : 1;
            for (int32_t i = 0; i < ahead; ++i)
                __builtin_prefetch(&nodes[child + i], 0, 3);
            // Steps by two because a box is only 24 bytes, so neighbouring boxes mostly share a
            // cache line.
            for (int32_t i = 0; i < ahead; i += 2)
                __builtin_prefetch(&bounds[child + i], 0, 3);
        }
        uint64_t front = 0, back = 0, faces = 0;
        for (uint64_t left = walking; left; left &= left - 1) {
            const uint64_t one = left & -left;
            const Reach& l = lights[std::countr_zero(left)];
            const float d = veWalkNode_PlaneDistance(n, l.p);
            // With d = 30, a radius of 20 sends the light to the front only, while a radius of 40
            // sends it both ways and tests the node's faces. A distance equal to the radius counts
            // as touching.
            if (d > l.radius) {
                front |= one;
            } else if (d < -l.radius) {
                back |= one;
            } else {
                front |= one;
                back |= one;
                faces |= one;
            }
        }
        for (int32_t i = 0; faces && i < n.faceCount; ++i) {
            // The same index serves faceBoxes and marks, so both have to stay in face order.
            const BoxLanes box = LoadBox(boxes[n.firstFace + i]);
            uint32_t bits = 0;
            for (uint64_t left = faces; left; left &= left - 1) {
                const Reach& l = lights[std::countr_zero(left)];
                if (!Misses(box, l))
                    bits |= l.bit;
            }
            if (!bits)
                continue;
            veLightMark& mark = marks[n.firstFace + i];
            // The first light to reach a face in a frame resets its mask, which saves clearing all
            // faces every frame. Faces not reached keep an old stamp and mask, so a mask may only
            // be read after comparing the stamp.
            if (mark.stamp != frame) {
                mark.stamp = frame;
                mark.mask = 0;
            }
            mark.mask |= bits;
        }
        // Each level leaves at most one back child pending, and the test keeps the write inside
        // the array. A negative child may be pushed too; it is discarded when popped.
        if (back && top <= kWorldMaxTreeDepth)
            stack[top++] = Pending{n.children[1], back};
        node = n.children[0];
        // When no light goes to the front this is 0, and the next turn pops the stack.
        walking = front;
    }
}

} // namespace

veLightModule veLight_Module = {};

int veLight_InitEngineTables(veEngine* engine)
{
    if (!engine) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // Old tables go first, so a second call replaces them, and pointers taken from the earlier set
    // must not be used afterwards.
    veLight_FreeEngineTables(engine);
    veLightTables* t = static_cast<veLightTables*>(veHeap_AllocateClear(sizeof(veLightTables)));
    if (!t) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    for (int row = 0; row < kLightScaleRows; ++row)
        for (int i = 0; i < 256; ++i) {
            const float v = static_cast<float>(row) * kScaleFactor * static_cast<float>(i);
            // Row 63 at column 255 gives about 259.1, which would wrap in a uint8_t, so it is held
            // at 255.
            t->scale[row][i] = static_cast<uint8_t>(v > 255.0f ? 255 : static_cast<int>(v));
        }
    constexpr int kHalf = kLightSqrtEntries / 2;
    for (uint32_t i = 0; i < kHalf; ++i) {
        // The first half covers 1 to 2 and the second 2 to 4, in 8192 steps each. An index below
        // 8192 shifted by 7 stays within the 20 mantissa bits and cannot disturb the exponent.
        t->sqrtTable[i] = SqrtEntry((1023u << 20) | (i << 7));
        t->sqrtTable[kHalf + i] = SqrtEntry((1024u << 20) | (i << 7));
    }
    // veLight_NewWorldData clears the per-face generations to 0, so none of them equals this first
    // value.
    t->generation = 1;
    engine->lightTables = t;
    return 1;
}

// Halves the exponent and looks up the mantissa. For 9 = 1.125 x 2^3 the exponent is odd, so the
// index is 8192 + 1024, whose entry belongs to the root of 2.25, or 1.5; the halved exponent is 1
// and the result 3. Zero, negative and NaN input, or a null table, gives 0.
double veLight_TableSqrt(const veLightTables* t, double x)
{
    if (!(x > 0) || !t)
        return 0;
    const uint64_t bits = DoubleBits(x);
    const uint32_t high = static_cast<uint32_t>(bits >> 32);
    const int32_t exponent = static_cast<int32_t>((high >> 20) & 0x7FF) - 1023;
    const uint32_t mantissa = high & 0xFFFFF;
    const uint32_t index = (mantissa | ((exponent & 1) ? 0x100000u : 0u)) >> 7;
    // The shift rounds down for negative exponents as well, matching the odd bit used in the
    // index: 0.5 has exponent -1, which becomes -1 with the entry for the root of 2.
    const uint32_t newExponent = static_cast<uint32_t>((exponent >> 1) + 1023);
    const uint32_t newHigh = (newExponent << 20) | t->sqrtTable[index];
    // The low word is carried over from x unchanged, so only the high word is a looked-up root.
    return BitsDouble((uint64_t{newHigh} << 32) | (bits & 0xFFFFFFFFu));
}

int veLight_NewWorldData(veWorld* w)
{
    if (!w || !w->bsp) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // Replaces existing state, which ends the life of slot pointers handed out from it. If this
    // world was current it no longer is, and veLight_SetCurrent must be called again.
    veLight_FreeWorldData(w);
    veLightState* s = static_cast<veLightState*>(veHeap_AllocateClear(sizeof(veLightState)));
    // At least one element, so that a world without faces does not ask for zero bytes.
    const size_t faces = static_cast<size_t>(w->bsp->faceCount > 0 ? w->bsp->faceCount : 1);
    uint32_t* lightmaps = static_cast<uint32_t*>(veHeap_AllocateClear(faces * sizeof(uint32_t)));
    uint32_t* fogs = static_cast<uint32_t*>(veHeap_AllocateClear(faces * sizeof(uint32_t)));
    uint8_t* rebuilt = static_cast<uint8_t*>(veHeap_AllocateClear(faces));
    veLightMark* marks = static_cast<veLightMark*>(veHeap_AllocateClear(faces * sizeof(veLightMark)));
    // Checked together, so one cleanup covers any mix of failures; it relies on veHeap_Free
    // accepting null.
    if (!s || !lightmaps || !fogs || !rebuilt || !marks) {
        veHeap_Free(s);
        veHeap_Free(lightmaps);
        veHeap_Free(fogs);
        veHeap_Free(rebuilt);
        veHeap_Free(marks);
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    s->faceCount = w->bsp->faceCount;
    s->lightmapGeneration = lightmaps;
    s->fogGeneration = fogs;
    s->rebuilt = rebuilt;
    s->marks = marks;
    veLight_AdvanceStyles(s);
    w->lightState = s;
    return 1;
}

void veLight_FreeWorldData(veWorld* w)
{
    if (!w || !w->lightState)
        return;
    // Detached before the frees below, or the module would keep pointing at released state.
    if (veLight_Module.world == w)
        veLight_SetCurrent(veLight_Module.engine, nullptr);
    veHeap_Free(w->lightState->lightmapGeneration);
    veHeap_Free(w->lightState->fogGeneration);
    veHeap_Free(w->lightState->rebuilt);
    veHeap_Free(w->lightState->marks);
    veHeap_Free(w->lightState);
    w->lightState = nullptr;
}

int veLight_SetStyle(int style, const char* text, veWorld* w)
{
    if (style < 0 || style >= kLightStyles || !w || !w->lightState) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    veLightState* s = w->lightState;
    // Clearing the whole buffer and copying at most 69 characters leaves the last byte 0, so the
    // text is terminated even when cut.
    std::memset(s->strings[style], 0, kLightStyleSize);
    if (text)
        std::strncpy(s->strings[style], text, kLightStyleSize - 1);
    s->position[style] = 0;
    return 1;
}

void veLight_AdvanceStyles(veLightState* s)
{
    if (!s)
        return;
    for (int i = 0; i < kLightStyles; ++i) {
        int32_t at = s->position[i] + 1;
        // Wraps at the terminator or the end of the buffer. For "abc" the positions run 1, 2, 0,
        // 1; a single letter stays at 0.
        if (at < 0 || at >= kLightStyleSize - 1 || s->strings[i][at] == 0)
            at = 0;
        s->position[i] = at;
        const int c = static_cast<signed char>(s->strings[i][at]);
        // The letter m is 109, so the value is trunc(13 / 27 x 256) = 123.
        s->value[i] = static_cast<int32_t>(static_cast<float>(c - kStyleBase) * kStyleFactor * 256.0f);
        const int8_t letter = static_cast<int8_t>(c - kStyleBase);
        // Compares letters, not positions, so a run of equal letters reports no change after its
        // first step.
        s->changed[i] = letter != s->previous[i] ? 1 : 0;
        s->previous[i] = letter;
    }
}

veLightSlot* veLight_NewDynamic(veWorld* w)
{
    if (!w || !w->lightState) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    veLightState* s = w->lightState;
    for (veLightSlot& slot : s->slots) {
        if (slot.active)
            continue;
        // Wipes what the previous user left. The slot lies inside the world's light state, so the
        // returned pointer lasts only as long as that state.
        slot = veLightSlot{};
        slot.active = 1;
        ++s->activeCount;
        return &slot;
    }
    VE_ERROR(kModule, nullptr);
    return nullptr;
}

// The world must be the one the slot came from, since its count is lowered. A slot that is already
// inactive is ignored, so disposing twice does not count down twice.
void veLight_Dispose(veLightSlot* slot, veWorld* w)
{
    if (!slot || !w || !w->lightState || !slot->active)
        return;
    slot->active = 0;
    --w->lightState->activeCount;
}

int veLight_Configure(const float colour[4], const float position[3], veLightSlot* slot, float radius, int shadows)
{
    if (!colour || !position || !slot)
        return 0;
    Store(slot, colour, position, radius, shadows);
    return 1;
}

int veLight_ConfigureSpot(const float colour[4], const float position[3], veLightSlot* slot, float radius,
                          float coneAngle, const float angles[3], int falloff, int shadows)
{
    if (!colour || !position || !slot || !angles)
        return 0;
    Store(slot, colour, position, radius, shadows);
    slot->spot = 1;
    // Angle / 360 x pi is half the cone in radians: a 90 degree cone gives the cosine of 45
    // degrees, about 0.707.
    slot->spotCosine = std::cos(Finite(coneAngle) * (1.0f / 360.0f) * kPi);
    const float k = (1.0f / 180.0f) * kPi;
    const veVec3 radians{Finite(angles[0]) * k, Finite(angles[1]) * k, Finite(angles[2]) * k};
    veXform rotation;
    veXform_SetEulerAngles(&rotation, &radians);
    slot->spotDirection = veVec3{rotation.AX, rotation.BX, rotation.CX};
    slot->falloff = falloff;
    return 1;
}

int veLight_MarkSurfaces(veWorld* w)
{
    if (!w || !w->lightState || !w->bsp) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    veLightState* s = w->lightState;
    // Runs before the early return so that styles keep moving without dynamic lights. Each call is
    // one step, so calling twice in a frame would animate at double speed.
    veLight_AdvanceStyles(s);
    veBspData* b = w->bsp;
    if (s->activeCount <= 0 || !b->surfaces)
        return 1;
    // MarkModel reads the walk arrays of the tree, so this has to succeed before the loop below.
    if (!veRender_PrepareTree(b)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    for (int32_t m = 0; m < b->modelCount && m < kMaxBspModels; ++m) {
        const veBspModel& model = b->bspModels[m];
        // Only models already stamped visible in this render are walked, so visibility must be
        // settled before marking.
        if (!model.record || model.visibleRenderFrame != w->renderFrame)
            continue;
        Reach lights[kLightSlots];
        int count = 0;
        for (int i = 0; i < kLightSlots; ++i) {
            const veLightSlot& slot = s->slots[i];
            // The light's index in lights is compact and differs from its slot number, so the
            // slot's bit travels along. Slots 3 and 35 both set bit 3, and a set bit can mean
            // either or both.
            if (slot.active)
                lights[count++] = MakeReach(InModel(model, slot.position), slot.radius, 1u << (i % 32));
        }
        if (count > 0)
            MarkModel(b, s->marks, model, lights, count, w->renderFrame);
    }
    return 1;
}

// Only sets the flag; veLight_MarkSurfaces does not consult it and goes on stepping styles and
// marking faces.
void veLight_DisableDynamic(void) { veLight_Module.staticLighting = 1; }

void veLight_SetCurrent(veEngine* engine, veWorld* world)
{
    veLight_Module.engine = engine;
    veLight_Module.world = world;
    // Copied at this moment, not followed: if the world later gets another bsp or light state,
    // these two go stale until the next call.
    veLight_Module.bsp = world ? world->bsp : nullptr;
    veLight_Module.state = world ? world->lightState : nullptr;
}

void veLight_SetViewDepth(int depth) { veLight_Module.viewDepth = depth; }
