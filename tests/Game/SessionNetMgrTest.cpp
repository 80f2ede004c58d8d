// The network manager over the process's session: a client joins a host
// through NetMgr_StartSession and blocks travel both ways.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Base/ErrorTrailSupport.h"
#include "Game/NetMgr.h"
#include "Game/SessionSupport.h"

namespace {

using zvtest::DrainServer;
using zvtest::PumpUntil;
using zvtest::ServerMessage;
using zvtest::SessionClock;
using zvtest::SessionEndpoint;

// Runs in a folder of its own whose settings name the host's port.
struct NetMgrOnline : ::testing::Test {
    // Declared before the host, which keeps a pointer to it and still reads it while closing.
    SessionClock clock;
    SessionEndpoint host{&clock};
    std::filesystem::path dir;
    std::filesystem::path oldCwd;
    std::vector<ServerMessage> seen;

    // StartSession blocks in this same thread, so the host can answer only from inside the
    // client's waits. Draining removes the events, so they are kept in seen for the test to look
    // through afterwards.
    static void Pump(void* user)
    {
        NetMgrOnline* t = static_cast<NetMgrOnline*>(user);
        for (ServerMessage& m : DrainServer(t->host.get()))
            t->seen.push_back(m);
    }
    void SetUp() override
    {
        // Hosting comes first: the endpoint asks for port 0, so the number written to the settings
        // exists only once the host is bound.
        ASSERT_EQ(veSession_Host(host.get(), "1ASrv"), 1);
        // The process id keeps test processes that run side by side out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("zv_netmgr_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        std::ofstream(dir / "zorvane3d.ini") << "[zorvane3d]\npuerto_red=" << veSession_BoundPort(host.get()) << "\n";
        veSession_Process.hooks = {nullptr, Pump, this};
    }
    void TearDown() override
    {
        // The session is closed while its hooks still point at a living fixture. They are cleared
        // afterwards because veSession_Process outlives this object.
        veSession_Close(&veSession_Process);
        veSession_Process.hooks = {nullptr, nullptr, nullptr};
        std::error_code ec;
        // The folder is left before it is removed. The error_code overloads keep a failed cleanup
        // from throwing out of the teardown.
        std::filesystem::current_path(oldCwd, ec);
        std::filesystem::remove_all(dir, ec);
    }
};

TEST_F(NetMgrOnline, StartSessionJoinsAndBlocksTravelBothWays)
{
    NetMgr* net = NetMgr_Create(0);
    ASSERT_NE(net, nullptr);
    ASSERT_EQ(NetMgr_StartSession("", "1BAna"), 1);
    EXPECT_EQ(veCSNetMgr_IsOpen(), 1);
    int32_t anaId = 0;
    // The join was announced while StartSession waited, so it is in seen and not in a later drain.
    // The name ends at its terminator, and the sender is the id the host gave.
    for (const ServerMessage& m : seen)
        if (m.event == SessionEvent_PlayerJoined && std::string(reinterpret_cast<const char*>(m.data.data())) == "1BAna")
            anaId = m.sender;
    ASSERT_NE(anaId, 0);

    uint8_t bytes[16] = {1, 2, 3};
    MsgBuffer block;
    MsgBuffer_Init(&block, bytes, sizeof bytes);
    // Three of the sixteen bytes are in use, and the host must receive exactly those three.
    block.length = 3;
    ASSERT_EQ(NetMgr_SendToServer(net, &block, 0), 1);
    std::vector<ServerMessage> got;
    PumpUntil([&] {
        for (ServerMessage& m : DrainServer(host.get()))
            got.push_back(m);
        return !got.empty();
    });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sender, anaId);
    EXPECT_EQ(got[0].data, std::vector<uint8_t>({1, 2, 3}));

    ASSERT_EQ(veSession_SendToPlayer(host.get(), 3, anaId, 1, bytes), 1);
    int32_t event = 0, length = 0;
    const uint8_t* data = nullptr;
    // Other events, such as none pending, are passed over. No receive follows the match, so data
    // still points at its block.
    PumpUntil([&] {
        veCSNetMgr_ClientReceive(&event, &length, &data);
        return event == SessionEvent_GameData;
    });
    ASSERT_EQ(event, SessionEvent_GameData);
    EXPECT_EQ(std::vector<uint8_t>(data, data + length), std::vector<uint8_t>({1, 2, 3}));

    // Destroying the manager also closes the process's session, which the host sees as a
    // departure.
    NetMgr_Destroy(net);
    EXPECT_EQ(veCSNetMgr_IsOpen(), 0);
    got.clear();
    PumpUntil([&] {
        for (ServerMessage& m : DrainServer(host.get()))
            got.push_back(m);
        return !got.empty();
    });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event, SessionEvent_PlayerLeft);
}

TEST_F(NetMgrOnline, NoServerAtTheAddressIsItsOwnEntry)
{
    // Closing the host frees the port that the settings still name, so the connection finds no
    // listener.
    veSession_Close(host.get());
    zvtest::ErrorTrail trail;
    EXPECT_EQ(NetMgr_StartSession("127.0.0.1", "1BAna"), 0);
    ASSERT_FALSE(trail.Since().empty());
    EXPECT_NE(trail.Since()[0].find("No se ha podido conectar con el servidor de Zorvane 3D"), std::string::npos);
    EXPECT_EQ(veCSNetMgr_IsOpen(), 0);
}

} // namespace
