// The command-line parser over arbitrary bytes: it must never read past the
// end of the line nor write past a buffer. Fatal texts are caught by the
// parser's hook instead of ending the process.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Shell/Config.h"

namespace {
void IgnoreFatal(const char*)
{
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that reading one byte past the terminator is
    // caught by the address sanitizer.
    std::vector<char> line(size + 1);
    if (size)
        std::memcpy(line.data(), data, size);
    line[size] = '\0';
    Config_SetFatalHook(IgnoreFatal);
    Config_ResetCommandLine();
    Config_ParseCommandLine(line.data());

    char token[kCmdTokenSize];
    const char* pos = line.data();
    for (int isOption = 0; pos && *pos; isOption ^= 1) {
        const char* next = Calvid_ReadArg(pos, isOption, token, sizeof token);
        if (!next)
            break;
        if (next <= pos || next > line.data() + size)
            __builtin_trap();
        pos = next;
    }
    return 0;
}
