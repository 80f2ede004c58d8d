#pragma once
// Shared between the display backends and the rasteriser; nothing outside
// src/Platform includes this header.
#include <cstdint>

#include "Platform/Display.h"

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
    PlatSurfaceRec* next;
};

// The SDL half of the display (DisplaySdl.cpp). Every hook is a no-op that
// returns 0 when SDL video is not running.
int PlatDisplaySdl_AdapterCount(void);
int PlatDisplaySdl_AdapterName(int adapter, char* out, int size);
// Distinct sizes of an adapter's modes; returns how many were stored.
int PlatDisplaySdl_ModeSizes(int adapter, int* widths, int* heights, int capacity);
int PlatDisplaySdl_DesktopMode(int adapter, PlatDisplayMode* out);
// Prepares presenting into the window (full screen: desktop-sized window).
int PlatDisplaySdl_Open(void* nativeWindow, PlatWindow window, int width, int height, int bits, int fullscreen);
void PlatDisplaySdl_Close(PlatWindow window, int wasFullscreen);
// Uploads the back buffer and renders it, aspect kept.
int PlatDisplaySdl_Present(const PlatSurfaceRec* backBuffer);
// Draws the last presented frame again, unshown, and reads the whole output
// as 0xRRGGBB; 0 when nothing was presented or pixels is too small.
int PlatDisplaySdl_ReadFront(uint32_t* pixels, int capacity, int* width, int* height);
