// The mixer's voices against a plain sum of the same samples, measured in the
// same run: 64 voices of 16-bit sound, each with its own volume and pan and
// played at its own rate (so every output frame is interpolated), mixed into
// 4096 frames of stereo; the baseline adds the same 64 sample runs into an
// accumulator and clamps, with no gain, pan or resampling.
// "ratio" = mixer time / plain-sum time; items are voice frames.
#include "Platform/Audio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kVoices = 64;
constexpr int kFrames = 4096;
constexpr int kSourceFrames = 22050;

std::vector<int16_t> Source(int voice)
{
    std::vector<int16_t> s(kSourceFrames);
    for (int i = 0; i < kSourceFrames; ++i)
        s[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(i * (0.01 + 0.001 * voice))));
    return s;
}

double gPlainSum = 0;

void BM_PlainSum(benchmark::State& state)
{
    std::vector<std::vector<int16_t>> sources;
    for (int v = 0; v < kVoices; ++v)
        sources.push_back(Source(v));
    std::vector<int32_t> acc(kFrames * 2);
    std::vector<int16_t> out(kFrames * 2);
    size_t offset = 0;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::fill(acc.begin(), acc.end(), 0);
        for (const std::vector<int16_t>& s : sources) {
            for (int i = 0; i < kFrames; ++i) {
                const int32_t x = s[(offset + i) % kSourceFrames];
                acc[2 * i] += x;
                acc[2 * i + 1] += x;
            }
        }
        for (int k = 0; k < kFrames * 2; ++k)
            out[k] = static_cast<int16_t>(std::clamp(acc[k], -32768, 32767));
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        offset = (offset + kFrames) % kSourceFrames;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVoices * kFrames);
    gPlainSum = total / static_cast<double>(state.iterations());
}

void BM_MixVoices(benchmark::State& state)
{
    if (!PlatAudio_OpenManual(kAudioDeviceRate)) {
        state.SkipWithError("the mixer did not open");
        return;
    }
    std::vector<PlatSound> sounds;
    for (int v = 0; v < kVoices; ++v) {
        const std::vector<int16_t> s = Source(v);
        const PlatSound sound = PlatAudio_CreateBuffer(s.data(), kSourceFrames, 1, 22050);
        PlatAudio_SetVolume(sound, -100 * (v % 20));
        PlatAudio_SetPan(sound, -3000 + 100 * v);
        PlatAudio_SetFrequency(sound, 20000 + 150 * v);
        PlatAudio_Play(sound, 1);
        sounds.push_back(sound);
    }
    std::vector<int16_t> out(kFrames * 2);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        PlatAudio_Render(out.data(), kFrames);
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVoices * kFrames);
    const double t = total / static_cast<double>(state.iterations());
    if (gPlainSum > 0)
        state.counters["ratio"] = t / gPlainSum;
    for (PlatSound s : sounds)
        PlatAudio_ReleaseBuffer(s);
    PlatAudio_Close();
}
} // namespace

BENCHMARK(BM_PlainSum);
BENCHMARK(BM_MixVoices);
BENCHMARK_MAIN();
