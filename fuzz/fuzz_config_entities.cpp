// The readers of the level's configuration entities over arbitrary entity
// data: the input is a level's entity chunk, put into a small room and
// built into a world; every reader then runs over whatever classes, fields
// and references it declares. A reader may refuse with its critical error
// (which only leaves its entry here) but never reads out of bounds, never
// overruns a table and never writes a non-finite setting. Seeds in
// corpus/fuzz_config_entities/ are the entity chunks of rooms carrying every
// configuration class, the demo level's among them.
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelConfigHud.h"
#include "Game/LevelConfigItems.h"
#include "Game/LevelConfigKeys.h"
#include "Game/LevelConfigScene.h"
#include "Game/LevelConfigSounds.h"
#include "Game/LevelDefaults.h"
#include "World/World.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "datakit/LevelScenes.h"
#include "datakit/LevelWriter.h"
#include "datakit/StandInModules.h"

namespace {

void CheckFinite(float v)
{
    if (!std::isfinite(v))
        std::abort();
}

void RunReaders(veEngine* engine, veWorld* world, GameMgr* gm)
{
    Cfg_SetFirstLoadDefaults();
    Cfg_ReadAnimacion(world, gm);
    Cfg_ReadConfigSonidosEne(world);
    Cfg_ReadConfigSonidosJug(world);
    Cfg_ReadItemHealth(world);
    Cfg_ReadItemArmor(world);
    Cfg_ReadItemVida(world);
    Cfg_ReadObjetivo(world);
    Cfg_ReadConfigPersonaje(world);
    Cfg_ReadFxNiebla(engine, world);
    Cfg_ReadTeclaComandos(world);
    Cfg_ReadFxArmaEnergia(world);
    Cfg_ReadConfiguracion(world);
    Cfg_ReadConfigEnemigos(world);
    Cfg_ReadMarcador(world);
    Cfg_ReadConfigRadar(world);
    Cfg_ReadMarcadorBarra(world, 640, 480);
    Cfg_ReadVolarJugador(world, 640, 480);
    Cfg_PlaceHudBars(640, 480);
    Cfg_ReadAccionMenu(world);
    Cfg_ReadCamaraFija(world);
    Cfg_ReadEquipoOnline(world);
    Cfg_CheckLights(world);
    CheckFinite(GameConfig.cameraAngle1);
    CheckFinite(GameConfig.cameraAngle2);
    CheckFinite(LevelRadar.rangeScale);
    for (const FixedCamera& c : LevelScene.cameras) {
        CheckFinite(c.position.x + c.position.y + c.position.z);
        CheckFinite(c.target.x + c.target.y + c.target.z);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static datakit::EnginePtr engine = datakit::NewHeadlessEngine();
    static datakit::LevelTables room = [] {
        datakit::LevelDesc d = datakit::Scene_Room();
        return datakit::Level_Compile(d);
    }();
    static std::unique_ptr<GameMgr> gm = std::make_unique<GameMgr>();
    Game_Imports.shell = GameShellLinks{};
    Game_Imports.shell.Error = [](const char*) {};
    datakit::LevelTables level = room;
    level.entityData.assign(data, data + size);
    veWorld* world = datakit::Level_BuildWorld(datakit::Level_Serialize(level), engine.get());
    if (!world)
        return 0;
    RunReaders(engine.get(), world, gm.get());
    veWorld_Free(&world);
    return 0;
}
