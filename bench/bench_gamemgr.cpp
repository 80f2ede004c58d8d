// A level load and free of the demo level (world, configuration readers,
// system textures, level sounds) against reading the same files into memory
// with plain open/read/close, in matched pairs of one run. "speedup" below 1
// means the load takes that fraction of the plain read's rate: the load's
// cost over the bare input it needs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Game/ImportsSupport.h"
#include "BenchPair.h"
#include "Game/GameGlobals.h"
#include "Game/GameMgr.h"
#include "Game/Level.h"
#include "Platform/Audio.h"
#include "Platform/Platform.h"
#include "Vfs/Vfs.h"
#include "datakit/Collection.h"
#include "datakit/GameData.h"
#include "datakit/LevelWriter.h"

namespace {

// Rewrites name in place: "x" becomes "wav\x.wav" if the main file system has that file, and the
// result is 1. Otherwise name keeps its text and the result is 0. A path longer than size is cut
// short.
int FindWav(char* name, size_t size)
{
    std::string path = std::string("wav\\") + name + ".wav";
    if (!veVfs_FileExists(veVfs_GetMainSystem(), path.c_str()))
        return 0;
    std::snprintf(name, size, "%s", path.c_str());
    return 1;
}

struct Fixture {
    std::string dir;
    std::vector<std::string> hostFiles;  // every file the load reads
    veVFile* root = nullptr;
    GameMgr* mgr = nullptr;

    Fixture()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/zv_bench_gamemgr_XXXXXX";
        dir = mkdtemp(tmpl);
        std::vector<DatakitEntry> tree = datakit::GameData_LevelStartFiles();
        Datakit_WriteFolder(dir, tree);
        for (const DatakitEntry& e : tree) {
            if (e.directory)
                continue;
            std::string host = dir + "/" + e.path;
            // Entry paths may use backslashes, which open() would take as part of a file name.
            for (char& c : host)
                if (c == '\\')
                    c = '/';
            hostFiles.push_back(host);
        }
        // This moves the whole process until the destructor runs. The paths in hostFiles start
        // with /tmp, so the plain reads do not depend on it.
        std::filesystem::current_path(dir);
        Plat_SetBackend(PlatBackend_Headless);
        Plat_Init();
        veVfs_RegisterBuiltInSystems();
        root = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
        veVfs_SetMainSystem(root);
        GameImports imports = gametest::Imports();
        // The finder has to be in place before GameMgr_Create receives the imports. It asks the
        // main file system, which is set above.
        imports.mgr.FindSoundFile = FindWav;
        mgr = GameMgr_Create(nullptr, "Zorvane 3D", &imports);
        BASS_Init(1, 44100, 0, nullptr, nullptr);
    }
    ~Fixture()
    {
        // The manager goes first, while the file system is still there. The main system is then
        // cleared before root is closed, so it never refers to a closed one.
        GameMgr_Destroy(&mgr);
        veVfs_SetMainSystem(nullptr);
        veVfs_Close(root);
        std::error_code ec;
        // The process steps out of the folder before it is deleted. With ec, a failed removal is
        // reported there instead of throwing out of a destructor.
        std::filesystem::current_path("/tmp");
        std::filesystem::remove_all(dir, ec);
    }
};

// Returns the bytes read from all the files together; one that does not open is skipped and adds
// nothing. The caller keeps the buffer between rounds, so once it has held the largest file it
// allocates no more.
size_t ReadAll(const std::vector<std::string>& files, std::vector<uint8_t>& buffer)
{
    size_t total = 0;
    for (const std::string& f : files) {
        const int fd = open(f.c_str(), O_RDONLY);
        if (fd < 0)
            continue;
        const off_t size = lseek(fd, 0, SEEK_END);
        // Finding the size left the offset at the end, where read would return 0 bytes.
        lseek(fd, 0, SEEK_SET);
        buffer.resize(static_cast<size_t>(size));
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        close(fd);
        total += got > 0 ? static_cast<size_t>(got) : 0;
    }
    return total;
}

void BM_LevelLoadAndFree(benchmark::State& state)
{
    Fixture f;
    if (!f.mgr) {
        state.SkipWithError("no game manager");
        return;
    }
    std::vector<uint8_t> buffer;
    // Stays 1 only while every load and free returns a value with its lowest bit set; one 0 in any
    // round clears it for good.
    int loaded = 1;
    const BenchPairTimes t = BenchPair_Run(
        state, [&] { benchmark::DoNotOptimize(ReadAll(f.hostFiles, buffer)); },
        [&] {
            loaded &= GameMgr_LoadLevel(f.mgr, "levels\\orvak");
            // The free is timed with the load and gives each round's world back before the next
            // load.
            loaded &= GameMgr_FreeWorld(f.mgr);
        });
    // Checked only after the run, so a failed round ends in an error and no times are reported.
    if (!loaded) {
        state.SkipWithError("the demo level did not load");
        return;
    }
    state.counters["files"] = static_cast<double>(f.hostFiles.size());
    BenchPair_Report(state, t);
}
BENCHMARK(BM_LevelLoadAndFree)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
