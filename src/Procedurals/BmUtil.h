#pragma once
// Bitmap utilities of the procedures and of the game's image loaders:
// smoothing of one-byte-per-pixel images, alpha from grey levels, clearing,
// and loading a bitmap file alone or with a separate alpha file. They hold
// no state between calls; failures add their entry to the engine error log
// under "vebmutil" where the system has a text for them. One thread.
#include <cstdint>

struct veBitmap;
struct veBitmapInfo;
struct veVFile;

// One smoothing pass over info's width x height pixels (rows stride bytes
// apart; the format must have one byte per pixel). Kind 1 averages the four
// side neighbours, any other kind the eight surrounding pixels; with wrap
// the image is a torus, without it the edges use fewer neighbours and the
// first and last pixel of a row take the bytes before and after it in
// memory. src and dst may be the same memory, or src one row below dst with
// info one row lower (the pass then reads what it has written). The caller
// ensures both hold height rows of stride bytes (src: one more row in the
// second use). Images narrower or lower than 2 pixels are copied unchanged.
// 0 for a format of another pixel size.
int veBmUtil_Smooth(int kind, const veBitmapInfo* info, const uint8_t* src, uint8_t* dst, int wrap);
// Alpha equal to the brightness: in the palette's entries for a palette
// bitmap, else as an "8bit gray" alpha bitmap attached to it.
int veBmUtil_AlphaFromGrey(veBitmap* bitmap);
// Level 0 filled with the pixel of red, green, blue and alpha all 0, mip
// levels rebuilt from it.
int veBmUtil_Clear(veBitmap* bitmap);
// A new bitmap (one reference, the caller's) from a file of fs, or of the
// disk from the current folder when fs is null; null when it cannot be
// opened or read, and for a name that leaves the program's folder (see
// Level_FileNameInside).
veBitmap* veBmUtil_LoadBitmap(const char* name, veVFile* fs);
// The colour file with the alpha file attached as its alpha bitmap,
// preferred driver format "4444 ARGB". Null, with nothing left behind, when
// either file is missing or unreadable or their sizes differ.
veBitmap* veBmUtil_LoadWithAlpha(const char* name, veVFile* fs, const char* alphaName);
