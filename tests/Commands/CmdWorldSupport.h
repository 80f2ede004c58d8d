#pragma once
// Commands that act on a level: the rules' test room (with the entities a
// test adds) behind the dispatcher, its players spawned by the real spawn,
// and what the commands sent, played and exploded recorded. Online tests
// set the network role and fill the recipient list themselves.
#include "Commands/CmdDispatch.h"
#include "Commands/CmdFile.h"
#include "Commands/CmdVars.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Rules/BotSupport.h"
#include "World/Entities.h"
#include "ShellApi/HudTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace cmdworld {

struct SoundAt {
    int sound;
    veVec3 at;
};

class CmdWorld : public ::testing::Test {
protected:
    void SetUp() override { Load(datakit::Play_TestRoom()); }
    void TearDown() override
    {
        world.reset();
        NetworkRole = 0;
        Game_Imports.shell = GameShellLinks{};
    }

    // A fresh game on the level: every table the commands touch starts over.
    void Load(const datakit::LevelDesc& desc)
    {
        world.reset();
        CmdVars = CmdVarsGlobals{};
        CmdFiles = CmdFileGlobals{};
        CmdDispatch = CmdDispatchGlobals{};
        HudTables_Reset();
        world = std::make_unique<bottest::BotWorld>(desc);
        Self() = this;
        world->api.PlaySoundAt = [](void*, int sound, const veVec3* at) { Self()->played.push_back({sound, *at}); };
        played.clear();
    }

    int Exec(const std::string& line, Element* player)
    {
        std::vector<char> text(line.begin(), line.end());
        text.push_back('\0');
        return Cmd_Execute(&world->api, player, text.data());
    }

    // Spawns the bot of every BotActorStart entity, as the level start does;
    // the bots made, in order.
    std::vector<Element*> SpawnBots()
    {
        std::vector<Element*> made;
        veEntityGroup* set = veWorld_FindEntitySet(world->world, kBotActorStartClass);
        for (veLevelEntity* entity = set ? veEntity_NextInSet(set, nullptr) : nullptr; entity;
             entity = veEntity_NextInSet(set, entity)) {
            char name[64];
            veEntity_CopyName(entity, sizeof name, name);
            BotActorStart_Spawn(&world->api, nullptr, veEntity_GetData(entity), name);
            for (Element& e : world->elements)
                if (e.used && e.botMind && std::find(made.begin(), made.end(), &e) == made.end())
                    made.push_back(&e);
        }
        return made;
    }

    std::string Var(const char* name)
    {
        char value[kVarTextSize];
        Var_Get(value, 0, name);
        return value;
    }

    // An online server: the recipient list holds the given players, in order.
    void GoOnline(std::initializer_list<Element*> recipients)
    {
        NetworkRole = 1;
        Game_Imports.shell.online = 1;
        int i = 0;
        for (Element* e : recipients)
            CmdDispatch.recipients[i++] = e;
    }

    std::unique_ptr<bottest::BotWorld> world;
    std::vector<SoundAt> played;

private:
    static CmdWorld*& Self()
    {
        static CmdWorld* self = nullptr;
        return self;
    }
};

} // namespace cmdworld
