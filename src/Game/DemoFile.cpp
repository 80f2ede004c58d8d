// Demo files: playing back and recording the server blocks of a client.
#include "Game/DemoFile.h"

#include <cstring>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Game/Client.h"
#include "Game/GameGlobals.h"
#include "Game/Level.h"
#include "Game/NetMgr.h"
#include "Game/Session.h"
#include "Platform/Ini.h"

namespace {
constexpr const char* kSource = ".\\Cliente";
constexpr int kLengthBytes = 4;
// Events of the session read in one call at most; the rest wait.
constexpr int kSessionEventsPerCall = 512;
constexpr const char* kSettingsFile = ".\\zorvane3d.ini";
constexpr const char* kSettingsSection = "zorvane3d";
constexpr const char* kDemoFolder = "demos\\";
constexpr size_t kDemoListSize = kDemoFiles * kDemoNameSize;

// The one playback buffer of the program: a block stays valid until the
// next block is read.
uint8_t gDemoBuffer[kDemoBlockBuffer];

bool ReadExactly(PlatFile file, void* out, size_t count)
{
    if (count == 0)
        return true;
    return file && Plat_FileRead(file, out, count) == static_cast<int64_t>(count);
}

int32_t ToLength(const uint8_t bytes[kLengthBytes])
{
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

// A length outside the buffer, negative ones included, would read past it.
bool LengthFits(int32_t length) { return length >= 0 && length < kDemoBlockBuffer; }

void Overflow()
{
    Game_Error("[ERROR] Leyendo mensajes de red del 'Servidor'. Buffer de mensaje desbordado.\n");
}

// The end of a file: the times and client rows start afresh and the next
// file of the list (the first after the last) gives the block.
int Restart(Client* client, ClientBlock* block)
{
    DemoState& demo = client->demo;
    client->clientTime = 0.0f;
    client->serverTime = 0.0f;
    std::memset(client->rows, 0, sizeof client->rows);
    const int count = demo.fileCount > 0 ? demo.fileCount : 1;
    if (!Client_OpenDemo((demo.currentFile + 1) % count, client))
        return -1;
    Plat_FileSeek(demo.file, 0, PLAT_SEEK_SET);
    uint8_t lengthBytes[kLengthBytes];
    if (!ReadExactly(demo.file, lengthBytes, kLengthBytes)) {
        Game_Error("[ERROR1] Leyendo mensajes de red del 'Servidor'. Error leyendo el fichero demo.\n");
        return -1;
    }
    const int32_t length = ToLength(lengthBytes);
    if (!LengthFits(length)) {
        Overflow();
        return -1;
    }
    if (!ReadExactly(demo.file, gDemoBuffer, static_cast<size_t>(length))) {
        Game_Error("[ERROR2] Leyendo mensajes de red del 'Servidor'. Error leyendo el fichero demo.\n");
        return -1;
    }
    block->length = length;
    return 1;
}

int NextFromDemo(Client* client, ClientBlock* block)
{
    DemoState& demo = client->demo;
    block->data = gDemoBuffer;
    block->length = 0;
    // Blocks are read only while the recording is behind the client's own
    // clock, so that it plays at the recorded speed.
    if (demo.paced && !(client->serverTime < client->clientTime))
        return 0;
    uint8_t lengthBytes[kLengthBytes];
    if (ReadExactly(demo.file, lengthBytes, kLengthBytes)) {
        const int32_t length = ToLength(lengthBytes);
        if (!LengthFits(length)) {
            Overflow();
            return -1;
        }
        if (ReadExactly(demo.file, gDemoBuffer, static_cast<size_t>(length))) {
            block->length = length;
            return 1;
        }
    }
    // The end of the file, or a record cut short: the partial block is
    // dropped.
    return Restart(client, block);
}

int NextFromSource(Client* client, ClientBlock* block)
{
    NetMgr* net = client->netMgr;
    if (net && net->local) {
        block->data = net->down.data;
        block->length = net->down.length;
        net->down.length = 0;
        return block->length > 0 ? 1 : 0;
    }
    if (!net || !net->session)
        return 0;
    for (int n = 0; n < kSessionEventsPerCall; ++n) {
        int32_t event = 0, length = 0;
        const uint8_t* data = nullptr;
        if (!veCSNetMgr_ClientReceive(&event, &length, &data)) {
            Game_Error("[ERROR] Fallo en la recepci\xF3n de mensajes de red.\n");
            return -1;
        }
        if (event == SessionEvent_None)
            return 0;
        if (event == SessionEvent_SessionLost) {
            Game_Error("[ERROR] Se ha perdido la sesi\xF3n.\n");
            return -1;
        }
        if (event == SessionEvent_GameData && data && length > 0) {
            block->data = data;
            block->length = length;
            return 1;
        }
    }
    return 0;
}

// A block the playback could not take back is not written: recording
// stops with an error-log entry instead, and the game goes on.
void Append(DemoState& demo, const ClientBlock& block)
{
    const uint8_t lengthBytes[kLengthBytes] = {
        static_cast<uint8_t>(block.length), static_cast<uint8_t>(block.length >> 8),
        static_cast<uint8_t>(block.length >> 16), static_cast<uint8_t>(block.length >> 24)};
    const bool fits = LengthFits(block.length);
    const bool written = fits && demo.file &&
                         Plat_FileWrite(demo.file, lengthBytes, kLengthBytes) == kLengthBytes &&
                         Plat_FileWrite(demo.file, block.data, static_cast<size_t>(block.length)) == block.length;
    if (written)
        return;
    veError_Add(kSource, __LINE__, fits ? " demo: a block could not be written, recording stops"
                                        : " demo: a block longer than 19,999 bytes, recording stops");
    Demo_Close(&demo);
    demo.mode = DemoMode_None;
}
} // namespace

void Demo_Init(DemoState* demo)
{
    std::memset(demo, 0, sizeof *demo);
    demo->paced = 1;
}

void Demo_Close(DemoState* demo)
{
    if (demo->file)
        Plat_FileClose(demo->file);
    demo->file = nullptr;
}

int Client_OpenDemo(int index, Client* client)
{
    DemoState& demo = client->demo;
    Demo_Close(&demo);
    if (index < 0 || index >= kDemoFiles)
        index = 0;
    demo.currentFile = index;
    demo.file = Plat_FileOpen(demo.fileNames[index], PLAT_FILE_READ);
    if (!demo.file) {
        Game_Error("[ERROR] No se ha podido abrir el fichero demo: %s.\n", demo.fileNames[index]);
        return 0;
    }
    return 1;
}

int Client_NextBlock(Client* client, ClientBlock* block)
{
    block->data = nullptr;
    block->length = 0;
    DemoState& demo = client->demo;
    if (demo.mode == DemoMode_Playing) {
        // The server's blocks are not read while a demo plays; they are
        // dropped so that its queue never fills.
        if (client->netMgr && client->netMgr->local)
            client->netMgr->down.length = 0;
        return NextFromDemo(client, block);
    }
    const int got = NextFromSource(client, block);
    if (got == 1 && demo.mode == DemoMode_Recording)
        Append(demo, *block);
    return got;
}

int Client_PlayDemos(Client* client, const char* const* names, int count)
{
    if (!client || !names || count < 1 || count > kDemoFiles)
        return 0;
    DemoState& demo = client->demo;
    for (int i = 0; i < count; ++i)
        if (!names[i] || names[i][0] == '\0' || std::strlen(names[i]) >= kDemoNameSize)
            return 0;
    Demo_Close(&demo);
    for (int i = 0; i < count; ++i)
        veStr_Copy(demo.fileNames[i], kDemoNameSize, names[i]);
    demo.fileCount = count;
    demo.mode = DemoMode_Playing;
    // The live game's elements give way to the recording's.
    Client_FreeElements(client);
    Client_ResetElements(client);
    std::memset(client->rows, 0, sizeof client->rows);
    return Client_OpenDemo(0, client);
}

int Client_RecordDemo(Client* client, const char* name)
{
    if (!client || !name || name[0] == '\0')
        return 0;
    DemoState& demo = client->demo;
    Demo_Close(&demo);
    demo.file = Plat_FileOpen(name, PLAT_FILE_CREATE);
    if (!demo.file) {
        veError_Add(kSource, __LINE__, " demo: the recording file cannot be created");
        demo.mode = DemoMode_None;
        return 0;
    }
    demo.mode = DemoMode_Recording;
    return 1;
}

namespace {
// A demo name of the settings as a path under the demo folder; 0 for a
// name that is no plain file name or does not fit.
bool DemoPath(const char* name, char* out, size_t size)
{
    if (!Level_IsSingleComponent(name) || std::strlen(kDemoFolder) + std::strlen(name) >= size) {
        veError_Add(kSource, __LINE__, " demo: a demo name of the settings is no plain file name, skipped");
        return false;
    }
    veStr_Format(out, size, "%s%s", kDemoFolder, name);
    return true;
}
} // namespace

int Demo_StartFromSettings(Client* client)
{
    if (!client)
        return 0;
    char list[kDemoListSize];
    Plat_IniGetString(kSettingsSection, "demo_reproducir", "", list, sizeof list, kSettingsFile);
    char paths[kDemoFiles][kDemoNameSize];
    const char* names[kDemoFiles];
    int count = 0;
    for (char* piece = list; piece && *piece && count < kDemoFiles;) {
        char* comma = std::strchr(piece, ',');
        if (comma)
            *comma = '\0';
        char name[kDemoNameSize];
        veStr_Copy(name, sizeof name, piece);
        veStr_TrimRight(name);
        const char* start = name;
        while (*start == ' ' || *start == '\t')
            ++start;
        if (*start && DemoPath(start, paths[count], sizeof paths[count])) {
            names[count] = paths[count];
            ++count;
        }
        piece = comma ? comma + 1 : nullptr;
    }
    if (count > 0)
        return Client_PlayDemos(client, names, count);
    char name[kDemoNameSize];
    char path[kDemoNameSize];
    Plat_IniGetString(kSettingsSection, "demo_grabar", "", name, sizeof name, kSettingsFile);
    if (name[0] == '\0' || !DemoPath(name, path, sizeof path))
        return 0;
    return Client_RecordDemo(client, path);
}
