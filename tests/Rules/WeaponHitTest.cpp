// Shots at an element's actor on the demo level: each weapon's projectile
// or trace meets the actor, finds its element through the actor's user
// value and takes the weapon's share of damage from it, once.
#include "Actor/Actor.h"
#include "Game/GameTestSupport.h"
#include "Game/LevelWeapons.h"
#include "Game/Movement.h"
#include "Game/Server.h"
#include "Rules/Damage.h"
#include "Rules/SpecificActor.h"
#include "Rules/WeaponView.h"
#include "Rules/Weapons.h"
#include "World/World.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Three hundred steps of this size make the three seconds that each shot gets in the loop below.
constexpr veFloat kDt = 0.01f;
constexpr int32_t kElementActorFlags = 11;   // drawn and solid, as the client's element actors

// The api callbacks capture nothing, so they reach the elements, the target and the clock of the
// current case through Self().
struct Shots {
    static Shots*& Self()
    {
        // Returned by reference, so each pass of the test can point it at its own Shots and clear
        // it again.
        static Shots* self = nullptr;
        return self;
    }
    Element elements[8] = {};
    Element* target = nullptr;
    veFloat now = 0;

    // Takes the first entry not in use, so an entry given back by FreeElement can serve again;
    // with all eight taken it returns null.
    Element* New(const char* cls)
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
};

class WeaponHit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The globals are put back to their defaults before the level loads, so that what the load
        // writes into them stays.
        Rules = RulesGlobals{};
        Game_Imports.rules = RulesLinks{};
        PlayerMovement = MovementGlobals{};
        Rules_SetLevelLinks(&fx.mgr->links);
        ASSERT_EQ(GameMgr_LoadLevel(fx.mgr, "levels\\orvak"), 1);
    }
    void TearDown() override { GameMgr_FreeWorld(fx.mgr); }

    gametest::Fixture fx;
};

TEST_F(WeaponHit, EachWeaponHurtsTheElementWhoseActorItMeets)
{
    // Guards the index 0 on the next line: without exactly one specific actor the test stops here.
    ASSERT_EQ(SpecificActors.count, 1);
    veActor* actor = SpecificActors.actors[0].actor;
    veExtBox bones;
    ASSERT_TRUE(veActor_GetBonesBox(actor, &bones));
    // The guardian's model stands in for an element's actor: solid, and
    // answering for the first element.
    veWorld_ChangeActorFlags(actor, fx.mgr->world, kElementActorFlags);
    // ElementOfActor below compares this value with 1 and answers with the target for a match,
    // null for other actors.
    veActor_SetUserData(1, actor);
    const veFloat height = (bones.Min.y + bones.Max.y) / 2;
    const veFloat x = (bones.Min.x + bones.Max.x) / 2;

    // The cast drops the fraction of the loss: with a damage of 25, half of it would count as 12.
    // Slots 1 and 2 lose only half of the weapon's damage here.
    const struct {
        int slot;
        int loss;
    } cases[] = {
        {0, static_cast<int>(Weapons[0].damage)},
        {1, static_cast<int>(Weapons[1].damage * 0.5f)},
        {2, static_cast<int>(Weapons[2].damage * 0.5f)},
        {3, static_cast<int>(Weapons[3].damage)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        Shots shots;
        Shots::Self() = &shots;
        Element* target = shots.New("target");
        target->actorIndex = 120;
        target->health = 100;
        target->kindBits = 3;
        target->hittable = 1;
        target->nonPlayerDamage = 1;
        target->movementState = MoveState_Ground;
        target->position = veVec3{x, bones.Min.y, (bones.Min.z + bones.Max.z) / 2};
        // Relative to the position: 60 wide and deep, from 5 below the actor's lowest point to 195
        // above it.
        target->bounds = veExtBox{{-30, -5, -30}, {30, 195, 30}};
        shots.target = target;

        ServerApi api{};
        api.side = ApiSide_Server;
        api.owner = fx.mgr;
        api.GetWorld = [](void* owner) { return static_cast<GameMgr*>(owner)->world; };
        api.GetGameTime = [](void*) { return Shots::Self()->now; };
        api.SpawnElement = [](void*, const char* cls) { return Shots::Self()->New(cls); };
        // Clearing the flag is enough, since the frame loop and the last check skip entries that
        // are not in use.
        api.FreeElement = [](void*, Element* e) { e->used = 0; };
        api.ElementOfActor = [](void*, veActor* a) -> Element* {
            return veActor_GetUserData(a) == 1 ? Shots::Self()->target : nullptr;
        };

        // A shooter in the first room, in front of the guardian, looking
        // down -z at it; the grenade goes without its fuse.
        Element* shooter = shots.New("shooter");
        shooter->actorIndex = 5;
        veXform_SetIdentity(&shooter->transform);
        shooter->transform.TX = x;
        shooter->transform.TY = height;
        shooter->transform.TZ = 240;
        shooter->position = veVec3{x, height, 240};
        shooter->hasItem[c.slot] = 1;
        shooter->itemAmount[c.slot] = 50;
        shooter->weaponSlot = static_cast<int16_t>(c.slot);
        Weapons[1].fuseTime = 0;
        switch (c.slot) {
        case 0: Weapon_FireBlaster(&api, shooter); break;
        case 1: Weapon_FireGrenade(&api, shooter, kDt); break;
        case 2: Weapon_FireRocket(&api, shooter); break;
        default: Weapon_FireShredder(&api, shooter, kDt); break;
        }
        // The clock moves before the controls run, so they see the time of the step they make.
        for (int frame = 0; frame < 300; ++frame) {
            shots.now += kDt;
            for (Element& e : shots.elements)
                if (e.used && e.control && &e != target && &e != shooter)
                    e.control(&api, &e, nullptr, kDt);
        }
        // An exact match, so a projectile that hurt the target twice fails as surely as one that
        // missed.
        EXPECT_EQ(target->health, 100 - c.loss);
        for (const Element& e : shots.elements)
            EXPECT_FALSE(e.used && &e != target && &e != shooter) << e.className << " still flies";
        // shots ends with this pass, and the pointer must not outlive it.
        Shots::Self() = nullptr;
    }
}

} // namespace
