#pragma once
// The channel layouts of the colour formats, private to the bitmap module.
// Kept as compile-time data so that the per-format operations and the
// specialised blit loops fold decompose and compose into constants: they run
// once per pixel in every blit. vePixelFormats is built from these rows.
#include "Bitmap/PixelFormat.h"

#include <cstdint>
#include <cstring>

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

// A channel of value v moved to bits 0-7 (before its fill is added).
template <int N, int C>
constexpr uint32_t Align(uint32_t v)
{
    constexpr Layout L = kLayouts[N];
    if constexpr (L.shift[C] >= 0)
        return (v & L.mask[C]) >> L.shift[C];
    else
        return (v & L.mask[C]) << -L.shift[C];
}

// An 8-bit channel value moved into its place in format N.
template <int N, int C>
constexpr uint32_t Pack(uint32_t value)
{
    constexpr Layout L = kLayouts[N];
    if constexpr (L.mask[C] == 0)
        return 0;
    else if constexpr (L.shift[C] >= 0)
        return (value << L.shift[C]) & L.mask[C];
    else
        return (value >> -L.shift[C]) & L.mask[C];
}

// Raw values in the formats' memory forms: 2- and 4-byte little-endian,
// 3-byte high byte first.
template <uint32_t Bytes>
inline uint32_t Load(const uint8_t* p)
{
    if constexpr (Bytes == 1) {
        return p[0];
    } else if constexpr (Bytes == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    } else if constexpr (Bytes == 3) {
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

template <uint32_t Bytes>
inline void Store(uint8_t* p, uint32_t v)
{
    if constexpr (Bytes == 1) {
        p[0] = uint8_t(v);
    } else if constexpr (Bytes == 2) {
        const uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    } else if constexpr (Bytes == 3) {
        p[0] = uint8_t(v >> 16);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v);
    } else {
        std::memcpy(p, &v, 4);
    }
}

} // namespace vePixelLayout
