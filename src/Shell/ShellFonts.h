#pragma once
// The pre-cut bitmaps the console and the menus draw with: the console
// background, the small 8 x 16 glyphs of font variants 1-8, the large glyphs
// of fonts 1-31 (16-pixel cells in size 1, 32-pixel cells in size 2) and the
// two slider images. Screen bitmaps are drawn as textures, which only a
// world's bitmaps get (the engine's own list holds 2D surfaces), so every
// bitmap is registered with a world: the render driver has a texture for it
// from the next frame on.
//
// Glyph images are 8-bit palette BMPs whose index 255 is transparent:
// - "bmp\fuentes\3\fuente_%02d.bmp", variant 1-8: the glyph of code c
//   (1-127) is the 8 x 16 block at x = 8 * c - 1, y = 0;
// - "bmp\fuentes\<size>\fuente_%02d.bmp", font 1-31: 70 square cells, ten
//   to a row; cell n holds code n + 32 for codes 32-91, cell 60 "Ñ",
//   61 "Ç", 62 "¿", 63 "¡", the others are fillers.
//
// The interface set is loaded at every pass of the restart loop, before any
// level exists, into a world of its own (the empty box, registered with the
// engine and drawn by no one), so that the menus and the console can be
// shown at once; a missing file only adds an error-log entry and leaves its
// entries empty, and an empty entry draws nothing.
struct veBitmap;
struct veEngine;
struct veWorld;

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
    veWorld* world;       // the world every loaded bitmap is registered with
    veEngine* engine;     // the engine of the shell's own world, when it is one
};
extern ShellFontTables ShellFonts;

// Frees what was loaded before, makes the shell's own world for the engine
// and loads the interface set into it. Returns 1 when everything was found,
// 0 when something is missing (each miss adds an error-log entry) or there
// is no world.
int ShellFonts_LoadInterface(veEngine* engine);
// The same into a world the caller keeps (a level's).
int ShellFonts_LoadInto(veWorld* world);
// Loads one large font into the current world; 1 or 0 (with an error-log
// entry).
int ShellFonts_LoadLargeFont(int size, int font);
// Takes every bitmap out of its world and destroys it, and frees the shell's
// own world. Needs the world (and its engine) to be alive.
void ShellFonts_Free(void);

// The glyphs, null when the entry is outside the tables or not loaded.
veBitmap* ShellFonts_Small(int variant, int code);
veBitmap* ShellFonts_Large(int size, int font, int cell);
