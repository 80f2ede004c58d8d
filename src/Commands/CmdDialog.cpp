/*
 * Loads a dialogue file into the shared table of lines and marks it as shown. The dial row loads
 * only when the forwarding call returns nonzero, while the opci row first fills the answers in
 * GameCtl and then loads directly. Loading runs in a fixed order: check the name, build the path,
 * read the bytes, decipher them if the level settings ask for it, split them into lines. A failure
 * before the split leaves the previous dialogue in the table untouched.
 */
#include "Commands/CmdDialog.h"

#include <cstring>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdGame.h"
#include "Commands/CmdFile.h"
#include "Commands/CmdRecipients.h"
#include "Commands/GameControl.h"
#include "Game/GameGlobals.h"
#include "Game/Level.h"
#include "ShellApi/FileScramble.h"
#include "Vfs/Vfs.h"

DialogueLinesRecord Dialogues;

namespace {
constexpr const char* kSource = ".\\Comandos\\Dialogos";

// The file's bytes, at most kDialogueReadBytes, into buffer (zeroed first);
// how many were read, or -1 after the critical error of a file that cannot
// be opened (or the error-log entry of one that cannot be read).
long ReadFile(const char* path, bool enciphered, uint8_t* buffer)
{
    std::memset(buffer, 0, kDialogueBufferSize);
    veVFile* root = Cmd_FileRoot();
    veVFile* file = root ? veVfs_OpenFile(path, root, veVfsFlag_ReadOnly) : nullptr;
    if (!file) {
        Game_Error(enciphered ? "[ERROR] No se puede abrir el fichero de di\xE1logos encriptado: %s"
                              : "[ERROR] No se puede abrir el fichero de di\xE1logos: %s",
                   path);
        return -1;
    }
    uint32_t size = 0;
    if (!veVfs_Size(file, &size))
        size = 0;
    // A file of 9,000 bytes is cut to 8,190 and one of 100 is read whole, so the end of a longer
    // file is dropped without an error.
    const uint32_t count = size < kDialogueReadBytes ? size : static_cast<uint32_t>(kDialogueReadBytes);
    const int read = veVfs_Read(file, count, buffer);
    veVfs_Close(file);
    if (!read) {
        veError_Add(kSource, __LINE__, " [ERROR] Leyendo el fichero de di\xE1logos");
        return -1;
    }
    return static_cast<long>(count);
}
} // namespace

int Dialogue_SplitLines(const char* text, size_t length)
{
    DialogueLinesRecord& d = Dialogues;
    int kept = 0;
    size_t i = 0;
    while (i < length && text[i] && kept < kDialogueLines) {
        char line[kDialogueLineSize];
        size_t n = 0;
        while (i < length && text[i]) {
            const char c = text[i++];
            // CR, LF and CR LF end a line alike, as in command files.
            if (c == '\r' || c == '\n')
                break;
            if (c == '\t')
                continue;
            // Characters past the 255th are consumed but dropped, so the rest of a line of 300
            // does not turn up as a line of its own.
            if (n < kDialogueLineSize - 1)
                line[n++] = c;
        }
        line[n] = '\0';
        CmdFile_TrimRight(line);
        CmdFile_TrimLeft(line);
        // Tested after trimming, so an indented "'" or ";" also marks a line to skip. Skipped
        // lines do not count towards the 128.
        if (line[0] == '\0' || line[0] == '\'' || line[0] == ';')
            continue;
        veStr_Copy(d.lines[++kept], kDialogueLineSize, line);
    }
    return kept;
}

void Dialogue_Load(const char* name)
{
    if (!name || name[0] == '\0')
        return;
    if (!Cmd_SafeName(name)) {
        veError_Add(kSource, __LINE__, " [ERROR] Nombre de fichero de di\xE1logos fuera de 'comandos'");
        return;
    }
    char dialogueName[kCmdLineSize];
    const bool hasExtension = std::strstr(name, ".dlg") || std::strstr(name, ".DLG");
    const bool enciphered = GameLevelSettings.encipheredFiles != 0;
    char path[kCmdLineSize];
    // "intro" becomes "intro.dlg", then "comandos\intro.dlg" or, enciphered,
    // "comandos\intro.dlg.enc". The intermediate name is kept because it is also the key for
    // deciphering.
    if (!veStr_Format(dialogueName, sizeof dialogueName, "%s%s", name, hasExtension ? "" : ".dlg") ||
        !veStr_Format(path, sizeof path, enciphered ? "comandos\\%s.enc" : "comandos\\%s", dialogueName)) {
        veError_Add(kSource, __LINE__, " [ERROR] Nombre de fichero de di\xE1logos demasiado largo");
        return;
    }
    static uint8_t buffer[kDialogueBufferSize];
    const long read = ReadFile(path, enciphered, buffer);
    if (read < 0)
        return;
    // Only the bytes read are deciphered: a longer file would otherwise
    // run the scrambler past the buffer.
    if (enciphered)
        File_Scramble(dialogueName, 0, buffer, static_cast<size_t>(read));
    const int count = Dialogue_SplitLines(reinterpret_cast<const char*>(buffer), static_cast<size_t>(read));
    // The count is at most 128, so it fits the byte.
    Dialogues.count = static_cast<uint8_t>(count);
    if (count >= 1)
        Dialogues.shown = 1;
}

void CmdRow_Dialogue(const CmdContext& c)
{
    if (Cmd_ForwardToClients(c.api, c.word, c.player, CmdForward_Recipients, c.args))
        Dialogue_Load(c.args);
}

void CmdRow_DialogueOptions(const CmdContext& c)
{
    GameControlGlobals& g = GameCtl;
    for (char* option : g.options)
        option[0] = '\0';
    g.optionsShown = 0;

    char text[kCmdArgsSize + 1];
    // The added blank ends the last word too, so the search for the first blank cannot fail even
    // when only the dialogue is named.
    veStr_Format(text, sizeof text, "%s ", c.args);
    const char* blank = std::strchr(text, ' ');
    char dialogue[kCmdArgsSize];
    veStr_CopyN(dialogue, sizeof dialogue, text, static_cast<size_t>(blank - text));
    const char* p = blank + 1;
    int taken = 0;
    // The number advances even when a name is refused, so each answer keeps its digit key: with
    // "a", "..\b" and "c", slots 1 and 3 are filled and slot 2 stays empty.
    for (int n = 1; n <= kDialogueOptions; ++n) {
        while (*p == ' ')
            ++p;
        const char* end = std::strchr(p, ' ');
        if (!*p || !end)
            break;
        char word[kCmdArgsSize];
        veStr_CopyN(word, sizeof word, p, static_cast<size_t>(end - p));
        p = end + 1;
        // An option names a command file under "comandos\".
        if (!Cmd_SafeName(word))
            continue;
        veStr_CopyN(g.options[n], sizeof g.options[n], word, std::strlen(word));
        ++taken;
    }
    g.optionsShown = taken > 0;
    Dialogue_Load(dialogue);
}
