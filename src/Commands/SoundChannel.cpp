/*
 * Plays, steers and frees BASS sounds through one shared table of handles, and finds their files
 * through the main file system. SoundChannel_Command is the central entry: it settles the channel,
 * clamps the volume and matches the verb; for "cargar" it hands over to Load, which resolves the
 * name with SoundChannel_FindFile before it touches the channel. The level music functions are
 * thin callers of that command on their fixed channel. Pausing all channels leaves marks in the
 * table that a later resume reads, so the pause has to come first.
 */
#include "Commands/SoundChannel.h"

#include "Base/Text.h"
#include "Commands/CmdShell.h"
#include "Game/GameGlobals.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelSounds.h"
#include "Platform/Audio.h"
#include "Vfs/Vfs.h"

char ProgramToRun[260];
SoundChannelTable SoundChannels;

const char* const kSoundExtensions[kSoundExtensionCount] = {
    ".mp3", ".wav", ".mod", ".s3m", ".it", ".xm", ".mo3", ".mtm", ".mp2", ".mp1", ".ogg",
};

namespace {
constexpr size_t kSoundNameSize = 128;
constexpr uint32_t kStreamFlags = BASS_STREAM_AUTOFREE;
constexpr uint32_t kMusicFlags = 0x284;              // looping music, as the movement sounds
constexpr uint32_t kPlayOnceFlags = BASS_STREAM_AUTOFREE;
constexpr int kFrequencyKept = 0;
// BASS takes a pan from -100 to 100; a value outside that range leaves the channel's pan
// unchanged.
constexpr int kPanKept = -101;

// A path that does not fit is not looked for: a cut name could find a
// different file.
bool Exists(veVFile* root, char* path, size_t pathSize, const char* name, const char* extension)
{
    return veStr_Format(path, pathSize, "wav\\%s%s", name, extension) && veVfs_FileExists(root, path);
}

int Clamp(int volume)
{
    return volume < 0 ? 0 : volume > kSoundVolumeMax ? kSoundVolumeMax : volume;
}

// The first of channels 1-10 that holds nothing or whose sound has ended
// (a paused one is still in use); 0 when all ten play.
int FreeFxChannel()
{
    // Row 0 is skipped, so 0 is free to mean that no channel was found. A sound that was loaded
    // but not started also reads as stopped, so its channel can be taken.
    for (int k = 1; k <= kSoundFxChannels; ++k) {
        const uint32_t h = SoundChannels.handles[k];
        if (!h || BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED)
            return k;
    }
    return 0;
}

int Load(int channel, bool automatic, const char* file, int volume, int fatal)
{
    const char* asked = file ? file : "";
    char path[kSoundNameSize];
    // The lookup overwrites its buffer, so it works on a copy and the error message can still show
    // the name that was asked for.
    veStr_Copy(path, sizeof path, asked);
    if (!SoundChannel_FindFile(path, sizeof path)) {
        if (fatal)
            Game_Error("[ERROR] No se ha podido abrir el fichero de sonido %s\n", asked);
        return 0;
    }
    uint32_t& handle = SoundChannels.handles[channel];
    // The old sound is released only after the new file was found: a missing file leaves the
    // channel as it was, while a file that BASS cannot open leaves it empty.
    LevelSounds_Release(&handle);
    handle = BASS_StreamCreateFile(0, path, 0, 0, kStreamFlags);
    // Module formats such as .xm and .it do not open as streams, so a failed stream open is tried
    // again as music.
    if (!handle)
        handle = BASS_MusicLoad(0, path, 0, 0, kMusicFlags, 0);
    if (!handle) {
        if (fatal)
            Game_Error("[ERROR] No se ha podido usar el fichero de sonido %s,\nprobablemente no sea un fichero de "
                       "sonido v\xE1lido.\n",
                       path);
        return 0;
    }
    if (automatic) {
        // The handle is either a music or a stream; the call for the other kind fails and its
        // result is ignored.
        BASS_MusicPlay(handle);
        BASS_StreamPlay(handle, 0, kPlayOnceFlags);
    }
    BASS_ChannelSetAttributes(handle, kFrequencyKept, volume, kPanKept);
    return 1;
}
} // namespace

int SoundChannel_FindFile(char* name, size_t size)
{
    if (!name || size == 0)
        return 0;
    veVFile* root = veVfs_GetMainSystem();
    char path[300];
    bool found = false;
    if (root && name[0]) {
        // For "boom" this tries wav\boom, then wav\boom.mp3, wav\boom.wav and so on; the first hit
        // wins.
        found = Exists(root, path, sizeof path, name, "");
        for (int i = 0; !found && i < kSoundExtensionCount; ++i)
            found = Exists(root, path, sizeof path, name, kSoundExtensions[i]);
    }
    if (found && veStr_Copy(name, size, path))
        return 1;
    name[0] = '\0';
    return 0;
}

int SoundChannel_Command(int channel, const char* verb, const char* file, int volume, int loop, int fatal)
{
    if (channel < 0 || channel > kSoundChannels || !verb)
        return 0;
    // Remembered before channel is replaced, because Load starts the sound only for a request on
    // channel 0.
    const bool automatic = channel == 0;
    if (automatic) {
        channel = FreeFxChannel();
        if (channel == 0)
            return 0;
    }
    volume = Clamp(volume);
    uint32_t& handle = SoundChannels.handles[channel];
    if (veStr_ICompare(verb, "cargar") == 0)
        return Load(channel, automatic, file, volume, fatal);
    if (veStr_ICompare(verb, "iniciar") == 0) {
        if (handle) {
            BASS_MusicPlay(handle);
            // The loop choice reaches streams only; a music keeps the flags it was loaded with.
            BASS_StreamPlay(handle, 0, loop == 1 ? BASS_SAMPLE_LOOP : kPlayOnceFlags);
        }
    } else if (veStr_ICompare(verb, "parar") == 0) {
        if (handle)
            BASS_ChannelStop(handle);
    } else if (veStr_ICompare(verb, "pausar") == 0) {
        if (handle)
            BASS_ChannelPause(handle);
    } else if (veStr_ICompare(verb, "reanudar") == 0) {
        if (handle)
            BASS_ChannelResume(handle);
    } else if (veStr_ICompare(verb, "eliminar") == 0) {
        LevelSounds_Release(&handle);
    } else if (veStr_ICompare(verb, "volumen") == 0) {
        if (handle)
            BASS_ChannelSetAttributes(handle, kFrequencyKept, volume, kPanKept);
    } else {
        return 0;
    }
    return 1;
}

int SoundChannel_PauseAll(int mode)
{
    SoundChannelTable& t = SoundChannels;
    if (mode == 1) {
        for (int k = 1; k <= kSoundChannels; ++k) {
            // Each mark is rewritten, so a channel that was already paused by its own command gets
            // 0 and stays paused when mode 2 resumes the others.
            t.pauseMarks[k] = 0;
            if (t.handles[k] && BASS_ChannelIsActive(t.handles[k]) == BASS_ACTIVE_PLAYING) {
                BASS_ChannelPause(t.handles[k]);
                t.pauseMarks[k] = 1;
            }
        }
    } else if (mode == 2) {
        for (int k = 1; k <= kSoundChannels; ++k)
            if (t.pauseMarks[k] && t.handles[k])
                BASS_ChannelResume(t.handles[k]);
    } else if (mode == 3) {
        for (int k = 1; k <= kSoundChannels; ++k)
            if (t.handles[k])
                BASS_ChannelStop(t.handles[k]);
    }
    return 1;
}

void SoundChannel_StartLevelMusic(const char* levelName)
{
    char name[kSoundNameSize];
    if (!levelName || !veStr_Format(name, sizeof name, "%s_fondo", levelName))
        return;
    const int volume = GameConfig.musicVolume >= 0 ? GameConfig.musicVolume : kSoundVolumeMax;
    // Loading on a numbered channel does not start the sound, hence the second command, whose loop
    // value of 1 makes a stream repeat.
    if (SoundChannel_Command(kSoundMusicChannel, "cargar", name, volume, 0, 0))
        SoundChannel_Command(kSoundMusicChannel, "iniciar", "", volume, 1, 0);
}

void SoundChannel_SetMusicVolume(int volume)
{
    SoundChannel_Command(kSoundMusicChannel, "volumen", "", volume, 0, 0);
}

void SoundChannel_FreeAll(void)
{
    for (uint32_t& handle : SoundChannels.handles)
        LevelSounds_Release(&handle);
    // Wipes the pause marks too, so a later resume cannot act on the channels of the freed sounds.
    SoundChannels = SoundChannelTable {};
}
