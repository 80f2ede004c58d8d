#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Platform/Window.h"
#include "PlatformTestUtil.h"

using PlatformSdlTest = PlatformTest;

// The SDL backend on SDL's dummy video driver: the window and the calls the
// program makes on it work without a display.
TEST_F(PlatformSdlTest, DummyVideoWindowAndQueue)
{
    Plat_Shutdown();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    Plat_SetBackend(PlatBackend_Sdl);
    if (!Plat_Init())
        GTEST_SKIP() << "SDL video cannot start here";
    EXPECT_EQ(Plat_GetBackend(), PlatBackend_Sdl);
    PlatWindow w = Plat_WindowCreate(" Zorvane 3D v5.0b (Build 01) \xF1", 570, 440);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(Plat_WindowNativeHandle(w), nullptr);
    Plat_WindowShow(w, 1);
    int cw = 0, ch = 0;
    ASSERT_EQ(Plat_WindowGetClientSize(w, &cw, &ch), 1);
    EXPECT_EQ(cw, 570);
    EXPECT_EQ(ch, 440);
    Plat_ClipCursor(w, 1);
    Plat_ClipCursor(w, 0);
    Plat_ShowCursor(0);
    Plat_ShowCursor(1);
    Plat_PostQuitMessage(0);
    PlatMsg m {};
    bool quit = false;
    while (Plat_PeekMessage(&m, 1))
        quit = quit || m.message == PLAT_WM_QUIT;
    EXPECT_TRUE(quit);
    Plat_WindowDestroy(w);
    Plat_Shutdown();
    Plat_SetBackend(PlatBackend_Headless);
}

// A Wayland compositor without a seat (weston's headless backend) is a
// display that cannot be used: the start fails with the reason, as a dead
// display does, instead of SDL's video start-up crashing the program.
TEST_F(PlatformSdlTest, ASeatlessWaylandCompositorIsRefusedWithItsReason)
{
    if (access("/usr/bin/weston", X_OK) != 0)
        GTEST_SKIP() << "weston is not installed";
    char runtime[] = "/tmp/zv-wayland-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    const std::string socket = "zv-seatless";
    const std::string socketPath = std::string(runtime) + "/" + socket;
    const std::string socketArg = "--socket=" + socket;
    const std::string runtimeEnv = std::string("XDG_RUNTIME_DIR=") + runtime;
    const char* argv[] = {"weston", "--backend=headless-backend.so", socketArg.c_str(), "--no-config",
                          "--idle-time=0", nullptr};
    const char* envp[] = {runtimeEnv.c_str(), nullptr};
    pid_t weston = -1;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&weston, "/usr/bin/weston", &files, nullptr, const_cast<char* const*>(argv),
                          const_cast<char* const*>(envp)),
              0);
    posix_spawn_file_actions_destroy(&files);
    // Weston's socket appears once it listens; the guard only stops a wait
    // for a compositor that never comes up.
    bool listening = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!listening && std::chrono::steady_clock::now() < end) {
        listening = access(socketPath.c_str(), F_OK) == 0;
        int status = 0;
        if (!listening && waitpid(weston, &status, WNOHANG) == weston)
            break;
        if (!listening)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(listening) << "weston did not start";

    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display ? display : "";
    const char* runtimeOld = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = runtimeOld ? runtimeOld : "";
    unsetenv("DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
    Plat_Shutdown();
    Plat_SetBackend(PlatBackend_Sdl);
    const int started = Plat_Init();
    const std::string why = Plat_InitError();
    // SDL's Wayland driver asked for by name is refused the same way.
    Plat_Shutdown();
    setenv("SDL_VIDEODRIVER", "wayland", 1);
    Plat_SetBackend(PlatBackend_Sdl);
    const int startedByName = Plat_Init();
    const std::string whyByName = Plat_InitError();

    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!savedDisplay.empty())
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    if (!savedRuntime.empty())
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    kill(weston, SIGTERM);
    waitpid(weston, nullptr, 0);
    Plat_Shutdown();
    Plat_SetBackend(PlatBackend_Headless);
    std::filesystem::remove_all(runtime);

    EXPECT_EQ(started, 0);
    EXPECT_NE(why.find("WAYLAND_DISPLAY=zv-seatless"), std::string::npos) << why;
    EXPECT_NE(why.find("wl_seat"), std::string::npos) << why;
    EXPECT_EQ(startedByName, 0);
    EXPECT_NE(whyByName.find("wl_seat"), std::string::npos) << whyByName;
}
