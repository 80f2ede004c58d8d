/*
 * Checks the sound module from file to output: wave bytes become a definition with an id, starting
 * the id gives a channel, and rendered samples or the buffer's settings show what would be heard.
 * A definition plays itself when idle and through a duplicate when busy, which is why many tests
 * halt a channel before starting it again. The position tests turn a place in the world into
 * volume, pan and frequency factor, the values a start call takes. The fake world and the audio
 * device are shared by the process, so tests set the state they depend on and close what they
 * open.
 */
#include <cstring>
#include <string>

#include "EngineTestSupport.h"
#include "SoundTestSupport.h"

using namespace soundtest;

using SoundReadTest = SoundTest;
using SoundPlayTest = SoundTest;
using SoundPositionTest = SoundTest;

TEST_F(SoundReadTest, WaveFilesOfEveryPlayableFormatRead)
{
    // Puts a LIST chunk in the file and the data ahead of fmt, so a reader that relies on fixed
    // offsets or chunk order fails on this case.
    datakit::WavFile listFirst;
    listFirst.pcm = datakit::Tone(440, 0.1, 11025, 1, 9000);
    listFirst.listChunk = true;
    listFirst.dataBeforeFmt = true;
    const struct {
        const char* what;
        datakit::Bytes bytes;
        uint32_t rate;
    } cases[] = {
        {"8-bit mono 11025 Hz", Wav(0.1, 11025, 1, 8), 11025},
        {"16-bit stereo 22050 Hz", Wav(0.1, 22050, 2, 16), 22050},
        {"LIST, then data before fmt", datakit::WriteWav(listFirst), 11025},
    };
    int32_t previous = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t id = ReadBytes(device_, c.bytes);
        ASSERT_NE(id, 0);
        // Ids must keep growing from one file to the next.
        EXPECT_GT(id, previous) << "ids come from one counter";
        previous = id;
        SoundNode* d = Definition(device_, id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->baseFrequency, c.rate);
        EXPECT_EQ(d->volume, 1.0f);
        EXPECT_EQ(d->pan, 0.0f);
        // A frequency of 0 stands for the file's own rate, as the first row of the playback table
        // below shows.
        EXPECT_EQ(d->frequency, 0.0f);
        // The image is the whole file, headers included, not just its samples.
        EXPECT_EQ(d->imageSize, c.bytes.size());
    }
    EXPECT_EQ(device_->list.count, 3);
}

// Nests a wave file in a collection held in memory, then plays it after the files are closed.
TEST_F(SoundReadTest, SoundsLoadFromACollection)
{
    std::vector<uint8_t> collection;
    ASSERT_TRUE(Datakit_BuildCollection({Datakit_File("wav\\disparo.wav", Wav(0.2))}, nullptr, 0, collection));
    veVFile* memory = MemoryFile(collection);
    veVFile* col = veVfs_OpenSystem(memory, veVfsKind_Collection, nullptr, nullptr, 9);
    ASSERT_NE(col, nullptr);
    veVFile* f = veVfs_OpenFile("wav\\disparo.wav", col, veVfsFlag_ReadOnly);
    ASSERT_NE(f, nullptr);
    const int32_t id = veSound_ReadDef(f, device_);
    // Closed from the inside out: the file, the collection, then the memory under it. The start
    // call comes afterwards, so the definition has to hold its own data.
    veVfs_Close(f);
    veVfs_Close(col);
    veVfs_Close(memory);
    ASSERT_NE(id, 0);
    ASSERT_NE(veSound_StartDef(device_, id, 1.0f, 0.0f, 0.0f, 0), 0);
    EXPECT_GT(Rms(Render(2000)).left, 1000.0);
}

TEST_F(SoundReadTest, BrokenWaveFilesGiveNoDefinitionAndNoLargeAllocation)
{
    // Builds a valid short tone and lets the row change one thing in it, so a refusal can be put
    // down to that change.
    auto variant = [](auto change) {
        datakit::WavFile f;
        f.pcm = datakit::Tone(440, 0.05, 22050, 1, 8000);
        change(f);
        return datakit::WriteWav(f);
    };
    datakit::Bytes truncated = Wav(0.1);
    // Half the bytes are gone while the data chunk still declares its full size.
    truncated.resize(truncated.size() / 2);
    datakit::Bytes notRiff = Wav(0.05);
    std::memcpy(notRiff.data(), "RIFX", 4);
    datakit::Bytes notWave = Wav(0.05);
    // The form type sits at byte 8, after "RIFF" and the size field. Both this and the wrong first
    // tag are reported under the same word.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    const struct {
        const char* what;
        datakit::Bytes bytes;
        const char* log;
    } cases[] = {
        {"no RIFF", notRiff, "RIFF"},
        {"no WAVE", notWave, "RIFF"},
        {"fmt of 12 bytes", variant([](datakit::WavFile& f) { f.fmtSize = 12; }), "12 bytes"},
        {"fmt of 14 bytes", variant([](datakit::WavFile& f) { f.fmtSize = 14; }), "14 bytes"},
        {"no fmt", variant([](datakit::WavFile& f) { f.omitFmt = true; }), "fmt"},
        {"no data", variant([](datakit::WavFile& f) { f.omitData = true; }), "data"},
        {"data past the end", truncated, "past the end"},
        {"data size near 2^32", variant([](datakit::WavFile& f) { f.dataSizeField = 0xFFFFFFF0; }), "past the end"},
        {"format tag 3", variant([](datakit::WavFile& f) { f.formatTag = 3; }), "tag 3"},
        {"0 channels", variant([](datakit::WavFile& f) { f.channelsField = 0; }), "0 channels"},
        {"3 channels", variant([](datakit::WavFile& f) { f.channelsField = 3; }), "3 channels"},
        {"24 bits", variant([](datakit::WavFile& f) { f.bitsField = 24; }), "24 bits"},
        {"0 Hz", variant([](datakit::WavFile& f) { f.rateField = 0; }), "0 Hz"},
        {"200000 Hz", variant([](datakit::WavFile& f) { f.rateField = 200000; }), "200000 Hz"},
        {"block align 3", variant([](datakit::WavFile& f) { f.blockAlignField = 3; }), "block align"},
        {"empty data", variant([](datakit::WavFile& f) { f.pcm.samples.clear(); }), "data: 0 bytes"},
        {"half a frame", variant([](datakit::WavFile& f) {
             // Three samples declared as stereo make one and a half frames.
             f.pcm.samples.resize(3);
             f.channelsField = 2;
             f.blockAlignField = 4;
         }),
         "whole number"},
        {"empty file", datakit::Bytes {}, "bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        enginetest::ErrorTrail trail;
        // Starts the measurement afresh, so the largest request belongs to this file alone.
        PlatAudio_ResetLargestRequest();
        EXPECT_EQ(ReadBytes(device_, c.bytes), 0);
        EXPECT_TRUE(trail.Has("Sound")) << "an error-log entry names the module";
        EXPECT_TRUE(trail.Has(c.log)) << "and says what was wrong: " << c.log;
        PlatAudioStats stats {};
        PlatAudio_GetStats(&stats);
        // No allocation may exceed the bytes really supplied. A header claiming 0xFFFFFFF0 bytes
        // of data must be refused before that number is used as a size.
        EXPECT_LE(stats.largestRequest, c.bytes.size());
    }
    // None of the refused files may leave a half-made definition in the list.
    EXPECT_EQ(device_->list.count, 0);
    EXPECT_EQ(veSound_ReadDef(nullptr, device_), 0);
    EXPECT_EQ(veSound_ReadDef(nullptr, nullptr), 0);
}

TEST_F(SoundPlayTest, VolumePanAndFrequencyReachTheBufferInItsUnits)
{
    const int32_t id = ReadBytes(device_, Wav(1.0));
    // Volume maps linearly onto hundredths of a decibel, so 0.5 gives -5000 and 0 gives -10000.
    // Pan is scaled by 10000, so 0.25 gives 2500. The factor multiplies the file's 22050 Hz, so 2
    // gives 44100 and 0.5 gives 11025, except that 0 keeps the file's own rate.
    const struct {
        float master, volume, pan, factor;
        int32_t hundredthsDb, panHundredths;
        uint32_t hz;
    } cases[] = {
        {1.0f, 1.0f, 0.0f, 0.0f, 0, 0, 22050},
        {1.0f, 0.5f, -1.0f, 1.0f, -5000, -10000, 22050},
        {1.0f, 0.0f, 0.25f, 2.0f, -10000, 2500, 44100},
        {0.5f, 1.0f, 0.0f, 0.5f, -5000, 0, 11025},            // master volume
        {1.0f, NAN, NAN, NAN, -10000, -10000, 22050},        // NaN: silent, full left, own rate
        {1.0f, 3.0f, 7.0f, -0.5f, 0, 10000, kAudioFrequencyMin},  // clamped; receding: lowest rate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.master << " " << c.volume << " " << c.pan << " " << c.factor);
        // Set in each row because the master volume belongs to the device: the 0.5 of one row
        // would otherwise quieten the next.
        ASSERT_EQ(veSound_SetMasterVolume(device_, c.master), 1);
        const int32_t channel = veSound_StartDef(device_, id, c.volume, c.pan, c.factor, 0);
        ASSERT_EQ(channel, id) << "an idle definition plays itself";
        SoundNode* d = Definition(device_, id);
        // No row expects 1, so a getter that leaves the variable untouched is noticed.
        int32_t volume = 1, pan = 1;
        uint32_t hz = 0;
        PlatAudio_GetVolume(d->buffer, &volume);
        PlatAudio_GetPan(d->buffer, &pan);
        PlatAudio_GetFrequency(d->buffer, &hz);
        EXPECT_EQ(volume, c.hundredthsDb);
        EXPECT_EQ(pan, c.panHundredths);
        EXPECT_EQ(hz, c.hz);
        // Leaves the definition idle, so the next row plays it under its own id and not through a
        // duplicate.
        ASSERT_EQ(veSound_HaltChannel(device_, id), 1);
    }
    EXPECT_EQ(veSound_HaltChannel(device_, 999), 0);
    EXPECT_EQ(veSound_StartDef(device_, 0, 1, 0, 0, 0), 0);
    EXPECT_EQ(veSound_StartDef(device_, 999, 1, 0, 0, 0), 0);
    EXPECT_EQ(veSound_StartDef(nullptr, id, 1, 0, 0, 0), 0);
    EXPECT_EQ(veSound_AdjustChannel(device_, 999, 1, 0, 0), 0);
}

// Starts one definition twice in a row: the first start returns the definition's id, the second a
// new id for a duplicate hanging from it.
TEST_F(SoundPlayTest, APlayingSoundPlaysAgainAsADuplicate)
{
    const int32_t id = ReadBytes(device_, Wav(0.5));
    const int32_t first = veSound_StartDef(device_, id, 1.0f, 0.0f, 0.0f, 0);
    const int32_t second = veSound_StartDef(device_, id, 1.0f, 0.0f, 0.0f, 0);
    ASSERT_EQ(first, id);
    ASSERT_NE(second, 0);
    ASSERT_NE(second, first);
    SoundNode* d = Definition(device_, id);
    ASSERT_NE(d->nextDuplicate, nullptr);
    EXPECT_EQ(d->nextDuplicate->id, second);
    EXPECT_EQ(d->nextDuplicate->image, d->image) << "duplicates share the file image";
    EXPECT_EQ(veSound_IsPlaying(device_, second), 1);
    EXPECT_EQ(veSound_UnloadDef(device_, second), 0) << "only definitions unload";

    // A channel adjusts on its own; a duplicate that finished is dropped the
    // next time its definition plays.
    ASSERT_EQ(veSound_AdjustChannel(device_, second, 0.5f, 0.0f, 0.0f), 1);
    EXPECT_EQ(d->nextDuplicate->volume, 0.5f);
    EXPECT_EQ(d->volume, 1.0f);
    // Long enough for both half-second sounds to run out.
    Render(44100);
    EXPECT_EQ(veSound_IsPlaying(device_, second), 0);
    // Returning id shows that the definition is idle again. The same call removes the finished
    // duplicate, so its old id is refused below.
    ASSERT_EQ(veSound_StartDef(device_, id, 1.0f, 0.0f, 0.0f, 0), id);
    EXPECT_EQ(d->nextDuplicate, nullptr);
    EXPECT_EQ(veSound_AdjustChannel(device_, second, 1.0f, 0.0f, 0.0f), 0);
}

TEST_F(SoundPlayTest, DuplicatesAreBoundedAndLoopingOnesStopWithTheirDefinition)
{
    const int32_t id = ReadBytes(device_, Wav(0.2));
    int started = 0;
    // 37 looping starts are tried; 33 succeed and the last four return 0. Looping keeps the
    // earlier ones busy, so no start can reuse a finished voice.
    for (int i = 0; i < kSoundMaxDuplicatesPerDef + 5; ++i)
        started += veSound_StartDef(device_, id, 1.0f, 0.0f, 0.0f, 1) != 0;
    EXPECT_EQ(started, kSoundMaxDuplicatesPerDef + 1) << "the definition and its 32 copies";
    PlatAudioStats stats {};
    PlatAudio_GetStats(&stats);
    EXPECT_EQ(stats.voices, kSoundMaxDuplicatesPerDef + 1);

    // Across definitions the copies stop at 128 in all.
    std::vector<int32_t> more;
    for (int k = 0; k < 5; ++k)
        more.push_back(ReadBytes(device_, Wav(0.2)));
    int plays = 0;
    for (int32_t other : more)
        for (int i = 0; i <= kSoundMaxDuplicatesPerDef; ++i)
            plays += veSound_StartDef(device_, other, 1.0f, 0.0f, 0.0f, 1) != 0;
    // 32 copies exist already, which leaves 96. Three of the new definitions take 32 copies each
    // and the last two play only themselves, so plays is 3 * 33 + 2 = 101. Taking off the 5
    // definitions gives 32 + 101 - 5 = 128.
    EXPECT_EQ(kSoundMaxDuplicatesPerDef + plays - static_cast<int>(more.size()), kSoundMaxDuplicates);

    // Still looping after many lengths; unloading the definition stops
    // every copy of it.
    Render(44100);
    PlatAudio_GetStats(&stats);
    const int before = stats.voices;
    ASSERT_EQ(veSound_UnloadDef(device_, id), 1);
    PlatAudio_GetStats(&stats);
    // The definition and its 32 copies end together, 33 voices in all; those of the other
    // definitions go on.
    EXPECT_EQ(stats.voices, before - (kSoundMaxDuplicatesPerDef + 1));
    EXPECT_EQ(veSound_StartDef(device_, id, 1.0f, 0.0f, 0.0f, 0), 0);
}

TEST_F(SoundPositionTest, VolumeFallsWithDistanceWallsAndSight)
{
    const veXform listener = Listener();
    // With a radius of 100 the expected volume loses 0.1 for each further radius: 500 gives 1 -
    // 0.4 = 0.6. A wall stretches the distance by half, so 500 counts as 750 and gives 1 - 0.65 =
    // 0.35. At 1001 nothing is left.
    const struct {
        veVec3 at;
        bool wall, sees;
        float volume;
    } cases[] = {
        {{0, 0, 50}, false, true, 1.0f},
        {{0, 0, 500}, false, true, 0.6f},
        {{0, 0, 1001}, false, true, 0.0f},
        {{0, 0, 500}, true, true, 0.35f},      // behind a wall: 750
        {{-50, 0, 0}, false, false, 0.0f},     // another leaf it cannot see
        {{-50, 0, 0}, false, true, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << " " << c.at.z << " wall " << c.wall << " sees " << c.sees);
        // Both switches are set in each row, since the fake world keeps them from one row to the
        // next.
        World().wall = c.wall;
        World().leavesSeeEachOther = c.sees;
        float volume = -1, pan = -1, factor = -1;
        ASSERT_EQ(veSound_PositionalParams(&listener, &c.at, WorldHandle(), 100.0f, 0.0f, &volume, &pan, &factor), 1);
        EXPECT_NEAR(volume, c.volume, 1e-5);
        // The argument after the radius is 0 here, which leaves the frequency factor at 1 whatever
        // the distance, wall or sight.
        EXPECT_FLOAT_EQ(factor, 1.0f);
    }
    float volume = 1, pan = 0, factor = 0;
    const veVec3 near {0, 0, 10};
    veSound_PositionalParams(&listener, &near, WorldHandle(), 0.0f, 0.0f, &volume, &pan, &factor);
    EXPECT_EQ(volume, 0.0f) << "no radius, no sound";
    // The argument that was 0 so far is now 331, and the factor goes from 1 to 2: twice the
    // playback rate.
    veSound_PositionalParams(&listener, &near, WorldHandle(), 100.0f, 331.0f, &volume, &pan, &factor);
    EXPECT_NEAR(factor, 2.0f, 1e-5);
    // Earlier calls have already counted traces, so the count starts again before the call without
    // a world.
    World().traces = 0;
    veSound_PositionalParams(&listener, &near, nullptr, 100.0f, 0.0f, &volume, &pan, &factor);
    EXPECT_EQ(World().traces, 0) << "no world, no world tests";
    EXPECT_EQ(volume, 1.0f);
}

TEST_F(SoundPositionTest, PanFollowsTheDirectionInTheListenersSpace)
{
    // The listener turned a quarter about y: its space differs from the
    // world's, and the pan follows its space.
    veXform listener = Listener();
    veXform_SetYRotation(&listener, 3.14159265f / 2);
    // Moved as well as turned, so a pan taken from the world position without undoing both would
    // come out wrong.
    listener.TX = 100;
    veVec3 local {-10, 0, 0};
    veVec3 world {};
    // Goes from the listener's space to the world's; the call below has to find its way back to
    // ten units on the left.
    veXform_TransformPoint(&listener, &local, &world);
    float volume = 0, pan = 0, factor = 0;
    ASSERT_EQ(veSound_PositionalParams(&listener, &world, WorldHandle(), 100.0f, 0.0f, &volume, &pan, &factor), 1);
    EXPECT_NEAR(pan, -0.1f, 1e-5);
    // Straight ahead in the listener's space, although the turn puts it off to one side in world
    // axes.
    local = veVec3 {0, 0, 10};
    veXform_TransformPoint(&listener, &local, &world);
    veSound_PositionalParams(&listener, &world, WorldHandle(), 100.0f, 0.0f, &volume, &pan, &factor);
    EXPECT_NEAR(pan, 0.0f, 1e-5);
}

TEST_F(SoundPositionTest, LeftIsLouderOnTheLeftAndFarIsQuieter)
{
    const int32_t id = ReadBytes(device_, Wav(0.5, 44100));
    const veXform listener = Listener();
    // Places the sound, renders it and returns the level of both channels.
    auto levelsAt = [&](veVec3 at) {
        float volume = 0, pan = 0, factor = 0;
        veSound_PositionalParams(&listener, &at, WorldHandle(), 100.0f, 0.0f, &volume, &pan, &factor);
        EXPECT_NE(veSound_StartDef(device_, id, volume, pan, factor, 0), 0);
        // 8820 frames are 0.2 s at 44.1 kHz, within the half second of sound, so no silent tail
        // lowers the level.
        const Levels l = Rms(Render(8820));
        // Without the halt the next position would start a duplicate while this one was still
        // sounding, and the two would be measured together.
        veSound_HaltChannel(device_, id);
        return l;
    };
    // A drop of 10 dB is an amplitude ratio of 10^(10/20) = 3.162, and 40 dB is one of 100.
    const Levels left = levelsAt(veVec3 {-10, 0, 0});
    EXPECT_NEAR(left.left / left.right, 3.162, 0.01) << "pan -0.1: the right channel 10 dB down";
    const Levels near = levelsAt(veVec3 {0, 0, 50});
    const Levels far = levelsAt(veVec3 {0, 0, 500});
    EXPECT_NEAR(far.left / near.left, 0.01, 0.0005) << "volume 0.6: 40 dB down";
}

TEST(SoundDeviceTest, NoDeviceOrNoWorldQueriesLeaveTheProgramWithoutSound)
{
    const veModuleTable modules = Modules();
    // Names a driver SDL does not have, so opening the device has to fail.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    enginetest::ErrorTrail trail;
    EXPECT_EQ(veSound_OpenDevice(nullptr, &modules), nullptr);
    EXPECT_TRUE(trail.Has("no audio device"));
    // BASS still starts, in silence, and its handles work.
    ASSERT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), 1);
    EXPECT_EQ(PlatAudio_DeviceKind(), PlatAudioDevice_Silent);
    const datakit::Bytes wav = Wav(0.05);
    const HSTREAM h = BASS_StreamCreateFile(1, wav.data(), 0, wav.size(), 0x80);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(BASS_StreamPlay(h, 0, 0x80), 1);
    EXPECT_EQ(veSound_OpenDevice(nullptr, &modules), nullptr) << "the silent fallback is no sound device";
    // The silent device is released before the working driver is selected, so the later opens
    // start without one.
    BASS_Free();
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    veModuleTable missing = modules;
    // The queries into the world are required: without this one the device is refused and the log
    // names the entry.
    missing.sound.SegmentBlocked = nullptr;
    trail.Mark();
    EXPECT_EQ(veSound_OpenDevice(nullptr, &missing), nullptr);
    EXPECT_TRUE(trail.Has("sound.SegmentBlocked"));
    // Succeeds right after the refusal, which shows that the refused call left no device behind to
    // block it.
    veSoundDevice* device = veSound_OpenDevice(nullptr, &modules);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(PlatAudio_DeviceKind(), PlatAudioDevice_Sound);
    EXPECT_EQ(veSound_OpenDevice(nullptr, &modules), nullptr) << "one device per process";
    // Takes the address of the pointer and sets it to null. The audio layer must then report no
    // device, neither the real one nor the silent one.
    veSound_DestroyDevice(&device);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(PlatAudio_DeviceKind(), PlatAudioDevice_None);
}
