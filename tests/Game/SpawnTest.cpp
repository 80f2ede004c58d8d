// Player start and spawn, and the DeathMatchStart element and helpers.
#include "PlaySupport.h"
#include "Game/GameImports.h"
#include "Game/LevelIndex.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

using namespace playtest;

namespace {

// Keeps the order in which the entries were sent, so one comparison with a literal vector checks
// which entries went out, in what order, and that none was sent twice.
std::vector<int> Entries(const PlayWorld& w)
{
    std::vector<int> out;
    for (const ItemSent& s : w.items)
        out.push_back(s.entry);
    return out;
}

TEST(Spawn, ThePlayerStandsAtTheStartWithTheCharactersBoxAndControl)
{
    PlayWorld w(datakit::Play_TestRoom());
    ASSERT_NE(w.world, nullptr);
    Element* e = w.NewPlayer();
    EXPECT_FLOAT_EQ(e->position.x, 0);
    EXPECT_FLOAT_EQ(e->position.y, 50);
    EXPECT_FLOAT_EQ(e->position.z, 0);
    EXPECT_FLOAT_EQ(e->transform.TY, 50);
    EXPECT_EQ(e->flags, 0x2084);
    EXPECT_EQ(e->actorIndex, 0);
    EXPECT_EQ(e->motion, 1);
    EXPECT_EQ(e->kindBits, 3);
    EXPECT_EQ(e->controlIndex, 0);
    EXPECT_TRUE(e->control == &Player_Control);
    EXPECT_EQ(e->firstMove, 1u);
    EXPECT_EQ(e->standingNotSaved, 1u);
    // The box reaches 5 below the element's origin. This is why the player comes to rest at y = 5
    // on a floor at y = 0, as checked after Settle. Crouching is expected to lower the top from
    // 195 to 110.
    EXPECT_FLOAT_EQ(e->bounds.Min.x, -30);
    EXPECT_FLOAT_EQ(e->bounds.Min.y, -5);
    EXPECT_FLOAT_EQ(e->bounds.Max.y, 195);
    EXPECT_FLOAT_EQ(e->crouchBounds.Max.y, 110);
    EXPECT_FLOAT_EQ(e->scale, 2.7f);
    EXPECT_FLOAT_EQ(e->shotOffset.y, 130);
    EXPECT_EQ(e->health, 100);
    EXPECT_STREQ(e->playerName, "Ana");
    ASSERT_EQ(w.views.size(), 1u);
    EXPECT_EQ(w.views[0].second, e);
    // Lives, dead, game over, team, first player, then the four weapons.
    EXPECT_EQ(Entries(w), (std::vector<int>{32, 34, 35, 37, 33, 0, 1, 2, 3}));
    // These indices follow the send order checked just above: 0 is entry 32 (lives), 4 is entry 33
    // (first player), and the weapon slots start at 5. A change to that order moves the meaning of
    // each index here.
    EXPECT_EQ(w.items[0].value, 3);
    EXPECT_EQ(w.items[4].value, 1) << "the first player after a level load";
    EXPECT_EQ(w.items[5].value, static_cast<int>(Weapons[0].ammoWithWeapon)) << "the blaster's ammunition";
    // The flag differs between a weapon the player starts with (slot 0) and one he lacks (slot 1);
    // both are sent.
    EXPECT_EQ(w.items[5].flag, 1);
    EXPECT_EQ(w.items[6].flag, 0);

    // It falls and rests 5 above the floor.
    w.Settle(e);
    // The tolerance allows for the small gap a fall can leave above the floor. The first-move
    // mark, 1 right after the spawn, must be gone once he has landed.
    EXPECT_NEAR(e->position.y, 5, 0.2f);
    EXPECT_EQ(e->movementState, MoveState_Ground);
    EXPECT_EQ(e->firstMove, 0u);
}

TEST(Spawn, CharactersGiveTheirActorIndices)
{
    // Characters 0 and 1 share actor 0. From 2 to 15 the expected index is the character plus 248:
    // 2 gives 250 and 15 gives 263. Offline, 16 is past that range and falls back to actor 0
    // instead of failing.
    struct Case {
        int character, actor;
    } cases[] = {{0, 0}, {1, 0}, {2, 250}, {15, 263}, {16, 0}};
    for (const Case& c : cases) {
        PlayWorld w(datakit::Play_TestRoom());
        Element* e = w.NewPlayer(0, c.character);
        EXPECT_EQ(e->actorIndex, c.actor) << c.character;
        EXPECT_EQ(e->baseActorIndex, c.actor) << c.character;
    }
}

// The same character 16 that falls back to actor 0 offline makes the spawn return 0 online. The
// refusal has to come before the control is bound and before an item is sent, so a refused client
// leaves no half-made player behind.
TEST(Spawn, AnOnlineCharacterAbove15IsRefusedAndLeavesTheElement)
{
    PlayWorld w(datakit::Play_TestRoom());
    Game_Imports.shell.online = 1;
    Element* e = w.NewElement("player");
    e->clientSlot = 0;
    EXPECT_EQ(Player_Spawn(&w.api, e, 16, 1, "Ana", 0), 0);
    EXPECT_TRUE(e->control == nullptr);
    EXPECT_TRUE(w.items.empty());
}

TEST(Spawn, ALevelWithoutAStartIsACriticalError)
{
    // Message 1A belongs to role 0 with no bots wanted. Either a server role or a wanted bot gives
    // 1B, the same split that decides whether starts cycle.
    struct Case {
        int role, bots;
        const char* error;
    } cases[] = {
        {0, 0, "[ERROR 1A] No existe la zorvane 'DeathMatchStart' en este nivel.\n"},
        {0, 1, "[ERROR 1B] No existe la zorvane 'DeathMatchStart' en este nivel.\n"},
        {1, 0, "[ERROR 1B] No existe la zorvane 'DeathMatchStart' en este nivel.\n"},
    };
    for (const Case& c : cases) {
        PlayWorld w(datakit::Play_NoStart());
        NetworkRole = c.role;
        Game_Imports.shell.botsWanted = c.bots;
        Element* e = w.NewElement("player");
        e->clientSlot = 0;
        EXPECT_EQ(Player_Spawn(&w.api, e, 1, 1, "Ana", 0), 0);
        // One message is expected on every pass, which holds only if the error list starts empty
        // with each new PlayWorld. The assert also guards the access to the first message below.
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0], c.error);
    }
}

// Each call to Player_FindStart can move on to another start, so the sequence of calls is what is
// tested. Online or with bots the fourth call wraps from 200 back to -200; in plain single player
// the first start is given each time.
TEST(Spawn, StartsCycleOnlineAndWithBotsButNotInSinglePlayer)
{
    struct Case {
        const char* what;
        int role, bots;
        veFloat xs[4];
    } cases[] = {
        {"single player", 0, 0, {-200, -200, -200, -200}},
        {"bots wanted", 0, 2, {-200, 0, 200, -200}},
        {"online server", 1, 0, {-200, 0, 200, -200}},
    };
    for (const Case& c : cases) {
        // The cycle has to begin again with each world. After the four calls of the bots case the
        // next start would be x = 0, yet the online case expects -200 first.
        PlayWorld w(datakit::Play_ThreeStarts());
        NetworkRole = c.role;
        Game_Imports.shell.botsWanted = c.bots;
        for (veFloat x : c.xs) {
            const Element* start = Player_FindStart(&w.api);
            ASSERT_NE(start, nullptr) << c.what;
            EXPECT_FLOAT_EQ(start->position.x, x) << c.what;
        }
    }
}

// The top three bits hold the team less one: team 8 gives 7 << 13. For the numbered reasons, bits
// 7 to 9 equal the reason plus one: reason 2 gives 3 << 7, which is 0x80 | 0x100. A new-level
// spawn has just 0x200 there, and 0x0C00 is set in every case.
TEST(Spawn, PlayerNumbersSetTheStatusBitsAndANewLevelSpawnGetsOnlyTheHighBit)
{
    struct Case {
        int reason;
        int team;
        uint16_t bits;
    } cases[] = {
        {0, 1, 0x0C00 | 0x80},
        {2, 2, (1 << 13) | 0x0C00 | 0x80 | 0x100},
        {6, 8, (7 << 13) | 0x0C00 | 0x80 | 0x100 | 0x200},
        {kSpawnReasonNewLevel, 1, 0x0C00 | 0x200},
    };
    for (const Case& c : cases) {
        PlayWorld w(datakit::Play_TestRoom());
        Element* e = w.NewElement("player");
        e->clientSlot = 0;
        ASSERT_EQ(Player_Spawn(&w.api, e, 1, c.team, "Ana", c.reason), 1);
        EXPECT_EQ(e->statusBits, c.bits) << c.reason;
        // The cast keeps the low eight bits of the sum, which is how the expected number is formed
        // for the new-level reason as well as for the small ones.
        EXPECT_EQ(PlayerSpawn.lastPlayerNumber, static_cast<uint8_t>(c.reason + 1));
    }
}

// The first player asks for character 3 but is recorded with 0, while the second keeps the 4 he
// asked for. The spawn order therefore matters: swapping the two calls would swap the results.
TEST(Spawn, OnlyTheFirstPlayerAfterALevelLoadIsMarkedAndKeepsCharacterZero)
{
    PlayWorld w(datakit::Play_TestRoom());
    Game_Imports.shell.online = 1;
    NetworkRole = 1;
    Element* first = w.NewPlayer(0, 3);
    Element* second = w.NewPlayer(1, 4);
    EXPECT_EQ(first->itemAmount[33], 1);
    EXPECT_EQ(second->itemAmount[33], 0);
    EXPECT_EQ(first->onlineCharacter, 0);
    EXPECT_EQ(second->onlineCharacter, 4);
}

TEST(Spawn, NineOnlineSpawnsAllSucceed)
{
    // The player number never blocks a later spawn: the eight slots already
    // bound the game, and a new level re-validates every player.
    PlayWorld w(datakit::Play_TestRoom());
    Game_Imports.shell.online = 1;
    NetworkRole = 1;
    // The loop index serves as both the client slot and the spawn reason, so reasons 0 to 7 are
    // all covered.
    for (int i = 0; i < 8; ++i) {
        Element* e = w.NewElement("player");
        e->clientSlot = i;
        EXPECT_EQ(Player_Spawn(&w.api, e, 1, 1, "Ana", i), 1) << i;
    }
    // The ninth spawn takes the last element of the pool and client slot 0 again, while the
    // element first spawned for that slot is still in place.
    Element* again = &w.elements[w.kElements - 1];
    again->clientSlot = 0;
    EXPECT_EQ(Player_Spawn(&w.api, again, 1, 1, "Ana", kSpawnReasonNewLevel), 1);
}

TEST(Spawn, ABlasterSettingOffStillSendsTheEmptySlot)
{
    PlayWorld w(datakit::Play_TestRoom());
    // The settings must be changed after the world is built and before NewPlayer, because the
    // spawn copies them into the player's items.
    PlayerSpawn.start.startWeapon[0] = 0;
    PlayerSpawn.start.startWeapon[2] = 1;
    Element* e = w.NewPlayer();
    EXPECT_EQ(e->hasItem[0], 0);
    EXPECT_EQ(e->hasItem[2], 1);
    EXPECT_EQ(e->itemAmount[2], 10);
    // Five entries (32, 34, 35, 37, 33) go out before the weapons, so index 5 is weapon slot 0. It
    // is sent with zero value and flag, not left out, so the weapon entries keep their places.
    const ItemSent& slot0 = w.items[5];
    EXPECT_EQ(slot0.entry, 0);
    EXPECT_EQ(slot0.value, 0);
    EXPECT_EQ(slot0.flag, 0);
}

// A point of all zeros counts as not set, so the player stays at the level's own start, x = 0. A
// team therefore cannot use the exact origin as a start point.
TEST(Spawn, ATeamStartPointMovesThePlayerUnlessItIsZero)
{
    struct Case {
        veVec3 point;
        veFloat x;
    } cases[] = {{{120, 60, 40}, 120}, {{0, 0, 0}, 0}};
    for (const Case& c : cases) {
        PlayWorld w(datakit::Play_TestRoom());
        Game_Imports.shell.online = 1;
        NetworkRole = 1;
        PlayerSpawn.teams[2].points[0] = c.point;
        Element* e = w.NewElement("player");
        e->clientSlot = 0;
        ASSERT_EQ(Player_Spawn(&w.api, e, 1, 2, "Ana", 0), 1);
        EXPECT_FLOAT_EQ(e->position.x, c.x);
        // The chosen point is stored under the spawn reason plus one, not under the team: reason 0
        // is index 1 here, and the joining test below reads index 2 for reason 1.
        EXPECT_EQ(PlayerSpawn.teamStartChoice[1], 0);
    }
}

// Players who join one after the other each take a point no other player
// stands on, whatever the draws; of any team, since levels give teams the
// same points. With every point taken a joiner still gets one, and a player
// who left frees his.
TEST(Spawn, AJoiningPlayerTakesATeamPointNoOtherPlayerStandsOn)
{
    // The points lie 200 apart, so an x position gives back its index as x / 200 + 1: -200 is 0, 0
    // is 1 and 200 is 2. The last check of the test relies on this spacing.
    const veVec3 points[3] = {{-200, 5, 0}, {0, 5, 0}, {200, 5, 0}};
    // The choice involves random draws, so one lucky seed would prove little. Each seed is fixed
    // before the spawns and named in the trace, which lets a failing draw be repeated.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        PlayWorld w(datakit::Play_TestRoom());
        Game_Imports.shell.online = 1;
        NetworkRole = 1;
        for (int team : {2, 3}) {
            PlayerSpawn.teams[team].value = 1;
            for (int p = 0; p < 3; ++p)
                PlayerSpawn.teams[team].points[p] = points[p];
        }
        Element* players[4] = {};
        // The third player is on team 3, whose points are the same as team 2's, so he must avoid
        // points held by the other team. The fourth joins when all three are taken.
        const int teams[4] = {2, 2, 3, 2};
        for (int slot = 0; slot < 4; ++slot) {
            players[slot] = w.NewElement("player");
            players[slot]->clientSlot = slot;
            ASSERT_EQ(Player_Spawn(&w.api, players[slot], 1, teams[slot], "Ana", slot), 1);
        }
        // A set drops duplicates, so it equals the three points only if the first three players
        // stand on three different ones, whichever took which.
        std::set<veFloat> first;
        for (int slot = 0; slot < 3; ++slot)
            first.insert(players[slot]->position.x);
        EXPECT_EQ(first, (std::set<veFloat>{-200, 0, 200}));
        EXPECT_EQ(first.count(players[3]->position.x), 1u) << "every point taken: any of them";

        const veFloat freed = players[1]->position.x;
        // The fourth player shares a point with one of the first three, possibly the very one
        // being freed, so he must leave too. Players 0 and 2 then hold two points, and only one is
        // left for the next joiner.
        players[1]->used = 0;
        players[3]->used = 0;
        Element* next = w.NewElement("player");
        next->clientSlot = 1;
        ASSERT_EQ(Player_Spawn(&w.api, next, 1, 2, "Ana", 1), 1);
        EXPECT_FLOAT_EQ(next->position.x, freed);
        EXPECT_EQ(PlayerSpawn.teamStartChoice[2], static_cast<int>(freed / 200 + 1));
    }
}

TEST(Spawn, CarriedLivesAndScoreSurviveALevelChangeOnce)
{
    PlayWorld w(datakit::Play_TestRoom());
    std::vector<std::string> sets;
    // The lambda below captures nothing, so it reaches the local vector through this static
    // pointer. It is set again on every run because the vector lives only as long as the test.
    static std::vector<std::string>* seen;
    seen = &sets;
    Game_Imports.player.SetVariable = [](const char* name, int, const char* value) {
        seen->push_back(std::string(name) + "=" + value);
    };
    PlayerSpawn.carry.lives = 7;
    PlayerSpawn.carry.levelChange = 1;
    PlayerSpawn.carry.carriedScore = 1;
    std::strcpy(PlayerSpawn.carry.score, "1234");
    Element* e = w.NewPlayer();
    EXPECT_EQ(e->itemAmount[32], 7);
    // Exactly one variable is set during the spawn. An extra or repeated call would make the
    // vector differ.
    EXPECT_EQ(sets, (std::vector<std::string>{"PUNTUACION=1234"}));
    EXPECT_EQ(PlayerSpawn.carry.levelChange, 0);
    EXPECT_EQ(PlayerSpawn.carry.carriedScore, 0);
    // The first spawn used up the carried state and cleared its flags, so a second player gets the
    // default 3 lives, not the carried 7.
    Element* next = w.NewPlayer(1);
    EXPECT_EQ(next->itemAmount[32], 3);
}

TEST(DeathMatchStart, TheElementTakesTheOriginAndMissingDataIsCritical)
{
    PlayWorld w(datakit::Play_TestRoom());
    const Element* start = Player_FindStart(&w.api);
    ASSERT_NE(start, nullptr);
    EXPECT_FLOAT_EQ(start->previousPosition.y, 50);
    EXPECT_FLOAT_EQ(start->transform.AX, 1);
    EXPECT_TRUE(start->touch == nullptr);

    // With no entity data the spawn reports the name passed as its last argument. That this is the
    // only error also shows that the level's own start loaded without one.
    Element* bare = w.NewElement(kDeathMatchStartClass);
    DeathMatchStart_Spawn(&w.api, bare, nullptr, "inicio");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "[ERROR 02] Datos perdidos de la zorvane 'inicio' \n");
}

TEST(DeathMatchStart, AFirstFieldThatIsNoPointIsMissingData)
{
    // Twelve bytes of whole numbers where the origin belongs: enough room
    // for a point, but not one.
    datakit::LevelDesc d;
    datakit::Level_AddRoom(d, veVec3{-512, 0, -512}, veVec3{512, 384, 512}, 16);
    d.entities.push_back({{"classname", "worldspawn"}});
    // Three ints take the same twelve bytes as a point, so a check on size alone would accept
    // them. The field's type has to be looked at as well.
    datakit::Level_AddTypedef(d, kDeathMatchStartClass, {{"origin", "int"}, {"y", "int"}, {"z", "int"}});
    d.entities.push_back({{"classname", kDeathMatchStartClass}, {"origin", "7"}, {"y", "50"}, {"z", "9"}});
    PlayWorld w(d);
    ASSERT_NE(w.world, nullptr);
    // The error comes from building the world, as no spawn is called here. The list must therefore
    // be cleared before the level loads, not after.
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "[ERROR 02] Datos perdidos de la zorvane 'start' \n");
}

// The third column is the unit vector from the aim point back to the muzzle: aiming at (10, 0, 0)
// from the origin gives (-1, 0, 0). When the two points coincide or the aim is not a number, there
// is no direction to use; the call still returns 1 and the column is (0, -1, 0).
TEST(DeathMatchStart, AimMatrixLooksFromTheMuzzleAtTheAimPoint)
{
    struct Case {
        veVec3 aim, muzzle, third;
    } cases[] = {
        {{5, 5, 5}, {5, 5, 5}, {0, -1, 0}},
        {{0, 0, -10}, {0, 0, 0}, {0, 0, 1}},
        {{10, 0, 0}, {0, 0, 0}, {-1, 0, 0}},
        {{NAN, 0, 0}, {0, 0, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        veXform x;
        ASSERT_EQ(Weapon_AimMatrix(&c.aim, &x, &c.muzzle), 1);
        EXPECT_NEAR(x.AZ, c.third.x, 1e-6);
        EXPECT_NEAR(x.BZ, c.third.y, 1e-6);
        EXPECT_NEAR(x.CZ, c.third.z, 1e-6);
        EXPECT_FLOAT_EQ(x.TX, c.muzzle.x);
        // The first column is horizontal and square to the direction.
        EXPECT_NEAR(x.BX, 0, 1e-6);
        EXPECT_NEAR(x.AX * x.AZ + x.BX * x.BZ + x.CX * x.CZ, 0, 1e-6);
        // A rotation, not a mirror: its angles must rebuild it on a client.
        const veFloat det = x.AX * (x.BY * x.CZ - x.BZ * x.CY) - x.AY * (x.BX * x.CZ - x.BZ * x.CX) +
                            x.AZ * (x.BX * x.CY - x.BY * x.CX);
        // Checked for the level directions only, where the second column must also point straight
        // up, so BY is close to 1.
        if (c.third.y == 0) {
            EXPECT_NEAR(det, 1, 1e-5);
            EXPECT_GT(x.BY, 0.99f);
        }
    }
}

TEST(DeathMatchStart, MotionTimeAdvancesWithinItsExtents)
{
    struct Case {
        veFloat time, amount;
        int wrap;
        veFloat expected;
        int reached;
    } cases[] = {
        {2.9f, 0.2f, 1, 1.1f, 1}, {2.9f, 0.2f, 0, 3.0f, 1}, {2.0f, 0.5f, 1, 2.5f, 0},
        {1.1f, -0.2f, 1, 2.9f, 1}, {1.1f, -0.2f, 0, 1.0f, 1}, {2.0f, 0.0f, 1, 2.0f, 0},
    };
    for (const Case& c : cases) {
        PlayWorld w(datakit::Play_TestRoom());
        w.api.GetMotionTimes = [](void*, Element*, int, veFloat* s, veFloat* e) {
            *s = 1;
            *e = 3;
        };
        Element* e = w.NewElement("player");
        e->motionTime = c.time;
        EXPECT_EQ(Element_AdvanceMotion(&w.api, e, 1, c.amount, c.wrap), c.reached) << c.time << " " << c.amount;
        EXPECT_NEAR(e->motionTime, c.expected, 1e-5) << c.time << " " << c.amount;
    }
}

TEST(DeathMatchStart, RotationFollowsTheMoveAndKeepsThePosition)
{
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = w.NewPlayer();
    w.moves[0].yaw = std::acos(-1.0f) / 2;
    // A marker value that differs from the player's own x of 0, so a rotation that rebuilt the
    // whole transform and lost the translation would show.
    e->transform.TX = 7;
    Element_SetRotation(&w.api, e);
    // Yaw a quarter turn: the view's forward (negated third column) is -x.
    EXPECT_NEAR(-e->transform.AZ, -1, 1e-6);
    EXPECT_NEAR(-e->transform.CZ, 0, 1e-6);
    EXPECT_FLOAT_EQ(e->transform.TX, 7);
}

TEST(DeathMatchStart, WeaponSlotsAreSentOnlyWithinTheTable)
{
    PlayWorld w(datakit::Play_TestRoom());
    Element* e = w.NewPlayer();
    // The spawn has already sent the weapon slots, so the list is emptied to count only the calls
    // below.
    w.items.clear();
    EXPECT_EQ(Player_SendItem(0, e, &w.api), 1);
    // The table has slots 0 to 3. The first index past it and a negative one both return 0, and
    // the single item counted below shows that nothing was sent for them.
    EXPECT_EQ(Player_SendItem(4, e, &w.api), 0);
    EXPECT_EQ(Player_SendItem(-1, e, &w.api), 0);
    ASSERT_EQ(w.items.size(), 1u);
    EXPECT_EQ(w.items[0].value, static_cast<int>(Weapons[0].ammoWithWeapon));
    EXPECT_EQ(Player_KeyDown(0), 0);
    EXPECT_EQ(Player_KeyDown(666), 0);
}

TEST(Spawn, TheStartEntityGivesTheLevelsPlayerSettings)
{
    // Lives outside the range are replaced, not clamped: both 0 and 41 give the default 3, and -1
    // gives 3 with the unlimited mark set. Jump and speed are cut to their upper limits: 9000
    // becomes 5000 and 20000 becomes 10000. Health 300 becomes 100.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> values;
        int lives, unlimited, jump, health;
        veFloat speed;
        int blaster, weapon2, jumpMotion;
    } cases[] = {
        {"settings in range",
         {{"vidas", "5"}, {"salto", "800"}, {"salud", "80"}, {"velocidad", "450"}, {"blaster", "0"}, {"arma2", "1"},
          {"saltar", "Saltar"}},
         5, 0, 800, 80, 450, 0, 1, 1},
        {"lives 0 and values past their ranges",
         {{"vidas", "0"}, {"salto", "9000"}, {"salud", "300"}, {"velocidad", "20000"}, {"blaster", "1"}}, 3, 0, 5000,
         100, 10000, 1, 0, 0},
        {"lives 41", {{"vidas", "41"}, {"salto", "600"}, {"salud", "100"}, {"velocidad", "700"}, {"blaster", "1"}}, 3, 0,
         600, 100, 700, 1, 0, 0},
        {"unlimited lives", {{"vidas", "-1"}, {"salto", "600"}, {"salud", "100"}, {"velocidad", "700"}, {"blaster", "1"}},
         3, 1, 600, 100, 700, 1, 0, 0},
    };
    for (const Case& c : cases) {
        PlayWorld w(datakit::Play_StartSettingsRoom(c.values));
        ASSERT_NE(w.world, nullptr) << c.what;
        CfgEntity entity;
        ASSERT_EQ(Cfg_Open(&entity, w.world, Cfg_Next(w.world, kDeathMatchStartClass, nullptr)), 1) << c.what;
        ASSERT_EQ(Player_ReadStartSettings(&entity), 1);
        const PlayerStartSettings& s = PlayerSpawn.start;
        EXPECT_EQ(s.lives, c.lives) << c.what;
        EXPECT_EQ(s.unlimitedLives, c.unlimited) << c.what;
        EXPECT_EQ(s.jumpImpulse, c.jump) << c.what;
        EXPECT_EQ(s.startHealth, c.health) << c.what;
        EXPECT_FLOAT_EQ(PlayerMovement.normalPlayerSpeed, c.speed) << c.what;
        EXPECT_EQ(s.startWeapon[0], c.blaster) << c.what;
        EXPECT_EQ(s.startWeapon[2], c.weapon2) << c.what;
        EXPECT_EQ(s.motionDefined[0], c.jumpMotion) << c.what;
        // The level's set-up numbers the jump motion for the clients.
        static std::map<int, std::string> motions;
        // The map is static so that the captureless lambda can reach it, and so it outlives a
        // pass. Without the clear, the jump motion from the first case would still be there in the
        // later ones.
        motions.clear();
        ServerApi index{};
        index.SetMotionName = [](void*, int16_t n, const char* name) { motions[n] = name; };
        // This has to follow Player_ReadStartSettings, since motion 11 is named only when the
        // start gave a jump motion. The api is zeroed apart from SetMotionName, so that is the one
        // callback available to the call.
        Game_SetWorld(&index, "", nullptr);
        EXPECT_EQ(motions.count(11) ? motions[11] : "", c.jumpMotion ? "Saltar" : "") << c.what;
        // Motion 1 is numbered whatever the start says. If it were missing, at() would throw and
        // fail the test, not insert an empty name.
        EXPECT_EQ(motions.at(1), "Run") << c.what;
        // Spawned last, so that the settings just read are seen to reach the player himself.
        Element* e = w.NewPlayer();
        EXPECT_EQ(e->health, c.health) << c.what;
        EXPECT_EQ(e->jumpImpulse, c.jump) << c.what;
        EXPECT_EQ(e->itemAmount[32], c.lives) << c.what;
    }
}

TEST(Spawn, TheStartsMoveSettingsAllowKeyCAndALevelStartsWithThePlayerStanding)
{
    // Each move setting has its own place: mover fills index 0 and mover2 index 1. The second case
    // shows that one can be on without the other.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> values;
        int allowed0, allowed1, footsteps;
    } cases[] = {
        {"both move settings and footsteps", {{"mover", "1"}, {"mover2", "1"}, {"pasos", "1"}}, 1, 1, 1},
        {"only the second", {{"mover", "0"}, {"mover2", "1"}, {"pasos", "0"}}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        PlayWorld w(datakit::Play_StartSettingsRoom(c.values));
        ASSERT_NE(w.world, nullptr) << c.what;
        // The last level's player left crouched with the key just pressed.
        PlayerMovement.crouched = PlayerMovement.crouchRequest = PlayerMovement.standUpRequest = 1;
        // These leftovers are set after the world is loaded, so the zeros checked below can only
        // come from Player_ReadStartSettings itself. Setting them before the load would not show
        // which step clears them.
        GameVars.KeyCMoveRequest = 1;
        CfgEntity entity;
        ASSERT_EQ(Cfg_Open(&entity, w.world, Cfg_Next(w.world, kDeathMatchStartClass, nullptr)), 1) << c.what;
        ASSERT_EQ(Player_ReadStartSettings(&entity), 1);
        EXPECT_EQ(GameVars.KeyCAllowed[0], c.allowed0) << c.what;
        EXPECT_EQ(GameVars.KeyCAllowed[1], c.allowed1) << c.what;
        EXPECT_EQ(PlayerSpawn.start.footsteps, c.footsteps) << c.what;
        EXPECT_EQ(PlayerMovement.crouched, 0) << c.what;
        EXPECT_EQ(PlayerMovement.crouchRequest, 0) << c.what;
        EXPECT_EQ(PlayerMovement.standUpRequest, 0) << c.what;
        EXPECT_EQ(GameVars.KeyCMoveRequest, 0) << c.what;
    }
}

} // namespace
