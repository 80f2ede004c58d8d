#include "Game/LevelDefaults.h"

#include "Game/LevelConfigItems.h"

void Cfg_SetFirstLoadDefaults(void)
{
    ActorSettings_SetFirstLoadDefaults();
}
