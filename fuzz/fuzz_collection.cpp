// The input bytes as a memory file holding a collection: open it (plain and
// with a key), list every directory and read every file by blocks and by
// lines. Nothing may read outside the input or fail to terminate.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "FuzzInput.h"
#include "Vfs/Vfs.h"

namespace {

constexpr int kMaxDepth = 16;

void Walk(veVFile* dir, int depth);

void ReadFile(veVFile* f, int depth)
{
    uint32_t size = 0;
    if (!veVfs_Size(f, &size))
        return;
    std::vector<uint8_t> buf(size < 65536 ? size : 65536);
    if (!buf.empty())
        veVfs_Read(f, static_cast<uint32_t>(buf.size()), buf.data());
    veVfs_Seek(f, 0, veVfsSeek_Set);
    char line[64];
    for (int i = 0; i < 256 && veVfs_GetS(f, sizeof line, line); ++i) {
    }
    veVfs_Seek(f, -1, veVfsSeek_End);
    veVfs_EOF(f);
    // A file may itself hold a collection.
    if (depth < kMaxDepth && veVfs_Seek(f, 0, veVfsSeek_Set)) {
        if (veVFile* nested = veVfs_OpenSystem(f, veVfsKind_Collection, nullptr, nullptr, 9)) {
            Walk(nested, depth + 1);
            veVfs_Close(nested);
        }
    }
}

void Walk(veVFile* dir, int depth)
{
    veVfsFinder* finder = veVfs_FinderCreate(dir, "*.*");
    veVFileProperties props;
    while (finder && veVfs_FinderNext(finder)) {
        if (!veVfs_FinderGetProperties(finder, &props))
            continue;
        bool isDir = (props.attributes & veVfsAttr_Directory) != 0;
        if (isDir && depth >= kMaxDepth)
            continue;
        veVFile* f = veVfs_OpenFile(props.name, dir, isDir ? 9 : veVfsFlag_ReadOnly);
        if (!f)
            continue;
        veVfs_GetProperties(f, &props);
        if (isDir)
            Walk(f, depth + 1);
        else
            ReadFile(f, depth);
        veVfs_Close(f);
    }
    veVfs_FinderDestroy(finder);
}

} // namespace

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
            Walk(col, 0);
            veVfs_Close(col);
        }
        veVfs_Close(m);
    }
    return 0;
}
