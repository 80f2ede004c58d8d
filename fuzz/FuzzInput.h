#pragma once
// The fuzzer's input as a read-only memory file, as text, and as a disk file
// in a scratch folder of the process. An empty input still opens (over one
// byte of zero length), so the readers see their empty-file path.
#include "Vfs/Vfs.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

inline veVFile* Fuzz_OpenInput(const uint8_t* data, size_t size)
{
    static const uint8_t kEmpty = 0;
    if (size > 0x7FFFFFFF)
        return nullptr;
    veVfsMemoryBlock block{const_cast<uint8_t*>(size ? data : &kEmpty), static_cast<uint32_t>(size)};
    return veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
}

// The bytes up to the first zero (or all of them), as zero-terminated text
// of exactly that size, so that reading past the terminator is caught.
inline std::string Fuzz_Text(const uint8_t* data, size_t size)
{
    size_t n = 0;
    while (n < size && data[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(data), n);
}

// Makes a scratch folder under /tmp the current directory, once per process,
// from LLVMFuzzerInitialize; the files the targets write stay inside it, and
// it goes at exit. libFuzzer opens its corpus folders, its dictionary and
// the files it writes (crash reproducers included) by the names it was given,
// long after this, so the names relative to the folder the fuzzer started in
// are made absolute first, and reproducers go to that folder when no prefix
// is given: otherwise the corpus is out of reach after the first input and
// crash reproducers land in the scratch folder instead of where the fuzzer
// was run. Aborts when the folder cannot be made.
inline void Fuzz_EnterScratchFolder(int* argc, char*** argv)
{
    static char folder[] = "/tmp/zv_fuzz_XXXXXX";
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    std::error_code ec;
    const std::string start = std::filesystem::current_path(ec).string();
    if (ec || !mkdtemp(folder))
        std::abort();
    auto absolute = [&start](const std::string& path) {
        return path.empty() || path[0] == '/' ? path : start + "/" + path;
    };
    static const char* const kPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                             "-merge_control_file=", "-features_dir="};
    bool artifactsNamed = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        if (i > 0 && !arg.empty() && arg[0] != '-') {
            arg = absolute(arg);
        } else {
            for (const char* flag : kPathFlags) {
                const size_t n = std::strlen(flag);
                if (arg.compare(0, n, flag) != 0)
                    continue;
                arg = flag + absolute(arg.substr(n));
                artifactsNamed = artifactsNamed || flag == kPathFlags[0] || flag == kPathFlags[1];
            }
        }
        args.push_back(arg);
    }
    if (!artifactsNamed)
        args.push_back("-artifact_prefix=" + start + "/");
    for (std::string& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = int(args.size());
    *argv = pointers.data();
    if (chdir(folder) != 0)
        std::abort();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
}

// Writes the bytes as a file of the current directory; false when it cannot.
inline bool Fuzz_WriteFile(const char* name, const void* data, size_t size)
{
    FILE* f = std::fopen(name, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}
