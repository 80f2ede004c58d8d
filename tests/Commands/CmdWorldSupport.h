#pragma once
// Commands that act on a level: the rules' test room (with the entities a
// test adds) behind the dispatcher, its players spawned by the real spawn,
// and what the commands sent, played and exploded recorded. Online tests
// set the network role and fill the recipient list themselves.
#include "Commands/CmdDispatch.h"
#include "Commands/CmdFile.h"
#include "Commands/CmdVars.h"
#include "Game/Host.h"
#include "Rules/RulesSupport.h"
#include "ShellApi/HudTables.h"

#include <gtest/gtest.h>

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
        Game_Shell = GameShellLinks{};
    }

    // A fresh game on the level: every table the commands touch starts over.
    void Load(const datakit::LevelDesc& desc)
    {
        world.reset();
        CmdVars = CmdVarsGlobals{};
        CmdFiles = CmdFileGlobals{};
        CmdDispatch = CmdDispatchGlobals{};
        HudTables_Reset();
        world = std::make_unique<rulestest::RulesWorld>(desc);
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
        Game_Shell.online = 1;
        int i = 0;
        for (Element* e : recipients)
            CmdDispatch.recipients[i++] = e;
    }

    std::unique_ptr<rulestest::RulesWorld> world;
    std::vector<SoundAt> played;

private:
    static CmdWorld*& Self()
    {
        static CmdWorld* self = nullptr;
        return self;
    }
};

} // namespace cmdworld
