#pragma once
// The engine's own 8 x 14 debug font: one-bit glyph cells for the
// Windows-1252 codes 0-255 (0-31 blank), rendered at build time by
// tools/fontgen. Row y of glyph c is veEngineFont_Glyphs[c][y], bit 7 the
// leftmost column.
//
// The font bitmap lays the glyphs out in a grid of kEngineFontColumns cells a
// row, which keeps the texture narrow enough for any driver's 2D surfaces.
#include <cstdint>

constexpr int kEngineFontCellWidth = 8;
constexpr int kEngineFontCellHeight = 14;
constexpr int kEngineFontGlyphCount = 256;
constexpr int kEngineFontColumns = 16;
constexpr int kEngineFontRows = kEngineFontGlyphCount / kEngineFontColumns;
constexpr int kEngineFontBitmapWidth = kEngineFontColumns * kEngineFontCellWidth;   // 128
constexpr int kEngineFontBitmapHeight = kEngineFontRows * kEngineFontCellHeight;    // 224
// Lowest code the font draws; lower codes are control bytes.
constexpr int kEngineFontFirstCode = 32;

extern const uint8_t veEngineFont_Glyphs[kEngineFontGlyphCount][kEngineFontCellHeight];
