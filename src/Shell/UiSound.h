#pragma once
// The interface sounds: short sounds of the console keys, the menu moves and
// the key capture, found in the "wav" folder by their bare names ("menu1")
// or their file names ("nueva_tecla.wav"), loaded once and restarted on
// every play. A program without sound, or without the file, plays nothing.
#include <cstdint>

// The sound library calls the interface sounds use; a test replaces them to
// see what plays. The links in use start as UiSound_LibraryLinks(), and the
// shell hands those over again once at start-up (ShellUi_InstallLinks).
struct UiSoundLinks {
    // Required: a stream of a system path; 0 when it cannot.
    uint32_t (*Load)(const char* systemPath);
    // Required: restarts a loaded sound from its start.
    void (*Play)(uint32_t handle);
    // Optional: the volume of a loaded sound (0-100). Null: the sounds keep
    // the library's volume and the effects volume does not reach them.
    void (*SetVolume)(uint32_t handle, int volume);
    // Optional: stops and releases a loaded sound. Null: the handles are
    // forgotten and left to the library's own release.
    void (*Free)(uint32_t handle);
};
UiSoundLinks UiSound_LibraryLinks(void);
// Takes a copy of the links: 1 when taken. A table without a required entry
// is refused whole (one error-log entry per missing entry, naming it), as is
// a null one: 0, the links in use unchanged. Sounds already loaded keep
// their handles.
int UiSound_SetLinks(const UiSoundLinks* links);
// Test hook: the links in use.
UiSoundLinks UiSound_GetLinks(void);

// Plays the sound once from its start; returns 1 when it plays.
int UiSound_Play(const char* name);
// The effects volume (0-1) for every interface sound, now and later.
void UiSound_SetVolume(float volume);
// Frees every loaded sound (final release).
void UiSound_UnloadAll(void);
