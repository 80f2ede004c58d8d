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

// One closed room 0..512 x 0..512 x 0..256 (walls 16 thick), no entities
// but a worldspawn. The far wall seen from the centre looking along +x has
// its corners at (512, 0, 0), (512, 512, 0), (512, 512, 256), (512, 0, 256).
LevelDesc Scene_Room();

// Three rooms in a row along x (each 256 x 256 x 128, at x 0, 288 and 576),
// joined by doorways y 96..160, z 0..96 in the walls x 256..288 and
// 544..576, each closed by a door: model 1 at x 264..280 between areas of
// the first and second room, model 2 at x 552..568 between the second and
// third.
LevelDesc Scene_TwoDoors();

// The room of Scene_Room with one box of each kind of face standing on its
// floor, each 64 x 64 x 64, in a row along y at x 256 (box k at y 32 + 96k):
// 0 styles {0, 5}, 1 style {11}, 2 no stored light, 3 translucent (alpha
// 128), 4 mirror (alpha 100); further boxes at x 384: 0 no lightmap
// (0x8000), 1 no dynamic light (0x2), 2 vertex colours (0x20). Every layer
// holds exactly 100. A pool of contents 0x30 covers x 32..96, y 32..96,
// z 0..24. Part of the ceiling (x 64..192, y 64..192) is a sky portal and
// the sky has textures. The "light" and "spotlight" classes are declared.
LevelDesc Scene_Features();
constexpr int kFeatureBoxes = 5;

// The demo level "orvak": the writer's two rooms with the door between
// their areas, its player start and door entities and the door's motion;
// "light" and "spotlight" entities in both rooms, a floor that flickers
// (style 11 over the stored light) and a translucent window in the wall
// between the rooms.
LevelDesc Scene_Orvak();

} // namespace datakit
