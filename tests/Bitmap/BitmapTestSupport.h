#pragma once
// Helpers shared by the bitmap core tests.
#include "Base/Error.h"

#include <string>

// The newest error-log entry, or "" when the log is empty.
inline std::string NewestError()
{
    const char* text = nullptr;
    int32_t code = 0;
    if (!veError_GetEntry(veError_GetCount() - 1, &code, &text) || !text)
        return "";
    return text;
}

// Puts a marker entry into the log; Added() tells whether anything came after
// it (the log keeps only 30 entries, so counting them would not do).
struct ErrorMark {
    ErrorMark() { veError_Add("prueba\\marca", 0, nullptr); }
    bool Added() const { return NewestError() != " marca 0"; }
};
