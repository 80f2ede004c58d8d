// The command language as matched pairs (BenchPair.h): speedup above 1
// means ours is faster. Running a 254-line file of conditions, each with one
// %PAIR%, against only cutting the same text into lines with a plain line
// reader; and reading the 200th variable against a hash map of folded names.
#include "Commands/CmdFile.h"
#include "Commands/CmdVars.h"
#include "Game/ServerApi.h"

#include "BenchPair.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
// Must stay even: ConditionFile writes an IF line and an ENDIF line per block, so 254 gives 127
// blocks, and lines_per_s counts on the same figure.
constexpr int kFileLines = 254;

std::string ConditionFile()
{
    std::string text;
    for (int i = 0; i < kFileLines / 2; ++i)
        text += "IF COND A" + std::to_string(i % 10) + "=%B%\r\nENDIF\r\n";
    return text;
}

void BM_RunFileVsLineReader(benchmark::State& state)
{
    // Clearing the variables first leaves B as the one value set here, the one every %B% in the
    // text asks for.
    CmdVars = CmdVarsGlobals{};
    Var_Set("B", 0, "0");
    const std::string text = ConditionFile();
    ServerApi api {};
    int result = 0;
    auto peer = [&] {
        std::istringstream in(text);
        std::vector<std::string> lines;
        // Cutting at '\r' leaves each '\n' at the head of the next piece, so the 254 lines come
        // out as 255 pieces, the last holding only "\n".
        for (std::string line; std::getline(in, line, '\r');)
            lines.push_back(line);
        benchmark::DoNotOptimize(lines.data());
    };
    auto ours = [&] {
        // Loading is inside the timed part because the peer also cuts the text afresh each round.
        CmdFile_LoadLines(text.c_str());
        result += CmdFile_ExecuteLines(&api, nullptr, "bench.ini");
        benchmark::DoNotOptimize(result);
    };
    const BenchPairTimes t = BenchPair_Run(state, peer, ours);
    BenchPair_Report(state, t);
    // The test keeps a zero time from being divided by.
    if (t.ours > 0)
        state.counters["lines_per_s"] = double(kFileLines) * double(t.rounds) / t.ours;
}
BENCHMARK(BM_RunFileVsLineReader);

void BM_VarGetLastSlotVsHashMap(benchmark::State& state)
{
    CmdVars = CmdVarsGlobals{};
    std::unordered_map<std::string, std::string> map;
    for (int i = 1; i <= kVarSlots; ++i) {
        const std::string name = "VARIABLE_" + std::to_string(i);
        Var_Set(name.c_str(), 0, "7");
        std::string folded = name;
        // The unsigned char parameter matters: toupper is undefined for a negative char value.
        std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::toupper(c); });
        map[folded] = "7";
    }
    // The lower case makes the peer fold the name before it can match the key VARIABLE_200. The
    // number is written out, so with kVarSlots below 200 the name would never have been stored.
    const char* wanted = "variable_200";
    char out[kVarTextSize];
    int sum = 0;
    auto peer = [&] {
        // Folding is repeated on each lookup so that the peer pays for it as part of the search. A
        // hit then adds 1, the length of "7".
        std::string folded = wanted;
        std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::toupper(c); });
        const auto it = map.find(folded);
        sum += it == map.end() ? 0 : static_cast<int>(it->second.size());
        benchmark::DoNotOptimize(sum);
    };
    auto ours = [&] {
        sum += Var_Get(out, 0, wanted);
        benchmark::DoNotOptimize(sum);
    };
    BenchPair_Report(state, BenchPair_Run(state, peer, ours));
}
BENCHMARK(BM_VarGetLastSlotVsHashMap);
} // namespace

BENCHMARK_MAIN();
