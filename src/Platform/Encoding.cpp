#include "Platform/Encoding.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "Platform/PlatformInternal.h"

namespace {
// Code points of 0x80-0x9F; 0 marks the five bytes Windows-1252 leaves unused.
const uint16_t kHighTable[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// The smallest code point each sequence length may carry: a longer form of
// a smaller one is overlong.
constexpr uint32_t kSmallestOfLength[4] = {0, 0x80, 0x800, 0x10000};
constexpr uint32_t kLastCodePoint = 0x10FFFF;
constexpr uint32_t kFirstSurrogate = 0xD800;
constexpr uint32_t kLastSurrogate = 0xDFFF;

// Decodes one sequence at p and moves p past it. A malformed sequence is
// '?': host names come through here, so an overlong full stop, backslash or
// NUL must not turn into the character it imitates. A lead
// byte followed by too few continuation bytes consumes only those there are,
// so the terminator is never skipped.
uint32_t NextCodePoint(const unsigned char*& p)
{
    uint32_t cp;
    int extra;
    if (*p < 0x80) { cp = *p; extra = 0; }
    else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; extra = 1; }
    else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; extra = 2; }
    else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; extra = 3; }
    else { ++p; return '?'; }
    ++p;
    for (int i = 0; i < extra; ++i) {
        if ((*p & 0xC0) != 0x80)
            return '?';
        cp = (cp << 6) | (*p & 0x3F);
        ++p;
    }
    if (cp < kSmallestOfLength[extra] || cp > kLastCodePoint || (cp >= kFirstSurrogate && cp <= kLastSurrogate))
        return '?';
    return cp;
}

bool Put(char* out, size_t size, size_t& n, const char* bytes, size_t count)
{
    if (n + count >= size)
        return false;
    for (size_t i = 0; i < count; ++i)
        out[n++] = bytes[i];
    return true;
}
} // namespace

int Plat_Cp1252ToUtf8(const char* in, char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    size_t n = 0;
    int fitted = 1;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(in ? in : ""); *p; ++p) {
        uint32_t cp = *p;
        if (cp >= 0x80 && cp < 0xA0)
            cp = kHighTable[cp - 0x80] ? kHighTable[cp - 0x80] : cp;
        char buf[3];
        size_t len;
        if (cp < 0x80) {
            buf[0] = static_cast<char>(cp);
            len = 1;
        } else if (cp < 0x800) {
            buf[0] = static_cast<char>(0xC0 | (cp >> 6));
            buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
            len = 2;
        } else {
            buf[0] = static_cast<char>(0xE0 | (cp >> 12));
            buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
            len = 3;
        }
        if (!Put(out, size, n, buf, len)) {
            fitted = 0;
            break;
        }
    }
    out[n] = '\0';
    return fitted;
}

int Plat_Utf8ToCp1252(const char* in, char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    size_t n = 0;
    int fitted = 1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in ? in : "");
    while (*p) {
        const uint32_t cp = NextCodePoint(p);
        char c = '?';
        // The five bytes Windows-1252 leaves unused went out as the control
        // characters of the same number; they come back as themselves.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF) || (cp < 0xA0 && kHighTable[cp - 0x80] == 0))
            c = static_cast<char>(cp);
        else
            for (int i = 0; i < 32; ++i)
                if (kHighTable[i] == cp) { c = static_cast<char>(0x80 + i); break; }
        if (n + 1 >= size) { fitted = 0; break; }
        out[n++] = c;
    }
    out[n] = '\0';
    return fitted;
}

void PlatText_Copy(char* out, size_t size, const char* text)
{
    if (!out || size == 0)
        return;
    if (!text)
        text = "";
    size_t n = 0;
    while (n + 1 < size && text[n])
        ++n;
    std::memcpy(out, text, n);
    out[n] = 0;
}

std::string PlatText_ToUtf8(const char* cp1252)
{
    // Three bytes per character is the most Windows-1252 needs.
    const char* text = cp1252 ? cp1252 : "";
    std::vector<char> buffer(std::strlen(text) * 3 + 1);
    Plat_Cp1252ToUtf8(text, buffer.data(), buffer.size());
    return buffer.data();
}

unsigned char PlatText_Fold(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A: return 0x9A; // S caron
    case 0x8C: return 0x9C; // OE
    case 0x8E: return 0x9E; // Z caron
    case 0x9F: return 0xFF; // Y diaeresis
    default: return c;
    }
}

bool PlatText_SameNoCase(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
        if (PlatText_Fold(static_cast<unsigned char>(a[i])) != PlatText_Fold(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
