// The level's music on the command language's channel 11, as the game
// manager's level load starts it and gives it the level's volume.
#include "Game/GameTestSupport.h"

#include "Commands/SoundChannel.h"
#include "Game/LevelConfigGame.h"
#include "datakit/SoundFiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int>& Volumes()
{
    static std::vector<int> volumes;
    return volumes;
}

TEST(LevelMusic, TheDemoLevelPlaysItsMusicOnChannelElevenAtItsOwnVolume)
{
    gametest::Fixture f;
    ASSERT_NE(f.mgr, nullptr);
    datakit::WavFile music;
    music.pcm = datakit::Tone(220, 20.0, 11025, 1, 8000);
    f.Write("wav\\orvak_fondo.wav", datakit::WriteWav(music));
    GameConfig = LevelGameConfig{};
    SoundChannels = SoundChannelTable{};
    Volumes().clear();
    f.mgr->links.FindSoundFile = SoundChannel_FindFile;
    f.mgr->links.StartLevelMusic = SoundChannel_StartLevelMusic;
    f.mgr->links.FreeScriptSounds = SoundChannel_FreeAll;
    f.mgr->links.SetMusicVolume = [](int volume) {
        Volumes().push_back(volume);
        SoundChannel_SetMusicVolume(volume);
    };

    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1)
        << (gametest::Errors().empty() ? "" : gametest::Errors()[0]);
    const uint32_t first = SoundChannels.handles[kSoundMusicChannel];
    ASSERT_NE(first, 0u);
    EXPECT_EQ(BASS_ChannelIsActive(first), BASS_ACTIVE_PLAYING);
    EXPECT_EQ(Volumes(), std::vector<int>{80}) << "the demo's Configuracion";

    // A script's sound goes with the level; the next load starts the music anew.
    ASSERT_EQ(SoundChannel_Command(3, "cargar", "orvak_fondo", 50, 0, 1), 1);
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1);
    EXPECT_EQ(SoundChannels.handles[3], 0u);
    EXPECT_EQ(BASS_ChannelIsActive(first), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelIsActive(SoundChannels.handles[kSoundMusicChannel]), BASS_ACTIVE_PLAYING);
    EXPECT_TRUE(gametest::Errors().empty());
    SoundChannel_FreeAll();
    GameConfig = LevelGameConfig{};
}

} // namespace
