// File-system kind 2: one file held in memory, at once the file system and
// its only file. A view reads the opener's bytes in place; an owned buffer
// grows in steps of kGrowStep while it is written.
#include "Vfs/Vfs.h"

#include "Base/Heap.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kGrowStep = 8192;
// The size is held in an int32_t, so no file is opened with or grown past 2147483647 bytes.
constexpr uint64_t kMaxSize = INT32_MAX;

// Reads, writes and seeks keep position <= size <= capacity, and the unsigned subtractions below
// depend on that order. ownsBuffer and readOnly are set once at opening and are opposites: a view
// is read-only and not owned, a buffer is writable and owned.
struct MemoryFile {
    char tag[4];        // "MF01"
    uint8_t* data;
    int32_t size;
    uint32_t capacity;
    uint32_t position;
    int ownsBuffer;
    int readOnly;
};

MemoryFile* AsMemory(void* h)
{
    MemoryFile* m = static_cast<MemoryFile*>(h);
    return m && std::memcmp(m->tag, "MF01", 4) == 0 ? m : nullptr;
}

// Makes room for capacity >= needed in an owned buffer; the old buffer stays
// as it was when growing fails. New bytes are zero, so a seek past the end
// reads back as zeros.
bool Reserve(MemoryFile* m, uint64_t needed)
{
    if (needed <= m->capacity)
        return true;
    if (m->readOnly || needed > kMaxSize)
        return false;
    // Rounds up to whole steps: 1 becomes 8192 and 8193 becomes 16384. The sum is 64-bit, so it
    // cannot wrap. kMaxSize is no multiple of the step, so rounding can pass it; the cap still
    // covers needed, which was checked above.
    uint64_t grown = (needed + kGrowStep - 1) / kGrowStep * kGrowStep;
    if (grown > kMaxSize)
        grown = kMaxSize;
    void* p = veHeap_Realloc(m->data, static_cast<size_t>(grown));
    if (!p)
        return false;
    m->data = static_cast<uint8_t*>(p);
    // Clearing starts at the old capacity, so the capacity field may change only after this.
    std::memset(m->data + m->capacity, 0, static_cast<size_t>(grown - m->capacity));
    m->capacity = static_cast<uint32_t>(grown);
    return true;
}

void* Mem_FinderCreate(veVFile*, void*, const char*) { return nullptr; }
int Mem_FinderNext(void*) { return 0; }
int Mem_FinderGetProperties(void*, veVFileProperties*) { return 0; }
void Mem_FinderDestroy(void*) {}

// The memory block decides the kind of file. With data it is a view, refused when the flags ask
// for writing or creating; without data its size must be 0, and the file starts as an empty owned
// buffer that Reserve first allocates when a write or seek needs room. A name or a parent is
// refused, since this file lies inside nothing.
void* Mem_OpenSystem(veVFile* parent, const char* name, const void* extra, int flags)
{
    const veVfsMemoryBlock* block = static_cast<const veVfsMemoryBlock*>(extra);
    if (parent || name || !block || (flags & veVfsFlag_Directory))
        return nullptr;
    bool view = block->data != nullptr;
    if (view && (flags & (veVfsFlag_ReadWrite | veVfsFlag_Create)))
        return nullptr;
    if (!view && block->size != 0)
        return nullptr;
    if (block->size > kMaxSize)
        return nullptr;
    MemoryFile* m = static_cast<MemoryFile*>(veHeap_Allocate(sizeof(MemoryFile)));
    if (!m)
        return nullptr;
    std::memcpy(m->tag, "MF01", 4);
    m->data = static_cast<uint8_t*>(block->data);
    m->size = static_cast<int32_t>(block->size);
    m->capacity = block->size;
    m->position = 0;
    m->ownsBuffer = view ? 0 : 1;
    m->readOnly = view ? 1 : 0;
    return m;
}

// The 32-bit original stored {pointer, size} in 8 bytes; here the buffer
// must hold a veVfsMemoryBlock.
int Mem_GetContext(veVFile*, void* fsh, void* buffer, uint32_t size)
{
    MemoryFile* m = AsMemory(fsh);
    if (!m || !buffer || size != sizeof(veVfsMemoryBlock))
        return 0;
    // Hands out the file's own pointer, not a copy: a later write or seek that grows the buffer
    // may move it, and closing frees it when it is owned. The size is the bytes in use, not the
    // capacity.
    veVfsMemoryBlock block{m->data, static_cast<uint32_t>(m->size)};
    std::memcpy(buffer, &block, sizeof block);
    return 1;
}

void* Mem_OpenFile(veVFile*, void*, const char*, const void*, int) { return nullptr; }
int Mem_DeleteFile(veVFile*, void*, const char*) { return 0; }
int Mem_RenameFile(veVFile*, void*, const char*, const char*) { return 0; }
int Mem_FileExists(veVFile*, void*, const char*) { return 0; }
int Mem_Reserved(veVFile*, void*, uint32_t, uint32_t) { return 0; }

void Mem_Close(void* h)
{
    MemoryFile* m = AsMemory(h);
    if (!m)
        return;
    // A view's bytes still belong to the opener.
    if (m->ownsBuffer)
        veHeap_Free(m->data);
    veHeap_Free(m);
}

// Copies up to and including the next LF, or as much as fits, and returns 1 either way; a CR is an
// ordinary byte here. With size 5 and "abcdefg" plus LF left, the first call stores "abcd" and the
// second "efg" with its LF. At the end it returns 0 and leaves the buffer untouched.
int Mem_GetS(void* h, char* buffer, uint32_t size)
{
    MemoryFile* m = AsMemory(h);
    if (!m || !buffer || size < 2 || m->position >= static_cast<uint32_t>(m->size))
        return 0;
    uint32_t left = static_cast<uint32_t>(m->size) - m->position;
    uint32_t limit = size - 1 < left ? size - 1 : left;
    const uint8_t* src = m->data + m->position;
    uint32_t n = 0;
    while (n < limit) {
        uint8_t c = src[n++];
        if (c == '\n')
            break;
    }
    std::memcpy(buffer, src, n);
    buffer[n] = 0;
    m->position += n;
    return 1;
}

// All or nothing: with 2 bytes left, a read of 4 copies nothing, leaves the position and returns
// 0.
int Mem_Read(void* h, void* buffer, uint32_t count)
{
    MemoryFile* m = AsMemory(h);
    if (!m || !buffer || m->position > static_cast<uint32_t>(m->size) || count > static_cast<uint32_t>(m->size) - m->position)
        return 0;
    std::memcpy(buffer, m->data + m->position, count);
    m->position += count;
    return 1;
}

int Mem_Write(void* h, const void* buffer, uint32_t count)
{
    MemoryFile* m = AsMemory(h);
    if (!m || !buffer || m->readOnly)
        return 0;
    if (m->capacity - m->position < count) {
        // Counting from the capacity rather than the position asks for more than the write needs.
        // At capacity 8192 and position 8000, 500 bytes do not fit in the 192 left, so 8692 is
        // needed and the buffer grows to 16384.
        uint64_t needed = static_cast<uint64_t>(m->capacity) + count;
        if (!Reserve(m, needed))
            return 0;
    }
    std::memcpy(m->data + m->position, buffer, count);
    m->position += count;
    // Overwriting earlier bytes leaves the size alone; only a write that ends past it raises it.
    if (m->position > static_cast<uint32_t>(m->size))
        m->size = static_cast<int32_t>(m->position);
    return 1;
}

int Mem_Seek(void* h, int32_t offset, int origin)
{
    MemoryFile* m = AsMemory(h);
    if (!m)
        return 0;
    int64_t target;
    switch (origin) {
    case veVfsSeek_Current: target = static_cast<int64_t>(m->position) + offset; break;
    case veVfsSeek_End:
        if (offset > m->size)
            return 0;
        target = static_cast<int64_t>(m->size) + offset;
        break;
    case veVfsSeek_Set: target = offset; break;
    // Any other origin leaves the position as it was and still returns 1.
    default: return 1;
    }
    if (target < 0)
        return 0;
    // A view has capacity equal to size and Reserve refuses it, so seeking past its end fails. An
    // owned buffer grows instead.
    if (static_cast<uint64_t>(target) > m->capacity && !Reserve(m, static_cast<uint64_t>(target)))
        return 0;
    m->position = static_cast<uint32_t>(target);
    // Seeking past the end of an owned buffer lengthens the file at once, without a write: from
    // size 10, a seek to 100 makes the size 100.
    if (m->position > static_cast<uint32_t>(m->size))
        m->size = static_cast<int32_t>(m->position);
    return 1;
}

int Mem_Eof(void* h)
{
    MemoryFile* m = AsMemory(h);
    return m && m->position == static_cast<uint32_t>(m->size) ? 1 : 0;
}

int Mem_Tell(void* h, uint32_t* position)
{
    MemoryFile* m = AsMemory(h);
    if (!m)
        return 0;
    *position = m->position;
    return 1;
}

int Mem_Size(void* h, uint32_t* size)
{
    MemoryFile* m = AsMemory(h);
    if (!m)
        return 0;
    *size = static_cast<uint32_t>(m->size);
    return 1;
}

int Mem_GetProperties(void*, veVFileProperties*) { return 0; }
int Mem_SetSize(void*, uint32_t) { return 0; }
int Mem_SetAttributes(void*, uint32_t) { return 0; }
int Mem_SetTime(void*, const uint64_t*) { return 0; }
int Mem_SetHints(void*, const veVfsMemoryBlock*) { return 0; }

} // namespace

// The entries are matched to the table's fields by position alone, so their order must follow
// veVFileSystemApi.
const veVFileSystemApi veVfs_MemoryApi = {
    Mem_FinderCreate, Mem_FinderNext, Mem_FinderGetProperties, Mem_FinderDestroy,
    Mem_OpenSystem, Mem_GetContext, Mem_OpenFile, Mem_DeleteFile,
    Mem_RenameFile, Mem_FileExists, Mem_Reserved, Mem_Close,
    Mem_GetS, Mem_Read, Mem_Write, Mem_Seek,
    Mem_Eof, Mem_Tell, Mem_Size, Mem_GetProperties,
    Mem_SetSize, Mem_SetAttributes, Mem_SetTime, Mem_SetHints,
};
