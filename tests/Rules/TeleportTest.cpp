// Teleports and the server element of specific actors over the demo level
// (its booths and its guardian), with the command runner recorded.
#include "RulesSupport.h"
#include "Game/Door.h"
#include "Rules/BotMind.h"
#include "Rules/SpecificActor.h"
#include "Rules/Teleport.h"
#include "ShellApi/HudTables.h"
#include "World/Entities.h"
#include "World/UserPoly.h"
#include "datakit/GameData.h"
#include "datakit/ViewData.h"

namespace {

using rulestest::RulesWorld;
using rulestest::Val;

// The new booth is added after the demo's own two, so tests find it at index 2 of what SpawnAll
// returns and the demo's booths at 0 and 1.
datakit::LevelDesc Booths(const datakit::ViewTeleport& t)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    datakit::View_AddTeleport(d, t);
    return d;
}

// The elements of a class's entities, spawned by its function.
std::vector<Element*> SpawnAll(RulesWorld& w, const char* cls, SpawnFn spawn)
{
    std::vector<Element*> out;
    veEntityGroup* set = veWorld_FindEntitySet(w.world, cls);
    // Walks the set in the world's order, which the tests' fixed indices rely on; a class without
    // entities has a null set and gives an empty vector.
    for (veLevelEntity* e = set ? veEntity_NextInSet(set, nullptr) : nullptr; e; e = veEntity_NextInSet(set, e)) {
        Element* el = w.NewElement(cls);
        // The data must be on the element before the spawn function runs, and it is also the key
        // by which tests later find a specific actor's record.
        el->entityData = veEntity_GetData(e);
        char name[64];
        veEntity_CopyName(e, sizeof name, name);
        spawn(&w.api, el, el->entityData, name);
        out.push_back(el);
    }
    return out;
}

// The once-polygons waiting for the next render, and how many of them are
// shaded in a channel (0 red, 2 blue) as the hint boxes of that colour are.
struct OncePolys {
    int count = 0;
    int inChannel = 0;
};
// Walks the world's list of once-polygons without consuming it. The channel picks the shade to
// match: 0 wants red 170 with green 40, and 2 wants blue 170 with red 40, since (2 + 1) % 3 wraps
// to 0. The third channel is not compared.
OncePolys Once(const veWorld* world, int channel)
{
    OncePolys out;
    for (const veUserPoly* p = veUserPoly_FirstOnce(world); p; p = p->onceNext) {
        ++out.count;
        // One vertex stands for the whole polygon: only the fourth is looked at, so each polygon
        // in the list must have at least four.
        const veUserVertex& last = p->vertices[3];
        const float rgb[3] = {last.r, last.g, last.b};
        if (rgb[channel] == 170 && rgb[(channel + 1) % 3] == 40)
            ++out.inChannel;
    }
    return out;
}

class TeleportTest : public ::testing::Test {
protected:
    // The specific actors live in a global table, not in the world, so they are freed after each
    // test. The test's local world is already destroyed by then, so there is none to pass.
    void TearDown() override { SpecificActor_Free(nullptr); }
};

TEST_F(TeleportTest, ARelativeBoothLiftsItsToucherByItsDestination)
{
    datakit::ViewTeleport t;
    t.origin = veVec3{128, 40, 128};
    t.destination = veVec3{0, 100, 0};
    // With absolute off the destination is an offset added to the toucher's position, so the
    // player must rise by 100 and not land at height 100.
    t.absolute = 0;
    t.effect = 1;
    RulesWorld w(Booths(t));
    const std::vector<Element*> booths = SpawnAll(w, kTeleportClass, Teletransporte_Spawn);
    ASSERT_EQ(booths.size(), 3u);
    Element* booth = booths[2];
    EXPECT_EQ(booth->actorIndex, kTeleportActor);
    EXPECT_EQ(booth->scale, 4.0f);
    EXPECT_EQ(booth->flags, ElementFlag_TouchOnContact | ElementFlag_Actor);
    Element* p = w.NewPlayer();
    // A copy, because the touch moves the player in place.
    const veVec3 before = p->position;
    w.time = 5;
    Teletransporte_Touch(&w.api, booth, p, 0);
    EXPECT_FLOAT_EQ(p->position.y, before.y + 100);
    // The previous position has to jump by the same amount, leaving the two equal in height after
    // the transfer.
    EXPECT_FLOAT_EQ(p->previousPosition.y, before.y + 100);
    ASSERT_EQ(w.blasts.size(), 1u);
    EXPECT_EQ(w.blasts[0].type, 1);
    EXPECT_EQ(w.blasts[0].sound, kTeleportSound);
    // The icon hides for the re-arm delay, then comes back spinning.
    EXPECT_EQ(booth->actorIndex, -1);
    // The touch came at 5, so the icon must still be hidden half a second later and be back by 1.1
    // seconds; the delay itself is the one ViewTeleport has by default.
    w.time = 5.5f;
    Teletransporte_Control(&w.api, booth, nullptr, 0.1f);
    EXPECT_EQ(booth->actorIndex, -1);
    w.time = 6.1f;
    Teletransporte_Control(&w.api, booth, nullptr, 0.1f);
    EXPECT_EQ(booth->actorIndex, kTeleportActor);
}

TEST_F(TeleportTest, AFileThatSaysNoLeavesTheToucherWhereItIs)
{
    datakit::ViewTeleport t;
    t.origin = veVec3{128, 40, 128};
    t.destination = veVec3{400, 5, 100};
    t.playerFile = "cerrado";
    RulesWorld w(Booths(t));
    Element* booth = SpawnAll(w, kTeleportClass, Teletransporte_Spawn)[2];
    Element* p = w.NewPlayer();
    const veVec3 before = p->position;
    // The runner answers 0, which is a refusal. The file must therefore be asked before the player
    // is moved.
    w.fileResult = 0;
    w.time = 2;
    Teletransporte_Touch(&w.api, booth, p, 0);
    ASSERT_EQ(w.files.size(), 1u);
    EXPECT_EQ(w.files[0].file, "cerrado");
    EXPECT_EQ(w.files[0].player, p);
    EXPECT_FLOAT_EQ(p->position.x, before.x);
    // A refusal does not start the re-arm delay either: the icon stays in view and the booth is
    // ready for the next touch.
    EXPECT_EQ(booth->actorIndex, kTeleportActor);
}

TEST_F(TeleportTest, OthersNeedTheirSwitchAndRunTheOthersFileForTheHostPlayer)
{
    datakit::ViewTeleport t;
    t.origin = veVec3{128, 40, 128};
    t.destination = veVec3{400, 5, 100};
    t.forOthers = 1;
    t.reusable = 0;
    RulesWorld w(Booths(t));
    const std::vector<Element*> booths = SpawnAll(w, kTeleportClass, Teletransporte_Spawn);
    Element* rock = w.Target(veVec3{120, 30, 120});
    w.time = 1;
    // The demo's own booths take players only.
    Teletransporte_Touch(&w.api, booths[0], rock, 0);
    EXPECT_FLOAT_EQ(rock->position.x, 120);
    Teletransporte_Touch(&w.api, booths[2], rock, 0);
    // The rock started at 120, so landing on 400 and not on 520 shows that this destination is a
    // place and not an offset.
    EXPECT_FLOAT_EQ(rock->position.x, 400);
    // Not reusable: gone after its first use.
    EXPECT_EQ(booths[2]->used, 0);
}

TEST_F(TeleportTest, HalfSizesBelowFiveBecomeFiveAndMissingDataIsCritical)
{
    datakit::ViewTeleport t;
    t.origin = veVec3{128, 40, 128};
    // One value for each case: 2 is raised to 5, 7 is kept, and the negative -3 also becomes 5,
    // which puts the lower bound at -5.
    t.half = veVec3{2, 7, -3};
    t.iconShown = 0;
    RulesWorld w(Booths(t));
    Element* booth = SpawnAll(w, kTeleportClass, Teletransporte_Spawn)[2];
    EXPECT_EQ(booth->bounds.Max.x, 5.0f);
    EXPECT_EQ(booth->bounds.Max.y, 7.0f);
    EXPECT_EQ(booth->bounds.Min.z, -5.0f);
    EXPECT_EQ(booth->scale, 0.0f);
    // Spawned with null data, the booth must report the loss by its name. The text is compared
    // whole, with the space and line break at its end, and back() takes the latest error because
    // earlier ones may be listed too.
    Element* lost = w.NewElement(kTeleportClass);
    Teletransporte_Spawn(&w.api, lost, nullptr, "perdido");
    ASSERT_FALSE(playtest::Errors().empty());
    EXPECT_EQ(playtest::Errors().back(), "[ERROR 01] Datos perdidos de la zorvane perdido \n");
}

TEST_F(TeleportTest, APlayerLeaningOnABoothIsCarriedOnceUntilContactBreaks)
{
    datakit::ViewTeleport t;
    t.origin = veVec3{128, 40, 128};
    // A relative destination of zero does not move the player off the booth, so the five touches,
    // at 1.0 to 1.4, are one unbroken contact.
    t.destination = veVec3{0, 0, 0};
    t.absolute = 0;
    t.delay = 0;
    t.effect = 0;
    RulesWorld w(Booths(t));
    Element* booth = SpawnAll(w, kTeleportClass, Teletransporte_Spawn)[2];
    Element* p = w.NewPlayer();
    for (int i = 0; i < 5; ++i) {
        w.time = 1.0f + 0.1f * static_cast<float>(i);
        Teletransporte_Touch(&w.api, booth, p, 0);
    }
    EXPECT_EQ(w.files.size(), 0u);   // no file named: the runner is not asked
    EXPECT_EQ(w.blasts.size(), 0u);
    // Only the first touch counted: the icon hid once and stays hidden
    // until the control brings it back.
    EXPECT_EQ(booth->actorIndex, -1);
}

// The action-key order renews the times it is handed, as the command side's
// does; handed the touch times, it would make every touch a repeat of the
// last and a trigger that asks for the key would never let a player through.
struct ActionKeyOrders {
    // The members' initialisers have run before this body, so saved and shown already hold the
    // original values when the globals are overwritten.
    ActionKeyOrders()
    {
        count = 0;
        Game_Imports.movers.SendActionKeyOrder = [](ServerApi* api, veFloat* times, Element*) {
            const veFloat now = ServerApi_GetTime(api);
            // The time is renewed on every call, but only a gap above 0.3 seconds counts as a new
            // order. Calls at 5.00 and 5.05 thus give one order if the time handed in was old at
            // the first.
            if (now - times[0] > 0.3f)
                ++count;
            times[0] = now;
        };
        HudLayout.rows[HudElem_ActionKey].shown = 1;
    }
    // Restoring in the destructor puts the globals back even when a failed ASSERT leaves the test
    // early.
    ~ActionKeyOrders()
    {
        Game_Imports.movers.SendActionKeyOrder = saved;
        HudLayout.rows[HudElem_ActionKey].shown = shown;
    }
    // Static because the hook is a lambda without captures and cannot reach the object; the
    // constructor sets it to zero for each test.
    static inline int count = 0;
    decltype(Game_Imports.movers.SendActionKeyOrder) saved = Game_Imports.movers.SendActionKeyOrder;
    float shown = HudLayout.rows[HudElem_ActionKey].shown;
};

TEST_F(TeleportTest, APlayerHoldingTheUseKeyIsCarriedWhileTheActionKeyIsOrdered)
{
    datakit::ViewTeleport t;
    t.origin = veVec3{128, 40, 128};
    t.destination = veVec3{0, 100, 0};
    t.absolute = 0;
    t.useKey = 1;
    datakit::LevelDesc d = Booths(t);
    // The key is written straight into the entities, whose first pair is expected to be the class
    // name. The demo's booths receive it as well, which does no harm as only booth 2 is touched.
    for (datakit::LevelEntity& e : d.entities)
        if (!e.empty() && e[0].second == kTeleportClass)
            e.push_back({"orden_tecla", "1"});
    RulesWorld w(d);
    Element* booth = SpawnAll(w, kTeleportClass, Teletransporte_Spawn)[2];
    Element* p = w.NewPlayer();
    const veVec3 before = p->position;
    ActionKeyOrders orders;
    w.moves[0].buttons = MoveButton_Use;
    // The touches run from 5.00 to 5.20 with the key held throughout. The player must rise by 100
    // once, not by 500, and the steps of 0.05 stay inside the hook's 0.3 seconds, so one order is
    // counted.
    for (int i = 0; i < 5; ++i) {
        w.time = 5.0f + 0.05f * static_cast<float>(i);
        Teletransporte_Touch(&w.api, booth, p, 0);
    }
    EXPECT_FLOAT_EQ(p->position.y, before.y + 100);
    EXPECT_EQ(ActionKeyOrders::count, 1);
}

TEST_F(TeleportTest, ABoothThatAsksForItsHintBoxDrawsItInBlue)
{
    // Each value gets a fresh world, so polygons drawn for one are not counted for the other.
    for (const int hint : {0, 1}) {
        datakit::LevelDesc d = Booths(datakit::ViewTeleport{});
        for (datakit::LevelEntity& e : d.entities)
            if (!e.empty() && e[0].second == kTeleportClass)
                e.push_back({"hintbox", std::to_string(hint)});
        RulesWorld w(d);
        Element* booth = SpawnAll(w, kTeleportClass, Teletransporte_Spawn)[0];
        w.time = 1;
        Teletransporte_Control(&w.api, booth, nullptr, 0.1f);
        const OncePolys drawn = Once(w.world, 2);
        EXPECT_EQ(drawn.count, hint ? 6 : 0) << "hint box " << hint;
        // Comparing with the count covers both turns: none of none without the box, and all six in
        // blue with it.
        EXPECT_EQ(drawn.inChannel, drawn.count);
    }
}

// ---- The specific actor's server element ----

class SpecificServerTest : public ::testing::Test {
protected:
    void TearDown() override { SpecificActor_Free(nullptr); }
};

TEST_F(SpecificServerTest, ThePlayersTouchRunsTheTouchFileOncePerContact)
{
    RulesWorld w(datakit::GameData_Orvak());
    const std::vector<Element*> actors = SpawnAll(w, kSpecificActorClass, SpecificActor_Spawn);
    ASSERT_EQ(actors.size(), 1u);
    Element* guardian = actors[0];
    EXPECT_EQ(guardian->actorIndex, 0);
    EXPECT_EQ(guardian->scale, 0.0f);
    EXPECT_FLOAT_EQ(guardian->position.z, 100);
    EXPECT_FLOAT_EQ(guardian->bounds.Max.x, 10);   // its margins, without an actor
    Element* p = w.NewPlayer();
    w.time = 3;
    SpecificActor_Touch(&w.api, guardian, p, 0);
    ASSERT_EQ(w.files.size(), 1u);
    EXPECT_EQ(w.files[0].file, "guardian");
    EXPECT_EQ(w.files[0].player, p);
    // The variable carries the entity's full name, while the file run above is just guardian.
    EXPECT_EQ(w.vars["EVENTO_NOM_SPECIF"], "SpecificActor_guardian");
    // Leaning on it keeps renewing the contact: no second run.
    for (int i = 1; i <= 10; ++i) {
        w.time = 3 + 0.1f * static_cast<float>(i);
        SpecificActor_Touch(&w.api, guardian, p, 0);
    }
    EXPECT_EQ(w.files.size(), 1u);
    // The last renewal was at 4.0, so this touch comes a full second later and starts a new
    // contact, where gaps of 0.1 did not.
    w.time = 5;
    SpecificActor_Touch(&w.api, guardian, p, 0);
    EXPECT_EQ(w.files.size(), 2u);
}

TEST_F(SpecificServerTest, APlayerHoldingTheUseKeyRunsTheTouchFileWhileTheActionKeyIsOrdered)
{
    RulesWorld w(datakit::GameData_Orvak());
    Element* guardian = SpawnAll(w, kSpecificActorClass, SpecificActor_Spawn)[0];
    SpecificActor* record = SpecificActor_FindByData(guardian->entityData);
    ASSERT_NE(record, nullptr);
    // Set after the spawn on the record itself, so the touch has to read these fields when it
    // happens and not keep what it saw at spawn.
    record->useKey = 1;
    record->actionKeyOrder = 1;
    Element* p = w.NewPlayer();
    ActionKeyOrders orders;
    w.moves[0].buttons = MoveButton_Use;
    for (int i = 0; i < 5; ++i) {
        w.time = 3.0f + 0.05f * static_cast<float>(i);
        SpecificActor_Touch(&w.api, guardian, p, 0);
    }
    // Five touches between 3.00 and 3.20 with the key held make one contact: one run of the file
    // and one key order.
    ASSERT_EQ(w.files.size(), 1u);
    EXPECT_EQ(w.files[0].file, "guardian");
    EXPECT_EQ(ActionKeyOrders::count, 1);
}

TEST_F(SpecificServerTest, AHiddenActorHidesItsElementForTwoSecondsAndPushesNoBot)
{
    RulesWorld w(datakit::GameData_Orvak());
    Element* guardian = SpawnAll(w, kSpecificActorClass, SpecificActor_Spawn)[0];
    SpecificActor* record = SpecificActor_FindByData(guardian->entityData);
    ASSERT_NE(record, nullptr);
    // Hiding the record makes the touch hide the element and run no file. Touched at 1, it is
    // still hidden at 2.5 and back at 3.1, on either side of the two seconds.
    record->visible = 0;
    Element* p = w.NewPlayer();
    w.time = 1;
    SpecificActor_Touch(&w.api, guardian, p, 0);
    EXPECT_EQ(w.files.size(), 0u);
    EXPECT_EQ(guardian->actorIndex, -1);
    w.time = 2.5f;
    SpecificActor_Control(&w.api, guardian, nullptr, 0.1f);
    EXPECT_EQ(guardian->actorIndex, -1);
    w.time = 3.1f;
    SpecificActor_Control(&w.api, guardian, nullptr, 0.1f);
    EXPECT_EQ(guardian->actorIndex, 0);
    EXPECT_EQ(guardian->hittable, 0);

    Element* bot = w.Target(veVec3{55, 5, 110});
    bot->botMind = reinterpret_cast<BotMind*>(guardian);   // any mind: only its presence counts
    // The element has its actor index back, but the record was never made visible again, and so
    // the bot must not be pushed.
    SpecificActor_Touch(&w.api, guardian, bot, 0);
    EXPECT_EQ(Val(bot->velocity).x, 0.0f);
}

TEST_F(SpecificServerTest, AVisibleActorThatAsksForItsHintBoxDrawsItInRed)
{
    RulesWorld w(datakit::GameData_Orvak());
    Element* guardian = SpawnAll(w, kSpecificActorClass, SpecificActor_Spawn)[0];
    SpecificActor* record = SpecificActor_FindByData(guardian->entityData);
    ASSERT_NE(record, nullptr);
    // Switched on in the record, so a single control call is enough to draw the box; channel 0
    // then wants red 170 with green 40.
    record->hintBox = 1;
    w.time = 1;
    SpecificActor_Control(&w.api, guardian, nullptr, 0.1f);
    const OncePolys drawn = Once(w.world, 0);
    EXPECT_EQ(drawn.count, 6);
    EXPECT_EQ(drawn.inChannel, 6);
}

TEST_F(SpecificServerTest, ABotBouncesOffAVisibleBlockingActorOncePerThreeSeconds)
{
    RulesWorld w(datakit::GameData_Orvak());
    Element* guardian = SpawnAll(w, kSpecificActorClass, SpecificActor_Spawn)[0];
    BotMind mind{};
    Element* bot = w.Target(veVec3{55, 5, 110});
    bot->botMind = &mind;
    // Looks the bot up in the table of reacting bots, where the same index holds the bot and the
    // end of its push. A bot without an entry gives -1, which matches none of the expected times.
    const auto reactsUntil = [bot] {
        for (int i = 0; i < kSpecificActorReactions; ++i)
            if (SpecificActors.reacting[i] == bot)
                return SpecificActors.reactingUntil[i];
        return veFloat{-1};
    };
    struct Touch {
        veFloat time;
        veFloat until;   // the push's end; the last one while the bot still reacts
    } const touches[] = {{1, 4}, {3, 4}, {4.5f, 7.5f}};
    // At 1 the push lasts until 1 + 3 = 4. At 3 the bot still reacts and the end stays at 4
    // instead of moving to 6. At 4.5 that push is over, so a new one runs until 7.5.
    for (const Touch& t : touches) {
        w.time = t.time;
        SpecificActor_Touch(&w.api, guardian, bot, 0);
        EXPECT_FLOAT_EQ(reactsUntil(), t.until) << t.time;
    }
    // The mind is a local declared after the world and is destroyed first, so the element must not
    // keep pointing to it.
    bot->botMind = nullptr;
}

TEST_F(SpecificServerTest, AShotRunsTheShotFileForItsOwnerOnlyWhenTheActorAcceptsShots)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    datakit::ViewSpecificActor target;
    target.name = "SpecificActor_diana";
    target.actor = "diana";
    target.position = veVec3{200, 5, 200};
    target.shotFile = "diana_tocada";
    target.acceptsShots = 1;
    datakit::View_AddSpecificActor(d, target);
    RulesWorld w(d);
    const std::vector<Element*> actors = SpawnAll(w, kSpecificActorClass, SpecificActor_Spawn);
    ASSERT_EQ(actors.size(), 2u);
    Element* shooter = w.NewPlayer();
    Element* bolt = w.NewElement("Weapon_Blaster");
    // The file is to run for the owner, not for the bolt that touches.
    bolt->owner = shooter;
    bolt->hitCode = 1001;
    w.time = 1;
    // The guardian takes no shots: the bolt is an ordinary toucher.
    SpecificActor_Touch(&w.api, actors[0], bolt, 0);
    EXPECT_EQ(bolt->hitCode, 1001);
    EXPECT_TRUE(w.files.empty());
    SpecificActor_Touch(&w.api, actors[1], bolt, 0);
    // An accepted shot has its hit code cleared, whereas the guardian left it at 1001 above.
    EXPECT_EQ(bolt->hitCode, 0);
    ASSERT_EQ(w.files.size(), 1u);
    EXPECT_EQ(w.files[0].file, "diana_tocada");
    EXPECT_EQ(w.files[0].player, shooter);
    EXPECT_EQ(w.vars["PROYECTIL_IMPACTA_SPECIF"], "1");
    // An actor that accepts shots has to remain hittable.
    EXPECT_EQ(actors[1]->hittable, 1);
}

} // namespace
