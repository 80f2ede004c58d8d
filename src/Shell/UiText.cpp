#include "Shell/UiText.h"

#include "Shell/Shell.h"

void UiText_SetLanguage(uint8_t language)
{
    if (language == 1 || language == 2)
        InterfaceLanguage = language;
}
