#include "Shell/ShellUi.h"

#include "Shell/Console.h"
#include "Shell/KeyBindings.h"
#include "Shell/PlayerMenu.h"
#include "Shell/WndProc.h"

namespace {
int RemapKey(int defaultCode)
{
    return defaultCode >= 0 && defaultCode < kKeyRemapSize ? KeyRemap[defaultCode] : defaultCode;
}

int ConsoleIsOpen(Console* console)
{
    return Console_IsOpen(console);
}

void ConsoleKeyInput(Console* console, int code, int typed)
{
    Console_KeyInput(console, code, typed);
}

void ConsolePrint(Console* console, const char* text)
{
    Console_Printf(console, "%s", text);
}
} // namespace

void ShellUi_InstallLinks(void)
{
    WndProc_Links.MenuHandleKey = Gmenu_HandleKey;
    WndProc_Links.MenuPlayerName = Gmenu_PlayerName;
    WndProc_Links.RemapKey = RemapKey;
    WndProc_Links.ConsoleIsOpen = ConsoleIsOpen;
    WndProc_Links.ConsoleSetOpen = Console_SetOpen;
    WndProc_Links.ConsoleClear = Console_Clear;
    WndProc_Links.ConsoleKeyInput = ConsoleKeyInput;
    WndProc_Links.ConsolePrint = ConsolePrint;
}
