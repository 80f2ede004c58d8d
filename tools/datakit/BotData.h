#pragma once
// Bots in levels: the declarations of the bot classes (BotActorStart from
// the game's own field table, the patrol points it refers to, BlockActor),
// their entities, and the demo level's enemy with an actor of its own.
#include <string>
#include <utility>
#include <vector>

#include "datakit/Collection.h"
#include "datakit/LevelWriter.h"

namespace datakit {

// Declares "BotActorStart", "BotPatrolPoint" (origin) and "BlockActor"
// (origin, model) once.
void BotData_DeclareClasses(LevelDesc& desc);
// A BotActorStart entity at origin; fields by their names in the class
// table ("salud", "dispara", ...), the others left blank (read as 0).
void BotData_AddStart(LevelDesc& desc, veVec3 origin,
                      const std::vector<std::pair<std::string, std::string>>& values, const std::string& name = "");
void BotData_AddPatrolPoint(LevelDesc& desc, const std::string& name, veVec3 origin);
// A BlockActor over world model `model` (its brushes must exist) and the
// entity that names the model for it.
void BotData_AddBlockActor(LevelDesc& desc, const std::string& name, int model, veVec3 origin);

// The fields of an armed hunter that sees 4 s without sight before it
// stands and waits, walks at speed 900, shoots the blaster within 1500 and
// respawns 3 s after its fall: what the demo's enemy carries.
std::vector<std::pair<std::string, std::string>> BotData_Hunter();

// The demo's enemy in orvak's second room, declared with its classes.
void BotData_AddOrvakEnemy(LevelDesc& desc);
// The demo enemy's own actor: the figure in a red tunic with green skin,
// "actors/orvak_enemigo1.act" (the level's own enemy kind 1).
void BotData_AddDemoFiles(std::vector<DatakitEntry>& tree);

} // namespace datakit
