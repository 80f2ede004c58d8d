// One server frame of 16 enemies hunting a player in the test room, as a
// matched pair (BenchPair.h): the think pass of every bot (target choice,
// sight, mode, goal search by probing walks, slide move, fire decision)
// against a plain loop of the same 16 sight traces from each bot's eye to
// the player's. A think pass is a handful of sweeps per bot, so expect it to
// take several times the plain loop; the ratio shows how many.
#include "Game/Element.h"
#include "Game/LevelWeapons.h"
#include "Game/ServerApi.h"
#include "Rules/BotMind.h"
#include "World/Collision.h"
#include "datakit/PlayWorlds.h"
#include "datakit/StandInModules.h"

#include "BenchPair.h"
#include "BenchWorld.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr int kBots = 16;
constexpr veFloat kDt = 0.01f;

veWorld* World()
{
    static const datakit::EnginePtr engine = datakit::NewHeadlessEngine();
    static veWorld* world = BenchWorld_Build(datakit::Play_TestRoom(), engine.get());
    return world;
}

struct Frame {
    veWorld* world = nullptr;
    veFloat time = 0;
    std::vector<Element> elements;
};

Element Body(veVec3 at)
{
    Element e;
    std::memset(&e, 0, sizeof e);
    Server_InitElement(&e);
    e.used = 1;
    e.position = e.previousPosition = at;
    veXform_SetIdentity(&e.transform);
    e.transform.TX = at.x;
    e.transform.TY = at.y;
    e.transform.TZ = at.z;
    e.bounds = veExtBox{{-30, -5, -30}, {30, 185, 30}};
    e.kindBits = 3;
    e.hittable = 1;
    e.health = 100;
    e.clientSlot = -1;
    return e;
}

void BM_ThinkPassVsSightTraces(benchmark::State& state)
{
    veWorld* world = World();
    if (!world) {
        state.SkipWithError("test room not built");
        return;
    }
    for (int slot = 0; slot < kWeaponSlots; ++slot)
        Weapon_SetDefaults(slot, &Weapons[slot]);
    static Frame frame;
    frame.world = world;
    frame.elements.assign(kBots + 1, Element{});
    frame.elements[0] = Body(veVec3{0, 5, 300});
    frame.elements[0].clientSlot = 0;
    frame.elements[0].actorIndex = 0;
    for (int i = 0; i < kBots; ++i) {
        Element& e = frame.elements[static_cast<size_t>(i + 1)];
        e = Body(veVec3{static_cast<veFloat>(-450 + 60 * i), 5, static_cast<veFloat>(-150 + 20 * (i % 4))});
        std::strcpy(e.className, kBotActorClass);
        e.actorIndex = 120;
        e.nonPlayerDamage = 1;
        e.shotOffset = veVec3{0, 130, 0};
        e.hasItem[0] = 1;
        e.itemAmount[0] = 1000;
        BotSettings* s = Bot_Settings(&e);
        *s = BotSettings{};
        s->speed = 900;
        s->armed = 1;
        s->skill = 2;
        s->preferredDistance = 300;
        s->maxStep = 48;
        s->maxDrop = 120;
        for (veFloat& r : s->weaponRange)
            r = 1500;
        s->runMotion = 1;
        s->patrolIndex = 1;
        s->seekHealth = s->seekAmmo = 1;
        Bot_CreateMind(&e);
    }
    ServerApi api{};
    api.owner = &frame;
    api.GetWorld = [](void* o) { return static_cast<Frame*>(o)->world; };
    api.GetGameTime = [](void* o) { return static_cast<Frame*>(o)->time; };
    api.NextElement = [](void* o, Element* after, const char* cls) -> Element* {
        std::vector<Element>& all = static_cast<Frame*>(o)->elements;
        for (size_t i = after ? static_cast<size_t>(after - all.data()) + 1 : 0; i < all.size(); ++i)
            if (all[i].used && (!cls || std::strcmp(all[i].className, cls) == 0))
                return &all[i];
        return nullptr;
    };
    // Let the bots find their target and start their walks, then keep that
    // frame to run again and again.
    for (int f = 0; f < 50; ++f) {
        frame.time += kDt;
        for (size_t i = 1; i < frame.elements.size(); ++i)
            frame.elements[i].control(&api, &frame.elements[i], nullptr, kDt);
    }
    const std::vector<Element> start = frame.elements;
    std::vector<BotMind> minds;
    for (size_t i = 1; i < start.size(); ++i)
        minds.push_back(*start[i].botMind);
    const veFloat startTime = frame.time;

    int seen = 0;
    const veVec3 mn{-1, -1, -1}, mx{1, 1, 1};
    auto traces = [&] {
        const Element& p = frame.elements[0];
        const veVec3 to{p.position.x, p.position.y + kBotEyeHeight, p.position.z};
        for (size_t i = 1; i < frame.elements.size(); ++i) {
            const Element& e = frame.elements[i];
            const veVec3 from{e.position.x, e.position.y + kBotEyeHeight, e.position.z};
            veSweepResult r{};
            const veSweepRequest q{&mn, &mx, &from, &to, 0x43, veQuery_Models, -1, nullptr, &r, nullptr};
            seen += veCollision_Sweep(world, &q) ? 0 : 1;
        }
    };
    auto think = [&] {
        for (size_t i = 1; i < frame.elements.size(); ++i) {
            BotMind* mind = frame.elements[i].botMind;
            frame.elements[i] = start[i];
            *mind = minds[i - 1];
        }
        frame.time = startTime + kDt;
        for (size_t i = 1; i < frame.elements.size(); ++i)
            frame.elements[i].control(&api, &frame.elements[i], nullptr, kDt);
    };
    const BenchPairTimes t = BenchPair_Run(state, traces, think);
    benchmark::DoNotOptimize(seen);
    BenchPair_Report(state, t);
    for (size_t i = 1; i < frame.elements.size(); ++i) {
        std::free(frame.elements[i].botMind);
        frame.elements[i].botMind = nullptr;
    }
}
BENCHMARK(BM_ThinkPassVsSightTraces)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
