// Reading a 50 MB tree of files from one collection file against reading the
// same files from a disk folder, in the same run: through the VFS's disk
// kind, and with plain open/read/close of the host files. Each iteration
// reads the tree all three ways, so the times of one iteration form matched
// sets. The counters are medians over the iterations of the collection's
// time divided by the peer's: "vs_disk" against the disk kind, "vs_read"
// against plain read() (below 1: the collection is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Vfs/Vfs.h"
#include "datakit/Collection.h"

namespace {

constexpr int kFolders = 5;
constexpr int kFilesPerFolder = 20;
constexpr size_t kFileSize = 512 * 1024;  // 100 files: 50 MB

struct Fixture {
    std::string dir;
    std::vector<std::string> names;
    std::vector<std::string> hostNames;  // the same files in the folder, host paths

    Fixture()
    {
        char tmpl[] = "/tmp/zv_bench_vfs_XXXXXX";
        dir = mkdtemp(tmpl);
        std::vector<DatakitEntry> entries;
        for (int d = 0; d < kFolders; ++d) {
            for (int f = 0; f < kFilesPerFolder; ++f) {
                std::string name = "Folder" + std::to_string(d) + "\\file" + std::to_string(f) + ".dat";
                std::vector<uint8_t> data(kFileSize);
                for (size_t i = 0; i < data.size(); ++i)
                    data[i] = static_cast<uint8_t>(i * 31 + f + d);
                entries.push_back(Datakit_File(name, std::move(data)));
                names.push_back(name);
                hostNames.push_back(dir + "/tree/Folder" + std::to_string(d) + "/file" + std::to_string(f) + ".dat");
            }
        }
        Datakit_WriteFolder(dir + "/tree", entries);
        std::vector<uint8_t> bytes;
        Datakit_BuildCollection(entries, nullptr, 0, bytes);
        Datakit_WriteFile(dir + "/tree.col", bytes);
        std::filesystem::current_path(dir);
    }
    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

int64_t ReadTree(veVFile* fs, std::vector<uint8_t>& buffer)
{
    int64_t total = 0;
    for (const std::string& name : Data().names) {
        veVFile* f = veVfs_OpenFile(name.c_str(), fs, veVfsFlag_ReadOnly);
        uint32_t size = 0;
        if (!f || !veVfs_Size(f, &size) || size > buffer.size() || !veVfs_Read(f, size, buffer.data()))
            std::abort();
        total += size;
        veVfs_Close(f);
    }
    return total;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same files with the host's own calls: open, read until the end, close.
int64_t ReadTreePlain(std::vector<uint8_t>& buffer)
{
    int64_t total = 0;
    for (const std::string& host : Data().hostNames) {
        const int fd = open(host.c_str(), O_RDONLY);
        if (fd < 0)
            std::abort();
        for (;;) {
            const ssize_t n = read(fd, buffer.data(), buffer.size());
            if (n < 0)
                std::abort();
            if (n == 0)
                break;
            total += n;
        }
        close(fd);
    }
    return total;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

void BM_ReadTreeCollectionAgainstDisk(benchmark::State& state)
{
    Data();
    std::vector<uint8_t> buffer(kFileSize);
    veVFile* root = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "tree", nullptr, 9);
    veVFile* col = veVfs_OpenSystem(nullptr, veVfsKind_Collection, "tree.col", nullptr, 9);
    if (!root || !col) {
        state.SkipWithError("tree not opened");
        return;
    }
    std::vector<double> vsDisk, vsRead;
    double collectionSeconds = 0;
    int64_t bytes = 0;
    int turn = 0;
    for (auto _ : state) {
        // Each way goes first in turn: the one after finds the page cache
        // in the same state, but not the processor's caches.
        double times[3] = {};
        for (int k = 0; k < 3; ++k) {
            const int way = (turn + k) % 3;
            auto start = std::chrono::steady_clock::now();
            const int64_t read = way == 0 ? ReadTree(col, buffer) : way == 1 ? ReadTree(root, buffer) : ReadTreePlain(buffer);
            times[way] = Seconds(start);
            if (way == 0)
                bytes += read;
        }
        turn = (turn + 1) % 3;
        collectionSeconds += times[0];
        if (times[1] > 0 && times[2] > 0) {
            vsDisk.push_back(times[0] / times[1]);
            vsRead.push_back(times[0] / times[2]);
        }
    }
    veVfs_Close(col);
    veVfs_Close(root);
    state.SetBytesProcessed(bytes);
    state.counters["collection_ms"] = collectionSeconds / static_cast<double>(state.iterations()) * 1e3;
    state.counters["vs_disk"] = Median(vsDisk);
    state.counters["vs_read"] = Median(vsRead);
}

BENCHMARK(BM_ReadTreeCollectionAgainstDisk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
