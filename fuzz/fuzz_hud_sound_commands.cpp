// The head-up display and sound commands over arbitrary argument text, as a
// server's forwarded line or a level's command file hands them over: the
// fields of msj1 and overlay1, the numbers that pick entries, bars and
// channels, and the names of pictures and sounds must never read or write
// past a table or a buffer. No file system and no sound library are there,
// so every picture is missing and every sound fails to load. The first
// byte picks the command, the second the side (offline, online server,
// online client).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Commands/CmdDispatch.h"
#include "Commands/CmdHud.h"
#include "Commands/CmdSound.h"
#include "Commands/SoundChannel.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Game/LevelDefaults.h"
#include "Game/ServerApi.h"
#include "ShellApi/HudTables.h"

namespace {
void Ignore(const char*) {}
void IgnoreText(void*, int, int, const char*) {}
veFloat Time(void*) { return 12.5f; }

bool Terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 400)
        return 0;
    static bool once = [] {
        Cfg_SetFirstLoadDefaults();
        return true;
    }();
    (void)once;
    Game_Imports.shell = GameShellLinks{};
    Game_Imports.shell.Error = Ignore;
    const uint8_t side = data[1] % 3;
    NetworkRole = side;
    Game_Imports.shell.online = side != 0;
    // Two configured bars, one at each end of the table.
    HudBars[1].active = HudBars[kHudBarRows].active = 1;
    HudBars[1].maximum = 100;
    HudBars[kHudBarRows].maximum = 0;
    ServerApi api{};
    api.side = ApiSide_Server;
    api.SendText = IgnoreText;
    api.GetGameTime = Time;
    char args[400];
    std::memcpy(args, data + 2, size - 2);
    args[size - 2] = '\0';
    Element player{};
    CmdContext c{&api, nullptr, &player, 0, "", args, nullptr, 0};
    switch (data[0] % 10) {
    case 0: Cmd_ShowMessage(args, &api); break;
    case 1: Cmd_HideMessage(args); break;
    case 2: Cmd_ShowOverlay(args, &api); break;
    case 3: Cmd_HideOverlay(args); break;
    case 4: Cmd_ChangeOverlayImage(nullptr, args, &api); break;
    case 5: Cmd_SetBarValue(args); break;
    case 6: CmdRow_BarOn(c); CmdRow_BarVisible(c); break;
    case 7: CmdRow_SoundFx(c); break;
    case 8: CmdRow_BackgroundSound(c); break;
    default: SoundChannel_Command(data[0] & 31, args, args, data[1], data[0] & 1, data[0] & 2); break;
    }
    for (int i = 0; i <= kHudMessageRows; ++i)
        if (!Terminated(HudMessages[i].text, sizeof HudMessages[i].text))
            __builtin_trap();
    if (HudBars[1].value > 99 || HudBars[kHudBarRows].value > 1)
        __builtin_trap();
    NetworkRole = 0;
    return 0;
}
