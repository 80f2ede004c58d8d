// What the sound device plays, read back from SDL's disk audio driver, which
// writes the device's output (16-bit stereo at 44.1 kHz) to a file.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "EngineTestSupport.h"
#include "SoundTestSupport.h"

using namespace soundtest;

namespace {
// Non-silent stretches of the output, split at 200 or more silent frames.
struct Stretch {
    // Both are in stereo frames, so a position in the sample vector is twice the value.
    size_t first, count;
};

// Walks the frames once, remembering where the current stretch began and its last audible frame. A
// stretch is closed at that last frame, so the silence that ended it is not part of its count.
std::vector<Stretch> Stretches(const std::vector<int16_t>& stereo)
{
    std::vector<Stretch> out;
    const size_t frames = stereo.size() / 2;
    size_t start = 0, lastSound = 0;
    bool inside = false;
    for (size_t i = 0; i < frames; ++i) {
        // A frame is silent only when both channels are exactly 0, so a sound panned hard to one
        // side still counts.
        const bool sound = stereo[2 * i] != 0 || stereo[2 * i + 1] != 0;
        if (sound) {
            if (!inside) {
                inside = true;
                start = i;
            }
            // Keeps the stretch open across short gaps: zero samples inside a tone do not reach
            // the limit of 200 and so do not split it.
            lastSound = i;
        } else if (inside && i - lastSound >= 200) {
            out.push_back(Stretch {start, lastSound + 1 - start});
            inside = false;
        }
    }
    // Output that ends during a sound, or soon after it, never reaches the limit inside the loop.
    if (inside)
        out.push_back(Stretch {start, lastSound + 1 - start});
    return out;
}

// The device thread plays in real time: wait for the state, with a guard.
bool WaitUntilSilent(veSoundDevice* device, int32_t channel)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (veSound_IsPlaying(device, channel)) {
        if (std::chrono::steady_clock::now() > guard)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
bool WaitForOutput(const std::string& path, uintmax_t bytes)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code ec;
    while (std::filesystem::file_size(path, ec) < bytes) {
        if (std::chrono::steady_clock::now() > guard)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
} // namespace

TEST(SoundDiskTest, TheDevicesOutputIsLouderLeftForASoundOnTheLeftAndQuieterFarAway)
{
    const std::filesystem::path dir = enginetest::ScratchDirectory();
    const std::string out = (dir / "salida.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    // The fake world is shared, so walls or sight settings left by another test are cleared first.
    World() = FakeWorld {};
    const veModuleTable modules = Modules();
    veSoundDevice* device = veSound_OpenDevice(nullptr, &modules);
    // Set back as soon as the open call returns, before any assertion can leave the test, so that
    // later devices in this process do not use the disk driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(PlatAudio_OutputRate(), 44100);

    // A quarter second at the device's own rate is 11025 frames, which makes the length in the
    // file directly comparable.
    const int32_t id = ReadBytes(device, Wav(0.25, 44100, 1, 16, 500));
    ASSERT_NE(id, 0);
    const veXform listener = Listener();
    // With a radius of 100: ten units to the left, then five radii ahead, then half a radius
    // ahead. The stretches found in the file follow this order.
    for (const veVec3& at : {veVec3 {-10, 0, 0}, veVec3 {0, 0, 500}, veVec3 {0, 0, 50}}) {
        float volume = 0, pan = 0, factor = 0;
        ASSERT_EQ(veSound_PositionalParams(&listener, &at, WorldHandle(), 100.0f, 0.0f, &volume, &pan, &factor), 1);
        const int32_t channel = veSound_StartDef(device, id, volume, pan, factor, 0);
        ASSERT_NE(channel, 0);
        ASSERT_TRUE(WaitUntilSilent(device, channel));
        // A gap of silence between the sounds: the file grows by another
        // 2048 frames before the next one starts.
        ASSERT_TRUE(WaitForOutput(out, std::filesystem::file_size(out) + 2048 * 4));
    }
    // Closing the device before reading ends the writing, so the file no longer grows under the
    // reader.
    veSound_DestroyDevice(&device);

    std::ifstream file(out, std::ios::binary);
    std::vector<int16_t> stereo;
    int16_t pair[2];
    while (file.read(reinterpret_cast<char*>(pair), sizeof pair))
        stereo.insert(stereo.end(), pair, pair + 2);
    const std::vector<Stretch> sounds = Stretches(stereo);
    ASSERT_EQ(sounds.size(), 3u) << stereo.size() / 2 << " frames written";
    for (const Stretch& s : sounds)
        EXPECT_NEAR(static_cast<double>(s.count), 0.25 * 44100, 100);
    auto levels = [&stereo](const Stretch& s) {
        // Cuts 200 frames from each end so that only the steady part is measured; the factor 2
        // turns frames into samples.
        std::vector<int16_t> part(stereo.begin() + 2 * (s.first + 200), stereo.begin() + 2 * (s.first + s.count - 200));
        return Rms(part);
    };
    const Levels left = levels(sounds[0]);
    const Levels far = levels(sounds[1]);
    const Levels near = levels(sounds[2]);
    // 10 dB in amplitude is 10^(10/20) = 3.162; the 40 dB further down are 10^(-40/20) = 0.01.
    EXPECT_NEAR(left.left / left.right, 3.162, 0.02) << "pan -0.1: the right channel 10 dB down";
    EXPECT_NEAR(near.left / near.right, 1.0, 0.01);
    EXPECT_NEAR(far.left / near.left, 0.01, 0.001) << "volume 0.6 at five radii: 40 dB down";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
