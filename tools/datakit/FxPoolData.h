#pragma once
// The effect pool's and the coronas' pictures, drawn here: explosion
// fireballs, smoke puffs, blood, weapon particles and the ten corona glows,
// each with its alpha twin (the particles are their own alpha); and the
// Corona and ModelController classes with their entities for levels.
#include <string>
#include <vector>

#include "datakit/Collection.h"
#include "datakit/LevelWriter.h"

namespace datakit {

// Every file the effect pool and the coronas load at a level start, under
// "bmp\fx\" and "bmp\explode\" (the smoke puff "Smoke_05" is the system
// textures' own and is not written again).
std::vector<DatakitEntry> FxData_PoolTextures();

struct GameCorona {
    veVec3 position;
    int fade = 1;
    float fadeTime = 0.5f;
    int nearSize = 40;
    int farSize = 10;
    int maxDistance = 2000;
    int farDistance = 800;
    int nearDistance = 100;
    int turnsWithModel = 0;
    std::string model;            // the name of an entity whose "Model" is "*n"; empty: none
    veVec3 colour{255, 255, 255};
    int active = 1;
    int number = 0;
    float alpha = 255.0f;
    int texture = 1;
    std::string name;
};
// Declares "Corona" (once) and adds the entity.
void FxData_AddCorona(LevelDesc& desc, const GameCorona& corona);

struct GameModelController {
    std::string model;            // as for a corona
    int active = 1;
    int key = 0;
    std::string name;
};
// Declares "ModelController" (once) and adds the entity.
void FxData_AddModelController(LevelDesc& desc, const GameModelController& controller);

// A pale blue corona on the level's first DynamicLight, seen from anywhere
// in its room and fading a quarter second after it is hidden.
void FxData_AddLightCorona(LevelDesc& desc);

} // namespace datakit
