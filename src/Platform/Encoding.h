#pragma once
// Text inside the system is single-byte Windows-1252; it becomes UTF-8 only
// where it meets Linux (file names on disk, logs, the window caption, the
// terminal). These two are the only crossing points.
#include <cstddef>

// Converts zero-terminated Windows-1252 text to UTF-8 into out (size bytes,
// always terminated). Returns 0 when the result had to be cut.
int Plat_Cp1252ToUtf8(const char* in, char* out, size_t size);
// Converts UTF-8 to Windows-1252; characters with no Windows-1252 form
// become '?'. Returns 0 when the result had to be cut.
int Plat_Utf8ToCp1252(const char* in, char* out, size_t size);
