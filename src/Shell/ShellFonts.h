#pragma once
// The pre-cut bitmaps the console and the menus draw with: the console
// background, the small 8 x 16 glyphs of font variants 1-8, the large glyphs
// of fonts 1-31 (16-pixel cells in size 1, 32-pixel cells in size 2) and the
// two slider images. Every bitmap is registered with the engine, so the
// render driver has a texture for it from the next frame on.
//
// Glyph images are 8-bit palette BMPs whose index 255 is transparent:
// - "bmp\fuentes\3\fuente_%02d.bmp", variant 1-8: the glyph of code c
//   (1-127) is the 8 x 16 block at x = 8 * c - 1, y = 0;
// - "bmp\fuentes\<size>\fuente_%02d.bmp", font 1-31: 70 square cells, ten
//   to a row; cell n holds code n + 32 for codes 32-91, cell 60 "Ñ",
//   61 "Ç", 62 "¿", 63 "¡", the others are fillers.
//
// The interface set is loaded at every pass of the restart loop, before any
// level exists, so that the menus and the console can be shown at once; a
// missing file only adds an error-log entry and leaves its entries empty,
// and an empty entry draws nothing.
struct veBitmap;
struct veEngine;

constexpr int kSmallFontVariants = 8;
constexpr int kSmallFontCodes = 128;     // codes 1-127; 0 is never drawn
constexpr int kSmallGlyphWidth = 8;
constexpr int kSmallGlyphHeight = 16;
constexpr int kLargeFontCount = 31;
constexpr int kLargeFontSizes = 2;
constexpr int kLargeFontCells = 70;
constexpr int kLargeFontCellsPerRow = 10;
constexpr int kLargeFontFirstCode = 32;
// The menu texts draw with large fonts 27-29 in size 1.
constexpr int kMenuFirstLargeFont = 27;
constexpr int kMenuFontCount = 3;

struct ShellFontTables {
    veBitmap* consoleBackground;
    veBitmap* small[kSmallFontVariants + 1][kSmallFontCodes];
    veBitmap* large[kLargeFontSizes + 1][kLargeFontCount + 1][kLargeFontCells];
    veBitmap* sliderTrack;
    veBitmap* sliderKnob;
    veEngine* engine; // the engine every loaded bitmap is registered with
};
extern ShellFontTables ShellFonts;

// Loads the console background, the small fonts, large fonts 27-29 in size 1
// and the slider images, after freeing what an earlier pass loaded. Returns
// 1 when everything was found, 0 when something is missing (each miss adds
// an error-log entry) or there is no engine.
int ShellFonts_LoadInterface(veEngine* engine);
// Loads one large font; 1 or 0 (with an error-log entry).
int ShellFonts_LoadLargeFont(veEngine* engine, int size, int font);
// Takes every bitmap out of the engine and destroys it. Needs the engine
// that loaded them to be alive.
void ShellFonts_Free(void);

// The glyphs, null when the entry is outside the tables or not loaded.
veBitmap* ShellFonts_Small(int variant, int code);
veBitmap* ShellFonts_Large(int size, int font, int cell);
