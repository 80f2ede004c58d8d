// The system lines.
// - 1,000 key-command lines read by the server's client block reader (tag,
//   prefix, bounded fields, the sender's own actor), timed alone: no library
//   scan does the reader's work (a sscanf of the two numbers checks neither
//   the block, the fields' bounds nor the actor), so there is no peer to
//   pair it with; ns_per_line is the figure to watch.
// - 64 forwarded lines run from the client's queue (allow-list, copy, the
//   dispatcher), against 64 direct dispatcher runs as a matched pair
//   (BenchPair.h; speedup above 1 means the queue is faster): about 1.
#include "BenchPair.h"
// The block readers' one game: server, in-process client, local player.
#include "../fuzz/FuzzGame.h"

#include "Commands/CmdDispatch.h"
#include "Commands/CmdRecipients.h"
#include "Commands/CmdVars.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Game/PlayerControl.h"
#include "Game/Server.h"
#include "ShellApi/HudTables.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int kLines = 1000;
constexpr int kQueued = 64;

void BM_KeyCommandLines(benchmark::State& state)
{
    static FuzzGame game;
    Element* player = game.server->slots[0].player;
    if (!player) {
        state.SkipWithError("no player");
        return;
    }
    player->actorIndex = 251;
    std::vector<uint8_t> block;
    for (int i = 0; i < kLines; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "[SISTEMA]TECLACOM:#0251#%02d#", i % kKeyCommandRows);
        block.push_back(Tag_ClientText);
        block.insert(block.end(), line, line + std::strlen(line) + 1);
    }
    for (auto _ : state) {
        Server_ParseClientBlock(game.server, 0, block.data(), static_cast<int32_t>(block.size()));
        benchmark::DoNotOptimize(PlayerCtl.pendingKeyRow);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    // Lines in billions over the run's seconds, inverted: nanoseconds per line.
    state.counters["ns_per_line"] = benchmark::Counter(double(state.iterations()) * kLines * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeyCommandLines);

void BM_RunQueuedVsExecute(benchmark::State& state)
{
    Game_Imports.shell = GameShellLinks{};
    Game_Imports.shell.online = 1;
    NetworkRole = 2;
    ServerApi api{};
    Element player{};
    const char* const line = "BARRAVALOR 3 10";
    auto peer = [&] {
        for (int i = 0; i < kQueued; ++i) {
            char copy[kCmdTextSize];
            std::strcpy(copy, line);
            Cmd_Execute(&api, &player, copy);
        }
    };
    auto ours = [&] {
        for (int slot = 1; slot <= kQueued; ++slot) {
            NetCmdQueue[slot].used = 1;
            std::strcpy(NetCmdQueue[slot].text, line);
        }
        NetCmdQueue[0].used = kQueued;
        Cmd_RunQueued(&api, &player);
    };
    BenchPair_Report(state, BenchPair_Run(state, peer, ours));
    NetworkRole = 0;
}
BENCHMARK(BM_RunQueuedVsExecute);
} // namespace

BENCHMARK_MAIN();
