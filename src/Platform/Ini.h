#pragma once
// Ini files with the private-profile semantics of the original platform:
// sections and keys compared without regard to case, blanks around keys and
// values trimmed, the default on any miss, values cut to the caller's buffer,
// writes that update a key in place or append it (and its section).
// File names are in the system's form (".\\zorvane3d.ini") and go through the
// platform's path mapping. The text is Windows-1252; lines end in CRLF or LF.
// A file is read once and served from memory while a stat of it (identity,
// size, times) says it is unchanged, so a file changed by another writer is
// seen at once; a write through Plat_IniWriteString forgets the copy.
#include <cstddef>
#include <cstdint>

// Returns the number of bytes stored, not counting the terminator: the value
// with one pair of matching surrounding quotes ("..." or '...') removed, or
// the default (blanks trimmed, null meaning "") on any miss, cut to size - 1
// bytes. A null key lists the section's key names, a null section the
// section names: each name terminated, the list ended by one more terminator;
// a cut list ends in two terminators and returns size - 2.
int Plat_IniGetString(const char* section, const char* key, const char* defaultValue,
                      char* out, size_t size, const char* fileName);
// Leading decimal digits of the value (with sign), else the default.
int Plat_IniGetInt(const char* section, const char* key, int defaultValue, const char* fileName);
// Sets key=value, keeping every other byte of the file; a null value removes
// the key and a null key the whole section. The value is written from its
// first non-blank character up to any line break. Returns 0 for a section
// name holding "]" or a key holding "=" or starting with "[" (they could not
// be read back), or when the file cannot be replaced; else 1.
int Plat_IniWriteString(const char* section, const char* key, const char* value, const char* fileName);

// The same reader and editor over text in memory (tests, fuzzing).
int Plat_IniTextGetString(const char* data, size_t length, const char* section, const char* key,
                          const char* defaultValue, char* out, size_t size);
// Returns the length of the edited text and stores it in out when size is
// at least that length (unterminated); -1 when the write would be refused.
int64_t Plat_IniTextWrite(const char* data, size_t length, const char* section, const char* key, const char* value,
                          char* out, size_t size);
