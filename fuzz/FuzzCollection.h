#pragma once
// Shared by the collection fuzz targets: lists every directory of an open
// collection and reads every file by blocks and by lines, and each file as a
// collection of its own. Nothing may read outside the input or fail to
// terminate.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Vfs/Vfs.h"

namespace fuzzcollection {

constexpr int kMaxDepth = 16;

inline void Walk(veVFile* dir, int depth);

inline void ReadFile(veVFile* f, int depth)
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

inline void Walk(veVFile* dir, int depth)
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

} // namespace fuzzcollection
