// The process's one session under the system's names, the service provider
// table and the error-log lines of the result codes.
#include "Game/Session.h"

#include <cstring>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "Platform/Ini.h"

// Holds one process-wide session, set up by veSession_Init during static initialisation, and gives
// the rest of the program functions that act on it without passing it around. Creation reads the
// ini settings, then runs the provider table through the connection callback, which stores the
// chosen connection data in the session. Sessions found later are gathered one callback at a time
// into a growing list on the same object. Result codes become error-log line numbers by their
// position in a table.
veSession veSession_Process = [] {
    veSession s;
    veSession_Init(&s);
    return s;
}();

namespace {

constexpr const char* kNetplaySource = ".\\Netplay";
// The code at index i of kErrorLineOrder is logged at 653 + 4 * i: DP_OK, index 1, gives 657 and
// DPERR_USERCANCEL, index 51, gives 857. Inserting or moving an entry changes the logged line of
// the codes after it.
constexpr int32_t kFirstErrorLine = 653;
constexpr int32_t kErrorLineStep = 4;
// One step past the last table entry, 857 + 4, so a table that grew by one would collide with this
// number.
constexpr int32_t kOtherErrorLine = 861;

struct ServiceProvider {
    uint8_t guid[16];
    const char* shortName;
    uint8_t connection[4];   // the protocol version the provider speaks
};

// The providers this platform offers: one, the TCP session of Session.h.
const ServiceProvider kProviders[] = {
    {{0x5A, 0x56, 0x33, 0x44, 0x54, 0x43, 0x50, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},
     "Conexion TCP/IP de Zorvane 3D",
     {static_cast<uint8_t>(kSessionProtocolVersion), 0, 0, 0}},
};

// The codes in the order of their lines; E_PENDING is not an error and
// falls to the line of any other code.
const int32_t kErrorLineOrder[] = {
    CLASS_E_NOAGGREGATION, DP_OK, DPERR_ACCESSDENIED, DPERR_ACTIVEPLAYERS, DPERR_ALREADYINITIALIZED,
    DPERR_APPNOTSTARTED, DPERR_AUTHENTICATIONFAILED, DPERR_BUFFERTOOLARGE, DPERR_BUSY, DPERR_BUFFERTOOSMALL,
    DPERR_CANTADDPLAYER, DPERR_CANTCREATEGROUP, DPERR_CANTCREATEPLAYER, DPERR_CANTCREATEPROCESS,
    DPERR_CANTCREATESESSION, DPERR_CANTLOADCAPI, DPERR_CANTLOADSECURITYPACKAGE, DPERR_CANTLOADSSPI,
    DPERR_CAPSNOTAVAILABLE, DPERR_CONNECTING, DPERR_ENCRYPTIONFAILED, DPERR_EXCEPTION, E_FAIL, DPERR_INVALIDFLAGS,
    DPERR_INVALIDGROUP, DPERR_INVALIDINTERFACE, DPERR_INVALIDOBJECT, E_INVALIDARG, DPERR_INVALIDPASSWORD,
    DPERR_INVALIDPLAYER, DPERR_LOGONDENIED, DPERR_NOCAPS, DPERR_NOCONNECTION, E_NOINTERFACE, DPERR_NOMESSAGES,
    DPERR_NONAMESERVERFOUND, DPERR_NONEWPLAYERS, DPERR_NOPLAYERS, DPERR_NOSESSIONS, DPERR_NOTLOBBIED,
    DPERR_NOTLOGGEDIN, E_OUTOFMEMORY, DPERR_PLAYERLOST, DPERR_SENDTOOBIG, DPERR_SESSIONLOST, DPERR_SIGNFAILED,
    DPERR_TIMEOUT, DPERR_UNAVAILABLE, DPERR_UNINITIALIZED, DPERR_UNKNOWNAPPLICATION, E_NOTIMPL, DPERR_USERCANCEL,
};

// Tries the three letters at each position, so "Conexion TCP/IP de Zorvane 3D" matches at offset
// 9. A null name counts as no match.
bool ContainsTcp(const char* name)
{
    if (!name)
        return false;
    for (const char* p = name; *p; ++p)
        if (veStr_INCompare(p, "TCP", 3) == 0)
            return true;
    return false;
}

} // namespace

int veNetplay_ErrorLine(int32_t result)
{
    const int32_t count = static_cast<int32_t>(sizeof(kErrorLineOrder) / sizeof(kErrorLineOrder[0]));
    for (int32_t i = 0; i < count; ++i)
        if (kErrorLineOrder[i] == result)
            return kFirstErrorLine + kErrorLineStep * i;
    return kOtherErrorLine;
}

void veNetplay_ReportError(int32_t result)
{
    veError_Add(kNetplaySource, veNetplay_ErrorLine(result), nullptr);
}

// Keeps the first TCP provider whose data fits and ignores later ones. It returns 1 on each path,
// so the outcome must be read from connectionFound, not from the return value.
int veNetplay_EnumConnectionCb(const uint8_t* providerGuid, const void* connection, uint32_t size, const char* shortName,
                               uint32_t flags, void* context)
{
    (void)providerGuid;
    (void)flags;
    veSession* s = static_cast<veSession*>(context);
    if (s->connectionFound || !ContainsTcp(shortName))
        return 1;
    // Rejects data larger than the session's buffer before the copy; connectionFound stays 0, so a
    // later provider can still be taken.
    if (!connection || size > sizeof(s->connectionData))
        return 1;
    std::memcpy(s->connectionData, connection, size);
    s->connectionSize = size;
    s->connectionFound = 1;
    return 1;
}

int veNetplay_EnumSessionCb(const SessionInfo* info, uint32_t* timeout, uint32_t flags, void* context)
{
    (void)timeout;
    // Tested before info is read, because the closing call of an enumeration reports the timeout
    // and carries no session to append. Returning 0 ends the enumeration.
    if (flags & kDpEnumTimedOut)
        return 0;
    veSession* s = static_cast<veSession*>(context);
    // The result goes into a local first: if growing fails, s->sessions still points at the old
    // list and sessionCount still matches it. The list grows by one entry per session found.
    void* grown = veHeap_Realloc(s->sessions, sizeof(SessionInfo) * static_cast<size_t>(s->sessionCount + 1));
    if (!grown)
        return 0;
    s->sessions = static_cast<SessionInfo*>(grown);
    s->sessions[s->sessionCount++] = *info;
    return 1;
}

// Returns 1 once a TCP provider has been stored, or logs an error and returns 0. A session already
// created is closed first.
int veSession_Create(veSession* s)
{
    if (s->created)
        veSession_NetplayClose(s);
    // Set before the provider search, so even a failed attempt counts as created and the next call
    // closes it before starting again.
    s->created = 1;
    for (const ServiceProvider& p : kProviders)
        veNetplay_EnumConnectionCb(p.guid, p.connection, sizeof(p.connection), p.shortName, 0, s);
    if (!s->connectionFound) {
        veError_Add(kNetplaySource, 110, nullptr);
        return 0;
    }
    return 1;
}

void veSession_LoadSettings(veSession* s, const char* iniFile)
{
    Plat_IniGetString("zorvane3d", "direccion_red", "", s->listenAddress, sizeof(s->listenAddress), iniFile);
    const int port = Plat_IniGetInt("zorvane3d", "puerto_red", kSessionDefaultPort, iniFile);
    // The range is checked on the int before narrowing: 70000 cast straight to 16 bits would
    // become port 4464. Zero, negative and too large values fall back to the default port.
    s->port = (port > 0 && port <= 65535) ? static_cast<uint16_t>(port) : kSessionDefaultPort;
}

int veNetplay_Create(void)
{
    veSession_LoadSettings(&veSession_Process, ".\\zorvane3d.ini");
    return veSession_Create(&veSession_Process);
}

int veNetplay_Connect(const char* address, int32_t* count, SessionInfo** list)
{
    return veSession_Connect(&veSession_Process, address, count, list);
}

int veCSNetMgr_Host(const char* playerName)
{
    // Reads the ini again, so address or port changes made since veNetplay_Create take effect for
    // this hosting.
    veSession_LoadSettings(&veSession_Process, ".\\zorvane3d.ini");
    return veSession_Host(&veSession_Process, playerName);
}

uint16_t veCSNetMgr_PortInUse(void)
{
    return veSession_Process.portInUse;
}

int veCSNetMgr_Join(const SessionInfo* info, const char* playerName)
{
    return veSession_Join(&veSession_Process, info, playerName);
}

int veCSNetMgr_SendToPlayer(int32_t length, int32_t toId, int guaranteed, const void* data)
{
    return veSession_SendToPlayer(&veSession_Process, length, toId, guaranteed, data);
}

int veCSNetMgr_DropPlayer(int32_t playerId)
{
    return veSession_DropPlayer(&veSession_Process, playerId);
}

int veCSNetMgr_SendToServer(int32_t length, int guaranteed, const void* data)
{
    return veSession_SendToServer(&veSession_Process, length, guaranteed, data);
}

int veCSNetMgr_ServerReceive(int32_t* event, int32_t* senderId, int32_t* length, const uint8_t** data)
{
    return veSession_ServerReceive(&veSession_Process, event, senderId, length, data);
}

int veCSNetMgr_ClientReceive(int32_t* event, int32_t* length, const uint8_t** data)
{
    return veSession_ClientReceive(&veSession_Process, event, length, data);
}

int veCSNetMgr_Close(void)
{
    return veSession_Close(&veSession_Process);
}

void veCSNetMgr_KeepAlive(void)
{
    veSession_KeepAlive(&veSession_Process);
}

int veCSNetMgr_IsOpen(void)
{
    return veSession_Process.open;
}

// Resets only the two flags and leaves the rest of the session alone; veCSNetMgr_Close is the call
// that goes through veSession_Close.
void veCSNetMgr_ClearFlags(void)
{
    veSession_Process.open = 0;
    veSession_Process.hosting = 0;
}

void veCSNetMgr_ClearHosting(void)
{
    veSession_Process.hosting = 0;
}
