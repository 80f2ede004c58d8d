// The joining player's name as an online server takes it: any bytes a peer
// sends as its name (the prefix of character and team included) become a
// slot's name without control characters past the prefix, and the join and
// the leave print nothing but whole lines.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzGame.h"
#include "FuzzInput.h"
#include "Game/GameImports.h"

namespace {
bool gTorn = false;

void CheckLine(const char* text)
{
    const size_t length = std::strlen(text);
    for (size_t i = 0; i + 1 < length; ++i)
        if (text[i] == '\n' || text[i] == '\r')
            gTorn = true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzGame game;
    if (size > 300)
        return 0;
    const std::string name = Fuzz_Text(data, size);
    Game_Imports.shell.online = 1;
    Game_Imports.shell.ConsolePrint = CheckLine;
    Game_Imports.shell.Log = CheckLine;
    gTorn = false;
    constexpr int32_t kPeer = 77;
    const JoinRecord join = {name.c_str(), kPeer};
    Server_AddClient(game.server, &join);
    for (const ClientSlot& slot : game.server->slots) {
        if (!slot.active || slot.netId != kPeer)
            continue;
        if (!std::memchr(slot.name, 0, sizeof slot.name))
            __builtin_trap();
        for (const char* p = slot.name; *p; ++p)
            if ((*p == '\n' || *p == '\r') && p - slot.name >= 3)
                __builtin_trap();
    }
    // The server's session reader cleans the leaving name as it does the
    // joining one.
    char leaving[kClientNameSize];
    Server_CleanPeerName(leaving, sizeof leaving, name.c_str());
    Server_RemoveClient(kPeer, game.server, leaving);
    for (int& used : CharactersInUse)
        used = 0;
    CharactersInUse[1] = 1;
    NetMgr_ClearQueue(game.net, NetDirection_Down);
    Game_Imports.shell.online = 0;
    Game_Imports.shell.ConsolePrint = nullptr;
    Game_Imports.shell.Log = nullptr;
    if (gTorn)
        __builtin_trap();
    return 0;
}
