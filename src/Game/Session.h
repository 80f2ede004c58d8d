#pragma once
// The session layer of online play: a client/server session of players over
// TCP, standing in for a DirectPlay 4 session on its TCP/IP service provider.
// The hosting process listens and owns two players of its own (the server
// player "Server" and its local player); every other process joins over one
// TCP connection, which carries exactly one player. Every game block travels
// as one message from a player to the server player or back; the session
// turns joins, departures and the loss of the session into system events.
//
// One thread: sockets are non-blocking and serviced whenever a receive or
// send runs. The only waits are the enumeration (at most 20 s) and the join
// (at most 15 s), measured on the wall clock, never the virtual clock; while
// they wait the optional pump hook runs (a server in the same process, tests).
//
// ---------------------------------------------------------------------------
// Wire format (both directions, all integers little-endian)
//
// Every frame is a 5-byte header and a body:
//   offset 0, 4 bytes  body length N, unsigned, 0 <= N <= 19,999
//   offset 4, 1 byte   frame kind, 1-8 below
//   offset 5, N bytes  body
// A declared length past 19,999, a kind outside 1-8, a kind the receiving
// side does not take, or a body of the wrong size for its kind makes the
// receiver close that connection (and only that one).
//
// Kinds and bodies:
//   1 ENUM       client -> server, 18 bytes: application GUID (16 bytes, as
//                stored in kSessionApplicationGuid), protocol version (2).
//                Answered with SESSION; a wrong GUID or version with REFUSE.
//   2 SESSION    server -> client, 220 bytes: session instance GUID (16),
//                players now in the session (1), most players (1), protocol
//                version (2), session name (200 bytes, Windows-1252, padded
//                with zeros; the last byte is always 0).
//   3 JOIN       client -> server, 19 to 274 bytes: session instance GUID
//                (16), protocol version (2), the player's short name (1 to
//                256 bytes, no terminator). At most one per connection.
//   4 ACCEPT     server -> client, 8 bytes: the joining player's id (4), the
//                server player's id (4).
//   5 REFUSE     server -> client, 1 byte: reason 1 session full, 2 unknown
//                session or application, 3 bad request, 4 protocol version.
//                The server closes the connection after it.
//   6 DATA       both ways, 1 to 19,999 bytes: one session message (its first
//                byte is the message type; the game's block follows). From a
//                client it comes from that connection's player and goes to the
//                server player; from the server it comes from the server
//                player. Only after ACCEPT. The sender is always the
//                connection itself: no field of the peer names it.
//   7 LEAVE      both ways, 0 bytes: the sender leaves; both sides close.
//   8 KEEPALIVE  both ways, 0 bytes: sent after 1 s without other traffic,
//                also while the sender loads a level (the load keeps its
//                session alive between its steps). A peer silent for 20 s
//                is dropped.
//
// A client connects, sends ENUM and reads SESSION (the enumeration), then
// sends JOIN on the same connection. On ACCEPT it has its player; the
// server's first DATA to it is the welcome, message type 6 followed by the
// server player's id (5 bytes in all), sent while the server runs its frame.
// A connection that has not joined within 20 s is closed. At most 16 players
// share a session, the server player and the host's own player included; the
// 17th gets REFUSE 1.
// ---------------------------------------------------------------------------
#include <cstdint>

#include "Platform/Net.h"

constexpr int32_t kSessionHeaderSize = 5;
constexpr int32_t kSessionMaxBody = 19999;
constexpr int32_t kSessionMaxFrame = kSessionHeaderSize + kSessionMaxBody;
constexpr uint16_t kSessionProtocolVersion = 1;
constexpr int32_t kSessionMaxPlayers = 16;
constexpr int32_t kSessionNameSize = 200;
constexpr int32_t kSessionPlayerNameSize = 257;   // 256 characters and the terminator
// The size of the message buffers: a message is below it by at least one byte.
constexpr int32_t kSessionBufferSize = 20000;
constexpr int32_t kSessionEnumBodySize = 18;
constexpr int32_t kSessionInfoBodySize = 220;
constexpr int32_t kSessionJoinMinBody = 19;
constexpr int32_t kSessionJoinMaxBody = 18 + 256;
constexpr int32_t kSessionAcceptBodySize = 8;
constexpr uint16_t kSessionDefaultPort = 47624;
constexpr const char* kSessionName = "Vestrel Virtual Studio";
constexpr const char* kSessionServerPlayerName = "Server";

constexpr uint32_t kSessionEnumTimeoutMs = 20000;
constexpr uint32_t kSessionJoinTimeoutMs = 15000;
constexpr uint32_t kSessionKeepAliveMs = 1000;
constexpr uint32_t kSessionSilenceMs = 20000;

extern const uint8_t kSessionApplicationGuid[16];

enum SessionFrameKind : uint8_t {
    SessionFrame_Enum = 1,
    SessionFrame_Session = 2,
    SessionFrame_Join = 3,
    SessionFrame_Accept = 4,
    SessionFrame_Refuse = 5,
    SessionFrame_Data = 6,
    SessionFrame_Leave = 7,
    SessionFrame_KeepAlive = 8,
};

enum SessionRefuse : uint8_t {
    SessionRefuse_Full = 1,
    SessionRefuse_UnknownSession = 2,
    SessionRefuse_BadRequest = 3,
    SessionRefuse_Version = 4,
};

// Session message types (the first byte of a DATA body).
constexpr uint8_t kSessionMsgGameData = 1;
constexpr uint8_t kSessionMsgWelcome = 6;
constexpr int32_t kSessionWelcomeSize = 5;

// Session events reported to the game.
enum SessionEvent : int32_t {
    SessionEvent_None = 0,
    SessionEvent_GameData = 1,
    SessionEvent_PlayerJoined = 2,
    SessionEvent_PlayerLeft = 3,
    SessionEvent_BecameHost = 4,
    SessionEvent_SessionLost = 5,
    SessionEvent_Welcome = 6,
};

// Result codes of the session's DirectPlay-style operations. The values are
// our own; veNetplay_ReportError turns each into its error-log line.
enum veDpResult : int32_t {
    DP_OK = 0,
    CLASS_E_NOAGGREGATION,
    DPERR_ACCESSDENIED,
    DPERR_ACTIVEPLAYERS,
    DPERR_ALREADYINITIALIZED,
    DPERR_APPNOTSTARTED,
    DPERR_AUTHENTICATIONFAILED,
    DPERR_BUFFERTOOLARGE,
    DPERR_BUSY,
    DPERR_BUFFERTOOSMALL,
    DPERR_CANTADDPLAYER,
    DPERR_CANTCREATEGROUP,
    DPERR_CANTCREATEPLAYER,
    DPERR_CANTCREATEPROCESS,
    DPERR_CANTCREATESESSION,
    DPERR_CANTLOADCAPI,
    DPERR_CANTLOADSECURITYPACKAGE,
    DPERR_CANTLOADSSPI,
    DPERR_CAPSNOTAVAILABLE,
    DPERR_CONNECTING,
    DPERR_ENCRYPTIONFAILED,
    DPERR_EXCEPTION,
    E_FAIL,
    DPERR_INVALIDFLAGS,
    DPERR_INVALIDGROUP,
    DPERR_INVALIDINTERFACE,
    DPERR_INVALIDOBJECT,
    E_INVALIDARG,
    DPERR_INVALIDPASSWORD,
    DPERR_INVALIDPLAYER,
    DPERR_LOGONDENIED,
    DPERR_NOCAPS,
    DPERR_NOCONNECTION,
    E_NOINTERFACE,
    DPERR_NOMESSAGES,
    DPERR_NONAMESERVERFOUND,
    DPERR_NONEWPLAYERS,
    DPERR_NOPLAYERS,
    DPERR_NOSESSIONS,
    DPERR_NOTLOBBIED,
    DPERR_NOTLOGGEDIN,
    E_OUTOFMEMORY,
    DPERR_PLAYERLOST,
    DPERR_SENDTOOBIG,
    DPERR_SESSIONLOST,
    DPERR_SIGNFAILED,
    DPERR_TIMEOUT,
    DPERR_UNAVAILABLE,
    DPERR_UNINITIALIZED,
    DPERR_UNKNOWNAPPLICATION,
    E_NOTIMPL,
    DPERR_USERCANCEL,
    E_PENDING,
};

// Send flags.
constexpr uint32_t kDpSendGuaranteed = 1;
// Flag of the session enumeration callback: the wait has run out.
constexpr uint32_t kDpEnumTimedOut = 1;
// The system's player id: system messages come from it.
constexpr int32_t kDpSystemId = 0;

struct SessionInfo {
    char name[kSessionNameSize];
    uint8_t instance[16];
};

// ---------------------------------------------------------------------------
// Frame reader: pure, over bytes received so far.

struct SessionFrame {
    uint8_t kind;
    int32_t bodyLength;
    const uint8_t* body;   // points into the bytes given to the reader
    int32_t frameSize;     // header and body
};

// 1: a whole frame starts at data (out filled); 0: more bytes are needed;
// -1: the bytes can never become a valid frame (length past the limit,
// unknown kind, wrong body size for the kind). A bad header is seen as soon
// as its 5 bytes are there, before any body is waited for.
int veSession_ReadFrame(const uint8_t* data, int32_t size, SessionFrame* out);
// Writes a header for a body of the given kind and length (which must be
// valid); returns kSessionHeaderSize.
int32_t veSession_WriteHeader(uint8_t* out, uint8_t kind, int32_t bodyLength);

struct SessionAdvert {
    uint8_t instance[16];
    int32_t players;
    int32_t maxPlayers;
    uint16_t version;
    char name[kSessionNameSize];
};
// Decoders for the fixed bodies; 1 or 0 (wrong size or field out of range).
int veSession_DecodeAdvert(const uint8_t* body, int32_t length, SessionAdvert* out);
void veSession_EncodeAdvert(const SessionAdvert* advert, uint8_t out[kSessionInfoBodySize]);
struct SessionJoinRequest {
    uint8_t instance[16];
    uint16_t version;
    char name[kSessionPlayerNameSize];
};
int veSession_DecodeJoin(const uint8_t* body, int32_t length, SessionJoinRequest* out);

// ---------------------------------------------------------------------------
// One session endpoint. The program has one (the functions further down act
// on it); tests make several in one process.

constexpr int32_t kSessionMaxConnections = 24;
constexpr int32_t kSessionRxSize = 2 * kSessionMaxFrame;
constexpr int32_t kSessionTxSize = 256 * 1024;
constexpr int32_t kSessionLocalQueueSize = 64 * 1024;
constexpr int32_t kSessionMaxEvents = 64;

enum SessionConnState : int32_t {
    SessionConn_Free = 0,
    SessionConn_Connecting = 1,   // client: TCP connection under way
    SessionConn_Pending = 2,      // connected, no player yet
    SessionConn_Joined = 3,       // carries a player
};

struct SessionConn {
    PlatSocket socket;
    int32_t state;
    int32_t playerId;
    int32_t joinSent;             // client: JOIN went out
    uint64_t openedMs;
    uint64_t lastRecvMs;
    uint64_t lastSendMs;
    uint8_t* rx;                  // kSessionRxSize bytes
    int32_t rxStart;
    int32_t rxEnd;
    uint8_t* tx;                  // kSessionTxSize bytes, frames waiting for the socket
    int32_t txStart;
    int32_t txEnd;
    char name[kSessionPlayerNameSize];
    // The peer closed its side: the whole game messages that came before the
    // close are still handed out (a server's last words to its clients), and
    // the connection is dropped once none is left.
    int32_t peerClosed;
};

// Messages between the host's own players, which never touch a socket.
struct SessionLocalQueue {
    uint8_t* bytes;               // kSessionLocalQueueSize: [length 4][message] ...
    int32_t start;
    int32_t end;
};

struct SessionSystemMsg {
    int32_t type;                 // SessionEvent_PlayerJoined, _PlayerLeft, _BecameHost, _SessionLost
    int32_t toPlayer;
    int32_t playerId;
    char name[kSessionPlayerNameSize];
};

struct SessionHooks {
    // The clock of every time-out; null means Plat_NetNowMs.
    uint64_t (*nowMs)(void* user);
    // Runs on every turn of the enumeration and join waits.
    void (*waitPump)(void* user);
    void* user;
};

struct veSession {
    // Where the host listens and the client connects (settings).
    char listenAddress[128];
    uint16_t port;
    SessionHooks hooks;

    int32_t created;              // the "DirectPlay object" exists
    int32_t connectionFound;
    int32_t open;
    int32_t hosting;
    int32_t serverPlayerId;
    int32_t localPlayerId;
    int32_t serverPlayerExists;
    int32_t localPlayerExists;
    int32_t playerCount;          // players in the session, the host's two included
    int32_t nextPlayerId;
    uint8_t instance[16];

    SessionInfo* sessions;
    int32_t sessionCount;

    PlatSocket listener;
    SessionConn conns[kSessionMaxConnections];   // the client uses conns[0]
    int32_t serviceCursor;
    int32_t enumerating;          // client: a SESSION answer is awaited
    int32_t refuseReason;         // client: the server's last REFUSE, 0 for none
    uint8_t connectionData[16];   // the TCP provider's connection data, kept here
    uint32_t connectionSize;

    SessionLocalQueue toServer;   // the host's local player to the server player
    SessionLocalQueue toLocal;    // the server player to the host's local player

    SessionSystemMsg events[kSessionMaxEvents];
    int32_t eventStart;
    int32_t eventCount;
    SessionSystemMsg current;     // the system message being handled

    // The last player that joined; its name goes to the game with the event.
    int32_t joinedId;
    char joinedName[260];

    // Receive results point into these and stay valid until the next receive
    // on the same side; sends build their frames in txFrame. Keeping them
    // apart lets a game answer a message while it still reads it.
    uint8_t serverMessage[kSessionBufferSize];
    uint8_t clientMessage[kSessionBufferSize];
    uint8_t txFrame[kSessionMaxFrame];

    // The port a failed veSession_Host found taken by another program, 0
    // when the failure was another (or none).
    uint16_t portInUse;
};

// The record's start state (no sockets, loopback, the default port).
void veSession_Init(veSession* s);
// Closes every socket and frees every buffer; the record is as after Init
// but keeps its address, port and hooks.
void veSession_Shutdown(veSession* s);
uint64_t veSession_Now(const veSession* s);
// Reads "direccion_red" (the address to listen on, empty for loopback) and
// "puerto_red" from section "zorvane3d" of the settings file.
void veSession_LoadSettings(veSession* s, const char* iniFile);
// The port the host's listener took (tests listen on port 0).
uint16_t veSession_BoundPort(const veSession* s);
// Services every socket once: accepts, reads and handles control frames,
// sends what waits, keeps connections alive and drops silent ones.
void veSession_Service(veSession* s);
// Keeps an open session's connections alive through a long stretch of work
// that runs no frame (a level load on a slow or loaded machine takes longer
// than kSessionSilenceMs): the keep-alive goes out when it is due, the
// peers' frames are read, and a peer that closed or fell silent is dropped
// as in a frame. Game messages are not handed out: they wait in order for
// the next receive, and every receive result stays valid. One look at the
// sockets, no wait; does nothing while no session is open. Call it between
// steps of that work, never more than a few seconds apart.
void veSession_KeepAlive(veSession* s);

// The operations below are those of the process's session (further down),
// on a record of the caller's.
int veSession_Create(veSession* s);
int veSession_Connect(veSession* s, const char* address, int32_t* count, SessionInfo** list);
int veSession_Host(veSession* s, const char* playerName);
int veSession_Join(veSession* s, const SessionInfo* info, const char* playerName);
int veSession_SendToPlayer(veSession* s, int32_t length, int32_t toId, int guaranteed, const void* data);
int veSession_SendToServer(veSession* s, int32_t length, int guaranteed, const void* data);
// Hosting: ends a remote player's connection at the server's own wish (a
// game with no room left for it). The player hears of it at once and loses
// its session; the server gets no leave event for it, since it never took
// the player in. 1 when such a player was connected.
int veSession_DropPlayer(veSession* s, int32_t playerId);
int veSession_ServerReceive(veSession* s, int32_t* event, int32_t* senderId, int32_t* length, const uint8_t** data);
int veSession_ClientReceive(veSession* s, int32_t* event, int32_t* length, const uint8_t** data);
int veSession_Close(veSession* s);
int veSession_NetplayClose(veSession* s);

// ---------------------------------------------------------------------------
// The process's session, under the system's names.

extern veSession veSession_Process;

int veNetplay_Create(void);
int veNetplay_EnumConnectionCb(const uint8_t* providerGuid, const void* connection, uint32_t size, const char* shortName,
                               uint32_t flags, void* context);
int veNetplay_Connect(const char* address, int32_t* count, SessionInfo** list);
int veNetplay_EnumSessionCb(const SessionInfo* info, uint32_t* timeout, uint32_t flags, void* context);
void veNetplay_ReportError(int32_t result);
// The error-log line veNetplay_ReportError gives a result.
int veNetplay_ErrorLine(int32_t result);

int veCSNetMgr_Host(const char* playerName);
// After a failed veCSNetMgr_Host: the port that another program holds, 0
// when the host failed for another reason.
uint16_t veCSNetMgr_PortInUse(void);
int veCSNetMgr_Join(const SessionInfo* info, const char* playerName);
int veCSNetMgr_SendToPlayer(int32_t length, int32_t toId, int guaranteed, const void* data);
int veCSNetMgr_SendToServer(int32_t length, int guaranteed, const void* data);
int veCSNetMgr_DropPlayer(int32_t playerId);
int veCSNetMgr_ServerReceive(int32_t* event, int32_t* senderId, int32_t* length, const uint8_t** data);
int veCSNetMgr_ClientReceive(int32_t* event, int32_t* length, const uint8_t** data);
int veCSNetMgr_Close(void);
// veSession_KeepAlive on the process's session.
void veCSNetMgr_KeepAlive(void);
// The layer's open and hosting flags, which the network manager reads.
int veCSNetMgr_IsOpen(void);
void veCSNetMgr_ClearFlags(void);
void veCSNetMgr_ClearHosting(void);
