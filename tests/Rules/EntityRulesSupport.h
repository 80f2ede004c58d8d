#pragma once
// The rules' play world with the model operations the level's entity
// classes use (model index, link, move), the server's way of spawning a
// class's entities, and the demo level with editable pieces.
#include "RulesSupport.h"

#include "Game/Door.h"
#include "World/UserPoly.h"
#include "World/World.h"
#include "datakit/GameData.h"
#include "datakit/RulesData.h"

#include <algorithm>
#include <string>

namespace rulestest {

// Calls edit on every entity of a class.
template <typename Edit>
void EditEntities(datakit::LevelDesc& d, const std::string& cls, Edit edit)
{
    for (datakit::LevelEntity& e : d.entities)
        if (std::any_of(e.begin(), e.end(), [&](const auto& kv) { return kv.first == "classname" && kv.second == cls; }))
            edit(e);
}

// Sets (or adds) a field of every entity of a class.
inline void SetField(datakit::LevelDesc& d, const std::string& cls, const std::string& key, const std::string& value)
{
    EditEntities(d, cls, [&](datakit::LevelEntity& e) {
        for (auto& kv : e)
            if (kv.first == key) {
                kv.second = value;
                return;
            }
        e.push_back({key, value});
    });
}

// Leaves a field of every entity of a class unset.
inline void DropField(datakit::LevelDesc& d, const std::string& cls, const std::string& key)
{
    EditEntities(d, cls, [&](datakit::LevelEntity& e) {
        e.erase(std::remove_if(e.begin(), e.end(), [&](const auto& kv) { return kv.first == key; }), e.end());
    });
}

// Removes every entity of a class.
inline void DropEntities(datakit::LevelDesc& d, const std::string& cls)
{
    d.entities.erase(std::remove_if(d.entities.begin(), d.entities.end(),
                                    [&](const datakit::LevelEntity& e) {
                                        return std::any_of(e.begin(), e.end(), [&](const auto& kv) {
                                            return kv.first == "classname" && kv.second == cls;
                                        });
                                    }),
                     d.entities.end());
}

class EntityWorld : public RulesWorld {
public:
    explicit EntityWorld(const datakit::LevelDesc& desc) : RulesWorld(desc)
    {
        api.GetModelIndex = [](void* o, veBspModel* model) -> int16_t {
            veWorld* world = static_cast<EntityWorld*>(o)->world;
            int16_t i = 0;
            for (veBspModel* m = veWorld_NextModel(world, nullptr); m; m = veWorld_NextModel(world, m), ++i)
                if (m == model)
                    return i;
            return -1;
        };
        api.LinkModel = [](void*, Element* e, veBspModel* model) {
            e->worldModel = model;
            veWorld_SetModelUserData(model, e);
        };
        api.MoveModel = [](void* o, Element* mover, const veXform* xf) {
            EntityWorld* w = static_cast<EntityWorld*>(o);
            ++w->modelMoves;
            if (w->refuseMoves)
                return 0;
            veWorld_PlaceModel(mover->worldModel, xf);
            return 1;
        };
    }

    // Spawns the entities of a class in level order, as the server does;
    // the last element spawned.
    Element* SpawnAll(const char* cls, SpawnFn spawn, FreeFn free = nullptr)
    {
        veEntityGroup* set = veWorld_FindEntitySet(world, cls);
        Element* last = nullptr;
        for (veLevelEntity* entity = set ? veEntity_NextInSet(set, nullptr) : nullptr; entity;
             entity = veEntity_NextInSet(set, entity)) {
            Element* e = NewElement(cls);
            e->flags = 0x101;
            e->entityData = veEntity_GetData(entity);
            e->free = free;
            char name[64];
            veEntity_CopyName(entity, sizeof name, name);
            EXPECT_EQ(spawn(&api, e, e->entityData, name), 1);
            last = e;
        }
        return last;
    }

    // Gives every element its free function, as the level's release does.
    void FreeAll()
    {
        for (Element& e : elements)
            if (e.used && e.free) {
                ElementFreeFn f = e.free;
                e.free = nullptr;
                f(&api, &e, e.entityData);
            }
    }

    // The once-polygons waiting for the next render.
    int OncePolygons() const
    {
        int n = 0;
        for (const veUserPoly* p = veUserPoly_FirstOnce(world); p; p = p->onceNext)
            ++n;
        return n;
    }

    veBspModel* Model(int index) const
    {
        veBspModel* m = veWorld_NextModel(world, nullptr);
        for (int i = 0; m && i < index; ++i)
            m = veWorld_NextModel(world, m);
        return m;
    }

    int Runs(const std::string& file) const
    {
        return static_cast<int>(
            std::count_if(files.begin(), files.end(), [&](const FileRun& r) { return r.file == file; }));
    }

    bool refuseMoves = false;
    int modelMoves = 0;
};

} // namespace rulestest
