// The client's reader of the server's blocks over arbitrary bytes, for the
// in-process client and for a network client, each running a frame after.
// Seeds in corpus/fuzz_client_blocks/ hold the blocks of a join, a level
// start and an update.
#include <cstdint>

#include "FuzzGame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzGame game;
    if (size > 3 * kNetQueueSize)
        return 0;
    for (Client* client : {game.client, game.network}) {
        Client_ParseServerBlock(client, data, static_cast<int32_t>(size));
        Client_Frame(client, 0.01f);
        NetMgr_ClearQueue(game.net, NetDirection_Up);
    }
    return 0;
}
