#include "Shell/ShellUi.h"

#include "Commands/CmdVars.h"
#include "Commands/GameControl.h"
#include "Engine/Sound.h"
#include "Game/Client.h"
#include "Game/ClientMove.h"
#include "Game/ClientView.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/Host.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/Server.h"
#include "Game/ServerApi.h"
#include "Game/Spawn.h"
#include "Platform/Window.h"
#include "Shell/HudDraw.h"
#include "Shell/Informe.h"
#include "Shell/KeyBindings.h"
#include "Shell/PlayerMenu.h"
#include "Shell/Shell.h"
#include "Shell/SystemLines.h"
#include "ShellApi/HudTables.h"
#include "Vfs/Vfs.h"

namespace {
void TakeSystemLine(const char* line)
{
    Console_ParseSystemLine(line);
}

// The console's timed message lines sit at element 16 of the head-up
// display's layout and are drawn only while it is shown.
int MessageArea(int* x, int* y)
{
    *x = HudElem_X(HudElem_Messages);
    *y = HudElem_Y(HudElem_Messages);
    return HudElem_Shown(HudElem_Messages) != 0.0f ? 1 : 0;
}

Server* CurrentHostServer() { return ShellVars.ShellHost ? ShellVars.ShellHost->server : nullptr; }

// The client has drawn its first frames of the level. Without a level
// there is nothing to wait for, and the menu is the only way to start a
// game: it is ready at once.
int MenuReady()
{
    if (!ShellVars.ShellGameMgr || !ShellVars.ShellGameMgr->world || !ShellVars.ShellHost || !ShellVars.ShellHost->client)
        return 1;
    return ClientViewVars.firstFramesShown ? 1 : 0;
}

// While an external program a level started runs, the game window is
// minimised and the game waits for it: the menu stays as it is until the
// window comes back.
int MenuBlocked() { return PlayerCtl.execState != ExecState_Idle ? 1 : 0; }

// The number the menu's lines name the player by: the actor index of the
// local player's element as the client holds it (a model change of the
// level or the server's ORDEN_PEMAXY shows there first), else that of the
// character this machine plays.
int LocalActorNumber()
{
    if (ShellVars.ShellHost && ShellVars.ShellHost->client) {
        const Element* player = Client_PlayerElement(ShellVars.ShellHost->client);
        const int actor = player && player->used ? player->actorIndex : -1;
        if (actor >= 0 && Physics_IsPlayerActor(actor))
            return actor;
    }
    return Player_ActorIndexOfCharacter(Game_Imports.shell.characterNumber);
}

// The menu's "Usar Gamepad" switch with a gamepad the client found; before
// the client looked for one, whether the platform has one.
int GamepadActive()
{
    const ClientMoveState& s = ClientMoveVars;
    const int found = s.joystickChecked ? s.joystickFound : (Plat_JoystickCount() > 0 ? 1 : 0);
    return KeyUseGamepad && found ? 1 : 0;
}

void SendTextToAllClients(const char* text)
{
    if (Server* server = CurrentHostServer())
        ServerApi_SendText(&server->api, 0, 1, "%s", text);
}

const char* ServerLevelName()
{
    const Server* server = CurrentHostServer();
    return server ? server->levelName : "";
}

int ServerElementCount()
{
    const Server* server = CurrentHostServer();
    return server ? server->elementCount : 0;
}

int ScriptVariableCount() { return CmdVars.table.count; }

// Both console switches fly; NOCLIP (the console has just set its cheat and
// cleared the other) also passes through walls. Off clears both.
void SetPlayerFlying(int on)
{
    PlayerMovement.flying = on ? 1 : 0;
    PlayerMovement.noClip = on && CheatNoclip ? 1 : 0;
}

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

void ShellUi_FillLinks(ShellUiLinks* links)
{
    *links = ShellUiLinks {};
    ConsoleLinks& console = links->console;
    console.ParseSystemLine = TakeSystemLine;
    console.MessageArea = MessageArea;

    UiGameLinks& game = links->game;
    game.MenuReady = MenuReady;
    game.MenuBlocked = MenuBlocked;
    game.LocalActorNumber = LocalActorNumber;
    game.GamepadActive = GamepadActive;
    game.SendTextToAllClients = SendTextToAllClients;
    game.ServerLevelName = ServerLevelName;
    game.ServerElementCount = ServerElementCount;
    game.ScriptVariableCount = ScriptVariableCount;
    game.SetPlayerFlying = SetPlayerFlying;

    links->sound = UiSound_LibraryLinks();

    WndProcLinks& window = links->window;
    window.MenuHandleKey = Gmenu_HandleKey;
    window.MenuPlayerName = Gmenu_PlayerName;
    window.RemapKey = RemapKey;
    window.ConsoleIsOpen = ConsoleIsOpen;
    window.ConsoleSetOpen = Console_SetOpen;
    window.ConsoleClear = Console_Clear;
    window.ConsoleKeyInput = ConsoleKeyInput;
    window.ConsolePrint = ConsolePrint;
    window.HudToggleCrosshair = ToggleCrosshair;
    window.SoundLoad = SoundLoad;
    window.SoundPlay = SoundPlay;
}

void ShellUi_InstallLinks(void)
{
    ShellUiLinks links;
    ShellUi_FillLinks(&links);
    if (!Console_SetLinks(&links.console) || !UiGame_SetLinks(&links.game))
        Calvid_Error("[ERROR] Enlazando el men\xFA del jugador y la consola con el juego.\n");
    if (!UiSound_SetLinks(&links.sound) || !WndProc_SetLinks(&links.window))
        Calvid_Error("[ERROR] Enlazando el procedimiento de ventana y los sonidos del interfaz.\n");
}
