#include "Shell/ShellUi.h"

#include "Engine/Sound.h"
#include "Shell/Console.h"
#include "Shell/KeyBindings.h"
#include "Shell/PlayerMenu.h"
#include "Shell/Shell.h"
#include "Shell/WndProc.h"
#include "ShellApi/HudTables.h"
#include "Vfs/Vfs.h"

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

void ToggleCrosshair(void)
{
    ClientHudState.crosshairShown = ClientHudState.crosshairShown ? 0 : 1;
}

// The screenshot sound, read through the program's folder into the sound
// device; 0 without a device or a readable file.
int SoundLoad(const char* fileName)
{
    if (!ShellVars.ShellSound || !ShellVars.VfsRoot || !fileName)
        return 0;
    veVFile* file = veVfs_OpenFile(fileName, ShellVars.VfsRoot, veVfsFlag_ReadOnly);
    if (!file)
        return 0;
    const int32_t id = veSound_ReadDef(file, ShellVars.ShellSound);
    veVfs_Close(file);
    return id;
}

void SoundPlay(int soundId)
{
    if (ShellVars.ShellSound)
        veSound_StartDef(ShellVars.ShellSound, soundId, 1.0f, 0.0f, 1.0f, 0);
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
    WndProc_Links.HudToggleCrosshair = ToggleCrosshair;
    WndProc_Links.SoundLoad = SoundLoad;
    WndProc_Links.SoundPlay = SoundPlay;
}
