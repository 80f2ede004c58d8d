#pragma once
// A stand-in for the actor library's motion reader, for tests and fuzz
// targets that read levels without it: it takes the smallest motion form
// ("MOTN" and a version line, as Level_MinimalMotion writes) and counts the
// motions alive so tests can see that every one is released.
#include "World/Bsp.h"

namespace datakit {

veMotion* Level_ReadStubMotion(veVFile* file);
void Level_DestroyStubMotion(veMotion** motion);
int Level_StubMotionsLive();
// The two above as the motion section of a module table.
constexpr veMotionEntries kLevelStubMotions = {Level_ReadStubMotion, Level_DestroyStubMotion};

} // namespace datakit
