// The weapon slots, the four shots and their projectiles, on the test room
// and on the demo level.
#include "RulesSupport.h"

#include "Game/Level.h"
#include "Rules/Items.h"
#include "datakit/GameData.h"

#include <cmath>

using namespace rulestest;

namespace {

// Both the step handed to the controls and the amount Fly adds to the clock, so frames times kDt
// is a lifetime in seconds.
constexpr veFloat kDt = 0.01f;
// Set in a move's buttons to shoot from the first-person view; the camera test clears the buttons
// to get third person.
constexpr uint16_t kFirstPersonBit = 0x40;

// A player that owns every weapon with ammunition, looking down -z.
Element* Armed(RulesWorld& w)
{
    // Each slot gets ten units, the number from which the ammunition checks below count down.
    Element* p = w.NewPlayer();
    w.Settle(p);
    for (int slot = 0; slot < kWeaponSlots; ++slot) {
        p->hasItem[slot] = 1;
        p->itemAmount[slot] = 10;
    }
    w.moves[0].buttons = kFirstPersonBit;
    return p;
}

// Gives the first element in use with that class, or null. Where a class has several live shots,
// only the first in element order is found.
Element* Projectile(RulesWorld& w, const char* cls)
{
    for (Element& e : w.elements)
        if (e.used && std::strcmp(e.className, cls) == 0)
            return &e;
    return nullptr;
}

// Runs an element's control until it frees itself or frames run out; the
// frames it lived.
int Fly(RulesWorld& w, Element* e, int frames)
{
    // The clock moves before each control call. The used flag is read again after a control has
    // freed the element, so the pointer must still lead to its entry in w.elements. A result equal
    // to the limit does not tell whether the element ended on its last frame or still lives;
    // callers check used for that.
    int n = 0;
    while (e->used && n < frames) {
        w.time += kDt;
        e->control(&w.api, e, nullptr, kDt);
        ++n;
    }
    return n;
}

TEST(Weapons, EachShotSpawnsItsProjectile)
{
    // Every row starts from the ten units of Armed: three weapons spend one and keep 9, the
    // shredder spends five and keeps 5.
    const struct {
        int slot;
        const char* cls;
        uint16_t flags;
        int16_t actor;
        int16_t controlIndex;
        uint16_t status;
        int sound;
        int ammoLeft;
    } cases[] = {
        {0, "Weapon_Blaster", 0x60, 0, ControlIndex_Blaster, 2, 14, 9},
        {1, "Weapon_Grenade", 0x2024, 7, ControlIndex_Grenade, 1, 19, 9},
        {2, "Weapon_Rocket", 0x24, 3, ControlIndex_Rocket, 1, 0, 9},
        {3, "Weapon_Shredder", 0x1, -1, 0, 4, 16, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        RulesWorld w(datakit::Play_TestRoom());
        Element* p = Armed(w);
        p->weaponSlot = static_cast<int16_t>(c.slot);
        // Dropped so that sounds[0] is the shot's own and not one left from settling the player.
        w.sounds.clear();
        EXPECT_EQ(Weapon_FireCurrent(&w.api, p, kDt), 1);
        Element* shot = Projectile(w, c.cls);
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->flags, c.flags);
        EXPECT_EQ(shot->actorIndex, c.actor);
        EXPECT_EQ(shot->statusBits, c.status);
        EXPECT_EQ(Val(shot->owner), p);
        // Weapon_OfControl counts weapons from one, so slot 0 is expected as 1 and slot 3 as 4.
        EXPECT_EQ(Weapon_OfControl(shot->control), c.slot + 1);
        // The shredder's row holds no meaningful control index, so that column is compared for the
        // other three only.
        if (c.slot != 3) {
            EXPECT_EQ(shot->controlIndex, c.controlIndex);
        }
        EXPECT_EQ(p->itemAmount[c.slot], c.ammoLeft);
        ASSERT_FALSE(w.sounds.empty());
        EXPECT_EQ(w.sounds[0], c.sound);
        EXPECT_EQ(w.weapons.back(), std::make_pair(0, c.slot));
    }
}

// With spawning made to fail, the shot must end in a single console line, and the ten rockets must
// still be there.
TEST(Weapons, FailedSpawnPrintsAndSpendsNothing)
{
    RulesWorld w(datakit::Play_TestRoom());
    Element* p = Armed(w);
    w.spawnFails = true;
    p->weaponSlot = 2;
    Weapon_FireCurrent(&w.api, p, kDt);
    ASSERT_EQ(w.console.size(), 1u);
    // The literal is split after \xF1 because a hex escape takes every hex digit that follows:
    // unsplit, the a and d of the next letters would become part of the number.
    EXPECT_EQ(w.console[0], "[ERROR] Fallo al a\xF1" "adir arma lanza-cohetes.\n");
    EXPECT_EQ(p->itemAmount[2], 10);
}

TEST(Weapons, SlotRules)
{
    RulesWorld w(datakit::Play_TestRoom());
    // A target turned into an element without a client by slot -1. It owns slots 1 and 3 but
    // stands on slot 2, so the selection has to move it.
    Element* bot = w.Target({0, 0, 0}, 120);
    bot->clientSlot = -1;
    bot->hasItem[1] = bot->hasItem[3] = 1;
    bot->itemAmount[1] = bot->itemAmount[3] = 5;
    bot->weaponSlot = 2;
    Weapon_SelectBestSlot(bot, &w.api);
    EXPECT_EQ(bot->weaponSlot, 3);   // the highest usable slot, not the next
    // Owning a weapon is not enough: slot 3 without ammunition is passed over and the search comes
    // down to slot 1.
    bot->itemAmount[3] = 0;
    Weapon_SelectBestSlot(bot, &w.api);
    EXPECT_EQ(bot->weaponSlot, 1);

    Element* bare = w.Target({0, 0, 0}, 121);
    bare->clientSlot = -1;
    bare->weaponSlot = 2;
    Weapon_CheckSlot(bare, &w.api);
    EXPECT_EQ(bare->weaponSlot, 0);   // the blaster slot is always accepted

    Element* p = w.NewPlayer();
    // Clears the four weapon entries, so that whatever the player has afterwards was given by the
    // cheat.
    std::memset(p->hasItem, 0, 4);
    w.allWeapons = 1;
    // Messages from the player's creation are dropped, so the count of four below covers the
    // cheat's alone.
    w.items.clear();
    Weapon_CheckSlot(p, &w.api);
    EXPECT_EQ(p->itemAmount[0], 20);
    EXPECT_EQ(p->itemAmount[1], 10);
    EXPECT_EQ(p->itemAmount[2], 10);
    EXPECT_EQ(p->itemAmount[3], 50);
    // The player's client hears of each weapon given, and only once.
    ASSERT_EQ(w.items.size(), 4u);
    for (int slot = 0; slot < kWeaponSlots; ++slot) {
        EXPECT_EQ(w.items[slot].entry, slot);
        EXPECT_EQ(w.items[slot].value, p->itemAmount[slot]);
        EXPECT_EQ(w.items[slot].flag, 1);
    }
    // The player now owns all four weapons, so the second call has nothing to give and the list
    // stays at four.
    Weapon_CheckSlot(p, &w.api);
    EXPECT_EQ(w.items.size(), 4u);
}

// The player control with the rules' entries, as the shell fills them,
// restored after the test.
struct LinkedPlayer {
    LinkedPlayer()
    {
        Game_Imports.player.FireCurrent = Weapon_FireCurrent;
        Game_Imports.player.Damage = Player_DamageLink;
        Game_Imports.player.GrantCheatWeapons = Weapon_GrantCheatWeapons;
    }
    ~LinkedPlayer() { Game_Imports.player = keep; }
    // A member initializer runs before the constructor's body, so this holds the links as they
    // were before the three entries are replaced. Moving the save below those assignments would
    // make the destructor restore the test's own links.
    PlayerLinks keep = Game_Imports.player;
};

TEST(Weapons, TheAllWeaponsCheatArmsThePlayerBeforeItsFirstShot)
{
    RulesWorld w(datakit::Play_TestRoom());
    LinkedPlayer linked;
    Element* p = w.NewPlayer();
    w.Settle(p);
    std::memset(p->hasItem, 0, 4);
    // memset counts bytes, hence the element size in the length; four alone would clear only part
    // of wider entries.
    std::memset(p->itemAmount, 0, 4 * sizeof p->itemAmount[0]);
    w.items.clear();
    w.allWeapons = 1;
    // One frame of the player control without the fire button: the weapons must arrive through the
    // control itself and not through a shot.
    w.Run(p, 1);
    for (int slot = 0; slot < kWeaponSlots; ++slot)
        EXPECT_EQ(p->hasItem[slot], 1) << slot;
    EXPECT_EQ(p->itemAmount[2], 10);
    // The client hears of the new weapons, so its keys can choose them.
    ASSERT_EQ(w.items.size(), 4u);
    EXPECT_EQ(w.items[3].entry, 3);
    EXPECT_EQ(w.items[3].flag, 1);
    w.Run(p, 1);
    EXPECT_EQ(w.items.size(), 4u) << "nothing changed, nothing sent";
}

// The slot that fires can differ from the slot the move names, and the client must then hear of
// the one that fired. Ammunition for slot 0 goes from 10 to 9, and the message carries that 9.
TEST(Weapons, AShotFromAnotherSlotThanTheMovesTellsTheClientOfThatSlot)
{
    RulesWorld w(datakit::Play_TestRoom());
    LinkedPlayer linked;
    Element* p = w.NewPlayer();
    w.Settle(p);
    std::memset(p->hasItem, 0, 4);
    p->hasItem[0] = 1;
    p->itemAmount[0] = 10;
    // The move asks for the rocket launcher, which the player lacks: the
    // blaster fires instead.
    w.moves[0].buttons = MoveButton_Fire;
    w.moves[0].weapon = 2;
    w.items.clear();
    w.Run(p, 1);
    ASSERT_NE(Projectile(w, "Weapon_Blaster"), nullptr);
    EXPECT_EQ(p->itemAmount[0], 9);
    bool blasterSent = false;
    // The list is searched rather than counted, as the same frame may send other entries;
    // whichever messages name entry 0 must carry the new amount.
    for (const playtest::ItemSent& item : w.items)
        if (item.entry == 0) {
            blasterSent = true;
            EXPECT_EQ(item.value, 9);
            EXPECT_EQ(item.flag, 1);
        }
    EXPECT_TRUE(blasterSent);
}

TEST(Weapons, LastAmmunitionStillFires)
{
    RulesWorld w(datakit::Play_TestRoom());
    Element* p = Armed(w);
    // One unit is left for a shot that costs three: the rocket still leaves, and the amount stops
    // at 0 instead of reaching -2. The empty slot is then given up for slot 3, the highest one
    // that still has ammunition.
    Weapons[2].ammoPerShot = 3;
    p->itemAmount[2] = 1;
    p->weaponSlot = 2;
    Weapon_FireCurrent(&w.api, p, kDt);
    EXPECT_NE(Projectile(w, "Weapon_Rocket"), nullptr);
    EXPECT_EQ(p->itemAmount[2], 0);
    EXPECT_EQ(w.weapons.back(), std::make_pair(0, 3));   // the best slot left
}

// Sets the age by hand and makes single control steps, so the distance covered shows the speed at
// that age. At 0.04 seconds the speed is 280, a step of 2.8; at 2 seconds it is held at 6000, a
// step of 60.
TEST(Weapons, BlasterSpeedsUpToItsCap)
{
    RulesWorld w(datakit::Play_TestRoom());
    Element* p = Armed(w);
    Weapon_FireBlaster(&w.api, p);
    Element* bolt = Projectile(w, "Weapon_Blaster");
    ASSERT_NE(bolt, nullptr);
    bolt->age = 0.04f;
    veVec3 before = bolt->position;
    Weapon_BlasterControl(&w.api, bolt, nullptr, kDt);
    EXPECT_NEAR(veVec3_DistanceBetween(&before, &bolt->position), 280 * kDt, 0.01);
    EXPECT_LT(bolt->position.z, before.z);   // along the view, toward -z
    bolt->age = 2;
    before = bolt->position;
    Weapon_BlasterControl(&w.api, bolt, nullptr, kDt);
    EXPECT_NEAR(veVec3_DistanceBetween(&before, &bolt->position), 6000 * kDt, 0.05);
}

TEST(Weapons, BlasterOnAWallHurtsAroundIt)
{
    RulesWorld w(datakit::Play_TestRoom());
    Element* p = Armed(w);
    // Position and transform are moved together so that they agree. From here the wall at -1008 is
    // 108 away, and the target stands close to it.
    p->position = veVec3{0, 50, -900};
    p->transform.TZ = -900;
    Weapon_FireBlaster(&w.api, p);
    Element* bolt = Projectile(w, "Weapon_Blaster");
    ASSERT_NE(bolt, nullptr);
    Element* near = w.Target({0, 150, -990});
    Fly(w, bolt, 200);
    EXPECT_FALSE(bolt->used);
    ASSERT_EQ(w.blasts.size(), 1u);
    EXPECT_EQ(w.blasts[0].type, 1);
    EXPECT_EQ(w.blasts[0].sound, 15);
    EXPECT_EQ(near->health, 90);   // 15 - 5 within 150
}

// The wall is at -1008 and the blast is placed 40 back from it, near -968, which is why the check
// asks for a point between -1008 and -900. More than ten frames of flight rule out a rocket that
// bursts where it starts.
TEST(Weapons, RocketHitsTheFarWallAndExplodes)
{
    RulesWorld w(datakit::Play_TestRoom());
    Element* p = Armed(w);
    Weapon_FireRocket(&w.api, p);
    Element* rocket = Projectile(w, "Weapon_Rocket");
    ASSERT_NE(rocket, nullptr);
    const int frames = Fly(w, rocket, 500);
    EXPECT_FALSE(rocket->used);
    EXPECT_GT(frames, 10);
    ASSERT_EQ(w.blasts.size(), 1u);
    EXPECT_EQ(w.blasts[0].type, 6);
    EXPECT_EQ(w.blasts[0].sound, 1);
    EXPECT_LT(w.blasts[0].at.z, -900);   // the wall at -1008, 40 out of it
    EXPECT_GT(w.blasts[0].at.z, -1008);
    EXPECT_EQ(p->health, 100);           // far out of the blast
}

// The rocket follows the camera only when a camera is placed and the role view is off. The blast's
// x tells which way it went: beyond 200 it flew towards the camera's aim point, within 100 of zero
// it flew straight ahead of the player.
TEST(Weapons, AThirdPersonShotGoesWhereTheCameraLooksUnlessARolePlayingViewIsOn)
{
    // The camera stands 300 to the right of the player, looking down -z as
    // the player does: its view meets the far wall near x = 283.
    const struct {
        int placed;
        int roleView;
        bool fromCamera;
    } cases[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "placed " << c.placed << " role view " << c.roleView);
        RulesWorld w(datakit::Play_TestRoom());
        Element* p = Armed(w);
        p->itemAmount[ItemEntry_HostPlayer] = 1;
        w.moves[0].buttons = 0;   // third person
        veXform_SetIdentity(&PlayerMovement.camera);
        PlayerMovement.camera.TX = 300;
        PlayerMovement.camera.TY = p->position.y + 200;
        // The camera is 100 behind the player and 200 above, so its line of sight differs from the
        // player's in height as well as sideways.
        PlayerMovement.camera.TZ = p->position.z + 100;
        PlayerMovement.cameraPlaced = c.placed;
        GameVars.CrosshairHiddenView = c.roleView;
        Weapon_FireRocket(&w.api, p);
        // Put back before the first ASSERT, which leaves the test at once on failure and would
        // otherwise carry the setting into later tests.
        GameVars.CrosshairHiddenView = 0;
        Element* rocket = Projectile(w, "Weapon_Rocket");
        ASSERT_NE(rocket, nullptr);
        Fly(w, rocket, 500);
        ASSERT_EQ(w.blasts.size(), 1u);
        if (c.fromCamera) {
            EXPECT_GT(w.blasts[0].at.x, 200);
        } else {
            EXPECT_LT(std::fabs(w.blasts[0].at.x), 100);
        }
    }
}

TEST(Weapons, RocketInTheOpenEndsAtTenSeconds)
{
    RulesWorld w(datakit::Play_TestRoom());
    Element* p = Armed(w);
    Weapon_FireRocket(&w.api, p);
    Element* rocket = Projectile(w, "Weapon_Rocket");
    ASSERT_NE(rocket, nullptr);
    // Replaced only after the shot, so the rocket is launched in the real room and then flies with
    // no world to hit. Its end can then come only from its age, about 1000 frames, with the limit
    // of 2000 leaving ample room; no blast goes with it.
    w.api.GetWorld = [](void*) -> veWorld* { return nullptr; };
    const int frames = Fly(w, rocket, 2000);
    EXPECT_FALSE(rocket->used);
    EXPECT_NEAR(frames * kDt, 10.0, 0.02);
    EXPECT_TRUE(w.blasts.empty());
}

// The fuse of 3.5 seconds is about 350 frames, and the tolerance allows two frames either way. The
// limit of 1000 frames is far beyond it, so a grenade that ignored its fuse would fail the used
// check.
TEST(Weapons, GrenadeFuseBurstsAfterBouncing)
{
    RulesWorld w(datakit::Play_TestRoom());
    Weapons[1].fuseTime = 3.5f;
    Element* p = Armed(w);
    Weapon_FireGrenade(&w.api, p, kDt);
    Element* g = Projectile(w, "Weapon_Grenade");
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->velocity.y, 0);   // thrown with an upward bias
    const int frames = Fly(w, g, 1000);
    EXPECT_FALSE(g->used);
    EXPECT_NEAR(frames * kDt, 3.5, 0.02);
    ASSERT_EQ(w.blasts.size(), 1u);
    EXPECT_EQ(w.blasts[0].type, 0);
    EXPECT_EQ(w.blasts[0].sound, 1);
}

// While the first trace lives, the player's liveTrace points to it and a further shot is refused
// without cost. Ammunition therefore goes 10, 5, still 5, and reaches 0 only with the shot made
// after the trace has ended and cleared that pointer.
TEST(Weapons, ShredderTraceLivesAQuarterSecond)
{
    RulesWorld w(datakit::Play_TestRoom());
    Element* p = Armed(w);
    Weapon_FireShredder(&w.api, p, kDt);
    Element* trace = p->liveTrace;
    ASSERT_NE(trace, nullptr);
    Weapon_FireShredder(&w.api, p, kDt);
    EXPECT_EQ(p->itemAmount[3], 5);   // the second shot is refused
    const int frames = Fly(w, trace, 100);
    // The tolerance accepts 25 to 27 frames, since the summed float time may cross the quarter
    // second a frame early or late.
    EXPECT_NEAR(frames * kDt, 0.26, 0.015);
    EXPECT_EQ(Val(p->liveTrace), nullptr);
    Weapon_FireShredder(&w.api, p, kDt);
    EXPECT_EQ(p->itemAmount[3], 0);
}

// The rocket is fired on the server side and only then is the api switched to the client, so the
// same element runs on as a client's copy. It must still vanish at the wall, while the target
// beside that wall keeps its full health.
TEST(Weapons, ClientCopyOnlyMovesAndVanishes)
{
    RulesWorld w(datakit::Play_TestRoom());
    Element* p = Armed(w);
    Weapon_FireRocket(&w.api, p);
    Element* rocket = Projectile(w, "Weapon_Rocket");
    ASSERT_NE(rocket, nullptr);
    w.api.side = ApiSide_Client;
    w.api.Explosion = nullptr;
    Element* near = w.Target({0, 150, -990});
    Fly(w, rocket, 500);
    EXPECT_FALSE(rocket->used);
    EXPECT_EQ(near->health, 100);
}

TEST(Weapons, RocketFiredInTheDemoLevelFliesAndExplodes)
{
    RulesWorld w(datakit::GameData_Orvak());
    // Read before the player is made, so that the level's own start values are in place by then.
    ASSERT_EQ(Cfg_ReadDeathMatchStart(w.world), 1);
    EXPECT_EQ(PlayerSpawn.start.startHealth, 100);
    EXPECT_FLOAT_EQ(PlayerSpawn.start.speed, 700);
    EXPECT_EQ(PlayerSpawn.start.jumpImpulse, 600);
    Element* p = w.NewPlayer();
    w.Settle(p);
    // The rocket launcher lies in the first room: the player picks it up.
    EXPECT_EQ(p->hasItem[2], 0);
    veEntityGroup* launchers = veWorld_FindEntitySet(w.world, "ItemRocket");
    ASSERT_NE(launchers, nullptr);
    // The pickup is built from the level's own entity data and its touch is called directly, so
    // the player need not walk to it.
    Element* launcher = w.NewElement("ItemRocket");
    launcher->entityData = veEntity_GetData(veEntity_NextInSet(launchers, nullptr));
    ItemRocket_Spawn(&w.api, launcher, launcher->entityData, "lanzacohetes");
    launcher->touch(&w.api, launcher, p, 0);
    EXPECT_EQ(p->hasItem[2], 1);
    p->weaponSlot = 2;
    w.moves[0].buttons = kFirstPersonBit;
    Weapon_FireCurrent(&w.api, p, kDt);
    Element* rocket = Projectile(w, "Weapon_Rocket");
    ASSERT_NE(rocket, nullptr);
    // Copied before the flight, because the rocket's position changes with every step and the
    // blast has to be compared with where it began.
    const veVec3 start = rocket->position;
    const int frames = Fly(w, rocket, 500);
    EXPECT_FALSE(rocket->used);
    EXPECT_GT(frames, 3);
    ASSERT_EQ(w.blasts.size(), 1u);
    EXPECT_EQ(w.blasts[0].type, 6);
    EXPECT_LT(w.blasts[0].at.z, start.z);
    EXPECT_NEAR(w.blasts[0].at.z, 40, 1);   // 40 out of the first room's far wall at z 0
}

// A level's weapon configuration with extremes in every number: each
// weapon fires at a target in front of its shooter and its projectile
// flies until it frees itself or the frames run out, without a hang, and
// neither the shooter's ammunition nor its health leaves its bounds.
TEST(WeaponExtremes, ExtremeConfigurationsFireAndFlyWithoutAHang)
{
    // Covers not-a-number, both infinities, zero, a tiny value, and 3e38, which is just under the
    // largest float, so that doubling it already overflows.
    const float values[] = {1e30f, -1e30f, NAN, INFINITY, -INFINITY, 0.0f, 1e-30f, 3e38f};
    int flown = 0;
    for (float v : values) {
        for (int slot = 0; slot < kWeaponSlots; ++slot) {
            SCOPED_TRACE(std::to_string(slot) + " " + std::to_string(v));
            RulesWorld w(datakit::Play_TestRoom());
            WeaponConfig& c = Weapons[slot];
            // All eleven numbers take the same extreme at once, after the world is built and
            // before the player is armed.
            c.projectileSpeed = c.refireInterval = c.damage = c.zoneDamage = c.fuseTime = c.shredderRange =
                c.ammoPerShot = c.ammoOfItem = c.ammoWithWeapon = c.botAimError = c.projectileScale = v;
            Element* p = Armed(w);
            p->weaponSlot = static_cast<int16_t>(slot);
            const veVec3 ahead{p->position.x, p->position.y, p->position.z - 150};
            Element* target = w.Target(ahead);
            for (int shot = 0; shot < 3; ++shot) {
                // A whole second passes between shots on the game clock, besides the time that Fly
                // adds.
                w.time += 1;
                Weapon_FireCurrent(&w.api, p, kDt);
                // A projectile that is still alive after its 300 frames is found again at the next
                // shot and flown for another 300.
                for (Element& e : w.elements)
                    if (e.used && e.control && &e != p && &e != target)
                        flown += Fly(w, &e, 300);
            }
            EXPECT_GE(p->itemAmount[slot], 0);
            // A negative damage must not heal the target past its 100. No lower limit is checked,
            // since a huge damage may well take the health below zero.
            EXPECT_LE(target->health, 100);
        }
    }
    // Without this the test would also pass if no weapon had fired at all.
    EXPECT_GT(flown, 0);
}

} // namespace
