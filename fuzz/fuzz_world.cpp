// The level reader and the world build over arbitrary bytes: every input
// either builds a world (then queried and freed) or is refused with the
// error-log trail; nothing may read out of bounds. Seeds in
// corpus/fuzz_world/ come from the level writer's scenes.
#include "Base/Heap.h"
#include "Vfs/Vfs.h"
#include "World/Collision.h"
#include "World/Entities.h"
#include "World/World.h"

#include <cstdint>

#include "FuzzInput.h"
#include "datakit/StandInModules.h"

namespace {

// A few queries through whatever trees the input holds.
void Query(veWorld* w)
{
    const veVec3 points[] = {{0, 0, 0}, {64, 128, 40}, {400, 128, 50}, {-300, 20, 10}};
    const veVec3 mn{-8, -8, -8}, mx{8, 8, 8};
    for (const veVec3& a : points) {
        veContentsResult c{};
        veCollision_TestBox(w, &a, &mn, &mx, veQuery_Models, -1, nullptr, nullptr, &c);
        for (const veVec3& b : points) {
            veVec3 impact{};
            veCollision_TraceSegment(w, &a, &b, -1, veQuery_Models, &impact, nullptr, nullptr, nullptr, nullptr, -1,
                                     nullptr, nullptr);
            veSweepResult r{};
            const veSweepRequest q{&mn, &mx, &a, &b, -1, veQuery_Models, -1, nullptr, &r, nullptr};
            veCollision_Sweep(w, &q);
        }
    }
    veEntityGroup* all = veWorld_FindEntitySet(w, nullptr);
    for (veLevelEntity* e = veEntity_NextInSet(all, nullptr); e; e = veEntity_NextInSet(all, e)) {
        char name[32];
        veEntity_CopyName(e, sizeof(name), name);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One engine for the whole run: the worlds are built for it and freed.
    static const datakit::EnginePtr engine = datakit::NewHeadlessEngine();
    veVFile* f = Fuzz_OpenInput(data, size);
    if (!f)
        return 0;
    veWorld* w = veWorld_Build(f, engine.get());
    veVfs_Close(f);
    if (w) {
        Query(w);
        veWorld_Free(&w);
    }
    return 0;
}
