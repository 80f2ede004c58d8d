// The settings readers over arbitrary files: the input is
// "<zorvane3d.ini>\0<D3D24.ini>", both written into the current folder and
// read with the start-up keys, the game settings, the late settings and the
// D3D24 pair. Every value lands within its range; every text is terminated
// within its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzInput.h"
#include "FuzzScratchFolder.h"
#include "Shell/Config.h"

namespace {
void ExpectTerminated(const char* text, size_t size)
{
    if (!std::memchr(text, 0, size))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t first = zero ? static_cast<size_t>(zero - data) : size;
    const uint8_t* rest = zero ? zero + 1 : data + size;
    if (!Fuzz_WriteFile("zorvane3d.ini", data, first) ||
        !Fuzz_WriteFile("D3D24.ini", rest, static_cast<size_t>(data + size - rest)))
        std::abort();

    Config_ResetCommandLine();
    const int log = Config_ReadStartupKeys();
    if ((log != 0 && log != 1) || (SettingsVars.ReadSystemSetting != 0 && SettingsVars.ReadSystemSetting != 1))
        std::abort();
    Config_ReadGameSettings();
    ExpectTerminated(SettingsVars.SettingsFile, sizeof SettingsVars.SettingsFile);
    for (const PlayerMenuRow& row : SettingsVars.PlayerMenuRows) {
        ExpectTerminated(row.text, sizeof row.text);
        ExpectTerminated(row.command, sizeof row.command);
    }
    Config_ReadLateSettings();
    if (SettingsVars.IntroDelay < 0 || SettingsVars.IntroDelay > 59 || (SettingsVars.FreeGarbageMemory != 0 && SettingsVars.FreeGarbageMemory != 1))
        std::abort();
    int bpp = 0, zbuffer = 0;
    Config_ReadD3D24(&bpp, &zbuffer);
    return 0;
}
