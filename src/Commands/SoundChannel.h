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
