#include "Shell/ShellMenuLinks.h"

#include "Base/Text.h"
#include "Commands/CmdLinks.h"
#include "Commands/CmdVars.h"
#include "Commands/GameControl.h"
#include "Game/Client.h"
#include "Game/ClientMove.h"
#include "Game/ClientView.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/Host.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/Server.h"
#include "Game/ServerApi.h"
#include "Game/Spawn.h"
#include "Platform/Window.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/Informe.h"
#include "Shell/KeyBindings.h"
#include "Shell/Shell.h"
#include "Shell/UiGame.h"

namespace {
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
} // namespace

void Shell_ResetMenuReady(void)
{
    Client_RestartFirstFrames();
}

void Shell_ResetForLevel(int screenWidth, int screenHeight)
{
    ShellVars.BannerShown = 1;
    ShellVars.BannerTime = 0.0f;
    Commands_ResetForLevel(screenWidth, screenHeight);
}

void Shell_LinkPlayerMenu(void)
{
    for (int n = 0; n < kPlayerMenuRows && n < kPlayerMenuOptions; ++n) {
        const PlayerMenuRow& row = SettingsVars.PlayerMenuRows[n];
        PlayerMenuOption& option = PlayerCtl.menu[n];
        option.enabled = n > 0 && row.enabled ? 1 : 0;
        option.hostOnly = row.serverOnly;
        veStr_Copy(option.file, sizeof option.file, row.command);
    }
    UiGameLinks links {};
    links.MenuReady = MenuReady;
    links.MenuBlocked = MenuBlocked;
    links.LocalActorNumber = LocalActorNumber;
    links.GamepadActive = GamepadActive;
    links.SendTextToAllClients = SendTextToAllClients;
    links.ServerLevelName = ServerLevelName;
    links.ServerElementCount = ServerElementCount;
    links.ScriptVariableCount = ScriptVariableCount;
    links.SetPlayerFlying = SetPlayerFlying;
    if (!UiGame_SetLinks(&links))
        Calvid_Error("[ERROR] Enlazando el men\xFA del jugador y la consola con el juego.\n");
}
