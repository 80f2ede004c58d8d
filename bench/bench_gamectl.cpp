// The game control as a matched pair (BenchPair.h): one pass with every
// table it visits full (32 timer rows, 15 file watches and 13 counting
// bars, none of them due, so no file runs), against an idle pass with all
// of them empty. The ratio is the cost of the visits themselves; the
// speedup (ours = the full pass) says how much slower a busy frame is.
#include "BenchPair.h"

#include "Commands/CmdDispatch.h"
#include "Commands/GameControl.h"
#include "Game/GameGlobals.h"
#include "Game/ServerApi.h"
#include "ShellApi/HudTables.h"

#include <benchmark/benchmark.h>

namespace {
veFloat Clock(void*) { return 100.0f; }

void Fill()
{
    for (int row = 1; row <= kCmdTimerRows; ++row)
        CmdDispatch.timers[row] = CmdTimer{1, 1000.0f, "nunca", nullptr, nullptr, 0, 0};
    for (int row = 1; row <= kFileWatchRows; ++row)
        GameCtl.watches[row] = FileWatch{1, "senal.txt", "visto", 0, 1};
    GameCtl.watchNextTest = 1000.0f;
    for (int n = 1; n <= kHudDrawnBars; ++n) {
        HudBar& bar = HudBars[n];
        bar = HudBar{};
        bar.active = bar.counting = bar.countSwitch = 1;
        bar.value = 50;
        bar.maximum = 100;
        bar.nextStep = 1000.0f;
    }
}

// Both sides switch the same rows, so the switching costs both alike.
void SetActive(int32_t on)
{
    for (int row = 1; row <= kCmdTimerRows; ++row)
        CmdDispatch.timers[row].active = on;
    for (int row = 1; row <= kFileWatchRows; ++row)
        GameCtl.watches[row].active = on;
    for (int n = 1; n <= kHudDrawnBars; ++n)
        HudBars[n].active = on;
}

void BM_BusyPassVsIdlePass(benchmark::State& state)
{
    ServerApi api{};
    api.side = ApiSide_Server;
    api.GetGameTime = Clock;
    Element dms{};
    dms.used = 1;
    constexpr int kPasses = 100;
    Fill();
    const BenchPairTimes t = BenchPair_Run(
        state,
        [&] {
            SetActive(0);
            for (int i = 0; i < kPasses; ++i)
                Game_Control(&api, &dms, nullptr, 0.016f);
        },
        [&] {
            SetActive(1);
            for (int i = 0; i < kPasses; ++i)
                Game_Control(&api, &dms, nullptr, 0.016f);
        });
    BenchPair_Report(state, t);
}
BENCHMARK(BM_BusyPassVsIdlePass);
} // namespace

BENCHMARK_MAIN();
