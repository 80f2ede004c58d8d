#pragma once
// The puppet tests' fixture: an engine without a window whose driver is a
// recording driver, with the program's module table, a room whose floor is
// at y = 0 (y is up), a 640 x 480 camera and actors read from datakit files.
#include "Actor/Actor.h"
#include "Actor/Puppet.h"
#include "ActorTestSupport.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "World/Light.h"
#include "World/Render.h"
#include "datakit/ActorFigures.h"
#include "datakit/LevelWriter.h"
#include "datakit/RecordingDriver.h"

#include <cstring>

namespace actortest {

using datakit::DriverCall;

// An open box -400..400 on x and z, 0..400 on y.
inline datakit::LevelDesc RoomY()
{
    datakit::LevelDesc d;
    d.textures.push_back(datakit::LevelTexture{"PIEDRA", 16, 16, 9, 0, 1});
    datakit::Level_AddRoom(d, veVec3{-400, 0, -400}, veVec3{400, 400, 400}, 16);
    d.entities.push_back({{"classname", "worldspawn"}});
    return d;
}

// A camera-to-world transform at eye looking at target, y up.
inline veXform LookAtY(veVec3 eye, veVec3 target)
{
    veVec3 f{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    veVec3_Normalize(&f);
    const veVec3 up{0, 1, 0};
    veVec3 x, y;
    veVec3_CrossProduct(&f, &up, &x);
    veVec3_Normalize(&x);
    veVec3_CrossProduct(&x, &f, &y);
    const veVec3 z{-f.x, -f.y, -f.z};
    veXform t;
    veXform_SetFromColumns(&t, &x, &y, &z);
    t.TX = eye.x;
    t.TY = eye.y;
    t.TZ = eye.z;
    return t;
}

class ActorScene {
public:
    explicit ActorScene(const datakit::LevelDesc& desc = RoomY()) : modules_(ActorModules())
    {
        veLight_Module = veLightModule{};
        engine = veSystem_NewEngine(nullptr, "actor-test-no-drivers", "Zorvane 3D", &modules_);
        if (engine) {
            veEngine_BindDriverForTest(engine, driver.Bind());
            driver.record.PrepareLightmap = veLight_BuildLightmap;
        }
        MemFile f{datakit::Level_Write(desc)};
        world = engine ? veWorld_Build(f, engine) : nullptr;
        const veCameraRect rect{0, 639, 0, 479};
        camera = veCamera_New(&rect);
        Look(veVec3{0, 90, 400}, veVec3{0, 90, 0});
    }
    ~ActorScene()
    {
        for (veActor*& a : actors_)
            veWorld_DetachActor(a, world);
        for (veActorTemplate*& t : templates_)
            veActor_DestroyTemplate(&t);
        veWorld_Free(&world);
        veCamera_Destroy(&camera);
        if (engine) {
            veEngine_BindDriverForTest(engine, nullptr);
            veSystem_DisposeEngine(&engine);
        }
    }
    bool Ready() const { return engine && world && camera; }

    void Look(veVec3 eye, veVec3 target)
    {
        const veXform t = LookAtY(eye, target);
        veCamera_SetViewTransform(&t, camera);
    }
    // An actor of the file, in the world (which holds the only reference).
    veActor* Add(const std::vector<uint8_t>& file, int32_t renderFlags = veRender_MainView)
    {
        veActorTemplate* t = ReadTemplate(file);
        veActor* a = t ? veActor_Create(t) : nullptr;
        if (!a || !veWorld_AttachActor(a, world, renderFlags, 0))
            return nullptr;
        veActor* mine = a;
        veActor_Destroy(&mine);
        templates_.push_back(t);
        actors_.push_back(a);
        return a;
    }
    veActor* AddFigure() { return Add(datakit::Actor_PlayerFile(0xB02020)); }

    int Render()
    {
        driver.Clear();
        veEngine_ClearCounters(engine);
        return veWorld_RenderView(engine, world, camera);
    }
    // Mesh polygons of the last render drawn between BeginMeshes and EndMeshes.
    int MeshPassPolys(DriverCall kind = DriverCall::MeshPoly) const
    {
        int n = 0;
        bool in = false;
        for (const datakit::RecordedCall& c : driver.calls) {
            if (c.call == DriverCall::BeginMeshes)
                in = true;
            else if (c.call == DriverCall::EndMeshes)
                in = false;
            else if (in && c.call == kind)
                ++n;
        }
        return n;
    }

    datakit::RecordingDriver driver;
    veEngine* engine = nullptr;
    veWorld* world = nullptr;
    veCamera* camera = nullptr;

private:
    veModuleTable modules_;
    std::vector<veActorTemplate*> templates_;
    std::vector<veActor*> actors_;
};

} // namespace actortest
