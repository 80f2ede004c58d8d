// The level reader over arbitrary bytes: every input either loads (and is
// then released) or is refused with the error-log trail; nothing may read
// out of bounds. Seeds in corpus/fuzz_level/ come from the level writer.
#include "Base/Heap.h"
#include "Vfs/Vfs.h"
#include "World/Bsp.h"

#include <cstdint>

#include "FuzzInput.h"
#include "datakit/LevelMotionStub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veVFile* f = Fuzz_OpenInput(data, size);
    if (!f)
        return 0;
    veBspData* bsp = veWorld_ReadBsp(f, &datakit::kLevelStubMotions);
    veVfs_Close(f);
    if (bsp) {
        veVbsp_Release(bsp);
        veHeap_Free(bsp);
    }
    return 0;
}
