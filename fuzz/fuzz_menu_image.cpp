// The menu image loader over an arbitrary file, named with and without its
// extension, at its own size and rescaled: whatever the bytes, a bitmap or
// null, never a read past the file or the image.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Bitmap/Bitmap.h"
#include "FuzzInput.h"
#include "FuzzScratchFolder.h"
#include "Shell/MenuText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    // The first byte picks the name the file goes by and the rescale.
    const uint8_t pick = data[0];
    static const char* const kNames[] = {"menu.bmp", "menu.png", "menu.jpg", "menu.tga"};
    const char* name = kNames[pick & 3];
    if (!Fuzz_WriteFile(name, data + 1, size - 1))
        return 0;
    char path[64];
    if (pick & 4) {
        std::strcpy(path, name);
        path[std::strlen(path) - 4] = '\0';
    } else {
        std::strcpy(path, name);
    }
    const int width = (pick & 8) ? 16 + (pick >> 4) : 0;
    const int height = (pick & 8) ? 12 + (pick >> 5) : 0;
    if (veBitmap* bitmap = Image_Load(path, sizeof path, width, height))
        veBitmap_Destroy(&bitmap);
    std::remove(name);
    return 0;
}
