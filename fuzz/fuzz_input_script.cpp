// The headless input script over arbitrary text, loaded from memory and from
// a file, then replayed over the first frames of a headless window with every
// message dispatched. A script loads or is refused whole, the same from
// memory and from a file; nothing may read past the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "FuzzScratchFolder.h"
#include "Platform/Platform.h"
#include "Platform/Window.h"

namespace {
constexpr int kFrames = 70;
constexpr uint32_t kWmQuit = 0x0012;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = Fuzz_Text(data, size);
    Plat_SetBackend(PlatBackend_Headless);
    if (!Plat_Init())
        std::abort();
    // Unpaced, the frames cost nothing but their work; held to the headless
    // refresh, an input would take over a second.
    Plat_SetFramePacing(0);
    PlatWindow window = Plat_WindowCreate("fuzz", 64, 48);
    if (!window)
        std::abort();
    const int fromText = Plat_InputScriptLoadText(text.c_str());
    // The file reader refuses a NUL inside the text, which Fuzz_Text cut off.
    if (!Fuzz_WriteFile("input.txt", data, size))
        std::abort();
    const int fromFile = Plat_InputScriptLoadFile("input.txt");
    if (text.size() == size && fromFile != fromText)
        std::abort();
    Plat_InputScriptLoadText(text.c_str());
    bool quit = false;
    for (int frame = 0; frame < kFrames && !quit; ++frame) {
        Plat_FrameTick();
        PlatMsg msg;
        while (Plat_PeekMessage(&msg, 1)) {
            if (msg.message == kWmQuit)
                quit = true;
            Plat_DispatchMessage(&msg);
        }
    }
    for (int vk = 0; vk < 255; ++vk)
        Plat_GetAsyncKeyState(vk);
    Plat_Shutdown();
    return 0;
}
