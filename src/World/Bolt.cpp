/*
 * Turns two end points into a chain of 33 points and then into quads for the world. veBolt_SetEnds
 * does the changing work: it steps the colour, reseeds the generator and has Displace refill the
 * points through the cursor. veBolt_Draw only reads what that left behind, so it adds nothing
 * until the ends have been set once. All bolts draw from the one generator in g_random, so the
 * order in which they are updated affects their shapes.
 */
#include "World/Bolt.h"

#include <bit>
#include <cmath>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "World/UserPoly.h"

namespace {
constexpr const char* kSource = "World\\Bolt";
constexpr float kWildness = 0.5f;
constexpr float kPeak[3] = {160.0f, 160.0f, 255.0f};
constexpr int32_t kFlickerChannel = 2;
constexpr int32_t kWidth = 4;
constexpr int32_t kMinFadeStep = 5;
constexpr int32_t kRaiseBelow = 6;
constexpr float kAlpha = 220.0f;

// The classic linear congruential generator of 15-bit results, the range
// the bolt's arithmetic was made for.
struct BoltRandom {
    uint32_t state = 1;
};
BoltRandom g_random;

// About [-1, 1]: the jitter sum scaled by its span.
float Jitter() { return static_cast<float>(veBolt_JitterSum(veBolt_Random)) / kBoltRandomSpan; }

// Splits the stretch at a jittered middle and finishes the near half before the far one, so the
// points are written in order along the bolt. Each of the 2^depth ends of the recursion advances
// the cursor first and then stores its far point: depth 5 fills points 1 to 32, and point 0 must
// be set by the caller. Halving the amplitude keeps the finer bends smaller.
void Displace(veBolt* b, const veVec3& from, const veVec3& to, float amplitude, int depth)
{
    if (depth == 0) {
        ++b->cursor;
        *b->cursor = to;
        return;
    }
    veVec3 middle {(from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f, (from.z + to.z) * 0.5f};
    middle.x += amplitude * Jitter();
    middle.y += amplitude * Jitter();
    middle.z += amplitude * Jitter();
    Displace(b, from, middle, amplitude * 0.5f, depth - 1);
    Displace(b, middle, to, amplitude * 0.5f, depth - 1);
}

// The two other channels dip at random, then climb back by the fade step
// until they reach their peaks again.
void Flicker(veBolt* b)
{
    const int i = b->flickerChannel;
    const int j = (i + 1) % 3;
    const int k = (i + 2) % 3;
    // Exact comparison works because the climb below ends by copying the peak itself. With channel
    // 2, j is red and k is green.
    if (b->current[j] == b->peak[j]) {
        // Peaks less than 1 apart leave no range to draw from: the smallest
        // step then.
        const int range = static_cast<int>(b->peak[i] - b->peak[j]);
        // With the standard peaks the range is 255 - 160 = 95, so the step is 0 to 94, and
        // anything under 6 becomes 5. A dip of 100 with step 30 takes red from 60 through 90, 120
        // and 150 back to 160 in four calls.
        b->fadeStep = range >= 1 ? veBolt_Random() % range : 0;
        if (b->fadeStep < kRaiseBelow)
            b->fadeStep = kMinFadeStep;
        const int depth = static_cast<int>(b->peak[j]);
        // The test keeps the remainder from dividing by zero when the peak is below 1.
        const float dip = b->peak[j] < 1.0f || depth < 1 ? 0.0f : static_cast<float>(veBolt_Random() % depth);
        b->current[j] -= dip;
        b->current[k] -= dip;
    } else {
        b->current[j] += static_cast<float>(b->fadeStep);
        b->current[k] += static_cast<float>(b->fadeStep);
        if (b->current[j] > b->peak[j]) {
            b->current[j] = b->peak[j];
            b->current[k] = b->peak[k];
        }
    }
}

veUserVertex Vertex(const veVec3& p, float u, float v, const float colour[3])
{
    return veUserVertex {p.x, p.y, p.z, u, v, colour[0], colour[1], colour[2], kAlpha};
}
} // namespace

int veBolt_Random(void)
{
    g_random.state = g_random.state * 214013u + 2531011u;
    // Takes bits 16 to 30 of the state. From state 1 the next state is 2745024, which gives 41.
    return static_cast<int>((g_random.state >> 16) & kBoltRandomMax);
}

int veBolt_JitterSum(int (*draw)(void))
{
    int sum = 0;
    for (int i = 0; i < 6; ++i) {
        // The first draw is stored before the second is made, because C++ does not fix the order
        // of two calls within one subtraction.
        const int a = draw();
        sum += a - draw();
    }
    return sum;
}

int veBolt_Depth(int count)
{
    // Counts trailing zero bits: 32 gives 5, 12 gives 2 and any odd count gives 0.
    return count > 0 ? std::countr_zero(static_cast<unsigned>(count)) : 0;
}

void veBolt_SeedRandom(uint32_t seed)
{
    g_random.state = seed;
}

veBolt* veBolt_New(void)
{
    // Cleared memory leaves generated at 0, which holds veBolt_Draw back until the ends are set.
    veBolt* b = static_cast<veBolt*>(veHeap_AllocateClear(sizeof(veBolt)));
    if (!b) {
        VE_ERROR(kSource, " out of memory for a bolt");
        return nullptr;
    }
    b->points = static_cast<veVec3*>(veHeap_AllocateClear(sizeof(veVec3) * (kBoltSegments + 1)));
    if (!b->points) {
        veHeap_Free(b);
        VE_ERROR(kSource, " out of memory for a bolt's points");
        return nullptr;
    }
    b->segmentCount = kBoltSegments;
    b->wildness = kWildness;
    b->cursor = b->points;
    for (int c = 0; c < 3; ++c)
        b->peak[c] = b->current[c] = kPeak[c];
    b->flickerChannel = kFlickerChannel;
    b->width = kWidth;
    return b;
}

void veBolt_SetEnds(veBolt* b, const veVec3* start, const veVec3* end)
{
    if (!b || !start || !end)
        return;
    b->start = *start;
    b->end = *end;
    // Flicker indexes the three-colour arrays with this channel, so a value outside 0 to 2 must be
    // replaced first.
    if (b->flickerChannel < 0 || b->flickerChannel > 2)
        b->flickerChannel = kFlickerChannel;
    Flicker(b);
    b->generated = 1;
    // The new seed is itself a draw, so each shape starts from one of 32768 states.
    veBolt_SeedRandom(static_cast<uint32_t>(veBolt_Random()));
    b->points[0] = *start;
    b->points[kBoltSegments] = *end;
    // The three axis distances are added, not combined as a length. Ends 10 apart on x alone give
    // 0.5 * 10 = 5, the most the first middle can move on each axis.
    const float amplitude = b->wildness * (std::fabs(end->x - start->x) + std::fabs(end->y - start->y) +
                                           std::fabs(end->z - start->z));
    b->cursor = b->points;
    Displace(b, *start, *end, amplitude, veBolt_Depth(kBoltSegments));
}

int veBolt_Draw(const veBolt* b, const veXform* view, veWorld* world)
{
    if (!b || !view || !world || !b->generated)
        return 0;
    const veVec3 dir {b->start.x - b->end.x, b->start.y - b->end.y, b->start.z - b->end.z};
    const veVec3 look {-view->AZ, -view->BZ, -view->CZ};
    veVec3 w;
    // The sideways offset is square to both the view direction and the bolt's overall line, and
    // half the width long. It is worked out once, so neighbouring quads share their corners at
    // each point and the strip has no gaps.
    veVec3_CrossProduct(&look, &dir, &w);
    veVec3_Normalize(&w);
    veVec3_Scale(&w, static_cast<float>(b->width) * 0.5f, &w);
    int added = 0;
    for (int i = 0; i < kBoltSegments; ++i) {
        const veVec3& p = b->points[i];
        const veVec3& q = b->points[i + 1];
        const veUserVertex quad[4] = {
            Vertex(veVec3 {p.x - w.x, p.y - w.y, p.z - w.z}, 0, 0, b->current),
            Vertex(veVec3 {q.x - w.x, q.y - w.y, q.z - w.z}, 0, 1, b->current),
            Vertex(veVec3 {q.x + w.x, q.y + w.y, q.z + w.z}, 1, 1, b->current),
            Vertex(veVec3 {p.x + w.x, p.y + w.y, p.z + w.z}, 1, 0, b->current),
        };
        // A polygon the world does not take is left out of the count, and the loop goes on with
        // the next segment.
        if (veUserPoly_NewOnce(world, quad, 4, nullptr, veUserPoly_Shaded, veUserRender_NoDepthWrite, 1.0f))
            ++added;
    }
    return added;
}

void veBolt_Dispose(veBolt* b)
{
    if (!b)
        return;
    veHeap_Free(b->points);
    veHeap_Free(b);
}
