#pragma once
// Shared between the display backends and the rasteriser; nothing outside
// src/Platform includes this header.
#include <cstdint>

#include "Platform/Display.h"

// Bytes allocated past the last row of every surface, zeroed, which no
// pixel uses: the rasteriser reads 16-bit pixels four bytes at a time, and
// the last pixel's read reaches two bytes past it.
constexpr int kPlatSurfaceSlack = 4;

struct PlatSurfaceRec {
    PlatDisplay display;
    int width, height, pitch;
    int bytesPerPixel;
    PlatPixelKind kind;
    uint32_t flags;
    int locked;
    int lost;
    int64_t bytes;     // charged against the video budget when PLAT_SURFACE_VIDEO
    uint8_t* pixels;
    // The display's list of live surfaces, linked both ways so that a
    // surface leaves it at once: a level or the head-up display frees
    // thousands of them in a row.
    PlatSurfaceRec* next;
    PlatSurfaceRec* prev;
};

// Common sizes offered where a display lists none of its own (headless,
// and up to the desktop's size where full screen scales the mode).
constexpr int kPlatCommonModes[][2] = {
    {640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1600, 900}, {1920, 1080},
};
constexpr int kPlatCommonModeCount = int(sizeof kPlatCommonModes / sizeof kPlatCommonModes[0]);

// The display settings of Plat_DisplayConfigureHeadless (DisplayHeadless.cpp):
// the client size of a display opened without a window, and the video-memory
// budget, which every backend keeps.
void PlatHeadless_WindowSize(int* width, int* height);
int64_t PlatHeadless_VideoMemory(void);
