#pragma once
// Item objects: the level's "ItemObject" entities placed in the world as
// elements of their own actors (actor indices 50-149, one per object in
// spawn order). A player picks one up, buys it, carries it in front of the
// view or triggers a command file with it; online, in a capture-the-flag
// game, the object of group "Bandera" is the flag and the objects of groups
// "Base equipo A" to "Base equipo H" are the teams' bases.
//
// The elements keep the class name "ItemObject", so NextElement finds them.
// Server side, one thread: the spawn at level start, the touch inside the
// toucher's movement, the control (process 11) in the server frame.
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
