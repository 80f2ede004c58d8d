#pragma once
// The words of a procedure's parameter text, read in place (no copy, so no
// length limit): runs of the separator characters the procedure names part
// them. Numbers are read from a word's leading characters: integers as an
// optional sign and decimal digits, held to the 32-bit range (0 without
// digits); reals as the C library reads them, any value that is not finite
// giving 0, so that no later cast or sum meets an infinity.
#include <cstddef>
#include <cstdint>

struct ProcWords {
    const char* cursor;
    const char* separators;

    ProcWords(const char* text, const char* separatorSet);
    bool AtEnd() const { return *cursor == '\0'; }
    // The next word's start and length; false at the end of the text.
    bool Next(const char** word, size_t* length);
    bool NextInt(int32_t* out);
    bool NextReal(double* out);
    // How many words remain (the cursor does not move).
    size_t Remaining() const;
};

int32_t ProcText_Int(const char* word, size_t length);
double ProcText_Real(const char* word, size_t length);
// The word equals text without regard to case.
bool ProcText_Is(const char* word, size_t length, const char* text);
// The word begins with prefix without regard to case.
bool ProcText_StartsWith(const char* word, size_t length, const char* prefix);
// A switch word: T or t is on, F or f off, otherwise its integer.
int32_t ProcText_Switch(const char* word, size_t length);
