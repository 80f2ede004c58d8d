// What the game side reaches of the shell: the exits, the process log, the
// console and the settings the game reads, handed over before every host.
#include "Shell/ShellGameLinks.h"

#include "Base/Text.h"
#include "Game/GameGlobals.h"
#include "Game/GameMgr.h"
#include "Game/Host.h"
#include "Platform/Clock.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/Informe.h"
#include "Shell/KeyBindings.h"
#include "Shell/Shell.h"

namespace {
void Error(const char* text) { Calvid_Error("%s", text); }
void Exit(const char* text) { Calvid_Exit("%s", text); }
void Log(const char* text) { Informe_Log("%s", text); }

void ConsolePrint(const char* text)
{
    if (ShellConsole)
        Console_Printf(ShellConsole, "%s", text);
}

void ConsoleMessage(const char* text)
{
    if (ShellConsole)
        Console_AddMessage(ShellConsole, "%s", text);
}

void Wait(int milliseconds) { Plat_Sleep(static_cast<uint32_t>(milliseconds)); }
} // namespace

void Shell_LinkGame(GameMgr* mgr)
{
    GameShellLinks& links = Game_Shell;
    links.Error = Error;
    links.Exit = Exit;
    links.Log = Log;
    links.ConsolePrint = ConsolePrint;
    links.ConsoleMessage = ConsoleMessage;
    links.Wait = Wait;
    links.vfsRoot = VfsRoot;
    links.online = OnlineGame;
    links.english = InterfaceLanguage == 2;
    links.characterNumber = CharacterNumber;
    links.botsWanted = KeyBotCount;
    links.showStats = ShowStatsSwitch;
    veStr_Copy(links.gameName, sizeof links.gameName, GameName);
    HostSetup.gameMgr = mgr;
}
