/*
 * Plays short sounds by name through a replaceable table of library calls. A name is looked up
 * among the sounds already loaded; if absent, its file is found, loaded and given a free slot. A
 * non-zero handle is what marks a slot as taken, and loading, playing, volume changes and
 * unloading share these slots and the one stored volume.
 */
#include "Shell/UiSound.h"

#include <cstring>

#include "Base/Text.h"
#include "Commands/SoundChannel.h"
#include "Engine/ModuleTable.h"
#include "Platform/Audio.h"

namespace {
constexpr int kMaxSounds = 16;
constexpr size_t kNameSize = 64;
constexpr int kPanUnchanged = -101;
constexpr int kFullVolume = 100;
constexpr const char* kSource = "Shell\\UiSound";

struct LoadedSound {
    char name[kNameSize];
    uint32_t handle;
};

struct UiSoundState {
    LoadedSound sounds[kMaxSounds];
    int volume = kFullVolume;
};
UiSoundState gSound;

uint32_t LibraryLoad(const char* path)
{
    return BASS_StreamCreateFile(0, path, 0, 0, 0);
}

void LibraryPlay(uint32_t handle)
{
    BASS_StreamPlay(handle, 1, 0);
}

void LibrarySetVolume(uint32_t handle, int volume)
{
    // The pan value lies outside the library's -100 to 100 range, which leaves the current pan as
    // it is.
    BASS_ChannelSetAttributes(handle, 0, volume, kPanUnchanged);
}

void LibraryFree(uint32_t handle)
{
    BASS_ChannelStop(handle);
    BASS_StreamFree(handle);
}

UiSoundLinks gLinks = UiSound_LibraryLinks();

// A sound that could not be loaded is looked for again at its next play: the
// sound library may start after the first menu move.
uint32_t HandleOf(const char* name)
{
    for (const LoadedSound& sound : gSound.sounds)
        if (sound.handle && std::strcmp(sound.name, name) == 0)
            return sound.handle;
    char path[kNameSize + 16];
    if (!veStr_Copy(path, sizeof path, name) || !SoundChannel_FindFile(path, sizeof path) || !gLinks.Load)
        return 0;
    const uint32_t handle = gLinks.Load(path);
    if (!handle)
        return 0;
    // With all 16 slots taken, the new stream is given back and the name does not play; no older
    // sound is evicted.
    for (LoadedSound& sound : gSound.sounds) {
        if (!sound.handle) {
            veStr_Copy(sound.name, sizeof sound.name, name);
            sound.handle = handle;
            // The stored volume reaches a new sound here, before its first play.
            if (gLinks.SetVolume)
                gLinks.SetVolume(handle, gSound.volume);
            return handle;
        }
    }
    if (gLinks.Free)
        gLinks.Free(handle);
    return 0;
}
} // namespace

UiSoundLinks UiSound_LibraryLinks(void)
{
    return UiSoundLinks {LibraryLoad, LibraryPlay, LibrarySetVolume, LibraryFree};
}

int UiSound_SetLinks(const UiSoundLinks* links)
{
    constexpr const char* kTable = " [ERROR_SEC] Enlaces de los sonidos del interfaz";
    return veModule_SetLinks(kSource, kTable, links, &gLinks, [](veModuleChecker& c, const UiSoundLinks* t) {
        VE_MODULE_REQUIRE(c, t, Load);
        VE_MODULE_REQUIRE(c, t, Play);
    });
}

UiSoundLinks UiSound_GetLinks(void)
{
    return gLinks;
}

int UiSound_Play(const char* name)
{
    // The name must fit its slot with the terminator, so 63 characters is the longest accepted.
    if (!name || name[0] == '\0' || std::strlen(name) >= kNameSize)
        return 0;
    const uint32_t handle = HandleOf(name);
    if (!handle || !gLinks.Play)
        return 0;
    gLinks.Play(handle);
    return 1;
}

void UiSound_SetVolume(float volume)
{
    volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
    // Adding 0.5 rounds to the nearest step: 0.736 becomes 74, 0.734 becomes 73.
    gSound.volume = static_cast<int>(volume * kFullVolume + 0.5f);
    for (const LoadedSound& sound : gSound.sounds)
        if (sound.handle && gLinks.SetVolume)
            gLinks.SetVolume(sound.handle, gSound.volume);
}

void UiSound_UnloadAll(void)
{
    for (LoadedSound& sound : gSound.sounds) {
        if (sound.handle && gLinks.Free)
            gLinks.Free(sound.handle);
        // The slot is cleared even without a Free link, so the next play loads the file again.
        sound = LoadedSound {};
    }
}
