#pragma once
// The pickup items and item objects of a level: the declarations of their
// entity classes (fields in the order the game reads them) and the ones the
// demo level carries.
#include <string>
#include <vector>

#include "datakit/LevelWriter.h"

struct DatakitEntry;

namespace datakit {

// Declares the ten item classes once however often it is called: "ItemHealth",
// "ItemArmor" and "ItemVida" as the configuration writers do
// (Config_DeclareItemClasses), the weapons "ItemRocket", "ItemGrenade" and
// "ItemShredder" (origin, "reaparece") and the ammunition "ItemRocketAmmo",
// "ItemGrenadeAmmo", "ItemShredderAmmo" and "ItemBlasterAmmo" (origin,
// "reaparece", "retardo").
void ItemsData_DeclareItemClasses(LevelDesc& desc);

// Declares "ItemObject" with its 41 fields in order: elemento, modelo,
// nombre, grupo, escala, rot_x, rot_y, rot_z, origin, reaparece, gira,
// recogible, apariencia, comando, inventario, retardo, cantidad,
// accion1-4, fichero1-4, precio_venta, precio_compra, panel, tecla_uso,
// alpha, apariencia2, ancho_x, alto, ancho_z, fisico, radar, distancia,
// numero, vuelve, orden_tecla, modo_toque.
void ItemsData_DeclareItemObject(LevelDesc& desc);

// One entity of a declared class, fields given by name (the others blank).
void ItemsData_Add(LevelDesc& desc, const std::string& className, veVec3 origin,
                   const std::vector<std::pair<std::string, std::string>>& values);

// The demo level's items in its first room: a health kit, an armour vest,
// the rocket launcher with a box of rockets, an extra life and a gem (object
// 3, "objetos\03_gema.act") the player carries in the inventory.
void ItemsData_AddOrvakItems(LevelDesc& desc);

// The files of those items that the index tables do not name: the gem's
// actor "objetos/03_gema.act". Added in front of the index tables'
// stand-ins.
void ItemsData_AddDemoFiles(std::vector<DatakitEntry>& tree);

} // namespace datakit
