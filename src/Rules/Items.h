#pragma once
// Pickup items: health kits, armour, the three weapons that are not the
// blaster, ammunition for all four weapons and extra lives. Each of the ten
// classes turns its level entity into an element that players (and bots
// allowed to) pick up by touching it; a taken item stays in its slot,
// hidden (actor index 0xFFFF), until its respawn time, when its control
// shows it again with a flash. Only an item whose respawn switch is off is
// freed, at its first pickup.
//
// The elements keep their class names ("ItemHealth", "ItemRocketAmmo", ...)
// so that whoever seeks items (the bots) finds them with NextElement; a
// shown item has an actor index other than kItemHidden. Players (elements
// with a client slot) take every item; a bot without a client slot takes
// health and armour when its seek-health switch is on and ammunition when
// its seek-ammunition switch is on (its BotActorStart's), never weapons or
// lives.
//
// Server side only, one thread: the spawns run at level start, the touches
// inside the movement of the toucher and the controls in the server frame.
// The controls are stored on the elements directly; no item control index
// is set, so clients never run them.
#include <cstdint>

#include "Base/Math.h"

struct Element;
struct GameRules;
struct ServerApi;

constexpr int16_t kItemHidden = -1;        // the actor index of a taken item
constexpr int kItemMaxLives = 40;
constexpr int kItemMaxAmmo = 100;
constexpr int kItemMaxShredderAmmo = 200;
constexpr veFloat kItemWeaponRespawn = 30.0f;
constexpr veFloat kItemNoWeaponRetry = 5.0f;
constexpr veFloat kItemSpinRate = 2.0f;    // radians per second

// Control process numbers of the two items the table names.
enum : int16_t {
    ControlIndex_ItemHealth = 9,
    ControlIndex_ItemVida = 13,
};

// The sounds of the level's sound table the items play.
enum : int {
    ItemSound_HealthVoice = 10,
    ItemSound_Reload = 11,
    ItemSound_Weapon = 12,
    ItemSound_Returns = 17,
    ItemSound_Life = 26,
    ItemSound_BotHealth = 28,
    ItemSound_BotAmmo = 29,
    ItemSound_Armour = 30,
    ItemSound_HealthPlain = 31,
};

// What an item keeps of its entity, in its element's class settings block.
struct ItemState {
    int32_t respawns;        // the respawn switch: 0 frees the item at its first pickup
    veFloat amount;          // health and armour points
    int32_t kind;            // health kits: 1-3
    veFloat respawnDelay;    // seconds hidden after a pickup
};
ItemState Item_GetState(const Element* item);
void Item_SetState(Element* item, const ItemState& state);

// Spawn functions (SpawnFn): 1, also after the critical error of missing
// entity data (the element then stays inert).
int ItemHealth_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
int ItemArmor_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
int ItemRocket_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
int ItemGrenade_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
int ItemShredder_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
int ItemRocketAmmo_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
int ItemGrenadeAmmo_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
int ItemShredderAmmo_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
int ItemBlasterAmmo_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
int ItemVida_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);

// Touch functions (item, toucher): result 1.
int ItemHealth_Touch(ServerApi* api, Element* item, Element* toucher, veFloat dt);
int ItemArmor_Touch(ServerApi* api, Element* item, Element* toucher, veFloat dt);
int ItemRocket_Touch(ServerApi* api, Element* item, Element* toucher, veFloat dt);
int ItemGrenade_Touch(ServerApi* api, Element* item, Element* toucher, veFloat dt);
int ItemShredder_Touch(ServerApi* api, Element* item, Element* toucher, veFloat dt);
int ItemRocketAmmo_Touch(ServerApi* api, Element* item, Element* toucher, veFloat dt);
int ItemGrenadeAmmo_Touch(ServerApi* api, Element* item, Element* toucher, veFloat dt);
int ItemShredderAmmo_Touch(ServerApi* api, Element* item, Element* toucher, veFloat dt);
int ItemBlasterAmmo_Touch(ServerApi* api, Element* item, Element* toucher, veFloat dt);
int ItemVida_Touch(ServerApi* api, Element* item, Element* toucher, veFloat dt);

// Control functions: show a taken item again at its respawn time, and
// spin it. Result 1.
int ItemHealth_Control(ServerApi* api, Element* item, Element* other, veFloat dt);
int ItemArmor_Control(ServerApi* api, Element* item, Element* other, veFloat dt);
int ItemRocket_Control(ServerApi* api, Element* item, Element* other, veFloat dt);
int ItemGrenade_Control(ServerApi* api, Element* item, Element* other, veFloat dt);
int ItemShredder_Control(ServerApi* api, Element* item, Element* other, veFloat dt);
int ItemRocketAmmo_Control(ServerApi* api, Element* item, Element* other, veFloat dt);
int ItemGrenadeAmmo_Control(ServerApi* api, Element* item, Element* other, veFloat dt);
int ItemShredderAmmo_Control(ServerApi* api, Element* item, Element* other, veFloat dt);
int ItemBlasterAmmo_Control(ServerApi* api, Element* item, Element* other, veFloat dt);
int ItemVida_Control(ServerApi* api, Element* item, Element* other, veFloat dt);

// 1 when two boxes (minimum x, y, z, then maximum, each relative to its
// position) placed at their positions overlap or touch on all three axes.
int Physics_BoxOverlap(const veFloat* positionA, const veFloat* boxA, const veFloat* positionB, const veFloat* boxB);

// Puts the item classes' spawns, the controls 9 and 13 and the inventory's
// client-leaves hook into the game rules' table.
void Items_AddRules(GameRules* rules);
