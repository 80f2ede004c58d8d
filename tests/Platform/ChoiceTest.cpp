// The backend choice: a display that was asked for and does not answer is an
// error with its reason, never an invisible run; the automatic choice falls
// back to headless and says so once.
#include <cstdlib>
#include <map>
#include <string>

#include "Platform/Platform.h"
#include "PlatformTestUtil.h"

namespace {
// Sets (or, with null, removes) environment variables for one test and
// puts them back afterwards.
class EnvGuard {
public:
    void Set(const char* name, const char* value)
    {
        // Only the value from before the first Set is kept. DISPLAY is set twice in one test
        // below, and saving again would put back the test's own value.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // The flag tells a variable that was unset from one that was empty. The text is copied
            // because setenv may invalidate the pointer from getenv.
            saved_[name] = old ? std::make_pair(true, std::string(old)) : std::make_pair(false, std::string());
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard()
    {
        for (const auto& [name, old] : saved_) {
            if (old.first)
                setenv(name.c_str(), old.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

// No X server listens on this display number.
constexpr const char* kDeadDisplay = ":987654";

class PlatformChoiceTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        // The backend is chosen during Plat_Init, so the running one goes down first and each test
        // then starts its own under the variables it has set.
        Plat_Shutdown();
        Plat_SetBackend(PlatBackend_Auto);
        // With these two removed, DISPLAY is what decides whether SDL finds a screen.
        env_.Set("SDL_VIDEODRIVER", nullptr);
        env_.Set("WAYLAND_DISPLAY", nullptr);
    }
    void TearDown() override
    {
        Plat_Shutdown();
        // Names the headless backend outright, so later tests do not depend on the environment.
        Plat_SetBackend(PlatBackend_Headless);
        PlatformTest::TearDown();
    }
    // Destroyed with the fixture, after TearDown, so the variables are still those of the test
    // while the platform shuts down.
    EnvGuard env_;
};
} // namespace

TEST_F(PlatformChoiceTest, SdlAskedForWithoutADisplayThatAnswersFailsWithTheReason)
{
    struct Case {
        const char* display;
        const char* reason;
    };
    const Case cases[] = {
        {kDeadDisplay, "DISPLAY=:987654 no responde"},
        {nullptr, "no hay pantalla"},
    };
    env_.Set("ZORVANE_PLATFORM", "sdl");
    for (const Case& c : cases) {
        env_.Set("DISPLAY", c.display);
        // Ends the attempt of the case before, so that Plat_Init looks at the new DISPLAY.
        Plat_Shutdown();
        EXPECT_EQ(Plat_Init(), 0) << (c.display ? c.display : "no display");
        EXPECT_NE(std::string(Plat_InitError()).find(c.reason), std::string::npos) << Plat_InitError();
    }
}

TEST_F(PlatformChoiceTest, SdlDriversThatShowNothingCountOnlyWhenNamed)
{
    env_.Set("ZORVANE_PLATFORM", "sdl");
    env_.Set("DISPLAY", kDeadDisplay);
    // The display is still dead; naming the driver is what lets SDL start.
    env_.Set("SDL_VIDEODRIVER", "offscreen");
    ASSERT_EQ(Plat_Init(), 1) << Plat_InitError();
    EXPECT_EQ(Plat_GetBackend(), PlatBackend_Sdl);
}

TEST_F(PlatformChoiceTest, AutomaticChoiceRunsHeadlessAndSaysSoOnce)
{
    env_.Set("ZORVANE_PLATFORM", nullptr);
    env_.Set("DISPLAY", kDeadDisplay);
    // Spans both starts, so a notice repeated by the second one would be caught.
    testing::internal::CaptureStderr();
    const int first = Plat_Init();
    const PlatBackend backend = Plat_GetBackend();
    Plat_Shutdown();
    const int second = Plat_Init();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(backend, PlatBackend_Headless);
    // rfind from position 0 matches only at the start of the text.
    EXPECT_EQ(said.rfind("Zorvane 3D: la pantalla DISPLAY=:987654 no responde", 0), 0u) << said;
    EXPECT_NE(said.find("; se ejecuta sin ventana.\n"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line only: " << said;
}
