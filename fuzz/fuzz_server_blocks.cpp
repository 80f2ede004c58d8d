// The server's reader of its clients' blocks over arbitrary bytes, from the
// local player's slot; the game then runs a frame on what was read. Seeds
// in corpus/fuzz_server_blocks/ hold moves, acknowledgements and text lines.
#include <cstdint>

#include "FuzzGame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzGame game;
    if (size > 3 * kNetQueueSize)
        return 0;
    Server_ParseClientBlock(game.server, 0, data, static_cast<int32_t>(size));
    game.Frame();
    return 0;
}
