#pragma once
// The interface texts: one table of numbered slots that every menu, message
// and console answer takes its text from, filled for the interface language.
// Texts with printf placeholders are used as formats by their users, so a
// slot is never filled from outside input. Slot texts may begin with a
// control byte (2 or 4) that selects a font variant of the console text.
#include <cstddef>

constexpr int kUiTextSlots = 126;
constexpr size_t kUiTextSize = 128;
constexpr size_t kUiFileSuffixSize = 8;

extern char UiTexts[kUiTextSlots][kUiTextSize];
// "" in Spanish, "_eng" in English: added to the names of images that have
// an English variant.
extern char UiFileSuffix[kUiFileSuffixSize];

// Fills the slots for InterfaceLanguage: 1 Spanish, 2 English; any other
// value changes nothing. Runs at every pass of the restart loop, after the
// language setting was read and before the player menu is built.
void UiText_SetLanguage(void);

// The text of a slot; "" for a slot outside the table.
const char* UiText_Get(int slot);
// The Spanish or the English one of two texts, by InterfaceLanguage, for the
// texts that have no slot of their own.
const char* UiText_Pick(const char* spanish, const char* english);
