#include "Shell/MenuText.h"

namespace {
int gTextReady = 0;
} // namespace

int Text_Create(void)
{
    gTextReady = 1;
    return 1;
}

void Text_ClearFontMetrics(void)
{
    gTextReady = 0;
}

veBitmap* Image_Load(const char*, int, int)
{
    return nullptr;
}
