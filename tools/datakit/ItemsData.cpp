#include "datakit/ItemsData.h"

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
}

} // namespace datakit
