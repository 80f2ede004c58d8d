#include "datakit/CrowdLevel.h"

#include <string>

#include "datakit/BotData.h"
#include "datakit/ConfigData.h"
#include "datakit/GameData.h"
#include "datakit/ItemsData.h"
#include "datakit/ProcData.h"

namespace datakit {
namespace {

// The scoreboard row that holds the radar.
constexpr const char* kRadarRowShown = "fila15_v";

void ShowRadar(LevelDesc& d)
{
    for (LevelEntity& e : d.entities) {
        bool scoreboard = false;
        for (const auto& f : e)
            scoreboard = scoreboard || (f.first == "classname" && f.second == "Marcador");
        if (!scoreboard)
            continue;
        for (auto& f : e)
            if (f.first == kRadarRowShown)
                f.second = "1";
    }
    Config_Add(d, "ConfigRadar",
               {{"activo", "1"}, {"tamano", "128"}, {"alcance", "600"}, {"color", "0 255 0"}, {"valor1", "200"},
                {"valor2", "200"}, {"valor", "1"}, {"interruptor1", "1"}, {"interruptor2", "1"},
                {"interruptor3", "1"}, {"interruptor4", "1"}});
}

} // namespace

LevelDesc Crowd_Level()
{
    LevelDesc d = GameData_Orvak();
    // The first room spans x and z 0..256 and is 320 high: a 10 x 10 grid
    // 230 above its floor, less the one place the demo's own gem takes.
    for (int k = 1; k < kCrowdObjects; ++k) {
        const float x = 24.0f + 23.0f * static_cast<float>(k % 10);
        const float z = 24.0f + 23.0f * static_cast<float>(k / 10);
        ItemsData_Add(d, "ItemObject", veVec3{x, 250, z},
                      {{"%Name%", "ItemObject_gema" + std::to_string(k + 1)}, {"modelo", "03_gema.act"},
                       {"nombre", "Gema"}, {"escala", "1"}, {"apariencia", "200"}, {"alpha", "255"},
                       {"ancho_x", "12"}, {"alto", "24"}, {"ancho_z", "12"}, {"radar", "2"}});
    }
    // The second room spans x 288..544 and z 0..256; orvak's hunter of
    // kind 1 waits at (470, 128).
    const veVec3 places[kCrowdEnemies - 1] = {{320, 10, 40},  {390, 10, 40},  {460, 10, 40}, {520, 10, 40},
                                              {320, 10, 220}, {390, 10, 220}, {460, 10, 220}};
    for (int kind = 2; kind <= kCrowdEnemies; ++kind)
        BotData_AddStart(d, places[kind - 2],
                         {{"personaje", std::to_string(kind)}, {"estatico", "1"}, {"salud", "100"}, {"escala", "1"},
                          {"nivel", "1"}, {"radar", "1"}},
                         "enemigo" + std::to_string(kind));
    ShowRadar(d);
    return d;
}

std::vector<DatakitEntry> Crowd_Files()
{
    // The level's procedural textures are orvak's, under its own name.
    const std::string prc = Proc_OrvakPrc();
    const std::string base = std::string("levels\\") + kCrowdLevelName;
    return {Datakit_Folder("levels"), Datakit_File(base + ".bsp", Level_Write(Crowd_Level())),
            Datakit_File(base + ".prc", std::vector<uint8_t>(prc.begin(), prc.end()))};
}

} // namespace datakit
