#pragma once
// Small levels for the game rules' tests and benchmarks: rooms with y up, as
// the game moves its players, each with one DeathMatchStart entity (class
// declared with its origin as the first field).
#include "datakit/LevelWriter.h"

namespace datakit {

// Open space x -512..512, y 0..384, z -1024..512 over a floor at y 0 (walls
// 16 thick). Along -z from the origin: a 40-unit ledge from z -300 (x -512..0)
// and a 60-unit ledge from z -300 (x 0..512), both to z -500. A low ceiling
// block 150 above the floor covers x 300..500, z 200..400. Pools on the
// floor, each 128 x 96 high: water at x -400..-272, z 200..328; lava at
// x -200..-72, z 200..328; water and lava together at x 0..128, z 200..328;
// a no-gravity volume at x 150..278, z 0..128 (y 0..300); a drag volume at
// x -400..-272, z 0..128. The player start stands at (0, 50, 0).
LevelDesc Play_TestRoom();
constexpr float kPlayLedgeLowTop = 40;
constexpr float kPlayLedgeHighTop = 60;
constexpr float kPlayLedgeFront = -300;

// The same room with the start inside the 40-unit ledge.
LevelDesc Play_StartInWall();
// The same room without any DeathMatchStart entity.
LevelDesc Play_NoStart();
// The same room with three DeathMatchStart entities at x -200, 0 and 200.
LevelDesc Play_ThreeStarts();

// The test room whose DeathMatchStart class declares every field of the
// player start, in order, with the values given by field name (the others
// left blank): origin, five motion names, move setting, lives, voice, jump
// impulse, appearance, second move setting, twelve kept settings, footsteps,
// lose weapons, weapon view, blaster, death shadow, carry objects, initial
// money, fall damage, speed, second appearance, bleeds, visual setting, three
// start weapons, water gravity, start health, respawn delay, second visual
// setting and health regeneration.
LevelDesc Play_StartSettingsRoom(const std::vector<std::pair<std::string, std::string>>& values);
// Declares "DeathMatchStart" with those fields, named as above.
void Play_DeclareStartFields(LevelDesc& d);

} // namespace datakit
