#pragma once
// Data of the procedural textures: the fire and water textures the demo
// level animates (drawn here so that they look like embers and water before
// the first frame), the level's ".prc" file, and a small level for the
// procedures' tests, fuzz target and benchmark.
#include <string>

#include "datakit/LevelWriter.h"

namespace datakit {

constexpr const char* kProcFireTexture = "FUEGO";
constexpr const char* kProcWaterTexture = "AGUA";

// side x side texels of layout 9: glowing embers under dark red flames, and
// blue water with light ripples.
LevelTexture Proc_FireTexture(int side);
LevelTexture Proc_WaterTexture(int side);

// Gives the demo level its hearth and pool: the block under the window
// between the rooms burns and the second room's floor is water. Call before
// the level is turned for the game side (its own axes).
void Proc_AddOrvakTextures(LevelDesc& desc);

// The demo level's ".prc" file: the hearth runs Fire, the pool Water.
std::string Proc_OrvakPrc();

// The writer's two rooms with a 64 x 64 fire and a 32 x 32 water texture in
// their texture list, on no face.
LevelDesc Proc_TextureLevel();

} // namespace datakit
