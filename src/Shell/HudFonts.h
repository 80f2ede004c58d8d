#pragma once
// The fonts a level draws with: the console background, the small 8 x 16
// glyphs of variants 1-8, the large glyphs of fonts 1-31 in size 1 (16-pixel
// cells) and size 2 (32-pixel cells), and the two slider images, loaded by
// Hud_LoadFonts into the level's world and freed with the level.
//
// They are the HUD's own tables, beside the interface set of ShellFonts.h
// that the menus and the console keep across levels: a level's world and its
// bitmaps go away with the level, the interface set does not.
#include <cstdint>

struct veBitmap;

constexpr int kHudSmallVariants = 8;
constexpr int kHudSmallCodes = 128;      // codes 1-127
constexpr int kHudSmallWidth = 8;
constexpr int kHudSmallHeight = 16;
constexpr int kHudLargeFonts = 31;
constexpr int kHudLargeSizes = 2;
constexpr int kHudLargeCells = 70;
constexpr int kHudLargeCellsPerRow = 10;
constexpr int kHudLargeFirstCode = 32;

struct HudFontTables {
    veBitmap* consoleBackground;
    veBitmap* small[kHudSmallVariants + 1][kHudSmallCodes];
    veBitmap* large[kHudLargeSizes + 1][kHudLargeFonts + 1][kHudLargeCells];
    veBitmap* sliderTrack;
    veBitmap* sliderKnob;
};
extern HudFontTables HudFonts;

// The large-font cell of a character: letters in upper case, the Spanish
// marks and letters in cells 60-63, anything without a glyph the blank.
int HudFonts_LargeCell(uint8_t code);
// The top-left corner of a character's cell in the picture of a large font
// (size 1 or 2, font 1-31), as the loader cuts it; 0 outside the tables.
int HudFonts_GlyphOrigin(int size, int font, uint8_t code, int* x, int* y);
// The glyph of a large font's cell; null outside the tables or when not
// loaded.
veBitmap* HudFonts_Large(int size, int font, int cell);
