#pragma once
// An in-memory render driver for the bitmap tests: texture handles with
// mip levels in heap buffers, a configurable list of format offers, and
// counters of what the bitmap module asked for.
#include "DriverApi/DriverInterface.h"

#include <cstdint>
#include <vector>

struct FakeTexture {
    int width = 0, height = 0, mips = 0;
    FormatOffer offer{};
    std::vector<std::vector<uint8_t>> levels;
    std::vector<int> locked;
    THandle* palette = nullptr;
    THandle* alpha = nullptr;
};

struct FakeDriver {
    DriverInterface api{};
    DriverPreferences preferences{};
    std::vector<FormatOffer> offers;
    std::vector<FakeTexture*> live;
    int creates = 0;
    int destroys = 0;
    int locks = 0;
    int unlocks = 0;
    int linkCalls = 0;
    int lastLinkCount = 0;

    FakeDriver();
    ~FakeDriver();
    FakeDriver(const FakeDriver&) = delete;
    FakeDriver& operator=(const FakeDriver&) = delete;

    static FakeTexture* Texture(THandle* handle) { return reinterpret_cast<FakeTexture*>(handle); }
    // The pixel value at (x, y) of a level, raw as the format stores it.
    uint32_t Texel(THandle* handle, int level, int x, int y) const;
};
