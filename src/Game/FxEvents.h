#pragma once
// How the game side starts a short visual effect (an explosion, an impact,
// a respawn or teleport flash) without naming the effect systems, which sit
// above it.
//
// On the server: ServerApi_Explosion (Game/ServerApi.h) with one of the
// FxType numbers below, a position and a sound row; it sends the explosion
// record to every client, and each client shows the effect in its level's
// effect pool through GameFx_Spawn. Code that runs on a client (or a test)
// may call GameFx_Spawn itself; nothing is sent then.
//
// One thread; nothing is locked.
#include <cmath>

#include "Base/Math.h"
#include "Game/GameGlobals.h"
#include "Game/GameMgr.h"

enum FxType : int {
    FxType_Explosion = 0,        // grenades and rockets (sound 1)
    FxType_Flash = 1,            // respawns, deaths, teleports, blaster impacts
    FxType_BigExplosion = 2,     // the command expl
    FxType_LevelAnimation = 4,   // the level's own animation (command ani1)
    FxType_Impact = 5,           // blaster impacts: a small red burst
    FxType_RocketBlast = 6,      // a rocket on a wall
    FxType_Explosion3 = 7,
    FxType_Explosion4 = 8,
};
constexpr int kFxTypeCount = 9;  // 0-8; 3 is not an effect

// The sound rows the server sends with them.
enum : int {
    FxSound_Explosion = 1,
    FxSound_BlasterImpact = 15,
    FxSound_Respawn = 17,
    FxSound_Death = 18,
    FxSound_Expl = 25,
    FxSound_Teleport = 27,
    FxSound_LevelAnimation = 34,
};

// Starts an effect of a type in the level's effect pool. Returns 1 when it
// was started, when the pool is full, when no level (or no pool) is loaded
// and when the position is not finite (the record is dropped); 0, after the
// critical error, for a type the pool does not know (3 or above 8).
inline int GameFx_Spawn(GameMgr* mgr, const veVec3& position, int type)
{
    if (!mgr || !mgr->fxPool || !mgr->links.SpawnFx)
        return 1;
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return 1;
    if (!mgr->links.SpawnFx(mgr->fxPool, &position, type)) {
        Game_Error("[ERROR] Comando 'FX_EXPLOSION' fall\xF3 para el tipo de explosi\xF3n: %i\n", type);
        return 0;
    }
    return 1;
}
