#pragma once
// Shared helpers of the bitmap-file and blit tests: memory files, error-log
// checks and direct access to level memory.
#include "BitmapTestSupport.h"

#include "Bitmap/Bitmap.h"
#include "Bitmap/BitmapFile.h"
#include "Vfs/Vfs.h"
#include "datakit/BitmapFiles.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace bftest {

using datakit::Bytes;

// Reads one image from a read-only memory file holding the bytes.
inline veBitmap* ReadBytes(const Bytes& bytes)
{
    veVfsMemoryBlock block{const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
    if (!block.data)
        block.data = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(""));
    veVFile* f = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
    if (!f)
        return nullptr;
    veBitmap* b = veBitmap_CreateFromFile(f);
    veVfs_Close(f);
    return b;
}

// Writes the bitmap as "VeBm" into a memory file and returns its bytes.
inline Bytes WriteBytes(veBitmap* b, bool* ok)
{
    veVfsMemoryBlock block{nullptr, 0};
    veVFile* f = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadWrite);
    Bytes out;
    *ok = false;
    if (!f)
        return out;
    *ok = veBitmap_WriteFile(b, f) != 0;
    uint32_t size = 0;
    if (veVfs_Size(f, &size) && veVfs_Seek(f, 0, veVfsSeek_Set)) {
        out.resize(size);
        if (size && !veVfs_Read(f, size, out.data()))
            out.clear();
    }
    veVfs_Close(f);
    return out;
}

inline uint32_t Bpp(vePixelFormat f) { return vePixelFormat_BytesPerPixel(f); }

// Row y of level n of a bitmap (rows stride pixels apart).
inline uint8_t* LevelRow(veBitmap* b, int level, int y)
{
    int w = 0, h = 0, stride = 0;
    veBitmap_LevelSize(&b->info, level, &w, &h, &stride);
    return b->levels[level] + static_cast<size_t>(y) * stride * Bpp(b->info.format);
}

inline Bytes RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& v : out)
        v = static_cast<uint8_t>(rng());
    return out;
}

// The raw image of level 0 without the stride's padding.
inline Bytes Level0Pixels(veBitmap* b)
{
    const size_t rowBytes = static_cast<size_t>(b->info.width) * Bpp(b->info.format);
    Bytes out;
    for (int y = 0; y < b->info.height; ++y) {
        const uint8_t* row = LevelRow(b, 0, y);
        out.insert(out.end(), row, row + rowBytes);
    }
    return out;
}

} // namespace bftest
