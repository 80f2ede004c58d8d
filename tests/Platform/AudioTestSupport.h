#pragma once
// The mixer without a device: each test mixes by hand at 44.1 kHz and
// reads the levels of what came out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Platform/Audio.h"

struct StereoLevels {
    double left;
    double right;
};

// Root mean square of each channel over interleaved stereo frames.
inline StereoLevels Audio_Rms(const std::vector<int16_t>& stereo, size_t firstFrame = 0, size_t frameCount = SIZE_MAX)
{
    const size_t frames = stereo.size() / 2;
    const size_t end = frameCount == SIZE_MAX ? frames : std::min(frames, firstFrame + frameCount);
    double l = 0, r = 0;
    size_t n = 0;
    for (size_t i = firstFrame; i < end; ++i, ++n) {
        l += double(stereo[2 * i]) * stereo[2 * i];
        r += double(stereo[2 * i + 1]) * stereo[2 * i + 1];
    }
    return n ? StereoLevels {std::sqrt(l / n), std::sqrt(r / n)} : StereoLevels {0, 0};
}

inline std::vector<int16_t> Audio_Render(int frames)
{
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    EXPECT_EQ(PlatAudio_Render(out.data(), frames), frames);
    return out;
}

class AudioManualTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatAudioStats stats {};
        PlatAudio_GetStats(&stats);
        ASSERT_EQ(stats.buffers, 0) << "a previous test left buffers behind";
        ASSERT_EQ(PlatAudio_OpenManual(kAudioDeviceRate), 1);
    }
    void TearDown() override
    {
        PlatAudio_Close();
        PlatAudioStats stats {};
        PlatAudio_GetStats(&stats);
        EXPECT_EQ(stats.buffers, 0);
        EXPECT_EQ(stats.sampleBytes, 0u);
    }
};
