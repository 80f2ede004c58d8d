#pragma once
// Every picture and font the head-up display of a level loads, drawn here:
// the icons of health, armour, weapons, score, money and lives, the
// crosshairs, the panels of the inventory, actions, objects and objectives,
// the online scoreboard pieces and game-over panels (with their English
// twins), the scanner and its marks, the blood splashes, the fader, the
// fallbacks of the overlays, bars and objects, a few numbered ones, the end
// image, the large fonts of both sizes, the chat chime and the weapon
// adjustment click. The pictures are 24-bit BMPs of at most
// 1024 x 1024 but the fonts (8-bit, index 255 transparent).
#include "datakit/BitmapFiles.h"
#include "datakit/Collection.h"

#include <vector>

namespace datakit {

// The files, with their paths below the program's folder ("\" separators).
// Fonts 27-29 of size 1 and the folders the menus' writer makes are not
// repeated.
std::vector<DatakitEntry> Hud_AssetEntries();

// One picture by its file name below "bmp\" (as "HUD\sistema\salud_ico.bmp"),
// for tests that want a single image; empty for a name not in the set.
Bytes Hud_Picture(const std::string& name);

} // namespace datakit
