// The file tools' start-up pass over an arbitrary data folder file: the
// skeletal animation's root-bone repair reads it as "animacion.smd" and the
// enciphered copy scrambles it; the copy keeps the file's length, and
// neither may read past a line or the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "FuzzInput.h"
#include "FuzzScratchFolder.h"
#include "Shell/FileTools.h"

namespace {
std::string Slurp(const char* path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        mkdir("datos", 0755);
        return true;
    }();
    (void)ready;
    if (size < 2 || size > 1 << 18)
        return 0;
    // The first byte holds the repair's switches: keep the root's offset,
    // and a height offset of -8 to 7 units.
    const int keep = data[0] & 1;
    const float height = static_cast<float>((data[0] >> 1) % 16) - 8.0f;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    if (!Fuzz_WriteFile("datos/animacion.smd", body, length))
        return 0;
    File_RepairAnimation("datos", keep, height);
    std::remove("datos/animacion_ok.smd");
    File_EncodeFile("datos", "animacion.smd");
    if (Slurp("datos/animacion.smd.enc").size() != length)
        __builtin_trap();
    std::remove("datos/animacion.smd.enc");
    return 0;
}
