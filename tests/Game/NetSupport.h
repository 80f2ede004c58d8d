#pragma once
// Shared support of the network tests: one game of single player in the
// test's process (game manager over a written world, network manager with
// its in-process queues, server and in-process client) with a tap that
// records every block, the host's frame order, a mover for replicated
// elements and the critical-error hook.
#include "Game/Client.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/Host.h"
#include "Game/NetMgr.h"
#include "Game/Protocol.h"
#include "Game/Server.h"
#include "Game/ServerApi.h"
#include "World/WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace nettest {

struct Tapped {
    NetDirection direction;
    int32_t netId;
    std::vector<uint8_t> bytes;
};

// The critical errors of the run, in order.
inline std::vector<std::string>& Errors()
{
    static std::vector<std::string> errors;
    return errors;
}

inline void ResetShell()
{
    Game_Imports.shell = GameShellLinks{};
    Game_Imports.shell.characterNumber = 1;
    Game_Imports.shell.Error = [](const char* text) { Errors().push_back(text); };
    Errors().clear();
}

// Moves its element along x by its speed, kept in the settings block.
inline int Mover(ServerApi*, Element* self, Element*, veFloat dt)
{
    veFloat speed;
    std::memcpy(&speed, self->settings, sizeof speed);
    self->transform.TX += speed * dt;
    return 1;
}

// The world every game of a test binary plays in, built once.
inline veWorld* SharedWorld()
{
    static veWorld* world = worldtest::Build(datakit::Level_DemoDesc());
    return world;
}

// Stands in for the game manager's level load: adopts the shared world.
inline int AdoptWorld(GameMgr* gm, const char*)
{
    gm->world = SharedWorld();
    return gm->world != nullptr;
}

// Stands in for the level index tables: actor row 0 and four motion names.
inline int StubSetWorld(ServerApi* api, const char*, veVFile*)
{
    GameMgr* gm = static_cast<Server*>(api->owner)->gameMgr;
    gm->actorRows[0].used = 1;
    std::strcpy(gm->actorRows[0].file, "actors\\player1.act");
    const char* const names[] = {nullptr, "Run", "Hit", nullptr, "Idle", nullptr, nullptr, "Shoot"};
    for (int i = 0; i < 8; ++i)
        if (names[i]) {
            gm->motionNames[i].used = 1;
            std::strcpy(gm->motionNames[i].name, names[i]);
        }
    return 1;
}

class LocalGame {
public:
    explicit LocalGame(const char* playerName = "\x01\x01\x01" "Ana")
    {
        ResetShell();
        gm = std::make_unique<GameMgr>();
        gm->screenSize = (640u << 16) | 480u;
        rules.controls[0] = Mover;
        net = NetMgr_Create(1);
        NetMgr_SetTap(net, Record, this);
        client = Client_Create(nullptr, ClientMode_InProcess, gm.get(), net, gm->screenSize, 0, &rules);
        server = Server_Create(gm.get(), net, client, "levels\\net", &rules);
        server->loadGameLevel = AdoptWorld;
        server->levelLoad = StubSetWorld;
        CurrentServer = server;
        const JoinRecord join = {playerName, kNetIdLocal};
        joined = Server_AddClient(server, &join);
    }
    ~LocalGame()
    {
        Server_Destroy(server);
        Client_Destroy(client);
        NetMgr_Destroy(net);
        gm->world = nullptr;
    }
    LocalGame(const LocalGame&) = delete;
    LocalGame& operator=(const LocalGame&) = delete;

    // One pass of the host: server frame, up queue emptied, client frame,
    // down queue emptied; the game clock advances by dt first.
    void Frame(veFloat dt = 0.01f)
    {
        gm->gameTime += dt;
        EXPECT_EQ(Server_Frame(server, gm.get(), dt), 1);
        NetMgr_ClearQueue(net, NetDirection_Up);
        EXPECT_EQ(Client_Frame(client, dt), 1);
        NetMgr_ClearQueue(net, NetDirection_Down);
    }

    // A replicated element moving at speed along x.
    Element* AddMover(veFloat speed)
    {
        Element* e = server->api.SpawnElement(server, "mover");
        if (!e)
            return nullptr;
        e->flags = 0;
        e->controlIndex = 0;
        e->control = server->controls[0];
        e->actorIndex = 0;
        e->scale = 1.0f;
        std::memcpy(e->settings, &speed, sizeof speed);
        return e;
    }

    // The first tag of each block in one direction, from block from on.
    std::vector<int> Tags(NetDirection direction, size_t from = 0) const
    {
        std::vector<int> tags;
        for (size_t i = from; i < blocks.size(); ++i)
            if (blocks[i].direction == direction && !blocks[i].bytes.empty())
                tags.push_back(blocks[i].bytes[0]);
        return tags;
    }

    std::unique_ptr<GameMgr> gm;
    GameRules rules{};
    NetMgr* net = nullptr;
    Client* client = nullptr;
    Server* server = nullptr;
    int joined = 0;
    std::vector<Tapped> blocks;
    // Set: the tap empties the down queue after each block, as a reader
    // that keeps up with the server would, so every block of a frame lands.
    bool drainDown = false;

private:
    static void Record(void* user, NetDirection direction, int32_t netId, const uint8_t* data, int32_t length)
    {
        LocalGame* game = static_cast<LocalGame*>(user);
        game->blocks.push_back(Tapped{direction, netId, std::vector<uint8_t>(data, data + length)});
        if (game->drainDown && direction == NetDirection_Down)
            game->net->down.length = 0;
    }
};

} // namespace nettest
