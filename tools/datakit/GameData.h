#pragma once
// Level-start data of the game side: the player start and the weapon
// configuration entity a level carries, the system textures with their
// alpha twins (drawn here), and the level's movement, menu and interface
// sounds (synthesised here).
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

// The demo level "orvak" turned +y up for the game side (its heights
// stretched so that a player passes the doorway), with its player start on
// the first room's floor and the blaster's configuration.
LevelDesc GameData_Orvak();

// Every system texture and alpha twin the level start loads, under "bmp\".
std::vector<DatakitEntry> GameData_SystemTextures();
// The level sounds under "wav\": footsteps on ground, metal, water and the
// other surfaces, flight, menu and interface tones.
std::vector<DatakitEntry> GameData_LevelSounds();

} // namespace datakit
