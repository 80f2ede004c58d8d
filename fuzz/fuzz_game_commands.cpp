// The game, view and level commands over arbitrary argument text, through
// the dispatcher as a level's command file hands them over: the tokens, the
// comma-split colours and mission texts, the "=" of a prompt, the names a
// level change keeps must never read or write past a buffer, and no name
// that leaves its folder may be kept. The first byte picks the command, the
// second the side (offline, online server, online client).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Commands/CmdDispatch.h"
#include "Commands/CmdGame.h"
#include "Commands/CmdPlayer.h"
#include "Commands/CmdVars.h"
#include "Fx/FxPool.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Game/Level.h"
#include "Game/PlayerControl.h"
#include "Game/ServerApi.h"
#include "Game/SystemText.h"

namespace {
void Ignore(const char*) {}
void IgnoreText(void*, int, int, const char*) {}
void IgnorePrint(void*, const char*, ...) {}
void IgnoreBlast(void*, int, const veVec3*, int) {}
veFloat Time(void*) { return 12.5f; }

const char* const kWords[] = {
    "text", "online_fin_partida", "dame_num_personaje", "finj", "cam1", "cam0", "camara_jugador", "lat0",
    "lat1", "establecer_valor_sistema", "nie0", "nie1", "FX_BOBBING_CAMARA", "FX_FADE_CAMARA", "obj1", "pan1",
    "pan0", "inpu", "expl", "ani1", "ani0", "CARGAR_NIVEL", "ARMAENERGIA", "DAME_POSICION_SPECIF",
};

bool Terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 300)
        return 0;
    Game_Imports.shell = GameShellLinks{};
    Game_Imports.shell.Error = Ignore;
    Game_Imports.shell.Log = Ignore;
    const uint8_t side = data[1] % 3;
    NetworkRole = side;
    Game_Imports.shell.online = side != 0;
    CmdDispatch = CmdDispatchGlobals{};
    CmdGame = CmdGameGlobals{};
    GameLevel = LevelGlobals{};
    PlayerCtl = PlayerControlGlobals{};
    Game_Imports.player = PlayerLinks{};
    ServerApi api{};
    api.side = side == 2 ? ApiSide_Client : ApiSide_Server;
    api.SendText = IgnoreText;
    api.ConsolePrintf = IgnorePrint;
    api.Explosion = IgnoreBlast;
    api.GetGameTime = Time;
    FxPlayback = FxAnimPlayback{};
    FxPlayback.lastFrame = 32;
    char line[340];             // the longest word, a blank, the arguments
    const char* word = kWords[data[0] % (sizeof kWords / sizeof kWords[0])];
    const size_t used = std::strlen(word);
    std::memcpy(line, word, used);
    line[used] = ' ';
    std::memcpy(line + used + 1, data + 2, size - 2);
    line[used + 1 + size - 2] = '\0';
    Element player{};
    player.clientSlot = data[0] & 0x80 ? -1 : 0;
    Cmd_Execute(&api, (data[0] & 0x40) ? nullptr : &player, line);
    if (!Terminated(GameVars.ConsoleNotice, sizeof GameVars.ConsoleNotice) || !Terminated(PlayerCtl.promptFile, kPlayerFileSize) ||
        !Terminated(PlayerCtl.levelChangeFile, kPlayerFileSize) ||
        !Terminated(GameLevel.commandLevel, sizeof GameLevel.commandLevel) ||
        !Terminated(CmdGame.animationReplay, sizeof CmdGame.animationReplay) ||
        !Terminated(player.commandFile, sizeof player.commandFile) ||
        !Terminated(SysText.gameOver, sizeof SysText.gameOver))
        __builtin_trap();
    // A name kept for a later run never leaves its folder.
    if ((PlayerCtl.promptFile[0] && !Cmd_SafeName(PlayerCtl.promptFile)) ||
        (PlayerCtl.levelChangeFlag && !Cmd_SafeName(PlayerCtl.levelChangeFile)) ||
        (GameLevel.commandLevel[0] && !Cmd_SafeName(GameLevel.commandLevel)) ||
        (player.commandFile[0] && !Cmd_SafeName(player.commandFile)))
        __builtin_trap();
    FxPlayback = FxAnimPlayback{};
    NetworkRole = 0;
    return 0;
}
