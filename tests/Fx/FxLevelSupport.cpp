/*
 * Steps the world's visibility stamp forward and back again, so the hide and show calls must pair
 * up.
 */
#include "FxLevelSupport.h"

#include "World/WorldRecord.h"

namespace fxtest {

void LevelFixture::HideEveryLeaf()
{
    veWorld* world = fx.mgr->world;
    world->visActive = 1;
    ++world->visFrame;
}

void LevelFixture::ShowEveryLeaf()
{
    veWorld* world = fx.mgr->world;
    world->visActive = 0;
    --world->visFrame;
}

} // namespace fxtest
