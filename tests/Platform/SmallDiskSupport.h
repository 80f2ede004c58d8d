#pragma once
// A small disk for the tests of failed writes: a tmpfs of a given size,
// mounted in a mount namespace of a child process of its own (so that no
// other process sees it and nothing is left mounted), made the child's
// current folder. The child runs the test's body and hands back what went
// wrong; the test asserts on that text in its own process. Where no mount
// namespace can be had (no root and no user namespaces) the test is skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace smalldisk {

constexpr const char* kNoMount = "\x01no mount namespace";

inline bool WriteText(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// Enters a mount namespace of its own: as root directly, else as root of a
// new user namespace mapped to the caller.
inline bool EnterMountNamespace()
{
    if (geteuid() == 0)
        return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    WriteText("/proc/self/setgroups", "deny");
    if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return false;
    return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The folder the body runs in; valid inside the child only.
inline std::string& MountPoint()
{
    static std::string path;
    return path;
}

// Fills the disk of the current folder to the last page, then gives back
// freeKb kilobytes: what is written next has that much room.
inline void LeaveFree(size_t freeKb, const char* filler = ".filler")
{
    const int fd = open(filler, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    static char block[4096];
    size_t written = 0;
    for (;;) {
        const ssize_t n = write(fd, block, sizeof block);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    const size_t give = freeKb * 1024;
    if (ftruncate(fd, static_cast<off_t>(written > give ? written - give : 0)) != 0)
        std::perror("ftruncate");
    close(fd);
}

// Makes the disk read-only from here on.
inline bool MakeReadOnly()
{
    return mount(nullptr, MountPoint().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// A body running in its child on its own small disk.
struct Child {
    pid_t pid = -1;
    int fd = -1;
};

// Starts body in a child on a tmpfs of sizeKb kilobytes; Finish hands back
// what it found. Children on disks of their own run side by side.
inline Child Start(size_t sizeKb, const std::function<std::string()>& body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string result;
        char folder[] = "/tmp/zv-smalldisk-XXXXXX";
        if (!EnterMountNamespace() || !mkdtemp(folder)) {
            result = kNoMount;
        } else if (mount("tmpfs", folder, "tmpfs", 0, ("size=" + std::to_string(sizeKb) + "k").c_str()) != 0) {
            result = kNoMount;
            rmdir(folder);
        } else {
            MountPoint() = folder;
            if (chdir(folder) != 0)
                result = "chdir failed";
            else
                result = body();
            if (chdir("/") != 0)
                result += " (chdir back failed)";
            umount2(folder, MNT_DETACH);
            rmdir(folder);
        }
        size_t done = 0;
        while (done < result.size()) {
            const ssize_t n = write(fds[1], result.data() + done, result.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return {};
    }
    return {pid, fds[0]};
}

// Waits for a started child: what its body returned ("" when all held),
// kNoMount when no disk could be mounted, or a note of how the child ended
// when it did not end normally.
inline std::string Finish(const Child& child)
{
    if (child.pid < 0)
        return "the child could not be started";
    std::string result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(child.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.append(buffer, static_cast<size_t>(n));
    }
    close(child.fd);
    int status = 0;
    waitpid(child.pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        result += " (the child ended with status " + std::to_string(status) + ")";
    return result;
}

// Runs body in a child on a tmpfs of sizeKb kilobytes and waits for it.
inline std::string Run(size_t sizeKb, const std::function<std::string()>& body)
{
    return Finish(Start(sizeKb, body));
}

} // namespace smalldisk

// Runs the body on a small disk and fails the test with what the body
// reported; skips where no disk can be mounted.
#define ZV_ON_SMALL_DISK(sizeKb, ...)                                                                              \
    do {                                                                                                           \
        const std::string zvSmallDiskResult = smalldisk::Run((sizeKb), (__VA_ARGS__));                                 \
        if (zvSmallDiskResult == smalldisk::kNoMount)                                                              \
            GTEST_SKIP() << "no mount namespace for a small disk";                                                 \
        EXPECT_EQ(zvSmallDiskResult, "");                                                                          \
    } while (0)
