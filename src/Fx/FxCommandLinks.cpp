#include "Fx/FxCommandLinks.h"

#include "Commands/CmdGame.h"
#include "Commands/CmdSetPieces.h"
#include "Fx/Corona.h"
#include "Fx/DynLight.h"
#include "Fx/Electric.h"
#include "Fx/FxPool.h"
#include "Fx/ModelCtl.h"

namespace {
// Each entry acts on the records of the world it is given only: a command
// for another world (a level since freed) finds nothing to switch.
int LightSwitch(veWorld* world, int32_t number, int32_t active)
{
    return world && world == DynLights.world ? DynLight_Switch(number, active) : 0;
}

int CoronaSwitch(veWorld* world, int32_t number, int32_t active)
{
    if (!world || world != Coronas.world)
        return 0;
    int switched = 0;
    for (int i = 0; i < Coronas.count; ++i)
        if (Coronas.coronas[i].number == number) {
            Coronas.coronas[i].active = active;
            ++switched;
        }
    return switched;
}

int BoltSound(veWorld* world, int32_t number, int32_t on)
{
    return world && world == Electric.world ? Electric_SwitchSound(number, on) : 0;
}

// By its key alone: key 0 addresses the controllers of key 0, not all.
int BlockSwitch(veWorld* world, int32_t key, int32_t active)
{
    if (!world || world != ModelCtls.world)
        return 0;
    int switched = 0;
    for (int i = 0; i < ModelCtls.count; ++i)
        if (ModelCtls.controllers[i].key == key) {
            ModelCtls.controllers[i].active = active;
            ++switched;
        }
    return switched;
}

int StopBlocks(veWorld* world, int32_t key, void (*visit)(veBspModel* model, void* context), void* context)
{
    if (!world || world != ModelCtls.world)
        return 0;
    int stopped = 0;
    for (int i = 0; i < ModelCtls.count; ++i) {
        ModelCtl& c = ModelCtls.controllers[i];
        if (c.key != key)
            continue;
        c.clock = 0;
        c.active = 0;
        if (c.model && visit)
            visit(c.model, context);
        ++stopped;
    }
    return stopped;
}
} // namespace

void Fx_SetCommandLinks(CmdFxLinks* links)
{
    if (!links)
        return;
    links->LightSwitch = LightSwitch;
    links->CoronaSwitch = CoronaSwitch;
    links->BlockSwitch = BlockSwitch;
    links->BoltSound = BoltSound;
    links->StopBlocks = StopBlocks;
    links->ModelsActive = ModelCtl_SetModelsActive;
    // ani1 and ani0 start and stop the pool's level animation.
    CmdPlaybackView& playback = CmdPlayback;
    playback.scale = &FxPlayback.scale;
    playback.framesPerSecond = &FxPlayback.framesPerSecond;
    playback.shade = &FxPlayback.shade;
    playback.firstFrame = &FxPlayback.firstFrame;
    playback.lastFrame = &FxPlayback.lastFrame;
    playback.state = &FxPlayback.state;
}
