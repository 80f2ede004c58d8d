// The file and ini-variable commands.
#include "Commands/CmdFiles.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Commands/CmdArgs.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdExternal.h"
#include "Commands/CmdGame.h"
#include "Commands/CmdStrings.h"
#include "Commands/CmdVars.h"
#include "Game/GameGlobals.h"
#include "Platform/Ini.h"
#include "Vfs/Vfs.h"

namespace {

constexpr const char* kSource = ".\\Comandos";
constexpr size_t kRangeKept = 7;
constexpr size_t kNameKept = kVarTextSize - 1;
constexpr uint32_t kSearchChunk = 4096;
constexpr const char* kAllVariables = "todas";
constexpr const char* kIniDefault = "0";

// A name that stays inside the command's folder: relative, no parent
// steps, no drive or stream.
// The program's own files (the program, its driver, its settings) are
// never read, written or deleted by a script either.
bool InsideFolder(const char* command, const char* name)
{
    const bool safe = Cmd_SafeName(name);
    if (safe && !Cmd_ProgramFile(name))
        return true;
    char text[kCmdTextSize];
    veStr_Format(text, sizeof text,
                 safe ? " [ERROR] en comando %s. Fichero propio del programa: %s"
                      : " [ERROR] en comando %s. Fichero fuera de la carpeta del juego: %s",
                 command, name);
    veError_Add(kSource, __LINE__, text);
    return false;
}

// A section or key with a control character (a line feed inside a command
// line) would write a line of its own into the ini file.
bool PlainWord(const char* command, const char* word)
{
    for (const char* p = word; *p; ++p) {
        if (static_cast<unsigned char>(*p) < 0x20) {
            char text[kCmdTextSize];
            veStr_Format(text, sizeof text, " [ERROR] en comando %s. Seccion o clave con caracteres de control", command);
            veError_Add(kSource, __LINE__, text);
            return false;
        }
    }
    return true;
}

// The ini commands keep variables in ini files: a level file of the
// folder (its .bsp, its pictures) rewritten as one would be lost.
bool IniFile(const char* command, const char* name)
{
    const size_t length = std::strlen(name);
    if (length >= 4 && veStr_ICompare(name + length - 4, ".ini") == 0)
        return true;
    char text[kCmdTextSize];
    veStr_Format(text, sizeof text, " [ERROR] en comando %s. Solo se admiten ficheros .ini: %s", command, name);
    veError_Add(kSource, __LINE__, text);
    return false;
}

// Closes the file when the scope ends, whichever way it leaves.
struct OpenFile {
    veVFile* file;
    OpenFile(const char* name, int flags)
    {
        veVFile* fs = Cmd_FileRoot();
        file = fs ? veVfs_OpenFile(name, fs, flags) : nullptr;
    }
    ~OpenFile()
    {
        if (file)
            veVfs_Close(file);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
};

bool SameFolded(const uint8_t* bytes, const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (veStr_ToLower(static_cast<char>(bytes[i])) != veStr_ToLower(text[i]))
            return false;
    return true;
}

// The 1-based offset of the wanted match, 0 for none. The file is read in
// chunks that keep the last length - 1 bytes of the one before, so a match
// across two chunks is found and every offset is tried once, as a seek and
// read at each offset would.
int64_t FindInFile(veVFile* file, const char* text, int wanted)
{
    const size_t length = std::strlen(text);
    uint32_t size = 0;
    if (!veVfs_Size(file, &size) || !veVfs_Seek(file, 0, veVfsSeek_Set))
        return 0;
    uint8_t buffer[kSearchChunk + kVarTextSize];
    size_t have = 0;
    int64_t base = 0;
    uint32_t consumed = 0;
    int seen = 0;
    while (consumed < size) {
        const uint32_t left = size - consumed;
        const uint32_t n = left < kSearchChunk ? left : kSearchChunk;
        // A short read leaves zeros, which no text matches.
        std::memset(buffer + have, 0, n);
        if (!veVfs_Read(file, n, buffer + have))
            return 0;
        have += n;
        consumed += n;
        size_t i = 0;
        for (; i + length <= have; ++i)
            if (SameFolded(buffer + i, text, length) && ++seen == wanted)
                return base + static_cast<int64_t>(i) + 1;
        std::memmove(buffer, buffer + i, have - i);
        base += static_cast<int64_t>(i);
        have -= i;
    }
    return 0;
}

// The three words of the ini commands, split at single blanks as written;
// the third is the rest of the line.
struct IniWords {
    char section[kVarTextSize] = {};
    char key[kVarTextSize] = {};
    char file[kCmdFileNameKept + 1] = {};
    char path[kCmdTextSize] = {};

    bool Read(const char* command, const char* args)
    {
        const char* blank = std::strchr(args, ' ');
        if (!blank)
            return false;
        veStr_CopyN(section, sizeof section, args, static_cast<size_t>(blank - args));
        const char* second = blank + 1;
        blank = std::strchr(second, ' ');
        if (!blank)
            return false;
        veStr_CopyN(key, sizeof key, second, static_cast<size_t>(blank - second));
        veStr_Copy(file, sizeof file, blank + 1);
        if (!section[0] || !key[0] || !file[0] || !InsideFolder(command, file) || !IniFile(command, file) ||
            !PlainWord(command, section) || !PlainWord(command, key))
            return false;
        veStr_Format(path, sizeof path, "%s%s", kLevelsFolder, file);
        return true;
    }
};

void IniFailed(const char* command, int code, const IniWords& w)
{
    Game_Error("[ERROR %d] en comando %s %s %s %s \n", code, command, w.section, w.key, w.file);
}

} // namespace

int Cmd_FindStringInFile(const char* args)
{
    char name[kCmdFileNameKept + 1], text[kVarTextSize];
    int wanted = 0;
    if (!Cmd_ReadSearchArgs(args, name, sizeof name, &wanted, text))
        return 1;
    int64_t position = 0;
    if (InsideFolder("buscar_cadena_fichero", name)) {
        OpenFile f(name, veVfsFlag_ReadOnly);
        if (f.file)
            position = FindInFile(f.file, text, wanted);
    }
    char result[kVarTextSize];
    veStr_Format(result, sizeof result, "%lld", static_cast<long long>(position));
    Var_Set(kFoundPositionVar, 0, result);
    return 1;
}

int Cmd_FileToVariable(const char* args)
{
    static const size_t kKeep[] = {kCmdFileNameKept, kNameKept, kRangeKept, kRangeKept};
    const CmdTokens t(args, 4, kKeep);
    if (t.count < 4)
        return 1;
    int64_t from = Cmd_ReadInt(t.text[2]);
    const int64_t to = Cmd_ReadInt(t.text[3]);
    // TO 0 reads to the end of the file, whatever FROM is.
    if (to != 0 && to < from)
        return 1;
    if (!InsideFolder("fichero_a_variable", t.text[0]))
        return 1;
    if (from < 1)
        from = 1;
    char value[kVarTextSize] = {};
    OpenFile f(t.text[0], veVfsFlag_ReadOnly);
    uint32_t size = 0;
    if (f.file && veVfs_Size(f.file, &size) && size >= from) {
        const int64_t end = to == 0 || to > size ? size : to;
        int64_t count = end - from + 1;
        if (count > static_cast<int64_t>(kNameKept))
            count = kNameKept;
        if (count > 0 && veVfs_Seek(f.file, static_cast<int32_t>(from - 1), veVfsSeek_Set) &&
            !veVfs_Read(f.file, static_cast<uint32_t>(count), value))
            value[0] = '\0';
    }
    Var_Set(t.text[1], 0, value);
    return 1;
}

int Cmd_VariableToFile(const char* args)
{
    static const size_t kKeep[] = {kNameKept, kCmdFileNameKept};
    const CmdTokens t(args, 2, kKeep);
    if (t.count < 2 || !InsideFolder("variable_a_fichero", t.text[1]))
        return 1;
    OpenFile f(t.text[1], veVfsFlag_Create);
    if (!f.file)
        return 1;
    if (veStr_ICompare(t.text[0], kAllVariables) == 0) {
        const VarTableRecord& table = CmdVars.table;
        for (int slot = 1; slot <= kVarSlots && table.slots[slot].name[0]; ++slot) {
            char line[kCmdTextSize];
            veStr_Format(line, sizeof line, "%d: %s = %s\r\n", slot, table.slots[slot].name,
                         table.slots[slot].value);
            if (!veVfs_Write(f.file, static_cast<uint32_t>(std::strlen(line)), line))
                break;
        }
    } else {
        char value[kVarTextSize];
        Var_Get(value, 0, t.text[0]);
        veVfs_Write(f.file, static_cast<uint32_t>(std::strlen(value)), value);
    }
    return 1;
}

int Cmd_GetFileLength(const char* args)
{
    static const size_t kKeep[] = {kCmdFileNameKept, kNameKept};
    const CmdTokens t(args, 2, kKeep);
    if (t.count < 2)
        return 1;
    long long length = -1;
    if (InsideFolder("dame_longitud_fichero", t.text[0])) {
        OpenFile f(t.text[0], veVfsFlag_ReadOnly);
        uint32_t size = 0;
        if (f.file && veVfs_Size(f.file, &size))
            length = size;
    }
    char value[kVarTextSize];
    veStr_Format(value, sizeof value, "%lld", length);
    Var_Set(t.text[1], 0, value);
    return 1;
}

int Cmd_DeleteFile(const char* args)
{
    const CmdTokens t(args, 1, kCmdFileNameKept);
    if (t.count < 1 || !InsideFolder("eliminar_fichero", t.text[0]))
        return 1;
    veVfs_DeleteFileIn(Cmd_FileRoot(), t.text[0]);
    return 1;
}

int Cmd_LoadVariable(const char* args)
{
    IniWords w;
    if (!args || !w.Read("CARGAVARIABLE", args))
        return 1;
    char value[kVarTextSize];
    // A missing key gives the default "0"; a key that is there with an
    // empty value copies nothing and is an empty variable, not a failure.
    Plat_IniGetString(w.section, w.key, kIniDefault, value, sizeof value, w.path);
    Var_Set(w.key, 0, value);
    return 1;
}

int Cmd_SaveVariable(const char* args)
{
    IniWords w;
    if (!args || !w.Read("SALVAVARIABLE", args))
        return 1;
    char value[kVarTextSize];
    Var_Get(value, 0, w.key);
    errno = 0;
    if (!Plat_IniWriteString(w.section, w.key, value, w.path))
        IniFailed("SALVAVARIABLE", errno, w);
    return 1;
}

int Cmd_DeleteVariable(const char* args)
{
    IniWords w;
    if (!args || !w.Read("BORRAVARIABLE", args))
        return 1;
    errno = 0;
    if (!Plat_IniWriteString(w.section, w.key, nullptr, w.path))
        IniFailed("BORRAVARIABLE", errno, w);
    return 1;
}

void CmdRow_FindStringInFile(const CmdContext& c) { Cmd_FindStringInFile(c.args); }
void CmdRow_FileToVar(const CmdContext& c) { Cmd_FileToVariable(c.args); }
void CmdRow_VarToFile(const CmdContext& c) { Cmd_VariableToFile(c.args); }
void CmdRow_FileLength(const CmdContext& c) { Cmd_GetFileLength(c.args); }
void CmdRow_DeleteFile(const CmdContext& c) { Cmd_DeleteFile(c.args); }
void CmdRow_LoadIniVar(const CmdContext& c) { Cmd_LoadVariable(c.args); }
void CmdRow_SaveIniVar(const CmdContext& c) { Cmd_SaveVariable(c.args); }
void CmdRow_EraseIniVar(const CmdContext& c) { Cmd_DeleteVariable(c.args); }
