#include "Fx/FxPool.h"

#include "Base/Heap.h"
#include "Fx/Fx.h"
#include "Game/GameMgr.h"
#include "Game/Movement.h"

namespace {
FxPool* CreateLevelPool(veWorld* world)
{
    FxPool* pool = static_cast<FxPool*>(veHeap_AllocateClear(sizeof(FxPool)));
    if (!pool)
        return nullptr;
    pool->world = world;
    if (!Fx_Create(pool)) {
        Fx_Destroy(pool);
        veHeap_Free(pool);
        return nullptr;
    }
    return pool;
}

// The local client's element emitters run first, as its element frame
// would, so that what they start plays its first frame in this render.
int TickLevelPool(FxPool* pool, float step)
{
    Client* client = FxState.localClient ? FxState.localClient() : nullptr;
    // Only the local player crouches; online, a trace may be anyone's.
    pool->crouched = client && !client->online && PlayerMovement.crouched;
    Fx_RunEmitters(pool, client, step);
    Fx_Tick(pool, step);
    return 1;
}

void DestroyLevelPool(FxPool* pool)
{
    Fx_Destroy(pool);
    veHeap_Free(pool);
}
} // namespace

void FxPool_SetGameLinks(GameMgrLinks* links)
{
    if (!links)
        return;
    links->CreateFxPool = CreateLevelPool;
    links->TickFxPool = TickLevelPool;
    links->DestroyFxPool = DestroyLevelPool;
    links->SpawnFx = Fx_Spawn;
}
