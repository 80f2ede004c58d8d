// The lift and pull keys of the physics objects, through the player's key
// bindings. Apart from the objects' rules: the move sampler's header and
// the player control's name the move buttons each in their own way.
#include "Rules/PhysicsObject.h"

#include "Game/ClientMove.h"
#include "Game/DeathMatch.h"
#include "Game/GameImports.h"

namespace {
constexpr int kKeyRemapRows = 256;   // the shell's remap table
} // namespace

int PhysicsObject_KeyHeld(int defaultKey)
{
    if (PhysicsObjects.keyHeld)
        return PhysicsObjects.keyHeld(defaultKey);
    if (defaultKey < 0 || defaultKey >= kKeyRemapRows)
        return 0;
    const ClientMoveLinks& m = Game_Imports.move;
    const int key = m.keyRemap ? m.keyRemap[defaultKey] : defaultKey;
    // Unbound entries lie outside 1-254 and never index the key state.
    if (key < 1 || key > 254)
        return 0;
    return m.keyHeld ? (m.keyHeld(key) ? 1 : 0) : Player_KeyDown(key);
}
