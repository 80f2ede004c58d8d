#pragma once
// Hint boxes: a translucent coloured box drawn around an element or a
// level actor so that the player sees where a touch area or an object is
// (players and item objects on the client, physics objects, command icons,
// teleports, specific actors). A box lives for the next rendered frame
// only: callers that want it to stay draw it every frame.
//
// Cost: six once-polygons of four vertices a call, freed by the next world
// render. A polygon the world cannot take is skipped. One thread.
#include <cstdint>

#include "Base/Math.h"

struct veWorld;

enum : int32_t {
    HintBox_Blue = 1,
    HintBox_Red = 2,
    HintBox_Green = 3,
};

// Draws the six faces of the box (corners relative to position) in the
// colour of the type; any other type, or no world, draws nothing.
void HintBox_Draw(const veVec3* boxMin, const veVec3* boxMax, veWorld* world, const veVec3* position, int32_t type);
// One face through four corners in the colour of types 1, 2 and 3.
void HintBox_QuadBlue(const veVec3 corners[4], veWorld* world);
void HintBox_QuadRed(const veVec3 corners[4], veWorld* world);
void HintBox_QuadGreen(const veVec3 corners[4], veWorld* world);
