#include "datakit/LevelScenes.h"

namespace datakit {
namespace {

void AddBrush(LevelDesc& d, veVec3 mn, veVec3 mx, int32_t contents = 1, int texture = 0)
{
    LevelBrush b;
    b.min = mn;
    b.max = mx;
    b.contents = contents;
    b.texture = texture;
    d.brushes.push_back(b);
}

} // namespace

LevelDesc Scene_DoorRooms()
{
    LevelDesc d = Level_DemoDesc();
    AddBrush(d, veVec3{32, 32, 0}, veVec3{96, 96, 24}, 0x30);
    Level_AddTypedef(d, "FogLight", {{"pos", "point"}, {"color", "color"}, {"brightness", "float"}, {"radius", "float"}});
    Level_AddTypedef(d, "Everything", {{"i", "int"}, {"f", "float"}, {"c", "color"}, {"p", "point"}, {"s", "string"},
                                       {"m", "model"}, {"r", "Light"}, {"q", "ptr"}, {"g", "veFloat"}});
    d.entities.push_back({{"classname", "Light"}, {"%Name%", "luz2"}, {"pos", "400 128 100"}, {"color", "10 20 30"},
                          {"radius", "150.5"}, {"style", "3"}});
    d.entities.push_back({{"classname", "FogLight"}, {"pos", "128 128 64"}, {"color", "255 0 51"},
                          {"brightness", "4590"}, {"radius", "100"}});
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
    AddBrush(d, veVec3{240, 0, 0}, veVec3{272, 32, 128});
    AddBrush(d, veVec3{240, 96, 0}, veVec3{272, 160, 128});
    AddBrush(d, veVec3{240, 184, 0}, veVec3{272, 256, 128});
    AddBrush(d, veVec3{240, 32, 96}, veVec3{272, 96, 128});
    AddBrush(d, veVec3{240, 160, 96}, veVec3{272, 184, 128});
    AddBrush(d, veVec3{352, 32, 0}, veVec3{416, 96, 64}, 0x20);
    d.entities.push_back({{"classname", "worldspawn"}});
    return d;
}

} // namespace datakit
