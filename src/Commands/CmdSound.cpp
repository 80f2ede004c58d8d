#include "Commands/CmdSound.h"

#include <cstring>

#include "Base/Text.h"
#include "Commands/CmdArgs.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdRecipients.h"
#include "Commands/SoundChannel.h"
#include "Game/Client.h"
#include "Game/GameGlobals.h"

namespace {
constexpr size_t kFileKept = 63;
constexpr size_t kNumberKept = 7;
constexpr size_t kVerbKept = 9;
constexpr int kBackgroundChannels = 8;
constexpr int kFirstBackgroundChannel = 10;  // sonido_fondo N plays on N + 10
constexpr int kSoundPathSize = 128;

// A sound name stays inside "wav\": the lookup only ever adds an extension,
// so the name itself decides where the file is read from.
bool SafeSoundName(const char* name)
{
    static const char* const kFolders[] = {"wav", nullptr};
    char path[kSoundPathSize];
    return veStr_Format(path, sizeof path, "wav\\%s", name) &&
           Client_SafeResourceName(path, sizeof path, kFolders, nullptr);
}

bool Refused(const char* name)
{
    if (SafeSoundName(name))
        return false;
    Game_Error("[ERROR] No se ha podido abrir el fichero de sonido %s\n", name);
    return true;
}

// Digits with an optional sign and nothing else: a channel number, never a
// verb.
bool WholeNumber(const char* text)
{
    if (*text == '-' || *text == '+')
        ++text;
    if (!*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

bool RunsHere(const CmdContext& c)
{
    return Cmd_ForwardToClients(c.api, c.word, c.player, CmdForward_Recipients, c.args) != 0;
}
} // namespace

void CmdRow_SoundFx(const CmdContext& c)
{
    const size_t keep[] = {kFileKept, kNumberKept};
    const CmdTokens t(c.args, 2, keep);
    if (t.count < 2 || Refused(t.text[0]) || !RunsHere(c))
        return;
    SoundChannel_Command(0, "cargar", t.text[0], Cmd_ReadInt(t.text[1]), 0, 1);
}

void CmdRow_BackgroundSound(const CmdContext& c)
{
    // The verb and the channel may come in either order ("cargar 1" or
    // "1 cargar"); the first two tokens are kept alike until it is known
    // which is which.
    constexpr size_t kWordKept = kVerbKept > kNumberKept ? kVerbKept : kNumberKept;
    const size_t keep[] = {kWordKept, kWordKept, kFileKept, kNumberKept};
    const CmdTokens t(c.args, 4, keep);
    if (t.count < 2)
        return;
    const bool numberFirst = WholeNumber(t.text[0]) && !WholeNumber(t.text[1]);
    const char* verb = t.text[numberFirst ? 1 : 0];
    const char* channel = t.text[numberFirst ? 0 : 1];
    if (std::strlen(verb) > kVerbKept || std::strlen(channel) > kNumberKept)
        return;
    const int n = Cmd_ReadInt(channel);
    if (n < 1 || n > kBackgroundChannels)
        return;
    const bool hasValue = t.count >= 3;
    const char* file = "";
    int volume = 0, loop = 0;
    if (veStr_ICompare(verb, "cargar") == 0) {
        if (t.count < 4 || Refused(t.text[2]))
            return;
        file = t.text[2];
        volume = Cmd_ReadInt(t.text[3]);
    } else if (veStr_ICompare(verb, "iniciar") == 0) {
        if (!hasValue)
            return;
        loop = veStr_ICompare(t.text[2], "si") == 0 ? 1 : 0;
    } else if (veStr_ICompare(verb, "volumen") == 0) {
        if (!hasValue)
            return;
        volume = Cmd_ReadInt(t.text[2]);
    } else if (veStr_ICompare(verb, "parar") != 0 && veStr_ICompare(verb, "pausar") != 0 &&
               veStr_ICompare(verb, "reanudar") != 0 && veStr_ICompare(verb, "eliminar") != 0) {
        return;
    }
    if (!RunsHere(c))
        return;
    SoundChannel_Command(n + kFirstBackgroundChannel, verb, file, volume, loop, 1);
}
