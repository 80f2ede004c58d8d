// The game rules' per-frame costs as matched pairs (BenchPair.h), in the
// test room: one frame of 100 rockets under their control process against
// the 100 segment traces of the same steps (a rocket's frame is one trace
// and a little arithmetic, so expect about 1), and radius damage over 512
// elements out of reach against a plain distance loop over them.
#include "Game/Element.h"
#include "Game/LevelWeapons.h"
#include "Game/ServerApi.h"
#include "Rules/Damage.h"
#include "Rules/Weapons.h"
#include "World/Collision.h"
#include "datakit/PlayWorlds.h"
#include "datakit/StandInModules.h"

#include "BenchPair.h"
#include "BenchWorld.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {
constexpr int kRockets = 100;
constexpr veFloat kDt = 0.01f;

// Both statics are built on the first call and shared by later ones. The engine is declared first
// because the world is built on it, and a failed build stays null, so callers must test the
// result.
veWorld* World()
{
    static const datakit::EnginePtr engine = datakit::NewHeadlessEngine();
    static veWorld* world = BenchWorld_Build(datakit::Play_TestRoom(), engine.get());
    return world;
}

// Gives each rocket its own lane: x runs from -400 for i = 0 to 392 for i = 99, in steps of 8, all
// at y 150 and z 0.
Element Rocket(int i)
{
    Element e;
    std::memset(&e, 0, sizeof e);
    Server_InitElement(&e);
    e.used = 1;
    e.control = Weapon_RocketControl;
    e.age = 1;
    veXform_SetIdentity(&e.transform);
    e.transform.TX = static_cast<veFloat>(-400 + 8 * i);
    e.transform.TY = 150;
    e.transform.TZ = 0;
    e.transform.AZ = e.transform.BZ = 0;
    e.transform.CZ = -1;   // flies along -z: its positive third column
    // Turned together with the third column, so the matrix stays a proper rotation (half a turn
    // about y) and not a mirror image.
    e.transform.AX = -1;
    // Must match the translation above, since the baseline traces start from this field.
    e.position = veVec3{e.transform.TX, e.transform.TY, e.transform.TZ};
    return e;
}

void BM_RocketFrameVsItsTrace(benchmark::State& state)
{
    veWorld* world = World();
    if (!world) {
        state.SkipWithError("test room not built");
        return;
    }
    // Has to come before the step length below, which reads projectileSpeed from this entry.
    Weapon_SetDefaults(2, &Weapons[2]);
    ServerApi api{};
    api.owner = world;
    api.GetWorld = [](void* o) { return static_cast<veWorld*>(o); };
    std::vector<Element> start, rockets;
    for (int i = 0; i < kRockets; ++i)
        start.push_back(Rocket(i));
    // Distance covered in one frame, so each baseline trace spans a single frame's flight.
    const veFloat step = (Weapons[2].projectileSpeed) * kDt;
    int hits = 0;
    // Leaves the start list untouched, so every round traces the same 100 segments.
    auto traces = [&] {
        for (Element& e : start) {
            const veVec3 end{e.position.x, e.position.y, e.position.z - step};
            ElementFilterContext filter{&api, &e};
            veVec3 impact;
            hits += veCollision_TraceSegment(world, &e.position, &end, 0x43, 6, &impact, nullptr, nullptr, nullptr,
                                             nullptr, -1, Element_IgnoreSelfAndOwner, &filter);
        }
    };
    auto frames = [&] {
        // Puts the rockets back at their start; without it each round would carry on from where
        // the last one left them. The copy is timed as part of this side.
        rockets = start;
        for (Element& e : rockets)
            Weapon_RocketControl(&api, &e, nullptr, kDt);
    };
    const BenchPairTimes t = BenchPair_Run(state, traces, frames);
    benchmark::DoNotOptimize(hits);
    BenchPair_Report(state, t);
}
BENCHMARK(BM_RocketFrameVsItsTrace)->Unit(benchmark::kMicrosecond);

struct Crowd {
    std::vector<Element> elements;
};

void BM_RadiusDamageVsDistanceLoop(benchmark::State& state)
{
    static Crowd crowd;
    crowd.elements.assign(kMaxElements, Element{});
    for (int i = 0; i < kMaxElements; ++i) {
        Element& e = crowd.elements[static_cast<size_t>(i)];
        Server_InitElement(&e);
        e.used = 1;
        e.kindBits = 3;
        // The nearest element stands at x = 1000, well beyond the 320 radius measured from the
        // zeroed source.
        e.position = veVec3{static_cast<veFloat>(1000 + i * 10), 0, 0};
    }
    Element source;
    std::memset(&source, 0, sizeof source);
    Server_InitElement(&source);
    ServerApi api{};
    api.owner = &crowd;
    // Resumes just past the previous result, or at index 0 when it is null, so that pointer must
    // lie inside this vector. With nobody in reach, one call scans the whole list and returns
    // null. The name argument is ignored.
    api.NextElementNear = [](void* o, Element* centre, Element* after, const char*, veFloat radius) -> Element* {
        std::vector<Element>& all = static_cast<Crowd*>(o)->elements;
        for (size_t i = after ? static_cast<size_t>(after - all.data()) + 1 : 0; i < all.size(); ++i)
            if (veVec3_DistanceBetween(&all[i].position, &centre->position) <= radius)
                return &all[i];
        return nullptr;
    };
    int near = 0;
    auto loop = [&] {
        for (const Element& e : crowd.elements)
            near += veVec3_DistanceBetween(&e.position, &source.position) <= 320;
    };
    auto radius = [&] { Player_RadiusDamage(&api, &source, 35, 450, 320, kDt); };
    const BenchPairTimes t = BenchPair_Run(state, loop, radius);
    benchmark::DoNotOptimize(near);
    BenchPair_Report(state, t);
}
BENCHMARK(BM_RadiusDamageVsDistanceLoop)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
