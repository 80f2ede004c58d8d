#pragma once
// A world built from a level description: the level is written to bytes and
// read back through a memory file, as a level file on disk would be.
#include "datakit/LevelWriter.h"

// nullptr when the engine is missing or the level does not build.
inline veWorld* BenchWorld_Build(const datakit::LevelDesc& desc, const veEngine* engine)
{
    return engine ? datakit::Level_BuildWorld(datakit::Level_Write(desc), engine) : nullptr;
}
