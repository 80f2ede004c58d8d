#pragma once
// The virtual file system: every data file is read and written through one
// interface. A veVFile is either a file system (a disk directory, a memory
// block or a collection file) or a file or directory opened inside one. Each
// kind supplies a table of 24 operations; the functions below dispatch
// through it and add what all kinds share: the kind registry, the open-flag
// check, name lookup along a search chain and ownership of open objects.
//
// Failures are reported only by results (0 or null); nothing here adds an
// error-log entry, callers add their own. One thread; no locks.
#include <cstddef>
#include <cstdint>

struct veVFile;

// What a finder or GetProperties reports of one file.
struct veVFileProperties {
    uint64_t time;        // the kind's time stamp: a Windows file time on disk
    uint32_t attributes;  // veVfsAttr_*
    uint32_t size;        // bytes (low 32 bits on disk)
    void* hints;
    uint32_t hintsSize;
    char name[1024];      // a name of 1024 characters or more fails the call
};

// {pointer, byte count}: the extra argument of kind 2, and the hints block of
// SetHints.
struct veVfsMemoryBlock {
    void* data;
    uint32_t size;
};

enum : int {
    veVfsFlag_ReadOnly = 1,   // read an existing file
    veVfsFlag_ReadWrite = 2,  // read and write an existing file
    veVfsFlag_Create = 4,     // create (or empty) a file; with 8 a directory
    veVfsFlag_Directory = 8,  // a directory or a file system
};

// Seek origins; 0 is not the start.
enum : int {
    veVfsSeek_Current = 0,
    veVfsSeek_End = 1,
    veVfsSeek_Set = 2,
};

enum : uint32_t {
    veVfsAttr_ReadOnly = 1,
    veVfsAttr_Directory = 2,
};

// The built-in kinds, in the order they are registered.
enum : int {
    veVfsKind_Disk = 1,
    veVfsKind_Memory = 2,
    veVfsKind_Collection = 3,
};

// The 24 operations of a kind, in slot order. fs is the veVFile of a file
// system and fsh its handle; h is a kind's handle of an open object.
struct veVFileSystemApi {
    void* (*FinderCreate)(veVFile* fs, void* fsh, const char* pattern);               // 0
    int (*FinderNext)(void* finder);                                                  // 1
    int (*FinderGetProperties)(void* finder, veVFileProperties* out);                 // 2
    void (*FinderDestroy)(void* finder);                                              // 3
    void* (*OpenSystem)(veVFile* parent, const char* name, const void* extra, int flags);  // 4
    int (*GetContext)(veVFile* fs, void* fsh, void* buffer, uint32_t size);           // 5
    void* (*OpenFile)(veVFile* fs, void* fsh, const char* name, const void* extra, int flags);  // 6
    int (*DeleteFile)(veVFile* fs, void* fsh, const char* name);                      // 7
    int (*RenameFile)(veVFile* fs, void* fsh, const char* oldName, const char* newName);  // 8
    int (*FileExists)(veVFile* fs, void* fsh, const char* name);                      // 9
    int (*Reserved)(veVFile* fs, void* fsh, uint32_t a, uint32_t b);                  // 10
    void (*Close)(void* h);                                                           // 11
    int (*GetS)(void* h, char* buffer, uint32_t size);                                // 12
    int (*Read)(void* h, void* buffer, uint32_t count);                               // 13
    int (*Write)(void* h, const void* buffer, uint32_t count);                        // 14
    int (*Seek)(void* h, int32_t offset, int origin);                                 // 15
    int (*Eof)(void* h);                                                              // 16
    int (*Tell)(void* h, uint32_t* position);                                         // 17
    int (*Size)(void* h, uint32_t* size);                                             // 18
    int (*GetProperties)(void* h, veVFileProperties* out);                            // 19
    int (*SetSize)(void* h, uint32_t size);                                           // 20
    int (*SetAttributes)(void* h, uint32_t attributes);                               // 21
    int (*SetTime)(void* h, const uint64_t* time);                                    // 22
    int (*SetHints)(void* h, const veVfsMemoryBlock* hints);                          // 23
};
static_assert(sizeof(veVFileSystemApi) == 24 * sizeof(void*), "24 slots");

// A search-chain node. A file system's chain is itself alone; a file's chain
// is itself followed by the chain of the object it was opened from (shared).
struct veVfsChain {
    veVFile* object;
    veVfsChain* next;
};

struct veVFile {
    int32_t kind;                 // 1-3 for a file system, 0 for an object opened inside one
    const veVFileSystemApi* api;
    void* handle;                 // the kind's own record
    veVFile* parent;              // for kind 0: the file system the name was found in
    veVfsChain* chain;
    veVFile* ownedBase;           // a kind-1 file closed with this object, or null
};

extern const veVFileSystemApi veVfs_DiskApi;
extern const veVFileSystemApi veVfs_MemoryApi;
extern const veVFileSystemApi veVfs_CollectionApi;

// Opens a file system of the given kind. kind 1: name is a disk directory
// ("" is the current one), extra ignored. kind 2: extra is a
// veVfsMemoryBlock (a non-null pointer is a read-only view that the caller
// keeps alive until close; null data makes an empty owned buffer). kind 3:
// a collection at the parent's current position, or, with no parent, in the
// disk file called name; extra is an optional key string.
veVFile* veVfs_OpenSystem(veVFile* parent, int kind, const char* name, const void* extra, int flags);
// Opens a file or directory inside fs. Without veVfsFlag_Create the name is
// looked for along fs's search chain (fs first, enclosing file systems
// after); with it the file is created in fs itself.
veVFile* veVfs_OpenFile(const char* name, veVFile* fs, int flags);
// Closes any object; always 1. Objects must be closed in the reverse order of
// opening: a file's chain and handle point into what it was opened from.
int veVfs_Close(veVFile* object);

// A count of 0 returns 1 without touching the file.
int veVfs_Read(veVFile* f, uint32_t count, void* buffer);
int veVfs_Write(veVFile* f, uint32_t count, const void* buffer);
// Reads one text line ending in one line feed into buffer (size counts the
// terminating zero). A last line with no line end is not returned by disk
// files; a memory file returns it.
int veVfs_GetS(veVFile* f, uint32_t size, char* buffer);
int veVfs_Seek(veVFile* f, int32_t offset, int origin);
int veVfs_EOF(veVFile* f);
int veVfs_Tell(veVFile* f, uint32_t* position);
int veVfs_Size(veVFile* f, uint32_t* size);
int veVfs_FileExists(veVFile* fs, const char* name);
// Deletes a file of the program's main file system (veVfs_SetMainSystem).
int veVfs_DeleteFile(const char* name);
// Deletes a file of the given file system; 0 when it has none of that name
// or cannot delete (a collection, a memory block).
int veVfs_DeleteFileIn(veVFile* fs, const char* name);
veVFile* veVfs_GetParent(veVFile* f);
int veVfs_CheckOpenFlags(int flags);

// Slots the program itself does not call, offered for tools and tests.
int veVfs_GetProperties(veVFile* f, veVFileProperties* out);
int veVfs_SetAttributes(veVFile* f, uint32_t attributes);
int veVfs_SetTime(veVFile* f, uint64_t time);
int veVfs_SetHints(veVFile* f, const void* hints, uint32_t size);
int veVfs_RenameFile(veVFile* fs, const char* oldName, const char* newName);
int veVfs_GetContext(veVFile* fs, void* buffer, uint32_t size);

// Wildcard listing of a file system (slots 0-3). The finder must be
// destroyed before fs is closed.
struct veVfsFinder;
veVfsFinder* veVfs_FinderCreate(veVFile* fs, const char* pattern);
int veVfs_FinderNext(veVfsFinder* finder);
int veVfs_FinderGetProperties(veVfsFinder* finder, veVFileProperties* out);
void veVfs_FinderDestroy(veVfsFinder* finder);

// The program's main file system (the shell's root, the current directory
// opened with flags 9). The shell sets it; veVfs_DeleteFile uses it.
void veVfs_SetMainSystem(veVFile* fs);
veVFile* veVfs_GetMainSystem(void);

// The kind registry: kind n is entry n-1. Appends a table and stores its kind.
int veVfs_RegisterSystem(const veVFileSystemApi* table, int* kind);
// Registers disk, memory and collection as kinds 1-3, once per process.
int veVfs_RegisterBuiltInSystems(void);

// The collection finder's wildcard rule, case-sensitive: "?" is one
// character, a trailing "*" the rest (even nothing), "*" before more pattern
// tries each later start up to the name's last character.
int veVfs_DirMatch(const char* name, const char* pattern);

// Path helpers of the module.
int veVfs_HasBackslash(const char* path);
// Copies the first backslash-separated component of path into out (cut to
// size) and returns the rest after the backslash, or the end of path.
// Returns null when the component did not fit.
const char* veVfs_SplitFirst(const char* path, char* out, size_t size);
// A copy in a block from veHeap_Allocate, or null.
char* veVfs_StrDup(const char* text);
