/*
 * Builds level descriptions out of brushes, textures and entity key lists; compiling them is left
 * to the level writer. Three scenes start from an empty description, while the others take
 * Scene_Room or Level_DemoDesc and add to or replace parts of it. Brushes name their texture by
 * its place in the texture list. The order of the brushes matters too: where several solid brushes
 * fill one cell, the compiler takes its faces from the last of them.
 */
#include "datakit/LevelScenes.h"

#include <algorithm>

namespace datakit {
namespace {

// The demo's doorway between its rooms, along the wall's y.
constexpr float kDoorwayLow = 80, kDoorwayHigh = 176;

// The reference points into d.brushes, so it holds only until the next brush is added; finish
// setting one box before adding another.
LevelBrush& AddBox(LevelDesc& d, veVec3 mn, veVec3 mx)
{
    LevelBrush b;
    b.min = mn;
    b.max = mx;
    d.brushes.push_back(b);
    return d.brushes.back();
}

// A wall across x from x0 to x1 with a doorway y 96..160, z 0..96, closed
// by a door model 16 units thick in its middle.
void AddDoorWall(LevelDesc& d, float x0, float x1, int model)
{
    AddBox(d, veVec3{x0, 0, 0}, veVec3{x1, 96, 128});
    AddBox(d, veVec3{x0, 160, 0}, veVec3{x1, 256, 128});
    AddBox(d, veVec3{x0, 96, 96}, veVec3{x1, 160, 128});
    // For a wall x 256..288 the middle is 272, which puts the door at x 264..280 with 8 units of
    // open doorway on each side.
    const float mid = (x0 + x1) * 0.5f;
    LevelBrush& door = AddBox(d, veVec3{mid - 8, 96, 0}, veVec3{mid + 8, 160, 96});
    door.model = model;
    door.texture = 1;
    door.light = 120;
}

} // namespace

LevelDesc Scene_Room()
{
    LevelDesc d;
    d.textures.push_back(LevelTexture{"PIEDRA", 16, 16, 9, 0, 1});
    Level_AddRoom(d, veVec3{0, 0, 0}, veVec3{512, 512, 256}, 16);
    d.entities.push_back({{"classname", "worldspawn"}});
    return d;
}

LevelDesc Scene_TwoDoors()
{
    LevelDesc d;
    d.textures.push_back(LevelTexture{"PIEDRA", 16, 16, 9, 0, 1});
    d.textures.push_back(LevelTexture{"PUERTA", 8, 8, 17, 0, 0});
    // The length 832 is three rooms of 256 plus two walls of 32.
    Level_AddRoom(d, veVec3{0, 0, 0}, veVec3{832, 256, 128}, 16);
    AddDoorWall(d, 256, 288, 1);
    AddDoorWall(d, 544, 576, 2);
    d.entities.push_back({{"classname", "worldspawn"}});
    return d;
}

LevelDesc Scene_Features()
{
    LevelDesc d = Scene_Room();
    d.textures.push_back(LevelTexture{"CIELO", 4, 4, 9, 0, 1});
    d.skyTexture = 1;
    d.skySpeed = 3;
    // Only the six slabs of the room exist at this point, so the boxes added below must set their
    // own flat light.
    for (LevelBrush& b : d.brushes) {
        b.flatLight = true;
        b.light = 100;
    }
    struct Kind {
        std::vector<uint8_t> styles;
        int32_t flags;
        float alpha;
    };
    // An empty style list makes the compiler store no lightmap data and write the offset -1, which
    // is the third case here.
    const Kind row[kFeatureBoxes] = {{{0, 5}, 0, 255}, {{11}, 0, 255}, {{}, 0, 255}, {{0}, veTexInfo_Translucent, 128},
                                     {{0}, veTexInfo_Mirror, 100}};
    for (int k = 0; k < kFeatureBoxes; ++k) {
        // Boxes 64 wide stand 96 apart, so the last one (k = 4) covers y 416..480 and still fits
        // the 512-unit room.
        const float y = 32.0f + 96.0f * static_cast<float>(k);
        LevelBrush& b = AddBox(d, veVec3{256, y, 0}, veVec3{320, y + 64, 64});
        b.styles = row[k].styles;
        b.texFlags = row[k].flags;
        b.alpha = row[k].alpha;
        b.flatLight = true;
        b.light = 100;
    }
    const int32_t more[3] = {veTexInfo_NoLightmap, 0x2, veTexInfo_VertexColors};
    for (int k = 0; k < 3; ++k) {
        const float y = 32.0f + 96.0f * static_cast<float>(k);
        LevelBrush& b = AddBox(d, veVec3{384, y, 0}, veVec3{448, y + 64, 64});
        b.texFlags = more[k];
        b.flatLight = true;
        b.light = 100;
        b.color = veVbspColor{255, 128, 0};
    }
    // Contents 0x30 lack the solid bit 1, so the cell stays open and the room's floor under the
    // pool still gets faces.
    Level_AddBrush(d, veVec3{32, 32, 0}, veVec3{96, 96, 24}, 0x30);
    // The slab hangs inside the room against the ceiling, so what shows is its underside at z 240
    // and its four edges.
    LevelBrush& sky = AddBox(d, veVec3{64, 64, 240}, veVec3{192, 192, 256});
    sky.texFlags = veTexInfo_SkyPortal | veTexInfo_NoLightmap;
    Level_AddLightClasses(d);
    Level_AddTypedef(d, "FogLight", {{"pos", "point"}, {"color", "color"}, {"brightness", "float"}, {"radius", "float"}});
    return d;
}

LevelDesc Scene_Orvak()
{
    LevelDesc d = Level_DemoDesc();
    // The demo's own "Light" class gives way to the classes the renderer
    // and the actor lighting read (class names compare without case).
    auto isLight = [](const LevelEntity& e) {
        // An entity carries its class under "classname", a typedef under "%typename%"; both have
        // to go, or the old declaration would remain beside the new "light".
        for (const auto& kv : e)
            if ((kv.first == "classname" && kv.second == "Light") || (kv.first == "%typename%" && kv.second == "Light"))
                return true;
        return false;
    };
    d.entities.erase(std::remove_if(d.entities.begin(), d.entities.end(), isLight), d.entities.end());
    Level_AddLightClasses(d);
    Level_AddLight(d, veVec3{128, 128, 100}, veVec3{255, 200, 150}, 300);
    Level_AddLight(d, veVec3{416, 64, 100}, veVec3{150, 180, 255}, 250);
    Level_AddSpotlight(d, veVec3{480, 200, 120}, veVec3{255, 255, 200}, 400, veVec3{0, 60, 180}, 60);

    // The second room's floor flickers over its stored light.
    LevelBrush floor;
    // This slab fills the same space as part of the room's own floor. It is added later, so its
    // styles and light win in the cells both fill.
    floor.min = veVec3{288, 0, -16};
    floor.max = veVec3{544, 256, 0};
    floor.styles = {0, 11};
    floor.light = 90;
    d.brushes.push_back(floor);

    // The wall between the rooms is built anew: a doorway 96 wide, where a
    // player's 60-unit box passes without lining up to the unit (the shared
    // two-room level's 64 left it 4 units of play), and a window beside it.
    std::vector<LevelBrush> kept;
    // Drops what lies wholly within x 256..288: the three wall pieces and the door. The room's
    // slabs reach further and the new floor ends at x 544, so they stay.
    for (const LevelBrush& b : d.brushes)
        if (!(b.min.x >= 256 && b.max.x <= 288))
            kept.push_back(b);
    d.brushes = kept;
    AddBox(d, veVec3{256, kDoorwayHigh, 0}, veVec3{288, 256, 128});
    AddBox(d, veVec3{256, kDoorwayLow, 96}, veVec3{288, kDoorwayHigh, 128});
    LevelBrush& door = AddBox(d, veVec3{264, kDoorwayLow, 0}, veVec3{280, kDoorwayHigh, 96});
    door.model = 1;
    door.texture = 1;
    door.light = 120;
    AddBox(d, veVec3{256, 0, 0}, veVec3{288, 24, 128});
    AddBox(d, veVec3{256, 72, 0}, veVec3{288, kDoorwayLow, 128});
    AddBox(d, veVec3{256, 24, 0}, veVec3{288, 72, 40});
    AddBox(d, veVec3{256, 24, 104}, veVec3{288, 72, 128});
    // The four pieces before it leave y 24..72, z 40..104 open, and this pane fills that gap
    // exactly.
    LevelBrush& window = AddBox(d, veVec3{256, 24, 40}, veVec3{288, 72, 104});
    window.texFlags = veTexInfo_Translucent;
    window.alpha = 96;
    window.light = 230;
    return d;
}

LevelDesc Scene_DoorRooms()
{
    LevelDesc d = Level_DemoDesc();
    Level_AddBrush(d, veVec3{32, 32, 0}, veVec3{96, 96, 24}, 0x30);
    Level_AddTypedef(d, "FogLight", {{"pos", "point"}, {"color", "color"}, {"brightness", "float"}, {"radius", "float"}});
    Level_AddTypedef(d, "Everything", {{"i", "int"}, {"f", "float"}, {"c", "color"}, {"p", "point"}, {"s", "string"},
                                       {"m", "model"}, {"r", "Light"}, {"q", "ptr"}, {"g", "veFloat"}});
    d.entities.push_back({{"classname", "Light"}, {"%Name%", "luz2"}, {"pos", "400 128 100"}, {"color", "10 20 30"},
                          {"radius", "150.5"}, {"style", "3"}});
    d.entities.push_back({{"classname", "FogLight"}, {"pos", "128 128 64"}, {"color", "255 0 51"},
                          {"brightness", "4590"}, {"radius", "100"}});
    // Field "r" refers to the second light by its "%Name%", luz2, so the two must be renamed
    // together.
    d.entities.push_back({{"classname", "Everything"}, {"%Name%", "todo"}, {"i", "-42"}, {"f", "2.5"},
                          {"c", "1 2 3"}, {"p", "4 5 6"}, {"s", "texto"}, {"m", "puerta1_modelo"},
                          {"r", "luz2"}, {"q", "lo que sea"}, {"g", "7.25"}});
    d.entities.push_back({{"classname", "FogLight"}, {"pos", "400 64 32"}, {"color", "0 255 0"},
                          {"brightness", "100"}, {"radius", "40"}});
    return d;
}

LevelDesc Scene_Openings()
{
    LevelDesc d;
    d.textures.push_back(LevelTexture{"PIEDRA", 16, 16, 9, 0, 1});
    Level_AddRoom(d, veVec3{0, 0, 0}, veVec3{512, 256, 128}, 16);
    // These three uprights leave y 32..96 and y 160..184 free; the two pieces at z 96..128 close
    // the gaps above.
    Level_AddBrush(d, veVec3{240, 0, 0}, veVec3{272, 32, 128});
    Level_AddBrush(d, veVec3{240, 96, 0}, veVec3{272, 160, 128});
    Level_AddBrush(d, veVec3{240, 184, 0}, veVec3{272, 256, 128});
    Level_AddBrush(d, veVec3{240, 32, 96}, veVec3{272, 96, 128});
    Level_AddBrush(d, veVec3{240, 160, 96}, veVec3{272, 184, 128});
    Level_AddBrush(d, veVec3{352, 32, 0}, veVec3{416, 96, 64}, 0x20);
    d.entities.push_back({{"classname", "worldspawn"}});
    return d;
}

} // namespace datakit
