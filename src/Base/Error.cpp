/*
 * Keeps the log in a fixed static array ordered from oldest at index 0 to newest at gCount - 1.
 * veError_AddName and veError_AddV only build a text and hand it to veError_Add, which assembles
 * the entry. No lock guards the shared array and count.
 */
#include "Base/Error.h"

#include "Base/Text.h"

#include <cstring>

namespace {
int32_t gCount = 0;
veErrorEntry gEntries[kErrorLogCapacity];

// "Actor\\XFArray" gives "XFArray"; a path without a separator comes back whole.
const char* BaseName(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    return base;
}

// Appends at most maxChars characters of src to the zero-terminated text,
// never past the buffer.
void AppendCut(char* text, size_t bufSize, const char* src, size_t maxChars)
{
    size_t len = std::strlen(text);
    veStr_CopyN(text + len, bufSize - len, src, maxChars);
}
} // namespace

void veError_Add(const char* sourcePath, int line, const char* text)
{
    if (gCount >= kErrorLogCapacity) {
        // The log is full: entries 1 to 29 move down over the oldest, which frees slot 29. The
        // ranges overlap, hence memmove.
        std::memmove(&gEntries[0], &gEntries[1], sizeof(veErrorEntry) * (kErrorLogCapacity - 1));
        gCount = kErrorLogCapacity - 1;
    }
    veErrorEntry& e = gEntries[gCount];
    e.code = 0;
    std::memset(e.text, 0, sizeof(e.text));
    AppendCut(e.text, sizeof(e.text), " ", 1);
    if (sourcePath) {
        AppendCut(e.text, sizeof(e.text), BaseName(sourcePath), 128);
        AppendCut(e.text, sizeof(e.text), " ", 1);
    }
    char num[16];
    veStr_Format(num, sizeof(num), "%d", line);
    AppendCut(e.text, sizeof(e.text), num, sizeof(num));
    // What came before the caller's text is cut to 129 characters.
    e.text[129] = '\0';
    if (text && *text)
        AppendCut(e.text, sizeof(e.text), text, 128);
    // At most 129 + 128 = 257 characters are in place, which leaves room for the zero in 260.
    ++gCount;
}

int veError_GetCount(void)
{
    return gCount;
}

int veError_GetEntry(int index, int32_t* code, const char** text)
{
    if (index < 0 || index >= gCount)
        return 0;
    if (code)
        *code = gEntries[index].code;
    if (text)
        *text = gEntries[index].text;
    return 1;
}

void veError_AddName(const char* sourcePath, int line, const char* name)
{
    char text[130];   // the log keeps 128 characters of a text
    veStr_Format(text, sizeof text, " %s", name ? name : "");
    veError_Add(sourcePath, line, text);
}

void veError_AddV(const char* sourcePath, int line, const char* prefix, const char* format, va_list args)
{
    char text[128];
    veStr_Copy(text, sizeof text, prefix ? prefix : "");
    // The formatted words start on the prefix's terminating zero and get only the space left after
    // it.
    const size_t used = std::strlen(text);
    veStr_FormatV(text + used, sizeof text - used, format ? format : "", args);
    veError_Add(sourcePath, line, text);
}
