// Disk files on Linux. System paths use "\" and match names without regard to
// case, as on Windows; Plat_PathToHost is the only place that turns one into
// a host path. Only the standard library, POSIX and the platform's own text
// helpers are used here: the platform library sits below Base.
#include "Platform/Files.h"

#include "Platform/Encoding.h"
#include "Platform/PlatformInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <unordered_map>
#include <fcntl.h>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

struct PlatFileRec {
    int fd;
    int stream;   // 1: not a regular file (a pipe, a device): reads may come back short before the end
};

struct PlatFindRec {
    DIR* dir;
    char hostDir[kPlatMaxHostPath];
    char pattern[kPlatMaxPath];
};

namespace {

// Seconds from 1601-01-01 (Windows file time) to 1970-01-01.
constexpr uint64_t kEpochDelta = 11644473600ULL;

// FindFirstFile's rule: "*" any run, "?" one character, without regard to
// case; "*.*" also matches names without a full stop.
bool WildMatch(const char* name, const char* pattern)
{
    if (std::strcmp(pattern, "*.*") == 0)
        return true;
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starP = ++pattern;
            starN = name;
        } else if (*pattern == '?' || PlatText_Fold(static_cast<unsigned char>(*pattern)) == PlatText_Fold(static_cast<unsigned char>(*name))) {
            ++pattern;
            ++name;
        } else if (starP) {
            pattern = starP;
            name = ++starN;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

bool Append(char* out, size_t size, size_t& n, const char* text)
{
    size_t len = std::strlen(text);
    if (n + len >= size)
        return false;
    std::memcpy(out + n, text, len + 1);
    n += len;
    return true;
}

// Folder listings kept for the case-insensitive lookups, so that a name
// resolves without a system call per component: by host folder path as the
// lookups build it, each entry's names by their folded Windows-1252 form,
// in listing order. A listing may fall behind the disk when files come and
// go from outside; a lookup trusts it only where that cannot change its
// answer: a name missing from it is looked for in a fresh listing, and a
// match spelt otherwise than asked is checked on disk first. The program's
// own removals and renames through this file drop the listings; its own
// creations are added to them.
struct FolderListing {
    std::unordered_map<std::string, std::vector<std::string>> byFolded;
    // The folder as it was listed: a name missing from a listing whose
    // folder still has this identity and time of change is missing from
    // the folder, and one stat says so instead of a listing.
    // File times come from a coarse clock: a folder changed within the last
    // moments may change again within the same tick, so only a listing of a
    // folder that had settled is trusted so.
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec changed {};
    bool settled = false;
};

// Seconds a folder's time of change must lie in the past for its listing
// to vouch for a missing name.
constexpr time_t kSettledSeconds = 2;

bool Settled(const struct timespec& changed)
{
    struct timespec now {};
    return clock_gettime(CLOCK_REALTIME, &now) == 0 && now.tv_sec - changed.tv_sec > kSettledSeconds;
}

bool SameFolder(const FolderListing& l, const struct stat& st)
{
    return l.settled && l.device == st.st_dev && l.inode == st.st_ino && l.changed.tv_sec == st.st_mtim.tv_sec &&
           l.changed.tv_nsec == st.st_mtim.tv_nsec;
}

// Past this many folders the cache starts again: a level reads a few dozen.
constexpr size_t kMaxCachedFolders = 256;

struct FolderCache {
    std::mutex lock;
    std::unordered_map<std::string, FolderListing> folders;
};

FolderCache& Folders()
{
    static FolderCache cache;
    return cache;
}

std::string FoldedName(const char* cp1252)
{
    std::string out(cp1252);
    for (char& c : out)
        c = static_cast<char>(PlatText_Fold(static_cast<unsigned char>(c)));
    return out;
}

bool ListFolder(const char* hostDir, FolderListing* out)
{
    DIR* dir = opendir(hostDir);
    if (!dir)
        return false;
    struct stat st;
    if (fstat(dirfd(dir), &st) == 0) {
        out->device = st.st_dev;
        out->inode = st.st_ino;
        out->changed = st.st_mtim;
        out->settled = Settled(st.st_mtim);
    }
    while (dirent* e = readdir(dir)) {
        char name[kPlatMaxPath];
        Plat_Utf8ToCp1252(e->d_name, name, sizeof name);
        out->byFolded[FoldedName(name)].emplace_back(e->d_name);
    }
    closedir(dir);
    return true;
}

// The listing's name for the component: the one spelt as asked when there
// is one, else the first in listing order; null when there is none.
const std::string* MatchIn(const FolderListing& listing, const std::string& folded, const char* utf8)
{
    const auto it = listing.byFolded.find(folded);
    if (it == listing.byFolded.end() || it->second.empty())
        return nullptr;
    for (const std::string& name : it->second)
        if (name == utf8)
            return &name;
    return &it->second.front();
}

void Folders_Forget()
{
    FolderCache& cache = Folders();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.folders.clear();
}

// A file or folder the program made at hostPath joins its folder's listing.
void Folders_NoteCreated(const char* hostPath)
{
    // Listings are kept by the folder paths that the lookups build, which
    // start a relative path at ".".
    const char* slash = std::strrchr(hostPath, '/');
    const std::string folder = !slash                  ? std::string(".")
                               : slash == hostPath     ? std::string("/")
                               : hostPath[0] == '/'    ? std::string(hostPath, slash)
                                                       : "./" + std::string(hostPath, slash);
    const char* base = slash ? slash + 1 : hostPath;
    FolderCache& cache = Folders();
    std::lock_guard<std::mutex> hold(cache.lock);
    const auto it = cache.folders.find(folder);
    if (it == cache.folders.end())
        return;
    char name[kPlatMaxPath];
    Plat_Utf8ToCp1252(base, name, sizeof name);
    std::vector<std::string>& names = it->second.byFolded[FoldedName(name)];
    for (const std::string& n : names)
        if (n == base)
            return;
    names.emplace_back(base);
}

bool Exists(const char* hostDir, const std::string& name)
{
    char probe[kPlatMaxHostPath * 2];
    if (std::snprintf(probe, sizeof probe, "%s/%s", hostDir, name.c_str()) >= static_cast<int>(sizeof probe))
        return false;
    struct stat st;
    return lstat(probe, &st) == 0;
}

// Finds the entry of hostDir whose name equals component (Windows-1252)
// without regard to case, the one spelt as asked first. *missing is set when
// a listing that can be trusted has no such entry: the folder listed just
// now, or kept and unchanged since.
bool ResolveComponent(const char* hostDir, const char* component, char* out, size_t size, bool* missing)
{
    char utf8[kPlatMaxHostPath];
    if (!Plat_Cp1252ToUtf8(component, utf8, sizeof utf8))
        return false;
    std::string found = utf8;
    if (std::strcmp(component, ".") != 0 && std::strcmp(component, "..") != 0) {
        const std::string folded = FoldedName(component);
        FolderCache& cache = Folders();
        std::lock_guard<std::mutex> hold(cache.lock);
        const auto it = cache.folders.find(hostDir);
        const std::string* match = it != cache.folders.end() ? MatchIn(it->second, folded, utf8) : nullptr;
        struct stat folder;
        if (match && (*match == utf8 || Exists(hostDir, *match))) {
            found = *match;
        } else if (!match && it != cache.folders.end() && stat(hostDir, &folder) == 0 &&
                   SameFolder(it->second, folder)) {
            // Missing, and the folder unchanged since it was listed.
            *missing = true;
        } else {
            FolderListing fresh;
            if (ListFolder(hostDir, &fresh)) {
                if (const std::string* m = MatchIn(fresh, folded, utf8))
                    found = *m;
                else
                    *missing = true;
                if (cache.folders.size() >= kMaxCachedFolders)
                    cache.folders.clear();
                cache.folders[hostDir] = std::move(fresh);
            }
            // Not there: kept as written so that it can be created.
        }
    }
    if (found.size() >= size)
        return false;
    std::memcpy(out, found.c_str(), found.size() + 1);
    return true;
}

uint64_t ToFileTime(const struct timespec& t)
{
    return (static_cast<uint64_t>(t.tv_sec) + kEpochDelta) * 10000000ULL + static_cast<uint64_t>(t.tv_nsec) / 100;
}

void FillInfo(const struct stat& st, const char* hostName, PlatFileInfo* out)
{
    out->time = ToFileTime(st.st_mtim);
    out->attributes = 0;
    if (!(st.st_mode & S_IWUSR))
        out->attributes |= 1;
    if (S_ISDIR(st.st_mode))
        out->attributes |= 2;
    out->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    Plat_Utf8ToCp1252(hostName, out->name, sizeof out->name);
}

bool HostPath(const char* systemPath, char* out)
{
    return Plat_PathToHost(systemPath, out, kPlatMaxHostPath) != 0;
}

const char* BaseName(const char* hostPath)
{
    const char* slash = std::strrchr(hostPath, '/');
    return slash ? slash + 1 : hostPath;
}

// Plat_PathToHost, telling also whether a listing showed the path missing
// (a component absent from its folder): then no entry can be at the host
// path, and callers answer without a system call of their own.
int PathToHost(const char* systemPath, char* out, size_t size, bool* missing)
{
    *missing = false;
    if (!systemPath || !out || size == 0)
        return 0;
    out[0] = 0;
    if (std::strlen(systemPath) >= kPlatMaxPath)
        return 0;
    const char* p = systemPath;
    // Drive letters mean nothing here; "C:\x" is the host's "/x".
    if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':')
        p += 2;
    while (p[0] == '.' && (p[1] == '\\' || p[1] == '/'))
        p += 2;
    size_t n = 0;
    bool absolute = *p == '\\' || *p == '/';
    char current[kPlatMaxHostPath];
    if (absolute) {
        if (!Append(out, size, n, "/"))
            return 0;
        std::strcpy(current, "/");
    } else {
        std::strcpy(current, ".");
    }
    bool any = false;
    while (*p) {
        while (*p == '\\' || *p == '/')
            ++p;
        if (!*p)
            break;
        char component[kPlatMaxPath];
        size_t len = 0;
        while (p[len] && p[len] != '\\' && p[len] != '/')
            ++len;
        std::memcpy(component, p, len);
        component[len] = 0;
        p += len;
        char resolved[kPlatMaxHostPath];
        bool absent = false;
        if (!ResolveComponent(current, component, resolved, sizeof resolved, &absent))
            return 0;
        *missing = *missing || absent;
        if (any && !Append(out, size, n, "/"))
            return 0;
        if (!Append(out, size, n, resolved))
            return 0;
        any = true;
        size_t cl = std::strlen(current);
        if (cl + 1 + std::strlen(resolved) >= sizeof current)
            return 0;
        if (current[cl - 1] != '/')
            current[cl++] = '/';
        std::strcpy(current + cl, resolved);
    }
    if (!any && !absolute && !Append(out, size, n, "."))
        return 0;
    return 1;
}

} // namespace

int Plat_PathToHost(const char* systemPath, char* out, size_t size)
{
    bool missing = false;
    return PathToHost(systemPath, out, size, &missing);
}

namespace {

// The host path of an entry that may exist: false for a refused path and
// for one that a listing shows missing, which no stat or open could find.
bool ExistingHostPath(const char* systemPath, char* out)
{
    bool missing = false;
    return PathToHost(systemPath, out, kPlatMaxHostPath, &missing) != 0 && !missing;
}

} // namespace

PlatFile Plat_FileOpen(const char* systemPath, int mode)
{
    char host[kPlatMaxHostPath];
    bool missing = false;
    if (!PathToHost(systemPath, host, sizeof host, &missing))
        return nullptr;
    // Only a creating mode makes what is missing.
    if (missing && (mode == PLAT_FILE_READ || mode == PLAT_FILE_READWRITE))
        return nullptr;
    int oflags;
    switch (mode) {
    case PLAT_FILE_READ: oflags = O_RDONLY; break;
    case PLAT_FILE_READWRITE: oflags = O_RDWR; break;
    case PLAT_FILE_CREATE: oflags = O_RDWR | O_CREAT | O_TRUNC; break;
    case PLAT_FILE_APPEND: oflags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: return nullptr;
    }
    int fd = open(host, oflags | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    if (oflags & O_CREAT)
        Folders_NoteCreated(host);
    PlatFileRec* f = new (std::nothrow) PlatFileRec{fd, S_ISREG(st.st_mode) ? 0 : 1};
    if (!f)
        close(fd);
    return f;
}

void Plat_FileClose(PlatFile file)
{
    if (!file)
        return;
    close(file->fd);
    delete file;
}

namespace {
// Reads up to count bytes through readAt(buffer, bytes, done), retrying
// interrupted calls. A disk file's short read is its end, which another
// read would only confirm at the cost of a system call; a pipe or a device
// is read until it has given count bytes or ends.
template <typename ReadFn>
int64_t ReadFully(bool stream, void* buffer, size_t count, ReadFn readAt)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t r = readAt(static_cast<char*>(buffer) + done, count - done, done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return done ? static_cast<int64_t>(done) : -1;
        }
        if (r == 0)
            break;
        done += static_cast<size_t>(r);
        if (done < count && !stream)
            break;
    }
    return static_cast<int64_t>(done);
}
} // namespace

int64_t Plat_FileRead(PlatFile file, void* buffer, size_t count)
{
    if (!file)
        return -1;
    return ReadFully(file->stream, buffer, count,
                     [fd = file->fd](char* at, size_t bytes, size_t) { return read(fd, at, bytes); });
}

int64_t Plat_FileReadAt(PlatFile file, int64_t offset, void* buffer, size_t count)
{
    if (!file || offset < 0)
        return -1;
    // A pipe or a device has no offsets: it is read where it stands.
    if (file->stream)
        return Plat_FileRead(file, buffer, count);
    return ReadFully(false, buffer, count, [fd = file->fd, offset](char* at, size_t bytes, size_t done) {
        return pread(fd, at, bytes, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    });
}

int64_t Plat_FileWrite(PlatFile file, const void* buffer, size_t count)
{
    if (!file)
        return -1;
    size_t done = 0;
    while (done < count) {
        ssize_t r = write(file->fd, static_cast<const char*>(buffer) + done, count - done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return done ? static_cast<int64_t>(done) : -1;
        }
        done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
}

int Plat_FileSeek(PlatFile file, int64_t offset, int origin)
{
    if (!file)
        return 0;
    int whence;
    switch (origin) {
    case PLAT_SEEK_SET: whence = SEEK_SET; break;
    case PLAT_SEEK_CURRENT: whence = SEEK_CUR; break;
    case PLAT_SEEK_END: whence = SEEK_END; break;
    default: return 0;
    }
    return lseek(file->fd, static_cast<off_t>(offset), whence) >= 0 ? 1 : 0;
}

int64_t Plat_FileTell(PlatFile file)
{
    if (!file)
        return -1;
    return lseek(file->fd, 0, SEEK_CUR);
}

int64_t Plat_FileSize(PlatFile file)
{
    struct stat st;
    if (!file || fstat(file->fd, &st) != 0)
        return -1;
    return st.st_size;
}

int Plat_FileStat(const char* systemPath, PlatFileInfo* out)
{
    char host[kPlatMaxHostPath];
    struct stat st;
    if (!out || !ExistingHostPath(systemPath, host) || stat(host, &st) != 0)
        return 0;
    FillInfo(st, BaseName(host), out);
    return 1;
}

int Plat_FileExists(const char* systemPath)
{
    char host[kPlatMaxHostPath];
    struct stat st;
    return ExistingHostPath(systemPath, host) && stat(host, &st) == 0 ? 1 : 0;
}

int Plat_IsDirectory(const char* systemPath)
{
    char host[kPlatMaxHostPath];
    struct stat st;
    return ExistingHostPath(systemPath, host) && stat(host, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int Plat_FileDelete(const char* systemPath)
{
    char host[kPlatMaxHostPath];
    struct stat st;
    if (!ExistingHostPath(systemPath, host) || lstat(host, &st) != 0 || S_ISDIR(st.st_mode))
        return 0;
    Folders_Forget();
    return unlink(host) == 0 ? 1 : 0;
}

int Plat_FileRename(const char* oldPath, const char* newPath)
{
    char from[kPlatMaxHostPath], to[kPlatMaxHostPath];
    if (!HostPath(oldPath, from) || !HostPath(newPath, to))
        return 0;
    struct stat st;
    if (lstat(from, &st) != 0)
        return 0;
    Folders_Forget();
    // The kernel refuses an existing target atomically; file systems without
    // that flag fall back to a check first.
    long r = syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (r == 0)
        return 1;
    if (errno != EINVAL && errno != ENOSYS)
        return 0;
    if (lstat(to, &st) == 0)
        return 0;
    return rename(from, to) == 0 ? 1 : 0;
}

int Plat_DirectoryCreate(const char* systemPath)
{
    char host[kPlatMaxHostPath];
    if (!HostPath(systemPath, host) || mkdir(host, 0777) != 0)
        return 0;
    Folders_NoteCreated(host);
    return 1;
}

int Plat_FileSetReadOnly(const char* systemPath, int readOnly)
{
    char host[kPlatMaxHostPath];
    struct stat st;
    if (!HostPath(systemPath, host) || stat(host, &st) != 0)
        return 0;
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    return chmod(host, mode) == 0 ? 1 : 0;
}

int Plat_FileSetTime(const char* systemPath, uint64_t fileTime)
{
    char host[kPlatMaxHostPath];
    if (!HostPath(systemPath, host))
        return 0;
    uint64_t ticks = fileTime / 10000000ULL;
    struct timespec t[2];
    t[0].tv_sec = static_cast<time_t>(ticks >= kEpochDelta ? ticks - kEpochDelta : 0);
    t[0].tv_nsec = ticks >= kEpochDelta ? static_cast<long>(fileTime % 10000000ULL) * 100 : 0;
    t[1] = t[0];
    return utimensat(AT_FDCWD, host, t, 0) == 0 ? 1 : 0;
}

PlatFind Plat_FindFirst(const char* systemPattern, PlatFileInfo* out)
{
    if (!systemPattern || !out || std::strlen(systemPattern) >= kPlatMaxPath)
        return nullptr;
    const char* sep = nullptr;
    for (const char* p = systemPattern; *p; ++p)
        if (*p == '\\' || *p == '/')
            sep = p;
    char dirPart[kPlatMaxPath];
    const char* pattern = systemPattern;
    if (sep) {
        size_t len = static_cast<size_t>(sep - systemPattern);
        std::memcpy(dirPart, systemPattern, len);
        dirPart[len] = 0;
        if (len == 0)
            std::strcpy(dirPart, "\\");
        pattern = sep + 1;
    } else {
        dirPart[0] = 0;
    }
    PlatFindRec* f = new (std::nothrow) PlatFindRec;
    if (!f)
        return nullptr;
    std::strcpy(f->pattern, pattern);
    if (!Plat_PathToHost(dirPart, f->hostDir, sizeof f->hostDir) || !(f->dir = opendir(f->hostDir))) {
        delete f;
        return nullptr;
    }
    if (!Plat_FindNext(f, out)) {
        Plat_FindClose(f);
        return nullptr;
    }
    return f;
}

int Plat_FindNext(PlatFind find, PlatFileInfo* out)
{
    if (!find || !out)
        return 0;
    while (dirent* e = readdir(find->dir)) {
        char name[kPlatMaxPath];
        Plat_Utf8ToCp1252(e->d_name, name, sizeof name);
        if (!WildMatch(name, find->pattern))
            continue;
        char path[kPlatMaxHostPath * 2];
        std::snprintf(path, sizeof path, "%s/%s", find->hostDir, e->d_name);
        struct stat st;
        if (stat(path, &st) != 0 && lstat(path, &st) != 0)
            continue;
        FillInfo(st, e->d_name, out);
        return 1;
    }
    return 0;
}

void Plat_FindClose(PlatFind find)
{
    if (!find)
        return;
    closedir(find->dir);
    delete find;
}

int Plat_GetCurrentDirectory(char* out, size_t size)
{
    char host[kPlatMaxHostPath];
    if (!out || size == 0 || !getcwd(host, sizeof host))
        return 0;
    if (!Plat_Utf8ToCp1252(host, out, size))
        return 0;
    for (char* p = out; *p; ++p)
        if (*p == '/')
            *p = '\\';
    return 1;
}

int Plat_SetCurrentDirectory(const char* systemPath)
{
    char host[kPlatMaxHostPath];
    if (!HostPath(systemPath, host) || chdir(host) != 0)
        return 0;
    // The listings of relative folders named the old one's.
    Folders_Forget();
    return 1;
}

int Plat_GetModulePath(char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    ssize_t n = readlink("/proc/self/exe", out, size);
    if (n <= 0 || static_cast<size_t>(n) >= size) {
        out[0] = 0;
        return 0;
    }
    out[n] = 0;
    return 1;
}

int Plat_GetModuleDirectory(char* out, size_t size)
{
    if (!Plat_GetModulePath(out, size))
        return 0;
    char* slash = std::strrchr(out, '/');
    if (slash)
        *(slash == out ? slash + 1 : slash) = 0;
    return 1;
}

namespace {

// True when the file at the host path holds exactly these bytes.
bool HoldsExactly(const char* hostPath, const void* data, size_t size)
{
    const int fd = open(hostPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == size;
    const char* bytes = static_cast<const char*>(data);
    char buffer[8192];
    for (size_t done = 0; same && done < size;) {
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, size - done));
        if (n < 0 && errno == EINTR)
            continue;
        same = n > 0 && std::memcmp(buffer, bytes + done, static_cast<size_t>(n)) == 0;
        done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    close(fd);
    return same;
}

// Writes the bytes into a new "<target>.XXXXXX" beside the target, with the
// target's permissions, flushed to the disk. The temporary's host path goes
// to temp; false (and nothing left) when any step fails.
bool WriteTemp(const char* target, const void* data, size_t size, char (&temp)[kPlatMaxHostPath])
{
    if (std::snprintf(temp, sizeof temp, "%s.XXXXXX", target) >= static_cast<int>(sizeof temp))
        return false;
    const int fd = mkstemp(temp);
    if (fd < 0)
        return false;
    struct stat st {};
    mode_t mode = 0;
    if (stat(target, &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0;
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; ok && done < size;) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    if (close(fd) != 0 || !ok) {
        unlink(temp);
        return false;
    }
    return true;
}

// A rename is on the disk once its folder is.
void SyncFolderOf(const char* hostPath)
{
    char folder[kPlatMaxHostPath];
    std::snprintf(folder, sizeof folder, "%s", hostPath);
    char* slash = std::strrchr(folder, '/');
    if (!slash)
        std::strcpy(folder, ".");
    else if (slash == folder)
        folder[1] = 0;
    else
        *slash = 0;
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

constexpr const char* kGroupEnd = "end";

// The journal of a group: one "temporary<TAB>target" line per file, then
// the end line; host paths, which hold neither a tab nor a line feed.
std::string GroupJournal(const std::vector<std::pair<std::string, std::string>>& moves)
{
    std::string text;
    for (const auto& m : moves)
        text += m.first + "\t" + m.second + "\n";
    text += kGroupEnd;
    text += "\n";
    return text;
}

// Renames each committed temporary over its target; one already renamed is
// gone and is skipped.
void ApplyGroup(const std::vector<std::pair<std::string, std::string>>& moves)
{
    for (const auto& m : moves)
        if (rename(m.first.c_str(), m.second.c_str()) == 0) {
            SyncFolderOf(m.second.c_str());
            Folders_NoteCreated(m.second.c_str());
        }
}

} // namespace

int Plat_FileWriteReplace(const char* systemPath, const void* data, size_t size)
{
    char target[kPlatMaxHostPath];
    if (!HostPath(systemPath, target) || (size > 0 && !data))
        return 0;
    // Unchanged contents cost no write and no flush.
    if (HoldsExactly(target, data, size))
        return 1;
    char temp[kPlatMaxHostPath];
    if (!WriteTemp(target, data, size, temp))
        return 0;
    if (rename(temp, target) != 0) {
        unlink(temp);
        return 0;
    }
    Folders_NoteCreated(target);
    return 1;
}

int Plat_FileWriteReplaceGroup(const char* journalPath, const PlatFileReplacement* files, int count)
{
    char journal[kPlatMaxHostPath];
    if (!HostPath(journalPath, journal) || count < 0 || (count > 0 && !files))
        return 0;
    std::vector<std::pair<std::string, std::string>> moves;
    bool ok = true;
    for (int i = 0; ok && i < count; ++i) {
        char target[kPlatMaxHostPath];
        ok = HostPath(files[i].systemPath, target) && (files[i].size == 0 || files[i].data);
        if (!ok || HoldsExactly(target, files[i].data, files[i].size))
            continue;
        char temp[kPlatMaxHostPath];
        ok = WriteTemp(target, files[i].data, files[i].size, temp);
        if (ok)
            moves.emplace_back(temp, target);
    }
    // The journal's rename is the one moment the group changes: before it
    // every target is old, after it the start-up's Plat_FileFinishGroup
    // completes whatever renames a kill left undone.
    if (ok && moves.size() > 1) {
        const std::string text = GroupJournal(moves);
        char temp[kPlatMaxHostPath];
        ok = WriteTemp(journal, text.data(), text.size(), temp);
        if (ok && rename(temp, journal) != 0) {
            unlink(temp);
            ok = false;
        }
        if (ok)
            SyncFolderOf(journal);
    }
    if (!ok) {
        for (const auto& m : moves)
            unlink(m.first.c_str());
        return 0;
    }
    ApplyGroup(moves);
    if (moves.size() > 1) {
        unlink(journal);
        SyncFolderOf(journal);
    }
    return 1;
}

int Plat_FileFinishGroup(const char* journalPath)
{
    char journal[kPlatMaxHostPath];
    if (!HostPath(journalPath, journal))
        return 0;
    const int fd = open(journal, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || text.size() > 64 * 1024)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    // Only a whole journal names a committed group; anything else was never
    // renamed into place by Plat_FileWriteReplaceGroup and is dropped.
    std::vector<std::pair<std::string, std::string>> moves;
    bool whole = false;
    size_t at = 0;
    while (at < text.size()) {
        const size_t eol = text.find('\n', at);
        if (eol == std::string::npos)
            break;
        const std::string line = text.substr(at, eol - at);
        at = eol + 1;
        if (line == kGroupEnd) {
            whole = at == text.size();
            break;
        }
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size())
            break;
        const std::string temp = line.substr(0, tab);
        const std::string target = line.substr(tab + 1);
        // A journal names only a target's own temporaries.
        if (temp.size() != target.size() + 7 || temp.compare(0, target.size(), target) != 0 ||
            temp[target.size()] != '.')
            break;
        moves.emplace_back(temp, target);
    }
    if (whole)
        ApplyGroup(moves);
    unlink(journal);
    SyncFolderOf(journal);
    return whole ? 1 : 0;
}

int Plat_FileClearTemps(const char* folderPath, const char* nameSuffix)
{
    char folder[kPlatMaxHostPath];
    if (!nameSuffix || !HostPath(folderPath, folder))
        return 0;
    DIR* dir = opendir(folder[0] ? folder : ".");
    if (!dir)
        return 0;
    const size_t suffix = std::strlen(nameSuffix);
    int removed = 0;
    while (dirent* e = readdir(dir)) {
        const char* name = e->d_name;
        const size_t length = std::strlen(name);
        // "<stem>.XXXXXX": six letters or digits, as mkstemp makes them.
        if (length < suffix + 7 || name[length - 7] != '.')
            continue;
        bool random = true;
        for (size_t i = length - 6; i < length && random; ++i)
            random = (name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'z') ||
                     (name[i] >= 'A' && name[i] <= 'Z');
        if (!random || strncasecmp(name + length - 7 - suffix, nameSuffix, suffix) != 0)
            continue;
        std::string path = folder[0] ? std::string(folder) + "/" + name : std::string(name);
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}
