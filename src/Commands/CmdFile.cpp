#include "Commands/CmdFile.h"

#include <cstring>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdGame.h"
#include "Commands/CmdJoin.h"
#include "Commands/CmdVars.h"
#include "Game/GameGlobals.h"
#include "Game/Level.h"
#include "Game/ServerApi.h"
#include "ShellApi/FileScramble.h"
#include "Vfs/Vfs.h"

CmdFileGlobals CmdFiles;

namespace {
constexpr const char* kSource = ".\\Comandos";
constexpr const char* kEnd = "fin";
constexpr const char* kConditionKeyword = "IF COND ";
constexpr size_t kConditionKeywordLength = 8;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsEnd(const char* line) { return std::strcmp(line, kEnd) == 0; }
bool IsElse(const char* line) { return veStr_ICompare(line, "ELSE") == 0; }
bool IsEndIf(const char* line) { return veStr_ICompare(line, "ENDIF") == 0; }

// A condition line; its conditions' text in *conditions. "IF COND" with
// nothing after it (its trailing blank trimmed away) is a condition line
// with no conditions, which is true, rather than an unknown command "IF".
bool IsCondition(const char* line, const char** conditions)
{
    if (veStr_INCompare(line, kConditionKeyword, kConditionKeywordLength) == 0) {
        *conditions = line + kConditionKeywordLength;
        return true;
    }
    if (veStr_ICompare(line, "IF COND") == 0) {
        *conditions = "";
        return true;
    }
    return false;
}

// The name with its extension, or false when it does not fit the 54
// characters that keep the path within 63.
bool FileName(const char* name, char* out, size_t size)
{
    const bool enciphered = GameLevelSettings.encipheredFiles != 0;
    const char* extension = enciphered ? ".enc" : ".ini";
    const bool has = enciphered ? (std::strstr(name, ".enc") || std::strstr(name, ".ENC"))
                                : (std::strstr(name, ".ini") || std::strstr(name, ".INI"));
    if (!veStr_Format(out, size, "%s%s", name, has ? "" : extension))
        return false;
    return std::strlen(out) <= kCmdFileNameMax;
}

// The file's text into the read buffer; 0 after a critical error.
int ReadText(veVFile* root, const char* path, const char* fileName)
{
    CmdFileGlobals& f = CmdFiles;
    std::memset(f.buffer, 0, sizeof f.buffer);
    veVFile* file = veVfs_OpenFile(path, root, veVfsFlag_ReadOnly);
    uint32_t size = 0;
    if (!file || !veVfs_Size(file, &size) || size == 0) {
        if (file)
            veVfs_Close(file);
        Game_Error("[ERROR] Leyendo el fichero de comandos: %s", path);
        return 0;
    }
    const uint32_t count = size < kCmdReadBytes ? size : static_cast<uint32_t>(kCmdReadBytes);
    const int read = veVfs_Read(file, count, f.buffer);
    veVfs_Close(file);
    if (!read) {
        Game_Error("[ERROR] Leyendo el fichero de comandos: %s", path);
        return 0;
    }
    // Only what was read is unscrambled: a file past the buffer's size
    // would otherwise run the scrambler beyond it.
    if (GameLevelSettings.encipheredFiles)
        File_Scramble(fileName, 0, f.buffer, count);
    return 1;
}
} // namespace

void CmdFile_TrimLeft(char* text)
{
    if (!text || text[0] == '\0')
        return;
    size_t start = 0;
    while (IsSpace(text[start]))
        ++start;
    if (start > 0)
        std::memmove(text, text + start, std::strlen(text + start) + 1);
}

void CmdFile_TrimRight(char* text)
{
    if (!text || text[0] == '\0')
        return;
    size_t length = std::strlen(text);
    while (length > 0 && IsSpace(text[length - 1]))
        text[--length] = '\0';
}

void CmdFile_LoadLines(const char* text)
{
    CmdFileGlobals& f = CmdFiles;
    int kept = 0;
    const char* p = text ? text : "";
    while (*p) {
        char line[kCmdLineSize];
        size_t length = 0;
        // A carriage return or a line feed ends a line, so files saved with
        // CR, LF or CR LF ends read alike (the empty line between CR and LF
        // is skipped below); tabs vanish.
        while (*p) {
            const char c = *p++;
            if (c == '\r' || c == '\n')
                break;
            if (c == '\t')
                continue;
            if (length < kCmdLineSize - 1)
                line[length++] = c;
        }
        line[length] = '\0';
        if (length == 0)
            continue;
        CmdFile_TrimRight(line);
        CmdFile_TrimLeft(line);
        if (line[0] == '\0' || line[0] == '\'' || line[0] == ';')
            continue;
        if (kept < kCmdKeptLines)
            veStr_Copy(f.lines[++kept], kCmdLineSize, line);
    }
    veStr_Copy(f.lines[kept + 1], kCmdLineSize, kEnd);
}

int CmdFile_FindBlockEnd(int start, int elseCounts)
{
    int depth = 0;
    for (int e = start < 1 ? 1 : start; e <= kCmdLineEntries; ++e) {
        const char* line = CmdFiles.lines[e];
        if (IsEnd(line))
            return 0;
        if (depth == 0 && (IsEndIf(line) || (elseCounts && IsElse(line))))
            return e;
        const char* conditions;
        if (IsCondition(line, &conditions))
            ++depth;
        else if (IsEndIf(line) && depth > 0)
            --depth;
    }
    return 0;
}

int CmdFile_ExecuteLines(ServerApi* api, Element* player, const char* name)
{
    int result = 1;
    bool evaluated = false;
    int unclosed = 0;
    for (int d = 1; d <= kCmdLineEntries; ++d) {
        const char* line = CmdFiles.lines[d];
        const char* conditions;
        if (IsEnd(line))
            break;
        if (IsCondition(line, &conditions)) {
            const int value = Cmd_EvalConditions(conditions);
            if (!evaluated) {
                result = value;
                evaluated = true;
            }
            if (!value) {
                const int end = CmdFile_FindBlockEnd(d + 1, 1);
                if (end == 0) {
                    unclosed = d;
                    break;
                }
                d = end;
            }
        } else if (IsElse(line)) {
            const int end = CmdFile_FindBlockEnd(d, 0);
            if (end == 0) {
                unclosed = d;
                break;
            }
            d = end;
        } else if (IsEndIf(line)) {
        } else if (veStr_ICompare(line, "ACCI ACTIVAR_EVENTO si") == 0) {
            result = 1;
        } else if (veStr_ICompare(line, "ACCI ACTIVAR_EVENTO no") == 0) {
            result = 0;
        } else if (veStr_ICompare(line, "ACCI EXIT") == 0) {
            break;
        } else {
            Cmd_ExecuteActions(api, player, line);
        }
    }
    if (unclosed) {
        Game_Error("[ERROR] En fichero de comandos %s l\xEDnea %d : %s sin final ENDIF", name ? name : "", unclosed,
                   CmdFiles.lines[unclosed]);
        return 0;
    }
    return result;
}

void Cmd_ExecuteActions(ServerApi* api, Element* player, const char* line)
{
    if (!line || line[0] == '\0')
        return;
    Cmd_SplitJoined(line, "ACCI", [api, player](char* action) { return Cmd_Execute(api, player, action); });
}

int CmdFile_Run(const char* name, ServerApi* api, Element* player, Element* second)
{
    if (!name || name[0] == '\0' || (Cmd_Online() && !Cmd_OnlineServer()))
        return 1;
    if (CmdFiles.running) {
        // A nested run would overwrite the lines of the run that called it.
        veError_Add(kSource, __LINE__, " [ERROR] Fichero de comandos pedido mientras otro se ejecuta");
        return 1;
    }
    char fileName[kCmdLineSize];
    char path[kCmdLineSize];
    const bool fits = FileName(name, fileName, sizeof fileName);
    veStr_Format(path, sizeof path, "comandos\\%s", fileName);
    veVFile* root = Cmd_FileRoot();
    // Names come from level entities, timers and typed text: one that
    // would leave "comandos\" (a ".." step, a drive, a leading separator)
    // counts as missing.
    if (!fits || !Cmd_SafeName(fileName) || !root || !veVfs_FileExists(root, path)) {
        ServerApi_SendText(api, 0, 0,
                           Game_Text("[ERROR] No existe el fichero de comandos: %s",
                                     "[ERROR] Commands file doesn't exist: %s"),
                           path);
        return 0;
    }
    if (!ReadText(root, path, fileName))
        return 0;
    CmdFile_LoadLines(reinterpret_cast<const char*>(CmdFiles.buffer));
    CmdFiles.running = 1;
    CmdFile_SetEventVariables(api, player, second);
    Cmd_SelectRecipients(player, "auto");
    const int result = CmdFile_ExecuteLines(api, player, fileName);
    CmdFiles.running = 0;
    return result;
}
