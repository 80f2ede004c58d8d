// The core of the virtual file system: kind registry, open-flag check,
// lookup along the search chain and ownership of open objects. The kinds do
// the work; everything here is a thin dispatch through their tables.
#include "Vfs/Vfs.h"

#include "Base/Heap.h"
#include "Base/Text.h"

#include <cstring>
#include <string>

struct veVfsFinder {
    const veVFileSystemApi* api;
    void* handle;
};

namespace {

const veVFileSystemApi** g_kinds = nullptr;
int g_kindCount = 0;
bool g_builtInDone = false;
veVFile* g_mainSystem = nullptr;

bool HasOp(const veVFile* f)
{
    return f && f->api;
}

} // namespace

int veVfs_RegisterSystem(const veVFileSystemApi* table, int* kind)
{
    if (!table)
        return 0;
    void* grown = veHeap_Realloc(static_cast<void*>(g_kinds), sizeof(*g_kinds) * static_cast<size_t>(g_kindCount + 1));
    if (!grown)
        return 0;
    g_kinds = static_cast<const veVFileSystemApi**>(grown);
    g_kinds[g_kindCount++] = table;
    if (kind)
        *kind = g_kindCount;
    return 1;
}

int veVfs_RegisterBuiltInSystems(void)
{
    if (g_builtInDone)
        return 1;
    int disk = 0, memory = 0, collection = 0;
    if (!veVfs_RegisterSystem(&veVfs_DiskApi, &disk) || !veVfs_RegisterSystem(&veVfs_MemoryApi, &memory) ||
        !veVfs_RegisterSystem(&veVfs_CollectionApi, &collection))
        return 0;
    if (disk != veVfsKind_Disk || memory != veVfsKind_Memory || collection != veVfsKind_Collection)
        return 0;
    g_builtInDone = true;
    return 1;
}

int veVfs_CheckOpenFlags(int flags)
{
    if (flags & veVfsFlag_Directory)
        return 1;
    int access = flags & (veVfsFlag_ReadOnly | veVfsFlag_ReadWrite | veVfsFlag_Create);
    return access == veVfsFlag_ReadOnly || access == veVfsFlag_ReadWrite || access == veVfsFlag_Create;
}

veVFile* veVfs_OpenSystem(veVFile* parent, int kind, const char* name, const void* extra, int flags)
{
    if (!veVfs_RegisterBuiltInSystems())
        return nullptr;
    if (kind < 1 || kind > g_kindCount || !veVfs_CheckOpenFlags(flags))
        return nullptr;
    veVFile* owned = nullptr;
    if (kind == veVfsKind_Collection && !parent) {
        owned = veVfs_OpenSystem(nullptr, veVfsKind_Disk, name, nullptr, flags & ~veVfsFlag_Directory);
        if (!owned)
            return nullptr;
        parent = owned;
        name = nullptr;
    }
    const veVFileSystemApi* api = g_kinds[kind - 1];
    void* handle = api->OpenSystem ? api->OpenSystem(parent, name, extra, flags) : nullptr;
    if (!handle) {
        if (owned)
            veVfs_Close(owned);
        return nullptr;
    }
    veVFile* f = static_cast<veVFile*>(veHeap_Allocate(sizeof(veVFile)));
    veVfsChain* node = static_cast<veVfsChain*>(veHeap_Allocate(sizeof(veVfsChain)));
    if (!f || !node) {
        // The kind's handle may still refer to the base (a collection sits
        // on it), so it goes first.
        api->Close(handle);
        if (owned)
            veVfs_Close(owned);
        veHeap_Free(f);
        veHeap_Free(node);
        return nullptr;
    }
    f->kind = kind;
    f->api = api;
    f->handle = handle;
    f->parent = nullptr;
    f->chain = node;
    f->ownedBase = owned;
    node->object = f;
    node->next = nullptr;
    return f;
}

veVFile* veVfs_OpenFile(const char* name, veVFile* fs, int flags)
{
    if (!HasOp(fs) || !veVfs_CheckOpenFlags(flags))
        return nullptr;
    veVFile* where = nullptr;
    void* handle = nullptr;
    if (flags & veVfsFlag_Create) {
        where = fs;
        handle = where->api->OpenFile ? where->api->OpenFile(where, where->handle, name, nullptr, flags) : nullptr;
    } else {
        // The first system of the chain that holds the name opens it. An
        // open is tried first and the holding asked only when it fails and
        // a system further on could still be searched (one that holds what
        // it cannot open ends the search), which spares a disk lookup per
        // file found.
        for (veVfsChain* c = fs->chain; c && !where; c = c->next) {
            veVFile* o = c->object;
            if (!HasOp(o) || !o->api->FileExists)
                continue;
            handle = o->api->OpenFile ? o->api->OpenFile(o, o->handle, name, nullptr, flags) : nullptr;
            if (handle || (c->next && o->api->FileExists(o, o->handle, name)))
                where = o;
        }
    }
    if (!handle)
        return nullptr;
    veVFile* f = static_cast<veVFile*>(veHeap_AllocateClear(sizeof(veVFile)));
    veVfsChain* node = static_cast<veVfsChain*>(veHeap_Allocate(sizeof(veVfsChain)));
    if (!f || !node) {
        where->api->Close(handle);
        veHeap_Free(f);
        veHeap_Free(node);
        return nullptr;
    }
    f->kind = 0;
    f->api = where->api;
    f->handle = handle;
    f->parent = where;
    f->chain = node;
    f->ownedBase = nullptr;
    node->object = f;
    node->next = fs->chain;
    return f;
}

int veVfs_Close(veVFile* object)
{
    if (!object)
        return 1;
    if (object->api && object->api->Close)
        object->api->Close(object->handle);
    if (object->ownedBase)
        veVfs_Close(object->ownedBase);
    veHeap_Free(object->chain);
    veHeap_Free(object);
    return 1;
}

int veVfs_Read(veVFile* f, uint32_t count, void* buffer)
{
    if (count == 0)
        return 1;
    return HasOp(f) && buffer ? f->api->Read(f->handle, buffer, count) : 0;
}

int veVfs_Write(veVFile* f, uint32_t count, const void* buffer)
{
    if (count == 0)
        return 1;
    return HasOp(f) && buffer ? f->api->Write(f->handle, buffer, count) : 0;
}

int veVfs_GetS(veVFile* f, uint32_t size, char* buffer)
{
    return HasOp(f) && buffer ? f->api->GetS(f->handle, buffer, size) : 0;
}

int veVfs_Seek(veVFile* f, int32_t offset, int origin)
{
    return HasOp(f) ? f->api->Seek(f->handle, offset, origin) : 0;
}

int veVfs_EOF(veVFile* f)
{
    return HasOp(f) ? f->api->Eof(f->handle) : 0;
}

int veVfs_Tell(veVFile* f, uint32_t* position)
{
    return HasOp(f) && position ? f->api->Tell(f->handle, position) : 0;
}

int veVfs_Size(veVFile* f, uint32_t* size)
{
    return HasOp(f) && size ? f->api->Size(f->handle, size) : 0;
}

int veVfs_FileExists(veVFile* fs, const char* name)
{
    return HasOp(fs) ? fs->api->FileExists(fs, fs->handle, name) : 0;
}

int veVfs_DeleteFile(const char* name)
{
    return veVfs_DeleteFileIn(g_mainSystem, name);
}

int veVfs_DeleteFileIn(veVFile* fs, const char* name)
{
    return HasOp(fs) && fs->api->DeleteFile ? fs->api->DeleteFile(fs, fs->handle, name) : 0;
}

veVFile* veVfs_GetParent(veVFile* f)
{
    return f ? f->parent : nullptr;
}

int veVfs_GetProperties(veVFile* f, veVFileProperties* out)
{
    return HasOp(f) && out ? f->api->GetProperties(f->handle, out) : 0;
}

int veVfs_SetAttributes(veVFile* f, uint32_t attributes)
{
    return HasOp(f) ? f->api->SetAttributes(f->handle, attributes) : 0;
}

int veVfs_SetTime(veVFile* f, uint64_t time)
{
    return HasOp(f) ? f->api->SetTime(f->handle, &time) : 0;
}

int veVfs_SetHints(veVFile* f, const void* hints, uint32_t size)
{
    veVfsMemoryBlock block{const_cast<void*>(hints), size};
    return HasOp(f) ? f->api->SetHints(f->handle, &block) : 0;
}

int veVfs_RenameFile(veVFile* fs, const char* oldName, const char* newName)
{
    return HasOp(fs) ? fs->api->RenameFile(fs, fs->handle, oldName, newName) : 0;
}

int veVfs_GetContext(veVFile* fs, void* buffer, uint32_t size)
{
    return HasOp(fs) ? fs->api->GetContext(fs, fs->handle, buffer, size) : 0;
}

veVfsFinder* veVfs_FinderCreate(veVFile* fs, const char* pattern)
{
    if (!HasOp(fs) || !pattern)
        return nullptr;
    veVfsFinder* finder = static_cast<veVfsFinder*>(veHeap_Allocate(sizeof(veVfsFinder)));
    if (!finder)
        return nullptr;
    finder->api = fs->api;
    finder->handle = fs->api->FinderCreate(fs, fs->handle, pattern);
    if (!finder->handle) {
        veHeap_Free(finder);
        return nullptr;
    }
    return finder;
}

int veVfs_FinderNext(veVfsFinder* finder)
{
    return finder ? finder->api->FinderNext(finder->handle) : 0;
}

int veVfs_FinderGetProperties(veVfsFinder* finder, veVFileProperties* out)
{
    return finder && out ? finder->api->FinderGetProperties(finder->handle, out) : 0;
}

void veVfs_FinderDestroy(veVfsFinder* finder)
{
    if (!finder)
        return;
    finder->api->FinderDestroy(finder->handle);
    veHeap_Free(finder);
}

void veVfs_SetMainSystem(veVFile* fs)
{
    g_mainSystem = fs;
}

veVFile* veVfs_GetMainSystem(void)
{
    return g_mainSystem;
}

// A star followed by more pattern tries the rest from each character of the
// name up to its last, never from its end, so the rest can match there only
// when it is a lone final star. Two consequences give an equivalent pattern
// without runs of stars: a run followed by more pattern acts as one star, and
// a final run of two or more asks for at least one character ("?*"). On that
// pattern no star can stand for the name's end, and the usual matcher that
// backtracks to the last star alone gives the same answers in time bounded
// by the product of the lengths, where trying every start of every star in
// turn takes time exponential in the number of stars.
int veVfs_DirMatch(const char* name, const char* pattern)
{
    if (!name || !pattern)
        return 0;
    std::string pat;
    for (const char* c = pattern; *c; ++c) {
        if (*c != '*') {
            pat += *c;
            continue;
        }
        const char* run = c;
        while (c[1] == '*') ++c;
        if (c[1] == 0 && c > run)
            pat += '?';
        pat += '*';
    }
    const size_t end = pat.size(), none = std::string::npos;
    size_t p = 0, star = none;
    const char* resume = name;
    while (*name) {
        if (p < end && pat[p] == '*') {
            star = p++;
            resume = name;
        } else if (p < end && (pat[p] == '?' || pat[p] == *name)) {
            ++p;
            ++name;
        } else if (star != none) {
            p = star + 1;
            name = ++resume;
        } else {
            return 0;
        }
    }
    while (p < end && pat[p] == '*') ++p;
    return p == end;
}

int veVfs_HasBackslash(const char* path)
{
    return path && std::strchr(path, '\\') != nullptr;
}

const char* veVfs_SplitFirst(const char* path, char* out, size_t size)
{
    if (!path || !out || size == 0)
        return nullptr;
    const char* sep = std::strchr(path, '\\');
    size_t len = sep ? static_cast<size_t>(sep - path) : std::strlen(path);
    if (!veStr_CopyN(out, size, path, len)) {
        out[0] = 0;
        return nullptr;
    }
    return sep ? sep + 1 : path + len;
}

char* veVfs_StrDup(const char* text)
{
    if (!text)
        return nullptr;
    size_t len = std::strlen(text) + 1;
    char* copy = static_cast<char*>(veHeap_Allocate(len));
    if (copy)
        std::memcpy(copy, text, len);
    return copy;
}
