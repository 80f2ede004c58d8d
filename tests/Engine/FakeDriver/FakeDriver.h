#pragma once
// A render driver library for the engine's tests: DriverHook and the
// DriverInterface record over an in-memory back buffer. One source builds
// several libraries (tests/Engine/CMakeLists.txt): a good one, one without
// DriverHook, ones with other versions and one whose DriverHook fails.
//
// The test reaches the driver's state through the extra export
// FakeDriver_State: it loads the library itself first, so the state outlives
// the engine's own loads and frees of the same file.
#include "DriverApi/DriverInterface.h"

#include <cstdint>

constexpr int kFakeScreenWidth = 640;
constexpr int kFakeScreenHeight = 480;
constexpr int kFakeMaxOffers = 16;
constexpr int kFakeMaxBlits = 2048;
constexpr int kFakeMaxHandles = 256;

struct FakeHandle {
    int width, height, mips;
    FormatOffer offer;
    uint8_t* levels[4];
    FakeHandle* alpha;
    FakeHandle* palette;
};

struct FakeBlit {
    FakeHandle* handle;
    int hasRect;
    DriverRect rect;
    int x, y;
};

struct FakeDriverState {
    // Knobs, set by the test before the engine lists or starts the driver.
    int subDriverCount;          // default 2
    int modeCount;               // default 3: "WindowMode" -1 x -1, then 640 x 480, 800 x 600, ...
    int failModesOf;             // sub-driver whose EnumModes returns 0; -1 none
    int startFails;
    int resetFails;
    int offerCount;
    FormatOffer offers[kFakeMaxOffers];
    DriverPreferences preferences;
    int windowWidth, windowHeight; // written back for the window mode

    // What the engine did.
    int enumSubDriverCalls;
    int startCalls, stopCalls, resetCalls;
    int beginSceneCalls, endSceneCalls;
    int lastCallerFlag;
    int lastHadRect;
    DriverRect lastRect;
    DriverStartInfo lastStart;
    int createCalls, destroyCalls, liveHandles;
    int fogCalls;
    int lastFogEnable;
    float lastFog[5];
    int gammaCalls;
    float lastGamma;
    int shadedPolys, meshPolys;
    DriverVertex lastPoly[8];
    int lastPolyCount;
    uint32_t lastPolyFlags;
    THandle* lastPolyTexture;
    int blitCount;
    FakeBlit blits[kFakeMaxBlits];
    uint32_t backBuffer[kFakeScreenHeight][kFakeScreenWidth]; // XRGB, cleared to 0 by BeginScene
};

extern "C" {
typedef FakeDriverState* (*FakeDriverStateFn)(void);
// Puts the knobs back to their defaults and clears the records.
typedef void (*FakeDriverResetFn)(void);
}
