#pragma once
// Session endpoints for tests: a host and clients in one process on a
// virtual clock of their own, and raw peers that speak the wire by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Game/Session.h"

namespace zvtest {

// The clock of every endpoint of a test: moves only when a test moves it.
struct SessionClock {
    uint64_t now = 1000000;
};

inline uint64_t SessionClockNow(void* user)
{
    return static_cast<SessionClock*>(user)->now;
}

struct SessionEndpoint {
    std::unique_ptr<veSession> s = std::make_unique<veSession>();
    SessionEndpoint(SessionClock* clock, uint16_t port = 0)
    {
        veSession_Init(s.get());
        s->port = port;
        s->hooks.nowMs = SessionClockNow;
        s->hooks.user = clock;
    }
    ~SessionEndpoint() { veSession_Close(s.get()); }
    veSession* operator->() { return s.get(); }
    veSession* get() { return s.get(); }
};

struct ServerMessage {
    int32_t event;
    int32_t sender;
    std::vector<uint8_t> data;
};

// Everything the host has for its server player now.
inline std::vector<ServerMessage> DrainServer(veSession* s, int limit = 1000)
{
    std::vector<ServerMessage> out;
    for (int i = 0; i < limit; ++i) {
        int32_t event = 0, sender = 0, length = 0;
        const uint8_t* data = nullptr;
        if (!veSession_ServerReceive(s, &event, &sender, &length, &data) || event == SessionEvent_None)
            break;
        out.push_back({event, sender, std::vector<uint8_t>(data, data + length)});
    }
    return out;
}

// Waits on the sockets until the condition holds; the count only guards.
template <class Cond>
bool PumpUntil(Cond cond, std::vector<PlatSocket> sockets = {}, int guard = 400)
{
    for (int i = 0; i < guard; ++i) {
        if (cond())
            return true;
        std::vector<PlatNetPollEntry> entries;
        for (PlatSocket socket : sockets)
            entries.push_back({socket, 0, 0, 0, 0});
        Plat_NetPoll(entries.data(), static_cast<int>(entries.size()), 5);
    }
    return cond();
}

// A peer that writes frames by hand.
struct RawPeer {
    PlatSocket socket = kPlatSocketNone;
    std::vector<uint8_t> in;
    bool closed = false;

    explicit RawPeer(uint16_t port)
    {
        EXPECT_EQ(Plat_NetConnect("127.0.0.1", port, &socket), 1);
    }
    ~RawPeer() { Plat_NetClose(socket); }

    void SendBytes(const std::vector<uint8_t>& bytes)
    {
        size_t at = 0;
        for (int i = 0; i < 1000 && at < bytes.size(); ++i) {
            const int32_t n = Plat_NetSend(socket, bytes.data() + at, static_cast<int32_t>(bytes.size() - at));
            if (n < 0)
                return;
            if (n == 0) {
                PlatNetPollEntry e = {socket, 1, 0, 0, 0};
                Plat_NetPoll(&e, 1, 5);
            }
            at += static_cast<size_t>(n > 0 ? n : 0);
        }
    }
    static std::vector<uint8_t> Frame(uint8_t kind, const std::vector<uint8_t>& body)
    {
        std::vector<uint8_t> f(kSessionHeaderSize);
        veSession_WriteHeader(f.data(), kind, static_cast<int32_t>(body.size()));
        f.insert(f.end(), body.begin(), body.end());
        return f;
    }
    void Send(uint8_t kind, const std::vector<uint8_t>& body) { SendBytes(Frame(kind, body)); }
    void SendEnum()
    {
        std::vector<uint8_t> body(kSessionApplicationGuid, kSessionApplicationGuid + 16);
        body.push_back(static_cast<uint8_t>(kSessionProtocolVersion));
        body.push_back(0);
        Send(SessionFrame_Enum, body);
    }
    void SendJoin(const uint8_t instance[16], const std::string& name)
    {
        std::vector<uint8_t> body(instance, instance + 16);
        body.push_back(static_cast<uint8_t>(kSessionProtocolVersion));
        body.push_back(0);
        body.insert(body.end(), name.begin(), name.end());
        Send(SessionFrame_Join, body);
    }
    // Reads what has arrived; notes a close.
    void Read()
    {
        uint8_t buffer[65536];
        for (;;) {
            const int32_t n = Plat_NetRecv(socket, buffer, sizeof(buffer));
            if (n == kPlatNetClosed) {
                closed = true;
                return;
            }
            if (n == 0)
                return;
            in.insert(in.end(), buffer, buffer + n);
        }
    }
    // Takes the next whole frame that has arrived.
    bool Next(SessionFrame* frame, std::vector<uint8_t>* body)
    {
        Read();
        SessionFrame f;
        if (veSession_ReadFrame(in.data(), static_cast<int32_t>(in.size()), &f) != 1)
            return false;
        *frame = f;
        body->assign(f.body, f.body + f.bodyLength);
        in.erase(in.begin(), in.begin() + f.frameSize);
        return true;
    }
    // The next frame other than keep-alive, serving the host meanwhile.
    bool Await(veSession* host, uint8_t kind, std::vector<uint8_t>* body)
    {
        SessionFrame f = {};
        bool got = false;
        PumpUntil(
            [&] {
                if (host)
                    veSession_Service(host);
                while (Next(&f, body)) {
                    if (f.kind != SessionFrame_KeepAlive) {
                        got = f.kind == kind;
                        return true;
                    }
                }
                return closed;
            },
            {socket});
        return got;
    }
    // Serves the host until this peer's connection is closed.
    bool AwaitClose(veSession* host)
    {
        return PumpUntil(
            [&] {
                if (host)
                    veSession_Service(host);
                Read();
                in.clear();
                return closed;
            },
            {socket});
    }
    // Enumerates and joins; returns the player id the host gave.
    int32_t Join(veSession* host, const std::string& name)
    {
        SendEnum();
        std::vector<uint8_t> body;
        if (!Await(host, SessionFrame_Session, &body))
            return 0;
        SessionAdvert advert;
        EXPECT_EQ(veSession_DecodeAdvert(body.data(), static_cast<int32_t>(body.size()), &advert), 1);
        SendJoin(advert.instance, name);
        if (!Await(host, SessionFrame_Accept, &body))
            return 0;
        return static_cast<int32_t>(body[0] | (body[1] << 8) | (body[2] << 16) | (body[3] << 24));
    }
};

// A server written by hand that a client's waits run: it answers ENUM and
// JOIN, then sends the welcome it is given (none: it never welcomes) and,
// when chattering, a game message every tenth turn. Each turn moves the
// clock on by stepMs.
struct ScriptedServer {
    PlatSocket listener = kPlatSocketNone;
    PlatSocket peer = kPlatSocketNone;
    uint16_t port = 0;
    SessionClock* clock = nullptr;
    uint64_t stepMs = 0;
    bool chatter = false;
    std::vector<uint8_t> welcome;
    std::vector<uint8_t> in;
    int turns = 0;

    ScriptedServer()
    {
        EXPECT_EQ(Plat_NetListen("", 0, &listener), 1);
        Plat_NetLocalPort(listener, &port);
    }
    ~ScriptedServer()
    {
        Plat_NetClose(peer);
        Plat_NetClose(listener);
    }
    void Attach(veSession* client, SessionClock* c)
    {
        clock = c;
        client->port = port;
        client->hooks.user = this;
        client->hooks.nowMs = [](void* user) { return static_cast<ScriptedServer*>(user)->clock->now; };
        client->hooks.waitPump = [](void* user) { static_cast<ScriptedServer*>(user)->Turn(); };
    }
    void Reply(const std::vector<uint8_t>& bytes)
    {
        Plat_NetSend(peer, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    void Turn()
    {
        clock->now += stepMs;
        if (peer == kPlatSocketNone)
            Plat_NetAccept(listener, &peer);
        if (peer == kPlatSocketNone)
            return;
        uint8_t buffer[1024];
        const int32_t n = Plat_NetRecv(peer, buffer, sizeof(buffer));
        if (n > 0)
            in.insert(in.end(), buffer, buffer + n);
        SessionFrame f;
        while (veSession_ReadFrame(in.data(), static_cast<int32_t>(in.size()), &f) == 1) {
            if (f.kind == SessionFrame_Enum) {
                SessionAdvert a = {};
                a.maxPlayers = kSessionMaxPlayers;
                a.version = kSessionProtocolVersion;
                std::vector<uint8_t> body(kSessionInfoBodySize);
                veSession_EncodeAdvert(&a, body.data());
                Reply(RawPeer::Frame(SessionFrame_Session, body));
            } else if (f.kind == SessionFrame_Join) {
                Reply(RawPeer::Frame(SessionFrame_Accept, {0, 2, 0, 0, 0, 1, 0, 0}));
                if (!welcome.empty())
                    Reply(RawPeer::Frame(SessionFrame_Data, welcome));
            }
            in.erase(in.begin(), in.begin() + f.frameSize);
        }
        if (chatter && in.empty() && ++turns % 10 == 0)
            Reply(RawPeer::Frame(SessionFrame_Data, {1, 42}));
    }
};

} // namespace zvtest
