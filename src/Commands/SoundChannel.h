#pragma once
// The sound channels of the level command language; here only the sound-file
// lookup that the shell's intro uses.
#include <cstddef>

constexpr int kSoundExtensionCount = 11;
extern const char* const kSoundExtensions[kSoundExtensionCount];

// Looks for "wav\<name>" as given and then with each extension of
// kSoundExtensions in turn, through the program's main file system. Found:
// the path replaces the name (cut to size) and 1 is returned; otherwise the
// buffer is emptied and 0 is returned.
int SoundChannel_FindFile(char* name, size_t size);

constexpr int kSoundChannels = 18;

// One operation on channel 0-18 (0: the first free of 1-10). Not yet
// written: returns 0.
int SoundChannel_Command(int channel, const char* verb, const char* file, int volume, int loop, int fatal);
// 1 pauses the playing channels and remembers them, 2 resumes those, 3 stops
// every channel. Not yet written: does nothing.
int SoundChannel_PauseAll(int mode);
