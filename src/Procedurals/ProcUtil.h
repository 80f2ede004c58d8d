#pragma once
// Palettes of "8bit pal" procedure bitmaps from palette texts, the leading
// part of a procedure's parameter text:
//   "list, N, r,g,b,a, ..."            N colour keys joined by straight lines
//   "pow, r,g,b,a [, er,eg,eb,ea]"     maximum x (i/256)^exponent, 0.5 by default
//   "trig, 4 amplitudes, 4 frequencies, 4 phases"   cosine waves
// Words are separated by runs of space, comma, tab, line ends and the
// control codes 28 and 3; the kind is compared on its first four letters
// without regard to case. Failures add their entry to the engine error log
// under "procutil". One thread.
#include <cstdint>

#include "Bitmap/PixelFormat.h"

struct veBitmap;
struct vePalette;

// The default palette text: black and transparent, dark orange, light orange.
extern const char* const kProcDefaultPalette;

// Gives the bitmap a new 256-entry "32 bit ARGB" palette filled from *text
// (the default text when text is null) and moves *text to the first word
// after the palette's last number, or to the end of the text. 1 on success;
// 0 for missing numbers ("Parámetros insuficientes"), a "list" count of 1
// or below 0, or a palette that cannot be made, given or locked. A kind
// word of none of the three is logged and succeeds with the palette
// unfilled and *text left at that word. The text has no length limit.
int ProcUtil_SetPalette(veBitmap* bitmap, const char** text);

// A palette ProcUtil_LockNewPalette locked: count entries (at least 256) of
// format at entries. The caller fills them and unlocks palette.
struct ProcLockedPalette {
    vePalette* palette = nullptr;
    uint8_t* entries = nullptr;
    vePixelFormat format = vePixelFormat_Invalid;
    int count = 0;
};
// Gives the bitmap a new 256-entry "32 bit ARGB" palette and locks the one
// it then has (the driver-side palette while the bitmap is attached, else
// its own): 1 with it in *locked. 0 when the palette cannot be made, given
// or locked, or is shorter, none left locked.
int ProcUtil_LockNewPalette(veBitmap* bitmap, ProcLockedPalette* locked);
