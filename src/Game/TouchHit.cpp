/*
 * Calls an element's touch function while a file-local pointer holds the hit for Touch_CurrentHit
 * to return; the hit lives on this call's stack, so the pointer must go back before the return.
 */
#include "Game/TouchHit.h"

namespace {
const TouchHit* Current = nullptr;
} // namespace

const TouchHit* Touch_CurrentHit(void)
{
    return Current;
}

int Touch_CallWithHit(ServerApi* api, Element* self, Element* other, const veVec3* point, const veVec3* normal)
{
    if (!self)
        return 1;
    const TouchFn touch = self->touch;
    if (!touch)
        return 1;
    TouchHit hit{};
    const TouchHit* previous = Current;
    if (point && normal) {
        hit.point = *point;
        hit.normal = *normal;
        Current = &hit;
    } else {
        // Cleared, or a nested touch without a place would read the outer call's hit.
        Current = nullptr;
    }
    const int result = touch(api, self, other, 0);
    Current = previous;
    return result;
}
