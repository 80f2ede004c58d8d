/*
 * Moves world models along their animation paths from one global array of records. Create rebuilds
 * the array from the level's entities, Frame places each active record's model at its clock and
 * then advances that clock, and Destroy empties the array. Switching and the stopped flag move
 * nothing themselves; they decide what the next Frame does. Frame works only for the world the
 * array was built from.
 */
#include "Fx/ModelCtl.h"

#include <cmath>

#include "Actor/Motion.h"
#include "Actor/Path.h"
#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "Fx/Fx.h"
#include "Game/LevelConfig.h"
#include "World/Entities.h"
#include "World/World.h"

ModelCtlState ModelCtls;

namespace {
constexpr const char* kSource = ".\\Fx\\ModelCtl";
constexpr const char* kClass = "ModelController";

// Place 0, the clock, is not read from the entity: the records are allocated cleared, so each
// clock starts at 0.
enum Place {
    P_Model = 1,
    P_Active = 2,
    P_Key = 3,
};

// Returns 0 so that the frame can log and fail in one statement. Each format takes the
// controller's name as its one argument.
int Report(int line, const char* format, const ModelCtl& c)
{
    char text[kModelCtlNameSize + 128];
    veStr_Format(text, sizeof text, format, c.name);
    veError_Add(kSource, line, text);
    return 0;
}

// Clearing world as well makes ModelCtl_Frame return 1 at once until the next create. The stopped
// flag is left as it is.
void FreeRecords()
{
    veHeap_Free(ModelCtls.controllers);
    ModelCtls.controllers = nullptr;
    ModelCtls.count = 0;
    ModelCtls.world = nullptr;
}
} // namespace

int ModelCtl_Create(veWorld* world)
{
    FreeRecords();
    const int count = Cfg_Count(world, kClass);
    if (count == 0)
        return 1;
    ModelCtls.controllers = static_cast<ModelCtl*>(veHeap_AllocateClear(sizeof(ModelCtl) * static_cast<size_t>(count)));
    if (!ModelCtls.controllers)
        return 0;
    ModelCtls.world = world;
    // count is 0 after FreeRecords and serves as the write index, so it covers only records
    // already filled; the bound keeps the walk inside the allocation.
    for (const veLevelEntity* e = Cfg_Next(world, kClass, nullptr); e && ModelCtls.count < count;
         e = Cfg_Next(world, kClass, e)) {
        CfgEntity f;
        Cfg_Open(&f, world, e);
        ModelCtl& c = ModelCtls.controllers[ModelCtls.count++];
        c.model = static_cast<veBspModel*>(Fx_EntityRef(&f, P_Model, veField_Model));
        c.active = Cfg_Int(&f, P_Active, 1);
        c.key = Cfg_Int(&f, P_Key, 0);
        veEntity_CopyName(e, sizeof c.name, c.name);
    }
    return 1;
}

int ModelCtl_Frame(veWorld* world, float step)
{
    if (!world || world != ModelCtls.world || ModelCtls.stopped)
        return 1;
    // With a step of 0 the models are still placed, but their clocks stand still.
    if (!std::isfinite(step))
        step = 0.0f;
    for (int i = 0; i < ModelCtls.count; ++i) {
        ModelCtl& c = ModelCtls.controllers[i];
        if (!c.active)
            continue;
        // A failure ends the whole frame: earlier controllers have already moved, later ones are
        // not placed. An inactive controller is skipped before these checks, so its missing model
        // is no error.
        if (!c.model)
            return Report(__LINE__, " [ERROR_SEC] En zorvane '%s', no est\xE1 definido el par\xE1metro 'model'.\n", c);
        veMotion* motion = veWorld_GetModelMotion(world, c.model);
        if (!motion)
            return Report(__LINE__, " [ERROR_SEC] La zorvane '%s' no tiene definida una animaci\xF3n.\n", c);
        if (motion->type != veMotionType_Leaf || motion->count < 1 || !motion->paths || !motion->paths[0])
            return Report(__LINE__, " [ERROR_SEC] La zorvane '%s' no tiene definida una ruta para la animaci\xF3n.\n",
                          c);
        vePath* path = motion->paths[0];
        float start = 0.0f, end = 0.0f;
        vePath_GetTimeExtents(path, &start, &end);
        veXform x;
        // Sampled before the clock advances, so the first frame shows the path's start. With a
        // path from 2 to 6 s, clock 3.9 and step 0.2, this samples 5.9; the clock then wraps from
        // 4.1 to 0.1 and the next frame samples 2.1.
        vePath_Sample(path, start + c.clock, &x);
        veWorld_PlaceModel(c.model, &x);
        const float length = end - start;
        // An empty or broken path holds the model at its start.
        const float next = length > 0.0f ? std::fmod(c.clock + step, length) : 0.0f;
        // fmod keeps the sign of its first operand, so a negative step could leave the clock below
        // 0; that restarts the path.
        c.clock = std::isfinite(next) && next >= 0.0f ? next : 0.0f;
    }
    return 1;
}

void ModelCtl_Destroy(void)
{
    FreeRecords();
}

int ModelCtl_Switch(int32_t key, int32_t active)
{
    int switched = 0;
    for (int i = 0; i < ModelCtls.count; ++i) {
        ModelCtl& c = ModelCtls.controllers[i];
        // Key 0 matches every controller here, unlike in FxSet_BlockSwitch.
        if (key == 0 || c.key == key) {
            c.active = active;
            ++switched;
        }
    }
    return switched;
}

void ModelCtl_SetModelsActive(const char* value)
{
    // A null value stops the controllers too.
    ModelCtls.stopped = !(value && veStr_ICompare(value, "si") == 0);
}
