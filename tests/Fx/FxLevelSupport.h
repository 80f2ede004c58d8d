#pragma once
// A level with effect entities, loaded by the game manager with the effect
// links set: the demo level orvak (which carries its own bolt and light)
// plus what a test adds to it.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Fx/DynLight.h"
#include "Fx/Electric.h"
#include "FxTestSupport.h"
#include "Game/GameImports.h"
#include "Game/Client.h"
#include "World/Bsp.h"
#include "World/Light.h"
#include "World/UserPoly.h"
#include "World/World.h"

namespace fxtest {

class LevelFixture {
public:
    LevelFixture() { ResetFx(); }
    ~LevelFixture()
    {
        GameMgr_FreeWorld(fx.mgr);
        std::free(client_);
        FxState = FxModuleState{};
        Game_Imports.fx = GameFxImports{};
    }
    LevelFixture(const LevelFixture&) = delete;
    LevelFixture& operator=(const LevelFixture&) = delete;

    // Writes the level and loads it; 1 when the load succeeded.
    int Load(const datakit::LevelDesc& desc)
    {
        fx.Write("levels\\fxtest.bsp", datakit::Level_Write(desc));
        Fx_SetGameLinks(&fx.mgr->links);
        return GameMgr_LoadLevel(fx.mgr, "levels\\fxtest");
    }
    // One frame of the effect systems, `milliseconds` after the last.
    void Tick(uint32_t milliseconds)
    {
        Advance(milliseconds);
        fx.mgr->links.TickEffectManager(fx.mgr->effectManager);
    }
    // A local client whose own element stands at position; the effects
    // follow its camera and player from the next tick.
    Client* UseClient(veVec3 position)
    {
        if (!client_) {
            client_ = static_cast<Client*>(std::calloc(1, sizeof(Client)));
            client_->gameMgr = fx.mgr;
            client_->viewElement = -1;
            veXform_SetIdentity(&client_->camera);
            CurrentClient() = client_;
            Game_Imports.fx.LocalClient = [] { return CurrentClient(); };
        }
        client_->ownElement = 0;
        veXform_SetIdentity(&client_->elements[0].transform);
        client_->elements[0].transform.TX = position.x;
        client_->elements[0].transform.TY = position.y;
        client_->elements[0].transform.TZ = position.z;
        return client_;
    }
    // Makes the last visibility pass see no leaf at all; ShowEveryLeaf takes
    // the stamp back and turns the visibility test off, so every leaf counts
    // as seen. Both set the world's visibility fields by hand
    // (FxLevelSupport.cpp opens the world record for them).
    void HideEveryLeaf();
    void ShowEveryLeaf();
    // Counts the polygons the next render would draw once.
    int OncePolygons() const
    {
        int n = 0;
        for (const veUserPoly* p = veUserPoly_FirstOnce(fx.mgr->world); p;
             p = p->onceNext)
            ++n;
        return n;
    }

    gametest::Fixture fx;

private:
    static Client*& CurrentClient()
    {
        static Client* current = nullptr;
        return current;
    }
    Client* client_ = nullptr;
};

// The orvak level without its own bolt, light, rain, spout and bubbles, so
// that a test counts only what it adds.
inline datakit::LevelDesc PlainOrvak()
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    std::vector<datakit::LevelEntity> kept;
    for (const datakit::LevelEntity& e : d.entities) {
        bool effect = false;
        for (const auto& kv : e)
            effect |= kv.first == "classname" &&
                      (kv.second == "DynamicLight" || kv.second == "ElectricBolt" || kv.second == "BoltTerminus" ||
                       kv.second == "Fx_Lluvia" || kv.second == "Fx_Surtidor" || kv.second == "Fx_Sprite");
        if (!effect)
            kept.push_back(e);
    }
    d.entities = kept;
    return d;
}

// Declares the "color" field of className's typedef as a point followed by
// an unused int: the same words in the entity's data, one field more.
inline void DeclareColourAsPoint(datakit::LevelDesc& d, const std::string& className)
{
    for (datakit::LevelEntity& e : d.entities) {
        if (e.size() < 2 || e[0].second != "%typedef%" || e[1].second != className)
            continue;
        for (size_t i = 2; i < e.size(); ++i)
            if (e[i].first == "color" && e[i].second == "color") {
                e[i].second = "point";
                e.insert(e.begin() + static_cast<std::ptrdiff_t>(i) + 1, {"colour_pad", "int"});
                return;
            }
    }
}

// Declares className's field `name` as the fields `with` instead (the same
// words in another layout); 0 when the class or the field is not there.
inline int Redeclare(datakit::LevelDesc& d, const std::string& className, const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& with)
{
    for (datakit::LevelEntity& e : d.entities) {
        if (e.size() < 2 || e[0].second != "%typedef%" || e[1].second != className)
            continue;
        for (size_t i = 2; i < e.size(); ++i)
            if (e[i].first == name) {
                e.erase(e.begin() + static_cast<std::ptrdiff_t>(i));
                e.insert(e.begin() + static_cast<std::ptrdiff_t>(i), with.begin(), with.end());
                return 1;
            }
    }
    return 0;
}

// Sets key to value in every entity of className (added when missing).
inline void SetKey(datakit::LevelDesc& d, const std::string& className, const std::string& key,
                   const std::string& value)
{
    for (datakit::LevelEntity& e : d.entities) {
        if (e.empty() || e[0].first != "classname" || e[0].second != className)
            continue;
        bool found = false;
        for (auto& kv : e)
            if (kv.first == key) {
                kv.second = value;
                found = true;
            }
        if (!found)
            e.push_back({key, value});
    }
}

inline void RemoveKey(datakit::LevelDesc& d, const std::string& className, const std::string& key)
{
    for (datakit::LevelEntity& e : d.entities) {
        if (e.empty() || e[0].first != "classname" || e[0].second != className)
            continue;
        for (size_t i = 1; i < e.size(); ++i)
            if (e[i].first == key)
                e.erase(e.begin() + static_cast<std::ptrdiff_t>(i--));
    }
}

} // namespace fxtest
