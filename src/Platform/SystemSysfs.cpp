// What the kernel tells of the machine under /sys for the system report:
// the processor topology and the graphics adapter. Every reader takes the
// folder that stands for /sys, so that a test hands it a tree of its own.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Encoding.h"
#include "Platform/PlatformInternal.h"
#include "Platform/System.h"

namespace {
// The kernel numbers at most this many processors in a list we read; a
// longer list is a broken file, not a machine.
constexpr long kMaxCpus = 8192;
// Bounds the cache folders tried per processor; the scan normally ends earlier, at the first
// missing index.
constexpr int kMaxCacheIndexes = 16;
constexpr int kMaxCards = 8;
constexpr int kMaxCacheLevel = 3;

bool ReadFirstLine(const std::string& path, std::string* line)
{
    return PlatSys_ReadFirstLine(path.c_str(), line);
}

// On failure value keeps what the caller put there.
bool ReadNumber(const std::string& path, long* value)
{
    std::string line;
    if (!ReadFirstLine(path, &line))
        return false;
    char* end = nullptr;
    // Base 0 accepts both the hexadecimal "0x10de" of PCI files and the plain decimal of topology
    // files.
    const long v = std::strtol(line.c_str(), &end, 0);
    if (end == line.c_str())
        return false;
    *value = v;
    return true;
}

// A kernel list such as "0-3,8,10-11"; false on anything else.
bool ParseCpuList(const std::string& text, std::vector<long>* out)
{
    const char* p = text.c_str();
    // Each pass takes one number or range and the comma after it: "0-3,8" adds 0, 1, 2, 3 and then
    // 8.
    while (*p) {
        char* end = nullptr;
        const long first = std::strtol(p, &end, 10);
        if (end == p || first < 0)
            return false;
        long last = first;
        p = end;
        if (*p == '-') {
            last = std::strtol(p + 1, &end, 10);
            if (end == p + 1 || last < first)
                return false;
            p = end;
        }
        // Checked before the range is expanded, so a huge upper bound cannot fill memory; strtol
        // yields LONG_MAX on overflow, which is refused here too.
        if (last >= kMaxCpus)
            return false;
        for (long cpu = first; cpu <= last; ++cpu)
            out->push_back(cpu);
        if (*p == ',')
            ++p;
        else if (*p)
            return false;
    }
    return !out->empty();
}

// Needs at least one digit after the prefix and nothing else: "node0" passes, "node" and "node0x"
// do not.
bool IsNumberedEntry(const char* name, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (std::strncmp(name, prefix, n) != 0 || !name[n])
        return false;
    for (const char* p = name + n; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// The PCI vendors whose adapters a player meets; others show their number.
const char* VendorName(long vendor)
{
    switch (vendor) {
    case 0x10DE: return "NVIDIA";
    case 0x1002: return "AMD";
    case 0x8086: return "Intel";
    case 0x1AF4: return "Red Hat (virtio)";
    case 0x15AD: return "VMware";
    case 0x1234: return "QEMU";
    case 0x80EE: return "VirtualBox";
    case 0x1A03: return "ASPEED";
    case 0x102B: return "Matrox";
    default: return nullptr;
    }
}

void CopyText(char* out, size_t size, const std::string& utf8)
{
    Plat_Utf8ToCp1252(utf8.c_str(), out, size);
}
} // namespace

// Reads the online processors first, since their list decides which cpu folders are visited;
// without it nothing is known and the result is 0. Sets then remove what several processors report
// in common, and their sizes become the counts. Missing details after that leave their own counts
// at 0 and still return 1.
int Plat_ReadCpuTopology(const char* sysRoot, PlatCpuTopology* out)
{
    if (!sysRoot || !out)
        return 0;
    *out = PlatCpuTopology {};
    const std::string cpuDir = std::string(sysRoot) + "/devices/system/cpu";
    std::string online;
    std::vector<long> cpus;
    if (!ReadFirstLine(cpuDir + "/online", &online) || !ParseCpuList(online, &cpus))
        return 0;
    std::set<long> packages;
    std::set<std::pair<long, long>> cores;
    std::set<std::string> caches[kMaxCacheLevel];
    bool topologyWhole = true;
    bool cachesSeen = false;
    for (long cpu : cpus) {
        const std::string dir = cpuDir + "/cpu" + std::to_string(cpu);
        long package = 0, core = 0;
        if (ReadNumber(dir + "/topology/physical_package_id", &package) &&
            ReadNumber(dir + "/topology/core_id", &core)) {
            packages.insert(package);
            // Core numbers repeat from one package to the next, so a core is identified by the
            // pair.
            cores.insert({package, core});
        } else {
            // One processor without topology data makes sockets and cores unknown for the whole
            // machine, because a partial count would look like a real one.
            topologyWhole = false;
        }
        // A cache shared by several processors appears under each of them:
        // it counts once, by its level, its kind and the processors sharing it.
        for (int index = 0; index < kMaxCacheIndexes; ++index) {
            const std::string cache = dir + "/cache/index" + std::to_string(index);
            long level = 0;
            std::string type, shared;
            // Indexes run without gaps, so the first one without a level ends the list for this
            // processor.
            if (!ReadNumber(cache + "/level", &level))
                break;
            // A level beyond 3 has no slot in caches, and without the sharing list a cache could
            // not be told from its twins.
            if (level < 1 || level > kMaxCacheLevel || !ReadFirstLine(cache + "/shared_cpu_list", &shared))
                continue;
            ReadFirstLine(cache + "/type", &type);
            // On four cores with two threads each, the first level gives keys such as "Data|0,4"
            // and "Instruction|0,4", in all 8 entries, although 16 folders were read.
            caches[level - 1].insert(type + "|" + shared);
            cachesSeen = true;
        }
    }
    out->logical = static_cast<int>(cpus.size());
    if (topologyWhole) {
        out->sockets = static_cast<int>(packages.size());
        out->cores = static_cast<int>(cores.size());
    }
    if (cachesSeen)
        for (int level = 0; level < kMaxCacheLevel; ++level)
            out->caches[level] = static_cast<int>(caches[level].size());
    out->cachesKnown = cachesSeen ? 1 : 0;
    // The folder also holds entries that are no nodes, hence the name test. If it is absent,
    // numaNodes stays 0 for unknown.
    if (DIR* nodes = opendir((std::string(sysRoot) + "/devices/system/node").c_str())) {
        int count = 0;
        while (const dirent* e = readdir(nodes))
            if (IsNumberedEntry(e->d_name, "node"))
                ++count;
        closedir(nodes);
        out->numaNodes = count;
    }
    return 1;
}

int Plat_GetCpuTopology(PlatCpuTopology* out)
{
    return Plat_ReadCpuTopology("/sys", out);
}

// Takes the lowest-numbered card whose uevent names a driver and fills everything from that one;
// later cards are not looked at. Only the driver is required, and any other detail that is missing
// leaves its field empty or 0.
int Plat_ReadVideoAdapter(const char* sysRoot, PlatVideoAdapter* out)
{
    if (!sysRoot || !out)
        return 0;
    *out = PlatVideoAdapter {};
    for (int card = 0; card < kMaxCards; ++card) {
        const std::string device = std::string(sysRoot) + "/class/drm/card" + std::to_string(card) + "/device";
        std::string driver, pci;
        if (FILE* f = std::fopen((device + "/uevent").c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f)) {
                std::string l(line);
                while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
                    l.pop_back();
                // rfind with position 0 tests only the start of the line. Both prefixes are 7
                // characters long, hence the substr(7).
                if (l.rfind("DRIVER=", 0) == 0)
                    driver = l.substr(7);
                else if (l.rfind("PCI_ID=", 0) == 0)
                    pci = l.substr(7);
            }
            std::fclose(f);
        }
        // Covers both a card number that does not exist and a device without a driver; gaps in the
        // numbering are passed over.
        if (driver.empty())
            continue;
        long vendor = 0;
        const char* vendorName = ReadNumber(device + "/vendor", &vendor) ? VendorName(vendor) : nullptr;
        // An unlisted vendor leaves the provider empty; its number still shows in chip when the
        // kernel gave a PCI_ID.
        CopyText(out->provider, sizeof out->provider, vendorName ? vendorName : "");
        CopyText(out->driver, sizeof out->driver, driver);
        if (!pci.empty())
            CopyText(out->chip, sizeof out->chip, "PCI " + pci);
        std::string version;
        // Many drivers have no version file, and driverVersion then stays empty.
        if (ReadFirstLine(std::string(sysRoot) + "/module/" + driver + "/version", &version))
            CopyText(out->driverVersion, sizeof out->driverVersion, version);
        // Only some drivers tell their memory (amdgpu does); the others leave
        // the size unknown rather than guessed from an aperture.
        long long bytes = 0;
        std::string vram;
        if (ReadFirstLine(device + "/mem_info_vram_total", &vram))
            bytes = std::strtoll(vram.c_str(), nullptr, 10);
        // An absent, unreadable or negative figure becomes 0, the mark for unknown.
        out->memoryBytes = bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
        return 1;
    }
    return 0;
}

int Plat_GetVideoAdapter(PlatVideoAdapter* out)
{
    return Plat_ReadVideoAdapter("/sys", out);
}
