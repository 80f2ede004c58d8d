// The sounds the server asks a client to play: a sound row at a position
// (tag 16) and an explosion's sound (tag 25), heard from the client camera.
#include "ClientSupport.h"

#include "Engine/Sound.h"
#include "Platform/Audio.h"
#include "Vfs/Vfs.h"
#include "datakit/SoundFiles.h"

namespace {

using clienttest::ClientRig;
using clienttest::Errors;

// Each test runs a client frame against an audio device opened in manual mode, with one short tone
// loaded as sound row 13. A test queues server records on the rig's down queue, runs the frame and
// asks through Playing whether a sound has started.
class ClientSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.Ready());
        ASSERT_EQ(PlatAudio_OpenManual(kAudioDeviceRate), 1);
        veModuleTable modules{};
        Game_FillModuleTable(&modules);
        device = veSound_OpenDevice(nullptr, &modules);
        ASSERT_NE(device, nullptr);
        rig.gm->soundDevice = device;
        datakit::WavFile wav;
        wav.pcm = datakit::Tone(440, 0.5, 22050, 1, 12000);
        wav.bits = 16;
        bytes = datakit::WriteWav(wav);
        veVfs_RegisterBuiltInSystems();
        veVfsMemoryBlock block{bytes.data(), static_cast<uint32_t>(bytes.size())};
        veVFile* file = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
        ASSERT_NE(file, nullptr);
        definition = veSound_ReadDef(file, device);
        veVfs_Close(file);
        ASSERT_NE(definition, 0);
        SoundIndexRow& row = rig.gm->soundRows[13];
        row.used = 1;
        row.definition = definition;
        // The camera sits at the origin, so a sound at {0, 0, 100} is 100 units from where it is
        // heard.
        veXform_SetIdentity(&rig.client->camera);
    }
    void TearDown() override
    {
        // The rig is a member and is destroyed after TearDown, so the game manager must let go of
        // the device before it is destroyed here.
        rig.gm->soundDevice = nullptr;
        veSound_DestroyDevice(&device);
        PlatAudio_Close();
    }
    bool Playing() const
    {
        for (SoundNode* n = device->list.first; n; n = n->next)
            if (veSound_IsPlaying(device, n->id))
                return true;
        return false;
    }

    ClientRig rig;
    veSoundDevice* device = nullptr;
    datakit::Bytes bytes;
    int32_t definition = 0;
};

TEST_F(ClientSound, ASoundRowAtAPositionIsPlayed)
{
    ProtoRecord r;
    r.U8(Tag_Sound);
    r.U16(13);
    r.Vec3(veVec3{0, 0, 100});
    rig.Down(r);
    ASSERT_EQ(Client_Frame(rig.client, 0.01f), 1);
    EXPECT_TRUE(Playing());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ClientSound, AnExplosionPlaysItsSoundUnlessItHasNone)
{
    // The record without a sound goes first, while nothing is playing; after 13 its tone could
    // still be in the list and make the check for 255 fail.
    for (int sound : {255, 13}) {
        ProtoRecord r;
        r.U8(Tag_Explosion);
        r.Vec3(veVec3{0, 0, 100});
        r.U8(4);
        r.U8(static_cast<uint8_t>(sound));
        rig.Down(r);
        ASSERT_EQ(Client_Frame(rig.client, 0.01f), 1);
        EXPECT_EQ(Playing(), sound == 13) << sound;
    }
}

TEST_F(ClientSound, AnUnloadedRowOrANonFinitePositionPlaysNothing)
{
    // Row 14 was never filled, and the second record names the loaded row with NAN as x. Both wait
    // in the queue for the same frame, which must still return 1.
    for (const auto& [sound, at] : {std::pair<int, veVec3>{14, {0, 0, 100}}, {13, {NAN, 0, 0}}}) {
        ProtoRecord r;
        r.U8(Tag_Sound);
        r.U16(static_cast<uint16_t>(sound));
        r.Vec3(at);
        rig.Down(r);
    }
    ASSERT_EQ(Client_Frame(rig.client, 0.01f), 1);
    EXPECT_FALSE(Playing());
}

} // namespace
