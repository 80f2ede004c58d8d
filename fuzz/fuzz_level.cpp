// The level reader over arbitrary bytes: every input either loads (and is
// then released) or is refused with the error-log trail; nothing may read
// out of bounds. Seeds in corpus/fuzz_level/ come from the level writer.
#include "Base/Heap.h"
#include "Vfs/Vfs.h"
#include "World/Bsp.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
// A motion reader of the smallest motion form ("MOTN" and a version line),
// so that the motions chunk is exercised without the actor library.
veMotion* ReadMotion(veVFile* file)
{
    char tag[4];
    char line[256];
    unsigned major = 0, minor = 0;
    if (!veVfs_Read(file, 4, tag) || std::memcmp(tag, "MOTN", 4) != 0)
        return nullptr;
    if (!veVfs_GetS(file, sizeof(line), line) || std::sscanf(line, "%X.%X", &major, &minor) != 2)
        return nullptr;
    return static_cast<veMotion*>(veHeap_AllocateClear(16));
}

void DestroyMotion(veMotion** m)
{
    veHeap_Free(*m);
    *m = nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint8_t kEmpty = 0;
    veVbsp_SetMotionHooks(ReadMotion, DestroyMotion);
    veVfsMemoryBlock block{const_cast<uint8_t*>(size ? data : &kEmpty), static_cast<uint32_t>(size)};
    veVFile* f = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
    if (!f)
        return 0;
    veBspData* bsp = veWorld_ReadBsp(f);
    veVfs_Close(f);
    if (bsp) {
        veVbsp_Release(bsp);
        veHeap_Free(bsp);
    }
    return 0;
}
