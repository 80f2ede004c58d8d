#pragma once
// One single-player game for the block readers' fuzz targets: server and
// in-process client over an empty world, the local player joined and
// playing, and a network client beside them. Made once per process; a
// critical error only leaves its error-log entry.
#include "Game/Client.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/NetMgr.h"
#include "Game/Server.h"
#include "World/World.h"
#include "datakit/StandInModules.h"

#include <memory>

struct FuzzGame {
    datakit::EnginePtr engine = datakit::NewHeadlessEngine();
    std::unique_ptr<GameMgr> gm = std::make_unique<GameMgr>();
    GameRules rules{};
    NetMgr* net = nullptr;
    Client* client = nullptr;
    Client* network = nullptr;
    Server* server = nullptr;

    FuzzGame()
    {
        Game_Imports.shell = GameShellLinks{};
        Game_Imports.shell.characterNumber = 1;
        Game_Imports.shell.Error = [](const char*) {};
        static veWorld* world = nullptr;
        world = veWorld_Build(nullptr, engine.get());
        rules.controls[0] = [](ServerApi*, Element*, Element*, veFloat) { return 1; };
        gm->screenSize = (640u << 16) | 480u;
        net = NetMgr_Create(1);
        client = Client_Create(nullptr, ClientMode_InProcess, gm.get(), net, gm->screenSize, 0, &rules);
        network = Client_Create(nullptr, ClientMode_Network, gm.get(), net, gm->screenSize, 1, &rules);
        server = Server_Create(gm.get(), net, client, "levels\\fuzz", &rules);
        server->loadGameLevel = [](GameMgr* g, const char*) {
            g->world = world;
            return world ? 1 : 0;
        };
        server->levelLoad = nullptr;
        const JoinRecord join = {"\x01\x01\x01" "Fuzz", kNetIdLocal};
        Server_AddClient(server, &join);
        for (int i = 0; i < 4; ++i)
            Frame();
    }

    void Frame()
    {
        gm->gameTime += 0.01f;
        Server_Frame(server, gm.get(), 0.01f);
        NetMgr_ClearQueue(net, NetDirection_Up);
        Client_Frame(client, 0.01f);
        NetMgr_ClearQueue(net, NetDirection_Down);
    }
};
