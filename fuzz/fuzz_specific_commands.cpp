// The specific actor, animation and target symbol commands over arbitrary
// argument text, as a server's forwarded line or a level's command file
// hands them over: the tokens, the "NO" coordinates, the names selecting
// records, the attach codes and the texture numbers must never read or
// write past a buffer. Two records stand in for a level's actors (without
// models, so a texture change stops at its record's check). The first byte
// picks the command, the second the side (offline, online server, online
// client).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Commands/CmdSpecific.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Game/ServerApi.h"
#include "Rules/SpecificActor.h"

namespace {
void Ignore(const char*) {}
void IgnoreText(void*, int, int, const char*) {}
veFloat Time(void*) { return 12.5f; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 400)
        return 0;
    static SpecificActor records[2];
    std::memset(records, 0, sizeof records);
    std::strcpy(records[0].entityName, "SpecificActor_uno");
    std::strcpy(records[0].actorName, "robot");
    std::strcpy(records[1].entityName, "dos");
    std::strcpy(records[1].actorName, "robot");
    SpecificActors = SpecificActorState{};
    SpecificActors.actors = records;
    SpecificActors.count = 2;
    Game_Imports.shell = GameShellLinks{};
    Game_Imports.shell.Error = Ignore;
    const uint8_t side = data[1] % 3;
    NetworkRole = side;
    Game_Imports.shell.online = side != 0;
    ServerApi api{};
    api.side = ApiSide_Server;
    api.SendText = IgnoreText;
    api.GetGameTime = Time;
    char args[400];
    std::memcpy(args, data + 2, size - 2);
    args[size - 2] = '\0';
    Element player{};
    player.clientSlot = 0;
    switch (data[0] % 8) {
    case 0: Cmd_SpecifVisible(nullptr, args, &api, data[0] & 8); break;
    case 1: Cmd_SpecifMotion(nullptr, args, data[0] & 8); break;
    case 2: Cmd_SpecifPlace(nullptr, args, (data[0] & 8) ? 2 : 1); break;
    case 3: Cmd_AniPos(nullptr, args); break;
    case 4: Cmd_SpecifChangeTexture(nullptr, args, &api); break;
    case 5: Cmd_AttachSpecifToPlayer(nullptr, args, &api, &player); break;
    case 6: Cmd_ShowTargetSymbol(args); break;
    default: Cmd_AttachSpecifToPlayer(nullptr, args, &api, nullptr); break;
    }
    if (std::memchr(records[0].bone, 0, sizeof records[0].bone) == nullptr ||
        std::memchr(records[1].continuousMotion, 0, sizeof records[1].continuousMotion) == nullptr)
        __builtin_trap();
    SpecificActors = SpecificActorState{};
    NetworkRole = 0;
    return 0;
}
