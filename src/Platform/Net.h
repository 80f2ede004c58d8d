#pragma once
// TCP sockets for the session layer: IPv4, non-blocking, driven from the one
// thread by readiness. Nothing here blocks except Plat_NetPoll (for at most
// its time-out) and the name lookup of Plat_NetConnect / Plat_NetListen when
// the address is a host name rather than a dotted number.
//
// The clock of this file is the wall clock, never the headless virtual
// clock: network time-outs measure how long another process took to answer.
#include <cstdint>

typedef int32_t PlatSocket;
constexpr PlatSocket kPlatSocketNone = -1;

// Result of Plat_NetSend / Plat_NetRecv besides a positive byte count.
constexpr int32_t kPlatNetWouldBlock = 0;
constexpr int32_t kPlatNetClosed = -1;   // the peer closed or the socket failed

// The address a listening socket takes when the caller names none: loopback,
// so a game is never offered on other interfaces unless a setting says so.
constexpr const char* kPlatNetLoopback = "127.0.0.1";

// Opens a listening socket on address:port (null or "" means loopback; port 0
// picks a free one). Returns 1 and the socket, kPlatNetPortInUse when another
// socket holds the port, or 0 when the address does not resolve or the
// socket cannot be made.
constexpr int kPlatNetPortInUse = -1;
int Plat_NetListen(const char* address, uint16_t port, PlatSocket* out);
// Takes one pending connection: 1 and the new socket (non-blocking, keep-alive
// and no-delay on), 0 when none is pending, -1 on a failure of the listener.
int Plat_NetAccept(PlatSocket listener, PlatSocket* out);
// Starts a connection to address:port (null or "" means loopback). Returns 1
// and the socket while the connection is under way or made; 0 when the
// address does not resolve or the socket cannot be made. Completion is seen
// with Plat_NetConnectResult once the socket polls writable.
int Plat_NetConnect(const char* address, uint16_t port, PlatSocket* out);
// 1 connected, 0 still under way, -1 refused or failed.
int Plat_NetConnectResult(PlatSocket socket);
// Moves up to count bytes; returns the count moved, kPlatNetWouldBlock or
// kPlatNetClosed. A send never raises SIGPIPE.
int32_t Plat_NetSend(PlatSocket socket, const void* data, int32_t count);
int32_t Plat_NetRecv(PlatSocket socket, void* data, int32_t count);
// Closes the socket; kPlatSocketNone is ignored.
void Plat_NetClose(PlatSocket socket);
// The local port the socket is bound to (tests listen on port 0).
int Plat_NetLocalPort(PlatSocket socket, uint16_t* port);

struct PlatNetPollEntry {
    PlatSocket socket;   // kPlatSocketNone entries are skipped
    int16_t wantWrite;   // also wait for room to send
    int16_t readable;    // out: data, a pending connection or the peer's close
    int16_t writable;    // out
    int16_t failed;      // out: error or hang-up
};
// Waits until one entry is ready or timeoutMs passes (0 only looks). Returns
// the number of ready entries, 0 on time-out, -1 on failure.
int Plat_NetPoll(PlatNetPollEntry* entries, int count, int32_t timeoutMs);

// Milliseconds of the monotonic wall clock.
uint64_t Plat_NetNowMs(void);
