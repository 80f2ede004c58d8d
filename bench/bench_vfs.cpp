// Reading a 50 MB tree of files from one collection file against reading the
// same files from a disk folder, in the same run. The collection's ratio to
// the disk baseline is printed as the counter "vs_disk" (below 1: faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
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
    double diskSeconds = 0;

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

void BM_ReadTreeFromDisk(benchmark::State& state)
{
    Fixture& data = Data();
    std::vector<uint8_t> buffer(kFileSize);
    veVFile* root = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "tree", nullptr, 9);
    int64_t bytes = 0;
    double seconds = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bytes += ReadTree(root, buffer);
        seconds += Seconds(start);
        ++runs;
    }
    veVfs_Close(root);
    data.diskSeconds = seconds / static_cast<double>(runs);
    state.SetBytesProcessed(bytes);
}

void BM_ReadTreeFromCollection(benchmark::State& state)
{
    Fixture& data = Data();
    std::vector<uint8_t> buffer(kFileSize);
    veVFile* col = veVfs_OpenSystem(nullptr, veVfsKind_Collection, "tree.col", nullptr, 9);
    int64_t bytes = 0;
    double seconds = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bytes += ReadTree(col, buffer);
        seconds += Seconds(start);
        ++runs;
    }
    veVfs_Close(col);
    state.SetBytesProcessed(bytes);
    if (data.diskSeconds > 0)
        state.counters["vs_disk"] = (seconds / static_cast<double>(runs)) / data.diskSeconds;
}

BENCHMARK(BM_ReadTreeFromDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTreeFromCollection)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
