#pragma once
// A full level for the online tests: the demo level "orvak" with a hundred
// item objects (the most a level sets up) and all eight enemy kinds, as an
// author would ship it, saved as "levels\gentio.bsp" beside the demo data.
#include <vector>

#include "datakit/Collection.h"
#include "datakit/LevelWriter.h"

namespace datakit {

constexpr const char* kCrowdLevelName = "gentio";
constexpr int kCrowdObjects = 100;
constexpr int kCrowdEnemies = 8;

// Orvak with its gem and its hunter, and 99 more gems hung in a grid under
// the first room's ceiling (out of every player's reach, each on the radar
// near and far), seven standing enemies of kinds 2-8 in the second room
// that never shoot, and a radar that shows them: a ConfigRadar entity and
// the scoreboard's radar row switched on.
LevelDesc Crowd_Level();
// The level compiled under "levels\", for a folder that holds the demo
// data already (the enemies' actors, the gem, the level-start files).
std::vector<DatakitEntry> Crowd_Files();

} // namespace datakit
