#pragma once
// Where a touch happened. The touch function type carries only a time
// step, yet a touch found by a sweep or a trace has a place: the point at
// which the toucher met the element and the hit plane's normal there
// (pointing out of what was hit). Callers that have such a result publish
// it for the length of the call; touch functions that need it (a physics
// object pushed from one side) read it, and a touch without one finds
// null. Touches nest (a touch may run a command file that moves things),
// so each call restores the hit it found.
//
// One thread; nothing is kept after the call returns.
#include "Base/Math.h"
#include "Game/Element.h"

struct TouchHit {
    veVec3 point;     // world units
    veVec3 normal;
};

// The hit of the touch call under way; null when its caller had none.
const TouchHit* Touch_CurrentHit(void);
// Calls self's touch function (when it has one) as touch(api, self, other,
// 0) with the hit published: point and normal, or none when either is
// null. The touch function's result, 1 without one.
int Touch_CallWithHit(ServerApi* api, Element* self, Element* other, const veVec3* point, const veVec3* normal);
