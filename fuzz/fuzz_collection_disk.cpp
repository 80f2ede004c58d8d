// The input bytes as a disk file holding a collection, opened through the
// disk kind: the collection's reads then go through the host's file calls,
// whose reads may come back short. Walked as over a memory file
// (FuzzCollection.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzCollection.h"
#include "FuzzInput.h"
#include "FuzzScratchFolder.h"
#include "Vfs/Vfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static veVFile* root = [] {
        veVfs_RegisterBuiltInSystems();
        return veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
    }();
    if (!root || !Fuzz_WriteFile("input.col", data, size))
        std::abort();
    veVFile* file = veVfs_OpenFile("input.col", root, veVfsFlag_ReadOnly);
    if (!file)
        std::abort();
    if (veVFile* col = veVfs_OpenSystem(file, veVfsKind_Collection, nullptr, nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly)) {
        fuzzcollection::Walk(col, 0);
        veVfs_Close(col);
    }
    veVfs_Close(file);
    return 0;
}
