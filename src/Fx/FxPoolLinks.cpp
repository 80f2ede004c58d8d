#include "Fx/FxPool.h"

#include "Base/Heap.h"
#include "Base/Text.h"
#include "Fx/Corona.h"
#include "Fx/Fx.h"
#include "Fx/ModelCtl.h"
#include "Game/GameImports.h"
#include "Game/GameGlobals.h"
#include "Game/GameMgr.h"
#include "Game/Level.h"
#include "Game/LevelConfigScene.h"
#include "Game/Movement.h"

namespace {
FxPool* CreateLevelPool(veWorld* world)
{
    FxPool* pool = static_cast<FxPool*>(veHeap_AllocateClear(sizeof(FxPool)));
    if (!pool)
        return nullptr;
    pool->world = world;
    // The level's animation is the frame name its Animacion reader kept,
    // "nohay" when the level has none.
    veStr_Copy(FxPlayback.name, sizeof FxPlayback.name, LevelScene.animation.frames);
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
    Client* client = Game_Imports.fx.LocalClient ? Game_Imports.fx.LocalClient() : nullptr;
    // Only the local player crouches; online, a trace may be anyone's.
    pool->crouched = client && !client->online && PlayerMovement.crouched;
    Fx_RunEmitters(pool, client, step);
    Fx_Tick(pool, step);
    if (client)
        Corona_Frame(pool->world, &client->camera, step);
    if (!ModelCtl_Frame(pool->world, step)) {
        Game_Error("[ERROR] En proceso 'Client_RenderWorld'. Fallo procesando zorvanees 'ModelController'.\n");
        return 0;
    }
    return 1;
}

// The level's coronas and controllers go with its pool, while the world
// still lives.
void DestroyLevelPool(FxPool* pool)
{
    Corona_Destroy();
    ModelCtl_Destroy();
    Fx_Destroy(pool);
    veHeap_Free(pool);
}

int ReadCoronas(GameMgr* mgr)
{
    return mgr->world ? Corona_Create(mgr->world) : 1;
}

int ReadModelControllers(GameMgr* mgr)
{
    return mgr->world ? ModelCtl_Create(mgr->world) : 1;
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
    links->readers[LevelRead_Corona] = ReadCoronas;
    links->readers[LevelRead_ModelController] = ReadModelControllers;
}
