#include "Shell/Console.h"

void Console_Draw(float)
{
}

void Console_DrawText(int, int, const char*, ...)
{
}
