/*
 * Gives a shell test a folder of its own and runs the built program in it as a child process.
 * StartProgram fills the folder through PrepareProgram and spawns through StartPreparedProgram;
 * WaitProgram then collects the exit code and standard error, and RunProgram chains the two. The
 * current directory and the environment belong to the whole test process: directory changes are
 * put back, while OpenHeadlessWindow removes its two variables for good. The text helpers split a
 * log into lines and check their order.
 */
#include "Shell/ShellTestUtil.h"
#include "Shell/Informe.h"

#include <gtest/gtest.h>

#include "Platform/Platform.h"
#include "Platform/Window.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace shelltest {
namespace fs = std::filesystem;

ScratchDir::ScratchDir()
{
    // The process id keeps test programs running side by side apart, and the counter separates
    // folders within one process. A folder left behind under the same name is emptied first.
    static std::atomic<int> counter {0};
    previous_ = fs::current_path().string();
    fs::path p = fs::temp_directory_path() /
                 ("zvshell_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(p);
    fs::create_directories(p);
    path_ = p.string();
    // The process log stays open once written: a folder of its own gets a
    // log of its own.
    Informe_CloseLog();
    fs::current_path(p);
}

ScratchDir::~ScratchDir()
{
    Informe_CloseLog();
    std::error_code ec;
    // Leave the folder before deleting it. The error_code overloads keep a failed step from
    // throwing out of the destructor.
    fs::current_path(previous_, ec);
    fs::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    fs::path p(path);
    // A bare file name has no parent folder to create.
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool FileExists(const std::string& path)
{
    return fs::exists(path);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string current;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // Keeps a last line that has no line feed: "a\nb" gives two lines, "a\n" gives one, and
    // "a\n\n" gives "a" and an empty line.
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

int FindLine(const std::vector<std::string>& lines, const std::string& want, int from)
{
    for (int i = from < 0 ? 0 : from; i < static_cast<int>(lines.size()); ++i)
        if (lines[i] == want)
            return i;
    return -1;
}

void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& want)
{
    int at = -1;
    for (const std::string& w : want) {
        const int next = FindLine(lines, w, at + 1);
        ASSERT_GT(next, at) << "missing or out of order: " << w;
        at = next;
    }
}

void CopyDriver(const std::string& dir)
{
    fs::copy_file(fs::path(ZV_BIN_DIR) / "Filarin.so", fs::path(dir) / "Filarin.so",
                  fs::copy_options::overwrite_existing);
}

// The demo's levels with the actors, textures and sounds a level start
// reads, so that a run with "-map orvak" finds them as in the demo folder.
// The folder's own settings (autonivel.ini and the rest) stay out: tests
// write their own.
static void CopyDemoLevels(const std::string& dir)
{
    const fs::path bin(ZV_BIN_DIR);
    std::error_code ignored;
    fs::create_directories(fs::path(dir) / "levels", ignored);
    // Copy errors are ignored here, and files already in the folder stay, so a level a test placed
    // beforehand is kept.
    for (const fs::directory_entry& entry : fs::directory_iterator(bin / "levels", ignored))
        if (entry.path().extension() == ".bsp")
            fs::copy_file(entry.path(), fs::path(dir) / "levels" / entry.path().filename(),
                          fs::copy_options::skip_existing, ignored);
    for (const char* folder : {"actors", "armas", "objetos", "bmp", "wav"})
        fs::copy(bin / folder, fs::path(dir) / folder, fs::copy_options::recursive | fs::copy_options::skip_existing,
                 ignored);
}

void PrepareProgram(const std::string& dir)
{
    const fs::path bin(ZV_BIN_DIR);
    // Unlike the level data, the program and its libraries replace older copies, and a failed copy
    // throws.
    fs::copy_file(bin / "zorvane3d", fs::path(dir) / "zorvane3d", fs::copy_options::overwrite_existing);
    fs::copy_file(bin / "libzvplatform.so", fs::path(dir) / "libzvplatform.so",
                  fs::copy_options::overwrite_existing);
    CopyDriver(dir);
    CopyDemoLevels(dir);
}

int StartProgram(const std::string& dir, const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    PrepareProgram(dir);
    return StartPreparedProgram(dir, args, env, dir + "/stderr.txt");
}

int StartPreparedProgram(const std::string& dir, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& errPath)
{
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name is compared with its '=' so that an extra "AB=1" replaces "AB=0" but leaves
        // "ABC=0". Inherited ZORVANE_ variables are dropped even without a replacement, so the
        // caller's shell can't steer the run.
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& extra : env)
            replaced = replaced || extra.rfind(name + "=", 0) == 0;
        if (entry.rfind("ZORVANE_", 0) != 0 && !replaced)
            envStrings.push_back(entry);
    }
    for (const std::string& e : env)
        envStrings.push_back(e);
    // Goes after the extras, so a lookup that takes the first match finds a caller's own value
    // before this one.
    envStrings.push_back("ZORVANE_PLATFORM=headless");
    // The pointers lead into envStrings, which must not grow from here until the spawn.
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The program is started from another folder on purpose: it must make
    // its own folder the current one.
    std::string program = (fs::path(dir) / "zorvane3d").string();
    std::vector<std::string> argStrings {program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const std::string previous = fs::current_path().string();
    // The child inherits this directory, so dir and errPath must be absolute: relative ones would
    // be looked up in the temporary folder.
    fs::current_path(fs::temp_directory_path());
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    fs::current_path(previous);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? static_cast<int>(pid) : 0;
}

RunResult WaitProgram(int pid, const std::string& dir)
{
    RunResult result;
    // Covers the 0 of a failed start, leaving exitCode at -1; waitpid with 0 would wait for any
    // child in the process group.
    if (pid <= 0)
        return result;
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal reports 128 plus its number, so signal 9 gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // This is the file StartProgram chose. After a start with another errPath, the caller reads
    // that file itself.
    result.stdErr = ReadFile(dir + "/stderr.txt");
    return result;
}

RunResult RunProgram(const std::string& dir, const std::vector<std::string>& args,
                     const std::vector<std::string>& env)
{
    return WaitProgram(StartProgram(dir, args, env), dir);
}

PlatWindow OpenHeadlessWindow()
{
    // Cleared before the platform starts again.
    unsetenv("ZORVANE_FRAMES");
    unsetenv("ZORVANE_INPUT");
    Plat_SetBackend(PlatBackend_Headless);
    Plat_Shutdown();
    if (Plat_Init() != 1)
        return nullptr;
    PlatWindow window = Plat_WindowCreate("Zorvane 3D", 640, 480);
    if (!window)
        return nullptr;
    Plat_WindowShow(window, 1);
    PlatMsg msg {};
    while (Plat_PeekMessage(&msg, 1)) {
    }
    return window;
}

} // namespace shelltest
