#pragma once
// The commands that switch the level's set pieces: dynamic lights (luz0,
// luz1), coronas (cor0, cor1), the hum of electric bolts (son0, son1),
// model controllers (blq0, blq1) and the placement of a controller's model
// (bloque_posicion), and the doors and moving platforms (PLATAFORMA_ANIM).
//
// The lights, coronas, bolts and controllers are the effect systems'
// (Fx/SetPieces.h): each switch is given the world of the side that runs the
// command and leaves records made for another world alone.
//
// On an online server the switch commands also go to every client, which
// runs them for its own effects; PLATAFORMA_ANIM changes the server's door
// or platform element, which the clients follow. One thread.
#include <cstdint>

#include "Fx/SetPieces.h"

struct CmdContext;
struct ServerApi;
struct veBspModel;
struct veWorld;

constexpr int kPlatformNameSize = 32;     // 31 characters
constexpr int kPlatformStateSize = 10;    // 9 characters
constexpr int kBlockKeySize = 6;          // 5 characters, as MODE
constexpr int kBlockCoordSize = 16;       // 15 characters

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
