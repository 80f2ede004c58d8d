#pragma once
// The sound channels of the level command language: 18 numbered BASS
// handles. The level's music plays on channel 11, sonido_fx takes the first
// free channel of 1-10 and sonido_fondo drives channels 11-18. The same
// sound-file lookup serves the shell's menu, footstep and intro sounds.
//
// One thread. A handle is a stream or a music; both are stopped, paused and
// resumed with the same channel calls and freed with both free calls.
#include <cstddef>
#include <cstdint>

constexpr int kSoundExtensionCount = 11;
extern const char* const kSoundExtensions[kSoundExtensionCount];

// Looks for "wav\<name>" as given and then with each extension of
// kSoundExtensions in turn, through the program's main file system. Found:
// the path replaces the name (cut to size) and 1 is returned; otherwise the
// buffer is emptied and 0 is returned.
int SoundChannel_FindFile(char* name, size_t size);

constexpr int kSoundChannels = 18;
constexpr int kSoundFxChannels = 10;         // channels 1-10 take the short sounds
constexpr int kSoundMusicChannel = 11;
constexpr int kSoundVolumeMax = 100;

// Rows 1-18; row 0 is never used. A handle stays set after its sound has
// ended: BASS_ChannelIsActive tells a finished channel from a playing one.
struct SoundChannelTable {
    uint32_t handles[kSoundChannels + 1];
    uint8_t pauseMarks[kSoundChannels + 1];  // set by a pause of every channel
};
extern SoundChannelTable SoundChannels;

// One operation on channel 0-18; 0 takes the first of 1-10 that holds
// nothing or has stopped, and "cargar" then starts the sound at once.
// Verbs, without regard to case: "cargar" (file, volume), "iniciar" (loop 1
// repeats), "parar", "pausar", "reanudar", "eliminar", "volumen" (volume).
// Volumes outside 0-100 are clamped. A file that is missing or no sound is
// the critical error with fatal 1 (0 when that exit returns), plain 0
// without it. Returns 1 on success, also for a channel that holds nothing;
// 0 for a channel outside 0-18, no free channel or an unknown verb.
int SoundChannel_Command(int channel, const char* verb, const char* file, int volume, int loop, int fatal);
// 1 pauses the playing channels and marks them (clearing the earlier
// marks), 2 resumes the marked ones, 3 stops every channel. Returns 1.
int SoundChannel_PauseAll(int mode);

// The level's music "<level>_fondo" on channel 11, looping, at the volume
// the level's configuration last gave (100 when none has); a missing or
// unplayable file is no error. The game manager's StartLevelMusic.
void SoundChannel_StartLevelMusic(const char* levelName);
// The level music channel's volume, 0-100 (clamped); nothing when it holds
// nothing. The game manager's SetMusicVolume, when the level's
// configuration is read.
void SoundChannel_SetMusicVolume(int volume);
// Stops and frees every channel and clears the marks. The game manager's
// FreeScriptSounds, when it frees a level's sounds.
void SoundChannel_FreeAll(void);
