// The actor file reader and the puppet over arbitrary bytes: an actor file
// that reads gives an actor added to a lit room and drawn through a
// recording driver, posed by each of its motions, in the main view, in a
// mirror view and in the shadow pass, with the actor-wide and the per-bone
// lights; nothing may read or index out of bounds, whatever the body's
// bones, faces and materials. Seeds in corpus/fuzz_actor_render/ come from
// the actor writer.
#include "Actor/Actor.h"
#include "Actor/Motion.h"
#include "Actor/Puppet.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Engine/ModuleTable.h"
#include "Vfs/Vfs.h"
#include "World/Clip.h"
#include "World/Light.h"
#include "World/Render.h"
#include "World/World.h"
#include "datakit/LevelWriter.h"
#include "datakit/RecordingDriver.h"

#include <cstdint>

#include "FuzzInput.h"

namespace {
// A room 800 units wide with a floor at y = 0, two dynamic lights in it and
// a camera looking at its middle, made once.
struct Stage {
    Stage()
    {
        veWorld_FillModuleTable(&modules);
        veRender_FillModuleTable(&modules);
        veActor_FillModuleTable(&modules);
        engine = veSystem_NewEngine(nullptr, "fuzz-no-drivers", "Zorvane 3D", &modules);
        if (!engine)
            return;
        veEngine_BindDriverForTest(engine, driver.Bind());
        driver.record.PrepareLightmap = veLight_BuildLightmap;
        datakit::LevelDesc d;
        d.textures.push_back(datakit::LevelTexture{"PIEDRA", 16, 16, 9, 0, 1});
        datakit::Level_AddRoom(d, veVec3{-400, 0, -400}, veVec3{400, 400, 400}, 16);
        d.entities.push_back({{"classname", "worldspawn"}});
        world = datakit::Level_BuildWorld(datakit::Level_Write(d), engine);
        const veCameraRect rect{0, 639, 0, 479};
        camera = veCamera_New(&rect);
        if (!world || !camera)
            return;
        veXform eye;
        veXform_SetIdentity(&eye);
        eye.TY = 90;
        eye.TZ = 400;
        veCamera_SetViewTransform(&eye, camera);
        const float white[4] = {220, 200, 180, 255};
        const float a[3] = {100, 250, 100}, b[3] = {-150, 120, -50};
        veLight_Configure(white, a, veLight_NewDynamic(world), 600, 1);
        veLight_Configure(white, b, veLight_NewDynamic(world), 300, 0);
    }
    bool Ready() const { return engine && world && camera; }

    veModuleTable modules{};
    datakit::RecordingDriver driver;
    veEngine* engine = nullptr;
    veWorld* world = nullptr;
    veCamera* camera = nullptr;
};

void Draw(Stage& s, veActor* a)
{
    s.driver.Clear();
    veClipPlanes planes;
    veClip_ViewPlanes(&planes, s.camera);
    const veRenderView view{s.engine, s.world, s.camera, &planes};
    veActor_Render(&view, a);
    veActor_RenderMirrored(a, &view);
    const veRenderShadowLight light{{100, 250, 100}, 600, veShadowLight_Point, {}, 0, 0};
    veActor_RenderShadow(a, &view, &light);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Stage stage;
    if (!stage.Ready())
        return 0;
    veVFile* f = Fuzz_OpenInput(data, size);
    if (!f)
        return 0;
    veActorTemplate* t = veActor_ReadTemplate(f);
    veVfs_Close(f);
    if (!t)
        return 0;
    veActor* a = veActor_Create(t);
    if (a && veWorld_AttachActor(a, stage.world, veRender_MainView, 0)) {
        veActor* mine = a;
        veActor_Destroy(&mine);  // the world holds the other reference
        const veVec3 down{-0.3f, -0.3f, -0.3f};
        veActor_SetDynamicShadow(a, 1);
        veActor_SetShadow(1, 71.0f, nullptr, a);
        for (int perBone = 0; perBone < 2; ++perBone) {
            veActor_SetLighting(&down, a, 1, 128, 128, 128, 40, 40, 40, perBone, 3, perBone);
            veActor_ClearPose(nullptr, a);
            Draw(stage, a);
            for (int32_t i = 0; i < t->motionCount; ++i) {
                float start = 0, end = 0;
                veMotion_GetTimeExtents(t->motions[i], &start, &end);
                veActor_SetPose(t->motions[i], a, (start + end) * 0.5f, nullptr);
                Draw(stage, a);
            }
        }
        veWorld_DetachActor(a, stage.world);
    } else {
        veActor_Destroy(&a);
    }
    veActor_DestroyTemplate(&t);
    return 0;
}
