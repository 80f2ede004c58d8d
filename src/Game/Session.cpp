// The session endpoint: connections, their frames, the host's own players,
// system messages and the waits of enumeration and join.
//
// Every connection owns a receive area that holds at most two whole frames
// and a send queue of kSessionTxSize bytes; neither grows. A peer that sends
// faster than the game reads is held back by TCP itself once its receive
// area is full, so a flood costs the server a bounded amount of work per
// frame and nothing of the other connections.
#include "Game/Session.h"

#include <cstring>
#include <random>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"

namespace {

// Every report this code passes to veError_Add carries this name with a number. The number is a
// fixed literal everywhere but in veSession_CreateSession, which uses __LINE__, so moving code
// changes only that one.
constexpr const char* kCsSource = ".\\CSNetMgr";
// Player ids start above the in-process client's 255, so no session id can
// be mistaken for it, and never take 0, the system's id.
constexpr int32_t kFirstPlayerId = 256;
// Control frames handled per connection per service: a peer that sends
// nothing but keep-alives cannot hold the thread.
constexpr int kMaxControlFramesPerService = 64;
// Joins are refused while the system-message queue could not also take the
// departure of every player already in.
constexpr int32_t kEventsReservedForLeaves = 2 * kSessionMaxPlayers + 4;
constexpr int32_t kWaitSliceMs = 50;

uint64_t DefaultNow(void*)
{
    return Plat_NetNowMs();
}

// Writes the low byte first whatever the machine's own byte order, since these bytes cross the
// network. For example 258 becomes 2, 1, 0, 0, and GetU32 turns those back into 258.
void PutU32(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t GetU32(const uint8_t* in)
{
    // Each byte is widened to uint32_t before its shift. Left as it is, it would be promoted to a
    // signed int, and a top byte of 128 or more shifted by 24 would run into the sign bit.
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16) |
           (static_cast<uint32_t>(in[3]) << 24);
}

// --- connections -----------------------------------------------------------

void Conn_Release(SessionConn* c)
{
    // Frees both areas and resets the slot, so callers see a closed connection as state
    // SessionConn_Free. A SessionFrame read from this connection points into rx, so its body must
    // not be used after this call.
    Plat_NetClose(c->socket);
    veHeap_Free(c->rx);
    veHeap_Free(c->tx);
    *c = SessionConn{};
    c->socket = kPlatSocketNone;
}

int Conn_Open(SessionConn* c, PlatSocket socket, int32_t state, uint64_t now)
{
    *c = SessionConn{};
    c->socket = socket;
    c->rx = static_cast<uint8_t*>(veHeap_Allocate(kSessionRxSize));
    c->tx = static_cast<uint8_t*>(veHeap_Allocate(kSessionTxSize));
    if (!c->rx || !c->tx) {
        Conn_Release(c);
        return 0;
    }
    c->state = state;
    // openedMs is not moved again and limits how long a server connection may stay without
    // joining. The other two clocks advance with traffic and drive the silence time-out and the
    // keep-alives.
    c->openedMs = now;
    c->lastRecvMs = now;
    c->lastSendMs = now;
    return 1;
}

// Leaves out SessionConn_Connecting: until the connect has finished no frame may be sent, so
// Conn_SendFrame answers Queue_Closed and veSession_NetplayClose sends no farewell on such a
// connection.
bool Conn_Live(const SessionConn* c)
{
    return c->state == SessionConn_Pending || c->state == SessionConn_Joined;
}

// -1 when the socket failed; else 1 (what fitted went out).
int Conn_Flush(SessionConn* c, uint64_t now)
{
    // Queued bytes are those from txStart up to txEnd. The socket may take only part of them: with
    // 1000 queued and 600 taken, txStart moves on by 600 and the last 400 wait for the next call.
    while (c->txStart < c->txEnd) {
        const int32_t n = Plat_NetSend(c->socket, c->tx + c->txStart, c->txEnd - c->txStart);
        if (n == kPlatNetClosed)
            return -1;
        if (n == kPlatNetWouldBlock)
            break;
        c->txStart += n;
        c->lastSendMs = now;
    }
    // Going back to zero once the queue is empty gives the next frame the whole area without a
    // move, and lets Conn_SendFrame try the socket directly.
    if (c->txStart == c->txEnd)
        c->txStart = c->txEnd = 0;
    return 1;
}

// Queue_Sent means the whole frame was taken by the socket or the send queue, not that the peer
// has it. Dropped and Overflow both mean the queue had no room: Dropped for a plain frame, which
// is simply lost, Overflow for a guaranteed one, which the caller must treat as a failure.
enum QueueResult { Queue_Sent, Queue_Dropped, Queue_Overflow, Queue_Closed };

// Sends one frame whose body already sits in frame + kSessionHeaderSize.
// Nothing of a frame goes out unless all of it can: a frame is never cut.
QueueResult Conn_SendFrame(SessionConn* c, uint8_t* frame, uint8_t kind, int32_t bodyLength, bool guaranteed,
                           uint64_t now)
{
    if (!Conn_Live(c))
        return Queue_Closed;
    veSession_WriteHeader(frame, kind, bodyLength);
    const int32_t size = kSessionHeaderSize + bodyLength;
    int32_t sent = 0;
    // The socket is tried directly only while nothing is queued. With bytes still waiting, a
    // direct send would overtake them and land in the middle of an earlier frame.
    if (c->txStart == c->txEnd) {
        sent = Plat_NetSend(c->socket, frame, size);
        if (sent == kPlatNetClosed)
            return Queue_Closed;
        if (sent > 0)
            c->lastSendMs = now;
        if (sent == size)
            return Queue_Sent;
    } else if (kSessionTxSize - (c->txEnd - c->txStart) < size) {
        // This test comes before any byte of the frame is sent or stored, so the frame can still
        // be given up whole. Once part of a frame has gone out, the rest is queued even if the
        // frame is not guaranteed.
        return guaranteed ? Queue_Overflow : Queue_Dropped;
    }
    // The free space may be split between both ends of the area. With 100 bytes in all, 40 to 80
    // in use and 30 to add, there is room for 60, but 80 + 30 passes the end; the 40 waiting bytes
    // move to the front and the new ones end at 70.
    if (c->txEnd + (size - sent) > kSessionTxSize) {
        std::memmove(c->tx, c->tx + c->txStart, static_cast<size_t>(c->txEnd - c->txStart));
        c->txEnd -= c->txStart;
        c->txStart = 0;
    }
    std::memcpy(c->tx + c->txEnd, frame + sent, static_cast<size_t>(size - sent));
    c->txEnd += size - sent;
    return Conn_Flush(c, now) < 0 ? Queue_Closed : Queue_Sent;
}

QueueResult Conn_SendControl(SessionConn* c, uint8_t kind, const void* body, int32_t bodyLength, uint64_t now)
{
    // Sized for the session info body and the join body together, so either fits. The body is not
    // checked against it: a new control frame with a longer body needs a larger array here.
    uint8_t frame[kSessionHeaderSize + kSessionInfoBodySize + kSessionJoinMaxBody];
    if (bodyLength)
        std::memcpy(frame + kSessionHeaderSize, body, static_cast<size_t>(bodyLength));
    // Control frames are sent as guaranteed, so a full queue gives Queue_Overflow instead of
    // losing one quietly.
    return Conn_SendFrame(c, frame, kind, bodyLength, true, now);
}

// -1 when the peer closed or the socket failed.
int Conn_Read(SessionConn* c, uint64_t now)
{
    // Bytes not yet taken move to the front, so a frame that has arrived in part always has room
    // behind it for the rest. This overwrites frames already consumed, so a SessionFrame from
    // before this call must not be used after it.
    if (c->rxStart > 0) {
        std::memmove(c->rx, c->rx + c->rxStart, static_cast<size_t>(c->rxEnd - c->rxStart));
        c->rxEnd -= c->rxStart;
        c->rxStart = 0;
    }
    // Reads until the socket has no more or the area is full. What does not fit stays in the
    // socket, and a peer's close is noticed only once the bytes sent before it have been read.
    while (c->rxEnd < kSessionRxSize) {
        const int32_t n = Plat_NetRecv(c->socket, c->rx + c->rxEnd, kSessionRxSize - c->rxEnd);
        if (n == kPlatNetClosed)
            return -1;
        if (n == kPlatNetWouldBlock)
            break;
        c->rxEnd += n;
        c->lastRecvMs = now;
    }
    // A full area means the game has not read yet, not that the peer is quiet.
    if (c->rxEnd == kSessionRxSize)
        c->lastRecvMs = now;
    return 1;
}

// 1 with the frame at the head of the receive area, 0 when none is whole,
// -1 when the bytes there are no frame.
int Conn_Head(const SessionConn* c, SessionFrame* frame)
{
    return veSession_ReadFrame(c->rx + c->rxStart, c->rxEnd - c->rxStart, frame);
}

// A client's send found the connection gone: the server closed or reset it.
// What the socket still holds came before that and is read in, and the
// connection is then taken as closed by the server, so that those messages
// are still handed out before the session is lost.
void Conn_SendFailed(SessionConn* c, uint64_t now)
{
    // The result of the read does not matter, because the connection counts as closed either way.
    // With peerClosed set, Session_ServiceConn reads no more from the socket and only lets the
    // remaining messages be taken.
    if (!c->peerClosed)
        Conn_Read(c, now);
    c->peerClosed = 1;
}

// --- local queues ----------------------------------------------------------

int Local_Push(SessionLocalQueue* q, const uint8_t* message, int32_t size)
{
    if (!q->bytes)
        return 0;
    // Each message is stored behind a four-byte length, which lets Local_Pop find where it ends. A
    // message of 10 bytes therefore uses 14 bytes of the queue.
    const int32_t need = 4 + size;
    if (kSessionLocalQueueSize - (q->end - q->start) < need)
        return 0;
    // The check above counts the free bytes at both ends, while a record must lie in one piece.
    // When the tail is too short the waiting records move to the front, after which the record is
    // sure to fit.
    if (q->end + need > kSessionLocalQueueSize) {
        std::memmove(q->bytes, q->bytes + q->start, static_cast<size_t>(q->end - q->start));
        q->end -= q->start;
        q->start = 0;
    }
    PutU32(q->bytes + q->end, static_cast<uint32_t>(size));
    std::memcpy(q->bytes + q->end + 4, message, static_cast<size_t>(size));
    q->end += need;
    return 1;
}

// Hands out messages in the order they were pushed. The length is not compared with the room at
// out, so the buffer must hold the largest message that was pushed.
int Local_Pop(SessionLocalQueue* q, uint8_t* out, int32_t* size)
{
    if (!q->bytes || q->start == q->end)
        return 0;
    const int32_t n = static_cast<int32_t>(GetU32(q->bytes + q->start));
    std::memcpy(out, q->bytes + q->start + 4, static_cast<size_t>(n));
    q->start += 4 + n;
    if (q->start == q->end)
        q->start = q->end = 0;
    *size = n;
    return 1;
}

void Local_Free(SessionLocalQueue* q)
{
    // The reset also clears bytes, which makes Local_Push and Local_Pop return 0 on a queue that
    // has been freed or was not yet set up.
    veHeap_Free(q->bytes);
    *q = SessionLocalQueue{};
}

// --- system messages -------------------------------------------------------

int Event_Push(veSession* s, int32_t type, int32_t toPlayer, int32_t playerId, const char* name)
{
    if (s->eventCount >= kSessionMaxEvents)
        return 0;
    // The events form a ring: the new one goes eventCount places after the oldest, wrapping at
    // kSessionMaxEvents. A full ring refuses the new message and keeps the old ones.
    SessionSystemMsg& m = s->events[(s->eventStart + s->eventCount) % kSessionMaxEvents];
    m.type = type;
    m.toPlayer = toPlayer;
    m.playerId = playerId;
    veStr_Copy(m.name, sizeof(m.name), name);
    ++s->eventCount;
    return 1;
}

// Takes the oldest message addressed to the player; others keep their order.
int Event_Pop(veSession* s, int32_t playerId, SessionSystemMsg* out)
{
    for (int32_t i = 0; i < s->eventCount; ++i) {
        const int32_t at = (s->eventStart + i) % kSessionMaxEvents;
        if (s->events[at].toPlayer != playerId)
            continue;
        *out = s->events[at];
        // Closes the gap by moving the older messages one place later and then advancing the
        // start. With A, B, C at 0, 1, 2 and C taken, B moves to 2, A to 1, and the ring starts at
        // 1.
        for (int32_t j = i; j > 0; --j)
            s->events[(s->eventStart + j) % kSessionMaxEvents] = s->events[(s->eventStart + j - 1) % kSessionMaxEvents];
        s->eventStart = (s->eventStart + 1) % kSessionMaxEvents;
        --s->eventCount;
        return 1;
    }
    return 0;
}

// --- dropping --------------------------------------------------------------

// Closes one connection; a player it carried leaves the session.
void Session_Drop(veSession* s, SessionConn* c)
{
    if (c->state == SessionConn_Free)
        return;
    // On the server only a joined connection counts as a player, so a pending one goes without an
    // event or a change of playerCount. The event must be pushed before the release, which clears
    // the id and name it copies.
    if (s->hosting) {
        if (c->state == SessionConn_Joined) {
            --s->playerCount;
            Event_Push(s, SessionEvent_PlayerLeft, s->serverPlayerId, c->playerId, c->name);
        }
    } else if (c->state == SessionConn_Joined && s->open) {
        // SessionLost is raised only for an open session. While veSession_Join is still waiting,
        // open is 0 and that function reports the failure itself, so no stale event is left
        // behind.
        Event_Push(s, SessionEvent_SessionLost, s->localPlayerId, s->serverPlayerId, "");
    }
    Conn_Release(c);
}

void Session_Refuse(veSession* s, SessionConn* c, uint8_t reason, uint64_t now)
{
    // The reason gets one attempt at the socket. Whatever the socket does not take at once is
    // discarded with the send queue when the connection is dropped right after.
    Conn_SendControl(c, SessionFrame_Refuse, &reason, 1, now);
    Session_Drop(s, c);
}

// --- the server's control frames ----------------------------------------------

void Server_HandleEnum(veSession* s, SessionConn* c, const SessionFrame& f, uint64_t now)
{
    // The version is two bytes, low byte first, behind the 16-byte application id. The id is
    // compared first, so another application's request is answered as an unknown session and not
    // as a wrong version.
    const uint16_t version = static_cast<uint16_t>(f.body[16] | (f.body[17] << 8));
    if (std::memcmp(f.body, kSessionApplicationGuid, 16) != 0) {
        Session_Refuse(s, c, SessionRefuse_UnknownSession, now);
        return;
    }
    if (version != kSessionProtocolVersion) {
        Session_Refuse(s, c, SessionRefuse_Version, now);
        return;
    }
    SessionAdvert advert;
    std::memcpy(advert.instance, s->instance, 16);
    advert.players = s->playerCount;
    advert.maxPlayers = kSessionMaxPlayers;
    advert.version = kSessionProtocolVersion;
    veStr_Copy(advert.name, sizeof(advert.name), kSessionName);
    uint8_t body[kSessionInfoBodySize];
    veSession_EncodeAdvert(&advert, body);
    // After a successful answer the connection stays pending, because the client sends its join
    // over the same one.
    if (Conn_SendControl(c, SessionFrame_Session, body, sizeof(body), now) != Queue_Sent)
        Session_Drop(s, c);
}

void Server_HandleJoin(veSession* s, SessionConn* c, const SessionFrame& f, uint64_t now)
{
    SessionJoinRequest join;
    if (!veSession_DecodeJoin(f.body, f.bodyLength, &join)) {
        Session_Refuse(s, c, SessionRefuse_BadRequest, now);
        return;
    }
    // The instance is made afresh by each veSession_CreateSession, so a join built from the advert
    // of an earlier hosting is refused even when address and port are the same.
    if (std::memcmp(join.instance, s->instance, 16) != 0) {
        Session_Refuse(s, c, SessionRefuse_UnknownSession, now);
        return;
    }
    if (join.version != kSessionProtocolVersion) {
        Session_Refuse(s, c, SessionRefuse_Version, now);
        return;
    }
    // playerCount includes the host's own two players, the server player and the local one, so
    // they take two of the kSessionMaxPlayers places.
    if (s->playerCount >= kSessionMaxPlayers || s->eventCount > kSessionMaxEvents - kEventsReservedForLeaves) {
        Session_Refuse(s, c, SessionRefuse_Full, now);
        return;
    }
    // An id is used up here even if sending the accept then fails; ids are not handed out twice
    // within one hosting.
    c->playerId = s->nextPlayerId++;
    veStr_Copy(c->name, sizeof(c->name), join.name);
    uint8_t body[kSessionAcceptBodySize];
    PutU32(body, static_cast<uint32_t>(c->playerId));
    PutU32(body + 4, static_cast<uint32_t>(s->serverPlayerId));
    // The accept goes out before the connection becomes joined. If it fails, Session_Drop still
    // sees a pending connection and neither lowers playerCount nor reports the departure of a
    // player whose arrival was never announced.
    if (Conn_SendControl(c, SessionFrame_Accept, body, sizeof(body), now) != Queue_Sent) {
        Session_Drop(s, c);
        return;
    }
    c->state = SessionConn_Joined;
    ++s->playerCount;
    Event_Push(s, SessionEvent_PlayerJoined, s->serverPlayerId, c->playerId, c->name);
}

// The control frame at the head of a connection: 1 with it in f; 0 when a
// game message or a partial frame is next (they wait for the game's reads);
// -1 when the connection was closed for what is there.
int Conn_NextControl(veSession* s, SessionConn* c, SessionFrame* f)
{
    const int r = Conn_Head(c, f);
    if (r == 0)
        return 0;
    // A game message is accepted only from a joined connection. Before that it closes the
    // connection, as do bytes that form no frame, since the start of the next frame could not be
    // found after them.
    if (r < 0 || (f->kind == SessionFrame_Data && c->state != SessionConn_Joined)) {
        Session_Drop(s, c);
        return -1;
    }
    return f->kind == SessionFrame_Data ? 0 : 1;
}

// One control frame of a server connection: 1 to go on with the next, 0
// when the connection was closed.
int Server_HandleControl(veSession* s, SessionConn* c, const SessionFrame& f, uint64_t now)
{
    switch (f.kind) {
    case SessionFrame_Enum:
    case SessionFrame_Join:
        if (c->state != SessionConn_Pending) {
            Session_Drop(s, c);
            return 0;
        }
        // The frame is consumed before it is handled, because the handler may drop the connection
        // and reset its offsets. The body stays readable meanwhile: bytes in rx move only in
        // Conn_Read.
        c->rxStart += f.frameSize;
        if (f.kind == SessionFrame_Enum)
            Server_HandleEnum(s, c, f, now);
        else
            Server_HandleJoin(s, c, f, now);
        return c->state == SessionConn_Free ? 0 : 1;
    case SessionFrame_KeepAlive:
        c->rxStart += f.frameSize;
        return 1;
    case SessionFrame_Leave:
        Session_Drop(s, c);
        return 0;
    default:
        // A kind only a server sends.
        Session_Drop(s, c);
        return 0;
    }
}

// --- the client's control frames ----------------------------------------------

// One control frame of a client connection, as above.
int Client_HandleControl(veSession* s, SessionConn* c, const SessionFrame& f)
{
    switch (f.kind) {
    case SessionFrame_Session: {
        c->rxStart += f.frameSize;
        SessionAdvert advert;
        if (!veSession_DecodeAdvert(f.body, f.bodyLength, &advert)) {
            Session_Drop(s, c);
            return 0;
        }
        // Only the first advert of the right version counts. Clearing enumerating ends the wait in
        // veSession_EnumSessions and keeps a repeated or late advert out of the list; one of
        // another version is passed over and the wait goes on.
        if (s->enumerating && advert.version == kSessionProtocolVersion) {
            SessionInfo info;
            veStr_Copy(info.name, sizeof(info.name), advert.name);
            std::memcpy(info.instance, advert.instance, 16);
            veNetplay_EnumSessionCb(&info, nullptr, 0, s);
            s->enumerating = 0;
        }
        return 1;
    }
    case SessionFrame_Accept:
        // An accept is valid only as the answer to a join this client has sent. It makes the
        // connection joined, but veSession_Join still waits for the welcome, and takes the
        // server's id from that, not from the second id in this body.
        if (c->state != SessionConn_Pending || !c->joinSent) {
            Session_Drop(s, c);
            return 0;
        }
        c->rxStart += f.frameSize;
        c->playerId = static_cast<int32_t>(GetU32(f.body));
        s->localPlayerId = c->playerId;
        c->state = SessionConn_Joined;
        return 1;
    case SessionFrame_Refuse:
        // The reason must be read before the drop frees the receive area. veSession_Join uses it
        // afterwards to tell a full session from other failures.
        s->refuseReason = f.body[0];
        Session_Drop(s, c);
        return 0;
    case SessionFrame_KeepAlive:
        c->rxStart += f.frameSize;
        return 1;
    case SessionFrame_Leave:
    default:
        Session_Drop(s, c);
        return 0;
    }
}

// Handles the control frames at the head of a connection, up to the first
// game message, as its side does. Returns 0 when the connection was closed.
int Conn_HandleFrames(veSession* s, SessionConn* c, uint64_t now)
{
    for (int n = 0; n < kMaxControlFramesPerService; ++n) {
        SessionFrame f;
        const int r = Conn_NextControl(s, c, &f);
        // Turns the three-way result into alive or closed: 0, nothing more to handle now, returns
        // 1, and -1, already dropped, returns 0.
        if (r <= 0)
            return r == 0;
        if (!(s->hosting ? Server_HandleControl(s, c, f, now) : Client_HandleControl(s, c, f)))
            return 0;
    }
    return 1;
}

// Takes one connection through a service pass: finish the connect, read, handle control frames,
// send what is queued, then check the time-outs. Any step may drop the connection, so each one
// returns at once when that happens.
void Session_ServiceConn(veSession* s, SessionConn* c, const PlatNetPollEntry& ready, uint64_t now)
{
    if (c->state == SessionConn_Connecting) {
        if (!ready.writable && !ready.failed)
            return;
        const int r = Plat_NetConnectResult(c->socket);
        if (r < 0) {
            Session_Drop(s, c);
            return;
        }
        if (r == 0)
            return;
        c->state = SessionConn_Pending;
        // Silence is counted from the moment the connection stands, so the time spent connecting
        // is not held against the peer.
        c->lastRecvMs = now;
    }
    if (!Conn_Live(c))
        return;
    // A full area is passed to Conn_Read even when the socket reports nothing, because that call
    // renews lastRecvMs. Otherwise a peer could be dropped as silent only because the game had not
    // taken its messages yet.
    if (!c->peerClosed && (ready.readable || ready.failed || c->rxEnd == kSessionRxSize) && Conn_Read(c, now) < 0)
        c->peerClosed = 1;
    const int handled = Conn_HandleFrames(s, c, now);
    if (!handled)
        return;
    // A closed peer's connection lives on while a whole game message is at its head. With two
    // messages left, the next two receives hand them out; the service after that finds none, drops
    // the connection and so raises the lost or left event.
    if (c->peerClosed) {
        SessionFrame f;
        if (c->state != SessionConn_Joined || Conn_Head(c, &f) != 1 || f.kind != SessionFrame_Data)
            Session_Drop(s, c);
        return;
    }
    if (Conn_Flush(c, now) < 0) {
        Session_Drop(s, c);
        return;
    }
    // A keep-alive is sent only when nothing is queued, since waiting bytes will show the peer
    // life by themselves once the socket takes them.
    if (c->txStart == c->txEnd && now - c->lastSendMs >= kSessionKeepAliveMs &&
        Conn_SendControl(c, SessionFrame_KeepAlive, nullptr, 0, now) == Queue_Closed) {
        Session_Drop(s, c);
        return;
    }
    const bool silent = now - c->lastRecvMs >= kSessionSilenceMs;
    // Measured from the opening and not from the last bytes, so a peer that sends keep-alives or
    // enumerations but does not join gives its slot back after kSessionSilenceMs.
    const bool neverJoined = s->hosting && c->state == SessionConn_Pending && now - c->openedMs >= kSessionSilenceMs;
    if (silent || neverJoined)
        Session_Drop(s, c);
}

void Session_Accept(veSession* s, uint64_t now)
{
    for (;;) {
        PlatSocket socket;
        if (Plat_NetAccept(s->listener, &socket) != 1)
            return;
        // Takes every connection waiting on the listener. With no free slot the new socket is
        // closed straight away, so it does not stay in the listener's backlog and the peer learns
        // of it at once.
        SessionConn* slot = nullptr;
        for (SessionConn& c : s->conns)
            if (c.state == SessionConn_Free) {
                slot = &c;
                break;
            }
        if (!slot || !Conn_Open(slot, socket, SessionConn_Pending, now))
            Plat_NetClose(socket);
    }
}

// Waits for the condition, servicing the sockets, until the deadline.
template <class Done>
bool Session_WaitFor(veSession* s, uint32_t timeoutMs, Done done)
{
    const uint64_t deadline = veSession_Now(s) + timeoutMs;
    for (;;) {
        // Servicing and testing come before the clock is looked at, so the condition is tested at
        // least once even with a time-out of 0, and an answer that arrives during the last sleep
        // still counts.
        veSession_Service(s);
        if (done())
            return true;
        const uint64_t now = veSession_Now(s);
        if (now >= deadline)
            return false;
        if (s->hooks.waitPump)
            s->hooks.waitPump(s->hooks.user);
        PlatNetPollEntry entry = {s->conns[0].socket, static_cast<int16_t>(s->conns[0].state == SessionConn_Connecting), 0,
                                  0, 0};
        const uint64_t left = deadline - now;
        // Without a pump the poll sleeps for at most 50 ms: with 120 ms left and no traffic it
        // sleeps 50, 50 and 20. With a pump it does not sleep at all, and the pump sets the pace
        // of the loop. The poll only waits; the next service does the reading.
        const int32_t slice = s->hooks.waitPump ? 0 : static_cast<int32_t>(left < kWaitSliceMs ? left : kWaitSliceMs);
        Plat_NetPoll(&entry, 1, slice);
    }
}

// Takes the game message at the head of a connection into out.
int Conn_TakeMessage(SessionConn* c, uint8_t* out, int32_t* size)
{
    SessionFrame f;
    // Only a whole game message is taken. Control frames are left to Conn_HandleFrames, so one
    // lying between two messages holds back the second until the next service.
    if (c->state != SessionConn_Joined || Conn_Head(c, &f) != 1 || f.kind != SessionFrame_Data)
        return 0;
    std::memcpy(out, f.body, static_cast<size_t>(f.bodyLength));
    *size = f.bodyLength;
    c->rxStart += f.frameSize;
    return 1;
}

// Finds players on a connection only. The host's own two players have none, so Session_SendStaged
// has to deal with them before it calls this.
SessionConn* Session_FindPlayer(veSession* s, int32_t playerId)
{
    for (SessionConn& c : s->conns)
        if (c.state == SessionConn_Joined && c.playerId == playerId)
            return &c;
    return nullptr;
}

void Session_NewInstance(uint8_t out[16])
{
    // Four random 32-bit words fill the 16 bytes. The value tells one hosting from another;
    // Server_HandleJoin compares it with the one in the join.
    std::random_device device;
    for (int i = 0; i < 16; i += 4)
        PutU32(out + i, device());
}

// Sends the message in s->txFrame + kSessionHeaderSize.
int32_t Session_SendStaged(veSession* s, int32_t fromId, int32_t toId, uint32_t flags, int32_t size)
{
    const bool guaranteed = (flags & kDpSendGuaranteed) != 0;
    uint8_t* message = s->txFrame + kSessionHeaderSize;
    const uint64_t now = veSession_Now(s);
    SessionConn* c = nullptr;
    if (s->hosting) {
        // The host's own player and the server talk through two memory queues. A full queue loses
        // a plain message and still reports DP_OK, while a guaranteed one gives DPERR_BUSY and
        // nothing is dropped.
        if (s->localPlayerExists && fromId == s->localPlayerId && toId == s->serverPlayerId)
            return Local_Push(&s->toServer, message, size) || !guaranteed ? DP_OK : DPERR_BUSY;
        if (!s->serverPlayerExists || fromId != s->serverPlayerId)
            return DPERR_INVALIDPLAYER;
        if (s->localPlayerExists && toId == s->localPlayerId)
            return Local_Push(&s->toLocal, message, size) || !guaranteed ? DP_OK : DPERR_BUSY;
        c = Session_FindPlayer(s, toId);
        if (!c)
            return DPERR_INVALIDPLAYER;
    } else {
        c = &s->conns[0];
        if (c->state != SessionConn_Joined)
            return DPERR_SESSIONLOST;
        // A client may speak only as itself and only to the server; there is no path from one
        // client to another.
        if (fromId != s->localPlayerId || toId != s->serverPlayerId)
            return DPERR_INVALIDPLAYER;
    }
    // A client whose server has gone keeps what the server sent before it
    // went: the session is lost once that is read, and a plain block sent
    // meanwhile is lost as one may be. A guaranteed one cannot be sent.
    switch (Conn_SendFrame(c, s->txFrame, SessionFrame_Data, size, guaranteed, now)) {
    case Queue_Sent:
    case Queue_Dropped:
        return DP_OK;
    case Queue_Overflow:
        break;
    case Queue_Closed:
        if (s->hosting)
            break;
        Conn_SendFailed(c, now);
        return guaranteed ? DPERR_SESSIONLOST : DP_OK;
    }
    // Reached when a guaranteed message found no room, or when a server's send found the
    // connection gone. Skipping a guaranteed message would break its promise, so the connection is
    // ended, and Session_Drop queues the event that tells the game.
    Session_Drop(s, c);
    return s->hosting ? DPERR_PLAYERLOST : DPERR_SESSIONLOST;
}

} // namespace

// --- the endpoint ------------------------------------------------------------

void veSession_Init(veSession* s)
{
    // Overwrites everything without freeing it, so a session that holds sockets or buffers must go
    // through veSession_Shutdown instead. The sockets are set explicitly because zero can be a
    // valid descriptor.
    std::memset(static_cast<void*>(s), 0, sizeof(*s));
    s->port = kSessionDefaultPort;
    s->listener = kPlatSocketNone;
    for (SessionConn& c : s->conns)
        c.socket = kPlatSocketNone;
}

void veSession_Shutdown(veSession* s)
{
    // The listen address, port and hooks are settings and outlive the session. They are copied out
    // first because veSession_Init clears the whole struct. All else is lost, created included, so
    // veSession_Create has to run before the next connect.
    char address[sizeof(s->listenAddress)];
    veStr_Copy(address, sizeof(address), s->listenAddress);
    const uint16_t port = s->port;
    const SessionHooks hooks = s->hooks;
    for (SessionConn& c : s->conns)
        if (c.state != SessionConn_Free || c.rx || c.tx)
            Conn_Release(&c);
    Plat_NetClose(s->listener);
    Local_Free(&s->toServer);
    Local_Free(&s->toLocal);
    veHeap_Free(s->sessions);
    veSession_Init(s);
    veStr_Copy(s->listenAddress, sizeof(s->listenAddress), address);
    s->port = port;
    s->hooks = hooks;
}

// All time-outs are measured on this clock. A nowMs hook replaces the platform's clock, and must
// not run backwards: the time differences are unsigned, so a step back would look like a huge
// wait.
uint64_t veSession_Now(const veSession* s)
{
    return s->hooks.nowMs ? s->hooks.nowMs(s->hooks.user) : DefaultNow(nullptr);
}

// Asks the socket for its port instead of returning s->port, so the answer is the one really in
// use. Returns 0 when the session is not listening.
uint16_t veSession_BoundPort(const veSession* s)
{
    uint16_t port = 0;
    if (s->listener == kPlatSocketNone || !Plat_NetLocalPort(s->listener, &port))
        return 0;
    return port;
}

void veSession_Service(veSession* s)
{
    const uint64_t now = veSession_Now(s);
    // One look at every socket; only those with something to do are read.
    PlatNetPollEntry entries[kSessionMaxConnections + 1];
    // Entry 0 is the listener and entry i + 1 belongs to conns[i]. Free slots keep their place
    // with no socket, so the results can be matched by index.
    entries[0] = {s->listener, 0, 0, 0, 0};
    for (int32_t i = 0; i < kSessionMaxConnections; ++i) {
        const SessionConn& c = s->conns[i];
        entries[i + 1] = {c.state == SessionConn_Free ? kPlatSocketNone : c.socket,
                          static_cast<int16_t>(c.state == SessionConn_Connecting), 0, 0, 0};
    }
    if (Plat_NetPoll(entries, kSessionMaxConnections + 1, 0) < 0)
        return;
    if (s->listener != kPlatSocketNone && entries[0].readable)
        Session_Accept(s, now);
    // A connection accepted just above has no socket in its entry, because the entries were filled
    // before it existed. It is left for the next call, when it has poll results of its own.
    for (int32_t i = 0; i < kSessionMaxConnections; ++i)
        if (s->conns[i].state != SessionConn_Free && entries[i + 1].socket != kPlatSocketNone)
            Session_ServiceConn(s, &s->conns[i], entries[i + 1], now);
}

// Keeps connections alive while the game is not receiving: it reads, answers and flushes, but
// leaves game messages and events in their queues for later.
void veSession_KeepAlive(veSession* s)
{
    if (s->open)
        veSession_Service(s);
}

namespace {

int32_t veSession_EnumSessions(veSession* s)
{
    SessionConn* c = &s->conns[0];
    if (c->state == SessionConn_Free)
        return DPERR_NOCONNECTION;
    s->enumerating = 1;
    bool enumSent = false;
    Session_WaitFor(s, kSessionEnumTimeoutMs, [&] {
        if (c->state == SessionConn_Free)
            return true;
        // The request can go out only once the connect has finished, which happens inside a
        // service call of this same wait. enumSent keeps it to a single request however often the
        // condition is tested.
        if (c->state == SessionConn_Pending && !enumSent) {
            uint8_t body[kSessionEnumBodySize];
            std::memcpy(body, kSessionApplicationGuid, 16);
            body[16] = static_cast<uint8_t>(kSessionProtocolVersion);
            body[17] = static_cast<uint8_t>(kSessionProtocolVersion >> 8);
            enumSent = true;
            if (Conn_SendControl(c, SessionFrame_Enum, body, sizeof(body), veSession_Now(s)) != Queue_Sent) {
                Session_Drop(s, c);
                return true;
            }
        }
        return s->enumerating == 0;
    });
    // Cleared after a time-out too, so an advert that arrives later does not add to a list the
    // caller already holds.
    s->enumerating = 0;
    // No answer is no session, not an error: the caller reports that.
    return DP_OK;
}

} // namespace

int veSession_Connect(veSession* s, const char* address, int32_t* count, SessionInfo** list)
{
    *count = 0;
    *list = nullptr;
    if (!s->created) {
        veNetplay_ReportError(DPERR_UNINITIALIZED);
        return 0;
    }
    s->connectionFound = 0;
    s->connectionSize = 0;
    // Only one client connection exists, in slot 0, so an earlier one is closed first. The old
    // list is freed here as well: a list returned by a previous call becomes invalid.
    Session_Drop(s, &s->conns[0]);
    veHeap_Free(s->sessions);
    s->sessions = nullptr;
    s->sessionCount = 0;
    PlatSocket socket;
    if (!Plat_NetConnect(address, s->port, &socket)) {
        veNetplay_ReportError(E_INVALIDARG);
        return 0;
    }
    if (!Conn_Open(&s->conns[0], socket, SessionConn_Connecting, veSession_Now(s))) {
        Plat_NetClose(socket);
        veNetplay_ReportError(E_OUTOFMEMORY);
        return 0;
    }
    const int32_t result = veSession_EnumSessions(s);
    if (result != DP_OK) {
        veNetplay_ReportError(result);
        return 0;
    }
    *count = s->sessionCount;
    *list = s->sessions;
    // Success only means the search ran; count may be 0. The list stays owned by the session, and
    // the connection is kept open for veSession_Join to use.
    return 1;
}

namespace {

int32_t veSession_CreateSession(veSession* s)
{
    if (!s->created)
        return DPERR_UNINITIALIZED;
    if (s->listener != kPlatSocketNone)
        return DPERR_ALREADYINITIALIZED;
    s->portInUse = 0;
    const int listening = Plat_NetListen(s->listenAddress, s->port, &s->listener);
    if (listening != 1) {
        if (listening == kPlatNetPortInUse) {
            s->portInUse = s->port;
            char text[96];
            // The hexadecimal escape ends only because a space follows it. A letter from a to f or
            // a digit directly behind it would be read as part of the same escape.
            veStr_Format(text, sizeof text, " [ERROR] El puerto %u ya est\xE1 en uso por otro programa",
                         static_cast<unsigned>(s->port));
            veError_Add(kCsSource, __LINE__, text);
        }
        return DPERR_CANTCREATESESSION;
    }
    // These queues exist only on the host, for its own player. If either allocation fails, both
    // are freed and the listener is closed, so a later attempt does not meet
    // DPERR_ALREADYINITIALIZED.
    s->toServer.bytes = static_cast<uint8_t*>(veHeap_Allocate(kSessionLocalQueueSize));
    s->toLocal.bytes = static_cast<uint8_t*>(veHeap_Allocate(kSessionLocalQueueSize));
    if (!s->toServer.bytes || !s->toLocal.bytes) {
        Local_Free(&s->toServer);
        Local_Free(&s->toLocal);
        Plat_NetClose(s->listener);
        s->listener = kPlatSocketNone;
        return E_OUTOFMEMORY;
    }
    Session_NewInstance(s->instance);
    // Must be set before veSession_CreatePlayer is called, which on this flag either hands out an
    // id itself or asks a server for one.
    s->hosting = 1;
    s->playerCount = 0;
    s->nextPlayerId = kFirstPlayerId;
    return DP_OK;
}

int32_t veSession_JoinSession(veSession* s, const uint8_t instance[16])
{
    if (!s->created)
        return DPERR_UNINITIALIZED;
    // The connection left open by veSession_Connect must still be there and not yet joined.
    // Nothing is sent here; the instance is only kept for the join that veSession_CreatePlayer
    // builds.
    if (s->conns[0].state != SessionConn_Pending)
        return DPERR_NOCONNECTION;
    std::memcpy(s->instance, instance, 16);
    return DP_OK;
}

int32_t veSession_CreatePlayer(veSession* s, int32_t* id, const char* name)
{
    *id = 0;
    if (!s->created)
        return DPERR_UNINITIALIZED;
    if (s->hosting) {
        if (s->playerCount >= kSessionMaxPlayers)
            return DPERR_CANTADDPLAYER;
        *id = s->nextPlayerId++;
        ++s->playerCount;
        // The server player is made first, while serverPlayerExists is still 0, so it announces
        // nothing. The local player that follows is announced to the server like any remote one.
        if (s->serverPlayerExists)
            Event_Push(s, SessionEvent_PlayerJoined, s->serverPlayerId, *id, name);
        return DP_OK;
    }
    SessionConn* c = &s->conns[0];
    if (c->state != SessionConn_Pending || c->joinSent)
        return DPERR_CANTCREATEPLAYER;
    uint8_t body[kSessionJoinMaxBody];
    std::memcpy(body, s->instance, 16);
    body[16] = static_cast<uint8_t>(kSessionProtocolVersion);
    body[17] = static_cast<uint8_t>(kSessionProtocolVersion >> 8);
    size_t nameLength = name ? std::strlen(name) : 0;
    // A longer name is cut to what the fixed name arrays can hold beside their terminator. The
    // name travels without one, its length following from the size of the body.
    if (nameLength > static_cast<size_t>(kSessionPlayerNameSize - 1))
        nameLength = kSessionPlayerNameSize - 1;
    if (nameLength == 0)
        return DPERR_CANTCREATEPLAYER;
    std::memcpy(body + 18, name, nameLength);
    if (Conn_SendControl(c, SessionFrame_Join, body, static_cast<int32_t>(18 + nameLength), veSession_Now(s)) !=
        Queue_Sent) {
        Session_Drop(s, c);
        return DPERR_CONNECTING;
    }
    // *id stays 0 on this path, because the server chooses the id and sends it in the accept. The
    // flag stops a second join and allows Client_HandleControl to take that accept.
    c->joinSent = 1;
    return DP_OK;
}

} // namespace

int veSession_Host(veSession* s, const char* playerName)
{
    s->open = 0;
    s->hosting = 0;
    if (!veSession_Create(s))
        return 0;
    const int32_t created = veSession_CreateSession(s);
    if (created != DP_OK) {
        veNetplay_ReportError(created);
        return 0;
    }
    // The order fixes the ids: the server player gets 256, the local player 257, and the first
    // remote player 258. The server's id must exist before any join, since the accept carries it.
    if (veSession_CreatePlayer(s, &s->serverPlayerId, kSessionServerPlayerName) != DP_OK) {
        veError_Add(kCsSource, 459, nullptr);
        return 0;
    }
    s->serverPlayerExists = 1;
    char name[kSessionPlayerNameSize];
    veStr_Copy(name, sizeof(name), playerName);
    if (veSession_CreatePlayer(s, &s->localPlayerId, name) != DP_OK) {
        veError_Add(kCsSource, 467, nullptr);
        return 0;
    }
    s->localPlayerExists = 1;
    s->hosting = 1;
    // Set last, since both receive functions refuse to run until then. By the first poll both
    // players exist, and the welcome to the local player can be delivered.
    s->open = 1;
    return 1;
}

int veSession_Join(veSession* s, const SessionInfo* info, const char* playerName)
{
    s->open = 0;
    s->hosting = 0;
    s->refuseReason = 0;
    const int32_t joined = veSession_JoinSession(s, info->instance);
    if (joined != DP_OK) {
        veNetplay_ReportError(joined);
        veError_Add(kCsSource, 512, nullptr);
        return 0;
    }
    int32_t id = 0;
    const int32_t created = veSession_CreatePlayer(s, &id, playerName);
    if (created != DP_OK) {
        veNetplay_ReportError(created);
        veError_Add(kCsSource, 518, nullptr);
        Session_Drop(s, &s->conns[0]);
        return 0;
    }
    SessionConn* c = &s->conns[0];
    bool welcomed = false;
    const bool done = Session_WaitFor(s, kSessionJoinTimeoutMs, [&] {
        int32_t size = 0;
        // Runs after every service. No message can be taken before the accept has made the
        // connection joined; after it, any message ahead of the welcome is discarded.
        while (Conn_TakeMessage(c, s->clientMessage, &size)) {
            if (s->clientMessage[0] != kSessionMsgWelcome)
                continue;
            // A welcome is its type byte and a four-byte id. One of another size ends the wait as
            // a failure, because the server's id cannot be read from it.
            if (size != kSessionWelcomeSize) {
                Session_Drop(s, c);
                return true;
            }
            s->serverPlayerId = static_cast<int32_t>(GetU32(s->clientMessage + 1));
            welcomed = true;
            return true;
        }
        return c->state == SessionConn_Free;
    });
    if (welcomed) {
        s->localPlayerExists = 1;
        s->serverPlayerExists = 1;
        s->open = 1;
        return 1;
    }
    // Not done means the time ran out. Done without a welcome means the connection ended: a
    // refusal for a full session has its own code, and any other refusal, a close or a malformed
    // welcome is reported as a lost session.
    veNetplay_ReportError(!done ? DPERR_TIMEOUT : s->refuseReason == SessionRefuse_Full ? DPERR_NONEWPLAYERS
                                                                                        : DPERR_SESSIONLOST);
    Session_Drop(s, c);
    return 0;
}

namespace {

// Sends the bytes as they are, so the first one must already be the message type, as in the
// welcome. Session_SendGame adds that byte itself.
int32_t veSession_Send(veSession* s, int32_t fromId, int32_t toId, uint32_t flags, const void* data, int32_t size)
{
    if (!s->created)
        return DPERR_UNINITIALIZED;
    if (size <= 0 || !data)
        return E_INVALIDARG;
    if (size > kSessionMaxBody)
        return DPERR_SENDTOOBIG;
    // The body is placed behind room for the header, so Conn_SendFrame can write the header in
    // front of it and send one piece. The session has a single staging area, and each send
    // overwrites it.
    std::memcpy(s->txFrame + kSessionHeaderSize, data, static_cast<size_t>(size));
    return Session_SendStaged(s, fromId, toId, flags, size);
}

int Session_SendGame(veSession* s, int32_t length, int32_t fromId, int32_t toId, int guaranteed, const void* data)
{
    // The extra byte is the message type. A length of 0 is allowed, even with no data, and sends
    // the type byte alone.
    if (length < 0 || length + 1 >= kSessionBufferSize || (length > 0 && !data))
        return 0;
    uint8_t* message = s->txFrame + kSessionHeaderSize;
    message[0] = kSessionMsgGameData;
    if (length)
        std::memcpy(message + 1, data, static_cast<size_t>(length));
    const int32_t result = Session_SendStaged(s, fromId, toId, guaranteed ? kDpSendGuaranteed : 0, length + 1);
    if (result == DP_OK || result == E_PENDING)
        return 1;
    veNetplay_ReportError(result);
    return 0;
}

} // namespace

int veSession_DropPlayer(veSession* s, int32_t playerId)
{
    if (!s->hosting)
        return 0;
    SessionConn* c = Session_FindPlayer(s, playerId);
    if (!c)
        return 0;
    // The farewell is tried once and its result ignored, since the connection closes anyway.
    // Releasing it directly instead of through Session_Drop queues no PlayerLeft event: the caller
    // asked for the removal and has the return value.
    Conn_SendControl(c, SessionFrame_Leave, nullptr, 0, veSession_Now(s));
    --s->playerCount;
    Conn_Release(c);
    return 1;
}

int veSession_SendToPlayer(veSession* s, int32_t length, int32_t toId, int guaranteed, const void* data)
{
    return Session_SendGame(s, length, s->serverPlayerId, toId, guaranteed, data);
}

// Works the same on both sides: on the host the message goes into the toServer queue, on a client
// over the connection.
int veSession_SendToServer(veSession* s, int32_t length, int guaranteed, const void* data)
{
    return Session_SendGame(s, length, s->localPlayerId, s->serverPlayerId, guaranteed, data);
}

namespace {

int veSession_SystemEvent(veSession* s, int32_t* event, int32_t playerId)
{
    *event = SessionEvent_None;
    const SessionSystemMsg& m = s->current;
    switch (m.type) {
    case SessionEvent_PlayerJoined: {
        if (!s->hosting || playerId != s->serverPlayerId || m.playerId == s->serverPlayerId)
            return 1;
        *event = SessionEvent_PlayerJoined;
        s->joinedId = m.playerId;
        // veSession_ServerReceive hands out the whole array as the event's data, so it is cleared
        // first; otherwise the end of a longer earlier name could remain behind a shorter one.
        std::memset(s->joinedName, 0, sizeof(s->joinedName));
        veStr_Copy(s->joinedName, sizeof(s->joinedName), m.name);
        uint8_t welcome[kSessionWelcomeSize];
        welcome[0] = kSessionMsgWelcome;
        PutU32(welcome + 1, static_cast<uint32_t>(s->serverPlayerId));
        // The welcome is sent when the server takes the join event, not when the connection is
        // accepted. A client's veSession_Join therefore finishes only after the server's game has
        // heard of the player.
        const int32_t sent = veSession_Send(s, s->serverPlayerId, m.playerId, kDpSendGuaranteed, welcome, sizeof(welcome));
        if (sent != DP_OK) {
            veNetplay_ReportError(sent);
            return 0;
        }
        return 1;
    }
    case SessionEvent_PlayerLeft:
        if (!s->hosting || playerId != s->serverPlayerId)
            return 1;
        *event = SessionEvent_PlayerLeft;
        s->joinedId = m.playerId;
        std::memset(s->joinedName, 0, sizeof(s->joinedName));
        veStr_Copy(s->joinedName, sizeof(s->joinedName), m.name);
        return 1;
    case SessionEvent_BecameHost:
        s->hosting = 1;
        *event = SessionEvent_BecameHost;
        return 1;
    case SessionEvent_SessionLost:
        *event = SessionEvent_SessionLost;
        return 1;
    default:
        return 1;
    }
}

// The next system message for playerId, handled, its kind in *event
// (SessionEvent_None for none or one that is not for this player). 0 when no
// session is open or a joined player's welcome could not be sent.
int veSession_PollSystem(veSession* s, int32_t* event, int32_t playerId)
{
    *event = SessionEvent_None;
    if (!s->open)
        return 0;
    if (!Event_Pop(s, playerId, &s->current))
        return 1;
    return veSession_SystemEvent(s, event, playerId);
}

} // namespace

// Gives at most one event per call and returns 1 with SessionEvent_None when nothing waits. System
// events come before game messages. The data points into buffers of the session that later calls
// overwrite, so it must be used or copied first.
int veSession_ServerReceive(veSession* s, int32_t* event, int32_t* senderId, int32_t* length, const uint8_t** data)
{
    *event = SessionEvent_None;
    *senderId = 0;
    *length = 0;
    *data = nullptr;
    if (!s->open)
        return 0;
    veSession_Service(s);
    int32_t systemEvent = SessionEvent_None;
    if (!veSession_PollSystem(s, &systemEvent, s->serverPlayerId))
        return 0;
    if (systemEvent != SessionEvent_None) {
        *event = systemEvent;
        *senderId = s->joinedId;
        *length = sizeof(s->joinedName);
        *data = reinterpret_cast<const uint8_t*>(s->joinedName);
        return 1;
    }
    // The type byte is the sender's: a player sends game data and nothing
    // else. A join, a departure or the session's loss is the session's own
    // word, so a message that claims one is dropped, not handed on.
    for (;;) {
        int32_t size = 0;
        int32_t sender = 0;
        // The host's own player is served first: remote messages are looked at only when its queue
        // is empty.
        if (Local_Pop(&s->toServer, s->serverMessage, &size)) {
            sender = s->localPlayerId;
        } else {
            // Round robin: a busy peer gets one message per turn like the rest.
            bool found = false;
            for (int32_t i = 0; i < kSessionMaxConnections && !found; ++i) {
                const int32_t at = (s->serviceCursor + i) % kSessionMaxConnections;
                SessionConn* c = &s->conns[at];
                if (Conn_TakeMessage(c, s->serverMessage, &size)) {
                    sender = c->playerId;
                    // The next search starts behind the connection just served. With the cursor at
                    // 2 and the first message found at 4, the next call begins at 5 and comes back
                    // to 4 last.
                    s->serviceCursor = (at + 1) % kSessionMaxConnections;
                    found = true;
                }
            }
            if (!found)
                return 1;
        }
        // Session_SendGame writes kSessionMsgGameData and this line compares with
        // SessionEvent_GameData, so the two constants must stay equal or no game message gets
        // through.
        if (size < 1 || s->serverMessage[0] != SessionEvent_GameData)
            continue;
        *event = SessionEvent_GameData;
        *senderId = sender;
        *length = size - 1;
        *data = s->serverMessage + 1;
        return 1;
    }
}

int veSession_ClientReceive(veSession* s, int32_t* event, int32_t* length, const uint8_t** data)
{
    *event = SessionEvent_None;
    *length = 0;
    *data = nullptr;
    if (!s->open) {
        veError_Add(kCsSource, 127, nullptr);
        return 0;
    }
    // A lost session shows only after the last whole message has been taken, because
    // Session_ServiceConn keeps the connection until then. The event it then queues is found by
    // the poll below.
    veSession_Service(s);
    int32_t systemEvent = SessionEvent_None;
    if (!veSession_PollSystem(s, &systemEvent, s->localPlayerId)) {
        veError_Add(kCsSource, 135, nullptr);
        return 0;
    }
    if (systemEvent != SessionEvent_None) {
        *event = systemEvent;
        return 1;
    }
    int32_t size = 0;
    // The host's own player reads from memory, a client from its connection. On the host the
    // welcome also comes out here, as a message of its own type, since veSession_Join does not run
    // there to consume it.
    const bool got = s->hosting ? Local_Pop(&s->toLocal, s->clientMessage, &size) != 0
                                : Conn_TakeMessage(&s->conns[0], s->clientMessage, &size) != 0;
    if (!got)
        return 1;
    *event = s->clientMessage[0];
    *length = size - 1;
    *data = s->clientMessage + 1;
    return 1;
}

int veSession_NetplayClose(veSession* s)
{
    const uint64_t now = veSession_Now(s);
    // Peers hear of the end at once instead of after their silence time-out;
    // what does not fit into the socket now is not waited for.
    for (SessionConn& c : s->conns) {
        // The connections are released directly and raise no events, because the shutdown below
        // clears the event ring anyway.
        if (Conn_Live(&c))
            Conn_SendControl(&c, SessionFrame_Leave, nullptr, 0, now);
        if (c.state != SessionConn_Free)
            Conn_Release(&c);
    }
    veSession_Shutdown(s);
    return 1;
}

int veSession_Close(veSession* s)
{
    // Closing open first makes every later receive return 0. The shutdown inside
    // veSession_NetplayClose then returns the rest to its initial state except for the address,
    // port and hooks, so the same object can host or connect again after veSession_Create.
    s->open = 0;
    if (s->hosting && s->serverPlayerExists) {
        s->serverPlayerExists = 0;
        --s->playerCount;
    }
    if (s->localPlayerExists) {
        s->localPlayerExists = 0;
        if (s->hosting)
            --s->playerCount;
    }
    veSession_NetplayClose(s);
    s->hosting = 0;
    return 1;
}
