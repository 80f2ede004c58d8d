// The input bytes as a demo file played by a network client: unpaced, one
// block a frame, then paced, as many as its clock allows. The list of two
// names of the same file loops through restarts, so the end of the file,
// records cut short and lengths past the block buffer are all reached.
// Seeds in corpus/fuzz_demo_file/ hold a recorded join, level start and
// update.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzGame.h"
#include "FuzzInput.h"
#include "FuzzScratchFolder.h"
#include "Game/DemoFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzGame game;
    if (size > 4 * kDemoBlockBuffer)
        return 0;
    if (!Fuzz_WriteFile("input.dem", data, size))
        std::abort();
    Client* client = game.network;
    const char* names[] = {"input.dem", "input.dem"};
    if (Client_PlayDemos(client, names, 2)) {
        client->demo.paced = 0;
        for (int frame = 0; frame < 6 && Client_Frame(client, 0.01f); ++frame) {
        }
        client->demo.paced = 1;
        for (int frame = 0; frame < 6 && Client_Frame(client, 0.05f); ++frame) {
        }
    }
    Demo_Close(&client->demo);
    client->demo.mode = DemoMode_None;
    return 0;
}
