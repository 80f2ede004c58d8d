#pragma once
// The error-log trail a test reads, for the tests of every area. The log has
// no clear and keeps only its 30 newest entries, so a trail starts with a
// marker entry and reads what came after it, newest first.
#include "Base/Error.h"

#include <string>
#include <vector>

namespace zvtest {

// Entry i from the newest (0 is the newest); empty past the oldest.
inline std::string ErrorEntry(int fromNewest)
{
    const char* text = nullptr;
    if (!veError_GetEntry(veError_GetCount() - 1 - fromNewest, nullptr, &text) || !text)
        return "";
    return text;
}

class ErrorTrail {
public:
    ErrorTrail() { Mark(); }

    // Starts the trail again from now.
    void Mark() { veError_Add(nullptr, 0, kMarker); }

    // The entries added since the marker, newest first. When more than the
    // log holds were added, all the log holds.
    std::vector<std::string> Since() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < kErrorLogCapacity; ++i) {
            const std::string e = ErrorEntry(i);
            if (e.empty() || e.find(kMarker) != std::string::npos)
                break;
            out.push_back(e);
        }
        return out;
    }
    bool Added() const { return !Since().empty(); }
    // The newest entry since the marker; empty when none.
    std::string Newest() const
    {
        const std::vector<std::string> since = Since();
        return since.empty() ? std::string() : since.front();
    }
    // Whether an entry since the marker holds the text.
    bool Has(const std::string& text) const
    {
        for (const std::string& e : Since())
            if (e.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Whether an entry since the marker names the module (the base name of
    // its source, "World" for "World\\World").
    bool Names(const std::string& module) const
    {
        const std::string prefix = " " + module + " ";
        for (const std::string& e : Since())
            if (e.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

private:
    static constexpr const char* kMarker = " <test trail mark>";
};

} // namespace zvtest
