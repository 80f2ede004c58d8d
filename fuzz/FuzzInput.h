#pragma once
// The fuzzer's input as a read-only memory file. An empty input still opens
// (over one byte of zero length), so the readers see their empty-file path.
#include "Vfs/Vfs.h"

#include <cstddef>
#include <cstdint>

inline veVFile* Fuzz_OpenInput(const uint8_t* data, size_t size)
{
    static const uint8_t kEmpty = 0;
    if (size > 0x7FFFFFFF)
        return nullptr;
    veVfsMemoryBlock block{const_cast<uint8_t*>(size ? data : &kEmpty), static_cast<uint32_t>(size)};
    return veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
}
