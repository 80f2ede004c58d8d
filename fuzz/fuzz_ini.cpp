// Ini reader and editor over arbitrary text. The input is
// "<section>\0<key>\0<value>\0<ini text>"; missing fields are empty. Checks
// that reads stay inside the caller's buffer and terminate it, and that a
// plain value written is read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Ini.h"

namespace {
// Cuts the bytes up to the next zero out as a string and moves p past that zero, so the calls must
// follow the order of the fields. With no zero left it takes everything and leaves p at end, and
// further calls give empty strings.
std::string Field(const uint8_t*& p, const uint8_t* end)
{
    const uint8_t* z = static_cast<const uint8_t*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
    const uint8_t* stop = z ? z : end;
    std::string s(reinterpret_cast<const char*>(p), static_cast<size_t>(stop - p));
    p = z ? z + 1 : end;
    return s;
}

// Empty text does not count as plain, so an input lacking a section, key or value skips the
// read-back check.
bool Plain(const std::string& s)
{
    if (s.empty())
        return false;
    for (unsigned char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

void Read(const std::string& text, const char* section, const char* key, size_t size)
{
    // The extra byte is the guard, and it also keeps the vector from being empty when size is 0.
    std::vector<char> out(size + 1, '\x55');
    const int n = Plat_IniTextGetString(text.data(), text.size(), section, key, "def", out.data(), size);
    if (out[size] != '\x55')
        std::abort(); // wrote past the buffer
    // A buffer of no bytes has no room for a terminator, so only the guard can be checked.
    if (size == 0)
        return;
    // n must be the index of a terminator inside the buffer: for size 7 it may be 0 to 6. The
    // range is tested first because out[n] relies on it.
    if (n < 0 || static_cast<size_t>(n) >= size || out[n] != 0)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    const std::string section = Field(p, end);
    const std::string key = Field(p, end);
    const std::string value = Field(p, end);
    const std::string text(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));

    for (size_t bufferSize : {0u, 1u, 2u, 7u, 64u}) {
        Read(text, section.c_str(), key.c_str(), bufferSize);
        Read(text, section.c_str(), nullptr, bufferSize);
        Read(text, nullptr, nullptr, bufferSize);
    }

    // With no buffer the call only gives the length; the second call then gets exactly that much
    // room and must return the same number.
    const int64_t length = Plat_IniTextWrite(text.data(), text.size(), section.c_str(), key.c_str(), value.c_str(),
                                             nullptr, 0);
    if (length < 0)
        return 0;
    std::string edited(static_cast<size_t>(length), '\0');
    if (Plat_IniTextWrite(text.data(), text.size(), section.c_str(), key.c_str(), value.c_str(), edited.data(),
                          edited.size()) != length)
        std::abort();
    if (Plain(value) && Plain(section) && Plain(key)) {
        // Room for the value, its terminator and one spare byte.
        std::vector<char> back(value.size() + 2);
        Plat_IniTextGetString(edited.data(), edited.size(), section.c_str(), key.c_str(), "", back.data(), back.size());
        if (value != back.data())
            std::abort();
    }
    return 0;
}
