#pragma once
// Item objects: the level's "ItemObject" entities placed in the world as
// elements of their own actors (actor indices kItemObjectActorFirst..Last,
// 300-399, one per object in spawn order). A player picks one up, buys it, carries it in front of the
// view or triggers a command file with it; online, in a capture-the-flag
// game, the object of group "Bandera" is the flag and the objects of groups
// "Base equipo A" to "Base equipo H" are the teams' bases.
//
// The elements keep the class name "ItemObject", so NextElement finds them.
// Server side, one thread: the spawn at level start, the touch inside the
// toucher's movement, the control (process 11) in the server frame. The
// server runs it through the element's own control pointer; the element's
// replicated control number stays unset, so clients never run it and only
// follow the replicated element.
#include <cstdint>

#include "Base/Math.h"

struct Element;
struct GameRules;
struct ServerApi;

constexpr int16_t kItemObjectControl = 11;
constexpr int kPlayerIndices = 8;           // 0 offline, 0-7 online

// The entity's fields by their place in the class's declaration.
enum ItemObjectField : int {
    ObjField_Element = 0,
    ObjField_ActorFile,
    ObjField_Name,
    ObjField_Group,
    ObjField_Scale,
    ObjField_RotX,
    ObjField_RotY,
    ObjField_RotZ,
    ObjField_Origin,
    ObjField_Respawns,
    ObjField_Spins,
    ObjField_CanPickUp,
    ObjField_Appearance,
    ObjField_CommandFile,
    ObjField_AddToInventory,
    ObjField_RespawnDelay,
    ObjField_Amount,
    ObjField_Label1,
    ObjField_ActionFile1 = ObjField_Label1 + 4,
    ObjField_SellPrice = ObjField_ActionFile1 + 4,
    ObjField_BuyPrice,
    ObjField_ShowsPanel,
    ObjField_NeedsUseKey,
    ObjField_Alpha,
    ObjField_SecondAppearance,
    ObjField_HalfWidthX,
    ObjField_Height,
    ObjField_HalfWidthZ,
    ObjField_Physical,
    ObjField_Visibility,
    ObjField_DrawDistance,
    ObjField_ObjectNumber,
    ObjField_ReturnsHome,
    ObjField_ActionKeyOrder,
    ObjField_DebounceMode,
    ObjField_Count
};

constexpr const char* kItemObjectClass = "ItemObject";
constexpr const char* kItemObjectFlagGroup = "Bandera";
constexpr int kItemObjectTeams = 8;         // "Base equipo A" .. "Base equipo H"
constexpr int kItemObjectSound = 21;        // pickup, flag taken
constexpr int kItemObjectReturnSound = 17;  // shown again
constexpr veFloat kItemObjectHoldOff = 2.0f;
constexpr veFloat kItemObjectFlagHoldOff = 5.0f;
constexpr veFloat kItemObjectPanelGap = 4.0f;
constexpr veFloat kItemObjectPriceGap = 5.0f;
constexpr veFloat kItemObjectSpin = 2.0f;   // radians per second
constexpr veFloat kItemObjectGravity = 600.0f;
constexpr veFloat kItemObjectBounce = 1.8f;
constexpr uint16_t kItemObjectRadarBit = 0x100;
constexpr uint16_t kItemObjectRadarSecondBit = 0x200;

// What an item object keeps of its entity and its touches, in its
// element's class settings block.
struct ItemObjectState {
    int32_t objectNumber;               // 1-50, 0 when the entity gave none
    int32_t carried;
    int32_t canPickUp;
    int32_t spins;
    int32_t physical;
    int32_t needsUseKey;
    int32_t respawns;
    int32_t returnsHome;
    int32_t isFlag;
    int32_t forSale;
    int32_t teamBase;                   // 1-8, 0 for none
    int32_t showsPanel;
    int32_t addToInventory;
    int32_t amount;
    int32_t actionKeyOrder;
    int32_t debounceMode;
    veFloat respawnDelay;
    veFloat baseScale;
    veFloat nextTime;
    veFloat nextPanelOrderTime;
    veFloat nextPriceTextTime;
    veVec3 origin;
    veFloat lastTouchTime[kPlayerIndices];
    veFloat nextAllowedTime[kPlayerIndices];
    veFloat actionKeyTimes[kPlayerIndices];
    char entityName[32];                // for "EVENTO_NOM_ITEMOBJECT"
    char commandFile[64];
};
ItemObjectState ItemObject_GetState(const Element* element);
void ItemObject_SetState(Element* element, const ItemObjectState& state);

// The item objects' program-wide values, in one record so that a test
// resets them with one assignment.
struct ItemObjectGlobals {
    int32_t count = 0;                  // item objects spawned this level
    int32_t levelHasFlag = 0;
    int16_t flagActor = -1;
    // Left by the death of the flag carrier: where the flag reappears.
    int32_t flagDropRequest = 0;
    veVec3 flagDropPosition{0, 0, 0};
    // The player who carries the flag, with its element's generation, and
    // where the flag's control last saw it: a carrier who leaves the game
    // drops the flag there, as a carrier who dies does where it fell.
    Element* flagCarrier = nullptr;
    uint32_t flagCarrierGeneration = 0;
    veVec3 flagCarrierPosition{0, 0, 0};
    // The online game's mode (1: capture the flag), set by the program
    // before it hosts; 0 offline.
    int32_t gameMode = 0;
    // The level's carry-objects setting (its DeathMatchStart's), read at
    // the level's first item-object spawn.
    int32_t carryObjects = 0;
};
extern ItemObjectGlobals ItemObjects;

// Every per-level value back to its start (the game mode stays); the level
// loader's reset runs it before the entities spawn.
void ItemObject_ResetLevel(void);
// The death of the flag carrier leaves the flag at position.
void ItemObject_DropFlag(const veVec3& position);

// SpawnFn; the 101st object of a level and missing entity data leave the
// element inert. An entity that names no object number is the critical
// error. Result 1.
int ItemObject_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
// TouchFn (object, player). Result 1.
int ItemObject_Touch(ServerApi* api, Element* self, Element* other, veFloat dt);
// Control process 11. Result 1.
int ItemObject_Control(ServerApi* api, Element* self, Element* other, veFloat dt);

// The server's element of the ItemObject entity of that data block, null
// when none.
Element* ItemObject_ElementOfEntity(ServerApi* api, const void* entityData);

// Puts the class and control process 11 into the game rules' table.
void ItemObject_AddRules(GameRules* rules);
