#pragma once
// The fuzzer's input as a read-only memory file, as text, and as a disk file
// in a scratch folder of the process. An empty input still opens (over one
// byte of zero length), so the readers see their empty-file path.
#include "Vfs/Vfs.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline veVFile* Fuzz_OpenInput(const uint8_t* data, size_t size)
{
    static const uint8_t kEmpty = 0;
    if (size > 0x7FFFFFFF)
        return nullptr;
    veVfsMemoryBlock block{const_cast<uint8_t*>(size ? data : &kEmpty), static_cast<uint32_t>(size)};
    return veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
}

// The bytes up to the first zero (or all of them), as zero-terminated text
// of exactly that size, so that reading past the terminator is caught.
inline std::string Fuzz_Text(const uint8_t* data, size_t size)
{
    size_t n = 0;
    while (n < size && data[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(data), n);
}

// Writes the bytes as a file of the current directory; false when it cannot.
inline bool Fuzz_WriteFile(const char* name, const void* data, size_t size)
{
    FILE* f = std::fopen(name, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}
