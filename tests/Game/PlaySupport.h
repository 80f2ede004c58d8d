#pragma once
// Shared support of the game rules' tests: a ServerApi over a written level
// with a handful of elements, the moves of their client slots, a virtual game
// time and a record of what the rules sent; and the critical-error hook.
#include "Actor/Motion.h"
#include "Game/DeathMatch.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/Host.h"
#include "Game/LevelConfig.h"
#include "Game/LevelWeapons.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/Server.h"
#include "Game/ServerApi.h"
#include "Game/Spawn.h"
#include "World/Entities.h"
#include "World/WorldTestSupport.h"
#include "datakit/PlayWorlds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace playtest {

// A world built with the actor library's motion reader, so that the paths
// of doors and platforms are there to follow; the actors stay stand-ins.
inline veWorld* BuildWithMotions(const datakit::LevelDesc& desc)
{
    static datakit::EnginePtr engine = [] {
        veModuleTable modules = datakit::StandInModules();
        modules.motion = veMotionEntries{veMotion_Read, veMotion_Destroy};
        return datakit::NewHeadlessEngine(modules);
    }();
    return worldtest::BuildBytes(datakit::Level_Write(desc), engine.get());
}

struct ItemSent {
    int slot, entry, value, flag;
};

// The critical errors of the run, in order.
inline std::vector<std::string>& Errors()
{
    static std::vector<std::string> errors;
    return errors;
}

// The world's models in world order, as the level load lists them for the
// model references of the level's entities.
inline void ListModels(GameMgr* gm)
{
    gm->modelCount = 0;
    for (veBspModel* m = veWorld_NextModel(gm->world, nullptr); m && gm->modelCount < kMaxLevelModels;
         m = veWorld_NextModel(gm->world, m))
        gm->models[gm->modelCount++] = m;
}

class PlayWorld {
public:
    static constexpr int kElements = 16;

    explicit PlayWorld(const datakit::LevelDesc& desc, int side = ApiSide_Server)
    {
        ResetGameState(true);
        world = BuildWithMotions(desc);
        std::memset(&api, 0, sizeof api);
        api.side = side;
        api.owner = this;
        api.GetWorld = [](void* o) { return Self(o)->world; };
        api.GetGameTime = [](void* o) { return Self(o)->time; };
        api.GetClientMove = [](void* o, int slot) -> MoveCmd* {
            PlayWorld* w = Self(o);
            return slot >= 0 && slot < 8 && w->hasMove[slot] ? &w->moves[slot] : nullptr;
        };
        api.NextElement = [](void* o, Element* after, const char* cls) -> Element* {
            PlayWorld* w = Self(o);
            for (int i = after ? static_cast<int>(after - w->elements) + 1 : 0; i < kElements; ++i)
                if (w->elements[i].used && (!cls || std::strcmp(w->elements[i].className, cls) == 0))
                    return &w->elements[i];
            return nullptr;
        };
        api.SetClientItem = [](void* o, int slot, int entry, int value, int flag) {
            Self(o)->items.push_back(ItemSent{slot, entry, value, flag});
        };
        api.SetViewElement = [](void* o, int slot, Element* e) { Self(o)->views.push_back({slot, e}); };
        api.PlaySoundAt = [](void* o, int sound, const veVec3*) { Self(o)->sounds.push_back(sound); };
        std::memset(elements, 0, sizeof elements);
        for (Element& e : elements)
            Server_InitElement(&e);
        std::memset(moves, 0, sizeof moves);
        SpawnStarts();
    }
    ~PlayWorld() { worldtest::FreeWorld(world); }
    PlayWorld(const PlayWorld&) = delete;
    PlayWorld& operator=(const PlayWorld&) = delete;

    // Every game-wide value the rules read, back to its start; the player
    // control's imports stay when asked.
    static void ResetGameState(bool keepLinks = false)
    {
        PlayerMovement = MovementGlobals{};
        PlayerSpawn = SpawnGlobals{};
        PlayerCtl = PlayerControlGlobals{};
        if (!keepLinks)
            Game_Imports.player = PlayerLinks{};
        Player_ResetCharacters(0);
        Player_ResetKeyCommands();
        std::memset(ActionWords, 0, sizeof ActionWords);
        for (int slot = 0; slot < kWeaponSlots; ++slot)
            Weapon_SetDefaults(slot, &Weapons[slot]);
        NetworkRole = 0;
        Game_Imports.shell = GameShellLinks{};
        Game_Imports.shell.characterNumber = 1;
        Game_Imports.shell.Error = [](const char* text) { Errors().push_back(text); };
        Errors().clear();
    }

    // A fresh element of a class, as SpawnElement makes it.
    Element* NewElement(const char* cls)
    {
        for (Element& e : elements)
            if (!e.used) {
                Server_InitElement(&e);
                e.used = 1;
                e.clientSlot = -1;
                std::strncpy(e.className, cls, sizeof e.className - 1);
                return &e;
            }
        return nullptr;
    }

    // A player spawned for slot, with a move that the test fills.
    Element* NewPlayer(int slot = 0, int character = 1)
    {
        Element* e = NewElement("player");
        e->clientSlot = slot;
        hasMove[slot] = true;
        EXPECT_EQ(Player_Spawn(&api, e, character, 1, "Ana", slot), 1);
        return e;
    }

    // Runs the player's control for frames of dt, advancing the game time.
    void Run(Element* e, int frames, veFloat dt = 0.01f)
    {
        for (int i = 0; i < frames; ++i) {
            time += dt;
            Player_Control(&api, e, nullptr, dt);
        }
    }

    // Lets a player fall until it rests on what is under it.
    void Settle(Element* e, int frames = 200) { Run(e, frames); }

    ServerApi api{};
    veWorld* world = nullptr;
    Element elements[kElements];
    MoveCmd moves[8];
    bool hasMove[8] = {};
    veFloat time = 0;
    std::vector<ItemSent> items;
    std::vector<std::pair<int, Element*>> views;
    std::vector<int> sounds;

private:
    static PlayWorld* Self(void* o) { return static_cast<PlayWorld*>(o); }

    // One element per DeathMatchStart entity, spawned by its class function.
    void SpawnStarts()
    {
        if (!world)
            return;
        veEntityGroup* set = veWorld_FindEntitySet(world, kDeathMatchStartClass);
        if (!set)
            return;
        for (veLevelEntity* entity = veEntity_NextInSet(set, nullptr); entity; entity = veEntity_NextInSet(set, entity)) {
            Element* e = NewElement(kDeathMatchStartClass);
            e->entityData = veEntity_GetData(entity);
            DeathMatchStart_Spawn(&api, e, e->entityData, "start");
        }
    }
};

// A bare element with a player's box, for the movement tests.
inline void MakeBody(Element* e, veVec3 at, int actor = 0)
{
    e->actorIndex = static_cast<int16_t>(actor);
    e->position = at;
    e->previousPosition = at;
    e->bounds = veExtBox{{-30, -5, -30}, {30, 195, 30}};
    e->movementState = MoveState_Air;
    e->velocity = veVec3{0, 0, 0};
}

} // namespace playtest
