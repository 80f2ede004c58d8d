// Headless backend of the system services: no box is shown (the shared code
// prints its text on standard error and takes the first answer) and
// programs are recorded for the tests instead of started.
#include "Platform/PlatformBackend.h"
#include "Platform/PlatformInternal.h"

namespace {
int MessageBox(PlatWindowRec*, const char*, const char*, uint32_t)
{
    return 0;
}

int StartProgram(const std::vector<std::string>& args, int show)
{
    PlatSystem_Record(args, show);
    return 1;
}
} // namespace

const PlatSystemOps kPlatSystemHeadless = {MessageBox, StartProgram};
