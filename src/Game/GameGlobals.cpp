/*
 * Holds the game side's global state and passes its messages to the shell through the function
 * pointers in Game_Imports. Each printer formats into a stack buffer and skips a sink that is not
 * linked; only errors have a fallback, veError_Add.
 */
#include "Game/GameGlobals.h"

GameGlobals GameVars;

#include <cstdarg>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Game/GameImports.h"

namespace {
constexpr size_t kGameLineSize = 1024;
} // namespace

void Game_Error(const char* format, ...)
{
    char line[kGameLineSize];
    VE_STR_FORMAT_ARGS(line, format);
    if (Game_Imports.shell.Error)
        Game_Imports.shell.Error(line);
    else
        veError_Add("Game", __LINE__, line);
}

void Game_Log(const char* format, ...)
{
    // Tested before formatting, so an unlinked log costs no formatting work.
    if (!Game_Imports.shell.Log)
        return;
    char line[kGameLineSize];
    VE_STR_FORMAT_ARGS(line, format);
    Game_Imports.shell.Log(line);
}

void Game_ConsolePrintf(const char* format, ...)
{
    if (!Game_Imports.shell.ConsolePrint)
        return;
    char line[kGameLineSize];
    VE_STR_FORMAT_ARGS(line, format);
    Game_Imports.shell.ConsolePrint(line);
}

void Game_ServerPrintf(const char* format, ...)
{
    char line[kGameLineSize];
    VE_STR_FORMAT_ARGS(line, format);
    if (Game_Imports.shell.ConsolePrint)
        Game_Imports.shell.ConsolePrint(line);
    if (Game_Imports.shell.Log)
        Game_Imports.shell.Log(line);
}

const char* Game_Text(const char* spanish, const char* english)
{
    return Game_Imports.shell.english ? english : spanish;
}

int Game_TeamName(int team, char* out, size_t size)
{
    constexpr int kTeams = 8;
    // A team outside 1-8, an unlinked TeamName, or a null or empty name all end at the number:
    // team 9 gives "9".
    if (team >= 1 && team <= kTeams && Game_Imports.shell.TeamName) {
        const char* name = Game_Imports.shell.TeamName(team);
        if (name && name[0])
            return veStr_Copy(out, size, name);
    }
    return veStr_Format(out, size, "%d", team);
}
