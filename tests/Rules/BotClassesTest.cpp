// The bot classes and bot clients: BotActorStart entities made bots with
// their settings, BlockActor models, bot clients at the bot starts, the
// dead controls, and the demo level's enemy.
#include "BotSupport.h"

#include "datakit/BotData.h"
#include "datakit/GameData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace bottest;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Adds to the play room the bot classes, two patrol points that a start can name, and one start
// for each set of fields. The starts stand 100 units apart along x and are named bot0, bot1 and so
// on, so the first is at x = 0, which the respawn test relies on.
datakit::LevelDesc RoomWithBots(const std::vector<Fields>& bots)
{
    datakit::LevelDesc d = datakit::Play_TestRoom();
    datakit::BotData_DeclareClasses(d);
    datakit::BotData_AddPatrolPoint(d, "punto1", veVec3{100, 5, 50});
    datakit::BotData_AddPatrolPoint(d, "punto2", veVec3{-100, 5, 50});
    for (size_t i = 0; i < bots.size(); ++i)
        datakit::BotData_AddStart(d, veVec3{static_cast<float>(100 * i), 10, 0}, bots[i], "bot" + std::to_string(i));
    return d;
}

// Runs the spawn of every BotActorStart entity, as the server's level
// start does; the bots made, in order.
std::vector<Element*> SpawnStarts(BotWorld& w)
{
    std::vector<Element*> made;
    veEntityGroup* set = veWorld_FindEntitySet(w.world, kBotActorStartClass);
    // A level without such entities has no set, and the result is then empty.
    for (veLevelEntity* entity = set ? veEntity_NextInSet(set, nullptr) : nullptr; entity;
         entity = veEntity_NextInSet(set, entity)) {
        // The marker is the start's own element, and the spawn makes the bot as another one.
        Element* marker = w.NewElement(kBotActorStartClass);
        marker->entityData = veEntity_GetData(entity);
        char name[64];
        veEntity_CopyName(entity, sizeof name, name);
        // The spawn reports success but does not hand back the bot, so after each call the
        // elements are searched for one with a mind that is not yet listed. This keeps the bots in
        // the order of their starts. The pointers stay good while w.elements keeps its entries in
        // place.
        EXPECT_EQ(BotActorStart_Spawn(&w.api, marker, marker->entityData, name), 1);
        for (Element& e : w.elements)
            if (e.used && e.botMind && std::find(made.begin(), made.end(), &e) == made.end())
                made.push_back(&e);
    }
    return made;
}

// Many fields are set beyond their range on purpose: level 15 becomes 10, health 150 becomes 100,
// contact damage 300 becomes 255, distance 10 becomes 50, the stay percentage 120 becomes 100, and
// the rocket range 20000 becomes 10000. Immunity 7 is cut to 4, but team 9 falls back to 0 and not
// to the nearest valid team.
TEST(BotActorStart, CopiesItsSettingsWithTheirClamps)
{
    BotWorld w(RoomWithBots({{{"nivel", "15"},
                              {"personaje", "3"},
                              {"blaster", "1"},
                              {"mun_blaster", "40"},
                              {"lanzacohetes", "1"},
                              {"mun_cohetes", "7"},
                              {"salud", "150"},
                              {"dano_contacto", "300"},
                              {"distancia", "10"},
                              {"pct_quedarse", "120"},
                              {"velocidad", "650"},
                              {"armadura", "60"},
                              {"vidas", "2"},
                              {"equipo", "9"},
                              {"inmunidad", "7"},
                              {"alcance_cohetes", "20000"},
                              {"radar", "2"},
                              {"marcador_salud", "1"},
                              {"nadar", "Nadar"},
                              {"escala", "2"},
                              {"patrulla1", "punto1"},
                              {"patrulla2", "punto2"},
                              {"fichero_contacto", "toque"},
                              {"rafagas", "1"}}}));
    std::vector<std::pair<int, std::string>> motionNames;
    // The hook is a lambda without captures, so it reaches the local list through this static
    // pointer, which must be set before the spawn runs.
    static std::vector<std::pair<int, std::string>>* names;
    names = &motionNames;
    w.api.SetMotionName = [](void*, int16_t i, const char* n) { names->emplace_back(i, n); };
    // Not zero, so that times counted from the spawn can be told from plain durations: the burst
    // times checked below are 14 and 12, which is 10 and 8 after this.
    w.time = 4;
    const std::vector<Element*> bots = SpawnStarts(w);
    ASSERT_EQ(bots.size(), 1u);
    Element* e = bots[0];
    const BotSettings* s = Bot_Settings(e);
    EXPECT_STREQ(e->className, kBotActorClass);
    EXPECT_STREQ(e->playerName, "bot0");
    EXPECT_EQ(e->flags, 0x2084);
    EXPECT_EQ(e->kindBits, 3);
    // Character 3 is actor 122: the characters 1 to 6 map to 120 to 125.
    EXPECT_EQ(e->actorIndex, 122);
    // Three status bits must all be set; the mask leaves the others open.
    EXPECT_EQ(e->statusBits & 0x380, 0x380);
    EXPECT_EQ(s->skill, 10);
    EXPECT_EQ(e->health, 100);
    EXPECT_EQ(s->touchDamage, 255);
    EXPECT_FLOAT_EQ(s->preferredDistance, 50);
    EXPECT_EQ(s->stayPercent, 100);
    EXPECT_EQ(s->team, 0);
    EXPECT_EQ(e->weaponImmunity, 4);
    EXPECT_FLOAT_EQ(s->weaponRange[2], 10000);
    EXPECT_FLOAT_EQ(e->botMind->speed, 650);
    EXPECT_EQ(e->botMind->patient, 1);
    EXPECT_EQ(e->botMind->side, 1);
    EXPECT_TRUE(Val(e->botMind->motion) == &Bot_RunMode);
    EXPECT_TRUE(Val(e->control) == &Bot_Think);
    // The last weapon carried, in the order blaster, grenade, rocket, Shredder.
    EXPECT_EQ(e->weaponSlot, 2);
    EXPECT_EQ(e->itemAmount[0], 40);
    EXPECT_EQ(e->itemAmount[2], 7);
    // The grenade was not among the fields, so it must not be carried.
    EXPECT_EQ(e->hasItem[1], 0);
    EXPECT_EQ(e->hasItem[ItemEntry_Armour], 1);
    EXPECT_EQ(e->itemAmount[ItemEntry_Armour], 60);
    EXPECT_EQ(e->hasItem[ItemEntry_Lives], 1);
    EXPECT_EQ(e->itemAmount[ItemEntry_Lives], 2);
    // The swim motion is registered under index 40, and the settings keep that index instead of
    // the name.
    EXPECT_EQ(s->swimMotion, 40);
    ASSERT_EQ(motionNames.size(), 1u);
    EXPECT_EQ(motionNames[0], (std::pair<int, std::string>{40, "Nadar"}));
    // The patrol names are resolved to positions at the spawn. The third was not given and stays
    // at zero.
    EXPECT_FLOAT_EQ(s->patrol[0].x, 100);
    EXPECT_FLOAT_EQ(s->patrol[1].x, -100);
    EXPECT_FLOAT_EQ(s->patrol[2].x, 0);
    EXPECT_EQ(s->patrolIndex, 1);
    EXPECT_FLOAT_EQ(e->scale, 2);
    EXPECT_STREQ(e->commandFile, "toque");
    EXPECT_FLOAT_EQ(s->burstStart, 14);
    EXPECT_FLOAT_EQ(s->burstEnd, 12);
    // The death motion is picked at random, so any of 3, 8, 9 and 10 is accepted.
    EXPECT_TRUE(s->deathMotion == 3 || (s->deathMotion >= 8 && s->deathMotion <= 10));
    // The entity's element is the bot.
    EXPECT_NE(Bot_FindActorStart(&w.api, e), nullptr);
}

// The starts alternate between 0 and 9, one on each side of the valid 1 to 6. As the choice is
// random, the test checks the range 120 to 125 and not a fixed actor.
TEST(BotActorStart, AnyOtherCharacterIsOneToSixAtRandom)
{
    std::vector<Fields> starts;
    for (int i = 0; i < 6; ++i)
        starts.push_back({{"personaje", i % 2 ? "9" : "0"}});
    BotWorld w(RoomWithBots(starts));
    const std::vector<Element*> bots = SpawnStarts(w);
    ASSERT_EQ(bots.size(), 6u);
    for (Element* e : bots) {
        EXPECT_GE(e->actorIndex, 120);
        EXPECT_LE(e->actorIndex, 125);
    }
}

// Without entity data the spawn reports the error and makes no bot, yet still returns 1, so the
// return value alone does not say that a bot exists.
TEST(BotActorStart, MissingDataIsACriticalError)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* marker = w.NewElement(kBotActorStartClass);
    EXPECT_EQ(BotActorStart_Spawn(&w.api, marker, nullptr, "sin_datos"), 1);
    ASSERT_EQ(playtest::Errors().size(), 1u);
    EXPECT_EQ(playtest::Errors()[0], "[ERROR] Creando 'Bot'. Datos inv\xE1lidos de la zorvane sin_datos \n");
    EXPECT_EQ(w.Count(kBotActorClass), 0);
}

// A single life is used up by the first death, so respawning does not bring that bot back. Zero
// lives sets no such limit: with respawn on the bot returns, just as it does with three. With
// respawn off it is freed.
TEST(BotActorStart, OneLifeWithRespawnIsFreedAfterTheFirstDeath)
{
    const struct {
        const char* lives;
        const char* respawn;
        bool comesBack;
    } cases[] = {{"1", "1", false}, {"0", "1", true}, {"3", "1", true}, {"0", "0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lives);
        SCOPED_TRACE(c.respawn);
        BotWorld w(RoomWithBots({{{"vidas", c.lives}, {"reaparece", c.respawn}, {"salud", "50"},
                                  {"pierde_salud", "1"}, {"reaparicion", "1"}, {"fichero_muerte", "muere"}}}));
        Element* e = SpawnStarts(w)[0];
        Element* p = w.Player(veVec3{0, 5, 300}, 0);
        // The damage comes from a shot owned by the player. The death file must name the owner as
        // its player, not the shot, with the dead bot second.
        Element* shot = w.NewElement("shot");
        shot->owner = p;
        Player_Damage(&w.api, shot, e, 100, 0, 0, kDt);
        EXPECT_EQ(e->movementState, MoveState_Dying);
        EXPECT_TRUE(Val(e->control) == &Bot_ActorDeadControl);
        ASSERT_FALSE(w.files.empty());
        EXPECT_EQ(w.files.back().file, "muere");
        EXPECT_EQ(w.files.back().player, p);
        EXPECT_EQ(w.files.back().second, e);
        // The body falls flat in about 0.8 s, then waits its 1 s.
        w.Think(e, 150);
        EXPECT_TRUE(e->used);
        w.Think(e, 100);
        // A bot that does not come back gives up its element, which shows as used being 0.
        EXPECT_EQ(e->used != 0, c.comesBack);
        if (c.comesBack) {
            EXPECT_TRUE(Val(e->control) == &Bot_Think);
            EXPECT_EQ(e->movementState, MoveState_Ground);
            EXPECT_GT(e->health, 0);
            // Back at its start, which stands at x = 0, with a blast to mark the return.
            EXPECT_FLOAT_EQ(e->position.x, 0);
            ASSERT_FALSE(w.blasts.empty());
            EXPECT_EQ(w.blasts.back().type, 1);
            EXPECT_EQ(w.blasts.back().sound, 18);
        }
    }
}

// The direction is set after the death, so the body can face it only if the dead control turns it
// while it runs. Ten frames are few enough that its up axis still points straight up.
TEST(BotActorStart, ADeadEnemyFacesItsMoveDirectionAsItFalls)
{
    BotWorld w(RoomWithBots({{{"reaparece", "1"}, {"salud", "50"}, {"pierde_salud", "1"}, {"reaparicion", "1"}}}));
    Element* e = SpawnStarts(w)[0];
    w.Player(veVec3{0, 5, 300}, 0);
    Player_Damage(&w.api, nullptr, e, 100, 0, 0, kDt);
    ASSERT_TRUE(Val(e->control) == &Bot_ActorDeadControl);
    e->botMind->moveDirection = veVec3{1, 0, 0};
    w.Think(e, 10);
    // The forward axis is the negated third column.
    EXPECT_NEAR(-e->transform.AZ, 1, 1e-4);
    EXPECT_NEAR(-e->transform.CZ, 0, 1e-4);
    EXPECT_NEAR(e->transform.BY, 1, 1e-4);
    // The position is written into the transform too, so the body is drawn where the bot is.
    EXPECT_FLOAT_EQ(e->transform.TX, e->position.x);
    // Without a move direction the body keeps the facing it had.
    e->botMind->moveDirection = veVec3{0, 0, 0};
    w.Think(e, 10);
    EXPECT_NEAR(-e->transform.AZ, 1, 1e-4);
}

// With re-arming, a deadly hit fills the bot up again inside Player_Damage itself: no frame is run
// before the checks. The same hit throws the bot upwards at the death impulse of 300 and sets off
// the explosion.
TEST(BotActorStart, ReArmingGivesBackWeaponsHealthAndArmour)
{
    BotWorld w(RoomWithBots({{{"rearmar", "1"}, {"salud", "80"}, {"armadura", "30"}, {"blaster", "1"},
                              {"mun_blaster", "25"}, {"pierde_salud", "1"}, {"explota", "1"},
                              {"impulso_muerte", "300"}}}));
    Element* e = SpawnStarts(w)[0];
    // Drains ammunition and armour first, so that 25 and 30 can come only from the refill. Without
    // armour the hit of 100 also exceeds the health of 80.
    e->itemAmount[0] = 1;
    e->itemAmount[ItemEntry_Armour] = 0;
    Player_Damage(&w.api, nullptr, e, 100, 0, 0, kDt);
    EXPECT_EQ(e->itemAmount[0], 25);
    EXPECT_EQ(e->health, 80);
    EXPECT_EQ(e->itemAmount[ItemEntry_Armour], 30);
    EXPECT_FLOAT_EQ(e->velocity.y, 300);
    ASSERT_FALSE(w.blasts.empty());
    EXPECT_EQ(w.blasts[0].type, 7);
    EXPECT_EQ(w.blasts[0].sound, 35);
}

TEST(BlockActor, NeedsItsModelAndIsAHazardOnlyToBots)
{
    datakit::LevelDesc d = datakit::Play_TestRoom();
    datakit::BotData_DeclareClasses(d);
    // The block is a separate model, 60 wide in x and 20 high, and the first entity names it by
    // number. The second entity, added below, names no model.
    datakit::LevelBrush block;
    block.min = veVec3{200, 0, -100};
    block.max = veVec3{260, 20, 100};
    block.model = 1;
    block.contents = 0x8;   // nothing that stops a move
    d.brushes.push_back(block);
    datakit::BotData_AddBlockActor(d, "valla", 1, veVec3{230, 10, 0});
    d.entities.push_back({{"classname", kBlockActorClass}, {"%Name%", "sin_modelo"}, {"origin", "0 0 0"}});
    BotWorld w(d);
    // Ties the element and the model to each other: the element keeps its model, and the model's
    // user data leads back to the element.
    w.api.LinkModel = [](void*, Element* e, veBspModel* m) {
        e->worldModel = m;
        veWorld_SetModelUserData(m, e);
    };
    veEntityGroup* set = veWorld_FindEntitySet(w.world, kBlockActorClass);
    ASSERT_NE(set, nullptr);
    std::vector<int> results;
    for (veLevelEntity* en = veEntity_NextInSet(set, nullptr); en; en = veEntity_NextInSet(set, en)) {
        Element* e = w.NewElement(kBlockActorClass);
        char name[64];
        veEntity_CopyName(en, sizeof name, name);
        results.push_back(BlockActor_Spawn(&w.api, e, veEntity_GetData(en), name));
    }
    // The entity without a model gives 0 and one error naming it; the first gives 1.
    EXPECT_EQ(results, (std::vector<int>{1, 0}));
    ASSERT_EQ(playtest::Errors().size(), 1u);
    EXPECT_EQ(playtest::Errors()[0], "[ERROR] Creando 'BlockActor'. No existe 'model' para la zorvane sin_modelo \n");
    // Missing data is refused as well, with a message of its own, so the two faults can be told
    // apart in the log.
    EXPECT_EQ(BlockActor_Spawn(&w.api, w.NewElement(kBlockActorClass), nullptr, "x"), 0);
    EXPECT_EQ(playtest::Errors().back(), "[ERROR] Creando 'BlockActor'. Datos inv\xE1lidos de la zorvane x \n");

    Element* bot = w.Bot(veVec3{100, 5, 0});
    // The first point is on the block's near face at x = 200, the second 100 units short of it.
    const veVec3 onIt{200, 5, 0}, clear{100, 5, 0};
    EXPECT_EQ(Bot_CheckDrop(&onIt, &w.api, bot), 1);
    EXPECT_EQ(Bot_CheckDrop(&clear, &w.api, bot), 0);
    // A bot walking onto it steps back to where it was.
    BotMind* m = bot->botMind;
    m->target = w.Player(veVec3{-300, 5, 0}, 0);
    // The previous position is set as well, because that is where the bot is put back to. The goal
    // at 400 lies beyond the block, so the straight way leads over it.
    bot->position = bot->previousPosition = veVec3{165, 5, 0};
    bot->movementState = MoveState_Ground;
    m->mode = BotMode_Default;
    m->goalPoint = veVec3{400, 5, 0};
    m->moveDirection = veVec3{1, 0, 0};
    bot->velocity = veVec3{900, 0, 0};
    w.time += kDt;
    Bot_FollowRoute(&w.api, bot, kDt);
    // The step towards the block is counted as a drop, and the bot is back at 165 within the same
    // call, despite its speed of 900.
    EXPECT_EQ(m->dropCount, 1);
    EXPECT_FLOAT_EQ(bot->position.x, 165);
    // For everyone else the model is what its contents make it; its touch
    // does nothing.
    Element* p = w.Player(veVec3{0, 5, 0}, 1);
    EXPECT_EQ(BlockActor_Touch(&w.api, &w.elements[1], p, 0), 2);
    EXPECT_EQ(p->health, 100);
}

// The spawn returns 1 here too: the sign of failure is the dropped slot and the missing mind, not
// the result.
TEST(BotClients, WithoutABotStartTheClientIsDropped)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* e = w.NewElement("-----");
    e->clientSlot = 3;
    EXPECT_EQ(Bot_SpawnClient(&w.api, e), 1);
    EXPECT_EQ(w.dropped, (std::vector<int>{3}));
    EXPECT_EQ(Val(e->botMind), nullptr);
}

TEST(BotClients, SpawnAtTheStartsAndShareOneRespawnTimer)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* starts[2];
    // The starts are placed by hand as plain elements, 600 units apart, so the x of each bot tells
    // which start it took.
    for (int i = 0; i < 2; ++i) {
        starts[i] = w.NewElement("BotMatchStart");
        veXform_SetIdentity(&starts[i]->transform);
        starts[i]->transform.TX = i == 0 ? -300.0f : 300.0f;
        starts[i]->transform.TY = 5;
    }
    Element* bots[2];
    for (int i = 0; i < 2; ++i) {
        bots[i] = w.NewElement("-----");
        bots[i]->clientSlot = 1 + i;
        // Marks the slot as a bot's before its client is spawned.
        w.botSlot[1 + i] = true;
        ASSERT_EQ(Bot_SpawnClient(&w.api, bots[i]), 1);
        EXPECT_NE(Val(bots[i]->botMind), nullptr);
        EXPECT_FLOAT_EQ(bots[i]->position.x, i == 0 ? -300 : 300);
        EXPECT_EQ(bots[i]->health, 100);
        EXPECT_EQ(bots[i]->actorIndex, 120);
        EXPECT_FLOAT_EQ(bots[i]->scale, 2.7f);
    }
    // Six weapon changes were recorded for the two spawns together.
    EXPECT_EQ(w.weapons.size(), 6u);
    // Both die; the second a little later, so it still falls while the
    // first lies flat.
    Player_Damage(&w.api, nullptr, bots[0], 100, 0, 0, kDt);
    ASSERT_TRUE(Val(bots[0]->control) == &Bot_DeadControl);
    // Counts the frames until the first bot leaves its dead control. The second dies at frame 100,
    // which the sum below takes as 1.0 s; it lies flat 0.79 s later, and the shared 3 s then run
    // at double speed in 1.5 s. That makes 3.29 s from the first death, and the limit of 2000
    // frames ends the loop if the bot never returns.
    int frames = 0;
    for (; frames < 2000 && bots[0]->control == Bot_DeadControl; ++frames) {
        if (frames == 100)
            Player_Damage(&w.api, nullptr, bots[1], 100, 0, 0, kDt);
        // The clock moves once a frame and then both bots run, so two flat bodies add two frame
        // times to the shared timer in one step.
        w.time += kDt;
        for (Element* b : bots)
            b->control(&w.api, b, nullptr, kDt);
    }
    // The second body is flat about 0.8 s after its death: the timer started
    // again then, and every flat body adds its frame to it, so two of them
    // run its 3 s in 1.5.
    EXPECT_NEAR(frames * kDt, 1.0 + 0.79 + 1.5, 0.05);
    EXPECT_EQ(bots[0]->health, 100);
    EXPECT_TRUE(Val(bots[0]->botMind->motion) == &Bot_ResumeWalk);
    EXPECT_TRUE(Val(bots[1]->control) == &Bot_Think);   // the shared timer had run out for it too
}

// The level's bot starts, spawned through the classes the bots register:
// each stands at its entity's origin and the bot clients take them in turn;
// a start whose class has no origin is dropped, so its bot is too.
TEST(BotClients, TheLevelsBotStartsPlaceThem)
{
    datakit::LevelDesc d = datakit::Play_TestRoom();
    datakit::Level_AddTypedef(d, kBotMatchStartClass, {{"origin", "point"}});
    // This class has no origin field, so the start made from it has no place to stand.
    datakit::Level_AddTypedef(d, kBotDeathMatchStartClass, {{"numero", "int"}});
    d.entities.push_back({{"classname", kBotMatchStartClass}, {"origin", "-300 5 100"}});
    d.entities.push_back({{"classname", kBotMatchStartClass}, {"origin", "250 5 -100"}});
    d.entities.push_back({{"classname", kBotDeathMatchStartClass}, {"numero", "4"}});
    BotWorld w(d);
    // Lets the hook, which has no captures, fill the local list; it must point there before
    // Bot_RegisterClasses runs.
    static std::vector<std::pair<std::string, SpawnFn>>* classes;
    std::vector<std::pair<std::string, SpawnFn>> registered;
    classes = &registered;
    w.api.AddClass = [](void*, const char* name, SpawnFn spawn, FreeFn) { classes->emplace_back(name, spawn); };
    Bot_RegisterClasses(&w.api);
    // Runs over the classes the bots registered themselves, so a start class left out of the
    // registration would have its entities go unspawned and the counts below would fail. A class
    // with no entities in the level is passed over.
    for (const auto& [name, spawn] : registered) {
        veEntityGroup* set = veWorld_FindEntitySet(w.world, name.c_str());
        for (veLevelEntity* entity = set ? veEntity_NextInSet(set, nullptr) : nullptr; entity;
             entity = veEntity_NextInSet(set, entity)) {
            Element* e = w.NewElement(name.c_str());
            e->entityData = veEntity_GetData(entity);
            EXPECT_EQ(spawn(&w.api, e, e->entityData, "inicio"), 1);
        }
    }
    // The spawn returned 1 for the start without an origin as well, so the count is what shows
    // that it was removed.
    EXPECT_EQ(w.Count(kBotMatchStartClass), 2);
    EXPECT_EQ(w.Count(kBotDeathMatchStartClass), 0);
    // Two starts for three bots: the third goes back to the first start.
    const veFloat expected[3][2] = {{-300, 100}, {250, -100}, {-300, 100}};
    for (int i = 0; i < 3; ++i) {
        Element* bot = w.NewElement("-----");
        bot->clientSlot = 1 + i;
        w.botSlot[1 + i] = true;
        ASSERT_EQ(Bot_SpawnClient(&w.api, bot), 1);
        ASSERT_NE(Val(bot->botMind), nullptr);
        EXPECT_FLOAT_EQ(bot->position.x, expected[i][0]);
        EXPECT_FLOAT_EQ(bot->position.z, expected[i][1]);
        EXPECT_FLOAT_EQ(bot->transform.AX, 1);
    }
    EXPECT_TRUE(w.dropped.empty());
    // With the network role at 1, the bot client is dropped although there are starts. The role is
    // a global, so it is set back to 0 straight after the call for the tests that follow.
    NetworkRole = 1;
    Element* online = w.NewElement("-----");
    online->clientSlot = 5;
    Bot_SpawnClient(&w.api, online);
    NetworkRole = 0;
    EXPECT_EQ(w.dropped, (std::vector<int>{5}));
}

// Runs the demo level from its own data: nothing here gives the enemy a target, so finding the
// player, remembering the sight and firing must all come from its thinking.
TEST(BotDemo, TheEnemyOfTheSecondRoomSeesHuntsAndShoots)
{
    BotWorld w(datakit::GameData_Orvak());
    const std::vector<Element*> bots = SpawnStarts(w);
    ASSERT_EQ(bots.size(), 1u);
    Element* enemy = bots[0];
    EXPECT_EQ(enemy->actorIndex, 120);
    // The player comes through the doorway into the second room.
    Element* p = w.Player(veVec3{310, 5, 64}, 0);
    const veVec3 start = enemy->position;
    int frames = 0;
    // Ends with the first blaster shot, or after 300 frames if none is fired, and the checks below
    // then fail instead of the loop running on.
    while (frames < 300 && w.Count("Weapon_Blaster") == 0) {
        w.Think(enemy, 1);
        ++frames;
    }
    EXPECT_EQ(Val(enemy->botMind->target), p);
    EXPECT_GT(enemy->botMind->seenTime, 0);
    EXPECT_GE(w.Count("Weapon_Blaster"), 1);
    w.Think(enemy, 200);
    // After the shot it must also keep moving: more than 20 units from where it stood.
    EXPECT_GT(veVec3_DistanceBetween(&start, &enemy->position), 20);
    EXPECT_TRUE(playtest::Errors().empty());
}

// A level author's extremes in every field of a BotActorStart: the bot
// spawns, hunts a player, is killed and lies dead or comes back, and no
// frame of it hangs or leaves a non-finite position behind.
TEST(BotActorStart, ExtremeSettingsNeitherHangNorBreakTheBot)
{
    // The int list holds both ends of the 32-bit range, and 3e38 is just below the largest finite
    // float. Each int meets each float, 5 x 7 = 35 levels, and one pair fills all the numeric
    // fields at once.
    const char* const ints[] = {"2147483647", "-2147483648", "-1", "0", "1"};
    const char* const floats[] = {"1e30", "-1e30", "3e38", "nan", "inf", "0", "1e-30"};
    int spawned = 0, thought = 0;
    for (const char* i : ints) {
        for (const char* f : floats) {
            SCOPED_TRACE(std::string(i) + " " + f);
            Fields fields;
            // Starts at 1, so the first entry of the field table is never set. Fields of other
            // types, such as names, are left out too.
            for (int n = 1; n < BotField_Count; ++n) {
                const BotEntityField& field = kBotActorStartFields[n];
                if (std::strcmp(field.type, "int") == 0)
                    fields.emplace_back(field.name, i);
                else if (std::strcmp(field.type, "veFloat") == 0)
                    fields.emplace_back(field.name, f);
            }
            BotWorld w(RoomWithBots({fields}));
            const std::vector<Element*> bots = SpawnStarts(w);
            // Some settings may leave no bot at all, which is accepted here. The two counts at the
            // end keep the test from passing when that happens to all of them.
            if (bots.empty())
                continue;
            ++spawned;
            Element* bot = bots[0];
            Element* p = w.Player(veVec3{0, 5, 150}, 0);
            thought += bot->control != nullptr;
            w.Think(bot, 60);
            // The bot may have been freed during those frames or have no control, and then there
            // is nothing to kill.
            if (bot->used && bot->control) {
                Player_Damage(&w.api, p, bot, 200, 300, 0, kDt);
                // Long enough to take in the fall and, if the settings allow one, the return.
                w.Think(bot, 400);
            }
            if (bot->used) {
                EXPECT_TRUE(std::isfinite(bot->position.x) && std::isfinite(bot->position.y) &&
                            std::isfinite(bot->position.z));
                // The motion time is checked too, since a non-finite value there would spoil the
                // poses even with a sound position.
                EXPECT_TRUE(std::isfinite(bot->motionTime));
            }
        }
    }
    EXPECT_GT(spawned, 0);
    EXPECT_GT(thought, 0);
}

} // namespace

namespace {

// Reaches the bots through the game rules table instead of calling them directly, so both entries
// must be filled in. The list is compared in order, and each class must come with a spawn function
// and without a free function.
TEST(BotRules, TheGameRulesRegisterBothClassesAndSpawnBotClients)
{
    const GameRules* rules = Rules_GameRules(nullptr);
    ASSERT_NE(rules->RegisterBotClasses, nullptr);
    ASSERT_NE(rules->BotSpawnClient, nullptr);
    BotWorld w(datakit::Play_TestRoom());
    // Static for the same reason as in the tests above: the hook cannot capture the local list.
    static std::vector<std::string>* classes;
    std::vector<std::string> names;
    classes = &names;
    w.api.AddClass = [](void*, const char* name, SpawnFn spawn, FreeFn free) {
        EXPECT_NE(spawn, nullptr);
        EXPECT_EQ(free, nullptr);
        classes->push_back(name);
    };
    // Set to a real element first, because the check at the end would otherwise pass even if the
    // registration did not reset it. A start remembered from an earlier level must not survive
    // into the next.
    Bots.lastStart = &w.elements[0];
    rules->RegisterBotClasses(&w.api);
    EXPECT_EQ(names, (std::vector<std::string>{"BotActorStart", "BlockActor", "BotMatchStart", "BotDeathMatchStart"}));
    EXPECT_EQ(Val(Bots.lastStart), nullptr);
}

} // namespace
