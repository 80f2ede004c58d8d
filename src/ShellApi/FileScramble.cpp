#include "ShellApi/FileScramble.h"

#include <cstring>

namespace {
constexpr int kTableSize = 50;
constexpr uint8_t kTable[kTableSize] = {
    17, 203, 88, 41, 156, 9, 230, 74, 122, 61, 199, 35, 148, 92, 13, 251, 67, 180, 28, 113, 240, 55, 137, 84, 6,
    171, 222, 46, 99, 130, 19, 208, 71, 162, 37, 116, 245, 58, 187, 23, 142, 79, 214, 31, 105, 168, 52, 233, 96, 11,
};
constexpr uint32_t kMultiplier = 214013u;
constexpr uint32_t kAddend = 2531011u;
uint32_t gState = 1;
} // namespace

void Prng_Seed(uint32_t seed)
{
    gState = seed;
}

int Prng_Next(void)
{
    gState = gState * kMultiplier + kAddend;
    return static_cast<int>((gState >> 16) & 0x7FFF);
}

void File_Scramble(const char* name, int mode, uint8_t* buffer, size_t length)
{
    if (!buffer)
        return;
    char key[kScrambleKeyMax + 1] = {};
    if (name) {
        size_t n = std::strlen(name);
        if (mode == 0 && (std::strstr(name, ".enc") || std::strstr(name, ".ENC")))
            n = n >= 4 ? n - 4 : 0;
        if (n > kScrambleKeyMax)
            n = kScrambleKeyMax;
        std::memcpy(key, name, n);
    }
    uint32_t seed = 0;
    for (const char* p = key; *p; ++p) {
        uint8_t c = static_cast<uint8_t>(*p);
        if (c >= 'a' && c <= 'z')
            c = static_cast<uint8_t>(c - 'a' + 'A');
        seed += c;
    }
    Prng_Seed(seed);
    // Bytes are turned within 1..255 and a zero stays a zero, so a stored
    // text has no zero inside it (readers that stop at the first zero read
    // all of it) and every byte of any buffer comes back. Each position
    // takes its draw and table entry, zero or not, so both directions stay
    // in step over binary data.
    int t = 0;
    for (size_t i = 0; i < length; ++i) {
        const int r = Prng_Next() % 5 + 1;
        const int shift = (kTable[t] + r) % 255;
        t = (t + 1) % kTableSize;
        if (buffer[i] == 0)
            continue;
        const int b = buffer[i] - 1;
        buffer[i] = static_cast<uint8_t>((mode ? b + shift : b - shift + 255) % 255 + 1);
    }
}
