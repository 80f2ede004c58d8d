#pragma once
// A game manager on the headless platform over a scratch folder that holds
// the demo's level-start data, with the process log and the critical errors
// caught in lists. The critical exit returns here, so a failed load comes
// back with its failure result.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/Text.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/ImportsSupport.h"
#include "Game/GameMgr.h"
#include "Game/Level.h"
#include "Platform/Audio.h"
#include "Platform/Platform.h"
#include "Vfs/Vfs.h"
#include "datakit/ActorFigures.h"
#include "datakit/Collection.h"
#include "datakit/GameData.h"
#include "datakit/LevelWriter.h"

namespace gametest {

inline std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}
inline std::vector<std::string>& Errors()
{
    static std::vector<std::string> errors;
    return errors;
}

// Looks a sound up as the command language does: "wav\<name>.wav".
inline int FindWav(char* name, size_t size)
{
    char path[300];
    veStr_Format(path, sizeof path, "wav\\%s.wav", name);
    if (!veVfs_FileExists(veVfs_GetMainSystem(), path)) {
        name[0] = '\0';
        return 0;
    }
    veStr_Copy(name, size, path);
    return 1;
}

// The demo folder's level-start files.
inline std::vector<DatakitEntry> DemoEntries()
{
    std::vector<DatakitEntry> tree = datakit::GameData_LevelStartFiles();
    datakit::Actor_AddDemoFiles(tree);
    return tree;
}

class Fixture {
public:
    explicit Fixture(bool withData = true)
    {
        char name[] = "/tmp/zv-game-XXXXXX";
        dir_ = mkdtemp(name) ? name : "";
        previous_ = std::filesystem::current_path().string();
        std::filesystem::current_path(dir_);
        if (withData)
            Datakit_WriteFolder(".", DemoEntries());
        Plat_SetBackend(PlatBackend_Headless);
        Plat_Shutdown();
        Plat_Init();
        veVfs_RegisterBuiltInSystems();
        root_ = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
        veVfs_SetMainSystem(root_);
        LogLines().clear();
        Errors().clear();
        GameImports imports = gametest::Imports();
        imports.shell.Log = [](const char* text) { LogLines().push_back(text); };
        imports.shell.Error = [](const char* text) { Errors().push_back(text); };
        GameLevel = LevelGlobals{};
        GameLevelSettings = LevelSettings{};
        imports.mgr.FindSoundFile = FindWav;
        mgr = GameMgr_Create(nullptr, "Zorvane 3D", &imports);
        BASS_Init(1, 44100, 0, nullptr, nullptr);
    }
    ~Fixture()
    {
        GameMgr_Destroy(&mgr);
        veVfs_SetMainSystem(nullptr);
        if (root_)
            veVfs_Close(root_);
        Plat_Shutdown();
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    void Write(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        Datakit_WriteFolder(".", {Datakit_File(path, bytes)});
    }
    void Remove(const std::string& path)
    {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }

    // Index of the first log line from `from` on that equals text; -1 when none.
    static int Find(const std::string& text, int from = 0)
    {
        const std::vector<std::string>& lines = LogLines();
        for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i)
            if (lines[i] == text)
                return static_cast<int>(i);
        return -1;
    }
    // True when every text appears, each after the one before.
    static bool InOrder(const std::vector<std::string>& texts, std::string* missing = nullptr)
    {
        int at = 0;
        for (const std::string& t : texts) {
            const int i = Find(t, at);
            if (i < 0) {
                if (missing)
                    *missing = t;
                return false;
            }
            at = i + 1;
        }
        return true;
    }

    GameMgr* mgr = nullptr;

private:
    std::string dir_;
    std::string previous_;
    veVFile* root_ = nullptr;
};

} // namespace gametest
