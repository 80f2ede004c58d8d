#include "datakit/ItemsData.h"

#include <cmath>

#include "datakit/ActorFigures.h"
#include "datakit/ActorWriter.h"
#include "datakit/Collection.h"
#include "datakit/ConfigData.h"
#include "datakit/GameData.h"

namespace datakit {
namespace {
using Fields = std::vector<std::pair<std::string, std::string>>;

void Declare(LevelDesc& d, const std::string& cls, const Fields& fields)
{
    if (!GameData_Declared(d, cls))
        Level_AddTypedef(d, cls, fields);
}
} // namespace

void ItemsData_DeclareItemClasses(LevelDesc& d)
{
    // The three that are configuration entities too are the configuration
    // writers' declarations.
    Config_DeclareItemClasses(d);
    for (const char* cls : {"ItemRocket", "ItemGrenade", "ItemShredder"})
        Declare(d, cls, {{"origin", "point"}, {"reaparece", "int"}});
    for (const char* cls : {"ItemRocketAmmo", "ItemGrenadeAmmo", "ItemShredderAmmo", "ItemBlasterAmmo"})
        Declare(d, cls, {{"origin", "point"}, {"reaparece", "int"}, {"retardo", "veFloat"}});
}

void ItemsData_DeclareItemObject(LevelDesc& d)
{
    Fields f{{"elemento", "ptr"},  {"modelo", "string"}, {"nombre", "string"}, {"grupo", "string"},
             {"escala", "veFloat"}, {"rot_x", "veFloat"}, {"rot_y", "veFloat"}, {"rot_z", "veFloat"},
             {"origin", "point"},   {"reaparece", "int"},  {"gira", "int"},       {"recogible", "int"},
             {"apariencia", "int"}, {"comando", "string"}, {"inventario", "int"}, {"retardo", "veFloat"},
             {"cantidad", "int"}};
    for (int i = 1; i <= 4; ++i)
        f.emplace_back("accion" + std::to_string(i), "string");
    for (int i = 1; i <= 4; ++i)
        f.emplace_back("fichero" + std::to_string(i), "string");
    for (const char* name : {"precio_venta", "precio_compra", "panel", "tecla_uso"})
        f.emplace_back(name, "int");
    f.emplace_back("alpha", "veFloat");
    f.emplace_back("apariencia2", "int");
    f.emplace_back("ancho_x", "veFloat");
    f.emplace_back("alto", "veFloat");
    f.emplace_back("ancho_z", "veFloat");
    for (const char* name : {"fisico", "radar", "distancia", "numero", "vuelve", "orden_tecla", "modo_toque"})
        f.emplace_back(name, "int");
    Declare(d, "ItemObject", f);
}

void ItemsData_Add(LevelDesc& d, const std::string& cls, veVec3 origin, const Fields& values)
{
    LevelEntity e{{"classname", cls},
                  {"origin", GameData_Number(origin.x) + " " + GameData_Number(origin.y) + " " +
                                 GameData_Number(origin.z)}};
    e.insert(e.end(), values.begin(), values.end());
    d.entities.push_back(e);
}

} // namespace datakit

namespace datakit {

void ItemsData_AddOrvakItems(LevelDesc& d)
{
    // The first room spans x and z 0..256 over the floor y = 0; the player
    // starts at (128, 5, 208) looking toward -z. The items float a little
    // above the floor, where a walking player's box meets their 40-unit
    // boxes, spread across the room off the way to the doorway in the +x
    // wall.
    ItemsData_DeclareItemClasses(d);
    ItemsData_Add(d, "ItemHealth", veVec3{60, 25, 150},
                  {{"reaparece", "1"}, {"cantidad", "25"}, {"tipo", "1"}, {"escala", "1"}, {"retardo", "15"}});
    ItemsData_Add(d, "ItemArmor", veVec3{196, 25, 150},
                  {{"reaparece", "1"}, {"cantidad", "50"}, {"escala", "1"}, {"retardo", "20"}});
    ItemsData_Add(d, "ItemRocket", veVec3{128, 25, 110}, {{"reaparece", "1"}});
    ItemsData_Add(d, "ItemRocketAmmo", veVec3{160, 22, 80}, {{"reaparece", "1"}, {"retardo", "10"}});
    ItemsData_Add(d, "ItemVida", veVec3{96, 25, 80},
                  {{"escala", "1"}, {"retardo", "30"}, {"reaparece", "1"}});
    // The gem spins near the +x wall, short of the doorway: off the walk
    // ahead from the start (x 98..158), the walk to the doorway (z 98..158)
    // and where the second room's booth sets a player down (z 80..140).
    ItemsData_DeclareItemObject(d);
    ItemsData_Add(d, "ItemObject", veVec3{220, 20, 50},
                  {{"%Name%", "ItemObject_gema"}, {"modelo", "03_gema.act"}, {"nombre", "Gema"}, {"escala", "1"},
                   {"gira", "1"}, {"recogible", "1"}, {"inventario", "1"}, {"cantidad", "1"}, {"apariencia", "200"},
                   {"alpha", "255"}, {"ancho_x", "12"}, {"alto", "24"}, {"ancho_z", "12"}, {"radar", "1"},
                   {"accion1", "Mirar"}, {"precio_venta", "10"}});
}

namespace {
// A blue octahedron 24 units high, a point at each end.
ActorBytes GemActor()
{
    constexpr float kHalfHeight = 12, kRadius = 8;
    ActorFileDesc f;
    ActorBodyDesc& b = f.body;
    ActorBone root;
    root.name = "ROOT";
    const float box[3] = {kRadius, kHalfHeight, kRadius};
    for (int i = 0; i < 3; ++i) {
        root.boxMin[i] = b.boxMin[i] = -box[i];
        root.boxMax[i] = b.boxMax[i] = box[i];
    }
    b.bones = {root};
    const float corners[6][3] = {{0, kHalfHeight, 0}, {0, -kHalfHeight, 0}, {kRadius, 0, 0},
                                 {-kRadius, 0, 0},    {0, 0, kRadius},      {0, 0, -kRadius}};
    for (const auto& c : corners)
        b.vertices.push_back(ActorVertex{c[0], c[1], c[2], c[0] > 0 ? 1.0f : 0.0f, c[1] > 0 ? 1.0f : 0.0f, 0, true});
    // Wound so that the edges' cross product points out of the gem.
    static const int kFaces[8][3] = {{0, 4, 2}, {0, 2, 5}, {0, 5, 3}, {0, 3, 4},
                                     {1, 2, 4}, {1, 5, 2}, {1, 3, 5}, {1, 4, 3}};
    for (int i = 0; i < 8; ++i) {
        const float* a = corners[kFaces[i][0]];
        const float* p = corners[kFaces[i][1]];
        const float* q = corners[kFaces[i][2]];
        const float e1[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
        const float e2[3] = {q[0] - a[0], q[1] - a[1], q[2] - a[2]};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        b.normals.push_back(ActorNormal{n[0] / length, n[1] / length, n[2] / length, 0, true});
        b.levels[0].push_back(ActorFace{{kFaces[i][0], kFaces[i][1], kFaces[i][2]}, {i, i, i}, 0});
    }
    b.materials = {ActorMaterial{"gema", 60, 120, 255, Actor_SolidBitmap(0x3C78FF, 8), 0}};
    return Actor_WriteFile(f);
}
} // namespace

void ItemsData_AddDemoFiles(std::vector<DatakitEntry>& tree)
{
    tree.push_back(Datakit_Folder("objetos"));
    tree.push_back(Datakit_File("objetos/03_gema.act", GemActor()));
}

} // namespace datakit
