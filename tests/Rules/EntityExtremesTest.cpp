// The trigger and object classes with a level author's extremes in every
// number of their entities: each spawns (or reports its critical error),
// is touched by a player and controlled frame after frame, and no value
// hangs a frame or leaves a non-finite position behind.
#include "RulesSupport.h"

#include "Rules/CommandModel.h"
#include "Rules/ItemObject.h"
#include "Rules/PhysicsObject.h"
#include "Rules/Teleport.h"
#include "World/Entities.h"
#include "datakit/GameData.h"
#include "datakit/ItemsData.h"
#include "datakit/RulesData.h"
#include "datakit/ViewData.h"

#include <cmath>
#include <string>

namespace {

using rulestest::RulesWorld;

// One row of the class table. The name has to equal the class name in the type entity that declare
// adds, because the test finds both the field list and the level's entity set by it.
struct Class {
    const char* name;
    SpawnFn spawn;
    void (*declare)(datakit::LevelDesc&);
};

bool Finite(const veVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(EntityExtremes, TriggersAndObjectsSurviveExtremeFields)
{
    const Class classes[] = {
        {"Command", Command_Spawn, datakit::Rules_DeclareClasses},
        {"Teletransporte", Teletransporte_Spawn, datakit::View_DeclareClasses},
        {"ItemObject", ItemObject_Spawn, datakit::ItemsData_DeclareItemObject},
        {"PhysicsObject", PhysicsObject_Spawn, datakit::Rules_DeclareClasses},
    };
    const char* const ints[] = {"2147483647", "-2147483648", "-1", "0", "1"};
    // Besides nan and inf, the finite values strain plain float arithmetic too: the square of 1e30
    // overflows to infinity and the square of 1e-30 falls to zero.
    const char* const floats[] = {"1e30", "-1e30", "nan", "inf", "0", "1e-30"};
    int spawned = 0;
    for (const Class& k : classes) {
        for (const char* i : ints) {
            for (const char* f : floats) {
                SCOPED_TRACE(std::string(k.name) + " " + i + " " + f);
                datakit::LevelDesc d = datakit::Play_TestRoom();
                k.declare(d);
                datakit::LevelEntity entity{{"classname", k.name}, {"origin", "0 20 0"}};
                bool declared = false;
                for (const datakit::LevelEntity& e : d.entities) {
                    // A type entity carries %typedef% as its first value and the class name as its
                    // second; its fields start at index 2, with the field's name first and its
                    // type second. Fields of other types stay unset.
                    if (e.size() < 2 || e[0].second != "%typedef%" || e[1].second != k.name)
                        continue;
                    declared = true;
                    for (size_t n = 2; n < e.size(); ++n) {
                        const std::string& type = e[n].second;
                        if (type == "int")
                            entity.emplace_back(e[n].first, i);
                        else if (type == "float" || type == "veFloat")
                            entity.emplace_back(e[n].first, f);
                    }
                }
                // Without this, a class whose type was not found would run with only a classname
                // and an origin, and pass without meeting a single extreme.
                ASSERT_TRUE(declared);
                d.entities.push_back(entity);
                RulesWorld w(d);
                Element* p = w.NewPlayer(0);
                veEntityGroup* set = veWorld_FindEntitySet(w.world, k.name);
                veLevelEntity* level = set ? veEntity_NextInSet(set, nullptr) : nullptr;
                ASSERT_NE(level, nullptr);
                Element* e = w.NewElement(k.name);
                e->entityData = veEntity_GetData(level);
                EXPECT_EQ(k.spawn(&w.api, e, e->entityData, "extremo"), 1);
                ++spawned;
                // Forty steps of 0.5 move the world's clock by 20 while the callbacks are told
                // 0.02 each time, so waits measured on the clock can run out within the loop.
                for (int frame = 0; frame < 40; ++frame) {
                    w.time += 0.5f;
                    if (e->used && e->touch)
                        e->touch(&w.api, e, p, 0.02f);
                    // The used flag is read again because the touch just before may have released
                    // the element.
                    if (e->used && e->control)
                        e->control(&w.api, e, nullptr, 0.02f);
                }
                EXPECT_TRUE(Finite(p->position));
                if (e->used) {
                    EXPECT_TRUE(Finite(e->position));
                }
            }
        }
    }
    EXPECT_GT(spawned, 0);
}

} // namespace
