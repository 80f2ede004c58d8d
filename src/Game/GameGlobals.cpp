#include "Game/GameGlobals.h"

GameGlobals GameVars;

#include <cstdarg>

#include "Base/Error.h"
#include "Base/Text.h"

GameShellLinks Game_Shell;

namespace {
constexpr size_t kGameLineSize = 1024;

void FormatLine(char* line, const char* format, va_list args)
{
    veStr_FormatV(line, kGameLineSize, format, args);
}
} // namespace

void Game_Error(const char* format, ...)
{
    char line[kGameLineSize];
    va_list args;
    va_start(args, format);
    FormatLine(line, format, args);
    va_end(args);
    if (Game_Shell.Error)
        Game_Shell.Error(line);
    else
        veError_Add("Game", __LINE__, line);
}

void Game_Log(const char* format, ...)
{
    if (!Game_Shell.Log)
        return;
    char line[kGameLineSize];
    va_list args;
    va_start(args, format);
    FormatLine(line, format, args);
    va_end(args);
    Game_Shell.Log(line);
}

void Game_ConsolePrintf(const char* format, ...)
{
    if (!Game_Shell.ConsolePrint)
        return;
    char line[kGameLineSize];
    va_list args;
    va_start(args, format);
    FormatLine(line, format, args);
    va_end(args);
    Game_Shell.ConsolePrint(line);
}

void Game_ServerPrintf(const char* format, ...)
{
    char line[kGameLineSize];
    va_list args;
    va_start(args, format);
    FormatLine(line, format, args);
    va_end(args);
    if (Game_Shell.ConsolePrint)
        Game_Shell.ConsolePrint(line);
    if (Game_Shell.Log)
        Game_Shell.Log(line);
}

const char* Game_Text(const char* spanish, const char* english)
{
    return Game_Shell.english ? english : spanish;
}
