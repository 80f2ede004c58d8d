#pragma once
// Teleports: box volumes of the level (Teletransporte entities) that move
// whatever enters them to a destination once the entity's command file
// agrees. A player needs the entity's player switch (and the use button when
// it asks for it), another element the switch for others; the player file
// or the others' file runs, and an answer of 0 leaves the toucher where it
// is. The destination is absolute, or added to the toucher's position. The
// spinning icon hides for the re-arm delay; a teleport that is not reusable
// goes after its first use. Server side; one thread.
//
// Fields by place, in the class's declaration order: 0 element, 1 origin
// (point), 2 player file, 3 others' file (strings), 4 use key, 5 icon shown
// (ints), 6-8 half sizes x, y, z (floats, each at least 5), 9 enabled,
// 10 reusable (ints), 11 re-arm delay (float, s), 12 destination (point),
// 13 absolute, 14 effect, 15 opens for players, 16 opens for others,
// 17 hint box, 18 action-key order, 19 debounce mode (ints).
#include "Base/Math.h"
#include "Game/Element.h"

struct GameRules;
struct ServerApi;
struct veWorld;

constexpr const char* kTeleportClass = "Teletransporte";
constexpr int16_t kTeleportActor = 34;
constexpr int kTeleportSound = 27;
constexpr veFloat kTeleportMinHalfSize = 5.0f;

// A teleport's control draws the hint box of its volume (type 1,
// HintBox_Draw) while its entity asks for one.

int Teletransporte_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
int Teletransporte_Touch(ServerApi* api, Element* self, Element* other, veFloat dt);
int Teletransporte_Control(ServerApi* api, Element* self, Element* other, veFloat dt);

// Puts the Teletransporte class into the game rules' table.
void Teleport_AddRules(GameRules* rules);
