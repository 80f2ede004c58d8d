// World rendering, each against a baseline measured in the same run
// (BenchPair.h: speedup above 1 means ours is faster):
// - one frame of a grid level of about 50,000 faces with 8 dynamic lights
//   (2 spots, 2 shadowed) against replaying the driver calls that frame
//   made, into the same driver with the same lightmap builds and nothing
//   else; goal_frame 1.0 or more: the frame costs at most 1.5 times the
//   replay;
// - rebuilding a 36 x 36 lightmap with styles {0, 5}, two point lights and a
//   spot, against a loop writing the same texels;
// - a visibility recompute against a frame in the same leaf.
#include "BenchPair.h"
#include "BenchWorld.h"

#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"
#include "World/Light.h"
#include "World/Render.h"
#include "World/Surface.h"
#include "World/Vis.h"
#include "World/World.h"
#include "World/WorldRecord.h"
#include "datakit/LevelWriter.h"
#include "datakit/RecordingDriver.h"
#include "datakit/StandInModules.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kFrameGoal = 1.0 / 1.5;  // speedup the frame must reach against the replay
constexpr float kWhite[4] = {220, 200, 180, 255};

veXform LookAt(veVec3 eye, veVec3 target)
{
    veVec3 f{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    veVec3_Normalize(&f);
    const veVec3 up{0, 0, 1};
    veVec3 x;
    veVec3_CrossProduct(&f, &up, &x);
    veVec3_Normalize(&x);
    const veVec3 z{-f.x, -f.y, -f.z};
    veVec3 y;
    veVec3_CrossProduct(&z, &x, &y);
    veXform t;
    veXform_SetFromColumns(&t, &x, &y, &z);
    t.TX = eye.x;
    t.TY = eye.y;
    t.TZ = eye.z;
    return t;
}

// An engine whose bound driver is a recording driver, one world and a camera.
struct Stage {
    explicit Stage(const datakit::LevelDesc& desc)
    {
        const veModuleTable modules = datakit::StandInModules();
        engine = veSystem_NewEngine(nullptr, "bench-no-drivers", "Zorvane 3D", &modules);
        if (!engine)
            return;
        engine->driver = driver.Bind();
        engine->driverActive = 1;
        driver.record.PrepareLightmap = veLight_BuildLightmap;
        driver.prepareLightmaps = true;
        world = BenchWorld_Build(desc, engine);
        const veCameraRect rect{0, 639, 0, 479};
        camera = veCamera_New(&rect);
    }
    bool Ready() const { return engine && world && camera; }
    void Look(veVec3 eye, veVec3 target)
    {
        const veXform t = LookAt(eye, target);
        veCamera_SetViewTransform(&t, camera);
    }
    void AddLight(veVec3 at, float radius, bool shadows)
    {
        const float p[3] = {at.x, at.y, at.z};
        veLight_Configure(kWhite, p, veLight_NewDynamic(world), radius, shadows);
    }
    void AddSpot(veVec3 at, float radius, veVec3 angles)
    {
        const float p[3] = {at.x, at.y, at.z}, a[3] = {angles.x, angles.y, angles.z};
        veLight_ConfigureSpot(kWhite, p, veLight_NewDynamic(world), radius, 70, a, veLightFalloff_SquareRoot, 0);
    }
    // The next lightmap build starts a new generation: every face is built again.
    void ForgetBuilds() const { static_cast<veLightTables*>(engine->lightTables)->generationWorld = nullptr; }

    datakit::RecordingDriver driver;
    veEngine* engine = nullptr;
    veWorld* world = nullptr;
    veCamera* camera = nullptr;
};

// The grid of boxes: 8,500 of them, 5 or 6 faces each, about 50,000 faces.
Stage& Grid()
{
    static Stage stage(datakit::Level_GridDesc(20, 25, 17));
    static const bool lit = [] {
        if (!stage.Ready())
            return false;
        stage.Look(veVec3{100, 100, 300}, veVec3{700, 900, 500});
        const veVec3 points[6] = {{200, 200, 300}, {400, 300, 500}, {300, 600, 400},
                                  {600, 500, 700}, {250, 450, 250}, {500, 250, 350}};
        for (int i = 0; i < 6; ++i)
            stage.AddLight(points[i], 250, i < 2);
        stage.AddSpot(veVec3{150, 150, 350}, 500, veVec3{0, -10, 45});
        stage.AddSpot(veVec3{350, 150, 600}, 500, veVec3{0, 20, 60});
        return true;
    }();
    (void)lit;
    return stage;
}

void BM_FrameVsReplay(benchmark::State& state)
{
    Stage& s = Grid();
    if (!s.Ready())
        return state.SkipWithError("the grid level did not build");
    s.driver.countOnly = false;
    s.driver.Clear();
    std::memset(s.engine->counters, 0, sizeof(s.engine->counters));
    if (!veWorld_RenderView(s.engine, s.world, s.camera))
        return state.SkipWithError("the frame did not render");
    const std::vector<datakit::RecordedCall> calls = s.driver.calls;
    const int worldPolys = s.driver.worldPolys;
    const int builds = s.engine->counters[veCounter_LightsA];
    s.driver.countOnly = true;
    const BenchPairTimes t = BenchPair_Run(
        state,
        [&] {
            s.ForgetBuilds();
            datakit::Replay(calls, &s.driver.record);
        },
        [&] { veWorld_RenderView(s.engine, s.world, s.camera); });
    BenchPair_Report(state, t, "goal_frame", kFrameGoal);
    state.counters["faces"] = s.world->bsp->faceCount;
    state.counters["world_polys"] = worldPolys;
    state.counters["lightmaps_built"] = builds;
}
BENCHMARK(BM_FrameVsReplay)->Unit(benchmark::kMillisecond);

// One room whose floor has a 36 x 36 lightmap of styles {0, 5}.
Stage& Floor()
{
    static Stage stage([] {
        datakit::LevelDesc d;
        datakit::Level_AddRoom(d, veVec3{0, 0, 0}, veVec3{496, 496, 128}, 16);
        for (datakit::LevelBrush& b : d.brushes)
            if (b.max.z == 0) {
                b.texScale = 1.125f;  // 496 units: 36 texels
                b.styles = {0, 5};
            }
        return d;
    }());
    return stage;
}

veSurface* FloorSurface(Stage& s)
{
    const veBspData* b = s.world->bsp;
    for (int32_t f = 0; f < b->faceCount; ++f)
        if (b->surfaces[f].lightmapWidth == 36 && b->surfaces[f].lightmapHeight == 36)
            return &b->surfaces[f];
    return nullptr;
}

void BM_LightmapBuildVsTexelLoop(benchmark::State& state)
{
    Stage& s = Floor();
    if (!s.Ready())
        return state.SkipWithError("the room did not build");
    veSurface* surface = FloorSurface(s);
    if (!surface)
        return state.SkipWithError("no 36 x 36 lightmap");
    veLight_SetStyle(5, "mz", s.world);
    s.AddLight(veVec3{120, 120, 60}, 300, false);
    s.AddLight(veVec3{380, 300, 40}, 250, false);
    s.AddSpot(veVec3{250, 250, 120}, 400, veVec3{0, 80, 0});
    s.Look(veVec3{250, 250, 100}, veVec3{250, 251, 0});
    veWorld_RenderView(s.engine, s.world, s.camera);  // marks the floor for every light
    const int texels = surface->lightmapWidth * surface->lightmapHeight;
    const uint8_t* stored = s.world->bsp->lightmapData + s.world->bsp->faces[surface->faceIndex].lightmapOffset + 1;
    std::vector<uint8_t> out(static_cast<size_t>(texels) * 3);
    int changed = 0;
    const BenchPairTimes t = BenchPair_Run(
        state,
        [&] {
            for (int i = 0; i < texels * 3; ++i)
                out[static_cast<size_t>(i)] = static_cast<uint8_t>(stored[i] + (stored[i + texels * 3] >> 2));
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            s.ForgetBuilds();
            veLight_BuildLightmap(surface, &changed);
            benchmark::DoNotOptimize(surface->lightmapData);
        });
    BenchPair_Report(state, t);
    state.counters["texels"] = texels;
    if (t.ours > 0)
        state.counters["texels_per_s"] = static_cast<double>(texels) * static_cast<double>(t.rounds) / t.ours;
}
BENCHMARK(BM_LightmapBuildVsTexelLoop)->Unit(benchmark::kMicrosecond);

void BM_VisRecomputeVsSameLeaf(benchmark::State& state)
{
    Stage& s = Grid();
    if (!s.Ready())
        return state.SkipWithError("the grid level did not build");
    veClipPlanes view, frustum;
    veClip_ViewPlanes(&view, s.camera);
    veClip_TransformPlanes(s.camera, &view, &frustum);
    veWorld_UpdateVisibility(s.world, nullptr, s.camera, &frustum);
    const BenchPairTimes t = BenchPair_Run(
        state, [&] { veWorld_UpdateVisibility(s.world, nullptr, s.camera, &frustum); },
        [&] {
            s.world->visDirty = 1;
            veWorld_UpdateVisibility(s.world, nullptr, s.camera, &frustum);
        });
    BenchPair_Report(state, t);
    state.counters["leaves"] = s.world->bsp->leafCount;
}
BENCHMARK(BM_VisRecomputeVsSameLeaf)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
