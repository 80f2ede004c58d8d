/*
 * Turns a box given as offsets from a position into eight world corners and submits its six faces
 * as one-frame polygons. The type picks one of three colour functions, which share a single quad
 * builder and differ only in the channel they brighten. No state is kept between calls.
 */
#include "Game/HintBox.h"

#include "World/UserPoly.h"

namespace {
// Each face shades from dark to light across its corners in its own
// channel; the two others stay low.
constexpr float kShades[4] = {80, 110, 140, 170};
constexpr float kOtherChannels = 40;
constexpr float kAlpha = 100;

// Channel 0 is red, 1 green and 2 blue. With channel 2, corner 3 gets the colour 40, 40, 170.
void Quad(const veVec3 corners[4], veWorld* world, int channel)
{
    if (!world)
        return;
    veUserVertex v[4];
    for (int i = 0; i < 4; ++i) {
        float rgb[3] = {kOtherChannels, kOtherChannels, kOtherChannels};
        rgb[channel] = kShades[i];
        v[i] = veUserVertex{corners[i].x, corners[i].y, corners[i].z, 0, 0, rgb[0], rgb[1], rgb[2], kAlpha};
    }
    // The faces come in a fixed order, unsorted by distance, so they leave depth unwritten to keep
    // a near face from hiding a later one.
    veUserPoly_NewOnce(world, v, 4, nullptr, veUserPoly_Shaded, veUserRender_NoDepthWrite, 1.0f);
}

// The corners by number: 0-3 on the top (y = max), 4-7 below them.
constexpr int kFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {3, 2, 6, 7}, {1, 0, 4, 5}, {0, 3, 7, 4}, {2, 1, 5, 6}};
} // namespace

void HintBox_QuadBlue(const veVec3 corners[4], veWorld* world) { Quad(corners, world, 2); }
void HintBox_QuadRed(const veVec3 corners[4], veWorld* world) { Quad(corners, world, 0); }
void HintBox_QuadGreen(const veVec3 corners[4], veWorld* world) { Quad(corners, world, 1); }

void HintBox_Draw(const veVec3* boxMin, const veVec3* boxMax, veWorld* world, const veVec3* position, int32_t type)
{
    void (*quad)(const veVec3*, veWorld*) = type == HintBox_Blue    ? HintBox_QuadBlue
                                            : type == HintBox_Red   ? HintBox_QuadRed
                                            : type == HintBox_Green ? HintBox_QuadGreen
                                                                    : nullptr;
    if (!quad || !world || !boxMin || !boxMax || !position)
        return;
    const veVec3 lo{position->x + boxMin->x, position->y + boxMin->y, position->z + boxMin->z};
    const veVec3 hi{position->x + boxMax->x, position->y + boxMax->y, position->z + boxMax->z};
    // kFaces indexes this order, so the two must change together: 3, 2, 6, 7 is the face at hi.x.
    const veVec3 c[8] = {
        {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z},
        {lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z},
    };
    for (const auto& face : kFaces) {
        const veVec3 q[4] = {c[face[0]], c[face[1]], c[face[2]], c[face[3]]};
        quad(q, world);
    }
}
