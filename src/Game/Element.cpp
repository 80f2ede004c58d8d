/*
 * Resets element records to their server or client defaults, and converts between an element's
 * transform and its separate position and angles. Both initialisers start from one shared set of
 * defaults, then add their own side's values.
 */
#include "Game/Element.h"

#include <cstring>

void Element_Clear(Element* element)
{
    // Without this the memset would restart the slot at 0, and a stamp kept from an earlier use
    // could match again.
    const uint32_t generation = element->generation;
    std::memset(element, 0, sizeof *element);
    element->generation = generation;
}

namespace {
void SetCommonDefaults(Element* element)
{
    Element_Clear(element);
    // Each default goes into the copy as well, so a fresh element does not differ from its last
    // sent or received values.
    element->flags = ElementFlag_New;
    element->copy.flags = ElementFlag_New;
    element->actorIndex = -1;
    element->copy.actorIndex = -1;
    element->controlIndex = -1;
    element->copy.controlIndex = -1;
    element->touchIndex = -1;
    element->copy.touchIndex = -1;
    element->scale = 1.0f;
    element->copy.scale = 1.0f;
    element->motion = 255;
    element->copy.motion = 255;
}
} // namespace

void Server_InitElement(Element* element)
{
    SetCommonDefaults(element);
    element->catchUpTime = -1.0f;
}

void Client_InitElement(Element* element)
{
    SetCommonDefaults(element);
    element->lastUpdateTime = -1.0f;
    element->shownActor = -1;
    element->shownFlags = 1;
}

void Element_RefreshPosition(Element* element)
{
    element->position = {element->transform.TX, element->transform.TY, element->transform.TZ};
    veXform_GetEulerAngles(&element->transform, &element->angles);
}

void Element_PlaceTransform(Element* element)
{
    veXform_SetEulerAngles(&element->transform, &element->angles);
    element->transform.TX = element->position.x;
    element->transform.TY = element->position.y;
    element->transform.TZ = element->position.z;
}
