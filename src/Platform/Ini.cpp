// Ini files with the semantics of the private-profile functions.
//
// The file is read whole once and kept: a start reads the settings file a
// few dozen times. A later read costs one stat of the file, whose identity,
// size and time of change tell whether the copy still is the file (another
// writer's change is seen at once); a write through this file forgets the
// copy. Each read parses the text in place:
// a line whose first non-blank character is "[" and that holds a "]" is a
// section header (the name runs to the last "]"); a line holding "=" is a
// key line; any other line is kept but never matches. Keys before the first
// header belong to no section. Where a section name occurs twice, both are
// searched in file order and the first key found wins.
//
// Writes edit the lines they must and copy every other byte unchanged,
// then replace the file through a temporary file in the same folder and a
// rename, so a crash leaves the old file or the new one, never a mix.
#include "Platform/Ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Files.h"
#include "Platform/PlatformInternal.h"

namespace {
// Larger files are not settings files; they read as missing.
constexpr size_t kMaxIniBytes = 16u * 1024 * 1024;

struct Span {
    const char* b;
    const char* e;
    size_t size() const { return static_cast<size_t>(e - b); }
};

struct Line {
    size_t start;
    size_t length; // without the line ending
    size_t eol;    // bytes of the line ending: 0, 1 (LF) or 2 (CRLF)
};

bool IsBlank(unsigned char c)
{
    // Ctrl-Z ends old DOS text files; the profile functions skip it as blank.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == 0x1A;
}

Span Trim(Span s)
{
    while (s.b < s.e && IsBlank(static_cast<unsigned char>(*s.b)))
        ++s.b;
    while (s.e > s.b && IsBlank(static_cast<unsigned char>(s.e[-1])))
        --s.e;
    return s;
}

Span TrimText(const char* text)
{
    return Trim(Span {text, text + std::strlen(text)});
}

bool SameName(Span a, Span b)
{
    return PlatText_SameNoCase(a.b, a.size(), b.b, b.size());
}

std::vector<Line> SplitLines(const char* data, size_t length)
{
    std::vector<Line> lines;
    size_t start = 0;
    while (start < length) {
        const void* nl = std::memchr(data + start, '\n', length - start);
        if (!nl) {
            lines.push_back({start, length - start, 0});
            break;
        }
        const size_t end = static_cast<size_t>(static_cast<const char*>(nl) - data);
        size_t eol = 1;
        size_t content = end - start;
        if (content > 0 && data[end - 1] == '\r') {
            eol = 2;
            --content;
        }
        lines.push_back({start, content, eol});
        start = end + 1;
    }
    return lines;
}

Span LineSpan(const char* data, const Line& line)
{
    return Span {data + line.start, data + line.start + line.length};
}

bool SectionOf(Span line, Span* name)
{
    Span t = Trim(line);
    if (t.b == t.e || *t.b != '[')
        return false;
    const char* close = nullptr;
    for (const char* p = t.e; p > t.b + 1; --p)
        if (p[-1] == ']') {
            close = p - 1;
            break;
        }
    if (!close)
        return false;
    *name = Trim(Span {t.b + 1, close});
    return true;
}

bool KeyOf(Span line, Span* key, Span* value, const char** equals)
{
    const void* eq = std::memchr(line.b, '=', line.size());
    if (!eq)
        return false;
    const char* e = static_cast<const char*>(eq);
    *key = Trim(Span {line.b, e});
    *value = Trim(Span {e + 1, line.e});
    if (equals)
        *equals = e;
    return key->b != key->e;
}

// Surrounding quotes of one kind are dropped, as the profile reader does.
Span Unquote(Span v)
{
    if (v.size() >= 2 && (*v.b == '"' || *v.b == '\'') && v.e[-1] == *v.b)
        return Span {v.b + 1, v.e - 1};
    return v;
}

struct Parsed {
    const char* data;
    std::vector<Line> lines;
    // Section of each line: index of its header line, or -1 before the first.
    std::vector<long> sectionOf;
};

Parsed Parse(const char* data, size_t length)
{
    Parsed p {data, SplitLines(data, length), {}};
    // A UTF-8 byte-order mark left by a Linux editor is not part of the first
    // line; writes keep it where it was.
    if (!p.lines.empty() && p.lines[0].length >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        p.lines[0].start += 3;
        p.lines[0].length -= 3;
    }
    p.sectionOf.resize(p.lines.size());
    long current = -1;
    for (size_t i = 0; i < p.lines.size(); ++i) {
        Span name;
        if (SectionOf(LineSpan(data, p.lines[i]), &name))
            current = static_cast<long>(i);
        p.sectionOf[i] = current;
    }
    return p;
}

bool IsHeader(const Parsed& p, size_t i)
{
    return p.sectionOf[i] == static_cast<long>(i);
}

bool InSection(const Parsed& p, size_t i, Span section)
{
    const long h = p.sectionOf[i];
    if (h < 0 || IsHeader(p, i))
        return false;
    Span name;
    SectionOf(LineSpan(p.data, p.lines[h]), &name);
    return SameName(name, section);
}

// Index of the first key line of the section with this key, or -1.
long FindKey(const Parsed& p, Span section, Span key)
{
    for (size_t i = 0; i < p.lines.size(); ++i) {
        if (!InSection(p, i, section))
            continue;
        Span k, v;
        if (KeyOf(LineSpan(p.data, p.lines[i]), &k, &v, nullptr) && SameName(k, key))
            return static_cast<long>(i);
    }
    return -1;
}

int CopyValue(Span v, char* out, size_t size)
{
    const size_t n = v.size() < size - 1 ? v.size() : size - 1;
    std::memcpy(out, v.b, n);
    out[n] = 0;
    return static_cast<int>(n);
}

// A list of names, each terminated, the list ended by one more terminator;
// cut lists end in two terminators and return size - 2.
int CopyList(const std::string& list, char* out, size_t size)
{
    if (size < 2) {
        out[0] = 0;
        return 0;
    }
    if (list.size() + 1 <= size) {
        std::memcpy(out, list.data(), list.size());
        out[list.size()] = 0;
        if (list.empty() && size >= 2)
            out[1] = 0;
        return static_cast<int>(list.size());
    }
    std::memcpy(out, list.data(), size - 2);
    out[size - 2] = 0;
    out[size - 1] = 0;
    return static_cast<int>(size - 2);
}

int GetFromText(const char* data, size_t length, const char* section, const char* key, const char* defaultValue,
                char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    const Parsed p = Parse(data ? data : "", data ? length : 0);
    if (!section) {
        std::string list;
        for (size_t i = 0; i < p.lines.size(); ++i) {
            Span name;
            if (IsHeader(p, i) && SectionOf(LineSpan(p.data, p.lines[i]), &name)) {
                list.append(name.b, name.size());
                list.push_back(0);
            }
        }
        return CopyList(list, out, size);
    }
    const Span sec = TrimText(section);
    if (!key) {
        std::string list;
        for (size_t i = 0; i < p.lines.size(); ++i) {
            Span k, v;
            if (InSection(p, i, sec) && KeyOf(LineSpan(p.data, p.lines[i]), &k, &v, nullptr)) {
                list.append(k.b, k.size());
                list.push_back(0);
            }
        }
        return CopyList(list, out, size);
    }
    const Span k = TrimText(key);
    if (k.b != k.e) {
        const long i = FindKey(p, sec, k);
        if (i >= 0) {
            Span kk, v;
            KeyOf(LineSpan(p.data, p.lines[i]), &kk, &v, nullptr);
            return CopyValue(Unquote(v), out, size);
        }
    }
    return CopyValue(TrimText(defaultValue ? defaultValue : ""), out, size);
}

// The bytes of the new text, or false when the arguments cannot be written
// without changing the file's structure.
bool EditText(const char* data, size_t length, const char* section, const char* key, const char* value,
              std::string* result)
{
    if (!section)
        return false;
    const Span sec = TrimText(section);
    if (sec.b == sec.e || std::memchr(sec.b, ']', sec.size()) || std::memchr(sec.b, '\n', sec.size()))
        return false;
    Span k {nullptr, nullptr};
    if (key) {
        k = TrimText(key);
        if (k.b == k.e || *k.b == '[' || std::memchr(k.b, '=', k.size()) || std::memchr(k.b, '\n', k.size()) ||
            std::memchr(k.b, '\r', k.size()))
            return false;
    }
    std::string v;
    if (value) {
        // A line break in a value would start a new key or section: the value
        // ends at the first one.
        const char* b = value;
        while (*b && IsBlank(static_cast<unsigned char>(*b)) && *b != '\r')
            ++b;
        v.assign(b, std::strcspn(b, "\r\n"));
    }

    const Parsed p = Parse(data, length);
    const char* eol = "\r\n";
    for (const Line& line : p.lines)
        if (line.eol) {
            eol = line.eol == 2 ? "\r\n" : "\n";
            break;
        }

    std::vector<char> drop(p.lines.size(), 0);
    long replace = -1;        // line whose value changes
    long insertAfter = -1;    // line after which the new key goes
    bool appendSection = false;

    long firstHeader = -1;
    for (size_t i = 0; i < p.lines.size() && firstHeader < 0; ++i) {
        Span name;
        if (IsHeader(p, i) && SectionOf(LineSpan(p.data, p.lines[i]), &name) && SameName(name, sec))
            firstHeader = static_cast<long>(i);
    }

    if (!key) {
        for (size_t i = 0; i < p.lines.size(); ++i) {
            Span name;
            const long h = p.sectionOf[i];
            if (h >= 0 && SectionOf(LineSpan(p.data, p.lines[h]), &name) && SameName(name, sec))
                drop[i] = 1;
        }
    } else {
        const long found = FindKey(p, sec, k);
        if (!value) {
            if (found >= 0)
                drop[found] = 1;
        } else if (found >= 0) {
            replace = found;
        } else if (firstHeader >= 0) {
            insertAfter = firstHeader;
            for (size_t i = firstHeader + 1; i < p.lines.size() && p.sectionOf[i] == firstHeader; ++i)
                if (Trim(LineSpan(p.data, p.lines[i])).size() > 0)
                    insertAfter = static_cast<long>(i);
        } else {
            appendSection = true;
        }
    }

    result->clear();
    result->reserve(length + v.size() + sec.size() + 16);
    if (!p.lines.empty())
        result->append(p.data, p.lines[0].start);
    for (size_t i = 0; i < p.lines.size(); ++i) {
        const Line& line = p.lines[i];
        if (drop[i])
            continue;
        if (static_cast<long>(i) == replace) {
            Span kk, vv;
            const char* equals = nullptr;
            KeyOf(LineSpan(p.data, line), &kk, &vv, &equals);
            result->append(p.data + line.start, static_cast<size_t>(equals + 1 - (p.data + line.start)));
            result->append(v);
            result->append(p.data + line.start + line.length, line.eol);
            continue;
        }
        result->append(p.data + line.start, line.length + line.eol);
        if (static_cast<long>(i) == insertAfter) {
            if (!line.eol)
                result->append(eol);
            result->append(k.b, k.size());
            result->push_back('=');
            result->append(v);
            result->append(eol);
        }
    }
    if (appendSection) {
        if (!p.lines.empty() && p.lines.back().eol == 0)
            result->append(eol);
        result->push_back('[');
        result->append(sec.b, sec.size());
        result->push_back(']');
        result->append(eol);
        result->append(k.b, k.size());
        result->push_back('=');
        result->append(v);
        result->append(eol);
    }
    return true;
}

// 1 read, 0 missing, -1 unreadable or too large.
int ReadFile(const char* hostPath, std::string* data)
{
    data->clear();
    const int fd = open(hostPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxIniBytes) {
        close(fd);
        return -1;
    }
    // The size the stat gave, in one read and no read of the end: a file
    // written meanwhile fails the cache's second stat and is read anew.
    const size_t expected = static_cast<size_t>(st.st_size);
    data->resize(expected);
    size_t got = 0;
    while (got < expected) {
        const ssize_t n = read(fd, data->data() + got, expected - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return -1;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    data->resize(got);
    close(fd);
    return 1;
}

// The files read so far, by host path, with what their stat said then.
struct IniCopy {
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec changed;   // status change: any write or replace moves it
    struct timespec modified;
    std::string data;
};

struct IniCache {
    std::mutex lock;
    std::unordered_map<std::string, IniCopy> files;
};

IniCache& Cache()
{
    static IniCache cache;
    return cache;
}

constexpr size_t kMaxCachedIniFiles = 64;

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// ReadFile through the cache: 1 read (from the copy or the disk), 0
// missing, -1 unreadable or too large.
int ReadFileKept(const char* hostPath, std::string* data)
{
    struct stat st {};
    if (stat(hostPath, &st) != 0 || !S_ISREG(st.st_mode))
        return ReadFile(hostPath, data);
    IniCache& cache = Cache();
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        const auto it = cache.files.find(hostPath);
        if (it != cache.files.end() && it->second.device == st.st_dev && it->second.inode == st.st_ino &&
            it->second.size == st.st_size && SameTime(it->second.changed, st.st_ctim) &&
            SameTime(it->second.modified, st.st_mtim)) {
            *data = it->second.data;
            return 1;
        }
    }
    const int read = ReadFile(hostPath, data);
    // Kept only when the stat taken before the read still describes what
    // was read: a file written meanwhile is read anew next time.
    struct stat after {};
    // File times come from a coarse clock: a file changed in the last
    // moments may change again within the same tick unseen, so it is read
    // anew until it has settled.
    struct timespec now {};
    const bool settled = clock_gettime(CLOCK_REALTIME, &now) == 0 && now.tv_sec - st.st_ctim.tv_sec > 2 &&
                         now.tv_sec - st.st_mtim.tv_sec > 2;
    if (read > 0 && settled && stat(hostPath, &after) == 0 && after.st_ino == st.st_ino && after.st_dev == st.st_dev &&
        after.st_size == st.st_size && static_cast<size_t>(st.st_size) == data->size() &&
        SameTime(after.st_ctim, st.st_ctim) && SameTime(after.st_mtim, st.st_mtim)) {
        std::lock_guard<std::mutex> hold(cache.lock);
        if (cache.files.size() >= kMaxCachedIniFiles)
            cache.files.clear();
        cache.files[hostPath] = IniCopy{st.st_dev, st.st_ino, st.st_size, st.st_ctim, st.st_mtim, *data};
    }
    return read;
}

// Our own write leaves the text it wrote as the file's copy: the next read
// needs no read of it, settled or not.
void KeepWritten(const char* hostPath, const std::string& data)
{
    struct stat st {};
    if (stat(hostPath, &st) != 0 || static_cast<size_t>(st.st_size) != data.size())
        return;
    IniCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    if (cache.files.size() >= kMaxCachedIniFiles)
        cache.files.clear();
    cache.files[hostPath] = IniCopy{st.st_dev, st.st_ino, st.st_size, st.st_ctim, st.st_mtim, data};
}

void ForgetFile(const char* hostPath)
{
    IniCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.files.erase(hostPath);
}

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReplaceFile(const char* hostPath, const std::string& data)
{
    // Through a symbolic link the file it names is replaced, not the link.
    std::string target = hostPath;
    struct stat lst {};
    if (lstat(hostPath, &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char* real = realpath(hostPath, nullptr);
        if (!real)
            return false;
        target = real;
        std::free(real);
    }
    std::string temp = target + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    struct stat st {};
    mode_t mode;
    if (stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    const bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, data) && fsync(fd) == 0;
    if (close(fd) != 0 || !ok || rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

bool HostPathOf(const char* fileName, char* host)
{
    return fileName && *fileName && Plat_PathToHost(fileName, host, kPlatMaxHostPath);
}
} // namespace

int Plat_IniTextGetString(const char* data, size_t length, const char* section, const char* key,
                          const char* defaultValue, char* out, size_t size)
{
    return GetFromText(data, length, section, key, defaultValue, out, size);
}

int64_t Plat_IniTextWrite(const char* data, size_t length, const char* section, const char* key, const char* value,
                          char* out, size_t size)
{
    std::string result;
    if (!EditText(data ? data : "", data ? length : 0, section, key, value, &result))
        return -1;
    if (out && size >= result.size())
        std::memcpy(out, result.data(), result.size());
    return static_cast<int64_t>(result.size());
}

int Plat_IniGetString(const char* section, const char* key, const char* defaultValue, char* out, size_t size,
                      const char* fileName)
{
    std::string data;
    char host[kPlatMaxHostPath];
    if (!HostPathOf(fileName, host) || ReadFileKept(host, &data) <= 0)
        data.clear();
    return GetFromText(data.data(), data.size(), section, key, defaultValue, out, size);
}

int Plat_IniGetInt(const char* section, const char* key, int defaultValue, const char* fileName)
{
    char value[64];
    if (!key || Plat_IniGetString(section, key, "", value, sizeof value, fileName) == 0)
        return defaultValue;
    const char* p = value;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return defaultValue;
    long long n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > static_cast<long long>(INT_MAX) + 1)
            n = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        n = -n;
    if (n > INT_MAX)
        n = INT_MAX;
    if (n < INT_MIN)
        n = INT_MIN;
    return static_cast<int>(n);
}

int Plat_IniWriteString(const char* section, const char* key, const char* value, const char* fileName)
{
    char host[kPlatMaxHostPath];
    if (!HostPathOf(fileName, host))
        return 0;
    std::string data;
    const int read = ReadFile(host, &data);
    if (read < 0)
        return 0;
    std::string result;
    if (!EditText(data.data(), data.size(), section, key, value, &result))
        return 0;
    if (read > 0 ? result == data : result.empty())
        return 1;
    ForgetFile(host);
    if (!ReplaceFile(host, result))
        return 0;
    KeepWritten(host, result);
    return 1;
}
