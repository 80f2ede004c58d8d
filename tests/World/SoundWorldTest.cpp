// Positional sound in a real level: the world's answers in the module table
// decide what a listener hears through walls and into other rooms.
#include "Engine/Sound.h"
#include "Platform/Audio.h"
#include "World/SoundWorld.h"
#include "WorldTestSupport.h"

namespace {
// Two closed rooms side by side, the first with a pillar in its middle.
datakit::LevelDesc TwoRooms()
{
    datakit::LevelDesc d;
    datakit::Level_AddRoom(d, veVec3 {0, 0, 0}, veVec3 {1000, 400, 1000}, 16);
    datakit::Level_AddRoom(d, veVec3 {2000, 0, 0}, veVec3 {3000, 400, 1000}, 16);
    datakit::LevelBrush pillar;
    pillar.min = veVec3 {450, 0, 450};
    pillar.max = veVec3 {550, 400, 550};
    d.brushes.push_back(pillar);
    return d;
}
} // namespace

TEST(SoundWorldTest, WallsMuffleAndOtherRoomsAreNotHeard)
{
    ASSERT_EQ(PlatAudio_OpenManual(kAudioDeviceRate), 1);
    veModuleTable modules = worldtest::TestModules();
    veWorld_FillSoundEntries(&modules);
    veSoundDevice* device = veSound_OpenDevice(nullptr, &modules);
    ASSERT_NE(device, nullptr);
    veWorld* world = worldtest::Build(TwoRooms());
    ASSERT_NE(world, nullptr);

    veXform listener {};
    veXform_SetIdentity(&listener);
    veXform_Translate(&listener, 100, 200, 500);
    const struct {
        const char* what;
        veVec3 at;
        float volume;
    } cases[] = {
        {"in the open, two radii", {100, 200, 900}, 0.9f},
        {"behind the pillar, four radii, heard as six", {900, 200, 500}, 0.5f},
        {"in the other room", {2500, 200, 500}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        float volume = -1, pan = 0, factor = 0;
        ASSERT_EQ(veSound_PositionalParams(&listener, &c.at, world, 200.0f, 0.0f, &volume, &pan, &factor), 1);
        EXPECT_NEAR(volume, c.volume, 1e-4);
    }
    worldtest::FreeWorld(world);
    veSound_DestroyDevice(&device);
    PlatAudio_Close();
}
