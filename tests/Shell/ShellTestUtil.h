#pragma once
// Scratch folders, file helpers and a subprocess runner for the shell tests.
#include "Platform/Window.h"

#include <string>
#include <vector>

namespace shelltest {

// A fresh folder under the system's temporary folder; made the current
// directory while the object lives (the previous one comes back after).
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::string previous_;
};

void WriteFile(const std::string& path, const std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The lines of a text, without their line feeds.
std::vector<std::string> Lines(const std::string& text);
// Index of the first line equal to want at or after from; -1 when none.
int FindLine(const std::vector<std::string>& lines, const std::string& want, int from = 0);
// A test failure unless every line of want appears in lines, in this order.
void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& want);

// Copies the built driver library Filarin into dir, where the engine of a
// program or a test started in dir finds it.
void CopyDriver(const std::string& dir);

// Restarts the platform headless with no frame limit or input script and
// opens a shown 640x480 main window with its start-up messages taken off the
// queue. Returns null when the platform or the window would not start.
PlatWindow OpenHeadlessWindow();

struct RunResult {
    int exitCode = -1;
    std::string stdErr;
};
// Copies the built program, its platform library and its driver into dir and runs it
// there with the headless platform, the extra environment (NAME=value, which
// replaces an inherited value of that name; ZORVANE_PLATFORM among them
// replaces "headless") and the arguments. No shell is involved.
RunResult RunProgram(const std::string& dir, const std::vector<std::string>& args,
                     const std::vector<std::string>& env);
// RunProgram in two halves, for a test that acts on the program while it
// runs: the process id (0 when it could not start), then its end.
int StartProgram(const std::string& dir, const std::vector<std::string>& args, const std::vector<std::string>& env);
RunResult WaitProgram(int pid, const std::string& dir);
// StartProgram in two halves, for a test that changes the folder between
// the copy and the start (a disk filled up): the copy, then the start with
// standard error going to errPath.
void PrepareProgram(const std::string& dir);
int StartPreparedProgram(const std::string& dir, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& errPath);

} // namespace shelltest
