// TGA files: any input either loads or is refused with an error entry.
// Inputs that another reader would take are left to that reader's target.
#include "FuzzBitmap.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if ((size >= 4 && std::memcmp(data, "VeBm", 4) == 0) || (size >= 2 && std::memcmp(data, "BM", 2) == 0))
        return 0;
    return fuzzbitmap::RunWithTag(data, size, "", 0);
}
