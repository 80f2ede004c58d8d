#pragma once
// Fixed text buffers are filled only through these: each takes the buffer's
// size in bytes and always leaves it zero-terminated. Text is single-byte
// Windows-1252 throughout the system; bytes are counted, never characters.
#include <cstdarg>
#include <cstddef>

// Copies src (null counts as empty) into dst, cut to size-1 bytes.
// Returns 1 when all of src fitted, 0 when it was cut. size must be > 0.
int veStr_Copy(char* dst, size_t size, const char* src);
// Copies at most count bytes of src.
int veStr_CopyN(char* dst, size_t size, const char* src, size_t count);
// Appends src to the zero-terminated dst; returns 0 when it was cut.
int veStr_Append(char* dst, size_t size, const char* src);
// snprintf that reports cutting: returns 0 when the result did not fit.
int veStr_Format(char* dst, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int veStr_FormatV(char* dst, size_t size, const char* format, va_list args);
// The body of a printf-style wrapper: fills the fixed buffer (an array, not
// a pointer) from format and the wrapper's own "..." arguments, format
// being its last named parameter.
#define VE_STR_FORMAT_ARGS(buffer, format)                             \
    do {                                                               \
        va_list veStrArgs_;                                            \
        va_start(veStrArgs_, format);                                  \
        veStr_FormatV((buffer), sizeof(buffer), (format), veStrArgs_); \
        va_end(veStrArgs_);                                            \
    } while (0)

// ASCII and Windows-1252 letter case, as the original platform folds it.
char veStr_ToLower(char c);
char veStr_ToUpper(char c);
// Case-insensitive comparisons (Windows-1252 folding). Null counts as empty.
int veStr_ICompare(const char* a, const char* b);
int veStr_INCompare(const char* a, const char* b, size_t count);
// 1 when text begins with keyword, compared without regard to case over the
// keyword's length.
int veStr_IStartsWith(const char* text, const char* keyword);
// Cuts trailing blanks, tabs, CR and LF in place.
void veStr_TrimRight(char* text);
