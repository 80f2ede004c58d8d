// The input bytes as a memory file holding a collection: open it (plain and
// with a key) and walk it (FuzzCollection.h).
#include <cstddef>
#include <cstdint>

#include "FuzzCollection.h"
#include "FuzzInput.h"
#include "Vfs/Vfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    for (const char* key : {static_cast<const char*>(nullptr), "abcdefgh"}) {
        veVFile* m = Fuzz_OpenInput(data, size);
        if (!m)
            return 0;
        veVFile* col = veVfs_OpenSystem(m, veVfsKind_Collection, nullptr, key, 9);
        if (col) {
            fuzzcollection::Walk(col, 0);
            veVfs_Close(col);
        }
        veVfs_Close(m);
    }
    return 0;
}
