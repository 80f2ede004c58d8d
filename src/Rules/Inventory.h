#pragma once
// The objects players carry besides their weapons: keys, tools, light
// sources, flags and whatever a level defines as item objects. Each object
// has a number 1-50, taken from its actor file name in "objetos\": the
// digits after the folder up to the first underscore ("objetos\07_llave.act"
// is object 7). The tables behind them are the object table (Objects, one
// row per number, filled at level start from the level's "ItemObject"
// entities) and the inventories (InventoryRows, 21 slots for each of 16
// players), both in ShellApi/HudTables.h, which the head-up display draws.
//
// Server side (a client keeps its own player's copy in row 0, updated by
// the forwarded "PINV" line). One thread; the operations may run inside a
// command file.
#include <cstdint>

#include "Base/Math.h"
#include "Game/LevelIndex.h"

struct Element;
struct GameMgrLinks;
struct GameRules;
struct ServerApi;
struct veWorld;

constexpr int kMaxItemObjects = kItemObjectActorCount;
constexpr int kItemObjectActorBase = kItemObjectActorFirst;
constexpr int kInventoryMaxCount = 99;
constexpr veFloat kPlacementDelay = 3.0f;

// Results of Inventory_AddObject other than the slot used.
enum : int {
    Inventory_NoObject = 0,
    Inventory_Full = -1,
    Inventory_GroupCarried = -2,
};

// The inventory row of a player: its character number on an online server
// (0 for the server's own player and for characters above 15), else 0.
int Inventory_Row(const Element* player);

// Every row emptied, its slot 1 object 1, selected, count 0 (each level).
void Inventory_ResetAll(void);
// Empties the 21 slots of row 1-15 (a client that leaves); rows 0 and above
// 15 are left alone.
void Inventory_ResetPlayer(int row);
// Every object row back to empty, placement delay 3.0 (each level, before
// the registration).
void Inventory_ClearObjects(void);

// The object number 1-50 that a file name gives, else 0: the text after
// its 8 first characters ("objetos\"), up to the first "_" and at most 8
// characters, read as a decimal number.
int Inventory_ObjectNumber(const char* file);
// Fills the name, group and file of row number where they are empty, each
// cut to 17 characters. Number 0 (or above 50) does nothing.
void Inventory_SetObjectNames(const char* name, const char* group, int number, const char* file);

// The level's "ItemObject" entities in their order, at most 100: entity k
// fills the object row of its number and the actor settings of row
// kItemObjectActorBase + k.
// An entity whose object number cannot be found is the critical error; 1
// otherwise (also without a world).
int Inventory_RegisterItemObjects(veWorld* world);
// What the registration keeps per item object k for the client's visuals
// beyond the actor settings: its object number and whether it is the flag.
struct ItemObjectRow {
    int32_t object;
    int32_t flag;
};
extern ItemObjectRow ItemObjectRows[kMaxItemObjects];

// Gives count (brought into 1-99) of the object that file names: the slot
// used (2-20), Inventory_Full, Inventory_GroupCarried, or Inventory_NoObject
// when the file names no object. Tells the player's client, and on an
// online server sends a remote player's client the "PINV" line for its copy.
int Inventory_AddObject(Element* player, const char* displayName, ServerApi* api, const char* file, int actorRow,
                        int count);
// Uses the first entry of the object (every entry with all): take takes one
// piece instead of the whole entry; sell sells it for the object's price.
// Returns the object number, 0 for no player or no object.
int Inventory_UseObject(Element* player, const char* file, ServerApi* api, int take, int all, int sell);

// The client-leaves hook of the game rules' table.
void Inventory_AddRules(GameRules* rules);
// The level loader's reader of the "ItemObject" entities.
void Inventory_SetGameLinks(GameMgrLinks* links);
