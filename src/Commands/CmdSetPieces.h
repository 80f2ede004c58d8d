#pragma once
// The commands that switch the level's set pieces: dynamic lights (luz0,
// luz1), coronas (cor0, cor1), the hum of electric bolts (son0, son1),
// model controllers (blq0, blq1) and the placement of a controller's model
// (bloque_posicion), and the doors and moving platforms (PLATAFORMA_ANIM).
//
// The lights, coronas, bolts and controllers are the effect systems',
// which sit above the command language: they hand their entry points down
// in CmdFx (Fx_SetCommandLinks). An entry left null makes its command do
// nothing. Each entry is given the world of the side that runs the command
// and leaves records made for another world alone.
//
// On an online server the switch commands also go to every client, which
// runs them for its own effects; PLATAFORMA_ANIM changes the server's door
// or platform element, which the clients follow. One thread.
#include <cstdint>

struct CmdContext;
struct ServerApi;
struct veBspModel;
struct veWorld;

constexpr int kPlatformNameSize = 32;     // 31 characters
constexpr int kPlatformStateSize = 10;    // 9 characters
constexpr int kBlockKeySize = 6;          // 5 characters, as MODE
constexpr int kBlockCoordSize = 16;       // 15 characters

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

// What the effect systems give the command language.
struct CmdFxLinks {
    // Sets active of every DynamicLight of the number (0: every one), of
    // every Corona of the number, and of every ModelController of the key
    // (exactly that key); how many.
    int (*LightSwitch)(veWorld* world, int32_t number, int32_t active);
    int (*CoronaSwitch)(veWorld* world, int32_t number, int32_t active);
    int (*BlockSwitch)(veWorld* world, int32_t key, int32_t active);
    // Starts (on 1) or stops (0) the hum of every ElectricBolt of the
    // number; how many.
    int (*BoltSound)(veWorld* world, int32_t number, int32_t on);
    // Stops every ModelController of the key where it is (clock 0, active
    // 0) and hands its model, when it has one, to visit; how many.
    int (*StopBlocks)(veWorld* world, int32_t key, void (*visit)(veBspModel* model, void* context), void* context);
    // The models switch of the controllers (ModelCtl_SetModelsActive).
    void (*ModelsActive)(const char* value);
    // Applies the change to the record of the first DynamicLight, or
    // Corona, entity whose name (its first 31 characters) is name without
    // regard to case; 1 when there was one.
    int (*ChangeLight)(veWorld* world, const char* name, const CmdFxChange* change);
    int (*ChangeCorona)(veWorld* world, const char* name, const CmdFxChange* change);
};
extern CmdFxLinks CmdFx;

// The handlers, as the dispatcher calls them.
void Cmd_LightSwitch(int32_t number, veWorld* world, int32_t on);
void Cmd_CoronaSwitch(int32_t number, veWorld* world, int32_t on);
void Cmd_BoltSound(veWorld* world, int32_t number, int32_t on);
void Cmd_BlockSwitch(int32_t key, veWorld* world, int32_t on);
// KEY MODE X Y Z.
void Cmd_BlockPosition(veWorld* world, const char* args);
// NAME STATE: the server's element of the named Door or MovingPlat entity.
void Cmd_PlatformAnim(ServerApi* api, veWorld* world, const char* args);

// The system value models_activos: "si" (any case) lets the level's
// models move, anything else stops them, doors and platforms on their
// paths and model controllers alike.
void Cmd_SetModelsActive(const char* value);

// The dispatcher rows of these commands.
void CmdRow_LightOff(const CmdContext& context);
void CmdRow_LightOn(const CmdContext& context);
void CmdRow_CoronaOff(const CmdContext& context);
void CmdRow_CoronaOn(const CmdContext& context);
void CmdRow_BoltOn(const CmdContext& context);
void CmdRow_BoltOff(const CmdContext& context);
void CmdRow_BlockOff(const CmdContext& context);
void CmdRow_BlockOn(const CmdContext& context);
void CmdRow_BlockPosition(const CmdContext& context);
void CmdRow_PlatformAnim(const CmdContext& context);
