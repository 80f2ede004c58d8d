#pragma once
// A render driver record that draws nothing and keeps every pass and
// polygon call it receives, for the renderer's tests and benchmarks. It can
// act as the real driver does with lightmaps (call PrepareLightmap for each
// lightmapped world polygon), make one entry fail, and replay a recorded
// frame into another driver record.
//
// One recorder is current at a time (the driver entries are plain
// functions); Bind makes this one current and hands out its record.
#include "DriverApi/DriverInterface.h"

#include <cstdint>
#include <vector>

namespace datakit {

enum class DriverCall : uint8_t {
    BeginWorld, EndWorld, BeginModels, EndModels, BeginMeshes, EndMeshes, BeginShadows, EndShadows,
    WorldPoly, MeshPoly, ShadedPoly, ShadowPoly, ShadeShadows,
};

struct RecordedCall {
    DriverCall call;
    uint32_t flags = 0;
    THandle* texture = nullptr;
    veSurface* lightmap = nullptr;
    DriverTexMapping mapping{};
    int shadowLight = 0;     // ShadeShadows: the ShadowLight word at the call
    float shade[4]{};        // ShadeShadows colour and alpha
    std::vector<DriverVertex> vertices;
};

class RecordingDriver {
public:
    RecordingDriver();
    ~RecordingDriver();
    RecordingDriver(const RecordingDriver&) = delete;
    RecordingDriver& operator=(const RecordingDriver&) = delete;

    // Makes this recorder current; its record as a bound engine uses it.
    DriverInterface* Bind();

    std::vector<RecordedCall> calls;
    DriverPreferences preferences{};
    // The first call of this kind returns 0 (when set).
    bool failOn = false;
    DriverCall failCall = DriverCall::BeginWorld;
    // Calls PrepareLightmap for each world polygon with a lightmap, and
    // counts how often each surface was prepared.
    bool prepareLightmaps = false;
    std::vector<std::pair<veSurface*, int>> prepared;  // surface, changed
    // Keeps only counts, no calls and no prepared surfaces (benchmarks:
    // a list growing with every frame would time its own growth).
    bool countOnly = false;
    int worldPolys = 0, meshPolys = 0, shadedPolys = 0;

    void Clear();
    int Count(DriverCall call) const;
    std::vector<const RecordedCall*> Polys(DriverCall call) const;

    DriverInterface record{};
};

// Sends recorded calls to a driver record, as the renderer sent them.
void Replay(const std::vector<RecordedCall>& calls, DriverInterface* driver);

} // namespace datakit
