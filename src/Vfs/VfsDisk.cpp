// File-system kind 1: directories and files on disk through the platform's
// file layer. Paths are built here in the system's "\" form; the platform
// resolves them (case-insensitively) to host paths.
#include "Vfs/Vfs.h"

#include "Base/Heap.h"
#include "Base/Text.h"
#include "Platform/Files.h"

#include <cstring>

namespace {

// Reads go through a block of the file held in memory, so that a text file
// read line by line costs one system call per block, not a read and two
// seeks per line. The file's own position is always blockStart + blockAt
// (the block may be empty there); reads take the bytes at that position
// wherever the host's position is, and a seek only moves it, so that reading
// a collection's members in turn costs no seek at all. hostAt tracks the
// host position, which only a write needs: it is moved to the file's first
// when they differ.
constexpr uint32_t kDiskBlockSize = 16384;

struct DiskFile {
    char tag[4];        // "DF01"
    PlatFile file;      // null for a directory
    char* path;
    const char* name;   // the part of path that the opener passed
    int isDirectory;
    char* block;        // kDiskBlockSize bytes, made at the first read
    int64_t blockStart;
    uint32_t blockLength;
    uint32_t blockAt;
    int blockEnd;       // 1: the block ends where the file did when it was read
    int64_t hostAt;     // the host position; -1 when unknown
};

struct DiskFinder {
    char tag[4];        // "DF02"
    PlatFind find;      // null when nothing matched
    PlatFileInfo info;
    int first;
    int standing;       // 1 while info holds a reported entry
};

// A child path must fit kPlatMaxPath bytes with its terminator.
constexpr size_t kChildMax = kPlatMaxPath - 1;
// Without a directory a name may hold at most this many characters.
constexpr size_t kBareNameMax = kPlatMaxPath - 2;

DiskFile* AsDisk(void* h)
{
    DiskFile* d = static_cast<DiskFile*>(h);
    return d && std::memcmp(d->tag, "DF01", 4) == 0 ? d : nullptr;
}

DiskFile* AsOpenFile(void* h)
{
    DiskFile* d = AsDisk(h);
    return d && !d->isDirectory && d->file ? d : nullptr;
}

// Builds the path of name inside the directory handle dir (or alone when dir
// is null) into out. *nameOffset receives where name begins in out. Fails for
// a file handle and for paths over the limits.
bool BuildChildPath(void* dirHandle, const char* name, char (&out)[kPlatMaxPath], size_t* nameOffset)
{
    if (!name)
        name = "";
    size_t nameLen = std::strlen(name);
    *nameOffset = 0;
    if (!dirHandle)
        return nameLen <= kBareNameMax && veStr_Copy(out, sizeof out, nameLen ? name : ".\\");
    DiskFile* dir = AsDisk(dirHandle);
    if (!dir || !dir->isDirectory)
        return false;
    size_t dirLen = std::strlen(dir->path);
    bool needSep = dirLen > 0 && dir->path[dirLen - 1] != '\\';
    if (dirLen + (needSep ? 1 : 0) + nameLen > kChildMax)
        return false;
    veStr_Copy(out, sizeof out, dir->path);
    if (needSep)
        veStr_Append(out, sizeof out, "\\");
    *nameOffset = std::strlen(out);
    return veStr_Append(out, sizeof out, name);
}

void* OpenPath(const char* path, size_t nameOffset, int flags)
{
    PlatFile file = nullptr;
    if (flags & veVfsFlag_Directory) {
        int exists = Plat_IsDirectory(path);
        if (flags & veVfsFlag_Create) {
            if (exists || Plat_FileExists(path) || !Plat_DirectoryCreate(path))
                return nullptr;
        } else if (!exists) {
            return nullptr;
        }
    } else {
        int mode = (flags & veVfsFlag_Create) ? PLAT_FILE_CREATE : (flags & veVfsFlag_ReadWrite) ? PLAT_FILE_READWRITE : PLAT_FILE_READ;
        file = Plat_FileOpen(path, mode);
        if (!file)
            return nullptr;
    }
    DiskFile* d = static_cast<DiskFile*>(veHeap_Allocate(sizeof(DiskFile)));
    char* copy = veVfs_StrDup(path);
    if (!d || !copy) {
        Plat_FileClose(file);
        veHeap_Free(d);
        veHeap_Free(copy);
        return nullptr;
    }
    std::memcpy(d->tag, "DF01", 4);
    d->file = file;
    d->path = copy;
    d->name = copy + nameOffset;
    d->isDirectory = (flags & veVfsFlag_Directory) ? 1 : 0;
    d->block = nullptr;
    // Empty at 0, where every open leaves the file.
    d->blockStart = 0;
    d->blockLength = 0;
    d->blockAt = 0;
    d->blockEnd = 0;
    d->hostAt = 0;
    return d;
}

void* Disk_FinderCreate(veVFile*, void* fsh, const char* pattern)
{
    char path[kPlatMaxPath];
    size_t offset;
    if (!BuildChildPath(fsh, pattern, path, &offset))
        return nullptr;
    DiskFinder* f = static_cast<DiskFinder*>(veHeap_AllocateClear(sizeof(DiskFinder)));
    if (!f)
        return nullptr;
    std::memcpy(f->tag, "DF02", 4);
    f->find = Plat_FindFirst(path, &f->info);
    f->first = 1;
    return f;
}

int Disk_FinderNext(void* h)
{
    DiskFinder* f = static_cast<DiskFinder*>(h);
    if (!f || !f->find)
        return 0;
    f->standing = 0;
    bool have = true;
    if (f->first)
        f->first = 0;
    else
        have = Plat_FindNext(f->find, &f->info) != 0;
    while (have && f->info.name[0] == '.')
        have = Plat_FindNext(f->find, &f->info) != 0;
    f->standing = have ? 1 : 0;
    return f->standing;
}

int Disk_FinderGetProperties(void* h, veVFileProperties* out)
{
    DiskFinder* f = static_cast<DiskFinder*>(h);
    if (!f || !f->standing || !out)
        return 0;
    out->time = f->info.time;
    out->attributes = f->info.attributes & (veVfsAttr_ReadOnly | veVfsAttr_Directory);
    out->size = static_cast<uint32_t>(f->info.size);
    out->hints = nullptr;
    out->hintsSize = 0;
    return veStr_Copy(out->name, sizeof out->name, f->info.name);
}

void Disk_FinderDestroy(void* h)
{
    DiskFinder* f = static_cast<DiskFinder*>(h);
    if (!f)
        return;
    Plat_FindClose(f->find);
    veHeap_Free(f);
}

void* Disk_OpenFile(veVFile*, void* fsh, const char* name, const void*, int flags)
{
    char path[kPlatMaxPath];
    size_t offset;
    if (!BuildChildPath(fsh, name, path, &offset))
        return nullptr;
    return OpenPath(path, offset, flags);
}

void* Disk_OpenSystem(veVFile*, const char* name, const void*, int flags)
{
    return Disk_OpenFile(nullptr, nullptr, name, nullptr, flags);
}

int Disk_GetContext(veVFile*, void*, void*, uint32_t)
{
    return 0;
}

int Disk_DeleteFile(veVFile*, void* fsh, const char* name)
{
    char path[kPlatMaxPath];
    size_t offset;
    return BuildChildPath(fsh, name, path, &offset) ? Plat_FileDelete(path) : 0;
}

int Disk_RenameFile(veVFile*, void* fsh, const char* oldName, const char* newName)
{
    char from[kPlatMaxPath], to[kPlatMaxPath];
    size_t offset;
    if (!BuildChildPath(fsh, oldName, from, &offset) || !BuildChildPath(fsh, newName, to, &offset))
        return 0;
    return Plat_FileRename(from, to);
}

int Disk_FileExists(veVFile*, void* fsh, const char* name)
{
    char path[kPlatMaxPath];
    size_t offset;
    return BuildChildPath(fsh, name, path, &offset) ? Plat_FileExists(path) : 0;
}

int Disk_Reserved(veVFile*, void*, uint32_t, uint32_t)
{
    return 0;
}

void Disk_Close(void* h)
{
    DiskFile* d = AsDisk(h);
    if (!d)
        return;
    Plat_FileClose(d->file);
    veHeap_Free(d->block);
    veHeap_Free(d->path);
    veHeap_Free(d);
}

// The file's position.
int64_t FilePosition(const DiskFile* d)
{
    return d->blockStart + d->blockAt;
}

// Empties the block at the position given: what a seek outside it or a
// write leaves. The end is not known there.
void EmptyBlockAt(DiskFile* d, int64_t position)
{
    d->blockStart = position;
    d->blockLength = 0;
    d->blockAt = 0;
    d->blockEnd = 0;
}

// Makes sure the block holds at least one byte past the position; 0 at the
// end of the file or on an error.
int FillBlock(DiskFile* d)
{
    if (d->blockAt < d->blockLength)
        return 1;
    // A short read found the end: no read again to be told so (a file grown
    // since by another writer is seen after a seek away from the end).
    if (d->blockEnd)
        return 0;
    if (!d->block) {
        d->block = static_cast<char*>(veHeap_Allocate(kDiskBlockSize));
        if (!d->block)
            return 0;
    }
    const int64_t at = FilePosition(d);
    const int64_t got = Plat_FileReadAt(d->file, at, d->block, kDiskBlockSize);
    if (got < 0)
        return 0;
    d->blockStart = at;
    d->blockLength = static_cast<uint32_t>(got);
    d->blockAt = 0;
    d->blockEnd = got < kDiskBlockSize ? 1 : 0;
    return d->blockLength > 0;
}

int Disk_GetS(void* h, char* buffer, uint32_t size)
{
    DiskFile* d = AsOpenFile(h);
    if (!d || !buffer || size < 2)
        return 0;
    // At most size - 1 bytes: a line end among them ends the line (CR, LF or
    // CR LF, the LF of a CR LF taken even when it is the byte after them),
    // else they are stored unended and the position stays after them.
    const uint32_t limit = size - 1;
    uint32_t n = 0;
    while (n < limit && FillBlock(d)) {
        const char* from = d->block + d->blockAt;
        uint32_t take = d->blockLength - d->blockAt;
        if (take > limit - n)
            take = limit - n;
        for (uint32_t i = 0; i < take; ++i) {
            const char c = from[i];
            if (c != '\r' && c != '\n')
                continue;
            std::memcpy(buffer + n, from, i);
            buffer[n + i] = '\n';
            buffer[n + i + 1] = 0;
            d->blockAt += i + 1;
            if (c == '\r' && FillBlock(d) && d->block[d->blockAt] == '\n')
                ++d->blockAt;
            return 1;
        }
        std::memcpy(buffer + n, from, take);
        n += take;
        d->blockAt += take;
    }
    buffer[n] = 0;
    return 0;
}

int Disk_Read(void* h, void* buffer, uint32_t count)
{
    DiskFile* d = AsOpenFile(h);
    if (!d || !buffer)
        return 0;
    char* out = static_cast<char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        if (d->blockAt == d->blockLength && count - done >= kDiskBlockSize) {
            // A large read goes straight to the caller; the block, empty,
            // stays at the new position.
            const int64_t at = FilePosition(d);
            const uint32_t want = count - done;
            const int64_t got = d->blockEnd ? 0 : Plat_FileReadAt(d->file, at, out + done, want);
            if (got <= 0)
                break;
            done += static_cast<uint32_t>(got);
            EmptyBlockAt(d, at + got);
            d->blockEnd = got < static_cast<int64_t>(want) ? 1 : 0;
            break;
        }
        if (!FillBlock(d))
            break;
        uint32_t take = d->blockLength - d->blockAt;
        if (take > count - done)
            take = count - done;
        std::memcpy(out + done, d->block + d->blockAt, take);
        d->blockAt += take;
        done += take;
    }
    return done > 0 ? 1 : 0;
}

int Disk_Write(void* h, const void* buffer, uint32_t count)
{
    DiskFile* d = AsOpenFile(h);
    if (!d)
        return 0;
    const int64_t at = FilePosition(d);
    if (d->hostAt != at) {
        if (!Plat_FileSeek(d->file, at, PLAT_SEEK_SET)) {
            d->hostAt = -1;
            return 0;
        }
        d->hostAt = at;
    }
    const int64_t wrote = Plat_FileWrite(d->file, buffer, count);
    // The bytes written may be in the block, or past its end: it goes.
    if (wrote < 0) {
        d->hostAt = -1;
        EmptyBlockAt(d, at);
        return 0;
    }
    d->hostAt = at + wrote;
    EmptyBlockAt(d, d->hostAt);
    return wrote == static_cast<int64_t>(count) ? 1 : 0;
}

int Disk_Seek(void* h, int32_t offset, int origin)
{
    DiskFile* d = AsOpenFile(h);
    if (!d)
        return 0;
    int64_t target = offset;
    if (origin == veVfsSeek_Current) {
        target += FilePosition(d);
    } else if (origin == veVfsSeek_End) {
        const int64_t size = Plat_FileSize(d->file);
        if (size < 0)
            return 0;
        target += size;
    }
    // A position before the start is refused, as the host refuses it.
    if (target < 0)
        return 0;
    if (target >= d->blockStart && target <= d->blockStart + d->blockLength)
        d->blockAt = static_cast<uint32_t>(target - d->blockStart);
    else
        EmptyBlockAt(d, target);
    return 1;
}

int Disk_Eof(void* h)
{
    DiskFile* d = AsOpenFile(h);
    if (!d)
        return 0;
    // Bytes left in the block, or the block's end at the file's: no stat.
    if (d->blockAt < d->blockLength)
        return 0;
    if (d->blockEnd)
        return 1;
    return FilePosition(d) == Plat_FileSize(d->file) ? 1 : 0;
}

int Disk_Tell(void* h, uint32_t* position)
{
    DiskFile* d = AsOpenFile(h);
    if (!d)
        return 0;
    *position = static_cast<uint32_t>(FilePosition(d));
    return 1;
}

int Disk_Size(void* h, uint32_t* size)
{
    DiskFile* d = AsOpenFile(h);
    int64_t s = d ? Plat_FileSize(d->file) : -1;
    if (s < 0)
        return 0;
    *size = static_cast<uint32_t>(s);
    return 1;
}

int Disk_GetProperties(void* h, veVFileProperties* out)
{
    DiskFile* d = AsDisk(h);
    if (!d || !out)
        return 0;
    std::memset(out, 0, sizeof *out);
    if (d->isDirectory) {
        out->attributes = veVfsAttr_Directory;
    } else {
        PlatFileInfo info;
        if (!Plat_FileStat(d->path, &info))
            return 0;
        out->time = info.time;
        out->attributes = info.attributes & (veVfsAttr_ReadOnly | veVfsAttr_Directory);
        out->size = static_cast<uint32_t>(info.size);
    }
    return veStr_Copy(out->name, sizeof out->name, d->name);
}

int Disk_SetSize(void* h, uint32_t)
{
    DiskFile* d = AsOpenFile(h);
    const int64_t size = d ? Plat_FileSize(d->file) : -1;
    if (size >= 0)
        EmptyBlockAt(d, size);
    return 0;
}

int Disk_SetAttributes(void* h, uint32_t attributes)
{
    DiskFile* d = AsDisk(h);
    if (!d || d->isDirectory)
        return 0;
    return Plat_FileSetReadOnly(d->path, (attributes & veVfsAttr_ReadOnly) ? 1 : 0);
}

int Disk_SetTime(void* h, const uint64_t* time)
{
    DiskFile* d = AsOpenFile(h);
    return d && time ? Plat_FileSetTime(d->path, *time) : 0;
}

int Disk_SetHints(void*, const veVfsMemoryBlock*)
{
    return 0;
}

} // namespace

const veVFileSystemApi veVfs_DiskApi = {
    Disk_FinderCreate, Disk_FinderNext, Disk_FinderGetProperties, Disk_FinderDestroy,
    Disk_OpenSystem, Disk_GetContext, Disk_OpenFile, Disk_DeleteFile,
    Disk_RenameFile, Disk_FileExists, Disk_Reserved, Disk_Close,
    Disk_GetS, Disk_Read, Disk_Write, Disk_Seek,
    Disk_Eof, Disk_Tell, Disk_Size, Disk_GetProperties,
    Disk_SetSize, Disk_SetAttributes, Disk_SetTime, Disk_SetHints,
};
