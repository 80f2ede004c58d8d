// The path and text helpers over arbitrary bytes: the input is
// "<text>\0<pattern>". A system path becomes a host path within every buffer
// size, always terminated; Windows-1252 text survives the trip to UTF-8 and
// back; the decoder takes any bytes; the VFS helpers split and match within
// their strings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "FuzzScratchFolder.h"
#include "Platform/Encoding.h"
#include "Platform/Files.h"
#include "Platform/System.h"
#include "Vfs/Vfs.h"

namespace {
constexpr char kGuard = '\x55';

// Runs fill over a buffer of size bytes with a guard byte after it: the
// guard must stay and the text must end within the buffer.
template <typename Fill>
void Bounded(size_t size, Fill fill)
{
    std::vector<char> out(size + 1, kGuard);
    const int ok = fill(out.data(), size);
    if (out[size] != kGuard)
        std::abort();
    if (size > 0 && !std::memchr(out.data(), 0, size))
        std::abort();
    if (ok && size == 0)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = Fuzz_Text(data, size);
    const std::string pattern = text.size() < size ? Fuzz_Text(data + text.size() + 1, size - text.size() - 1) : "";

    for (size_t n : {0u, 1u, 2u, 5u, 64u, 300u}) {
        Bounded(n, [&](char* out, size_t s) { return Plat_PathToHost(text.c_str(), out, s); });
        Bounded(n, [&](char* out, size_t s) { return Plat_Cp1252ToUtf8(text.c_str(), out, s); });
        Bounded(n, [&](char* out, size_t s) { return Plat_Utf8ToCp1252(text.c_str(), out, s); });
        Bounded(n, [&](char* out, size_t s) { return Plat_LibraryFileName(text.c_str(), out, s); });
        Bounded(n, [&](char* out, size_t s) { return veVfs_SplitFirst(text.c_str(), out, s) != nullptr ? 1 : 0; });
    }

    // Windows-1252 to UTF-8 takes three bytes a character at most, and back
    // gives the same text.
    std::vector<char> utf8(text.size() * 3 + 1), back(text.size() + 1);
    if (!Plat_Cp1252ToUtf8(text.c_str(), utf8.data(), utf8.size()) ||
        !Plat_Utf8ToCp1252(utf8.data(), back.data(), back.size()) || text != back.data())
        std::abort();

    // The rest after the first component lies within the path.
    char first[32];
    const char* after = veVfs_SplitFirst(text.c_str(), first, sizeof first);
    if (after && (after < text.c_str() || after > text.c_str() + text.size()))
        std::abort();
    veVfs_HasBackslash(text.c_str());
    veVfs_DirMatch(text.c_str(), pattern.c_str());
    return 0;
}
