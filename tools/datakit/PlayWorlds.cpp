/*
 * Builds small test levels as LevelDesc values for the level compiler. Room makes a shared hall
 * with ledges, a hanging block and special volumes, and declares DeathMatchStart with an origin
 * only; four of the public functions differ just in the starts they add to it.
 * Play_StartSettingsRoom begins from a bare hall instead, because it declares the same class with
 * a much longer field list.
 */
#include "datakit/PlayWorlds.h"

#include <string>

namespace datakit {

namespace {

// Leaf contents bits. None includes bit 0, the solid bit, so these volumes can be entered, and
// they combine, as in kWater | kLava.
constexpr int32_t kWater = 0x10000;
constexpr int32_t kLava = 0x20000;
constexpr int32_t kNoGravity = 0x40000;
constexpr int32_t kDrag = 0x2000000;

void AddStart(LevelDesc& d, const char* origin)
{
    d.entities.push_back({{"classname", "DeathMatchStart"}, {"origin", origin}});
}

LevelDesc Room()
{
    LevelDesc d;
    Level_AddRoom(d, veVec3{-512, 0, -1024}, veVec3{512, 384, 512}, 16);
    // The two ledges meet at x = 0 with a common front and differ only in height; y is up.
    Level_AddBrush(d, veVec3{-512, 0, -500}, veVec3{0, kPlayLedgeLowTop, kPlayLedgeFront});
    Level_AddBrush(d, veVec3{0, 0, -500}, veVec3{512, kPlayLedgeHighTop, kPlayLedgeFront});
    // Hangs from the ceiling at 384 and leaves 150 units free below.
    Level_AddBrush(d, veVec3{300, 150, 200}, veVec3{500, 384, 400});
    Level_AddBrush(d, veVec3{-400, 0, 200}, veVec3{-272, 96, 328}, kWater);
    Level_AddBrush(d, veVec3{-200, 0, 200}, veVec3{-72, 96, 328}, kLava);
    Level_AddBrush(d, veVec3{0, 0, 200}, veVec3{128, 96, 328}, kWater | kLava);
    Level_AddBrush(d, veVec3{150, 0, 0}, veVec3{278, 300, 128}, kNoGravity);
    Level_AddBrush(d, veVec3{-400, 0, 0}, veVec3{-272, 96, 128}, kDrag);
    d.entities.push_back({{"classname", "worldspawn"}, {"message", "Sala de pruebas"}});
    Level_AddTypedef(d, "DeathMatchStart", {{"origin", "point"}});
    return d;
}

} // namespace

LevelDesc Play_TestRoom()
{
    LevelDesc d = Room();
    AddStart(d, "0 50 0");
    return d;
}

LevelDesc Play_StartInWall()
{
    LevelDesc d = Room();
    // Within the low ledge's footprint; the point is inside the brush only while kPlayLedgeLowTop
    // exceeds 20 and kPlayLedgeFront exceeds -400.
    AddStart(d, "-200 20 -400");
    return d;
}

// The class stays declared, but no entity uses it.
LevelDesc Play_NoStart() { return Room(); }

LevelDesc Play_ThreeStarts()
{
    LevelDesc d = Room();
    AddStart(d, "-200 50 0");
    AddStart(d, "0 50 0");
    AddStart(d, "200 50 0");
    return d;
}

void Play_DeclareStartFields(LevelDesc& d)
{
    // Fields are declared in the order they are added here, 44 in all; the lists are split where
    // the type changes.
    std::vector<std::pair<std::string, std::string>> fields{{"origin", "point"}};
    for (const char* m : {"agachado", "agachado_andar", "saltar", "ingravidez", "nadar"})
        fields.emplace_back(m, "string");
    for (const char* f : {"mover", "vidas", "voz", "salto", "apariencia", "mover2"})
        fields.emplace_back(f, "int");
    for (int i = 1; i <= 12; ++i)
        fields.emplace_back("ajuste" + std::to_string(i), "int");
    for (const char* f : {"pasos", "perder_armas", "ver_arma", "blaster", "sombra_muerte", "llevar_objetos",
                          "dinero", "dano_caida"})
        fields.emplace_back(f, "int");
    fields.emplace_back("velocidad", "veFloat");
    for (const char* f : {"apariencia2", "sangra", "visual", "arma1", "arma2", "arma3", "gravedad_agua", "salud"})
        fields.emplace_back(f, "int");
    fields.emplace_back("reaparicion", "veFloat");
    fields.emplace_back("visual2", "int");
    fields.emplace_back("regenerar", "int");
    Level_AddTypedef(d, "DeathMatchStart", fields);
}

LevelDesc Play_StartSettingsRoom(const std::vector<std::pair<std::string, std::string>>& values)
{
    LevelDesc d;
    Level_AddRoom(d, veVec3{-512, 0, -1024}, veVec3{512, 384, 512}, 16);
    d.entities.push_back({{"classname", "worldspawn"}});
    Play_DeclareStartFields(d);
    LevelEntity start{{"classname", "DeathMatchStart"}, {"origin", "0 50 0"}};
    // Values go in as text after the origin, unchecked here; their keys should be among the
    // declared fields.
    start.insert(start.end(), values.begin(), values.end());
    d.entities.push_back(start);
    return d;
}

} // namespace datakit
