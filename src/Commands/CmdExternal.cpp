#include "Commands/CmdExternal.h"

#include <cstdlib>
#include <cstring>

#include "Base/Text.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdGame.h"
#include "Commands/CmdShell.h"
#include "Commands/CmdVars.h"
#include "Commands/GameControl.h"
#include "Commands/SoundChannel.h"
#include "Game/GameImports.h"
#include "Game/PlayerControl.h"
#include "Game/ServerApi.h"
#include "Game/GameGlobals.h"
#include "Platform/Encoding.h"
#include "Platform/Files.h"
#include "Platform/Ini.h"
#include "Platform/System.h"

namespace {
constexpr size_t kShortField = 4;            // 3 characters
constexpr int kExecShowDefault = 1;
constexpr int kExecShowLast = 13;
// exec_proceso's SHOW: 0-11, else 7 (minimised, not activated).
constexpr int kOpenShowDefault = 7;
constexpr int kOpenShowLast = 11;
// What the variable ERROR_EXEC_PROCESO reports: above 32 a start, below it
// the reason it failed (file not found; access denied).
constexpr int kOpenStarted = 42;
constexpr int kOpenNotFound = 2;
constexpr int kOpenRefused = 5;
constexpr size_t kMaxProgramWords = 32;
const char* const kOwnProgramNames[] = {"Zorvane3d.exe", "zorvane3d.exe", "ZORVANE3D.EXE", "Zorvane3D.EXE"};

// The program's own files, which no script's name (nor a player's typed
// text, through a variable) may write or delete: the program, its driver
// and its settings (the shell's and each game's "<game>_zorvane3d.ini").
const char* const kProgramFiles[] = {"zorvane3d", "zorvane3d.exe", "Filarin.dll", "Filarin.so",
                                     "libzvplatform.so"};
constexpr const char* kSettingsName = "zorvane3d.ini";
constexpr const char* kSettingsFile = ".\\zorvane3d.ini";
constexpr const char* kSettingsSection = "zorvane3d";
constexpr const char* kProgramsSetting = "programas_externos";

bool IsNada(const char* text) { return veStr_ICompare(text, "nada") == 0; }

const char* SkipHere(const char* name)
{
    while (name[0] == '.' && (name[1] == '\\' || name[1] == '/'))
        name += 2;
    return name;
}

// Whether a program name ("Zorvane3d.exe", ".\\Zorvane3d.exe") is this
// program's.
bool IsOwnProgram(const char* name)
{
    for (const char* own : kOwnProgramNames)
        if (veStr_ICompare(SkipHere(name), own) == 0)
            return true;
    return false;
}

} // namespace

bool Cmd_ProgramFile(const char* name)
{
    if (!name)
        return false;
    name = SkipHere(name);
    // The program's files are all in its own folder.
    if (std::strpbrk(name, "\\/"))
        return false;
    for (const char* own : kProgramFiles)
        if (veStr_ICompare(name, own) == 0)
            return true;
    const size_t length = std::strlen(name), settings = std::strlen(kSettingsName);
    return length >= settings && veStr_ICompare(name + length - settings, kSettingsName) == 0;
}

bool Cmd_ProgramsAllowed(void)
{
    if (Game_Imports.gameControl.ProgramsAllowed)
        return Game_Imports.gameControl.ProgramsAllowed() != 0;
    char value[8];
    Plat_IniGetString(kSettingsSection, kProgramsSetting, "no", value, sizeof value, kSettingsFile);
    return veStr_ICompare(value, "si") == 0;
}

namespace {
veFloat Now(ServerApi* api) { return ServerApi_GetTime(api); }

// A part of text up to the next separator (or the end), into out cut to its
// size; returns where the part ended (at the separator or the end).
const char* Part(const char* p, char separator, char* out, size_t size)
{
    const char* end = std::strchr(p, separator);
    const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    veStr_CopyN(out, size, p, length);
    return p + length;
}

double ReadNumber(const char* text)
{
    return std::strtod(text, nullptr);
}

// The words of a line into vector (pointing into words); how many.
size_t SplitWords(const char* line, char* words, size_t wordsSize, const char** vector, size_t most)
{
    size_t count = 0, used = 0;
    const char* p = line;
    while (*p && count < most) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p || used + 1 >= wordsSize)
            break;
        const char quote = *p == '"' ? '"' : '\0';
        if (quote)
            ++p;
        vector[count++] = words + used;
        while (*p && (quote ? *p != quote : (*p != ' ' && *p != '\t'))) {
            if (used + 1 < wordsSize)
                words[used++] = *p;
            ++p;
        }
        if (quote && *p == quote)
            ++p;
        words[used++] = '\0';
    }
    return count;
}

// Windows' program kinds: any other existing file that exec_proceso names
// is a document, which the shell's "open" hands to the program it belongs
// to.
const char* const kProgramExtensions[] = {".exe", ".com", ".bat", ".cmd", ".pif", ".scr"};

bool IsDocument(const char* file)
{
    const char* dot = std::strrchr(file, '.');
    if (!dot || std::strpbrk(dot, "\\/") || !Cmd_SafeName(file) || Plat_IsDirectory(file) || !Plat_FileExists(file))
        return false;
    for (const char* extension : kProgramExtensions)
        if (veStr_ICompare(dot, extension) == 0)
            return false;
    return true;
}

// Whether the first word of a command line (quotes group blanks) is this
// program: then the line restarts the program itself.
bool RestartsItself(const char* line)
{
    char words[kCmdArgsSize];
    const char* first[1];
    return SplitWords(line, words, sizeof words, first, 1) == 1 && IsOwnProgram(first[0]);
}
} // namespace

int Cmd_StartProgramLine(const char* line, int show)
{
    char words[kCmdArgsSize * 2];
    const char* argv[kMaxProgramWords + 1];
    const size_t count = SplitWords(line ? line : "", words, sizeof words, argv, kMaxProgramWords);
    argv[count] = nullptr;
    if (count == 0)
        return 0;
    // Levels name this program by its Windows file name; a restart runs the
    // executable that runs now, whatever its name and folder here.
    char self[kPlatMaxPath], selfText[kPlatMaxPath];
    if (IsOwnProgram(argv[0]) && Plat_GetModulePath(self, sizeof self) &&
        Plat_Utf8ToCp1252(self, selfText, sizeof selfText))
        argv[0] = selfText;
    return Plat_StartProgramShown(argv, show);
}

void CmdRow_Exec(const CmdContext& c)
{
    char program[kCmdArgsSize], title[kCmdArgsSize], show[kCmdArgsSize];
    const char* p = Part(c.args, ',', program, sizeof program);
    if (*p != ',')
        return;
    p = Part(p + 1, ',', title, sizeof title);
    if (*p != ',')
        return;
    Part(p + 1, '\0', show, sizeof show);
    if (!program[0] || !title[0] || !show[0])
        return;
    GameControlGlobals& g = GameCtl;
    veStr_Copy(g.execProgram, sizeof g.execProgram, program);
    veStr_Copy(g.windowTitle, sizeof g.windowTitle, title);
    g.execLaunch = !IsNada(program) && !IsNada(title);
    g.windowWait = !IsNada(title);
    const int32_t mode = Cmd_ReadInt(show);
    g.execShow = mode >= 0 && mode <= kExecShowLast ? mode : kExecShowDefault;
    PlayerCtl.execState = ExecState_Requested;
    g.waitUntil = Now(c.api) + kExecWait;
}

void CmdRow_ExitGame(const CmdContext& c)
{
    const char* blank = std::strchr(c.args, ' ');
    if (!blank)
        return;
    char seconds[kCmdArgsSize], save[kCmdArgsSize], line[kCmdArgsSize];
    veStr_CopyN(seconds, sizeof seconds, c.args, static_cast<size_t>(blank - c.args));
    const char* p = Part(blank + 1, ' ', save, sizeof save);
    veStr_Copy(line, sizeof line, *p == ' ' ? p + 1 : "");
    for (const char* own : kOwnProgramNames) {
        if (std::strstr(line, own)) {
            veStr_Append(line, sizeof line, " -Salirjuego");
            break;
        }
    }
    if (line[0] && !IsNada(line) && !RestartsItself(line) && !Cmd_ProgramsAllowed()) {
        Game_Log("[AVISO] Comando SALIRJUEGO: programa externo no permitido, no se lanzar\xE1: %s", line);
        line[0] = '\0';
    }
    GameControlGlobals& g = GameCtl;
    veStr_Copy(g.saveName, sizeof g.saveName, save);
    veStr_Copy(ProgramToRun, sizeof ProgramToRun, line);
    const double delay = ReadNumber(seconds);
    if (delay == 0) {
        g.exitNow = 1;
    } else {
        g.exitTime = Now(c.api) + static_cast<veFloat>(delay);
    }
}

void Cmd_ExecProcess(const char* args, ServerApi* api)
{
    char file[kGameCtlNameSize], parameters[kGameCtlNameSize], afterFile[kGameCtlNameSize],
        window[kGameCtlNameSize];
    char show[kShortField], pause[kShortField], wait[kShortField];
    const char* p = Cmd_CutWord(args, file, sizeof file);
    p = Cmd_CutWord(p, parameters, sizeof parameters);
    p = Cmd_CutWord(p, show, sizeof show);
    p = Cmd_CutWord(p, pause, sizeof pause);
    p = Cmd_CutWord(p, afterFile, sizeof afterFile);
    p = Cmd_CutWord(p, wait, sizeof wait);
    while (*p == ' ' || *p == ',')
        ++p;
    Part(p, ',', window, sizeof window);
    for (size_t n = std::strlen(window); n > 0 && window[n - 1] == ' '; --n)
        window[n - 1] = '\0';
    if (!file[0] || !parameters[0] || !show[0] || !pause[0] || !afterFile[0] || !wait[0] || !window[0])
        return;

    GameControlGlobals& g = GameCtl;
    const int32_t mode = Cmd_ReadInt(show);
    const int showMode = mode >= 0 && mode <= kOpenShowLast ? mode : kOpenShowDefault;
    const double seconds = ReadNumber(wait);
    if (IsNada(afterFile) || !Cmd_SafeName(afterFile)) {
        g.afterFlag = 0;
    } else {
        veStr_Copy(g.afterFile, sizeof g.afterFile, afterFile);
        g.afterFlag = 1;
    }
    if (veStr_ICompare(pause, "si") == 0) {
        PlayerCtl.execState = ExecState_Waiting;
        SoundChannel_PauseAll(1);
    }

    int result = kOpenRefused;
    if (!Cmd_ProgramsAllowed()) {
        Game_Log("[AVISO] Comando exec_proceso: programa externo no permitido, no se lanza (modo %d): %s %s",
                 showMode, file, IsNada(parameters) ? "" : parameters);
    } else if (!Cmd_OnlineServer() && IsDocument(file)) {
        // The desktop's opener shows the document with its own program.
        result = Plat_ShowFile(file) ? kOpenStarted : kOpenNotFound;
    } else if (!Cmd_OnlineServer()) {
        char line[kCmdArgsSize];
        veStr_Format(line, sizeof line, "\"%s\" %s", file, IsNada(parameters) ? "" : parameters);
        result = Cmd_StartProgramLine(line, showMode) ? kOpenStarted : kOpenNotFound;
    }
    char value[kVarTextSize];
    veStr_Format(value, sizeof value, "%d", result);
    Var_Set("ERROR_EXEC_PROCESO", 0, value);

    if (seconds > 0)
        g.waitUntil = Now(api) + static_cast<veFloat>(seconds);
    if (!IsNada(window)) {
        veStr_Copy(g.windowTitle, sizeof g.windowTitle, window);
        g.windowWait = 1;
        g.waitUntil = Now(api) + kExecWait;
    }
}

void CmdRow_ExecProcess(const CmdContext& c) { Cmd_ExecProcess(c.args, c.api); }

void Cmd_CreateFileWatch(const char* args)
{
    char number[kShortField], deleteText[kShortField], repeat[kShortField];
    char trigger[kGameCtlNameSize], file[kGameCtlNameSize];
    const char* p = Cmd_CutWord(args, number, sizeof number);
    p = Cmd_CutWord(p, trigger, sizeof trigger);
    p = Cmd_CutWord(p, file, sizeof file);
    p = Cmd_CutWord(p, deleteText, sizeof deleteText);
    Cmd_CutWord(p, repeat, sizeof repeat);
    if (!number[0] || !trigger[0] || !file[0] || !deleteText[0] || !repeat[0])
        return;
    const int32_t row = Cmd_ReadInt(number);
    if (row < 1 || row > kFileWatchRows)
        return;
    const bool noFile = IsNada(file);
    // A trigger is tested and may be deleted: it must be a file of the
    // program's folder, and the command file one under "comandos\".
    if (!Cmd_SafeName(trigger) || (!noFile && !Cmd_SafeName(file)))
        return;
    const bool deleteTrigger = veStr_ICompare(deleteText, "NO") != 0;
    if (deleteTrigger && Cmd_ProgramFile(trigger))
        return;
    FileWatch& w = GameCtl.watches[row];
    veStr_Copy(w.trigger, sizeof w.trigger, trigger);
    veStr_Copy(w.file, sizeof w.file, noFile ? "" : file);
    w.deleteTrigger = deleteTrigger;
    w.repeat = veStr_ICompare(repeat, "NO") != 0;
    w.active = 1;
    GameCtl.watchNextTest = kFileWatchArmed;
}

void CmdRow_CreateFileWatch(const CmdContext& c) { Cmd_CreateFileWatch(c.args); }

void Cmd_StopFileWatch(const char* args)
{
    const int32_t row = Cmd_ReadInt(args);
    if (row >= 1 && row <= kFileWatchRows)
        GameCtl.watches[row].active = 0;
}

void CmdRow_StopFileWatch(const CmdContext& c) { Cmd_StopFileWatch(c.args); }

void Cmd_ResetFileWatches(void)
{
    GameControlGlobals& g = GameCtl;
    for (FileWatch& w : g.watches) {
        w = FileWatch{};
        w.deleteTrigger = 1;
    }
    g.watchNextTest = 0;
}
