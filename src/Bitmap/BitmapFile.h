#pragma once
// Image files of the engine: its own "VeBm" format (read and written), and
// Windows BMP and Truevision TGA (read). veBitmap_CreateFromFile and
// veBitmap_CreateFromFileName (Bitmap.h) recognise the kind by the first
// bytes; the functions here are the same readers over a block of memory, the
// TGA probe and the "VeBm" writer.
//
// Every reader checks each size, count and offset it takes from the file
// against the bytes that remain before it allocates; a bad file adds its
// error-log entries and gives null.
#include "Bitmap/Bitmap.h"

#include <cstddef>
#include <cstdint>

struct veVFile;

// Reads one image of any of the three kinds from the start of the block.
// consumed (may be null) gets the bytes the image took.
veBitmap* veBitmap_CreateFromMemory(const void* data, size_t size, size_t* consumed);

// Whether the open file, from its current position, holds a TGA image: the
// version 2 footer at the end of the file, or a header whose colour map type,
// image type and pixel depth are those the reader takes. The position is
// back where it was afterwards.
int veBitmap_IsTgaFile(veVFile* file);

// Writes the bitmap as a "VeBm" image at the file's position: every level of
// firstLevel..lastLevel that has memory, rows `width` pixels long; the colour
// key, the palette and the separate alpha bitmap (as a nested "VeBm" image)
// when present. Changes held only by the driver texture are copied back
// first. Refused for lock records, write-locked bitmaps and "wavelet".
int veBitmap_WriteFile(veBitmap* bitmap, veVFile* file);
