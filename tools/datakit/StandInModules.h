#pragma once
// A module table for tests, fuzz targets and benchmarks that build engines
// and worlds without the actor library: the world's own entries, actor
// entries that work on StandInActor records, and the stand-in motion reader;
// and a headless engine over it.
#include "Engine/Engine.h"
#include "World/Render.h"
#include "World/World.h"
#include "datakit/LevelMotionStub.h"

#include <memory>

namespace datakit {

// An actor as the world sees it.
struct StandInActor {
    int references = 1;
    int puppets = 0;
    veExtBox box{};
};

inline StandInActor* AsStandIn(veActor* a) { return reinterpret_cast<StandInActor*>(a); }
inline veActor* AsActor(StandInActor* a) { return reinterpret_cast<veActor*>(a); }

inline veModuleTable StandInModules()
{
    veModuleTable t{};
    veWorld_FillModuleTable(&t);
    veRender_FillModuleTable(&t);
    t.actor.CreatePuppet = [](veActor* a, veWorld*) { return ++AsStandIn(a)->puppets, 1; };
    t.actor.DropPuppet = [](veActor* a, veWorld*) { --AsStandIn(a)->puppets; };
    t.actor.AddReference = [](veActor* a) { return ++AsStandIn(a)->references, 1; };
    t.actor.Destroy = [](veActor** a) { return --AsStandIn(*a)->references, 1; };
    t.actor.GetCollisionBox = [](veActor* a, veExtBox* b) { return *b = AsStandIn(a)->box, 1; };
    t.motion = kLevelStubMotions;
    return t;
}

struct EngineDeleter {
    void operator()(veEngine* e) const { veSystem_DisposeEngine(&e); }
};
using EnginePtr = std::unique_ptr<veEngine, EngineDeleter>;

// An engine without a window that lists no driver (its driver folder does
// not exist); null when the engine refuses the table.
inline EnginePtr NewHeadlessEngine(const veModuleTable& modules = StandInModules())
{
    return EnginePtr(veSystem_NewEngine(nullptr, "datakit-no-drivers", "Zorvane 3D", &modules));
}

} // namespace datakit
