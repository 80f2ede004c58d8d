// The hosting session's connection state machine over a real loopback
// socket: a peer connects and sends arbitrary bytes (frames of any kind,
// length and order, cut anywhere), the host services its sockets and hands
// its events and messages to the game, and the peer goes. The host must
// never read past a frame or a buffer, and must come back to its own two
// players once the peer is gone. The host's clock is the test's: every
// input moves it on by the input's first byte in 100 ms steps, so the
// keep-alive and the silence limits run too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Game/Session.h"
#include "Platform/Net.h"

namespace {
uint64_t gNow = 1000000;
uint64_t Now(void*) { return gNow; }

void Drain(veSession* host)
{
    for (int i = 0; i < 64; ++i) {
        int32_t event = 0, sender = 0, length = 0;
        const uint8_t* data = nullptr;
        if (!veSession_ServerReceive(host, &event, &sender, &length, &data) || event == SessionEvent_None)
            return;
        if (length < 0 || (length > 0 && !data))
            __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static veSession* host = [] {
        static veSession s;
        veSession_Init(&s);
        s.port = 0;
        s.hooks.nowMs = Now;
        if (veSession_Host(&s, "\x01\x01\x01Srv") != 1)
            std::abort();
        return &s;
    }();
    if (size < 1 || size > 64 * 1024)
        return 0;
    gNow += static_cast<uint64_t>(data[0]) * 100;
    PlatSocket peer = kPlatSocketNone;
    if (Plat_NetConnect("127.0.0.1", veSession_BoundPort(host), &peer) != 1)
        return 0;
    for (int i = 0; i < 8; ++i) {
        PlatNetPollEntry e = {peer, 1, 0, 0, 0};
        Plat_NetPoll(&e, 1, 5);
        veSession_Service(host);
        if (Plat_NetConnectResult(peer) != 0)
            break;
    }
    size_t at = 1;
    for (int turn = 0; turn < 64 && at < size; ++turn) {
        const int32_t sent = Plat_NetSend(peer, data + at, static_cast<int32_t>(size - at));
        if (sent < 0)
            break;
        at += static_cast<size_t>(sent);
        Drain(host);
        uint8_t discard[4096];
        while (Plat_NetRecv(peer, discard, sizeof discard) > 0) {
        }
    }
    for (int i = 0; i < 4; ++i)
        Drain(host);
    Plat_NetClose(peer);
    // The peer's connection goes; the host keeps only its own players.
    for (int i = 0; i < 64 && host->playerCount > 2; ++i) {
        Plat_NetPoll(nullptr, 0, 1);
        Drain(host);
    }
    Drain(host);
    return 0;
}
