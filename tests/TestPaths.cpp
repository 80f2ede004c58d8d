#include "TestPaths.h"

#include <filesystem>
#include <map>
#include <string>

namespace zvtest {

const char* BinDir()
{
    static const std::string dir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    return dir.c_str();
}

const char* BuildPath(const char* relative)
{
    // The returned text lives as long as the program: callers keep the
    // pointer as they would keep a string literal.
    static std::map<std::string, std::string> paths;
    auto [it, added] = paths.try_emplace(relative);
    if (added)
        it->second = (std::filesystem::path(BinDir()).parent_path() / relative).string();
    return it->second.c_str();
}

} // namespace zvtest
