// Prediction replay: Client_Reconcile over 10, 50 and 100 queued moves of
// the own player in a datakit room, against as many direct Client_ApplyMove
// runs of the same moves, timed in alternation in one run. The replay adds
// the record's reset and the element frame to the moves themselves, so
// "speedup" (direct time / replay time) should stay near 1 at every length:
// a replay costs what its moves cost, growing linearly.
#include "BenchPair.h"
#include "BenchWorld.h"

#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Game/Client.h"
#include "Game/ClientMove.h"
#include "Game/ClientView.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/ModuleTable.h"
#include "Game/NetMgr.h"
#include "World/World.h"
#include "datakit/LevelScenes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {
constexpr int kOwn = 3;
constexpr int kWalkControl = 1;
constexpr veFloat kDt = 0.01f;
// Replays per timed interval, so that an interval lasts tens of microseconds,
// far above what reading the clock costs.
constexpr int kRounds = 50;

// The player's walk along the move's yaw, as the player control moves a
// player on flat ground without its collision.
int Walk(ServerApi* api, Element* self, Element*, veFloat dt)
{
    const MoveCmd* move = ServerApi_GetClientMove(api, self->clientSlot);
    if (!move)
        return 1;
    self->transform.TX += -std::sin(move->yaw) * move->forward * dt;
    self->transform.TZ += -std::cos(move->yaw) * move->forward * dt;
    return 1;
}

struct Rig {
    veEngine* engine = nullptr;
    std::unique_ptr<GameMgr> gm = std::make_unique<GameMgr>();
    NetMgr* net = NetMgr_Create(1);
    GameRules rules{};
    Client* client = nullptr;
    std::vector<MoveNode> moves;

    explicit Rig(int count)
    {
        veModuleTable modules{};
        Game_FillModuleTable(&modules);
        engine = veSystem_NewEngine(nullptr, "bench-no-drivers", "Zorvane 3D", &modules);
        gm->engine = engine;
        gm->world = BenchWorld_Build(datakit::Scene_Room(), engine);
        rules.controls[kWalkControl] = Walk;
        client = Client_Create(engine, ClientMode_Network, gm.get(), net, (640u << 16) | 480u, 1, &rules);
        client->ownElement = kOwn;
        client->ownSlot = 0;
        Element& own = client->elements[kOwn];
        own.used = 1;
        own.clientSlot = 0;
        own.control = Walk;
        own.moveTime = 0.0f;
        for (int i = 0; i < count; ++i) {
            const MoveNode m{.clientTime = kDt * static_cast<veFloat>(i + 1), .step = kDt, .forward = 700.0f,
                             .pitch = 0.0f, .yaw = 0.01f * static_cast<veFloat>(i), .position = {256, 20, 256},
                             .buttons = 0, .weapon = 0, .item = 0, .value = 0, .next = nullptr};
            moves.push_back(m);
            Client_PushMove(client, &m);
        }
    }
    ~Rig()
    {
        Client_Destroy(client);
        NetMgr_Destroy(net);
        veWorld_Free(&gm->world);
        veSystem_DisposeEngine(&engine);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool Ready() const { return engine && gm->world && client; }
    Element& Own() { return client->elements[kOwn]; }
    void Reset()
    {
        Own().position = {256, 20, 256};
        Own().angles = {0, 0, 0};
        veXform_SetTranslation(&Own().transform, 256, 20, 256);
    }
};

void BM_PredictionReplay(benchmark::State& state)
{
    Game_Imports.shell = GameShellLinks{};
    ClientMoveVars = ClientMoveState{};
    Game_Imports.move = ClientMoveLinks{};
    ClientViewVars = ClientViewState{};
    Game_Imports.view = ClientViewLinks{};
    const int count = static_cast<int>(state.range(0));
    Rig rig(count);
    if (!rig.Ready()) {
        state.SkipWithError("no room");
        return;
    }
    const BenchPairTimes t = BenchPair_Run(
        state,
        [&] {
            for (int r = 0; r < kRounds; ++r) {
                rig.Reset();
                for (const MoveNode& m : rig.moves)
                    Client_ApplyMove(rig.client, &m);
                benchmark::DoNotOptimize(rig.Own().position);
            }
        },
        [&] {
            for (int r = 0; r < kRounds; ++r) {
                rig.Reset();
                Client_Reconcile(rig.client, &rig.Own());
                benchmark::DoNotOptimize(rig.Own().position);
            }
        });
    BenchPair_Report(state, t);
    state.counters["moves"] = count;
}
BENCHMARK(BM_PredictionReplay)->Arg(10)->Arg(50)->Arg(100);
} // namespace

BENCHMARK_MAIN();
