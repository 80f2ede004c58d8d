#pragma once
// veXFArray: a counted array of transforms; a pose keeps one world
// transform per joint in one. Errors go to the log as "Actor\\XFArray".
#include "Base/Math.h"

#include <cstdint>

struct veXFArray {
    int32_t count;
    veXform* transforms;
};

// Every transform the identity; a count of 0 gives an array without storage.
veXFArray* veXFArray_Create(int32_t count);
void veXFArray_Destroy(veXFArray** array);
veXform* veXFArray_GetArray(veXFArray* array, int32_t* count);
void veXFArray_SetAll(veXFArray* array, const veXform* transform);
