/*
 * Clears the caller's table, then lets the world, render, sound, actor and logo modules fill their
 * entries; a null table is ignored.
 */
#include "Game/ModuleTable.h"

#include "Actor/Actor.h"
#include "Logo/Logo.h"
#include "World/Render.h"
#include "World/SoundWorld.h"
#include "World/World.h"

void Game_FillModuleTable(veModuleTable* table)
{
    if (!table)
        return;
    *table = veModuleTable{};
    veWorld_FillModuleTable(table);
    veRender_FillModuleTable(table);
    veWorld_FillSoundEntries(table);
    veActor_FillModuleTable(table);
    veLogo_FillModuleTable(table);
}
