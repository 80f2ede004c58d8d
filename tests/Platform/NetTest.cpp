// Loopback sockets of the platform layer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "Platform/Net.h"

namespace {

// Waits for the socket's readiness, a few seconds at most as a guard.
bool WaitReady(PlatSocket socket, bool write)
{
    for (int i = 0; i < 100; ++i) {
        // Built anew each round, so nothing an earlier poll reported is carried over; 100 rounds
        // of 50 ms make the limit about 5 seconds.
        PlatNetPollEntry e = {socket, static_cast<int16_t>(write), 0, 0, 0};
        if (Plat_NetPoll(&e, 1, 50) > 0)
            return true;
    }
    return false;
}

// A connected client and server with their listener. The handles start as kPlatSocketNone so that
// the destructor has a defined value to pass even when Open stops halfway.
struct Pair {
    PlatSocket listener = kPlatSocketNone;
    PlatSocket client = kPlatSocketNone;
    PlatSocket server = kPlatSocketNone;
    ~Pair()
    {
        Plat_NetClose(client);
        Plat_NetClose(server);
        Plat_NetClose(listener);
    }
    void Open()
    {
        // Port 0 lets the system pick a free port, which is read back for the client to connect
        // to.
        ASSERT_EQ(Plat_NetListen("", 0, &listener), 1);
        uint16_t port = 0;
        ASSERT_EQ(Plat_NetLocalPort(listener, &port), 1);
        ASSERT_EQ(Plat_NetConnect(nullptr, port, &client), 1);
        // Connecting only starts here: the listener turns readable when a connection waits to be
        // accepted, and the client turns writable when its outcome is known.
        ASSERT_TRUE(WaitReady(listener, false));
        ASSERT_EQ(Plat_NetAccept(listener, &server), 1);
        ASSERT_TRUE(WaitReady(client, true));
        ASSERT_EQ(Plat_NetConnectResult(client), 1);
    }
};

TEST(NetTest, ListenerWithoutAnAddressIsOnLoopbackOnly)
{
    PlatSocket listener;
    ASSERT_EQ(Plat_NetListen("", 0, &listener), 1);
    sockaddr_in where;
    socklen_t size = sizeof(where);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size), 0);
    EXPECT_EQ(ntohl(where.sin_addr.s_addr), INADDR_LOOPBACK);
    Plat_NetClose(listener);
}

TEST(NetTest, BytesCrossAndACloseIsSeen)
{
    Pair p;
    p.Open();
    const char text[] = "bloque";
    // The size includes the terminator, 7 bytes for "bloque", so the received text can be compared
    // as a string.
    EXPECT_EQ(Plat_NetSend(p.client, text, sizeof(text)), static_cast<int32_t>(sizeof(text)));
    ASSERT_TRUE(WaitReady(p.server, false));
    char got[16] = {};
    EXPECT_EQ(Plat_NetRecv(p.server, got, sizeof(got)), static_cast<int32_t>(sizeof(text)));
    EXPECT_STREQ(got, text);
    // All 7 bytes are taken and the peer is still open, so this is "nothing yet", distinct from
    // the closed result below.
    EXPECT_EQ(Plat_NetRecv(p.server, got, sizeof(got)), kPlatNetWouldBlock);
    PlatSocket none;
    EXPECT_EQ(Plat_NetAccept(p.listener, &none), 0);

    Plat_NetClose(p.client);
    // Keeps the destructor from closing the same handle a second time.
    p.client = kPlatSocketNone;
    ASSERT_TRUE(WaitReady(p.server, false));
    EXPECT_EQ(Plat_NetRecv(p.server, got, sizeof(got)), kPlatNetClosed);
    // Writing to a closed peer fails instead of raising SIGPIPE.
    int32_t r = 0;
    // The first sends may still succeed, because the system takes the bytes before the closed
    // peer's reset arrives.
    for (int i = 0; i < 100 && r != kPlatNetClosed; ++i)
        r = Plat_NetSend(p.server, text, sizeof(text));
    EXPECT_EQ(r, kPlatNetClosed);
}

TEST(NetTest, ConnectionToAClosedPortFails)
{
    PlatSocket listener;
    ASSERT_EQ(Plat_NetListen(nullptr, 0, &listener), 1);
    uint16_t port = 0;
    ASSERT_EQ(Plat_NetLocalPort(listener, &port), 1);
    // Closing the listener leaves a port number that was just free and has nobody listening.
    Plat_NetClose(listener);
    PlatSocket client;
    // The start succeeds even so; the refusal shows only in the connect result, once the socket is
    // ready.
    ASSERT_EQ(Plat_NetConnect("127.0.0.1", port, &client), 1);
    ASSERT_TRUE(WaitReady(client, true));
    EXPECT_EQ(Plat_NetConnectResult(client), -1);
    Plat_NetClose(client);
}

TEST(NetTest, BadAddressesAreRefused)
{
    PlatSocket s;
    EXPECT_EQ(Plat_NetConnect("no.such.host.invalid", 1, &s), 0);
    // A refused call still sets the handle, which was uninitialised before it.
    EXPECT_EQ(s, kPlatSocketNone);
    EXPECT_EQ(Plat_NetListen("256.1.1.1.", 0, &s), 0);
}

TEST(NetTest, FullSocketSaysWouldBlock)
{
    Pair p;
    p.Open();
    static char block[65536];
    int32_t r = 1;
    // The server never reads, so the buffers on both sides fill up and a send finally takes
    // nothing.
    for (int i = 0; i < 100000 && r > 0; ++i)
        r = Plat_NetSend(p.client, block, sizeof(block));
    EXPECT_EQ(r, kPlatNetWouldBlock);
}

} // namespace
