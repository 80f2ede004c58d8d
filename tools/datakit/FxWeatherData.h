#pragma once
// The effect manager's level entities: rain (Fx_Lluvia), spouts
// (Fx_Surtidor) and sprite clouds (Fx_Sprite), their class declarations in
// the order the readers take the fields, their default pictures (rain
// streaks, fire sparks, bubbles, each with its alpha twin) and the demo
// level's own rain, spout and bubbles.
#include <string>
#include <vector>

#include "datakit/Collection.h"
#include "datakit/LevelWriter.h"

namespace datakit {

// Declares the three classes once. actorType is the type of their actor
// reference: the class of the entities whose actor a bone is taken from
// ("ptr" leaves the reference unusable, as a level without such entities).
void FxData_DeclareWeatherClasses(LevelDesc& desc, const std::string& actorType = "ptr");

struct GameRain {
    veVec3 origin;
    veVec3 fall{0, -450, 0};      // units per second
    float amount = 100;           // sprays = amount / 50, spread = amount / 2
    float density = 0.5f;
    float dropLife = 1.0f;
    veVec3 colourA{170, 190, 220};
    veVec3 colourB{220, 230, 255};
    std::string texture, alphaTexture;  // under "bmp\fx\"; empty: the default pair
    std::string actor, bone;      // a named entity of the actor type and its bone
    float alpha = 180;
    float sizeMin = 1, sizeMax = 1;
    int active = 1;
};
void FxData_AddRain(LevelDesc& desc, const GameRain& rain);

struct GameSpout {
    veVec3 origin;
    veVec3 angles{0, 90, 0};      // degrees; (0, 90, 0) sprays along +z
    float period = 0.05f;
    float sizeMin = 0.3f, sizeMax = 0.5f;
    float speedMin = 100, speedMax = 150;
    float lifeMin = 1, lifeMax = 1;
    int originSpread = 0, targetSpread = 0;
    veVec3 colourA{255, 255, 255};
    veVec3 colourB{255, 255, 255};
    veVec3 drift{0, 0, 0};
    std::string texture, alphaTexture;
    float effectLife = 0;         // 0: endless
    std::string actor, bone;
    int always = 0;
    float alpha = 255;
    int active = 1;
    std::string model;            // the name of an entity whose "Model" is "*n"; empty: none
};
void FxData_AddSpout(LevelDesc& desc, const GameSpout& spout);

struct GameSprites {
    veVec3 origin;
    veVec3 colour{255, 255, 255};
    float size = 0.5f;
    int count = 1;
    float spreadH = 0, spreadV = 0;
    float wanderMin = 0, wanderRange = 0;
    std::string texture, alphaTexture;
    std::string actor, bone;
    float rotation = 0, shrink = 0, fade = 0;
    float alpha = 255;
    int always = 0;
    float wanderSpread = 0;
    int active = 1;
};
void FxData_AddSprites(LevelDesc& desc, const GameSprites& sprites);

// The three default pairs under "bmp\fx\": "rain.bmp" / "a_rain.bmp",
// "lvsfuego.bmp" / "a_lvsmoke.bmp", "g_bubble.Bmp" / "A_bubl.Bmp".
std::vector<DatakitEntry> FxData_WeatherTextures();

// The demo level's rain over the first room, seen from the start, a spout
// of sparks before the hearth and bubbles over the second room's pool.
void FxData_AddOrvakWeather(LevelDesc& desc);

} // namespace datakit
