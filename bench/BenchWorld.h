#pragma once
// A world built from a level description: the level is written to bytes and
// read back through a memory file, as a level file on disk would be.
#include "Vfs/Vfs.h"
#include "World/World.h"
#include "datakit/LevelWriter.h"

#include <cstdint>
#include <vector>

// nullptr when the engine is missing or the level does not build.
inline veWorld* BenchWorld_Build(const datakit::LevelDesc& desc, const veEngine* engine)
{
    if (!engine)
        return nullptr;
    std::vector<uint8_t> file = datakit::Level_Write(desc);
    veVfsMemoryBlock block{file.data(), static_cast<uint32_t>(file.size())};
    veVFile* f = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
    if (!f)
        return nullptr;
    veWorld* world = veWorld_Build(f, engine);
    veVfs_Close(f);
    return world;
}
