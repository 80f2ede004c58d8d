#pragma once
// Interface texts in the two languages. Until the text tables land this
// only keeps the language the settings chose.
#include <cstdint>

// Fills the interface texts for language 1 (Spanish) or 2 (English).
void UiText_SetLanguage(uint8_t language);
