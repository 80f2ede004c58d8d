#pragma once
// Data of the procedural textures: the fire and water textures the demo
// level animates (drawn here so that they look like embers and water before
// the first frame), the level's ".prc" file, and a small level for the
// procedures' tests, fuzz target and benchmark.
#include <string>
#include <vector>

#include "datakit/Collection.h"
#include "datakit/LevelWriter.h"

namespace datakit {

constexpr const char* kProcFireTexture = "FUEGO";
constexpr const char* kProcWaterTexture = "AGUA";
constexpr const char* kProcSmokeTexture = "HUMO";
constexpr const char* kProcPlasmaTexture = "PLASMA";
constexpr const char* kProcGearTexture = "ENGRANAJE";
// The gear's frames, "bmp\texturas\engranaje%d.bmp" 0 (resting) to
// kProcGearFrames.
constexpr int kProcGearFrames = 6;

// side x side texels of layout 9: glowing embers under dark red flames, and
// blue water with light ripples.
LevelTexture Proc_FireTexture(int side);
LevelTexture Proc_WaterTexture(int side);

// Smoke wisps on dark stone, a plasma of warm and cool waves, and frame n
// of a bronze gear turning (frame n is turned by n x 7.5 degrees: six
// frames make one tooth).
LevelTexture Proc_SmokeTexture(int side);
LevelTexture Proc_PlasmaTexture(int side);
LevelTexture Proc_GearTexture(int frame);

// Gives the demo level its hearth and pool: the block under the window
// between the rooms burns and the second room's floor is water; smoke
// climbs a strip of the dividing wall beside the window, and the far wall
// of the first room carries a plasma panel and a turning gear. Call before
// the level is turned for the game side (its own axes).
void Proc_AddOrvakTextures(LevelDesc& desc);

// The demo level's ".prc" file: the hearth runs Fire, the pool Water, the
// strip Smoke, the panel Plasma and the gear Animar.
std::string Proc_OrvakPrc();
// The gear's picture files, frames 0 to kProcGearFrames.
std::vector<DatakitEntry> Proc_GearFrameFiles();

// The writer's two rooms with a 64 x 64 fire, a 32 x 32 water and a
// 256 x 256 plasma texture in their texture list, on no face.
LevelDesc Proc_TextureLevel();

} // namespace datakit
