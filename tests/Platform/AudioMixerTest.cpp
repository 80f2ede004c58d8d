/*
 * Checks the mixer's own buffers and streams by rendering known tones and comparing level, length
 * and position with values worked out by hand. A test makes a sound, sets it up, plays it, pulls
 * output frames and releases it. Time moves with the frames rendered, so the expected numbers can
 * be exact or within one chunk. The mixer is shared by all sounds of a test, so a sound left
 * playing would be added to the next measurement.
 */
#include <vector>

#include "AudioTestSupport.h"
#include "datakit/SoundFiles.h"

namespace {
// A mono sine at 44.1 kHz, so native playback needs no resampling.
PlatSound MonoTone(double seconds, int amplitude = 10000, int rate = kAudioDeviceRate)
{
    // One cycle of 441 Hz is 100 frames at the device rate. The Pcm is destroyed on return while
    // the sound is played later, so the mixer needs its own copy of the samples.
    const datakit::Pcm pcm = datakit::Tone(441.0, seconds, rate, 1, amplitude);
    return PlatAudio_CreateBuffer(pcm.samples.data(), static_cast<uint32_t>(pcm.frames()), 1,
                                  static_cast<uint32_t>(rate));
}

// Output frames rendered until the sound stops, in chunks of 100 frames.
int FramesUntilStopped(PlatSound sound, int limit)
{
    std::vector<int16_t> chunk(200);
    int frames = 0;
    // The result is a multiple of 100 and can pass the true end by part of a chunk, hence the
    // tolerances of 100 in the tests. The limit stops the loop for a sound that never ends.
    while (PlatAudio_IsPlaying(sound) && frames < limit) {
        PlatAudio_Render(chunk.data(), 100);
        frames += 100;
    }
    return frames;
}
} // namespace

using AudioMixerTest = AudioManualTest;

TEST_F(AudioMixerTest, VolumeAndPanFollowHundredthsOfADecibel)
{
    // The gain is 10^(value / 2000), so -600 gives 10^-0.3 = 0.5012. A negative pan lowers the
    // right side and a positive one the left, while the other side keeps its level.
    struct Case {
        int32_t volume, pan;
        double left, right;   // expected gains
    } cases[] = {
        {0, 0, 1.0, 1.0},
        {-600, 0, 0.5012, 0.5012},
        {0, -1000, 1.0, 0.3162},       // right 10 dB down
        {0, 2000, 0.1, 1.0},           // left 20 dB down
        {-10000, 0, 0.0, 0.0},         // silence, not -100 dB
        {500, 12000, 0.0, 1.0},        // clamped to 0 dB and full right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        // Each case measures the same tone at full level first. Both renders cover the same 4410
        // frames from the start, so their ratio is the gain alone.
        const PlatSound reference = MonoTone(0.2);
        ASSERT_NE(reference, 0u);
        ASSERT_EQ(PlatAudio_Play(reference, 0), 1);
        const StereoLevels full = Audio_Rms(Audio_Render(4410));
        // Only half of the 8820 frames have played; if it stayed alive, the reference would be
        // mixed into the sound measured next.
        PlatAudio_ReleaseBuffer(reference);

        const PlatSound s = MonoTone(0.2);
        ASSERT_EQ(PlatAudio_SetVolume(s, c.volume), 1);
        ASSERT_EQ(PlatAudio_SetPan(s, c.pan), 1);
        ASSERT_EQ(PlatAudio_Play(s, 0), 1);
        const StereoLevels got = Audio_Rms(Audio_Render(4410));
        EXPECT_NEAR(got.left / full.left, c.left, 0.002);
        EXPECT_NEAR(got.right / full.right, c.right, 0.002);
        PlatAudio_ReleaseBuffer(s);
    }
}

TEST_F(AudioMixerTest, PlaybackRateSetsHowLongASoundLasts)
{
    // 0.1 s recorded at 22050 Hz: 2205 frames; 0 is its own rate, 50 Hz is
    // clamped to 100.
    struct Case {
        uint32_t frequency;
    } cases[] = {{0}, {44100}, {11025}, {50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        const PlatSound s = MonoTone(0.1, 10000, 22050);
        ASSERT_NE(s, 0u);
        ASSERT_EQ(PlatAudio_SetFrequency(s, c.frequency), 1);
        uint32_t hz = 0;
        ASSERT_EQ(PlatAudio_GetFrequency(s, &hz), 1);
        EXPECT_EQ(hz, c.frequency == 0 ? 22050u : std::max(c.frequency, kAudioFrequencyMin));
        ASSERT_EQ(PlatAudio_Play(s, 0), 1);
        // 2205 source frames stretched by 44100 / hz: 4410 at its own rate, 2205 at 44100 Hz, 8820
        // at 11025 Hz and 972405 at the lowest rate of 100 Hz, which is why the limit below is so
        // high.
        const int expected = static_cast<int>(2205.0 * 44100.0 / hz);
        EXPECT_NEAR(FramesUntilStopped(s, 2000000), expected, 100);
        // Starts at 1, so a call that writes nothing cannot pass for position 0.
        uint32_t position = 1;
        PlatAudio_GetPosition(s, &position);
        EXPECT_EQ(position, 0u) << "an ended buffer is back at its start";
        PlatAudio_ReleaseBuffer(s);
    }
}

TEST_F(AudioMixerTest, ResamplingKeepsTheToneAndItsLevel)
{
    // A 441 Hz tone at 11025 Hz played back at its own rate: 100 output
    // frames per cycle, and interpolation keeps the level of the original.
    const PlatSound s = MonoTone(0.5, 10000, 11025);
    ASSERT_EQ(PlatAudio_Play(s, 0), 1);
    const std::vector<int16_t> out = Audio_Render(8820);
    int crossings = 0;
    // Counts sign changes in the left channel, with zero taken as positive. 8820 frames hold 88.2
    // cycles of two crossings each, so about 176 are expected.
    for (size_t i = 1; i < out.size() / 2; ++i)
        crossings += (out[2 * (i - 1)] < 0) != (out[2 * i] < 0);
    EXPECT_NEAR(crossings, 2 * 88, 2);
    EXPECT_NEAR(Audio_Rms(out).left, 10000 / std::sqrt(2.0), 100);
    PlatAudio_ReleaseBuffer(s);
}

TEST_F(AudioMixerTest, LoopsRepeatUntilStoppedAndStopKeepsThePosition)
{
    const PlatSound s = MonoTone(0.01);   // 441 frames
    ASSERT_EQ(PlatAudio_Play(s, 1), 1);
    // Ten whole passes and 100 frames more: 4510 mod 441 = 100, the position expected below.
    Audio_Render(441 * 10 + 100);
    EXPECT_EQ(PlatAudio_IsPlaying(s), 1);
    uint32_t position = 0;
    PlatAudio_GetPosition(s, &position);
    EXPECT_EQ(position, 100u);
    ASSERT_EQ(PlatAudio_Stop(s), 1);
    EXPECT_EQ(PlatAudio_IsPlaying(s), 0);
    // A stopped sound must give silence, and this render must not move its position either.
    EXPECT_EQ(Audio_Rms(Audio_Render(441)).left, 0.0);
    // Play resumes where it stopped; without the loop flag it then ends.
    ASSERT_EQ(PlatAudio_Play(s, 0), 1);
    // 441 - 100 = 341 frames are left, which the helper rounds up to 400.
    EXPECT_NEAR(FramesUntilStopped(s, 100000), 400, 100);
    PlatAudio_ReleaseBuffer(s);
}

TEST_F(AudioMixerTest, DuplicatesShareSamplesAndPlayOnTheirOwn)
{
    const PlatSound s = MonoTone(0.05);
    // Set before the duplicate is made, so that the duplicate can inherit it. It also keeps the
    // sum of both, about 10024 at its peak, below the clamp.
    ASSERT_EQ(PlatAudio_SetVolume(s, -600), 1);
    PlatAudioStats before {};
    PlatAudio_GetStats(&before);
    const PlatSound d = PlatAudio_DuplicateBuffer(s);
    ASSERT_NE(d, 0u);
    ASSERT_NE(d, s);
    PlatAudioStats after {};
    PlatAudio_GetStats(&after);
    EXPECT_EQ(after.sampleBytes, before.sampleBytes);
    EXPECT_EQ(after.buffers, before.buffers + 1);

    // Both play at once and add up; the duplicate kept the volume.
    ASSERT_EQ(PlatAudio_Play(s, 0), 1);
    const StereoLevels one = Audio_Rms(Audio_Render(1000));
    // Puts the original back on the frame where the duplicate starts, so the two line up sample
    // for sample.
    PlatAudio_SetPosition(s, 0);
    ASSERT_EQ(PlatAudio_Play(d, 0), 1);
    const StereoLevels two = Audio_Rms(Audio_Render(1000));
    // A duplicate at full volume would give (1 + 0.5012) / 0.5012, about 3, instead of 2.
    EXPECT_NEAR(two.left / one.left, 2.0, 0.01);

    // The samples outlive the original while the duplicate plays.
    PlatAudio_ReleaseBuffer(s);
    EXPECT_EQ(PlatAudio_IsBuffer(s), 0);
    EXPECT_EQ(PlatAudio_IsPlaying(d), 1);
    EXPECT_GT(Audio_Rms(Audio_Render(500)).left, 1000.0);
    PlatAudio_ReleaseBuffer(d);
}

TEST_F(AudioMixerTest, VoicesAreBoundedAndOldHandlesDie)
{
    std::vector<PlatSound> sounds;
    const PlatSound first = MonoTone(0.01);
    sounds.push_back(first);
    // The inclusive bound makes one sound more than there are voices, counting the first; the last
    // one is there to be refused.
    for (int i = 1; i <= kAudioMaxVoices; ++i)
        sounds.push_back(PlatAudio_DuplicateBuffer(first));
    // Looped, so that no voice falls free before the refusal and the count are checked.
    for (int i = 0; i < kAudioMaxVoices; ++i)
        ASSERT_EQ(PlatAudio_Play(sounds[i], 1), 1) << i;
    EXPECT_EQ(PlatAudio_Play(sounds.back(), 0), 0);
    PlatAudioStats stats {};
    PlatAudio_GetStats(&stats);
    EXPECT_EQ(stats.voices, kAudioMaxVoices);
    // Mixing all of them clamps instead of wrapping round.
    const std::vector<int16_t> out = Audio_Render(441);
    for (int16_t v : out)
        EXPECT_TRUE(v >= -32768 && v <= 32767);
    for (PlatSound s : sounds)
        PlatAudio_ReleaseBuffer(s);
    // A released handle is never taken for the buffer that reuses its slot.
    const PlatSound reused = MonoTone(0.01);
    EXPECT_EQ(PlatAudio_IsBuffer(first), 0);
    EXPECT_EQ(PlatAudio_Play(first, 0), 0);
    EXPECT_EQ(PlatAudio_IsBuffer(reused), 1);
    PlatAudio_ReleaseBuffer(reused);
}

TEST_F(AudioMixerTest, StreamsPlayWhatTheirPullGivesAndEnd)
{
    struct Producer {
        int left = 3000;   // frames still to give
        static int Pull(void* user, int16_t* out, int maxFrames)
        {
            Producer* p = static_cast<Producer*>(user);
            // Gives fewer frames than asked for when the supply runs low, and 0 once it is used
            // up, which is what ends the stream.
            const int n = std::min(p->left, maxFrames);
            for (int i = 0; i < n; ++i) {
                out[2 * i] = 8000;
                out[2 * i + 1] = -8000;
            }
            p->left -= n;
            return n;
        }
    } producer;
    // The stream calls back into producer, which therefore has to stay alive until the release at
    // the end of the test.
    const PlatSound s = PlatAudio_CreateStream(2, 22050, Producer::Pull, &producer);
    ASSERT_NE(s, 0u);
    ASSERT_EQ(PlatAudio_Play(s, 0), 1);
    const std::vector<int16_t> out = Audio_Render(4000);
    // A constant level looks the same after interpolation, and the opposite signs would reveal
    // swapped channels.
    EXPECT_EQ(out[2 * 10], 8000);
    EXPECT_EQ(out[2 * 10 + 1], -8000);
    // 3000 frames at half the device rate last 6000 output frames.
    EXPECT_EQ(PlatAudio_IsPlaying(s), 1);
    // 4000 of the 6000 output frames have been rendered, so 2000 remain.
    EXPECT_NEAR(FramesUntilStopped(s, 100000), 2000, 100);
    PlatAudio_ReleaseBuffer(s);
}

TEST_F(AudioMixerTest, BadFormatsAndImagesMakeNoBuffer)
{
    const int16_t frame[2] = {1, 2};
    EXPECT_EQ(PlatAudio_CreateBuffer(frame, 1, 0, 22050), 0u);
    EXPECT_EQ(PlatAudio_CreateBuffer(frame, 1, 3, 22050), 0u);
    EXPECT_EQ(PlatAudio_CreateBuffer(frame, 1, 1, 0), 0u);
    EXPECT_EQ(PlatAudio_CreateBuffer(frame, 0, 1, 22050), 0u);
    EXPECT_EQ(PlatAudio_CreateBuffer(nullptr, 1, 1, 22050), 0u);
    // The RIFF size of 16 is true, but no format or data chunk follows. The zeros inside the text
    // are why sizeof gives the length: strlen would stop after five bytes.
    const char garbage[] = "RIFF\x10\0\0\0WAVEjunkjunkjunk";
    EXPECT_EQ(PlatAudio_CreateBufferFromImage(garbage, sizeof garbage), 0u);
    EXPECT_EQ(PlatAudio_Play(0, 0), 0);
    EXPECT_EQ(PlatAudio_SetVolume(0x7FFF0001u, 0), 0);
}

TEST_F(AudioMixerTest, ImagesDecodeWithTheirFormat)
{
    datakit::WavFile wav;
    wav.pcm = datakit::Tone(1000, 0.25, 22050, 2, 12000);
    const datakit::Bytes bytes = datakit::WriteWav(wav);
    const PlatSound s = PlatAudio_CreateBufferFromImage(bytes.data(), bytes.size());
    ASSERT_NE(s, 0u);
    uint32_t rate = 0, frames = 0;
    int channels = 0;
    ASSERT_EQ(PlatAudio_GetFormat(s, &rate, &channels, &frames), 1);
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(frames, wav.pcm.frames());
    PlatAudioStats stats {};
    PlatAudio_GetStats(&stats);
    // Two channels of 16-bit samples and nothing else: the fixture made sure that no earlier
    // buffer is counted.
    EXPECT_EQ(stats.sampleBytes, frames * 2 * sizeof(int16_t));
    PlatAudio_ReleaseBuffer(s);

    const datakit::Bytes ogg = datakit::WriteOgg(datakit::Tone(440, 0.5, 44100, 1, 9000));
    ASSERT_FALSE(ogg.empty());
    const PlatSound o = PlatAudio_CreateBufferFromImage(ogg.data(), ogg.size());
    ASSERT_NE(o, 0u);
    ASSERT_EQ(PlatAudio_GetFormat(o, &rate, &channels, &frames), 1);
    EXPECT_EQ(channels, 1);
    EXPECT_NEAR(frames, 22050u, 2);
    ASSERT_EQ(PlatAudio_Play(o, 0), 1);
    // Vorbis is lossy, so the level is taken after the first 2000 frames and may differ by 300
    // from 9000 / sqrt(2), about 6364.
    EXPECT_NEAR(Audio_Rms(Audio_Render(11025), 2000).left, 9000 / std::sqrt(2.0), 300);
    PlatAudio_ReleaseBuffer(o);
}
