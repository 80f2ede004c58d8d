#pragma once
// The channel layouts of the colour formats, private to the bitmap module.
// Kept as compile-time data so that the per-format operations and the
// specialised blit loops fold decompose and compose into constants: they run
// once per pixel in every blit. vePixelFormats is built from these rows.
#include "Bitmap/PixelFormat.h"

#include <cstdint>

namespace vePixelLayout {

struct Layout {
    uint32_t mask[4];
    int32_t shift[4];
    uint32_t fill[4];
    uint32_t bytes;
};

inline constexpr Layout kLayouts[kPixelFormatCount] = {
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
    {{0x3f, 0x7f, 0x3f, 0}, {-2, -1, -2, 0}, {3, 0, 3, 255}, 1},
    {{0x7c00, 0x3e0, 0x1f, 0}, {7, 2, -3, 0}, {4, 4, 4, 255}, 2},
    {{0x1f, 0x3e0, 0x7c00, 0}, {-3, 2, 7, 0}, {4, 4, 4, 255}, 2},
    {{0xf800, 0x7e0, 0x1f, 0}, {8, 3, -3, 0}, {4, 2, 4, 255}, 2},
    {{0x1f, 0x7e0, 0xf800, 0}, {-3, 3, 8, 0}, {4, 2, 4, 255}, 2},
    {{0xf00, 0xf0, 0xf, 0xf000}, {4, 0, -4, 8}, {8, 8, 8, 8}, 2},
    {{0x7c00, 0x3e0, 0x1f, 0x8000}, {7, 2, -3, 8}, {4, 4, 4, 64}, 2},
    {{0xff0000, 0xff00, 0xff, 0}, {16, 8, 0, 0}, {0, 0, 0, 255}, 3},
    {{0xff, 0xff00, 0xff0000, 0}, {0, 8, 16, 0}, {0, 0, 0, 255}, 3},
    {{0xff0000, 0xff00, 0xff, 0}, {16, 8, 0, 0}, {0, 0, 0, 255}, 3},
    {{0xff000000, 0xff0000, 0xff00, 0}, {24, 16, 8, 0}, {0, 0, 0, 255}, 4},
    {{0xff0000, 0xff00, 0xff, 0}, {16, 8, 0, 0}, {0, 0, 0, 255}, 4},
    {{0xff00, 0xff0000, 0xff000000, 0}, {8, 16, 24, 0}, {0, 0, 0, 255}, 4},
    {{0xff, 0xff00, 0xff0000, 0}, {0, 8, 16, 0}, {0, 0, 0, 255}, 4},
    {{0xff000000, 0xff0000, 0xff00, 0xff}, {24, 16, 8, 0}, {0, 0, 0, 0}, 4},
    {{0xff0000, 0xff00, 0xff, 0xff000000}, {16, 8, 0, 24}, {0, 0, 0, 0}, 4},
    {{0xff00, 0xff0000, 0xff000000, 0xff}, {8, 16, 24, 0}, {0, 0, 0, 0}, 4},
    {{0xff, 0xff00, 0xff0000, 0xff000000}, {0, 8, 16, 24}, {0, 0, 0, 0}, 4},
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 2},
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 2},
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 3},
};

} // namespace vePixelLayout
