// System services on Linux: names, memory, processor and operating-system
// data for the report, message boxes, and starting programs. Showing a box
// and starting a program go through the backend (SystemSdl.cpp,
// SystemHeadless.cpp): headless records programs instead of starting them.
#include <pwd.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Encoding.h"
#include "Platform/Files.h"
#include "Platform/PlatformBackend.h"
#include "Platform/PlatformInternal.h"
#include "Platform/System.h"

// Answers questions about the user, the machine and its memory from libc, /proc, /sys and CPUID,
// and passes message boxes and program starts to the current backend. Starts converge: the public
// openers build UTF-8 arguments and hand them to Spawn, whose backend call ends either in
// PlatSystem_Spawn, which launches a child, or in PlatSystem_Record, which only notes the line.
// Recorded lines and their show modes live in two parallel lists that the Plat_GetStartedProgram
// calls read back; child process ids wait in a third until a later start reaps them.
extern char** environ;

namespace {
// Headless starts past this count still report success but leave no record, which bounds both
// lists.
constexpr size_t kMaxRecords = 256;
// Bytes without the terminator, measured before the conversion to UTF-8, so the converted text may
// be longer.
constexpr size_t kMaxArgument = 4096;

std::vector<std::string> g_started;
// Grows and is emptied together with g_started, so one index names the same request in both.
std::vector<int> g_startedShow;
// Children not yet waited for; without the waitpid in Reap each finished one would stay a zombie.
std::vector<pid_t> g_children;

// Value of "key : value" lines (/proc/cpuinfo) or "key: value kB" lines
// (/proc/meminfo) in a text: the text after the first colon, trimmed.
bool FieldIn(const std::string& text, const char* key, std::string* value)
{
    const size_t keyLength = std::strlen(key);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const char* line = text.c_str() + at;
        const size_t length = end - at;
        at = end + 1;
        // This is only a prefix match at the line's start; the colon test below settles whether
        // the whole key matched.
        if (length < keyLength || std::strncmp(line, key, keyLength) != 0)
            continue;
        size_t p = keyLength;
        while (p < length && (line[p] == ' ' || line[p] == '\t'))
            ++p;
        // Rejects longer keys: looking for "model" in "model name : X" stops here at the "n".
        if (p >= length || line[p] != ':')
            continue;
        ++p;
        while (p < length && (line[p] == ' ' || line[p] == '\t'))
            ++p;
        std::string v(line + p, length - p);
        while (!v.empty() && (v.back() == '\r' || v.back() == ' '))
            v.pop_back();
        *value = v;
        return true;
    }
    return false;
}

bool FindField(const char* path, const char* key, std::string* value)
{
    std::string text;
    return PlatSys_ReadText(path, &text) && FieldIn(text, key, value);
}

// ok tells a missing line from a real 0, such as SwapTotal on a machine without swap.
uint64_t MemInfoBytes(const std::string& meminfo, const char* key, bool* ok)
{
    std::string v;
    if (!FieldIn(meminfo, key, &v)) {
        *ok = false;
        return 0;
    }
    *ok = true;
    // strtoull stops at the blank before "kB": "16384 kB" gives 16384 * 1024 = 16777216 bytes.
    return std::strtoull(v.c_str(), nullptr, 10) * 1024ULL;
}

void Reap()
{
    for (size_t i = 0; i < g_children.size();) {
        int status = 0;
        // WNOHANG returns 0 while the child still runs; its process id (finished) or -1 (nothing
        // to wait for) both drop the entry.
        if (waitpid(g_children[i], &status, WNOHANG) != 0) {
            // The last entry fills the gap, so i stays put and the moved entry is examined next.
            g_children[i] = g_children.back();
            g_children.pop_back();
        } else {
            ++i;
        }
    }
}

} // namespace

// Reads to the end instead of asking for the size first, because files under /proc report a size
// of 0. False only when the file cannot be opened; a read error ends the text early and still
// returns true.
bool PlatSys_ReadText(const char* path, std::string* text)
{
    constexpr size_t kMaxKernelText = 1 << 20;
    text->clear();
    // Close-on-exec keeps the descriptor out of programs started meanwhile.
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[16384];
    while (text->size() < kMaxKernelText) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// An empty first line counts as a failure, so callers need no second test for missing text.
bool PlatSys_ReadFirstLine(const char* path, std::string* line)
{
    if (!PlatSys_ReadText(path, line))
        return false;
    // Without a newline find gives npos, the largest size_t, and min then keeps the whole text.
    line->resize(std::min(line->find('\n'), line->size()));
    while (!line->empty() && (line->back() == '\r' || line->back() == ' '))
        line->pop_back();
    return !line->empty();
}

void PlatSystem_Record(const std::vector<std::string>& args, int show)
{
    if (g_started.size() >= kMaxRecords)
        return;
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i)
            line += ' ';
        line += args[i];
    }
    g_started.push_back(line);
    g_startedShow.push_back(show);
}

// Returns once the child is launched, without waiting for it; its end is collected by the Reap of
// some later start.
int PlatSystem_Spawn(const std::vector<std::string>& args, int show)
{
    Reap();
    std::vector<char*> argv;
    // The pointers borrow from args, which outlives the spawn call; posix_spawnp takes char* but
    // does not change the strings.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return 0;
    bool ready = true;
    // For the hidden mode the child opens the null device as descriptors 0, 1 and 2, reading on
    // the first and writing on the others; this process keeps its own. The first failure stops the
    // loop and cancels the start.
    if (show == kPlatShowHide)
        for (int fd = 0; fd <= 2 && ready; ++fd)
            ready = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
    pid_t pid = 0;
    // Returns an error number rather than setting errno, so 0 is success. The child gets this
    // process's environment through environ.
    const bool started = ready && posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return 0;
    g_children.push_back(pid);
    return 1;
}

namespace {
// Runs or (headless) records an argument vector already in UTF-8.
int Spawn(const std::vector<std::string>& args, int show = kPlatShowNormal)
{
    // The openers call this directly, so the check on the program name is repeated here for them.
    if (args.empty() || args[0].empty())
        return 0;
    return PlatCore_Ops().system->startProgram(args, show);
}

#if defined(__i386__) || defined(__x86_64__)
// Relies on the caller having zeroed out: a leaf the processor lacks leaves its fields at 0 or
// empty, which Plat_GetCpuInfo takes as unknown.
void CpuidInfo(PlatCpuInfo* out)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d))
        return;
    // Leaf 0 spells the vendor in the order EBX, EDX, ECX: "Genu", "ineI", "ntel".
    std::memcpy(out->vendor + 0, &b, 4);
    std::memcpy(out->vendor + 4, &d, 4);
    std::memcpy(out->vendor + 8, &c, 4);
    out->vendor[12] = 0;
    if (a >= 1 && __get_cpuid(1, &a, &b, &c, &d)) {
        const uint32_t baseFamily = (a >> 8) & 0xF;
        const uint32_t baseModel = (a >> 4) & 0xF;
        out->stepping = a & 0xF;
        // The extended family counts only when the base family is 15. For EAX 0x00A20F10 that is
        // 15 + 10 = 25.
        out->family = baseFamily == 0xF ? baseFamily + ((a >> 20) & 0xFF) : baseFamily;
        // The extended model forms the high four bits, for families 6 and 15 only. EAX 0x000906EA
        // has base model 0xE and extended model 9, giving 0x9E = 158.
        out->model = (baseFamily == 0x6 || baseFamily == 0xF) ? baseModel + (((a >> 16) & 0xF) << 4) : baseModel;
        out->featuresEdx = d;
        out->featuresEcx = c;
    }
    unsigned top = 0;
    // Leaf 0x80000000 returns the highest extended leaf. If it is not supported top stays 0, and
    // both the feature and the brand steps are skipped.
    if (__get_cpuid(0x80000000u, &top, &b, &c, &d) && top >= 0x80000001u) {
        unsigned a1 = 0, b1 = 0, c1 = 0, d1 = 0;
        if (__get_cpuid(0x80000001u, &a1, &b1, &c1, &d1))
            out->extFeaturesEdx = d1;
    }
    if (top >= 0x80000004u) {
        unsigned regs[12];
        for (unsigned i = 0; i < 3; ++i)
            __get_cpuid(0x80000002u + i, &regs[i * 4], &regs[i * 4 + 1], &regs[i * 4 + 2], &regs[i * 4 + 3]);
        // Three leaves of four 4-byte registers, already in text order, make the 48 bytes; the
        // 49th ends the string.
        std::memcpy(out->brand, regs, 48);
        out->brand[48] = 0;
        // The brand text is padded with leading blanks on many processors.
        const char* p = out->brand;
        while (*p == ' ')
            ++p;
        // Source and target overlap, hence memmove; the + 1 carries the terminator along.
        std::memmove(out->brand, p, std::strlen(p) + 1);
    }
}
#endif
} // namespace

void PlatSystem_ResetRecords(void)
{
    g_started.clear();
    g_startedShow.clear();
}

int Plat_GetUserName(char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    out[0] = 0;
    const char* name = nullptr;
    if (const passwd* pw = getpwuid(getuid()))
        name = pw->pw_name;
    // An account missing from the user database, as can happen in a container, falls back to the
    // environment.
    if (!name || !*name)
        name = std::getenv("USER");
    if (!name || !*name)
        return 0;
    return Plat_Utf8ToCp1252(name, out, size);
}

int Plat_GetComputerName(char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    out[0] = 0;
    // Zero filled and offered one byte short, so the name is terminated even if gethostname cuts
    // it.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !host[0])
        return 0;
    return Plat_Utf8ToCp1252(host, out, size);
}

void Plat_GetMemoryStatus(PlatMemoryStatus* out)
{
    if (!out)
        return;
    *out = PlatMemoryStatus {};
    bool ok = false, okAvail = false, okSwap = false, okSwapFree = false;
    // One reading of the file for all four figures.
    std::string meminfo;
    PlatSys_ReadText("/proc/meminfo", &meminfo);
    uint64_t total = MemInfoBytes(meminfo, "MemTotal", &ok);
    uint64_t avail = MemInfoBytes(meminfo, "MemAvailable", &okAvail);
    const uint64_t swapTotal = MemInfoBytes(meminfo, "SwapTotal", &okSwap);
    const uint64_t swapFree = MemInfoBytes(meminfo, "SwapFree", &okSwapFree);
    struct sysinfo si {};
    const bool haveSysinfo = sysinfo(&si) == 0;
    // sysinfo counts in units of mem_unit bytes, so each figure is widened to 64 bits before the
    // multiplication.
    if ((!ok || total == 0) && haveSysinfo)
        total = static_cast<uint64_t>(si.totalram) * si.mem_unit;
    if (!okAvail && haveSysinfo)
        avail = static_cast<uint64_t>(si.freeram + si.bufferram) * si.mem_unit;
    // Keeps total - avail below from wrapping around in unsigned arithmetic.
    if (avail > total)
        avail = total;
    out->totalPhys = total;
    out->availPhys = avail;
    // As in MEMORYSTATUS, the page file figures include physical memory: 8 GB of memory and 2 GB
    // of swap give 10 GB.
    out->totalPageFile = total + swapTotal;
    out->availPageFile = avail + (swapFree < swapTotal ? swapFree : swapTotal);
    // With 8 GB in total and 2 GB available the load is 6 * 100 / 8 = 75; a total of 0 gives 0
    // instead of a division by zero.
    out->memoryLoad = total ? static_cast<uint32_t>((total - avail) * 100 / total) : 0;

    // The process's own address space in place of the 2 GB of the 32-bit
    // original: its limit (or the 47-bit user space) less what it maps.
    uint64_t totalVirtual = 1ULL << 47;
    rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        totalVirtual = limit.rlim_cur;
    uint64_t used = 0;
    std::string v;
    if (FindField("/proc/self/status", "VmSize", &v))
        used = std::strtoull(v.c_str(), nullptr, 10) * 1024ULL;
    out->totalVirtual = totalVirtual;
    out->availVirtual = used < totalVirtual ? totalVirtual - used : 0;
}

void Plat_GetCpuInfo(PlatCpuInfo* out)
{
    if (!out)
        return;
    *out = PlatCpuInfo {};
#if defined(__i386__) || defined(__x86_64__)
    CpuidInfo(out);
#endif
    // /proc/cpuinfo holds a block per processor: it is read once, and only
    // when a field is still wanted.
    std::string cpuinfo;
    bool cpuinfoRead = false;
    auto cpuField = [&](const char* key, std::string* value) {
        if (!cpuinfoRead) {
            // Set before the read, so a file that cannot be read is not tried again for each
            // field.
            cpuinfoRead = true;
            PlatSys_ReadText("/proc/cpuinfo", &cpuinfo);
        }
        return FieldIn(cpuinfo, key, value);
    };
    std::string v;
    if (!out->vendor[0] && cpuField("vendor_id", &v))
        PlatText_Copy(out->vendor, sizeof out->vendor, v.c_str());
    if (!out->brand[0] && cpuField("model name", &v))
        PlatText_Copy(out->brand, sizeof out->brand, v.c_str());
    std::string maxKhz;
    // The kernel gives kHz: "3600000" becomes 3600 MHz. This maximum is preferred to the momentary
    // clock in /proc/cpuinfo.
    if (PlatSys_ReadFirstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", &maxKhz))
        out->mhz = static_cast<uint32_t>(std::strtoul(maxKhz.c_str(), nullptr, 10) / 1000);
    // Adding 0.5 rounds to the nearest MHz: 2899.998 becomes 2900.
    if (!out->mhz && cpuField("cpu MHz", &v))
        out->mhz = static_cast<uint32_t>(std::strtod(v.c_str(), nullptr) + 0.5);
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    out->processorCount = count > 0 ? static_cast<uint32_t>(count) : 1;
    const long page = sysconf(_SC_PAGESIZE);
    out->pageSize = page > 0 ? static_cast<uint32_t>(page) : 4096;
    utsname u {};
    if (uname(&u) == 0)
        PlatText_Copy(out->architecture, sizeof out->architecture, u.machine);
}

int Plat_GetOsVersion(char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    out[0] = 0;
    utsname u {};
    if (uname(&u) != 0)
        return 0;
    // Linux limits each utsname field to 65 bytes with its terminator, so three fields and two
    // blanks fit.
    char text[3 * 65 + 3];
    std::snprintf(text, sizeof text, "%s %s %s", u.sysname, u.release, u.machine);
    return Plat_Utf8ToCp1252(text, out, size);
}

int Plat_MessageBox(PlatWindow owner, const char* text, const char* title, uint32_t flags)
{
    const std::string textUtf8 = PlatText_ToUtf8(text);
    const std::string titleUtf8 = PlatText_ToUtf8(title);
    // A backend answers 0 when it showed no box; all real answers are nonzero. The text then goes
    // to standard error and the affirmative answer is taken, also for OK/Cancel.
    if (const int answer = PlatCore_Ops().system->messageBox(owner, textUtf8.c_str(), titleUtf8.c_str(), flags))
        return answer;
    std::fprintf(stderr, "%s: %s\n", titleUtf8.c_str(), textUtf8.c_str());
    std::fflush(stderr);
    return (flags & PLAT_MB_TYPEMASK) == PLAT_MB_YESNO ? PLAT_IDYES : PLAT_IDOK;
}

int Plat_StartProgram(const char* const* argv)
{
    return Plat_StartProgramShown(argv, kPlatShowNormal);
}

int Plat_StartProgramShown(const char* const* argv, int show)
{
    if (!argv || !argv[0] || !argv[0][0])
        return 0;
    std::vector<std::string> args;
    for (size_t i = 0; argv[i]; ++i) {
        // One overlong argument refuses the whole start; nothing is cut, as a shortened path could
        // name something else.
        if (std::strlen(argv[i]) > kMaxArgument)
            return 0;
        args.push_back(PlatText_ToUtf8(argv[i]));
    }
    return Spawn(args, show);
}

int Plat_FindWindowTitle(const char* title)
{
    // Only the program's own window is in sight.
    const PlatWindow own = Plat_MainWindow();
    return title && own && std::strcmp(Plat_WindowGetTitle(own), title) == 0 ? 1 : 0;
}

int Plat_ShowFile(const char* systemPath)
{
    if (!systemPath || !*systemPath)
        return 0;
    char host[kPlatMaxHostPath];
    if (!Plat_PathToHost(systemPath, host, sizeof host))
        return 0;
    // A name that begins with "-" would be read as an option of xdg-open.
    std::string path = host;
    if (path[0] == '-')
        path = "./" + path;
    return Spawn({"xdg-open", path});
}

int Plat_OpenUrl(const char* url)
{
    // A leading "-" would reach xdg-open as an option; unlike a file path, an address cannot be
    // prefixed with "./", so it is refused.
    if (!url || !*url || url[0] == '-' || std::strlen(url) > kMaxArgument)
        return 0;
    return Spawn({"xdg-open", PlatText_ToUtf8(url)});
}

int Plat_GetStartedProgram(int index, char* out, size_t size)
{
    if (index < 0 || static_cast<size_t>(index) >= g_started.size())
        return 0;
    PlatText_Copy(out, size, g_started[index].c_str());
    return 1;
}

int Plat_GetStartedProgramShow(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= g_startedShow.size())
        return -1;
    return g_startedShow[static_cast<size_t>(index)];
}
