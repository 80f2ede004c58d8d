// Shared libraries: the system's ".dll" names become ".so" files, loaded
// with dlopen.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "Platform/Files.h"
#include "Platform/PlatformInternal.h"
#include "Platform/System.h"

namespace {
// Maps a system library name to a host path and opens it: Plat_LibraryLoad goes through
// Plat_LibraryFileName, then Plat_PathToHost, then dlopen. A failed load leaves its reason in
// g_lastError, one buffer shared by all callers; a later successful load does not clear it.
char g_lastError[512];

void SetError(const char* a, const char* b)
{
    std::snprintf(g_lastError, sizeof g_lastError, "%s%s", a ? a : "", b ? b : "");
}
} // namespace

int Plat_LibraryFileName(const char* systemName, char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    out[0] = 0;
    if (!systemName || !*systemName)
        return 0;
    size_t length = std::strlen(systemName);
    if (length >= 4 && PlatText_SameNoCase(systemName + length - 4, 4, ".dll", 4))
        length -= 4;
    else if (length >= 3 && PlatText_SameNoCase(systemName + length - 3, 3, ".so", 3))
        length -= 3;
    // "game.dll" keeps 4 characters and needs 4 + 3 plus the terminator, so a size of 8 fits and 7
    // is refused.
    if (length + 3 >= size)
        return 0;
    std::memcpy(out, systemName, length);
    // Four bytes: the terminator is copied with the suffix.
    std::memcpy(out + length, ".so", 4);
    return 1;
}

void* Plat_LibraryLoad(const char* systemPath)
{
    char fileName[kPlatMaxPath];
    char host[kPlatMaxHostPath];
    // The path is written two bytes in, leaving room to put "./" before it without moving it.
    if (!Plat_LibraryFileName(systemPath, fileName, sizeof fileName) ||
        !Plat_PathToHost(fileName, host + 2, sizeof host - 2)) {
        SetError("cannot map library name: ", systemPath);
        return nullptr;
    }
    // dlopen looks a bare name up in the library search path; the program
    // means the file in its current directory.
    const char* path = host + 2;
    if (!std::strchr(path, '/')) {
        host[0] = '.';
        host[1] = '/';
        path = host;
    }
    // RTLD_NOW makes an unresolved symbol fail here, not at its first call.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        SetError(dlerror(), nullptr);
    return library;
}

const char* Plat_LibraryLastError(void)
{
    return g_lastError;
}

void* Plat_LibrarySymbol(void* library, const char* name)
{
    if (!library || !name)
        return nullptr;
    return dlsym(library, name);
}

void Plat_LibraryFree(void* library)
{
    if (library)
        dlclose(library);
}
