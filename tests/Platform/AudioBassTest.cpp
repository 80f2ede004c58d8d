/*
 * Drives the BASS calls on a mixer that the tests step by hand, so playing time is counted in
 * rendered frames instead of waited for. Sound data is built in memory, then loaded either from
 * there or through a file in the scratch folder. A handle goes from load to play, render and free,
 * and its state and the RMS of the rendered frames show what happened. SetUp opens the mixer
 * before BASS, and TearDown closes them in reverse before it counts leftover buffers.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include "AudioTestSupport.h"
#include "PlatformTestUtil.h"
#include "datakit/SoundFiles.h"

namespace {
// BASS on the hand-mixed mixer, in a scratch folder for its files.
class AudioBassTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_EQ(PlatAudio_OpenManual(kAudioDeviceRate), 1);
        ASSERT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), 1);
    }
    void TearDown() override
    {
        EXPECT_EQ(BASS_Free(), 1);
        PlatAudio_Close();
        PlatAudioStats stats {};
        PlatAudio_GetStats(&stats);
        // Read after both closes, so a buffer that BASS or the mixer still holds fails the very
        // test that left it.
        EXPECT_EQ(stats.buffers, 0);
        PlatformTest::TearDown();
    }
    static void Write(const std::string& path, const datakit::Bytes& bytes)
    {
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before the next BASS call opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    }
    // Renders until the channel stops; the output frames it took.
    static int FramesUntilStopped(uint32_t handle, int limit)
    {
        int frames = 0;
        // The state is checked before each 10 ms step, so the result is a multiple of 441 and may
        // pass the true end by part of a step. A channel that is not playing gives 0. One that
        // never ends gives the limit rounded up to a step: 100000 returns 100107.
        while (BASS_ChannelIsActive(handle) == BASS_ACTIVE_PLAYING && frames < limit) {
            Audio_Render(441);
            frames += 441;
        }
        return frames;
    }
};

datakit::Bytes Wav(double seconds, int rate, int channels)
{
    datakit::WavFile f;
    f.pcm = datakit::Tone(440, seconds, rate, channels, 10000);
    return datakit::WriteWav(f);
}
} // namespace

TEST_F(AudioBassTest, ReportsTheVersionItImplementsAndStartsOnce)
{
    EXPECT_EQ(BASS_GetVersion(), 2u);
    // SetUp has already started BASS, so a second start has to be refused.
    EXPECT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), 0);
    BASS_INFO info {};
    ASSERT_EQ(BASS_GetInfo(&info), 1);
    EXPECT_GE(info.dsver, 8u);
    EXPECT_EQ(BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, 95), 1);
    EXPECT_EQ(BASS_SetConfig(77, 95), 0);
}

TEST_F(AudioBassTest, StreamsFromFilesPlayToTheirEndOrLoop)
{
    Write("tono.wav", Wav(0.1, 22050, 1));
    Write("tono.ogg", datakit::WriteOgg(datakit::Tone(440, 0.1, 44100, 2, 9000)));
    // The files were written in lower case without a folder, so these spellings also check that
    // case is ignored and a backslash path is understood.
    for (const char* name : {"TONO.WAV", ".\\tono.ogg"}) {
        SCOPED_TRACE(name);
        const HSTREAM h = BASS_StreamCreateFile(0, name, 0, 0, BASS_STREAM_AUTOFREE);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
        ASSERT_EQ(BASS_StreamPlay(h, 0, BASS_STREAM_AUTOFREE), 1);
        // 0.1 s is 4410 output frames at 44.1 kHz, whatever the rate of the file: the WAV holds
        // 2205 frames at 22050 Hz. The tolerance is one render step.
        EXPECT_NEAR(FramesUntilStopped(h, 100000), 4410, 441);

        // Looping: still playing after many lengths.
        ASSERT_EQ(BASS_StreamPlay(h, 0, BASS_SAMPLE_LOOP), 1);
        // The limit is exactly 100 steps, ten lengths of the tone, so equality means that the
        // channel was still playing at the limit.
        EXPECT_EQ(FramesUntilStopped(h, 44100), 44100);
        // The playing state alone does not prove that samples arrive, so the level is checked as
        // well.
        EXPECT_GT(Audio_Rms(Audio_Render(2000)).left, 1000.0);
        EXPECT_EQ(BASS_MusicFree(h), 0) << "a stream is not freed as music";
        EXPECT_EQ(BASS_StreamFree(h), 1);
        EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
    }
}

TEST_F(AudioBassTest, ModulesLoadAsMusicAndNotAsStreams)
{
    const datakit::Bytes mod = datakit::WriteMod({});
    Write("musica.mod", mod);
    EXPECT_EQ(BASS_StreamCreateFile(0, "musica.mod", 0, 0, 0x80), 0u);
    const HMUSIC m = BASS_MusicLoad(0, "musica.mod", 0, 0, 0x284, 0);
    ASSERT_NE(m, 0u);
    EXPECT_EQ(BASS_StreamPlay(m, 0, 0x80), 0) << "each play starts only its own kind";
    ASSERT_EQ(BASS_MusicPlay(m), 1);
    EXPECT_EQ(BASS_ChannelIsActive(m), BASS_ACTIVE_PLAYING);
    const StereoLevels level = Audio_Rms(Audio_Render(22050));
    EXPECT_GT(level.left, 300.0);
    EXPECT_EQ(BASS_StreamFree(m), 0);
    EXPECT_EQ(BASS_MusicFree(m), 1);

    // From memory, once without and once with the loop flag.
    const HMUSIC once = BASS_MusicLoad(1, mod.data(), 0, static_cast<uint32_t>(mod.size()), 0x280, 0);
    ASSERT_NE(once, 0u);
    ASSERT_EQ(BASS_MusicPlay(once), 1);
    // One pattern of 64 rows at speed 6 and 125 BPM lasts 7.68 s.
    EXPECT_LT(FramesUntilStopped(once, 44100 * 20), 44100 * 9);
    EXPECT_EQ(BASS_MusicFree(once), 1);
    const HMUSIC looping = BASS_MusicLoad(1, mod.data(), 0, static_cast<uint32_t>(mod.size()), 0x284, 0);
    ASSERT_EQ(BASS_MusicPlay(looping), 1);
    // 10 s is more than one pass of 7.68 s, so reaching the limit exactly shows that the module
    // went round.
    EXPECT_EQ(FramesUntilStopped(looping, 44100 * 10), 44100 * 10);
    EXPECT_EQ(BASS_MusicFree(looping), 1);
}

TEST_F(AudioBassTest, PauseResumeStopAndVolume)
{
    const datakit::Bytes wav = Wav(1.0, 44100, 1);
    const HSTREAM h = BASS_StreamCreateFile(1, wav.data(), 0, wav.size(), 0x80);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(BASS_StreamPlay(h, 0, 0x80), 1);
    // The reference for the ratios below. 4410 frames hold exactly 44 cycles of the 440 Hz tone,
    // so no partial cycle skews the RMS.
    const double full = Audio_Rms(Audio_Render(4410)).left;

    ASSERT_EQ(BASS_ChannelPause(h), 1);
    EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_PAUSED);
    EXPECT_EQ(Audio_Rms(Audio_Render(4410)).left, 0.0);
    ASSERT_EQ(BASS_ChannelResume(h), 1);
    EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_PLAYING);

    // Volume 0-100 times the global stream volume; -1 and -101 leave
    // frequency and pan alone.
    ASSERT_EQ(BASS_ChannelSetAttributes(h, 0, 50, -101), 1);
    EXPECT_NEAR(Audio_Rms(Audio_Render(4410)).left / full, 0.5, 0.01);
    ASSERT_EQ(BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 50), 1);
    const StereoLevels quarter = Audio_Rms(Audio_Render(4410));
    // The two volumes multiply: 0.5 of the channel times 0.5 of all streams.
    EXPECT_NEAR(quarter.left / full, 0.25, 0.01);
    EXPECT_NEAR(quarter.right, quarter.left, 1.0);
    ASSERT_EQ(BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, 0), 1);
    EXPECT_NEAR(Audio_Rms(Audio_Render(4410)).left / full, 0.25, 0.01) << "music volume leaves streams alone";

    // A stop then a play starts over: the whole second plays again.
    ASSERT_EQ(BASS_ChannelStop(h), 1);
    EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
    ASSERT_EQ(BASS_StreamPlay(h, 0, 0x80), 1);
    // Four audible renders have used 17640 of the 44100 frames. Had the stop kept the position,
    // only 26460 would be left to play.
    EXPECT_NEAR(FramesUntilStopped(h, 100000), 44100, 441);
    EXPECT_EQ(BASS_StreamFree(h), 1);
}

TEST_F(AudioBassTest, BadFilesGiveNoHandleAndNoLargeAllocation)
{
    datakit::WavFile zeroChannels;
    zeroChannels.pcm = datakit::Tone(440, 0.05, 22050, 1, 8000);
    zeroChannels.channelsField = 0;
    datakit::WavFile zeroRate = zeroChannels;
    // Takes back the zero of the case before, so that the rate is the field under test here. The
    // next case does the same with the rate.
    zeroRate.channelsField = -1;
    zeroRate.rateField = 0;
    datakit::WavFile hugeData = zeroRate;
    hugeData.rateField = -1;
    // Claims nearly 2 GiB of data where only ten samples follow.
    hugeData.dataSizeField = 0x7FFFFFF0;
    hugeData.pcm.samples.resize(10);
    datakit::Bytes truncatedOgg = datakit::WriteOgg(datakit::Tone(440, 0.5, 44100, 1, 9000));
    truncatedOgg.resize(60);
    datakit::Bytes garbledOgg = datakit::WriteOgg(datakit::Tone(440, 0.5, 44100, 1, 9000));
    // The first 28 bytes stay intact so that the data still begins as an Ogg page; from there on
    // every seventh byte is altered.
    for (size_t i = 28; i < garbledOgg.size(); i += 7)
        garbledOgg[i] ^= 0x5A;
    datakit::ModFile shortMod;
    shortMod.truncatePatterns = true;
    datakit::ModFile hugeSample;
    hugeSample.sampleLengthField = 0xFFFF;
    const struct {
        const char* what;
        datakit::Bytes bytes;
    } cases[] = {
        {"wav 0 channels", datakit::WriteWav(zeroChannels)},
        {"wav 0 Hz", datakit::WriteWav(zeroRate)},
        {"wav data past the end", datakit::WriteWav(hugeData)},
        {"ogg truncated", truncatedOgg},
        {"ogg garbled", garbledOgg},
        {"mod truncated", datakit::WriteMod(shortMod)},
        {"mod sample past the end", datakit::WriteMod(hugeSample)},
        {"text", datakit::Bytes {'h', 'o', 'l', 'a'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The largest request is a running maximum, so it is cleared for each case; otherwise a
        // failure would also show in the cases after it. The bound below is 2049 x 2 x 2 = 8196
        // bytes.
        PlatAudio_ResetLargestRequest();
        const HSTREAM s = BASS_StreamCreateFile(1, c.bytes.data(), 0, c.bytes.size(), 0x80);
        const HMUSIC m = BASS_MusicLoad(1, c.bytes.data(), 0, static_cast<uint32_t>(c.bytes.size()), 0x284, 0);
        EXPECT_EQ(s, 0u);
        EXPECT_EQ(m, 0u);
        // Both handles should be 0 here. If a loader did accept the data, freeing the handle keeps
        // it out of the next case.
        BASS_StreamFree(s);
        BASS_MusicFree(m);
        PlatAudioStats stats {};
        PlatAudio_GetStats(&stats);
        // Only the stream's fixed window is ever allocated, whatever the
        // header claims.
        EXPECT_LE(stats.largestRequest, 2049u * 2 * sizeof(int16_t));
    }
    EXPECT_EQ(BASS_StreamCreateFile(0, "no_existe.wav", 0, 0, 0x80), 0u);
    EXPECT_EQ(BASS_MusicLoad(0, "no_existe.mod", 0, 0, 0x284, 0), 0u);
    EXPECT_EQ(BASS_StreamCreateFile(1, nullptr, 0, 10, 0x80), 0u);
    EXPECT_EQ(BASS_ChannelPause(0), 0);
    EXPECT_EQ(BASS_ChannelSetAttributes(12345, 0, 50, -101), 0);
}
