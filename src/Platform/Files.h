#pragma once
// Disk files for the disk kind of the virtual file system and for the ini
// reader. Paths are given in the system's form: "\" separators, names matched
// without regard to case. Plat_PathToHost is the one place where such a path
// becomes a Linux path (and Windows-1252 becomes UTF-8).
#include <cstddef>
#include <cstdint>

constexpr size_t kPlatMaxPath = 260;
// Room for any host path made from a system path: UTF-8 takes up to three
// bytes per Windows-1252 character, and a name matched on disk may be longer
// than the one asked for.
constexpr size_t kPlatMaxHostPath = 4096;

// Maps a system path to a host path: "\" to "/", drive-less, each component
// matched case-insensitively against what exists (the first match wins; a
// component that does not exist is kept as written, so files can be
// created). A leading ".\" is dropped and "" or "." is the current
// directory; a drive letter is ignored. Returns 0 for a system path of
// kPlatMaxPath characters or more and when the result does not fit.
int Plat_PathToHost(const char* systemPath, char* out, size_t size);

typedef struct PlatFileRec* PlatFile;
enum : int { PLAT_FILE_READ = 1, PLAT_FILE_READWRITE = 2, PLAT_FILE_CREATE = 4, PLAT_FILE_APPEND = 8 };
// READ and READWRITE need an existing file, CREATE empties or makes one.
// APPEND writes only, each write at the end of the file, and makes the file
// when it is missing but never empties it (a log opened for one line).
// A directory never opens as a file.
PlatFile Plat_FileOpen(const char* systemPath, int mode);
void Plat_FileClose(PlatFile file);
// Read and Write return the bytes moved; -1 on error.
int64_t Plat_FileRead(PlatFile file, void* buffer, size_t count);
int64_t Plat_FileWrite(PlatFile file, const void* buffer, size_t count);
// Reads at the offset given, the file's position left where it is: one
// system call where a seek and a read would take two. A stream (a pipe, a
// device) has no offsets and is read where it stands.
int64_t Plat_FileReadAt(PlatFile file, int64_t offset, void* buffer, size_t count);
// Seek origins, in the C library's order (the virtual file system has an
// order of its own, veVfsSeek_*, and maps it).
enum : int { PLAT_SEEK_SET = 0, PLAT_SEEK_CURRENT = 1, PLAT_SEEK_END = 2 };
// Returns 0 for an unknown origin or a position before the start.
int Plat_FileSeek(PlatFile file, int64_t offset, int origin);
int64_t Plat_FileTell(PlatFile file);
int64_t Plat_FileSize(PlatFile file);

struct PlatFileInfo {
    uint64_t time;        // Windows file time of the last write
    uint32_t attributes;  // bit 0 read-only, bit 1 directory
    uint64_t size;
    char name[256];       // Windows-1252 base name
};
int Plat_FileStat(const char* systemPath, PlatFileInfo* out);
int Plat_FileExists(const char* systemPath);
int Plat_IsDirectory(const char* systemPath);
// Files only, as DeleteFile; a directory is refused.
int Plat_FileDelete(const char* systemPath);
// Refuses an existing target.
int Plat_FileRename(const char* oldPath, const char* newPath);
// Writes a whole file through a temporary file in its folder, flushed to
// the disk, and a rename over the old one: a crash or a full disk leaves
// the old file or the new one, never a mix. Returns 1, or 0 (the old file
// untouched) when the file cannot be written.
// A file that already holds exactly these bytes is left alone (and 1).
int Plat_FileWriteReplace(const char* systemPath, const void* data, size_t size);
// Files that must change together (a save game and the settings written
// with it): each is written as by Plat_FileWriteReplace, and a journal at
// journalPath names the renames before any is made, so that a kill leaves
// all the old files or, once the next start has run Plat_FileFinishGroup,
// all the new ones. 0 with every target untouched when any cannot be
// written. The folders of the targets must be on one disk with the
// journal's for a kill to find the group whole.
struct PlatFileReplacement {
    const char* systemPath;
    const void* data;
    size_t size;
};
int Plat_FileWriteReplaceGroup(const char* journalPath, const PlatFileReplacement* files, int count);
// At start-up, before any of the group's files is read: completes the
// renames of a group whose journal was written whole and removes the
// journal. 1 when a group was completed.
int Plat_FileFinishGroup(const char* journalPath);
// Removes the temporaries a kill during Plat_FileWriteReplace left in the
// folder: regular files named "<name>.XXXXXX" (six letters or digits)
// whose name ends in nameSuffix, compared without regard to case. Only
// while no writer runs, and after Plat_FileFinishGroup. Returns how many.
int Plat_FileClearTemps(const char* folderPath, const char* nameSuffix);
int Plat_DirectoryCreate(const char* systemPath);
int Plat_FileSetReadOnly(const char* systemPath, int readOnly);
int Plat_FileSetTime(const char* systemPath, uint64_t fileTime);

// Wildcard search in one directory ("*" and "?", case-insensitive, as
// FindFirstFile). "dir\\*.bmp" lists the matching entries of dir.
typedef struct PlatFindRec* PlatFind;
PlatFind Plat_FindFirst(const char* systemPattern, PlatFileInfo* out);
int Plat_FindNext(PlatFind find, PlatFileInfo* out);
void Plat_FindClose(PlatFind find);

// Current directory in system form, and changing it.
int Plat_GetCurrentDirectory(char* out, size_t size);
int Plat_SetCurrentDirectory(const char* systemPath);
// Full path of the running executable (host form) and of its folder.
int Plat_GetModulePath(char* out, size_t size);
int Plat_GetModuleDirectory(char* out, size_t size);
