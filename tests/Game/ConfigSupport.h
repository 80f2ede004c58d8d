#pragma once
// A level of the test room with its player start and the configuration
// entities a test adds, loaded through the game manager of a Fixture.
#include <functional>
#include <string>

#include "Game/GameTestSupport.h"
#include "Game/Level.h"
#include "datakit/ConfigData.h"
#include "datakit/GameData.h"
#include "datakit/LevelScenes.h"

namespace gametest {

using LevelBuilder = std::function<void(datakit::LevelDesc&)>;

inline datakit::LevelDesc ConfigRoom(const LevelBuilder& build)
{
    datakit::LevelDesc d = datakit::Scene_Room();
    datakit::GameData_AddPlayerStart(d, veVec3{256, 5, 256});
    if (build)
        build(d);
    return d;
}

// Writes "levels\<name>.bsp" and loads it; the loader's result.
inline int LoadConfigLevel(Fixture& f, const std::string& name, const LevelBuilder& build)
{
    f.Write("levels\\" + name + ".bsp", datakit::Level_Write(ConfigRoom(build)));
    return GameMgr_LoadLevel(f.mgr, ("levels\\" + name).c_str());
}

// The first critical error, for assertion messages.
inline std::string FirstError()
{
    return Errors().empty() ? std::string() : Errors()[0];
}

} // namespace gametest
