#pragma once
// Shared support of the client's move and view tests: a client over the
// in-process queues, in a room built by datakit for an engine with the
// program's module table and a recording driver, a stand-in player control
// that walks along the move's yaw, a scripted key state, and builders of the
// server's blocks on the down queue.
#include "Actor/Actor.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Game/Client.h"
#include "Game/ClientMessages.h"
#include "Game/ClientMove.h"
#include "Game/ClientView.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/ModuleTable.h"
#include "Game/NetMgr.h"
#include "Game/Protocol.h"
#include "Game/ServerApi.h"
#include "Vfs/Vfs.h"
#include "World/Light.h"
#include "World/WorldTestSupport.h"
#include "datakit/ActorFigures.h"
#include "datakit/LevelScenes.h"
#include "datakit/RecordingDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace clienttest {

constexpr int kWalkControl = 1;
constexpr int kOwn = 3;
constexpr uint32_t kScreen = (640u << 16) | 480u;

inline std::vector<std::string>& Errors()
{
    static std::vector<std::string> errors;
    return errors;
}

inline std::set<int>& KeysHeld()
{
    static std::set<int> keys;
    return keys;
}

// The player control as far as prediction needs it: the move's forward
// speed along its yaw (forward vector (-sin y, 0, -cos y)), times the step.
inline int WalkControl(ServerApi* api, Element* self, Element*, veFloat dt)
{
    const MoveCmd* move = ServerApi_GetClientMove(api, self->clientSlot);
    if (!move)
        return 1;
    self->transform.TX += -std::sin(move->yaw) * move->forward * dt;
    self->transform.TZ += -std::cos(move->yaw) * move->forward * dt;
    return 1;
}

// A player figure's actor template, read from datakit's bytes; null when
// they do not read. The caller destroys it.
inline veActorTemplate* PlayerTemplate()
{
    std::vector<uint8_t> bytes = datakit::Actor_PlayerFile(datakit::Actor_PlayerShirt(3));
    veVfsMemoryBlock block{bytes.data(), static_cast<uint32_t>(bytes.size())};
    veVFile* f = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
    if (!f)
        return nullptr;
    veActorTemplate* t = veActor_ReadTemplate(f);
    veVfs_Close(f);
    return t;
}

// Every game-wide value the client reads, back to its start.
inline void ResetClientState()
{
    ClientMoveVars = ClientMoveState{};
    Game_Imports.move = ClientMoveLinks{};
    ClientViewVars = ClientViewState{};
    Game_Imports.view = ClientViewLinks{};
    ClientMessages = ClientMessageState{};
    ClientCamera = ClientCameraState{};
    HudTables_Reset();
    GameVars = GameGlobals{};
    Game_Imports.shell = GameShellLinks{};
    Game_Imports.shell.Error = [](const char* text) { Errors().push_back(text); };
    Errors().clear();
    KeysHeld().clear();
    Game_Imports.move.keyHeld = [](int key) { return KeysHeld().count(key) ? 1 : 0; };
    ClientMoveVars.joystickChecked = 1;
}

class ClientRig {
public:
    explicit ClientRig(int mode = ClientMode_Network, const datakit::LevelDesc& level = datakit::Scene_Room())
    {
        ResetClientState();
        veLight_Module = veLightModule{};
        veModuleTable modules{};
        Game_FillModuleTable(&modules);
        engine = veSystem_NewEngine(nullptr, "client-test-no-drivers", "Zorvane 3D", &modules);
        if (engine) {
            veEngine_BindDriverForTest(engine, driver.Bind());
            driver.record.PrepareLightmap = veLight_BuildLightmap;
        }
        gm = std::make_unique<GameMgr>();
        gm->engine = engine;
        gm->world = engine ? worldtest::BuildBytes(datakit::Level_Write(level), engine) : nullptr;
        const veCameraRect rect{0, 639, 0, 479};
        gm->camera = veCamera_New(&rect);
        gm->screenSize = kScreen;
        net = NetMgr_Create(1);
        rules.controls[kWalkControl] = WalkControl;
        client = Client_Create(engine, mode, gm.get(), net, kScreen, 1, &rules);
    }
    ~ClientRig()
    {
        Client_Destroy(client);
        NetMgr_Destroy(net);
        veWorld_Free(&gm->world);
        veCamera_Destroy(&gm->camera);
        if (engine) {
            veEngine_BindDriverForTest(engine, nullptr);
            veSystem_DisposeEngine(&engine);
        }
    }
    ClientRig(const ClientRig&) = delete;
    ClientRig& operator=(const ClientRig&) = delete;

    bool Ready() const { return engine && gm->world && gm->camera && net && client; }

    void Down(const ProtoRecord& record) { ASSERT_TRUE(Protocol_Add(&net->down, record)); }
    void Header(veFloat serverTime)
    {
        ProtoRecord r;
        r.U8(Tag_FrameHeader);
        r.F32(serverTime);
        r.F32(0.0f);
        Down(r);
    }
    // The server's record of an element, every field.
    void Record(Element* serverCopy, int index)
    {
        ASSERT_TRUE(Protocol_WriteElement(&net->down, serverCopy, index, kChangeAll));
    }
    void OwnElementTag(int index)
    {
        ProtoRecord r;
        r.U8(Tag_OwnElement);
        r.I32(index);
        Down(r);
    }
    void ViewElementTag(int index)
    {
        ProtoRecord r;
        r.U8(Tag_ViewElement);
        r.U16(static_cast<uint16_t>(index));
        Down(r);
    }

    // A server element: a player at the position, walked by the stand-in.
    static Element ServerPlayer(veVec3 at, veFloat moveTime)
    {
        Element e;
        std::memset(&e, 0, sizeof e);
        Server_InitElement(&e);
        e.used = 1;
        veXform_SetIdentity(&e.transform);
        e.transform.TX = at.x;
        e.transform.TY = at.y;
        e.transform.TZ = at.z;
        e.moveTime = moveTime;
        e.flags = 0;
        e.actorIndex = -1;
        e.controlIndex = kWalkControl;
        e.touchIndex = -1;
        e.motion = 255;
        e.bounds = veExtBox{{-30, -5, -30}, {30, 195, 30}};
        return e;
    }

    // The client times of the moves on the up queue, oldest first, with
    // each block's length; the queue is emptied.
    std::vector<std::pair<veFloat, int>> TakeMoves()
    {
        std::vector<std::pair<veFloat, int>> out;
        int at = 0;
        while (at < net->up.length) {
            const uint8_t* p = net->up.data + at;
            if (p[0] != Tag_Move)
                break;
            veFloat t;
            std::memcpy(&t, p + 1, sizeof t);
            uint16_t buttons;
            std::memcpy(&buttons, p + 21, sizeof buttons);
            const int length = (buttons & MoveButton_Fire) ? kMoveWeaponBytes : kMoveBytes;
            out.push_back({t, length});
            at += length;
        }
        net->up.length = 0;
        return out;
    }

    datakit::RecordingDriver driver;
    veEngine* engine = nullptr;
    std::unique_ptr<GameMgr> gm;
    NetMgr* net = nullptr;
    GameRules rules{};
    Client* client = nullptr;
};

} // namespace clienttest
