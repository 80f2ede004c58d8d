// The dialogue reader over arbitrary file bytes, and the option words of
// opci over arbitrary argument text: the split must keep at most 128 lines
// of at most 255 characters, each terminated, whatever the bytes (no line
// ends, lone carriage returns, zero bytes, lines far past the limit), and
// the options must stay within their 63 characters.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Commands/CmdDialog.h"
#include "Commands/CmdDispatch.h"
#include "Commands/GameControl.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Game/ServerApi.h"

namespace {
void Ignore(const char*) {}
void IgnoreText(void*, int, int, const char*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kDialogueReadBytes)
        return 0;
    Game_Imports.shell = GameShellLinks{};
    Game_Imports.shell.Error = Ignore;
    NetworkRole = 0;
    Dialogues = DialogueLinesRecord{};
    GameCtl = GameControlGlobals{};
    Game_Imports.gameControl = GameControlLinks{};

    // The text as the reader holds it: the bytes read, then zeros.
    std::vector<char> text(kDialogueBufferSize, '\0');
    if (size)
        std::memcpy(text.data(), data, size);
    const int count = Dialogue_SplitLines(text.data(), size);
    if (count < 0 || count > kDialogueLines)
        __builtin_trap();
    for (int n = 1; n <= count; ++n)
        if (!std::memchr(Dialogues.lines[n], '\0', kDialogueLineSize))
            __builtin_trap();

    // The same bytes as opci's arguments; the dialogue itself is never
    // found, since there is no file system.
    char args[kCmdArgsSize];
    const size_t n = size < kCmdArgsSize - 1 ? size : kCmdArgsSize - 1;
    std::memcpy(args, data, n);
    args[n] = '\0';
    ServerApi api{};
    api.side = ApiSide_Server;
    api.SendText = IgnoreText;
    const CmdContext context{&api, nullptr, nullptr, 0, "opci", args, nullptr, 0};
    CmdRow_DialogueOptions(context);
    for (const char* option : GameCtl.options)
        if (std::strlen(option) >= kGameCtlNameSize)
            __builtin_trap();
    return 0;
}
