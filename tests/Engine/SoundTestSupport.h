#pragma once
// Shared support of the sound tests: a module table whose sound entries
// answer from a stand-in world, sound files opened through the file system
// (a memory block, or a file inside a collection), and the levels of what
// the mixer made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Engine/Sound.h"
#include "Platform/Audio.h"
#include "Vfs/Vfs.h"
#include "datakit/Collection.h"
#include "datakit/SoundFiles.h"

namespace soundtest {

// The stand-in world: points with x < 0 lie in leaf 1, the others in leaf 2;
// leaf 1 hears leaf 2 only when the test says so, and a wall stands between
// any two points while `wall` is set.
struct FakeWorld {
    bool leavesSeeEachOther = true;
    bool wall = false;
    int traces = 0;
};

inline FakeWorld& World()
{
    static FakeWorld w;
    return w;
}

inline veWorld* WorldHandle()
{
    return reinterpret_cast<veWorld*>(&World());
}

inline int32_t LeafAt(const veWorld*, const veVec3* p)
{
    return p->x < 0 ? 1 : 2;
}

inline int Blocked(veWorld*, const veVec3*, const veVec3*, int32_t mask)
{
    EXPECT_EQ(mask, kSoundTraceContents);
    ++World().traces;
    return World().wall ? 1 : 0;
}

inline int CanSee(veWorld*, int32_t a, int32_t b)
{
    return a == b || World().leavesSeeEachOther;
}

inline veModuleTable Modules()
{
    veModuleTable t {};
    t.sound.LeafAtPoint = LeafAt;
    t.sound.SegmentBlocked = Blocked;
    t.sound.LeafCanSee = CanSee;
    return t;
}

// A memory file over bytes the caller keeps.
inline veVFile* MemoryFile(const datakit::Bytes& bytes)
{
    veVfs_RegisterBuiltInSystems();
    static const uint8_t kEmpty = 0;
    veVfsMemoryBlock block {const_cast<uint8_t*>(bytes.empty() ? &kEmpty : bytes.data()),
                            static_cast<uint32_t>(bytes.size())};
    return veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
}

inline int32_t ReadBytes(veSoundDevice* device, const datakit::Bytes& bytes)
{
    veVFile* f = MemoryFile(bytes);
    EXPECT_NE(f, nullptr);
    if (!f)
        return 0;
    const int32_t id = veSound_ReadDef(f, device);
    veVfs_Close(f);
    return id;
}

inline datakit::Bytes Wav(double seconds, int rate = 22050, int channels = 1, int bits = 16, double hz = 1000)
{
    datakit::WavFile f;
    f.pcm = datakit::Tone(hz, seconds, rate, channels, 12000);
    f.bits = bits;
    return datakit::WriteWav(f);
}

inline SoundNode* Definition(veSoundDevice* device, int32_t id)
{
    for (SoundNode* d = device->list.first; d; d = d->next)
        if (d->id == id)
            return d;
    return nullptr;
}

struct Levels {
    double left, right;
};

inline Levels Rms(const std::vector<int16_t>& stereo, size_t first = 0)
{
    double l = 0, r = 0;
    size_t n = 0;
    for (size_t i = first; 2 * i + 1 < stereo.size(); ++i, ++n) {
        l += double(stereo[2 * i]) * stereo[2 * i];
        r += double(stereo[2 * i + 1]) * stereo[2 * i + 1];
    }
    return n ? Levels {std::sqrt(l / n), std::sqrt(r / n)} : Levels {0, 0};
}

// A listener at the origin looking along +z with no rotation.
inline veXform Listener()
{
    veXform x {};
    veXform_SetIdentity(&x);
    return x;
}

// The sound device on the hand-mixed mixer.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        World() = FakeWorld {};
        ASSERT_EQ(PlatAudio_OpenManual(kAudioDeviceRate), 1);
        const veModuleTable modules = Modules();
        device_ = veSound_OpenDevice(nullptr, &modules);
        ASSERT_NE(device_, nullptr);
    }
    void TearDown() override
    {
        veSound_DestroyDevice(&device_);
        PlatAudio_Close();
        PlatAudioStats stats {};
        PlatAudio_GetStats(&stats);
        EXPECT_EQ(stats.buffers, 0) << "every buffer goes with its device";
    }
    std::vector<int16_t> Render(int frames)
    {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        PlatAudio_Render(out.data(), frames);
        return out;
    }
    veSoundDevice* device_ = nullptr;
};

} // namespace soundtest
