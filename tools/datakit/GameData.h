#pragma once
// Level-start data of the game side: the player start and the weapon
// configuration entity a level carries, the system textures with their
// alpha twins (drawn here), and the level's movement, menu and interface
// sounds (synthesised here).
#include <string>
#include <vector>

#include "datakit/Collection.h"
#include "datakit/LevelWriter.h"

namespace datakit {

// Declares "DeathMatchStart" (its origin only) and places the one start of
// the level at origin, which the caller must put at least 5 units above a
// floor with 195 units of open space above it and 30 to every side.
void GameData_AddPlayerStart(LevelDesc& desc, veVec3 origin);
// Declares "ConfigArmaUno" with the blaster's fields in their reading order
// ("velocidad", "modelo", "sonido_disparo", ..., "escala_1", ..., "activo",
// "cadencia", "danyo"), up to its damage.
void GameData_DeclareBlasterConfig(LevelDesc& desc);
// The declaration and one active entity with the given projectile speed.
void GameData_AddBlasterConfig(LevelDesc& desc, float projectileSpeed);

// The effect classes in the order their readers take the fields:
// "DynamicLight", "LuzJugador", "ElectricBolt" and "BoltTerminus" (the end
// point a bolt's "Terminus" names). Declared once however often it is
// called.
// A number as the entity writers print field values ("%g").
std::string GameData_Number(double v);
// Whether the level already declares the class (carries its typedef).
bool GameData_Declared(const LevelDesc& desc, const std::string& className);
void GameData_DeclareEffectClasses(LevelDesc& desc);

struct GameDynamicLight {
    veVec3 position;
    int minRadius = 0;
    int maxRadius = 200;
    int blend = 0;
    std::string radiusFunction;   // empty: the field is left blank
    float cycleTime = 1.0f;
    veVec3 colour{255, 255, 255};
    int active = 1;
    int number = 0;
    float spotAngle = 0.0f;
    veVec3 spotAngles{0, 0, 0};
    std::string name;
};
void GameData_AddDynamicLight(LevelDesc& desc, const GameDynamicLight& light);

struct GamePlayerLight {
    int minRadius = 100;
    int maxRadius = 300;
    std::string radiusFunction = "z";
    float cycleTime = 1.0f;
    veVec3 colour{255, 240, 200};
    float spotAngle = 0.0f;
};
void GameData_AddPlayerLight(LevelDesc& desc, const GamePlayerLight& light);

struct GameElectricBolt {
    veVec3 origin;
    veVec3 terminus;
    bool withTerminus = true;     // false: the field names nothing
    int number = 0;
    int soundOn = 1;
    int width = 4;
    int segments = 32;
    int intermittent = 0;
    float minInterval = 1.0f;
    float maxInterval = 3.0f;
    float wildness = 0.5f;
    int dominant = 2;
    veVec3 colour{160, 160, 255};
    std::string soundName;
    std::string name;             // also names its terminus "<name>_fin"
};
void GameData_AddElectricBolt(LevelDesc& desc, const GameElectricBolt& bolt);

// The demo level "orvak" turned +y up for the game side (its heights
// stretched so that a player passes the doorway), with its player start on
// the first room's floor, the blaster's configuration, and in the first
// room a pulsing blue light beside a humming bolt along the far wall.
LevelDesc GameData_Orvak();

// Every system texture and alpha twin the level start loads, under "bmp\",
// the bolt's band "bmp\fx\bolt.bmp" included.
std::vector<DatakitEntry> GameData_SystemTextures();
// The level sounds under "wav\": footsteps on ground, metal, water and the
// other surfaces, flight, menu and interface tones, and the bolts' hum
// "loopbzzt" and crack "onebzzt".
std::vector<DatakitEntry> GameData_LevelSounds();
// The files a load of the demo level orvak reads: the level, the system
// textures and the level sounds.
std::vector<DatakitEntry> GameData_LevelStartFiles();
// The same around a level already compiled.
std::vector<DatakitEntry> GameData_LevelStartFiles(const std::vector<uint8_t>& level);

} // namespace datakit
