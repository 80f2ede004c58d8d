#pragma once
// The wireframe rasteriser: draws triangle fans as their edge lines into a
// display surface, under the render states of a solid renderer (texture
// times vertex colour, blending, 16-bit depth test and write, vertex fog).
//
// Each distinct edge of a fan is drawn once: the outline and the inner
// diagonals from vertex 0. Pixel centres lie on integer coordinates; a line
// covers its first pixel and not its last, so a closed outline touches each
// vertex pixel once. Lines are clipped to the target before stepping, so the
// cost is bounded by the visible length whatever the coordinates.
#include <cstdint>

#include "Platform/Display.h"

enum PlatBlend : int {
    PlatBlend_Zero = 0,
    PlatBlend_One = 1,
    PlatBlend_SrcAlpha = 2,
    PlatBlend_InvSrcAlpha = 3,
    PlatBlend_DestColour = 4,
};

// How stage 0 combines its texture with the vertex colour.
enum PlatTexOp : int {
    PlatTexOp_Diffuse = 0,  // no texture: the vertex colour
    PlatTexOp_Modulate = 1, // texture x vertex colour, colour and alpha
};

struct PlatRasterState {
    PlatSurface target;   // 565 or XRGB8888
    PlatSurface depth;    // Depth16 of the target's size, or null
    PlatSurface texture;  // 565, 555, 1555, 4444 or XRGB8888; null: no texture
    int texOp;
    int clamp;            // 1: clamp texture coordinates, 0: repeat
    int blendEnable;
    int srcBlend, dstBlend;
    int depthTest;        // less-or-equal
    int depthWrite;
    int fogEnable;
    uint32_t fogColour;   // 0x00RRGGBB
    int colourKeyEnable;  // texels equal to colourKey are not drawn
    uint32_t colourKey;   // raw texel value
};

struct PlatRasterVertex {
    float x, y;      // pixels
    float z;         // depth 0..1
    float rhw;       // 1 / camera depth, for perspective-correct texturing
    uint32_t diffuse;  // 0xAARRGGBB
    uint32_t specular; // alpha byte: fog factor, 255 = no fog
    float u, v;
};

// Draws the edges of a fan of count >= 3 vertices (2 draws one line).
// Returns PLAT_DISPLAY_OK, PLAT_DISPLAY_LOST when a surface is lost, or
// PLAT_DISPLAY_INVALID for unusable surfaces. Non-finite coordinates draw
// nothing.
int Plat_RasterDrawFan(const PlatRasterState* state, const PlatRasterVertex* verts, int count);

// The same drawing with every state decided at every pixel: several times
// slower, pixel for pixel the result of Plat_RasterDrawFan. Kept as the
// reference the specialised loops are checked against, in tests and benches.
int Plat_RasterDrawFanPerPixel(const PlatRasterState* state, const PlatRasterVertex* verts, int count);

// Whether Plat_RasterDrawFan may take its eight-pixel loops on a CPU with
// AVX2 (the default) or keeps to the four-pixel ones every x86-64 CPU runs;
// the pixels are the same either way. For tests and benchmarks that check or
// measure both. Returns the previous setting.
int Plat_RasterSetWideLoops(int enable);

// Fills the depth surface with a value (0xFFFF: farthest).
int Plat_RasterClearDepth(PlatSurface depth, uint16_t value);
