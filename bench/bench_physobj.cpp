// One server frame of a level's physics objects as a matched pair
// (BenchPair.h): 64 crates resting on the floor of a room, each with its
// control (the box against the world's models, against every other crate,
// the model moved) and the system's step, against the bare engine step of
// the same 64 bodies with their transforms read and their models placed.
// The ratio is what the rules' collision tests cost on top of the
// simulation; the element table is the server's 512 slots, so the scan
// for the other crates is the one a game pays.
#include "Game/Element.h"
#include "Game/ServerApi.h"
#include "Physics/Physics.h"
#include "Rules/PhysicsObject.h"
#include "World/Entities.h"
#include "World/World.h"
#include "datakit/LevelWriter.h"
#include "datakit/RulesData.h"
#include "datakit/StandInModules.h"

#include "BenchPair.h"
#include "BenchWorld.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int kSide = 8;                 // 8 x 8 crates
constexpr veFloat kDt = 0.01f;
constexpr int kSettleFrames = 100;

datakit::LevelDesc CrateRoom()
{
    datakit::LevelDesc d;
    d.textures.push_back(datakit::LevelTexture{"PIEDRA", 16, 16, 9, 0, 1});
    datakit::Level_AddRoom(d, veVec3{0, 0, 0}, veVec3{1200, 400, 1200}, 16);
    d.entities.push_back({{"classname", "worldspawn"}});
    datakit::Rules_DeclareClasses(d);
    d.modelOrigins.resize(kSide * kSide + 1, veVec3{0, 0, 0});
    std::string next;
    for (int i = kSide * kSide - 1; i >= 0; --i) {
        const veFloat x = 100 + 130 * static_cast<veFloat>(i % kSide);
        const veFloat z = 100 + 130 * static_cast<veFloat>(i / kSide);
        datakit::LevelBrush b;
        b.min = veVec3{x - 32, 2, z - 32};
        b.max = veVec3{x + 32, 66, z + 32};
        b.model = i + 1;
        d.brushes.push_back(b);
        d.modelOrigins[static_cast<size_t>(i) + 1] = veVec3{x, 34, z};
        datakit::RulesPhysicsObject o;
        o.name = "caja" + std::to_string(i + 1);
        o.model = i + 1;
        o.origin = veVec3{x, 34, z};
        o.mass = 600;
        o.linearDamping = 0.04f;
        o.next = next;
        datakit::Rules_AddPhysicsObject(d, o);
        next = o.name;
    }
    datakit::Rules_AddPhysicalSystem(d, "sistema1", next, "");
    return d;
}

struct Level {
    veWorld* world = nullptr;
    Element elements[kMaxElements];
    ServerApi api{};
    veFloat time = 0;
    Element* system = nullptr;

    Level()
    {
        static const datakit::EnginePtr engine = datakit::NewHeadlessEngine();
        world = BenchWorld_Build(CrateRoom(), engine.get());
        std::memset(elements, 0, sizeof elements);
        for (Element& e : elements)
            Server_InitElement(&e);
        api.side = ApiSide_Server;
        api.owner = this;
        api.GetWorld = [](void* o) { return static_cast<Level*>(o)->world; };
        api.GetGameTime = [](void* o) { return static_cast<Level*>(o)->time; };
        api.NextElement = [](void* o, Element* after, const char* cls) -> Element* {
            Level* l = static_cast<Level*>(o);
            for (int i = after ? static_cast<int>(after - l->elements) + 1 : 0; i < kMaxElements; ++i)
                if (l->elements[i].used && (!cls || std::strcmp(l->elements[i].className, cls) == 0))
                    return &l->elements[i];
            return nullptr;
        };
        api.LinkModel = [](void*, Element* e, veBspModel* model) {
            e->worldModel = model;
            veWorld_SetModelUserData(model, e);
        };
        // The server's move with nothing pushable in the room: the model is
        // placed.
        api.MoveModel = [](void*, Element* mover, const veXform* xf) { return veWorld_PlaceModel(mover->worldModel, xf); };
        if (!world)
            return;
        int slot = 0;
        for (const char* cls : {kPhysicsObjectClass, kPhysicalSystemClass}) {
            veEntityGroup* set = veWorld_FindEntitySet(world, cls);
            for (veLevelEntity* entity = set ? veEntity_NextInSet(set, nullptr) : nullptr; entity;
                 entity = veEntity_NextInSet(set, entity)) {
                Element* e = &elements[slot++];
                e->used = 1;
                e->clientSlot = -1;
                std::strncpy(e->className, cls, sizeof e->className - 1);
                e->entityData = veEntity_GetData(entity);
                if (cls == kPhysicsObjectClass) {
                    PhysicsObject_Spawn(&api, e, e->entityData, "caja");
                } else {
                    PhysicalSystem_Spawn(&api, e, e->entityData, "sistema1");
                    system = e;
                }
            }
        }
        for (int i = 0; i < kSettleFrames; ++i)
            Frame();
    }
    ~Level()
    {
        for (Element& e : elements) {
            if (!e.used)
                continue;
            if (e.control == PhysicsObject_Control)
                PhysicsObject_Free(&api, &e, e.entityData);
            else if (e.control == PhysicalSystem_Control)
                PhysicalSystem_Free(&api, &e, e.entityData);
        }
        veWorld_Free(&world);
    }

    void Frame()
    {
        time += kDt;
        for (Element& e : elements)
            if (e.used && e.control == PhysicsObject_Control)
                PhysicsObject_Control(&api, &e, nullptr, kDt);
        if (system)
            PhysicalSystem_Control(&api, system, nullptr, kDt);
    }

    // The engine alone: the step, then each body's transform placed on its
    // model.
    void BareStep()
    {
        vePhysics_StepAssembly(PhysicalSystem_AssemblyOf(system), kDt);
        for (Element& e : elements) {
            if (!e.used || e.control != PhysicsObject_Control)
                continue;
            vePhysBody* body = PhysicsObject_GetState(&e).body;
            veXform x;
            vePhysics_ReadBodyTransform(body, vePhysics_GetCurrentState(body), &x);
            veWorld_PlaceModel(e.worldModel, &x);
        }
    }
};

void BM_PhysicsObjectsFrameVsBareStep(benchmark::State& state)
{
    static Level level;
    if (!level.world || !level.system || !PhysicalSystem_AssemblyOf(level.system)) {
        state.SkipWithError("crate room not built");
        return;
    }
    const BenchPairTimes t = BenchPair_Run(state, [&] { level.BareStep(); }, [&] { level.Frame(); });
    BenchPair_Report(state, t);
    state.counters["crates"] = kSide * kSide;
}
BENCHMARK(BM_PhysicsObjectsFrameVsBareStep);

} // namespace

BENCHMARK_MAIN();
