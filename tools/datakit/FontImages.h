#pragma once
// The bitmap-font images of the menus and the console, drawn from the
// engine's own 8 x 14 glyph cells: 8-bit palette BMPs whose index 255 is the
// transparent background.
//
// - Small fonts ("bmp\fuentes\3\fuente_%02d.bmp", variants 1-8): 1024 x 16,
//   the glyph of code c at x = 8 * c - 1; codes 28-31 hold ç, Ç, ñ and Ñ.
// - Large fonts ("bmp\fuentes\<size>\fuente_%02d.bmp"): 70 square cells ten
//   to a row; cell n is code n + 32 up to "Z", then Ñ, Ç, ¿ and ¡ in cells
//   60-63; the other cells are blank.
#include "datakit/BitmapFiles.h"

namespace datakit {

constexpr uint8_t kFontKeyIndex = 255;
constexpr uint8_t kFontInkIndex = 1;
constexpr uint8_t kFontShadowIndex = 2;

// The ink colour (0x00RRGGBB) of each small-font variant and menu font.
uint32_t Font_SmallColour(int variant);
uint32_t Font_LargeColour(int font);

Bytes Font_SmallImage(int variant);
// size 1: 16-pixel cells; size 2: 32-pixel cells.
Bytes Font_LargeImage(int size, int font);
// The large-font cell that holds a code; -1 for none.
int Font_LargeCellOf(uint8_t code);
// An 8-bit image all of the transparent index, to draw into.
RawImage Font_KeyedImage(int width, int height);

} // namespace datakit
