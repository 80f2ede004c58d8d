// One frame of the level's effects: the effect manager's tick over 40 rain
// sprays in steady state (each particle a persistent polygon moved between
// leaves), 20 drifting sprites, the demo level's pulsing light and humming
// bolt, against a plain loop doing the same particles' motion and fade on a
// flat array, in matched pairs of one run. "speedup" below 1 is the share of
// the bare arithmetic's rate the whole frame keeps: the cost of the
// polygons, the leaf lookups and the list walk over the motion itself.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Game/ImportsSupport.h"
#include "BenchPair.h"
#include "Fx/EffectManager.h"
#include "Fx/Fx.h"
#include "Game/GameGlobals.h"
#include "Game/GameMgr.h"
#include "Game/Level.h"
#include "Platform/Audio.h"
#include "Platform/Platform.h"
#include "Vfs/Vfs.h"
#include "World/UserPoly.h"
#include "datakit/Collection.h"
#include "datakit/GameData.h"
#include "datakit/LevelWriter.h"

namespace {

constexpr int kSprays = 40;
constexpr int kSprites = 20;
constexpr uint32_t kFrameMs = 16;

uint32_t g_now = 1000;
uint32_t HandClock() { return g_now; }

struct Fixture {
    std::string dir;
    veVFile* root = nullptr;
    GameMgr* mgr = nullptr;

    Fixture()
    {
        char tmpl[] = "/tmp/zv_bench_fx_XXXXXX";
        dir = mkdtemp(tmpl);
        std::vector<DatakitEntry> tree = datakit::GameData_LevelStartFiles();
        Datakit_WriteFolder(dir, tree);
        std::filesystem::current_path(dir);
        Plat_SetBackend(PlatBackend_Headless);
        Plat_Init();
        veVfs_RegisterBuiltInSystems();
        root = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
        veVfs_SetMainSystem(root);
        GameImports imports = gametest::Imports();
        Fx_SetGameLinks(&imports.mgr);
        FxState.clock = HandClock;
        mgr = GameMgr_Create(nullptr, "Zorvane 3D", &imports);
        BASS_Init(1, 44100, 0, nullptr, nullptr);
    }
    ~Fixture()
    {
        GameMgr_Destroy(&mgr);
        veVfs_SetMainSystem(nullptr);
        veVfs_Close(root);
        FxState = FxModuleState{};
        std::error_code ec;
        std::filesystem::current_path("/tmp");
        std::filesystem::remove_all(dir, ec);
    }
};

void Fill(EffectManager* m)
{
    veBitmap* smoke = EM_LoadTexturePair("bmp\\fx\\Smoke_05.bmp", "bmp\\fx\\A_Smk05.bmp", nullptr, nullptr, m->world);
    for (int i = 0; i < kSprays; ++i) {
        EmSpray t{};
        t.always = 1;
        t.texture = smoke;
        t.period = 0.01f;
        t.origin = veVec3{20.0f + 5.0f * static_cast<float>(i), 300, 128};
        t.target = veVec3{t.origin.x, 0, 128};
        t.originSpread = 20;
        t.targetSpread = 20;
        t.sizeMin = 0.05f;
        t.sizeMax = 0.1f;
        t.lifeMin = 1.5f;
        t.lifeMax = 2.0f;
        t.speedMin = 100;
        t.speedMax = 150;
        t.driftVector = veVec3{0, -30, 0};
        for (int c = 0; c < 4; ++c) {
            t.colourA[c] = 150;
            t.colourB[c] = 230;
        }
        EM_AddEffect(m, EmKind_Spray, EM_CreateSpray(m, &t));
    }
    for (int i = 0; i < kSprites; ++i) {
        EmSprite t{};
        t.always = 1;
        t.textures[0] = smoke;
        t.frameCount = 1;
        t.position = t.home = veVec3{30.0f + 10.0f * static_cast<float>(i), 150, 100};
        t.r = t.g = t.b = t.alpha = 200;
        t.size = 0.5f;
        t.wanderSpeed = 0.3f;
        t.wanderRange = 8;
        t.rotationSpeed = i % 2 ? 1.0f : 0.0f;
        EM_AddEffect(m, EmKind_Sprite, EM_CreateSprite(m, &t));
    }
}

struct PlainParticle {
    veVec3 position, velocity, drift;
    float alpha, initialAlpha, life, total;
};

void PlainTick(std::vector<PlainParticle>& ps, float s)
{
    for (PlainParticle& p : ps) {
        p.life -= s;
        if (p.life <= 0)
            p.life = p.total;
        p.position.x += p.velocity.x * s + p.drift.x * s;
        p.position.y += p.velocity.y * s + p.drift.y * s;
        p.position.z += p.velocity.z * s + p.drift.z * s;
        p.velocity.y += p.drift.y * s;
        p.alpha = p.initialAlpha * p.life / p.total;
    }
}

void BM_EffectFrame(benchmark::State& state)
{
    Fixture f;
    if (!f.mgr || !GameMgr_LoadLevel(f.mgr, "levels\\orvak") || !f.mgr->effectManager) {
        state.SkipWithError("the demo level did not load with its effects");
        return;
    }
    EffectManager* m = f.mgr->effectManager;
    Fill(m);
    // Two seconds of frames bring the rain to its steady particle count.
    for (int i = 0; i < 125; ++i) {
        g_now += kFrameMs;
        f.mgr->links.TickEffectManager(m);
        veUserPoly_FlushOnce(m->world);
    }
    const int particles = m->particles.count;
    std::vector<PlainParticle> plain(static_cast<size_t>(particles));
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = PlainParticle{{1, 2, 3}, {0, -120, 0}, {0, -30, 0}, 200, 200, 1.0f + 0.001f * static_cast<float>(i % 500), 2};
    const BenchPairTimes t = BenchPair_Run(
        state,
        [&] {
            PlainTick(plain, kFrameMs * 0.001f);
            benchmark::DoNotOptimize(plain.data());
        },
        [&] {
            g_now += kFrameMs;
            f.mgr->links.TickEffectManager(m);
            veUserPoly_FlushOnce(m->world);
        });
    state.counters["particles"] = particles;
    BenchPair_Report(state, t);
    GameMgr_FreeWorld(f.mgr);
}
BENCHMARK(BM_EffectFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
