#pragma once
// Shared by the bitmap-file fuzz targets. A bitmap that loads is also read in
// other formats through the converting blit and written as "VeBm" and read
// again, which must succeed.
#include "Bitmap/Bitmap.h"
#include "Bitmap/BitmapFile.h"
#include "Vfs/Vfs.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzzbitmap {

// A few bytes may declare a large level without pixels; converting it
// again and again would only make the run slow.
constexpr int64_t kMaxExercisedPixels = 1 << 18;

inline void Exercise(veBitmap* b)
{
    if (int64_t(b->info.width) * b->info.height > kMaxExercisedPixels)
        return;
    veBitmap* rec = nullptr;
    if (veBitmap_LockForReadFormat(b, 0, 0, vePixelFormat_32BitARGB, 0, 0, &rec))
        veBitmap_Unlock(rec, 0);
    if (veBitmap_LockForReadFormat(b, 0, 0, vePixelFormat_565RGB, 1, 0x0001, &rec))
        veBitmap_Unlock(rec, 0);

    veVfsMemoryBlock block{nullptr, 0};
    veVFile* f = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadWrite);
    if (!f)
        return;
    if (veBitmap_WriteFile(b, f) && veVfs_Seek(f, 0, veVfsSeek_Set)) {
        veBitmap* again = veBitmap_CreateFromFile(f);
        if (!again)
            std::abort(); // what the writer wrote, the reader must take
        veBitmap_Destroy(&again);
    }
    veVfs_Close(f);
}

inline int RunWithTag(const uint8_t* data, size_t size, const char* tag, size_t tagSize)
{
    std::vector<uint8_t> input;
    if (tagSize && (size < tagSize || std::memcmp(data, tag, tagSize) != 0))
        input.assign(tag, tag + tagSize);
    input.insert(input.end(), data, data + size);
    veBitmap* b = veBitmap_CreateFromMemory(input.data(), input.size(), nullptr);
    if (b) {
        Exercise(b);
        veBitmap_Destroy(&b);
    }
    return 0;
}

} // namespace fuzzbitmap

