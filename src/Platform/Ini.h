#pragma once
// Ini files with the private-profile semantics of the original platform:
// sections and keys compared without regard to case, blanks around keys and
// values trimmed, the default on any miss, values cut to the caller's buffer,
// writes that update a key in place or append it (and its section).
// File names are in the system's form (".\\zorvane3d.ini") and go through the
// platform's path mapping.
#include <cstddef>

// Returns the number of bytes stored, not counting the terminator.
int Plat_IniGetString(const char* section, const char* key, const char* defaultValue,
                      char* out, size_t size, const char* fileName);
// Leading decimal digits of the value (with sign), else the default.
int Plat_IniGetInt(const char* section, const char* key, int defaultValue, const char* fileName);
// Returns 1 or 0.
int Plat_IniWriteString(const char* section, const char* key, const char* value, const char* fileName);
