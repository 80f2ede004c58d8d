#pragma once
// Command timers and explosions: tem1 starts one of the 30 command timers
// (the game control runs its file once its time has passed), fx_explosion
// shows an explosion with its sound on every client and may hurt and push
// every player and bot around it. Neither is forwarded to clients: both
// run on the side that runs the command file. tem0 is the dispatcher's.
#include <cstdint>

#include "Base/Math.h"

struct CmdContext;
struct Element;
struct ServerApi;

constexpr int kExplosionDamageMax = 100;

// tem1 N SECONDS FILE: row N (1-30) fires SECONDS after now for the event
// player; a row already running is restarted. 1.
int Cmd_StartTimer(const char* args, ServerApi* api, Element* player);
// fx_explosion X Y Z TYPE SOUND RADIUS DAMAGE PUSH LIFT. 1.
int Cmd_FxExplosion(const char* args, Element* player, ServerApi* api);
// Damages and pushes the elements within radius of the attacker's current
// position that radius damage reaches, are alive, are not immune to the
// code and are not behind a world model. The attacker itself is skipped
// with skipAttacker 1, else it is measured from point. The push replaces
// the velocity with the offset from the centre times push (lift added to
// its height): it grows with the distance. 1, or 0 when a Player_Damage
// call returned 0 (the rest is not visited). 1 on the client side.
int Cmd_BlastDamage(Element* attacker, const veVec3* point, int skipAttacker, uint8_t code, int32_t damage,
                    veFloat push, veFloat lift, veFloat radius, veFloat time, ServerApi* api);

// The dispatcher's rows.
void CmdRow_FxExplosion(const CmdContext& c);
void CmdRow_StartTimer(const CmdContext& c);
