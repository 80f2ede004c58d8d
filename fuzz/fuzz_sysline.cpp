// The client's reader of server system lines over arbitrary bytes: a line
// from the network must never make it read past its end, write past a
// buffer or index past a table. The first byte picks the machine's role;
// forwarded commands meet the command language's own filter.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Shell/Config.h"
#include "Shell/SystemLines.h"
#include "ShellApi/HudTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    CommandLineVars.IsServer = mode & 1;
    if (mode & 4)
        HudTables_Reset();
    // An exact-size copy behind the prefix, so one byte read past the end
    // is caught by the address sanitizer. Several lines split at line feeds
    // let one input fill the chat history and the command queue.
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    size_t start = 0;
    while (start <= length) {
        size_t end = start;
        while (end < length && text[end] != '\n')
            ++end;
        std::vector<char> line(9 + (end - start) + 1);
        std::memcpy(line.data(), "[SISTEMA]", 9);
        if (end > start)
            std::memcpy(line.data() + 9, text + start, end - start);
        line.back() = '\0';
        Console_ParseSystemLine(line.data());
        start = end + 1;
    }
    if (NetCmdQueue[0].used > kNetCmdSlots || SysLines.chatWrite > kChatHistoryRows ||
        SysLines.objectPanel > kObjectCount)
        __builtin_trap();
    return 0;
}
