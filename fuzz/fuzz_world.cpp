// The level reader and the world build over arbitrary bytes: every input
// either builds a world (then queried, drawn and freed) or is refused with
// the error-log trail; nothing may read out of bounds. A world that builds is
// drawn for a few camera positions through a recording driver, with a
// dynamic light and a spot, user polygons and its lightmaps built as a
// driver would, their fog layers from the level's fog volumes included.
// Seeds in corpus/fuzz_world/ come from the level writer's scenes, fog
// volumes among them.
#include "Base/Heap.h"
#include "Vfs/Vfs.h"
#include "World/Collision.h"
#include "World/Entities.h"
#include "Engine/Camera.h"
#include "World/Light.h"
#include "World/Render.h"
#include "World/UserPoly.h"
#include "World/World.h"

#include <cstdint>

#include "FuzzInput.h"
#include "datakit/RecordingDriver.h"
#include "datakit/StandInModules.h"

namespace {

// A few queries through whatever trees the input holds.
void Query(veWorld* w)
{
    const veVec3 points[] = {{0, 0, 0}, {64, 128, 40}, {400, 128, 50}, {-300, 20, 10}};
    const veVec3 mn{-8, -8, -8}, mx{8, 8, 8};
    for (const veVec3& a : points) {
        veContentsResult c{};
        veCollision_TestBox(w, &a, &mn, &mx, veQuery_Models, -1, nullptr, nullptr, &c);
        for (const veVec3& b : points) {
            veVec3 impact{};
            veCollision_TraceSegment(w, &a, &b, -1, veQuery_Models, &impact, nullptr, nullptr, nullptr, nullptr, -1,
                                     nullptr, nullptr);
            veSweepResult r{};
            const veSweepRequest q{&mn, &mx, &a, &b, -1, veQuery_Models, -1, nullptr, &r, nullptr};
            veCollision_Sweep(w, &q);
        }
    }
    veEntityGroup* all = veWorld_FindEntitySet(w, nullptr);
    for (veLevelEntity* e = veEntity_NextInSet(all, nullptr); e; e = veEntity_NextInSet(all, e)) {
        char name[32];
        veEntity_CopyName(e, sizeof(name), name);
    }
}
// One frame for each of a few cameras, through the recording driver.
void Draw(veEngine* engine, veCamera* camera, veWorld* w)
{
    const float colour[4] = {255, 200, 100, 255};
    const float at[3] = {64, 128, 40}, spotAt[3] = {400, 128, 90}, angles[3] = {0, 45, 0};
    veLight_Configure(colour, at, veLight_NewDynamic(w), 300, 1);
    veLight_ConfigureSpot(colour, spotAt, veLight_NewDynamic(w), 400, 60, angles, veLightFalloff_SquareRoot, 0);
    const veUserVertex quad[4] = {{60, 120, 30, 0, 0, 255, 255, 255, 128}, {70, 120, 30, 1, 0, 255, 255, 255, 128},
                                  {70, 130, 40, 1, 1, 255, 255, 255, 128}, {60, 130, 40, 0, 1, 255, 255, 255, 128}};
    veUserPoly_NewOnce(w, quad, 4, nullptr, veUserPoly_Shaded, veUserRender_Sorted, 1);
    const veVec3 eyes[] = {{64, 128, 40}, {400, 128, 50}, {-300, 20, 10}, {272, 40, 64}};
    const veVec3 ahead[] = {{1, 0, 0}, {-1, 0.2f, -0.1f}, {1, 0.5f, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        veXform t{};
        veVec3 f = ahead[i];
        veVec3_Normalize(&f);
        const veVec3 up{0, 0, 1}, z{-f.x, -f.y, -f.z};
        veVec3 x, y;
        veVec3_CrossProduct(&f, &up, &x);
        veVec3_Normalize(&x);
        veVec3_CrossProduct(&z, &x, &y);
        veXform_SetFromColumns(&t, &x, &y, &z);
        t.TX = eyes[i].x;
        t.TY = eyes[i].y;
        t.TZ = eyes[i].z;
        veCamera_SetViewTransform(&t, camera);
        veWorld_RenderView(engine, w, camera);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One engine for the whole run: the worlds are built for it and freed.
    static datakit::RecordingDriver driver;  // outlives the engine bound to it
    static const datakit::EnginePtr engine = datakit::NewHeadlessEngine();
    static veCamera* camera = [] {
        driver.countOnly = true;
        driver.prepareLightmaps = true;
        driver.record.PrepareLightmap = veLight_BuildLightmap;
        veEngine_BindDriverForTest(engine.get(), driver.Bind());
        const veCameraRect rect{0, 319, 0, 239};
        return veCamera_New(&rect);
    }();
    veVFile* f = Fuzz_OpenInput(data, size);
    if (!f)
        return 0;
    veWorld* w = veWorld_Build(f, engine.get());
    veVfs_Close(f);
    if (w) {
        Query(w);
        Draw(engine.get(), camera, w);
        veWorld_Free(&w);
    }
    return 0;
}
