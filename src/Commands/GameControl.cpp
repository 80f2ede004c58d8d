#include "Commands/GameControl.h"

#include <cstring>

#include "Base/Text.h"
#include "Commands/CmdDialog.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdExternal.h"
#include "Commands/CmdGame.h"
#include "Commands/CmdFile.h"
#include "Commands/CmdVars.h"
#include "Fx/FxPool.h"
#include "Commands/SoundChannel.h"
#include "Game/DeathMatch.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelConfigScene.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/SaveGame.h"
#include "Game/ServerApi.h"
#include "Platform/System.h"
#include "Rules/Damage.h"
#include "Platform/Window.h"
#include "ShellApi/HudTables.h"
#include "Vfs/Vfs.h"

GameControlGlobals GameCtl;

namespace {
constexpr int kAnimationFinished = 2;
// What a program start that failed reports, as the system's own start
// reports a program it cannot find.
constexpr int kExecNotFound = 2;

bool ServerSide(const ServerApi* api) { return api && api->side == ApiSide_Server; }

veFloat Now(ServerApi* api) { return ServerApi_GetTime(api); }

int KeyHeld(int key)
{
    if (Game_Imports.gameControl.KeyHeld)
        return Game_Imports.gameControl.KeyHeld(key);
    return (Plat_GetAsyncKeyState(key) & kPlatKeyHeld) ? 1 : 0;
}

bool WindowExists(const char* title)
{
    if (Game_Imports.gameControl.WindowExists)
        return Game_Imports.gameControl.WindowExists(title) != 0;
    return Plat_FindWindowTitle(title) != 0;
}

// An element a row remembers may have been freed since (a player who left
// before the row fired): only a slot still in use gets its file.
Element* Living(Element* e) { return e && e->used ? e : nullptr; }

// The player a dialogue answer, a file watch or the end of an external
// program's wait runs its file for: this machine's own player, so that a
// file that gives, heals or moves "the player" reaches the one who plays.
// Without one (no player has spawned yet) the start element stands in.
Element* ForThePlayer(Element* element)
{
    Element* host = Living(PlayerCtl.hostPlayer);
    return host ? host : element;
}

void RunFile(const char* file, ServerApi* api, Element* player, Element* second)
{
    if (file[0] != '\0')
        CmdFile_Run(file, api, player, second);
}

void DialogueOptions(ServerApi* api, Element* element)
{
    GameControlGlobals& g = GameCtl;
    if (!g.optionsShown)
        return;
    for (int n = 1; n <= kDialogueOptions; ++n) {
        if (!KeyHeld('0' + n) || g.options[n][0] == '\0')
            continue;
        g.optionsShown = 0;
        Dialogues.shown = 0;
        char file[kGameCtlNameSize];
        veStr_Copy(file, sizeof file, g.options[n]);
        CmdFile_Run(file, api, ForThePlayer(element), nullptr);
        return;
    }
}

void Timers(ServerApi* api)
{
    for (int row = 1; row <= kCmdTimerRows; ++row) {
        CmdTimer& t = CmdDispatch.timers[row];
        if (!t.active || !(t.fireTime < Now(api)))
            continue;
        t.active = 0;
        // A row armed by a file with no event player fires with none; one
        // whose player has gone since is dropped.
        Element* player = Element_IfSame(t.player, t.playerGeneration);
        if (!player && t.player)
            continue;
        Element* second = Element_IfSame(t.second, t.secondGeneration);
        // The row may be armed again by the file it runs.
        char file[kCmdTimerFileSize];
        veStr_Copy(file, sizeof file, t.file);
        RunFile(file, api, player, second);
    }
}

void FileWatches(ServerApi* api, Element* element)
{
    GameControlGlobals& g = GameCtl;
    if (!(g.watchNextTest > 0 && g.watchNextTest < Now(api)))
        return;
    g.watchNextTest = Now(api) + kFileWatchPeriod;
    veVFile* root = Cmd_FileRoot();
    for (int row = 1; row <= kFileWatchRows; ++row) {
        FileWatch& w = g.watches[row];
        if (!w.active)
            continue;
        w.active = 0;
        if (!root || !veVfs_FileExists(root, w.trigger))
            continue;
        // Deleted from the file system it was found in.
        if (w.deleteTrigger)
            veVfs_DeleteFileIn(root, w.trigger);
        if (w.repeat)
            w.active = 1;
        char file[kGameCtlNameSize];
        veStr_Copy(file, sizeof file, w.file);
        RunFile(file, api, ForThePlayer(element), nullptr);
    }
}

// True when the program ends here (only a test's exit link returns).
bool LeaveGame(ServerApi* api)
{
    GameControlGlobals& g = GameCtl;
    if (g.exitTime != 0 && g.exitTime < Now(api)) {
        g.exitNow = 1;
        g.exitTime = 0;
    }
    if (!g.exitNow)
        return false;
    bool saved = true;
    if (g.saveName[0] != '\0' && veStr_ICompare(g.saveName, "nada") != 0) {
        // The save game continues at the level SALIRJUEGO names.
        veStr_Copy(SaveGameVars.saveLevelName, sizeof SaveGameVars.saveLevelName, g.saveName);
        saved = Game_SaveGameAndSettings(0) != 0;
    }
    g.exitNow = 0;
    Game_Log("Procesando el comando 'SALIRJUEGO' para salir del programa");
    constexpr const char* kLeaving = "Salida normal de Zorvane 3D usando el comando 'SALIRJUEGO'";
    // Told to save and leave, a program whose save failed leaves with the
    // failure code: a launcher must not take it for a saved game.
    if (!saved && Game_Imports.shell.ExitFailed)
        Game_Imports.shell.ExitFailed(kLeaving);
    else if (Game_Imports.shell.Exit)
        Game_Imports.shell.Exit(kLeaving);
    return true;
}

void Execute(ServerApi* api, Element* element, const char* line)
{
    char copy[kCmdTextSize];
    veStr_Copy(copy, sizeof copy, line);
    Cmd_Execute(api, element, copy);
}

// The animation commands work offline only: online the dispatcher would
// answer every line with its unavailable-command message.
void RestartAnimation(ServerApi* api, Element* element)
{
    if (Cmd_Online())
        return;
    int32_t& pending = LevelScene.animation.pending;
    if (pending != 0) {
        char line[32];
        veStr_Format(line, sizeof line, "ANI1 %d", pending);
        pending = 0;
        Execute(api, element, line);
    }
    // The level animation's playback is the effect pool's.
    int32_t& state = FxPlayback.state;
    if (state != kAnimationFinished)
        return;
    state = 0;
    // ani1 keeps its own line for a repeating animation.
    if (CmdGame.animationRepeat && CmdGame.animationReplay[0] != '\0') {
        char line[sizeof CmdGame.animationReplay];
        veStr_Copy(line, sizeof line, CmdGame.animationReplay);
        Execute(api, element, line);
    }
}

void Bars(ServerApi* api)
{
    for (int n = 1; n <= kHudDrawnBars; ++n) {
        HudBar& bar = HudBars[n];
        if (!bar.active || !bar.counting)
            continue;
        if (bar.countSwitch && Now(api) > bar.nextStep) {
            bar.nextStep = Now(api) + bar.countPeriod;
            bar.value += bar.countUp ? 1 : -1;
        }
        const char* file = nullptr;
        if (bar.value >= bar.maximum) {
            bar.counting = 0;
            file = bar.fullFile;
        } else if (bar.value < 1) {
            bar.counting = 0;
            file = bar.emptyFile;
        }
        if (file) {
            Element* owner = bar.owner ? Element_IfSame(bar.owner, bar.ownerGeneration) : Living(PlayerCtl.hostPlayer);
            char name[kHudBarFileSize];
            veStr_Copy(name, sizeof name, file);
            if (owner)
                RunFile(name, api, owner, nullptr);
        }
        if (n == kFlyingBar && bar.value < 1 && GameConfig.flyingEnergy) {
            GameConfig.flyingEnergy = 0;
            PlayerMovement.flying = 0;
            bar.counting = 0;
            bar.shown = 0;
        }
    }
}

void ExternalProgramWait(ServerApi* api, Element* element)
{
    GameControlGlobals& g = GameCtl;
    if (g.waitUntil == 0 || !(g.waitUntil < Now(api)))
        return;
    if (g.windowWait && WindowExists(g.windowTitle))
        return;
    g.waitUntil = 0;
    g.windowWait = 0;
    PlayerCtl.execState = ExecState_Over;
    if (g.afterFlag) {
        g.afterFlag = 0;
        char file[kGameCtlNameSize];
        veStr_Copy(file, sizeof file, g.afterFile);
        RunFile(file, api, ForThePlayer(element), nullptr);
    }
}
} // namespace

int Game_Control(ServerApi* api, Element* element, Element*, veFloat)
{
    if (!ServerSide(api))
        return 1;
    DialogueOptions(api, element);
    Timers(api);
    // The bots' own touch and death files that a command file's damage held back.
    Rules_RunQueuedFiles(api);
    FileWatches(api, element);
    if (LeaveGame(api))
        return 1;
    RestartAnimation(api, element);
    Bars(api);
    ExternalProgramWait(api, element);
    return 1;
}

const GameRules* GameControl_Rules(const GameRules* base)
{
    static GameRules rules{};
    if (base)
        rules = *base;
    rules.controls[kGameControlProcess] = Game_Control;
    return &rules;
}

void GameControl_ResetForLevel(void)
{
    for (CmdTimer& t : CmdDispatch.timers)
        t = CmdTimer{};
    Cmd_ResetFileWatches();
    // An animation the last level left playing would keep the next level's
    // ani1 from ever starting.
    FxPlayback.state = 0;
}

void GameControl_ClientExternal(void)
{
    GameControlGlobals& g = GameCtl;
    int32_t& state = PlayerCtl.execState;
    if (state == ExecState_Requested) {
        state = ExecState_Waiting;
        SoundChannel_PauseAll(1);
        Plat_WindowShow(Plat_MainWindow(), kPlatWindowMinimize);
        if (!g.execLaunch)
            return;
        if (!Cmd_ProgramsAllowed())
            Game_Log("[AVISO] Comando EXEC: programa externo no permitido, no se lanza (modo %d): %s", g.execShow,
                     g.execProgram);
        else if (!Cmd_StartProgramLine(g.execProgram, g.execShow))
            Game_Error("[ERROR %d] Ejecutando el comando EXEC al intentar lanzar el programa externo: %s\n",
                       kExecNotFound, g.execProgram);
    } else if (state == ExecState_Over) {
        state = ExecState_Idle;
        Plat_WindowShow(Plat_MainWindow(), 1);
        SoundChannel_PauseAll(2);
    }
}
