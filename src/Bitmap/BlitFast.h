#pragma once
// Inline loops for the format pairs that veBlit_Data meets most often. The
// general loops call the pixel-format table twice per pixel through function
// pointers; these know both layouts at compile time, so a pixel costs a few
// shifts and masks. They give exactly the values of the general loops, keys
// included; the caller keeps everything around the loop (palettes, separate
// alpha, argument checks) and falls back to its own loop whenever a function
// here declines.
//
// Private to the bitmap module, its tests and its benchmarks.
#include "Bitmap/PixelFormat.h"

#include <cstddef>
#include <cstdint>

// One side of a blit as the loops need it.
struct veBlitFastSide {
    vePixelFormat format;
    size_t rowStep; // bytes between rows
    int keyed;
    uint32_t key;
};

// Non-palette source into non-palette destination, the rule of the general
// conversion: a source key pixel becomes the destination key (or compose(0,
// 0, 0, 0) when the destination has none); alpha at or below alphaKeyAtOrBelow
// becomes the destination key (pass -1 when that rule does not apply); any
// other pixel equal to the destination key has its lowest bit flipped.
// Returns false, having written nothing, when the pair has no loop here.
// Source and destination may be the same memory when both formats have the
// same pixel size.
bool veBlitFast_Convert(const veBlitFastSide& s, const uint8_t* src, const veBlitFastSide& d, uint8_t* dst, int width,
                        int height, int alphaKeyAtOrBelow);

// Indices through a finished 256-entry table of stored values (keys already
// applied) into 2- or 4-byte pixels. Returns false for any other pixel size.
bool veBlitFast_Lookup(const uint32_t* table, uint32_t dstBpp, const uint8_t* src, size_t srcStep, uint8_t* dst,
                       size_t dstStep, int width, int height);

// The loops veBlitFast_Lookup picks from for a destination pixel size (2 or
// 4; 0 loops for others). The first lookup of a size times those this CPU
// supports and keeps the fastest; tests and benchmarks force each in turn.
int veBlitFast_LookupLoopCount(uint32_t dstBpp);
// The loop's name, or null when this CPU cannot run it (or no such loop).
const char* veBlitFast_LookupLoopName(uint32_t dstBpp, int loop);
// Makes every lookup of that size use the loop (-1: the measured choice
// again); 0 when the loop does not exist or this CPU cannot run it.
int veBlitFast_ForceLookupLoop(uint32_t dstBpp, int loop);

// Off makes veBlitFast_Convert and veBlitFast_Lookup decline, so that tests can run the general
// loops on the same pixels. On by default; module-wide like the rest of the
// blit state.
void veBlitFast_SetEnabled(int on);
int veBlitFast_IsEnabled();
