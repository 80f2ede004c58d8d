#include "Dungeon/Mazmorra.h"

namespace {
int gRuns;
} // namespace

void Mazmorra_Generate(int)
{
    ++gRuns;
}

int Mazmorra_RunCount(void)
{
    return gRuns;
}
