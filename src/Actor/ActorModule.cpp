/*
 * Puts the actor and motion functions into the engine's module table, so that code holding the
 * table can reach them through its pointers. A null table is ignored, and entries not named here
 * are left alone.
 */
#include "Actor/Actor.h"

#include "Actor/Motion.h"
#include "Engine/ModuleTable.h"

void veActor_FillModuleTable(veModuleTable* table)
{
    if (!table)
        return;
    table->actor.CreatePuppet = veActor_CreatePuppet;
    table->actor.DropPuppet = veActor_DropPuppet;
    table->actor.AddReference = veActor_AddReference;
    table->actor.Destroy = veActor_Destroy;
    table->actor.GetCollisionBox = veActor_GetCollisionBox;
    table->actor.Render = veActor_Render;
    table->actor.RenderMirrored = veActor_RenderMirrored;
    table->actor.RenderShadow = veActor_RenderShadow;
    table->actor.GetHintBox = veActor_GetHintBox;
    table->actor.SetNotDrawn = veActor_SetNotDrawn;
    table->motion.Read = veMotion_Read;
    table->motion.Destroy = veMotion_Destroy;
}
