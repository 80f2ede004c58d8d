// Frame pacing: the frame loop is held to the display's refresh unless a
// frame count drives it or the setting turns it off; signals post the quit
// message for the normal exit.
#include <csignal>
#include <cstdlib>
#include <string>

#include "Platform/Window.h"
#include "PlatformTestUtil.h"

namespace {
// Whole microseconds, rounded down: 16666.
constexpr int64_t kSixtyHzUs = 1000000 / 60;

class PlatformPacingTest : public PlatformTest {
protected:
    void TearDown() override
    {
        // The base fixture does not clear this variable, so it would otherwise reach later tests
        // in the same process.
        unsetenv("ZORVANE_VSYNC");
        PlatformTest::TearDown();
    }
    // Starts the platform again under the given settings; null removes a variable. The environment
    // changes between shutdown and start, so the new run begins with it in place.
    void Restart(const char* frames, const char* vsync)
    {
        Plat_Shutdown();
        if (frames) setenv("ZORVANE_FRAMES", frames, 1); else unsetenv("ZORVANE_FRAMES");
        if (vsync) setenv("ZORVANE_VSYNC", vsync, 1); else unsetenv("ZORVANE_VSYNC");
        ASSERT_EQ(Plat_Init(), 1);
    }
};
} // namespace

TEST_F(PlatformPacingTest, FrameLoopIsHeldToTheRefreshUnlessCountedOrTurnedOff)
{
    struct Case {
        const char* frames;
        const char* vsync;
        int pacing;
        int64_t interval;
    };
    // A frame count leaves the pacing setting at 1 but brings the interval to 0, so counted runs
    // do not wait; ZORVANE_VSYNC=0 turns off both.
    const Case cases[] = {
        {nullptr, nullptr, 1, kSixtyHzUs},
        {nullptr, "1", 1, kSixtyHzUs},
        {nullptr, "0", 0, 0},
        {"5", nullptr, 1, 0},
    };
    for (const Case& c : cases) {
        Restart(c.frames, c.vsync);
        EXPECT_EQ(Plat_FramePacing(), c.pacing) << (c.frames ? c.frames : "-") << " " << (c.vsync ? c.vsync : "-");
        EXPECT_EQ(Plat_FramePacingIntervalUs(), c.interval) << (c.frames ? c.frames : "-") << " " << (c.vsync ? c.vsync : "-");
    }
    Restart(nullptr, nullptr);
    // Turning pacing off in a running platform takes effect without a restart.
    Plat_SetFramePacing(0);
    EXPECT_EQ(Plat_FramePacingIntervalUs(), 0);
}

TEST_F(PlatformPacingTest, HeadlessWithoutAFrameCountSaysOnceHowItStops)
{
    // With pacing off the ticks have no refresh interval to wait for. The second tick is there to
    // show that the notice is not repeated.
    Restart(nullptr, "0");
    testing::internal::CaptureStderr();
    Plat_FrameTick();
    Plat_FrameTick();
    const std::string unbounded = testing::internal::GetCapturedStderr();
    Restart("5", "0");
    testing::internal::CaptureStderr();
    Plat_FrameTick();
    const std::string counted = testing::internal::GetCapturedStderr();
    const std::string notice = "sin ventana y sin ZORVANE_FRAMES";
    EXPECT_NE(unbounded.find(notice), std::string::npos) << unbounded;
    // The first and last places found are the same, so the notice occurs exactly once.
    EXPECT_EQ(unbounded.find(notice), unbounded.rfind(notice));
    EXPECT_NE(unbounded.find("Ctrl+C"), std::string::npos);
    EXPECT_EQ(counted.find(notice), std::string::npos);
}

TEST_F(PlatformPacingTest, InterruptAndTerminatePostTheQuitMessageOnce)
{
    for (const int signo : {SIGINT, SIGTERM}) {
        // A fresh start for each signal, so the quit message of the first cannot be counted for
        // the second.
        Plat_Shutdown();
        ASSERT_EQ(Plat_Init(), 1);
        std::raise(signo);
        PlatMsg m {};
        int quits = 0;
        // Starts at 1 so that the 0 expected below must come from the message itself.
        uintptr_t code = 1;
        // The first round empties the queue; the second would catch a quit message posted again
        // after it was taken.
        for (int pump = 0; pump < 2; ++pump) {
            while (Plat_PeekMessage(&m, 1)) {
                if (m.message == PLAT_WM_QUIT) {
                    ++quits;
                    code = m.wParam;
                }
            }
        }
        EXPECT_EQ(quits, 1) << signo;
        EXPECT_EQ(code, 0u) << signo;
    }
}
