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

// Counts entries added since a mark; the log keeps 30, so a mark taken
// when it is full still sees new entries as changed text.
struct ErrorMark {
    std::string newest = NewestError();
    int count = veError_GetCount();
    bool Added() const { return veError_GetCount() != count || NewestError() != newest; }
};
