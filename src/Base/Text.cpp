/*
 * Copies, appends and formats into bounded buffers and compares text through a Windows-1252 case
 * fold. Copies end in veStr_CopyN, which does the cutting and terminating; veStr_Append only moves
 * the start and shrinks the size to match. The comparisons go through veStr_INCompare, which folds
 * both sides to lower case.
 */
#include "Base/Text.h"

#include <cstdio>
#include <cstring>

int veStr_Copy(char* dst, size_t size, const char* src)
{
    if (!src)
        src = "";
    return veStr_CopyN(dst, size, src, std::strlen(src));
}

int veStr_CopyN(char* dst, size_t size, const char* src, size_t count)
{
    if (!dst || size == 0)
        return 0;
    size_t n = 0;
    // The count is tested before the byte is read, so src needs no terminator within count bytes.
    // With size 4, "abcdef" is cut to "abc" and the result is 0.
    if (src)
        while (n < count && src[n])
            ++n;
    int fitted = 1;
    if (n > size - 1) {
        n = size - 1;
        fitted = 0;
    }
    std::memmove(dst, src ? src : "", n);
    dst[n] = '\0';
    return fitted;
}

int veStr_Append(char* dst, size_t size, const char* src)
{
    if (!dst || size == 0)
        return 0;
    size_t len = strnlen(dst, size);
    // No terminator within size: the buffer is closed at its last byte and nothing is appended.
    if (len >= size) {
        dst[size - 1] = '\0';
        return 0;
    }
    return veStr_Copy(dst + len, size - len, src);
}

int veStr_FormatV(char* dst, size_t size, const char* format, va_list args)
{
    if (!dst || size == 0)
        return 0;
    int n = std::vsnprintf(dst, size, format, args);
    if (n < 0) {
        dst[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the whole text needs without its terminator, so a result equal
    // to size was already cut.
    return static_cast<size_t>(n) < size;
}

int veStr_Format(char* dst, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int r = veStr_FormatV(dst, size, format, args);
    va_end(args);
    return r;
}

char veStr_ToLower(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z')
        return static_cast<char>(u + 32);
    // Windows-1252: À-Þ fold to à-þ except × (0xD7); Š Œ Ž Ÿ have their pairs.
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7)
        return static_cast<char>(u + 32);
    switch (u) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return c;
    }
}

char veStr_ToUpper(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z')
        return static_cast<char>(u - 32);
    // 0xFF has its own case below, since subtracting 32 would give 0xDF, another letter.
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7)
        return static_cast<char>(u - 32);
    switch (u) {
    case 0x9A: return static_cast<char>(0x8A);
    case 0x9C: return static_cast<char>(0x8C);
    case 0x9E: return static_cast<char>(0x8E);
    case 0xFF: return static_cast<char>(0x9F);
    default: return c;
    }
}

int veStr_INCompare(const char* a, const char* b, size_t count)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (size_t i = 0; i < count; ++i) {
        unsigned char ca = static_cast<unsigned char>(veStr_ToLower(a[i]));
        unsigned char cb = static_cast<unsigned char>(veStr_ToLower(b[i]));
        // Folded bytes are compared unsigned, so accented letters sort after ASCII; a text that
        // ends first meets a 0 and sorts first.
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
    return 0;
}

int veStr_ICompare(const char* a, const char* b)
{
    return veStr_INCompare(a, b, static_cast<size_t>(-1));
}

int veStr_IStartsWith(const char* text, const char* keyword)
{
    if (!keyword)
        return 1;
    return veStr_INCompare(text, keyword, std::strlen(keyword)) == 0;
}

void veStr_TrimRight(char* text)
{
    if (!text)
        return;
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' || text[n - 1] == '\n'))
        text[--n] = '\0';
}
