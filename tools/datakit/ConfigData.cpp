#include "datakit/ConfigData.h"

#include "datakit/GameData.h"

namespace datakit {
namespace {
void Numbered(ConfigFields& fields, const std::string& stem, int first, int last, const char* type,
              const std::string& suffix = "")
{
    for (int i = first; i <= last; ++i)
        fields.emplace_back(stem + std::to_string(i) + suffix, type);
}
} // namespace

void Config_Declare(LevelDesc& desc, const std::string& className, const ConfigFields& fields)
{
    if (!GameData_Declared(desc, className))
        Level_AddTypedef(desc, className, fields);
}

void Config_Add(LevelDesc& desc, const std::string& className, const ConfigFields& values)
{
    LevelEntity e{{"classname", className}};
    e.insert(e.end(), values.begin(), values.end());
    desc.entities.push_back(e);
}

void Config_DeclareSoundClasses(LevelDesc& desc)
{
    ConfigFields enemy{{"origin", "point"}, {"tipo", "int"}, {"activo", "int"}};
    Numbered(enemy, "muerte", 1, 3, "string");
    Numbered(enemy, "muerte", 1, 3, "string", "_f");
    Numbered(enemy, "dolor", 1, 3, "string");
    Numbered(enemy, "dolor", 1, 3, "string", "_f");
    Numbered(enemy, "llamada", 1, 2, "string");
    Numbered(enemy, "llamada", 1, 2, "string", "_f");
    Config_Declare(desc, "ConfigSonidosEne", enemy);

    ConfigFields player{{"origin", "point"}};
    Numbered(player, "dolor", 1, 5, "string");
    Numbered(player, "dolor", 1, 5, "string", "_f");
    Numbered(player, "muerte", 1, 4, "string");
    Numbered(player, "muerte", 1, 4, "string", "_f");
    for (const char* f : {"saltar", "saltar_f", "coger_vida", "coger_vida_f"})
        player.emplace_back(f, "string");
    Config_Declare(desc, "ConfigSonidosJug", player);
}

void Config_DeclareItemClasses(LevelDesc& desc)
{
    Config_Declare(desc, "ItemHealth",
                   {{"origin", "point"}, {"reaparece", "int"}, {"cantidad", "veFloat"}, {"tipo", "int"},
                    {"alfa", "int"}, {"apariencia", "int"}, {"escala", "veFloat"}, {"apariencia2", "int"},
                    {"retardo", "veFloat"}});
    Config_Declare(desc, "ItemArmor",
                   {{"origin", "point"}, {"reaparece", "int"}, {"cantidad", "veFloat"}, {"alfa", "int"},
                    {"apariencia", "int"}, {"escala", "veFloat"}, {"apariencia2", "int"}, {"retardo", "veFloat"}});
    Config_Declare(desc, "ItemVida",
                   {{"origin", "point"}, {"alfa", "int"}, {"apariencia", "int"}, {"escala", "veFloat"},
                    {"apariencia2", "int"}, {"retardo", "veFloat"}, {"reaparece", "int"}});
    Config_Declare(desc, "Objetivo", {{"origin", "point"}, {"texto", "string"}, {"valor", "int"}, {"numero", "int"}});
    ConfigFields enemies{{"origin", "point"}};
    for (const char* stem : {"apariencia_", "sombra_", "alfa_", "apariencia2_", "distancia_"})
        Numbered(enemies, stem, 1, 8, "int");
    Config_Declare(desc, "ConfigEnemigos", enemies);
}

} // namespace datakit
