#pragma once
// Colour services of the palette format: the closest entry of a palette for
// an RGB colour, asked once per pixel, and a 256-colour palette made for
// pixels that have none.
#include "Bitmap/Bitmap.h"

#include <cstdint>

// A closest-entry map over 256 entries given as "24bit RGB" triples. It does
// not copy them: the caller keeps the 768 bytes alive while the map lives.
// Answers are cached in a bit tree, so repeated colours cost eight steps.
// Each map owns its nodes; any number of maps may live at once.
struct vePaletteMap;

vePaletteMap* vePalette_CreateMap(const uint8_t* entriesRgb);
// The index (0-255) of the entry closest to (r, g, b), channels 0-255.
int vePalette_MapColor(vePaletteMap* map, int r, int g, int b);
int vePalette_CacheLookup(vePaletteMap* map, int r, int g, int b);
void vePalette_FreeMap(vePaletteMap* map);

// The octree quantiser: a new 256-entry "24bit RGB" palette for the
// description's width x height pixels (rows stride apart), one reference.
// The description must be of a format of more than one byte a pixel.
vePalette* vePalette_CreateFromBitmap(const veBitmapInfo* info, const void* pixels);

// "8bit pal": the description's palette with one more reference; "8bit
// gray": a grey ramp; otherwise the quantiser. The caller owns the result.
vePalette* vePalette_ForPixels(const veBitmapInfo* info, const void* pixels);
// Level 0 read as "24bit RGB" without key and given to vePalette_ForPixels.
vePalette* vePalette_ForBitmap(veBitmap* bitmap);

// YUV space of the quantiser, integer arithmetic on 8-bit channels.
void veQuantize_RgbToYuv(int r, int g, int b, int* y, int* u, int* v);
void veQuantize_YuvToRgb(int y, int u, int v, int* r, int* g, int* b);
