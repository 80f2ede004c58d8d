// The command file runner over arbitrary file bytes: the split into lines,
// the blocks, the conditions, the splitting of action lines and commands
// and the substitution must never read or write past a buffer, recurse
// without bound or hang. The first byte picks the side (offline, online
// server) and whether the variables start afresh, so values from earlier
// inputs (names that name themselves) are walked too. The ini-variable
// commands write beside the current directory: it is a scratch folder.
#include "FuzzScratchFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Commands/CmdDispatch.h"
#include "Commands/CmdFile.h"
#include "Commands/CmdVars.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Game/ServerApi.h"
#include "Platform/Platform.h"

namespace {
void Ignore(const char*) {}
void IgnorePrint(void*, const char*, ...) {}
void IgnoreText(void*, int, int, const char*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kCmdReadBytes + 1)
        return 0;
    const uint8_t mode = data[0];
    // The program commands of the lines start programs: headless records
    // them instead.
    Plat_SetBackend(PlatBackend_Headless);
    Game_Imports.shell = GameShellLinks{};
    Game_Imports.shell.Error = Ignore;
    NetworkRole = (mode & 1) ? 1 : 0;
    Game_Imports.shell.online = NetworkRole;
    if (mode & 2)
        CmdVars = CmdVarsGlobals{};
    CmdDispatch = CmdDispatchGlobals{};
    ServerApi api {};
    api.side = ApiSide_Server;
    api.ConsolePrintf = IgnorePrint;
    api.SendText = IgnoreText;
    Element player {};
    player.clientSlot = 0;

    // The text as the runner reads it: the file's bytes, then zeros.
    std::vector<char> text(size);
    if (size > 1)
        std::memcpy(text.data(), data + 1, size - 1);
    text.back() = '\0';
    CmdFile_LoadLines(text.data());
    CmdFiles.running = 1;
    CmdFile_SetEventVariables(&api, &player, nullptr);
    Cmd_SelectRecipients(&player, "auto");
    const int result = CmdFile_ExecuteLines(&api, &player, "fuzz.ini");
    CmdFiles.running = 0;
    if (result != 0 && result != 1)
        __builtin_trap();
    // Every kept line also as a single command outside a run.
    for (int e = 1; e <= kCmdLineEntries && std::strcmp(CmdFiles.lines[e], "fin") != 0; ++e) {
        char line[kCmdLineSize];
        std::memcpy(line, CmdFiles.lines[e], sizeof line);
        Cmd_Execute(&api, &player, line);
    }
    return 0;
}
