/*
 * Splits a text into words in place and reads single words as numbers, switches or matches.
 * Between calls a ProcWords cursor stands on a word's first character or on the terminator,
 * because the constructor and Next both skip separators; AtEnd relies on this. NextInt and
 * NextReal take a word from Next and pass its start and length on, since a word is not terminated.
 * The reader keeps only pointers, so the text and separator set must outlive it.
 */
#include "Procedurals/ProcText.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Base/Text.h"

namespace {

constexpr size_t kNumberSize = 64;

bool IsSeparator(const char* set, char c)
{
    // strchr also finds the set's own terminator, so without the first test the end of the text
    // would count as a separator and the skipping loops would run past it.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

} // namespace

ProcWords::ProcWords(const char* text, const char* separatorSet) : cursor(text ? text : ""), separators(separatorSet)
{
    while (IsSeparator(separators, *cursor))
        ++cursor;
}

bool ProcWords::Next(const char** word, size_t* length)
{
    if (AtEnd())
        return false;
    const char* start = cursor;
    while (*cursor && !IsSeparator(separators, *cursor))
        ++cursor;
    *word = start;
    *length = static_cast<size_t>(cursor - start);
    while (IsSeparator(separators, *cursor))
        ++cursor;
    return true;
}

bool ProcWords::NextInt(int32_t* out)
{
    const char* w;
    size_t n;
    if (!Next(&w, &n))
        return false;
    *out = ProcText_Int(w, n);
    return true;
}

bool ProcWords::NextReal(double* out)
{
    const char* w;
    size_t n;
    if (!Next(&w, &n))
        return false;
    *out = ProcText_Real(w, n);
    return true;
}

size_t ProcWords::Remaining() const
{
    ProcWords copy = *this;
    size_t count = 0;
    const char* w;
    size_t n;
    while (copy.Next(&w, &n))
        ++count;
    return count;
}

int32_t ProcText_Int(const char* word, size_t length)
{
    size_t i = 0;
    while (i < length && (word[i] == ' ' || word[i] == '\t' || word[i] == '\n' || word[i] == '\r'))
        ++i;
    const bool negative = i < length && word[i] == '-';
    if (i < length && (word[i] == '-' || word[i] == '+'))
        ++i;
    long long v = 0;
    // Once v exceeds INT_MAX further digits are passed over, so v stays below 21474836480 and
    // cannot overflow before the clamps below.
    for (; i < length && word[i] >= '0' && word[i] <= '9'; ++i)
        if (v <= INT_MAX)
            v = v * 10 + (word[i] - '0');
    if (negative)
        v = -v;
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    return static_cast<int32_t>(v);
}

double ProcText_Real(const char* word, size_t length)
{
    char buffer[kNumberSize];
    veStr_CopyN(buffer, sizeof buffer, word, length);
    const double v = std::strtod(buffer, nullptr);
    return std::isfinite(v) ? v : 0.0;
}

bool ProcText_Is(const char* word, size_t length, const char* text)
{
    // Equal lengths are required first; otherwise "lists" would match "list".
    return std::strlen(text) == length && veStr_INCompare(word, text, length) == 0;
}

bool ProcText_StartsWith(const char* word, size_t length, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return length >= n && veStr_INCompare(word, prefix, n) == 0;
}

int32_t ProcText_Switch(const char* word, size_t length)
{
    if (length > 0 && (word[0] == 'T' || word[0] == 't'))
        return 1;
    if (length > 0 && (word[0] == 'F' || word[0] == 'f'))
        return 0;
    return ProcText_Int(word, length);
}
