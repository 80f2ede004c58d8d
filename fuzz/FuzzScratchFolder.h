#pragma once
// The scratch folder of the targets that write files: a target includes this
// header (one translation unit per target) and gets libFuzzer's start-up
// hook, which enters the folder.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

// Makes a scratch folder under /tmp the current directory, once, before the
// first input; the files the targets write stay inside it, and it goes at
// exit. libFuzzer opens its corpus folders, its dictionary and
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
                break;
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

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzz_EnterScratchFolder(argc, argv);
    return 0;
}
