// The commands of the console line: cheats, statistics, memory reports,
// command files, chat lines and answers to the level's questions.
#include <cstring>

#include "Base/Text.h"
#include "Game/GameGlobals.h"
#include "Game/LevelConfigGame.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Platform/System.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/Informe.h"
#include "Shell/Shell.h"
#include "Shell/UiGame.h"
#include "Shell/UiText.h"
#include "Vfs/Vfs.h"

namespace {
constexpr size_t kLineSize = kConsoleMaxLineLength + 2;
constexpr int kMaxElements = 500;
constexpr int kMaxScriptVariables = 200;
constexpr size_t kMaxCommandFileName = kConsoleCommandFileSize - 1;

enum UiSlot : int {
    Slot_ImmuneOn = 91, Slot_ImmuneOff = 92, Slot_WeaponsOn = 93, Slot_WeaponsOff = 94,
    Slot_EnemiesHold = 95, Slot_EnemiesShoot = 96, Slot_FlyOn = 97, Slot_FlyOff = 98,
    Slot_FpsSampling = 99, Slot_MemoryUsed = 100, Slot_LevelLoaded = 101, Slot_Elements = 102,
    Slot_MemoryRelease = 103, Slot_MemoryReleasing = 104, Slot_NoCommandFile = 105,
    Slot_CommandFile = 106, Slot_Unknown = 107, Slot_BotsStill = 108, Slot_BotsMove = 109,
    Slot_BlocksStill = 110, Slot_BlocksMove = 111, Slot_NoclipOn = 112, Slot_NoclipOff = 113,
    Slot_ChatShown = 114, Slot_ChatHidden = 115,
};

bool Is(const char* line, const char* keyword)
{
    return veStr_ICompare(line, keyword) == 0;
}

bool OnlineClient()
{
    return CommandLineVars.OnlineGame && !CommandLineVars.IsServer;
}

// A cheat message: printed, and sent without its line end to every client
// of an online game.
void CheatMessage(Console* c, int slot)
{
    const char* text = UiText_Get(slot);
    Console_Printf(c, "%s", text);
    if (!CommandLineVars.OnlineGame)
        return;
    char line[kUiTextSize];
    veStr_Copy(line, sizeof line, text);
    veStr_TrimRight(line);
    UiGame_SendTextToAllClients(line);
}

void ToggleCheat(Console* c, int* cheat, int onSlot, int offSlot)
{
    *cheat = *cheat ? 0 : 1;
    CheatMessage(c, *cheat ? onSlot : offSlot);
}

// Fly mode and noclip exclude each other; switching either off lands the
// player. A flight also ends without the console (a level change, the
// flying energy, the fly key, a command): a switch counts as on only while
// the player still flies its way, so one FLY after such an end flies again.
void ToggleFlight(Console* c, int* cheat, int* other, int onSlot, int offSlot)
{
    const int flying = PlayerMovement.flying != 0;
    CheatFly = CheatFly && flying && !PlayerMovement.noClip ? 1 : 0;
    CheatNoclip = CheatNoclip && flying && PlayerMovement.noClip ? 1 : 0;
    *other = 0;
    *cheat = *cheat ? 0 : 1;
    UiGame_SetPlayerFlying(*cheat);
    CheatMessage(c, *cheat ? onSlot : offSlot);
}

// A command file name is typed text that becomes part of a path: only
// letters, digits, "_" and "-", so it can name nothing outside "comandos".
bool IsCommandFileName(const char* name)
{
    const size_t length = std::strlen(name);
    if (length == 0 || length > kMaxCommandFileName)
        return false;
    for (const char* p = name; *p; ++p) {
        const char c = *p;
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_' && c != '-')
            return false;
    }
    return true;
}

void RequestCommandFile(Console* c, const char* name)
{
    char path[kConsoleCommandFileSize + 16];
    if (!IsCommandFileName(name) || !veStr_Format(path, sizeof path, "comandos\\%s.ini", name) || !ShellVars.VfsRoot ||
        !veVfs_FileExists(ShellVars.VfsRoot, path)) {
        Console_Printf(c, UiText_Get(Slot_NoCommandFile), name);
        return;
    }
    veStr_Copy(ConsoleCommandFile, sizeof ConsoleCommandFile, name);
    Console_Printf(c, UiText_Get(Slot_CommandFile), name);
    ConsoleCommandRequest = 1;
}

void ReportMemory(Console* c)
{
    Informe_MemoryData();
    Console_Printf(c, UiText_Get(Slot_MemoryUsed), static_cast<long>(Informe_MemoryGrowthMb()));
    if (OnlineClient())
        return;
    Console_Printf(c, UiText_Get(Slot_LevelLoaded), UiGame_ServerLevelName());
    Console_Printf(c, UiText_Get(Slot_Elements), UiGame_ServerElementCount(), kMaxElements);
    Console_Printf(c, UiText_Pick("Variables: %d de %d\n", "Variables: %d of %d\n"), UiGame_ScriptVariableCount(),
                   kMaxScriptVariables);
}

// The answer to a question of the level; online it also goes to the server
// under a copy of the player name (on the server its second byte says "B").
void TakeAnswer(Console* c, const char* line)
{
    GameVars.ConsoleNoticeState = 3;
    veStr_Copy(ConsoleAnswer, sizeof ConsoleAnswer, line);
    c->open = 0;
    if (!CommandLineVars.OnlineGame) {
        // The player control runs the question's command file with it.
        veStr_Copy(PlayerCtl.promptAnswer, sizeof PlayerCtl.promptAnswer, line);
        PlayerCtl.promptState = 3;
        return;
    }
    char name[kPlayerNameSize];
    veStr_Copy(name, sizeof name, CommandLineVars.PlayerName);
    if (CommandLineVars.IsServer && name[0] != '\0')
        name[1] = 'B';
    UiGame_SetPendingServerText("[SISTEMA]INPUT:%s#%s", name, line);
}

// Runs the cheat rows; false when the line is none of them.
bool RunCheat(Console* c, const char* line)
{
    if (Is(line, "INMUNE") || Is(line, "GOD"))
        ToggleCheat(c, &CheatImmune, Slot_ImmuneOn, Slot_ImmuneOff);
    else if (Is(line, "ARMAS") || Is(line, "WEAPONS"))
        ToggleCheat(c, &CheatAllWeapons, Slot_WeaponsOn, Slot_WeaponsOff);
    else if (Is(line, "ENEMIGOS") || Is(line, "ENEMIES"))
        ToggleCheat(c, &CheatEnemiesHoldFire, Slot_EnemiesHold, Slot_EnemiesShoot);
    else if (Is(line, "STATICBOTS"))
        ToggleCheat(c, &CheatStaticBots, Slot_BotsStill, Slot_BotsMove);
    else if (Is(line, "STATICBLOCKS"))
        ToggleCheat(c, &CheatStaticBlocks, Slot_BlocksStill, Slot_BlocksMove);
    else if (Is(line, "VOLAR") || Is(line, "FLY"))
        ToggleFlight(c, &CheatFly, &CheatNoclip, Slot_FlyOn, Slot_FlyOff);
    else if (Is(line, "NOCLIP"))
        ToggleFlight(c, &CheatNoclip, &CheatFly, Slot_NoclipOn, Slot_NoclipOff);
    else
        return false;
    return true;
}

// Runs the rows that need no cheats; false when the line is none of them.
bool RunPlainCommand(Console* c, const char* line, size_t length)
{
    if (Is(line, "CHAT") && CommandLineVars.OnlineGame) {
        ChatVisible = ChatVisible ? 0 : 1;
        Console_Printf(c, "%s", UiText_Get(ChatVisible ? Slot_ChatShown : Slot_ChatHidden));
    } else if (Is(line, "STATSM")) {
        if (FpsSampling == 0) {
            Console_Printf(c, "%s", UiText_Get(Slot_FpsSampling));
            c->open = 0;
            FpsSampling = StatsShown = 1;
        } else {
            FpsSampling = StatsShown = 0;
        }
    } else if (Is(line, "STATS")) {
        FpsSampling = 0;
        if (StatsShown == 0) {
            c->open = 0;
            StatsShown = 1;
        } else {
            StatsShown = 0;
        }
    } else if (Is(line, "MEM")) {
        ReportMemory(c);
    } else if (Is(line, "MEM256")) {
        // The release script of the original platform is not run: typed text
        // starts no program.
        Console_Printf(c, "%s", UiText_Get(Slot_MemoryRelease));
        Console_Printf(c, "%s", UiText_Get(Slot_MemoryReleasing));
    } else if (line[0] == '+' && length > 1 && !OnlineClient()) {
        RequestCommandFile(c, line + 1);
    } else if (Is(line, "CLS")) {
        Console_Clear(c);
    } else if ((line[0] == '<' || line[0] == '-') && length > 1 && CommandLineVars.OnlineGame) {
        UiGame_SetPendingServerText("[SISTEMA]CHAT:%s#%s", CommandLineVars.PlayerName, line);
        c->open = 0;
    } else {
        return false;
    }
    return true;
}
} // namespace

void Console_RunCommand(Console* c)
{
    if (!c)
        return;
    // The line is the lineLength bytes before the line end just stored.
    char line[kLineSize];
    size_t length = c->lineLength > 0 ? static_cast<size_t>(c->lineLength) : 0;
    if (length > kLineSize - 1)
        length = kLineSize - 1;
    const int start = ((c->write - 1 - static_cast<int>(length)) % kConsoleRingSize + kConsoleRingSize) %
                      kConsoleRingSize;
    for (size_t i = 0; i < length; ++i)
        line[i] = static_cast<char>(c->ring[(start + static_cast<int>(i)) % kConsoleRingSize]);
    line[length] = '\0';

    if (OnlineClient())
        CheatsAllowed = 0;
    // A waiting question takes the line whatever it says: an answer that
    // happens to be a command word must not run the command.
    if (GameVars.ConsoleNoticeState == 2) {
        TakeAnswer(c, line);
        return;
    }
    // A level's configuration may forbid the cheats on that level alone.
    if (CheatsAllowed && !GameConfig.cheatsOff && RunCheat(c, line))
        return;
    if (RunPlainCommand(c, line, length))
        return;
    Console_Printf(c, "%s", UiText_Get(Slot_Unknown));
}
