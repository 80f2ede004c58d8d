#pragma once
// The renderer's test fixture: an engine without a window whose bound
// driver is a recording driver, a world built from a datakit level and a
// 640 x 480 camera placed with LookAt.
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"
#include "World/Light.h"
#include "World/Render.h"
#include "World/Surface.h"
#include "World/UserPoly.h"
#include "World/Vis.h"
#include "World/WorldTestSupport.h"
#include "datakit/LevelScenes.h"
#include "datakit/RecordingDriver.h"
#include "World/WorldRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace rendertest {

using datakit::DriverCall;
using datakit::RecordedCall;

// An actor as the renderer's stand-in entries see it: the world's
// stand-in first, then what the render hooks were asked.
struct RenderActor {
    datakit::StandInActor base;
    int renders = 0;
    int mirrored = 0;
    int notDrawn = 0;
    veExtBox hint{};
    int hintSet = 0;
    std::vector<veRenderShadowLight> shadows;
    std::vector<int> shadowMarks;  // the driver's ShadowLight word at each shadow call
    // Screen-space translucent polygons queued back to the world per render.
    std::vector<std::vector<veUserVertex>> translucent;
};

inline RenderActor* AsRenderActor(veActor* a) { return reinterpret_cast<RenderActor*>(a); }
inline veActor* AsActor(RenderActor* a) { return reinterpret_cast<veActor*>(a); }

// The stand-in module table with the actor render entries on RenderActor.
inline veModuleTable RenderModules()
{
    veModuleTable t = datakit::StandInModules();
    t.actor.Render = [](const veRenderView* view, veActor* a) {
        RenderActor* r = AsRenderActor(a);
        ++r->renders;
        r->notDrawn = 0;
        veUserPoly* chain = nullptr;
        for (const std::vector<veUserVertex>& poly : r->translucent) {
            veUserPoly* p = veUserPoly_NewLoose(poly.data(), static_cast<int>(poly.size()), nullptr, veUserPoly_Shaded,
                                                veUserRender_Sorted, 1.0f);
            p->older = chain;
            chain = p;
        }
        if (chain)
            veWorld_QueueActorPolys(view->world, chain);
        return 1;
    };
    t.actor.RenderMirrored = [](veActor* a, const veRenderView*) { return ++AsRenderActor(a)->mirrored, 1; };
    t.actor.RenderShadow = [](veActor* a, const veRenderView* view, const veRenderShadowLight* light) {
        AsRenderActor(a)->shadows.push_back(*light);
        AsRenderActor(a)->shadowMarks.push_back(view->engine->driver->ShadowLight);
        return 1;
    };
    t.actor.GetHintBox = [](veExtBox* box, veActor* a, int* set) {
        *box = AsRenderActor(a)->hint;
        *set = AsRenderActor(a)->hintSet;
        return 1;
    };
    t.actor.SetNotDrawn = [](veActor* a, veWorld*, int notDrawn) { AsRenderActor(a)->notDrawn = notDrawn; };
    return t;
}

// A camera-to-world transform at eye looking at target, world z up.
inline veXform LookAt(veVec3 eye, veVec3 target)
{
    veVec3 f{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    veVec3_Normalize(&f);
    const veVec3 up{0, 0, 1};
    veVec3 x;
    veVec3_CrossProduct(&f, &up, &x);
    if (veVec3_Normalize(&x) == 0)
        x = veVec3{1, 0, 0};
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

class Scene {
public:
    explicit Scene(const datakit::LevelDesc& desc, const veModuleTable& modules = RenderModules())
        : Scene(datakit::Level_Write(desc), modules)
    {
    }
    explicit Scene(const std::vector<uint8_t>& level, const veModuleTable& modules = RenderModules())
    {
        veLight_Module = veLightModule{};
        engine = veSystem_NewEngine(nullptr, "render-test-no-drivers", "Zorvane 3D", &modules);
        if (engine) {
            engine->driver = driver.Bind();
            engine->driverActive = 1;
            driver.record.PrepareLightmap = veLight_BuildLightmap;
        }
        world = engine ? worldtest::BuildBytes(level, engine) : nullptr;
        const veCameraRect rect{0, 639, 0, 479};
        camera = veCamera_New(&rect);
    }
    ~Scene()
    {
        veWorld_Free(&world);
        veCamera_Destroy(&camera);
        if (engine) {
            engine->driver = nullptr;
            engine->driverActive = 0;
            veSystem_DisposeEngine(&engine);
        }
    }
    bool Ready() const { return engine && world && camera; }

    void Look(veVec3 eye, veVec3 target)
    {
        const veXform t = LookAt(eye, target);
        veCamera_SetViewTransform(&t, camera);
    }
    // One render, with the frame counters zeroed as a frame start does.
    int Render()
    {
        driver.Clear();
        std::memset(engine->counters, 0, sizeof(engine->counters));
        return veWorld_RenderView(engine, world, camera);
    }
    // World polygons handed to the driver in the last render.
    int WorldPolys() const { return driver.Count(DriverCall::WorldPoly); }
    // Whether some world polygon of the last render came from this face.
    bool Drew(int32_t face) const
    {
        for (const RecordedCall* c : driver.Polys(DriverCall::WorldPoly))
            if (c->lightmap == &world->bsp->surfaces[face])
                return true;
        return false;
    }

    datakit::RecordingDriver driver;
    veEngine* engine = nullptr;
    veWorld* world = nullptr;
    veCamera* camera = nullptr;
};

// The faces of the level whose vertices all lie in the box.
inline std::vector<int32_t> FacesWithin(const veWorld* w, veVec3 mn, veVec3 mx)
{
    std::vector<int32_t> out;
    const veBspData* b = w->bsp;
    for (int32_t f = 0; f < b->faceCount; ++f) {
        bool inside = true;
        for (int32_t k = 0; k < b->faces[f].vertexCount && inside; ++k) {
            const veVec3& p = b->vertices[b->faceVertexIndices[b->faces[f].firstIndex + k]];
            inside = p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
        }
        if (inside)
            out.push_back(f);
    }
    return out;
}

} // namespace rendertest
