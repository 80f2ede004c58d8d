#pragma once
// Shared support of the command language's tests: a scratch program folder
// with a "comandos" folder as the root file system, a ServerApi that
// records what the commands sent and printed, and the critical-error hook.
// texto_consola is the tests' recorder: each run line prints its text.
#include "Commands/CmdDispatch.h"
#include "Commands/CmdFile.h"
#include "Commands/CmdVars.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Game/Level.h"
#include "Game/ServerApi.h"
#include "Vfs/Vfs.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace cmdtest {

struct Sent {
    int slot;
    int all;
    std::string text;
};

class CmdFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Current() = this;
        CmdVars = CmdVarsGlobals{};
        CmdFiles = CmdFileGlobals{};
        CmdDispatch = CmdDispatchGlobals{};
        GameLevelSettings = LevelSettings{};
        NetworkRole = 0;
        Game_Imports.shell = GameShellLinks{};
        Game_Imports.shell.Error = [](const char* text) { Current()->errors.push_back(text); };
        char pattern[] = "/tmp/zv_cmd_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::filesystem::create_directory(dir + "/comandos");
        root = veVfs_OpenSystem(nullptr, veVfsKind_Disk, dir.c_str(), nullptr,
                                veVfsFlag_Directory | veVfsFlag_ReadOnly);
        ASSERT_NE(root, nullptr);
        Game_Imports.shell.vfsRoot = root;
        api.side = ApiSide_Server;
        api.owner = this;
        api.SendText = [](void*, int slot, int all, const char* text) {
            Current()->sent.push_back(Sent{slot, all, text});
        };
        api.ConsolePrintf = Print;
        api.GetGameTime = [](void*) { return Current()->time; };
    }

    void TearDown() override
    {
        Game_Imports.shell = GameShellLinks{};
        if (root)
            veVfs_Close(root);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        NetworkRole = 0;
        Current() = nullptr;
    }

    // Writes comandos/<name> as given, byte for byte.
    void WriteFile(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir + "/comandos/" + name, std::ios::binary) << bytes;
    }

    // Lines joined with CR LF, as level authors' files are.
    static std::string Lines(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& l : lines)
            text += l + "\r\n";
        return text;
    }

    int Run(const std::string& name, Element* player = nullptr)
    {
        return CmdFile_Run(name.c_str(), &api, player, nullptr);
    }

    // What texto_consola printed, one entry per command.
    std::vector<std::string> printed;
    std::vector<Sent> sent;
    std::vector<std::string> errors;
    ServerApi api{};
    veFloat time = 0;
    std::string dir;
    veVFile* root = nullptr;

private:
    static CmdFixture*& Current()
    {
        static CmdFixture* fixture = nullptr;
        return fixture;
    }

    static void Print(void*, const char* format, ...)
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::string line = text;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        Current()->printed.push_back(line);
    }
};

// The unavailable-command message of a word, as it is sent offline in Spanish.
inline std::string Unavailable(const std::string& word)
{
    return "[ERROR] El comando '" + word + "' no esta disponible en el sistema";
}

} // namespace cmdtest
