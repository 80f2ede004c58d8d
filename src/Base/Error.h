#pragma once
// The engine error log: the last 30 failure records. A failing function adds
// one entry naming its source and line and returns its failure result; each
// caller on the way up adds its own, so one failure leaves a short trail.
// There is no clear: entries live until newer ones push them out.
#include <cstdarg>
#include <cstdint>

struct veErrorEntry {
    int32_t code;     // never set by veError_Add: 0 in every entry
    char text[260];   // " <base name> <line><text>", at most 257 characters
};

constexpr int kErrorLogCapacity = 30;

// sourcePath may be null; its base name is the part after the last '\' or '/'.
// text may be null or empty.
void veError_Add(const char* sourcePath, int line, const char* text);
// The entry's text as prefix (" surfaces: ") followed by the formatted
// words, together cut to the entry's size.
void veError_AddV(const char* sourcePath, int line, const char* prefix, const char* format, va_list args);
// An entry whose text is a name (a file, a driver), kept apart from the line
// number by a blank as every text of the log is; a null name is empty.
void veError_AddName(const char* sourcePath, int line, const char* name);
int veError_GetCount(void);
// For 0 <= index < count stores the entry's code and a pointer to its text
// (valid until the next veError_Add) and returns 1; otherwise returns 0.
int veError_GetEntry(int index, int32_t* code, const char** text);

// Engine modules name themselves by their source path in the system's own
// form ("World\\World"); this adds an entry with the caller's line.
#define VE_ERROR(module, text) veError_Add((module), __LINE__, (text))
