// POSIX sockets behind Net.h. IPv4 only: the session layer's addresses are
// the dotted numbers and host names players type.
#include "Platform/Net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Wraps non-blocking IPv4 TCP sockets, with the descriptor itself serving as the PlatSocket
// handle. Listening and connecting both go through OpenFor, which resolves the address before it
// makes a socket; accepted sockets get the same stream options as connecting ones. The caller
// waits in Plat_NetPoll, then accepts, sends, receives or asks for a connection's result. No state
// is kept between calls, so the caller owns each socket until it passes it to Plat_NetClose.
constexpr int kListenBacklog = 32;
// The most sockets one poll looks at; the session layer has far fewer.
constexpr int kMaxPollEntries = 64;

int ResolveAddress(const char* address, uint16_t port, sockaddr_in* out)
{
    std::memset(out, 0, sizeof(*out));
    out->sin_family = AF_INET;
    out->sin_port = htons(port);
    const char* host = (address && address[0]) ? address : kPlatNetLoopback;
    // A dotted number is parsed directly and needs no lookup; only other text goes on to
    // getaddrinfo, which can block.
    if (inet_pton(AF_INET, host, &out->sin_addr) == 1)
        return 1;
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return 0;
    // Only the address of the first result is taken, since family and port are already filled in.
    // It is copied before the list is freed.
    out->sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return 1;
}

int SetNonBlocking(int fd)
{
    // The current flags are read first so that setting O_NONBLOCK keeps the others.
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Keep-alive lets a peer that vanished without closing be noticed by the
// system; no-delay sends each small game block at once instead of waiting
// to merge it with the next.
void SetStreamOptions(int fd)
{
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

int NewStreamSocket(void)
{
    // SOCK_CLOEXEC keeps the descriptor from passing to a program started with exec.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (!SetNonBlocking(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Resolves the address and makes the socket for it; -1 on either failure.
int OpenFor(const char* address, uint16_t port, sockaddr_in* where)
{
    if (!ResolveAddress(address, port, where))
        return -1;
    return NewStreamSocket();
}

} // namespace

int Plat_NetListen(const char* address, uint16_t port, PlatSocket* out)
{
    *out = kPlatSocketNone;
    sockaddr_in where;
    const int fd = OpenFor(address, port, &where);
    if (fd < 0)
        return 0;
    const int on = 1;
    // Must be set before bind to have effect: it lets a restarted listener take a port whose old
    // connections are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof(where)) != 0 || listen(fd, kListenBacklog) != 0) {
        // errno is read before close, which may change it.
        const bool taken = errno == EADDRINUSE;
        close(fd);
        return taken ? kPlatNetPortInUse : 0;
    }
    *out = fd;
    return 1;
}

int Plat_NetAccept(PlatSocket listener, PlatSocket* out)
{
    *out = kPlatSocketNone;
    for (;;) {
        // On Linux an accepted socket does not inherit the listener's non-blocking flag, so both
        // flags are asked for again.
        const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            SetStreamOptions(fd);
            *out = fd;
            return 1;
        }
        if (errno == EINTR)
            continue;
        // A connection that was reset while it waited is simply gone.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EPROTO)
            return 0;
        return -1;
    }
}

int Plat_NetConnect(const char* address, uint16_t port, PlatSocket* out)
{
    *out = kPlatSocketNone;
    sockaddr_in where;
    const int fd = OpenFor(address, port, &where);
    if (fd < 0)
        return 0;
    SetStreamOptions(fd);
    int rc;
    do
        rc = connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof(where));
    while (rc != 0 && errno == EINTR);
    // EINPROGRESS is the normal answer of a non-blocking connect, not a failure.
    if (rc != 0 && errno != EINPROGRESS) {
        // A refusal on loopback can be immediate; it is reported through
        // Plat_NetConnectResult like any other, so keep a socket that says so.
        if (errno != ECONNREFUSED) {
            close(fd);
            return 0;
        }
    }
    *out = fd;
    return 1;
}

int Plat_NetConnectResult(PlatSocket socket)
{
    pollfd p = {socket, POLLOUT, 0};
    const int n = poll(&p, 1, 0);
    if (n < 0)
        return errno == EINTR ? 0 : -1;
    // Not yet writable and no error means the handshake is still going on. A failed connection
    // also wakes poll and is sorted out below.
    if (n == 0)
        return 0;
    int error = 0;
    socklen_t size = sizeof(error);
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
        return -1;
    sockaddr_in peer;
    socklen_t peerSize = sizeof(peer);
    // An error that connect already returned may no longer be held in SO_ERROR, so a connection
    // counts as made only if the socket has a peer.
    return getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0 ? 1 : -1;
}

int32_t Plat_NetSend(PlatSocket socket, const void* data, int32_t count)
{
    if (count <= 0)
        return 0;
    for (;;) {
        const ssize_t n = send(socket, data, static_cast<size_t>(count), MSG_NOSIGNAL);
        // May be less than count when the send buffer is nearly full; the caller sends the rest
        // later.
        if (n >= 0)
            return static_cast<int32_t>(n);
        if (errno == EINTR)
            continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? kPlatNetWouldBlock : kPlatNetClosed;
    }
}

int32_t Plat_NetRecv(PlatSocket socket, void* data, int32_t count)
{
    // Without this, a zero-length recv would return 0 and be taken for the peer's close below.
    if (count <= 0)
        return 0;
    for (;;) {
        const ssize_t n = recv(socket, data, static_cast<size_t>(count), 0);
        if (n > 0)
            return static_cast<int32_t>(n);
        // recv reports an orderly close as 0, the value that means "would block" to callers, so it
        // is translated.
        if (n == 0)
            return kPlatNetClosed;
        if (errno == EINTR)
            continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? kPlatNetWouldBlock : kPlatNetClosed;
    }
}

void Plat_NetClose(PlatSocket socket)
{
    if (socket != kPlatSocketNone)
        close(socket);
}

int Plat_NetLocalPort(PlatSocket socket, uint16_t* port)
{
    sockaddr_in where;
    socklen_t size = sizeof(where);
    // Asks the system for the bound address, which holds the real port even when 0 was requested.
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&where), &size) != 0)
        return 0;
    *port = ntohs(where.sin_port);
    return 1;
}

int Plat_NetPoll(PlatNetPollEntry* entries, int count, int32_t timeoutMs)
{
    // fds has a fixed size: 64 entries are accepted, while 65 give -1 with the entries untouched.
    if (count < 0 || count > kMaxPollEntries)
        return -1;
    pollfd fds[kMaxPollEntries];
    for (int i = 0; i < count; ++i) {
        fds[i].fd = entries[i].socket;   // a negative descriptor is skipped by poll
        fds[i].events = static_cast<short>(POLLIN | (entries[i].wantWrite ? POLLOUT : 0));
        fds[i].revents = 0;
    }
    int n;
    // A negative time-out would make poll wait forever, so it becomes 0, a mere look.
    do
        n = poll(fds, static_cast<nfds_t>(count), timeoutMs < 0 ? 0 : timeoutMs);
    while (n < 0 && errno == EINTR);
    for (int i = 0; i < count; ++i) {
        // A hang-up sets both readable and failed, so the caller can still read data that arrived
        // before it: POLLIN with POLLHUP gives readable 1, writable 0, failed 1.
        entries[i].readable = (fds[i].revents & (POLLIN | POLLHUP)) ? 1 : 0;
        entries[i].writable = (fds[i].revents & POLLOUT) ? 1 : 0;
        entries[i].failed = (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) ? 1 : 0;
    }
    return n;
}

uint64_t Plat_NetNowMs(void)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened to 64 bits before multiplying; 12 s and 345678901 ns give 12000 + 345 = 12345.
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}
