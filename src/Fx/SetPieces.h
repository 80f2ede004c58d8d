#pragma once
// The set pieces of the effect systems as the command language switches
// them: dynamic lights (luz0, luz1), coronas (cor0, cor1), the hum of
// electric bolts (son0, son1), model controllers (blq0, blq1, bloque_posicion)
// and the changes CAMBIAR_PARAMETRO makes to one light or corona.
//
// Each acts on the records of the world it is given only: a command for
// another world (a level since freed), or for none, finds nothing and
// returns 0. One thread.
#include <cstdint>

struct veBspModel;
struct veWorld;

// A change that CAMBIAR_PARAMETRO makes to one light or corona, its values
// already read and held to their ranges by the command.
enum CmdFxField : int32_t {
    CmdFxField_Position,      // each given axis
    CmdFxField_Colour,        // red, green, blue
    CmdFxField_MaxRadius,
    CmdFxField_MinRadius,
    CmdFxField_Visible,       // the active field, value[0]
};
struct CmdFxChange {
    int32_t field;
    int32_t given[3];
    int32_t value[3];
};

// Sets active of every DynamicLight of the number (0: every one), of every
// Corona of the number, and of every ModelController of the key (exactly
// that key: key 0 addresses the controllers of key 0, not all); how many.
int FxSet_LightSwitch(veWorld* world, int32_t number, int32_t active);
int FxSet_CoronaSwitch(veWorld* world, int32_t number, int32_t active);
int FxSet_BlockSwitch(veWorld* world, int32_t key, int32_t active);
// Starts (on 1) or stops (0) the hum of every ElectricBolt of the number;
// how many.
int FxSet_BoltSound(veWorld* world, int32_t number, int32_t on);
// Stops every ModelController of the key where it is (clock 0, active 0)
// and hands its model, when it has one, to visit (which may be null); how
// many.
int FxSet_StopBlocks(veWorld* world, int32_t key, void (*visit)(veBspModel* model, void* context), void* context);
// Applies the change to the record of the first DynamicLight, or Corona,
// entity whose name (its first 31 characters) is name without regard to
// case; 1 when there was one. A light takes every field; a corona only the
// position (its leaf found again) and the colour.
int FxSet_ChangeLight(veWorld* world, const char* name, const CmdFxChange* change);
int FxSet_ChangeCorona(veWorld* world, const char* name, const CmdFxChange* change);
