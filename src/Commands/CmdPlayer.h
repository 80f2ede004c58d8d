#pragma once
// The player commands: armour, weapons and ammunition, lives and health,
// teleporting to a Posicion entity, the point ahead of a player, the
// character, the jump strength, the speed, the movement lock, firing,
// checkpoints, the energy weapons and flying.
//
// They change player elements, so they run where those live: on the server
// (and offline on the one machine); the server tells clients what changed
// through its item, health and sound messages. Only chkp, mov0, mov1 and
// velocidad are forwarded to clients, which run them for their own player
// control. Weapons are numbered 1-4 by the commands: weapon k is weapon
// slot k - 1. One thread, inside a command file or a forwarded line.
#include <cstdint>

#include "Base/Math.h"

struct CmdContext;
struct Element;
struct ServerApi;
struct veWorld;

constexpr int kMaxArmour = 100;
constexpr int kMaxLives = 40;
constexpr int kMaxPlayerAmmo = 100;
constexpr int kMaxShredderAmmo = 200;
constexpr int kMaxJumpImpulse = 5000;
constexpr int kMaxPlayerSpeed = 20000;
constexpr int kMaxLockSeconds = 600;
constexpr int kLastPositionNumber = 255;
constexpr int kFlyingEnergyMax = 100;
constexpr const char* kPositionClass = "Posicion";

// The number the first token of a command's arguments reads as; 0 without
// one. The player and game commands take their single number this way.
int Cmd_FirstNumber(const char* args);

// pers N: gives the player (the first recipient, or the event player when
// the list is empty) character N, 1-15. On an online server a character
// another player holds is refused with a message to that player alone. 1.
int Cmd_SetCharacter(ServerApi* api, const char* args, Element* player);
// SALTO STRENGTH SECONDS for one player: jump impulse 0-5000, for SECONDS
// (0: until changed). 1.
int Cmd_SetJump(const char* args, Element* player, ServerApi* api);
// velocidad SPEED SECONDS: the player speed 0-20000, restored to the
// level's after SECONDS (0: until changed). 1.
int Cmd_SetSpeed(const char* args, ServerApi* api);
// The origin of the first Posicion entity numbered n in the world's order;
// (0, 0, 0) when there is none.
veVec3 Cmd_FindPositionEntity(veWorld* world, int number);

// The command table's handlers of these rows.
void CmdRow_IncArmour(const CmdContext& context);
void CmdRow_GiveWeapon(const CmdContext& context);
void CmdRow_TakeWeapon(const CmdContext& context);
void CmdRow_IncAmmo(const CmdContext& context);
void CmdRow_AddLife(const CmdContext& context);
void CmdRow_Kill(const CmdContext& context);
void CmdRow_Damage(const CmdContext& context);
void CmdRow_Heal(const CmdContext& context);
void CmdRow_Teleport(const CmdContext& context);
void CmdRow_PointAhead(const CmdContext& context);
void CmdRow_Character(const CmdContext& context);
void CmdRow_Jump(const CmdContext& context);
void CmdRow_Speed(const CmdContext& context);
void CmdRow_LockMovement(const CmdContext& context);
void CmdRow_FreeMovement(const CmdContext& context);
void CmdRow_AllowFiring(const CmdContext& context);
void CmdRow_Checkpoint(const CmdContext& context);
void CmdRow_FlyingEnergy(const CmdContext& context);
// ARMAENERGIA N: energy weapon N (1-20) of the event player, when the
// level has that energy animation and the player may fire: its shot sound
// and blast on the server (the damage half of fx_explosion, Cmd_BlastDamage:
// the animation's count as damage within its size around the player, who
// is spared), and its animation on every client.
void CmdRow_EnergyWeapon(const CmdContext& context);
void CmdRow_FlyOn(const CmdContext& context);
void CmdRow_FlyOff(const CmdContext& context);
