#pragma once
// The DeathMatchStart element, whose single element carries the game control
// process, and the small helpers that the player control, the weapons and
// the command language share: the focused key test, the look-at matrix of
// projectiles, a player's rotation from its move, the advance of an
// element's motion time and the sending of one weapon slot to a player's
// client.
#include "Base/Math.h"
#include "Game/Element.h"

struct ServerApi;

// SpawnFn of the class. The element runs the game control process of the
// imports (player.StartControl, Game/GameImports.h); without one it only
// marks the start. Entity data without a point as its first field
// (missing, short or of another type) is the critical error of missing data.
int DeathMatchStart_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
// 1 when the program's window is active and the key (1-254) is held now.
int Player_KeyDown(int virtualKey);
// A transform at the muzzle whose negated third column looks at the aim point.
int Weapon_AimMatrix(const veVec3* aimPoint, veXform* out, const veVec3* muzzle);
// Rebuilds the rotation from the element's client move (roll plus the
// element's angle timer about z, pitch about x, yaw about y); the
// translation stays. Nothing happens without a move.
void Element_SetRotation(ServerApi* api, Element* element);
// Advances the motion time by amount within the motion's extents; 1 when it
// reached an end (wrapped or stopped there).
int Element_AdvanceMotion(ServerApi* api, Element* element, int motion, veFloat amount, int wrap);
// Sends weapon slot 0-3 of the element to its client; 0 for another slot.
int Player_SendItem(int slot, Element* element, ServerApi* api);
