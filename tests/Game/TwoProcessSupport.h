#pragma once
// One online game between two processes: each side runs from a copy of the
// demo folder of its own, as a copy of the test program started with a role
// (the program's own start-up, command line and frame loop, with a driver
// that watches the host after every frame and holds keys through the
// platform). Each side writes what it saw, one line a frame, into its
// folder; the test reads the lines and the process log once both have
// ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Net.h"

extern char** environ;

namespace twoproc {

namespace fs = std::filesystem;

// The flag that makes the test program play a side instead of running its
// tests: argv[1] the flag, argv[2] the role, the rest the game's command line.
constexpr const char* kRoleFlag = "--play-side";
constexpr const char* kObservedFile = "observed.txt";
constexpr const char* kProgramName = "zorvane3d_side";
// A server side writes one byte here once its game is listening.
constexpr int kReadyFd = 3;
// The most any side may take; it only guards against a hang.
constexpr int kGuardSeconds = 600;

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

inline bool HasLine(const std::vector<std::string>& lines, const std::string& want)
{
    for (const std::string& line : lines)
        if (line == want)
            return true;
    return false;
}

inline bool HasLineContaining(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// A loopback port no one listened on a moment ago. Parallel tests each get
// their own; a collision in between would only fail the join, loudly.
inline uint16_t FreePort()
{
    PlatSocket socket = kPlatSocketNone;
    uint16_t port = 0;
    if (Plat_NetListen("127.0.0.1", 0, &socket) == 1)
        Plat_NetLocalPort(socket, &port);
    Plat_NetClose(socket);
    return port;
}

// A side's folder: the demo data, the platform library, the driver, the
// settings with the game's port and the test program as the side's program.
class SideFolder {
public:
    explicit SideFolder(const std::string& name)
    {
        path_ = (fs::temp_directory_path() / ("zv-" + name + "-" + std::to_string(getpid()))).string();
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        fs::create_directories(path_);
        const fs::path bin(ZV_BIN_DIR);
        for (const fs::directory_entry& entry : fs::directory_iterator(bin)) {
            const std::string file = entry.path().filename().string();
            const bool program = entry.is_regular_file() &&
                                 (file.rfind("test_", 0) == 0 || file.rfind("bench_", 0) == 0 ||
                                  file == "datakit" || file == "zorvane3d");
            if (program || entry.path().extension() == ".Log")
                continue;
            fs::copy(entry.path(), fs::path(path_) / file, fs::copy_options::recursive, ignored);
        }
        // The side's program is this test program; a hard link costs nothing
        // where the folders share a file system.
        const fs::path self = fs::read_symlink("/proc/self/exe");
        const fs::path program = fs::path(path_) / kProgramName;
        fs::create_hard_link(self, program, ignored);
        if (!fs::exists(program))
            fs::copy_file(self, program);
    }
    ~SideFolder()
    {
        if (!::testing::Test::HasFailure()) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    SideFolder(const SideFolder&) = delete;
    SideFolder& operator=(const SideFolder&) = delete;

    // The settings of the side, with the game's port.
    void UsePort(uint16_t port) const
    {
        std::ofstream(file("zorvane3d.ini"), std::ios::binary | std::ios::trunc)
            << "[zorvane3d]\r\ngenerar_informe_log=si\r\nidioma_interfaz=es\r\npuerto_red=" << port << "\r\n";
    }

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> Log() const { return Lines(ReadFile(file("Informe_Zorvane_3D.Log"))); }
    std::vector<std::string> Observed() const { return Lines(ReadFile(file(kObservedFile))); }
    std::string StdErr() const { return ReadFile(file("stderr.txt")); }

    // Starts the side with its role and the game's arguments, headless and
    // paced as a player's machine is, from another folder: the program must
    // find its own. readyFd, when not -1, becomes the side's kReadyFd.
    // Returns the process id, 0 when it would not start.
    int Start(const std::string& role, const std::vector<std::string>& args, int readyFd = -1) const
    {
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("ZORVANE_", 0) != 0)
                envStrings.push_back(*e);
        envStrings.push_back("ZORVANE_PLATFORM=headless");
        envStrings.push_back("ZORVANE_VSYNC=1");
        std::vector<char*> envp;
        for (std::string& e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        std::vector<std::string> argStrings{file(kProgramName), kRoleFlag, role};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argStrings)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        const std::string errPath = file("stderr.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (readyFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, readyFd, kReadyFd);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? static_cast<int>(pid) : 0;
    }

private:
    std::string path_;
};

// Waits until the side writes its ready byte, at most the guard; false when
// it ended or the guard passed first.
inline bool AwaitReady(int readFd, int guardSeconds = kGuardSeconds)
{
    pollfd entry{readFd, POLLIN, 0};
    if (poll(&entry, 1, guardSeconds * 1000) != 1)
        return false;
    char byte = 0;
    return read(readFd, &byte, 1) == 1;
}

// How a side ended: its exit code, or 128 + the signal; -1 when it had to be
// killed at the guard.
struct SideEnd {
    int pid = 0;
    int code = -1;
};

// Waits for every side to end, woken by each child's end (SIGCHLD), never
// by a fixed sleep; past the guard the sides still running are killed.
inline std::vector<SideEnd> WaitSides(const std::vector<int>& pids, int guardSeconds = kGuardSeconds)
{
    std::vector<SideEnd> ends;
    for (int pid : pids)
        ends.push_back({pid, -1});
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &child, &previous);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    size_t open = 0;
    for (;;) {
        open = 0;
        for (SideEnd& end : ends) {
            if (end.pid <= 0 || end.code != -1)
                continue;
            int status = 0;
            const pid_t done = waitpid(end.pid, &status, WNOHANG);
            if (done == end.pid)
                end.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else
                ++open;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (open == 0 || left <= std::chrono::steady_clock::duration::zero())
            break;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        // Bounded so that a SIGCHLD taken by someone else costs one turn only.
        const long wait = ms < 1000 ? static_cast<long>(ms) : 1000L;
        timespec timeout{wait / 1000, (wait % 1000) * 1000000L};
        sigtimedwait(&child, nullptr, &timeout);
    }
    for (SideEnd& end : ends)
        if (end.pid > 0 && end.code == -1) {
            kill(end.pid, SIGKILL);
            waitpid(end.pid, nullptr, 0);
        }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return ends;
}

// One frame of a side as its observed line holds it: the frame, the phase of
// its driver, then numbers (see the role's writer for their order).
struct Frame {
    std::string side;
    int frame = 0;
    std::string phase;
    std::vector<double> values;
};

inline std::vector<Frame> ParseFrames(const std::vector<std::string>& lines)
{
    std::vector<Frame> frames;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        Frame f;
        if (!(in >> f.side >> f.frame >> f.phase))
            continue;
        for (double v; in >> v;)
            f.values.push_back(v);
        frames.push_back(f);
    }
    return frames;
}

} // namespace twoproc
