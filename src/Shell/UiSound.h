#pragma once
// The interface sounds: short sounds of the console keys, the menu moves and
// the key capture, found in the "wav" folder by their bare names ("menu1")
// or their file names ("nueva_tecla.wav"), loaded once and restarted on
// every play. A program without sound, or without the file, plays nothing.
#include <cstdint>

// The sound library calls the interface sounds use; a test replaces them to
// see what plays. Load takes a system path and returns 0 when it cannot.
struct UiSoundLinks {
    uint32_t (*Load)(const char* systemPath);
    void (*Play)(uint32_t handle);
    void (*SetVolume)(uint32_t handle, int volume); // 0-100
    void (*Free)(uint32_t handle);
};
// The links in use; starts as UiSound_LibraryLinks().
extern UiSoundLinks UiSound_Links;
UiSoundLinks UiSound_LibraryLinks(void);

// Plays the sound once from its start; returns 1 when it plays.
int UiSound_Play(const char* name);
// The effects volume (0-1) for every interface sound, now and later.
void UiSound_SetVolume(float volume);
// Frees every loaded sound (final release).
void UiSound_UnloadAll(void);
