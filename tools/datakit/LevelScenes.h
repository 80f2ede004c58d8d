#pragma once
// Ready-made level descriptions for the world's tests, fuzz seeds and
// benchmarks, built with the level writer.
#include "datakit/LevelWriter.h"

namespace datakit {

// The writer's demo (two rooms 0..544 x 0..256 x 0..128 joined by a doorway
// in the wall x 256..288, y 96..160, z 0..96, closed by door model 1 at
// x 264..280), plus: a "FogLight" class and two fog lights, a class
// "Everything" with one field of every kind, a second "Light", and a water
// pool (contents 0x30: not solid, faces beneath it marked) on the floor of the
// first room at x 32..96, y 32..96, z 0..24.
LevelDesc Scene_DoorRooms();

// One room 0..512 x 0..256 x 0..128 split by a wall x 240..272 with two
// openings through it, both from the floor to z 96: a wide one at
// y 32..96 and a narrow one at y 160..184. A non-solid brush of contents
// 0x20 fills x 352..416, y 32..96, z 0..64.
LevelDesc Scene_Openings();

} // namespace datakit
