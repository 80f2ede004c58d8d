// The level's cover waits on the player for as long as the player likes,
// and online that wait lies inside the level load, with the session open.
// Here the session's clock moves with the wait's passes, and the peer in
// this process is served as its clock moves, as a peer process would serve
// itself meanwhile.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Game/Session.h"
#include "Game/SessionSupport.h"
#include "Platform/Platform.h"
#include "Platform/Window.h"
#include "Shell/Shell.h"

namespace {

constexpr uint64_t kPassMs = 500;      // session time per pass of the wait
constexpr uint32_t kKeyAfter = 100;    // passes before the key: 50 s, past the silence limit twice
constexpr int kVkSpace = 0x20;

struct CoverWait : ::testing::Test {
    static CoverWait* current;
    std::unique_ptr<zvtest::RawPeer> peer;
    bool serving = false;
    uint32_t servedFrame = 0;
    std::vector<uint64_t> heard;   // when the peer heard from this side

    static uint64_t Time() { return 1000000 + static_cast<uint64_t>(Plat_FrameNumber()) * kPassMs; }
    // The session's clock; each new pass also serves the peer: it says it is
    // alive and reads what has come.
    static uint64_t Now(void*)
    {
        CoverWait* t = current;
        if (t && t->serving && Plat_FrameNumber() != t->servedFrame) {
            t->servedFrame = Plat_FrameNumber();
            t->peer->Send(SessionFrame_KeepAlive, {});
            SessionFrame frame {};
            std::vector<uint8_t> body;
            while (t->peer->Next(&frame, &body))
                t->heard.push_back(Time());
        }
        return Time();
    }
    void SetUp() override
    {
        current = this;
        Plat_Shutdown();
        Plat_SetBackend(PlatBackend_Headless);
        ASSERT_EQ(Plat_Init(), 1);
        Plat_SetFramePacing(0);
        veSession_Init(&veSession_Process);
        veSession_Process.port = 0;
        veSession_Process.hooks = {Now, nullptr, this};
    }
    void TearDown() override
    {
        serving = false;
        veSession_Close(&veSession_Process);
        peer.reset();
        veSession_Process.hooks = {nullptr, nullptr, nullptr};
        current = nullptr;
        Plat_Shutdown();
    }
};
CoverWait* CoverWait::current = nullptr;

TEST_F(CoverWait, AHostOnTheCoverPastTheSilenceLimitKeepsItsClientAndEndsAtTheKey)
{
    ASSERT_EQ(veSession_Host(&veSession_Process, "1ASrv"), 1);
    peer = std::make_unique<zvtest::RawPeer>(veSession_BoundPort(&veSession_Process));
    const int32_t anaId = peer->Join(&veSession_Process, "1BAna");
    ASSERT_NE(anaId, 0);
    zvtest::DrainServer(&veSession_Process);

    const uint32_t start = Plat_FrameNumber();
    const std::string key = std::to_string(kVkSpace);
    ASSERT_EQ(Plat_InputScriptLoadText((std::to_string(start + kKeyAfter) + " keydown " + key + "\n" +
                                        std::to_string(start + kKeyAfter + 3) + " keyup " + key + "\n")
                                           .c_str()),
              2);
    serving = true;
    const uint64_t from = Time();
    Calvid_WaitIntroKey();
    const uint64_t to = Time();
    serving = false;

    EXPECT_GE(Plat_FrameNumber() - start, kKeyAfter) << "the wait ended before the key";
    EXPECT_LE(Plat_FrameNumber() - start, kKeyAfter + 2) << "the wait went on past the key";
    ASSERT_GT(to - from, 2 * kSessionSilenceMs);
    // The peer heard this side all through the wait, never silent for the
    // silence limit, and this side kept the peer.
    uint64_t last = from;
    for (uint64_t at : heard) {
        EXPECT_LT(at - last, kSessionSilenceMs);
        last = at;
    }
    EXPECT_LT(to - last, kSessionSilenceMs) << heard.size() << " frames heard";
    bool anaIn = false;
    for (const SessionConn& c : veSession_Process.conns)
        anaIn = anaIn || (c.state == SessionConn_Joined && c.playerId == anaId);
    EXPECT_TRUE(anaIn);
    for (const zvtest::ServerMessage& m : zvtest::DrainServer(&veSession_Process))
        EXPECT_NE(m.event, SessionEvent_PlayerLeft);
}

} // namespace
