#pragma once
// The menu text system and the image loader.
//
// The menu text system draws one line with a bitmap font: menu fonts 0, 1
// and 2 are large fonts 27, 28 and 29 in size 1 (ShellFonts.h). Font 2 is
// measured but never drawn. Codes below 32, at or past 128, and those past
// the glyph table after lower-case letters become capitals, draw blanks.
//
// The image loader reads any image type FreeImage knows through the
// program's file system into an engine bitmap, top row first.
#include <cstddef>

struct veBitmap;

constexpr int kTextFontCount = 3;

struct TextFontMetrics {
    int glyphWidth;
    int glyphHeight;
    int advance;    // from one character to the next
    int lineHeight;
};

// Makes the text system ready with ShellEngine and sets the font metrics.
// Returns 1, or 0 without an engine.
int Text_Create(void);
// Draws text with its vertical centre at y: alignment 0 centred on x, 2
// ending at x, anything else starting at x. Returns 1, or 0 when the system
// is not ready, the text is null or empty, the font is not 0-2 or a glyph
// draw fails (with an error-log entry). Glyphs not loaded draw nothing.
int Text_Draw(const char* text, int font, int x, int y, int alignment);
// The font's advance and line height; -1 while the metrics are cleared or
// for a font outside 0-2.
int Text_FontWidth(int font);
int Text_FontHeight(int font);
// Clears the font metrics and marks the system not ready (restart teardown
// and final release).
void Text_ClearFontMetrics(void);

// Loads path (a system path; the name may lack an extension, and then
// ".BMP", ".JPG", ... are tried in turn and the one found is written back
// into path, so size must leave room for five more characters) and, when
// width and height are both non-zero, rescales it to that size. 32-bit
// images come back as "32 bit BGRA", all others as "24bit BGR" (16-bit
// greyscale and 16-bit-a-sample colour included). Null when nothing readable
// is found, and for an image kept at its own size past 16 megapixels; an
// image to be scaled may be of any size whose decoding fits in memory (a
// JPEG is decoded at a reduced scale first). A bitmap that cannot be made or
// filled is a critical error.
veBitmap* Image_Load(char* path, size_t size, int width, int height);
