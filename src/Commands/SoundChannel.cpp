#include "Commands/SoundChannel.h"

#include "Base/Text.h"
#include "Commands/CmdShell.h"
#include "Vfs/Vfs.h"

char ProgramToRun[260];

const char* const kSoundExtensions[kSoundExtensionCount] = {
    ".mp3", ".wav", ".mod", ".s3m", ".it", ".xm", ".mo3", ".mtm", ".mp2", ".mp1", ".ogg",
};

namespace {
// A path that does not fit is not looked for: a cut name could find a
// different file.
bool Exists(veVFile* root, char* path, size_t pathSize, const char* name, const char* extension)
{
    return veStr_Format(path, pathSize, "wav\\%s%s", name, extension) && veVfs_FileExists(root, path);
}
} // namespace

int SoundChannel_FindFile(char* name, size_t size)
{
    if (!name || size == 0)
        return 0;
    veVFile* root = veVfs_GetMainSystem();
    char path[300];
    bool found = false;
    if (root) {
        found = Exists(root, path, sizeof path, name, "");
        for (int i = 0; !found && i < kSoundExtensionCount; ++i)
            found = Exists(root, path, sizeof path, name, kSoundExtensions[i]);
    }
    if (found && veStr_Copy(name, size, path))
        return 1;
    name[0] = '\0';
    return 0;
}

int SoundChannel_Command(int, const char*, const char*, int, int, int) { return 0; }
int SoundChannel_PauseAll(int) { return 1; }
