// The client side of the specific actors and the weapon view on the demo
// level, loaded by the game manager with the rules' level links: the
// guardian's timers, pulse, motions, occlusion and solid test, and the
// first-person weapon models with their flash.
#include "Actor/Actor.h"
#include "Actor/Pose.h"
#include "Actor/Puppet.h"
#include "Game/Client.h"
#include "Game/ClientMove.h"
#include "Game/GameTestSupport.h"
#include "Game/LevelWeapons.h"
#include "Game/Movement.h"
#include "Rules/Damage.h"
#include "Rules/SpecificActor.h"
#include "Rules/WeaponView.h"
#include "datakit/GameData.h"
#include "datakit/LevelWriter.h"
#include "datakit/ViewData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class ViewLevel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // All of these are globals that outlive a test, so each one starts by putting them back to
        // their initial values.
        Rules = RulesGlobals{};
        Game_Imports.rules = RulesLinks{};
        ClientMoveVars = ClientMoveState{};
        Game_Imports.move = ClientMoveLinks{};
        PlayerMovement = MovementGlobals{};
        GameVars = GameGlobals{};
        // Tests change weapon fields such as the flash size, so each slot is refilled before the
        // next test.
        for (int slot = 0; slot < kWeaponSlots; ++slot)
            Weapon_SetDefaults(slot, &Weapons[slot]);
        // Needed before Load, since the actors and weapon models are loaded and freed with the
        // level through these links.
        Rules_SetLevelLinks(&fx.mgr->links);
        // Zero-filled memory with no constructor run, to be released with free and not delete.
        client = static_cast<Client*>(std::calloc(1, sizeof(Client)));
        client->gameMgr = fx.mgr;
        client->ownElement = 0;
        client->viewElement = -1;
        client->elements[0].used = 1;
        // A zero-filled transform is not a valid one. PlacePlayer writes only the translation, so
        // the rotation has to be the identity from the start.
        veXform_SetIdentity(&client->elements[0].transform);
        veXform_SetIdentity(&client->camera);
        client->api.side = ApiSide_Client;
        client->api.owner = client;
        // The client's clock is the fixture's Now(), which moves only when Frame advances it, so
        // timers do not depend on real time.
        client->api.GetGameTime = [](void*) { return Now(); };
        Now() = 0;
    }
    void TearDown() override
    {
        // The world goes before the client. One test has already freed it by this point, so the
        // call has to bear being repeated.
        GameMgr_FreeWorld(fx.mgr);
        std::free(client);
    }

    static veFloat& Now()
    {
        static veFloat now = 0;
        return now;
    }

    int Load() { return GameMgr_LoadLevel(fx.mgr, "levels\\orvak"); }
    veWorld* World() { return fx.mgr->world; }
    // The clock moves first, so the frame sees the time at its end. A failed ASSERT in here leaves
    // only this helper and the test goes on.
    void Frame(veFloat dt = 0.05f)
    {
        Now() += dt;
        ASSERT_EQ(SpecificActor_Frame(World(), &client->api, dt), 1);
    }
    // The player and the camera are placed apart, so a test can move the camera out of the level
    // while the player stays.
    void PlacePlayer(veVec3 at, veVec3 camera)
    {
        client->elements[0].transform.TX = at.x;
        client->elements[0].transform.TY = at.y;
        client->elements[0].transform.TZ = at.z;
        client->camera.TX = camera.x;
        client->camera.TY = camera.y;
        client->camera.TZ = camera.z;
    }

    gametest::Fixture fx;
    Client* client = nullptr;
};

TEST_F(ViewLevel, TheGuardianLoadsWithTheLevelAndGoesWithIt)
{
    ASSERT_EQ(Load(), 1) << (gametest::Errors().empty() ? "" : gametest::Errors()[0]);
    ASSERT_EQ(SpecificActors.count, 1);
    const SpecificActor& a = SpecificActors.actors[0];
    ASSERT_NE(a.actor, nullptr);
    EXPECT_STREQ(a.entityName, "SpecificActor_guardian");
    EXPECT_STREQ(a.actorName, "guardian");
    EXPECT_EQ(veActor_GetPose(a.actor)->scale.x, 1.0f);
    ASSERT_EQ(WeaponViewVars.present, 1);
    for (veActor* w : WeaponViewVars.actors)
        EXPECT_NE(w, nullptr);
    // Freed here by hand to check that the actor table and the weapon models go with the level;
    // the reference a must not be used after this.
    GameMgr_FreeWorld(fx.mgr);
    EXPECT_EQ(SpecificActors.count, 0);
    EXPECT_EQ(WeaponViewVars.actors[0], nullptr);
    // The log is compared byte by byte: \xF3 is the accented o in Latin-1, and the n after it is
    // no hex digit, so the escape ends there.
    EXPECT_TRUE(gametest::Fixture::InOrder({"Liberando memoria de zorvanees 'SpecificActor'",
                                            "Liberando memoria de 'SpecificActor': actors\\guardian",
                                            "Liberaci\xF3n de memoria de zorvanees 'SpecificActor' OK"}));
}

// The shadow types of the entities take the same kinds as the element
// actors: 1 and 8 circular shadows of sizes 70 and 71 with the level's
// shadow bitmap, 2 the dynamic shadow, others none.
TEST_F(ViewLevel, EachShadowTypeGivesItsShadow)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    for (datakit::LevelEntity& e : d.entities)
        for (const auto& kv : e)
            if (kv.first == "classname" && kv.second == "Configuracion") {
                e.push_back({"sombras", "1"});
                // The loop must stop here, because push_back may move the pairs that it is walking
                // over.
                break;
            }
    const int types[] = {8, 2, 5};
    for (int type : types) {
        datakit::ViewSpecificActor extra;
        extra.name = "SpecificActor_sombra" + std::to_string(type);
        extra.actor = "guardian";
        extra.position = veVec3{45, 5, 160};
        extra.shadowType = type;
        datakit::View_AddSpecificActor(d, extra);
    }
    fx.Write("levels\\sombras.bsp", datakit::Level_Write(d));
    ASSERT_EQ(GameMgr_LoadLevel(fx.mgr, "levels\\sombras"), 1)
        << (gametest::Errors().empty() ? "" : gametest::Errors()[0]);
    ASSERT_TRUE(GameLevelSettings.shadowSwitch);
    // The demo's guardian, which covers type 1, plus the three added above.
    ASSERT_EQ(SpecificActors.count, 4);
    struct Want {
        const char* name;
        int blob;
        float size;
        int dynamic;
    } const wants[] = {{"SpecificActor_guardian", 1, 70.0f, 0},
                       {"SpecificActor_sombra8", 1, 71.0f, 0},
                       {"SpecificActor_sombra2", 0, 0.0f, 1},
                       {"SpecificActor_sombra5", 0, 0.0f, 0}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.name);
        const SpecificActor* a = SpecificActor_FindByEntity(w.name);
        ASSERT_NE(a, nullptr);
        const vePuppet* puppet = veActor_GetPuppet(a->actor);
        ASSERT_NE(puppet, nullptr);
        EXPECT_EQ(puppet->blobShadow, w.blob);
        // The size and bitmap are compared only for circular shadows, so the 0.0 in the other rows
        // is never checked.
        if (w.blob) {
            EXPECT_FLOAT_EQ(puppet->blobSize, w.size);
            EXPECT_EQ(puppet->blobBitmap, fx.mgr->shadowBitmap);
        }
        EXPECT_EQ(puppet->dynamicShadow, w.dynamic);
    }
}

TEST(SpecificActorPath, NamesGoUnderActorsWithTheirExtension)
{
    // With rule 1 the extension is added unless the name already ends in it, in either case of
    // letters, and the folder is added only to a name without one. With rule 0 the extension is
    // left out.
    struct Case {
        const char* name;
        int rule;
        const char* path;
    } cases[] = {
        {"guardian", 1, "actors\\guardian.act"},
        {"armas\\ROBOT.ACT", 1, "armas\\ROBOT.ACT"},
        {"uno.Act", 1, "actors\\uno.Act"},
        {"guardian", 0, "actors\\guardian"},
    };
    for (const Case& c : cases) {
        char path[128];
        SpecificActor_Path(c.name, c.rule, path, sizeof path);
        EXPECT_STREQ(path, c.path) << c.name;
    }
    EXPECT_FALSE(SpecificActor_NamesMotion("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"));
    EXPECT_FALSE(SpecificActor_NamesMotion(""));
    EXPECT_TRUE(SpecificActor_NamesMotion("Saludo"));
}

TEST_F(ViewLevel, ThePulseRisesToAHundredThenSwingsBetweenTwentyFiveAndAHundred)
{
    ASSERT_EQ(Load(), 1);
    EXPECT_EQ(SpecificActors.pulse, 0.0f);
    veFloat low = 1000, high = 0;
    bool fell = false;
    for (int i = 0; i < 60; ++i) {
        Frame(0.05f);
        if (SpecificActors.pulse >= 100)
            fell = true;
        // The lowest value is taken only once the pulse has reached 100, so the first climb from 0
        // does not count. The exact 25 and 100 expected below mean that the pulse is held at its
        // ends and does not overshoot them.
        if (fell) {
            low = std::fmin(low, SpecificActors.pulse);
            high = std::fmax(high, SpecificActors.pulse);
        }
    }
    EXPECT_TRUE(fell);
    EXPECT_EQ(low, 25.0f);
    EXPECT_EQ(high, 100.0f);
}

TEST_F(ViewLevel, AShowTimeAheadKeepsTheActorHiddenUntilItComes)
{
    ASSERT_EQ(Load(), 1);
    SpecificActor& a = SpecificActors.actors[0];
    a.visible = 0;
    // Frames of one second put the clock at 1, 2 and then exactly 3, so the actor has to appear
    // when the time is reached, not only when it is passed. The show time is then reset to 0.
    a.showAt = 3.0f;
    Frame(1.0f);
    EXPECT_EQ(a.visible, 0);
    EXPECT_EQ(veActor_GetPose(a.actor)->scale.x, 0.0f);
    Frame(1.0f);
    Frame(1.0f);
    EXPECT_EQ(a.visible, 1);
    EXPECT_EQ(a.showAt, 0.0f);
    EXPECT_EQ(veActor_GetPose(a.actor)->scale.x, 1.0f);
}

TEST_F(ViewLevel, AOneShotMotionPlaysOnceThenTheDefaultMotionReturns)
{
    ASSERT_EQ(Load(), 1);
    SpecificActor& a = SpecificActors.actors[0];
    std::strcpy(a.oneShotMotion, "Saludo");
    a.motionTime = 0;
    int frames = 0;
    // The motion's name is emptied when it ends; the limit of 100 keeps a motion that never ends
    // from hanging the test.
    while (a.oneShotMotion[0] && frames < 100) {
        Frame(0.1f);
        ++frames;
    }
    // The wave lasts 1.8 s.
    EXPECT_GE(frames, 18);
    EXPECT_LE(frames, 19);
    EXPECT_STREQ(a.defaultMotion, "Idle");
}

TEST_F(ViewLevel, TheActorVanishesWhenTheLevelHidesItFromTheCamera)
{
    ASSERT_EQ(Load(), 1);
    const SpecificActor& a = SpecificActors.actors[0];
    ASSERT_NE(a.actor, nullptr);
    // Without this the actor would be drawn whatever the camera sees.
    SpecificActors.actors[0].alwaysDrawn = 0;
    PlacePlayer(veVec3{128, 5, 208}, veVec3{128, 190, 208});
    Frame();
    Frame();
    EXPECT_EQ(veActor_GetPuppet(a.actor)->alpha, 255.0f);
    // The player stays where it was, so only the camera, now far off at x -3000, can account for
    // the change.
    PlacePlayer(veVec3{128, 5, 208}, veVec3{-3000, 190, 208});
    Frame();
    EXPECT_EQ(veActor_GetPuppet(a.actor)->alpha, 0.0f);
}

TEST_F(ViewLevel, APlayerAtTheFootOfASolidActorStandsOnItAndBounces)
{
    ASSERT_EQ(Load(), 1);
    const SpecificActor& a = SpecificActors.actors[0];
    Frame();
    PlacePlayer(a.position, veVec3{128, 190, 208});
    Frame();
    EXPECT_EQ(ClientMoveVars.actorBounce, 1);
    // The raised points meet the figure's body: touching, not standing.
    EXPECT_EQ(ClientMoveVars.standingOnActor, 0);
    // Cleared by hand, so that the check below shows what the frame does with the player 500 units
    // above the actor.
    ClientMoveVars.actorBounce = 0;
    PlacePlayer(veVec3{a.position.x, a.position.y + 500, a.position.z}, veVec3{128, 190, 208});
    Frame();
    EXPECT_EQ(ClientMoveVars.actorBounce, 0);
}

TEST_F(ViewLevel, TheFirstPersonWeaponStandsBeforeTheCameraAndMarksTheShotStart)
{
    ASSERT_EQ(Load(), 1);
    Rules.weaponView = 1;
    GameVars.FirstPersonView = 1;
    veXform_SetIdentity(&WeaponViewVars.camera);
    WeaponViewVars.camera.TX = 100;
    WeaponViewVars.camera.TY = 190;
    WeaponViewVars.camera.TZ = 100;
    ASSERT_EQ(VerArma_Frame(World(), 1, 2, 0.02f), 1);
    // All the models stay loaded and the choice is made by scale: slot 2 has its own size and the
    // others have zero.
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(veActor_GetPose(WeaponViewVars.actors[slot])->scale.x, slot == 2 ? Weapons[2].scale1 : 0.0f)
            << slot;
    // Nine ahead (the view looks along -z), nine down, four to the right.
    EXPECT_FLOAT_EQ(PlayerMovement.viewPoint.z, 91);
    EXPECT_FLOAT_EQ(PlayerMovement.viewPoint.y, 181);
    EXPECT_FLOAT_EQ(PlayerMovement.viewPoint.x, 104);
    // With the second argument at 0 even the chosen weapon is hidden, and the call still succeeds.
    ASSERT_EQ(VerArma_Frame(World(), 0, 2, 0.02f), 1);
    EXPECT_EQ(veActor_GetPose(WeaponViewVars.actors[2])->scale.x, 0.0f);
}

TEST_F(ViewLevel, AFlashOfSizeZeroLightsNothingAndASecondShotDoesNotExtendIt)
{
    ASSERT_EQ(Load(), 1);
    Rules.weaponView = 1;
    GameVars.FirstPersonView = 1;
    Weapons[0].flashSize1 = 0;
    WeaponViewVars.fired = 1;
    VerArma_Frame(World(), 1, 0, 0.02f);
    EXPECT_EQ(WeaponViewVars.lightOn, 0);
    const veFloat end = WeaponViewVars.flashEnd;
    EXPECT_FLOAT_EQ(end, 0.11f);   // 0.09 s from the clock of the shot's frame
    // The shot flag is still set at 0.04; extending the flash would move its end to 0.13, but it
    // must stay at 0.11.
    VerArma_Frame(World(), 1, 0, 0.02f);
    EXPECT_EQ(WeaponViewVars.flashEnd, end);
    Weapons[0].flashSize1 = 0.4f;
    WeaponViewVars.fired = 0;
    // Five more frames take the clock from 0.04 to 0.14, past the flash's end at 0.11, which is
    // then reset to 0 so the next shot can start a flash of its own.
    for (int i = 0; i < 5; ++i)
        VerArma_Frame(World(), 1, 0, 0.02f);
    EXPECT_EQ(WeaponViewVars.flashEnd, 0.0f);
    WeaponViewVars.fired = 1;
    VerArma_Frame(World(), 1, 0, 0.02f);
    EXPECT_EQ(WeaponViewVars.lightOn, 1);
    WeaponViewVars.fired = 0;
    VerArma_Frame(World(), 1, 0, 0.02f);
    EXPECT_EQ(WeaponViewVars.lightOn, 1);   // the second frame is still within the light's 0.05 s
}

TEST_F(ViewLevel, ALevelWithoutVerArmaShowsNoWeapon)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    std::vector<datakit::LevelEntity> kept;
    // Copies every entity except the weapon view's, which is recognised by its class name in the
    // first pair.
    for (const datakit::LevelEntity& e : d.entities)
        if (!(e.size() && e[0].first == "classname" && e[0].second == "VerArma"))
            kept.push_back(e);
    d.entities = kept;
    fx.Write("levels\\sinarma.bsp", datakit::Level_Write(d));
    ASSERT_EQ(GameMgr_LoadLevel(fx.mgr, "levels\\sinarma"), 1);
    EXPECT_EQ(WeaponViewVars.present, 0);
    EXPECT_EQ(WeaponViewVars.actors[0], nullptr);
    // A level without the weapon view is not an error: the frame has nothing to show and still
    // returns 1.
    EXPECT_EQ(VerArma_Frame(World(), 1, 0, 0.02f), 1);
}

} // namespace
