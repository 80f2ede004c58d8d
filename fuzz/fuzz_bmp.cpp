// BMP files: any input either loads or is refused with an error entry; the
// tag is put in front of inputs that lack it.
#include "FuzzBitmap.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzbitmap::RunWithTag(data, size, "BM", 2);
}
