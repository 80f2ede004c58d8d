// The server's reader of its clients' system lines over arbitrary bytes, in
// an online game: each input line goes as a tag-30 record from one of two
// slots (the first byte of the line picks it), the frame then sends what
// waits for everyone (chat, notices), and every line the server sent is read
// back by a client's system-line reader, with forwarded commands accepted
// through the command language's allow-list. Nothing may read past a line,
// overrun a buffer or leave a request that names another player.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Commands/CmdRecipients.h"
#include "FuzzGame.h"
#include "Game/GameImports.h"
#include "Game/PlayerControl.h"
#include "Game/SystemText.h"
#include "Shell/Config.h"
#include "Shell/SystemLines.h"
#include "ShellApi/HudTables.h"

namespace {
struct OnlineFuzzGame {
    FuzzGame game;
    OnlineFuzzGame()
    {
        Game_Imports.shell.online = 1;
        const JoinRecord join = {"\x1b\x02\x02" "Peer", 10};
        Server_AddClient(game.server, &join);
        game.Frame();
        NetMgr_SetTap(game.net, Echo, nullptr);
    }
    // Every text the server sends, as a remote client reads it.
    static void Echo(void*, NetDirection direction, int32_t, const uint8_t* data, int32_t length)
    {
        if (direction != NetDirection_Down || length < 2 || data[0] != Tag_Text)
            return;
        std::vector<char> text(data + 1, data + length);
        text.push_back('\0');
        CommandLineVars.IsServer = 0;
        Console_ParseSystemLine(text.data());
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static OnlineFuzzGame online;
    if (size > 4096)
        return 0;
    Server* server = online.game.server;
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && data[end] != '\n')
            ++end;
        if (end > start) {
            const int slot = data[start] & 1;
            ProtoRecord record;
            record.U8(Tag_ClientText);
            std::vector<char> line(9 + (end - start - 1) + 1);
            std::memcpy(line.data(), "[SISTEMA]", 9);
            std::memcpy(line.data() + 9, data + start + 1, end - start - 1);
            line.back() = '\0';
            record.Str(line.data(), kClientTextMax);
            Server_ParseClientBlock(server, slot, record.bytes, record.length);
            const PlayerControlGlobals& g = PlayerCtl;
            if (g.pendingKeyRow != kNoPendingRow) {
                bool own = false;
                for (int s = 0; s < 2; ++s) {
                    const Element* player = server->slots[s].player;
                    own = own || (player && player->actorIndex == g.pendingKeyPlayer);
                }
                if (!own || g.pendingKeyRow >= kKeyCommandRows)
                    __builtin_trap();
            }
        }
        start = end + 1;
    }
    online.game.Frame();
    Cmd_RunQueued(&online.game.client->api, &online.game.client->elements[0]);
    PlayerCtl.pendingKeyRow = kNoPendingRow;
    if (NetCmdQueue[0].used > kNetCmdSlots || SysLines.chatWrite > kChatHistoryRows)
        __builtin_trap();
    return 0;
}
