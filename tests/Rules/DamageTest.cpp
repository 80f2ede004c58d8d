// Damage, healing, death and respawn on the test room.
#include "RulesSupport.h"

#include "Base/Text.h"
#include "Game/GameImports.h"
#include "Game/SystemText.h"
#include "ShellApi/HudTables.h"
#include "datakit/Collection.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

using namespace rulestest;

namespace {

// Loops that advance the clock by this step turn frames into time: the 3 s respawn delay below
// takes about 300 of them.
constexpr veFloat kDt = 0.01f;

// One hit on a player: armour before, damage dealt, then the health lost and the armour left, both
// as whole numbers.
struct DamageCase {
    int armour;
    int damage;
    int healthLoss;
    int armourAfter;
};

TEST(Damage, ArmourAndClampTable)
{
    // Armour takes off 0.7 x damage x armour / 100: 30 armour against 20 damage gives 4.2. If
    // armour is left after the hit, the rest is halved and its fraction dropped, 7.9 to 7. The
    // armour itself loses the full damage, down to 0, and the health lost is capped at 100. With
    // 80 armour the 200 damage would be cut to 88, but that hit goes through unreduced.
    const DamageCase cases[] = {
        {100, 50, 7, 50},   // 50 - 35 = 15, armour left: half of it
        {0, 50, 50, 0},
        {80, 200, 100, 0},  // armour-piercing
        {0, 150, 100, 0},
        {0, 0, 0, 0},
        {0, -5, 0, 0},
        {30, 20, 7, 10},    // 20 - 4.2 = 15.8, armour left: half, 7
        {20, 40, 34, 0},    // armour worn out: the full 34.4
    };
    for (const DamageCase& c : cases) {
        RulesWorld w(datakit::Play_TestRoom());
        Element* p = w.NewPlayer();
        p->health = 200;   // above any loss, so that nobody dies here
        p->itemAmount[ItemEntry_Armour] = c.armour;
        // The first of five pain sounds, which depends on the character's voice entry; the hit may
        // play any of the five, hence the range check below.
        const int pain = Player_CharacterRow(p->actorIndex)->voice ? 58 : 63;
        // Drops whatever the spawn played, so the count of one belongs to the hit.
        w.sounds.clear();
        EXPECT_EQ(Player_Damage(&w.api, nullptr, p, c.damage, 0, 0, kDt), 1);
        SCOPED_TRACE(c.damage);
        EXPECT_EQ(200 - p->health, c.healthLoss);
        EXPECT_EQ(p->itemAmount[ItemEntry_Armour], c.armourAfter);
        // This holds for the damages of 0 and -5 too: they cost nothing, yet still start the hit
        // motion and play one sound.
        EXPECT_EQ(p->motion, PlayerMotion_Hit);
        ASSERT_EQ(w.sounds.size(), 1u);
        EXPECT_GE(w.sounds[0], pain);
        EXPECT_LE(w.sounds[0], pain + 4);
        // A hit without a source element reports "0".
        EXPECT_EQ(w.vars["PROYECTIL_IMPACTA_JUGBOT"], "0");
    }
}

TEST(Damage, SkippedVictimsAndGodMode)
{
    RulesWorld w(datakit::Play_TestRoom());
    Element* p = w.NewPlayer();
    Element* bot = w.Target({0, 0, 0}, 121);
    Element* botShot = w.Target({0, 0, 0}, 3);
    // The shot counts as a bot's through its owner, so the owner must be set before the hit.
    botShot->owner = w.Target({0, 0, 0}, 120);
    EXPECT_EQ(Player_Damage(&w.api, botShot, bot, 50, 0, 0, kDt), 1);
    EXPECT_EQ(bot->health, 100);   // bots never hurt bots
    w.god = 1;
    // God mode is told apart by the result 0; the hits skipped for a bot and for a dying player
    // return 1 although their health is just as untouched.
    EXPECT_EQ(Player_Damage(&w.api, nullptr, p, 50, 0, 0, kDt), 0);
    EXPECT_EQ(p->health, 100);
    // God mode goes off again, so that the dying state alone explains the next skipped hit.
    w.god = 0;
    p->movementState = MoveState_Dying;
    EXPECT_EQ(Player_Damage(&w.api, nullptr, p, 50, 0, 0, kDt), 1);
    EXPECT_EQ(p->health, 100);
    w.api.side = ApiSide_Client;
    // Back on the ground, the player could be hurt again; the client side of the api is now what
    // prevents it.
    p->movementState = MoveState_Ground;
    Player_Damage(&w.api, nullptr, p, 50, 0, 0, kDt);
    EXPECT_EQ(p->health, 100);
}

// Only a victim with a client slot has a client to send its health to: a
// blast that hurts a target without one sends nothing (the server would
// print "[SRV] Error 'Cliente' -1 no activo" on the console for each hit).
TEST(Damage, VictimWithoutClientSlotSendsNoHealth)
{
    RulesWorld w(datakit::Play_TestRoom());
    Element* target = w.Target({0, 0, 0}, 121);
    target->clientSlot = -1;
    target->nonPlayerDamage = 1;
    Element* player = w.NewPlayer();
    ASSERT_GE(player->clientSlot, 0);
    // Clears the health messages of the player's spawn before counting.
    w.health.clear();
    EXPECT_EQ(Player_Damage(&w.api, nullptr, target, 10, 0, 0, kDt), 1);
    EXPECT_LT(target->health, 100);
    EXPECT_TRUE(w.health.empty());
    // With 5 health left the next hit is deadly, so the death path is checked for stray messages
    // as well.
    target->health = 5;
    Player_Damage(&w.api, nullptr, target, 50, 0, 0, kDt);
    EXPECT_TRUE(w.health.empty());
    // The counter-check: the same call on a player with a slot sends exactly one message,
    // addressed to that slot.
    Player_Damage(&w.api, nullptr, player, 10, 0, 0, kDt);
    ASSERT_EQ(w.health.size(), 1u);
    EXPECT_EQ(w.health[0].first, player->clientSlot);
}

TEST(Damage, HitVariableNamesTheWeapon)
{
    RulesWorld w(datakit::Play_TestRoom());
    Element* p = w.NewPlayer();
    Element* shot = w.Target({0, 0, 100});
    // The weapon is recognised by the shot's control function. A code other than 0 takes its
    // place, so a rocket with code 7 gives "7E" and not "3", and a shot without a control gives
    // "0".
    const struct {
        ControlProc control;
        uint8_t code;
        const char* value;
    } cases[] = {{Weapon_BlasterControl, 0, "1"}, {Weapon_GrenadeControl, 0, "2"}, {Weapon_RocketControl, 0, "3"},
                 {Weapon_ShredderControl, 0, "4"}, {Weapon_RocketControl, 7, "7E"}, {nullptr, 0, "0"}};
    for (const auto& c : cases) {
        shot->control = c.control;
        // Refilled for each case; a damage of 1 keeps the player far from dying.
        p->health = 100;
        Player_Damage(&w.api, shot, p, 1, 0, c.code, kDt);
        EXPECT_EQ(w.vars["PROYECTIL_IMPACTA_JUGBOT"], c.value);
    }
}

TEST(Damage, KnockbackAndFilesDeferredInsideACommand)
{
    RulesWorld w(datakit::Play_TestRoom());
    std::strcpy(GameConfig.damageFile, "dano.ini");
    Element* p = w.NewPlayer();
    p->position = {0, 0, 0};
    p->velocity = {0, 0, 0};
    Element* blast = w.Target({0, 30, -100}, 3);
    Player_Damage(&w.api, blast, p, 10, 450, 0, kDt);
    // The push points from the blast to the victim, from z = -100 to 0, and has the full 450 in
    // that direction. The blast sits 30 above the player's position, yet no vertical speed may
    // appear.
    EXPECT_NEAR(p->velocity.z, 450, 0.01);
    EXPECT_NEAR(p->velocity.y, 0, 0.01);
    ASSERT_EQ(w.files.size(), 1u);
    EXPECT_EQ(w.files[0].row, 0);
    // While a command file is running, the damage file must not start inside it: it is put on its
    // timer row instead of row 0, with the same file and player.
    w.running = 1;
    Player_Damage(&w.api, blast, p, 10, 0, 0, kDt);
    ASSERT_EQ(w.files.size(), 2u);
    EXPECT_EQ(w.files[1].row, kDamageTimerRow);
    EXPECT_EQ(w.files[1].file, "dano.ini");
    EXPECT_EQ(w.files[1].player, p);
}

TEST(Damage, BotFilesWaitForTheRunningFile)
{
    RulesWorld w(datakit::Play_TestRoom());
    Element* bot = w.Target({0, 0, 0}, 122);
    bot->nonPlayerDamage = 1;
    std::strcpy(bot->botDamageFile, "bot.ini");
    // A bot's file is held back in another way than a player's: it goes into a queue and not onto
    // a timer row, so nothing shows in the list yet.
    w.running = 1;
    Player_Damage(&w.api, nullptr, bot, 10, 0, 0, kDt);
    EXPECT_TRUE(w.files.empty());
    // Emptying the queue while a file still runs must neither start the waiting file nor lose it;
    // the same call after the run has ended finds it again.
    Rules_RunQueuedFiles(&w.api);
    EXPECT_TRUE(w.files.empty());
    w.running = 0;
    Rules_RunQueuedFiles(&w.api);
    ASSERT_EQ(w.files.size(), 1u);
    EXPECT_EQ(w.files[0].file, "bot.ini");
    EXPECT_EQ(w.files[0].second, bot);
}

TEST(Heal, Cases)
{
    RulesWorld w(datakit::Play_TestRoom());
    Element* p = w.NewPlayer();
    p->health = 98;
    // 98 + 5 stops at 100. With 0.1 as the last argument no text appears, while the heal with 0
    // further down writes one.
    Player_Heal(&w.api, p, 5, 0.1f);
    EXPECT_EQ(p->health, 100);
    EXPECT_TRUE(w.texts.empty());
    Player_Heal(&w.api, p, 10, 0.0f);
    EXPECT_TRUE(w.texts.empty());   // already full: nothing at all
    p->health = 50;
    w.sounds.clear();
    Player_Heal(&w.api, p, 10, 0.0f);
    EXPECT_EQ(p->health, 60);
    ASSERT_EQ(w.texts.size(), 1u);
    EXPECT_EQ(w.texts[0], "Consigues 10 puntos de salud");
    EXPECT_EQ(w.sounds, std::vector<int>{Player_CharacterRow(p->actorIndex)->voice ? 10 : 31});
    // Adding this amount to 60 in an int would overflow, so the limit has to be applied without
    // forming that sum.
    Player_Heal(&w.api, p, INT32_MAX, 0.1f);
    EXPECT_EQ(p->health, 100);
    // A negative amount must not work as damage.
    Player_Heal(&w.api, p, -5, 0.1f);
    EXPECT_EQ(p->health, 100);
}

TEST(Death, LivesDeathFileAndRespawnOnJump)
{
    RulesWorld w(datakit::Play_TestRoom());
    std::strcpy(GameConfig.deathFile, "muerte.ini");
    std::strcpy(GameConfig.respawnFile, "reaparece.ini");
    Element* p = w.NewPlayer();
    w.Settle(p);
    const veVec3 start = p->position;
    // Moved 200 away from the start, so that an x of 0 after the respawn proves the player was put
    // back.
    p->position.x += 200;
    Element* killer = w.Target({0, 0, -300}, 3);
    // The killer belongs to the victim, which makes this a suicide and selects the text checked
    // below.
    killer->owner = p;
    Player_Damage(&w.api, killer, p, 200, 0, 0, kDt);
    EXPECT_EQ(p->itemAmount[ItemEntry_Lives], 2);
    EXPECT_EQ(p->itemAmount[ItemEntry_Dead], 1);
    EXPECT_EQ(p->movementState, MoveState_Dying);
    EXPECT_EQ(Val(p->control), Player_DeadControl);
    EXPECT_EQ(p->health, 100);   // the start health for the next life
    ASSERT_FALSE(w.files.empty());
    EXPECT_EQ(w.files[0].file, "muerte.ini");
    EXPECT_EQ(w.texts.back(), "Te has matado a ti mismo");

    // Two seconds of dead frames without a button, long enough to show that time alone does not
    // bring the player back.
    for (int i = 0; i < 200; ++i) {
        w.time += kDt;
        p->control(&w.api, p, nullptr, kDt);
    }
    EXPECT_EQ(Val(p->control), Player_DeadControl);   // delay 0: waits for the jump button
    w.moves[0].buttons = MoveButton_Jump;
    // The button is down now, and a single frame must be enough for the respawn.
    w.time += kDt;
    p->control(&w.api, p, nullptr, kDt);
    EXPECT_EQ(Val(p->control), Player_Control);
    EXPECT_EQ(p->movementState, MoveState_Ground);
    EXPECT_EQ(p->itemAmount[ItemEntry_Dead], 0);
    EXPECT_NEAR(p->position.x, 0, 0.01);
    (void)start;
    ASSERT_FALSE(w.blasts.empty());
    // The respawn leaves its own effect and sound at the end of the blast list, and its file goes
    // last in the list of files.
    EXPECT_EQ(w.blasts.back().type, 1);
    EXPECT_EQ(w.blasts.back().sound, 18);
    EXPECT_EQ(w.files.back().file, "reaparece.ini");
}

TEST(Death, RespawnDelayRespawnsByItself)
{
    RulesWorld w(datakit::Play_TestRoom());
    // No button is pressed in this test, so the delay is the only way back to life.
    PlayerSpawn.start.respawnDelay = 3;
    Element* p = w.NewPlayer();
    Player_Damage(&w.api, nullptr, p, 200, 0, 0, kDt);
    int frames = 0;
    // The limit of 1000 frames ends the loop if the player stays dead, and the check after it then
    // fails instead of the test hanging.
    while (p->control == Player_DeadControl && frames < 1000) {
        w.time += kDt;
        p->control(&w.api, p, nullptr, kDt);
        ++frames;
    }
    EXPECT_EQ(Val(p->control), Player_Control);
    // Five frames of tolerance for the summed time steps.
    EXPECT_NEAR(frames * kDt, 3.0, 0.05);
}

TEST(Death, LastLifeIsTheFinalDeath)
{
    RulesWorld w(datakit::Play_TestRoom());
    std::strcpy(GameConfig.deathFile, "muerte.ini");
    std::strcpy(GameConfig.finalDeathFile, "fin_partida.ini");
    // The final death saves the game's record.
    std::filesystem::create_directory("records");
    // Removes a record left from an earlier run, so that the file read below must come from this
    // death.
    std::filesystem::remove("records/orvak_record.dat");
    veStr_Copy(Game_Imports.shell.gameName, sizeof Game_Imports.shell.gameName, "orvak");
    char record[16] = "004321";
    // The link points at an array on this function's stack and therefore has to be taken out again
    // before the test ends.
    Game_Imports.saveGame.record = {record, sizeof record};
    Element* p = w.NewPlayer();
    p->itemAmount[ItemEntry_Lives] = 1;
    // With a file running, the final death file is put off to the death timer row, just as the
    // damage file is put on its own.
    w.running = 1;
    Player_Damage(&w.api, nullptr, p, 200, 0, 0, kDt);
    Game_Imports.saveGame = SaveGameLinks{};
    Game_Imports.shell.gameName[0] = '\0';
    EXPECT_EQ(p->itemAmount[ItemEntry_Lives], 0);
    EXPECT_EQ(p->itemAmount[ItemEntry_GameOver], 1);
    // An ordinary death refills the health for the next life; after the last one it stays at 0.
    EXPECT_EQ(p->health, 0);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(Datakit_ReadFile("records/orvak_record.dat", saved));
    // Seven bytes: the six digits and the closing zero, not the 16 of the whole buffer. The file
    // name comes from the game name set above.
    EXPECT_EQ(std::string(saved.begin(), saved.end()), std::string("004321", 7));
    std::filesystem::remove("records/orvak_record.dat");
    ASSERT_FALSE(w.files.empty());
    EXPECT_EQ(w.files.back().file, "fin_partida.ini");
    EXPECT_EQ(w.files.back().row, kDeathTimerRow);
    // Jump is held for three seconds, which would revive a player with lives left, and the dead
    // control must stay.
    w.moves[0].buttons = MoveButton_Jump;
    for (int i = 0; i < 300; ++i) {
        w.time += kDt;
        p->control(&w.api, p, nullptr, kDt);
    }
    EXPECT_EQ(Val(p->control), Player_DeadControl);
}

TEST(Death, OnlineTheLastLifePutsThePlayersOwnRowOutForGood)
{
    RulesWorld w(datakit::Play_TestRoom());
    Game_Imports.shell.online = 1;
    NetworkRole = 1;
    // System text and score rows are globals that outlive a test, so they are cleared here and
    // again at the end.
    SysText = SysTextGlobals{};
    for (ScoreRow& row : ScoreRows)
        row = ScoreRow{};
    Element* other = w.NewPlayer(1);
    // Score rows are indexed by player number, one more than the slot: slot 2 uses row 3, while
    // its bit in finalDeaths is counted from 0 and is bit 2.
    Element* p = w.NewPlayer(2);   // player 3
    ScoreRows[2].playing = ScoreRows[3].playing = 1;
    p->itemAmount[ItemEntry_Lives] = 1;
    Player_Damage(&w.api, nullptr, p, 200, 0, 0, kDt);
    // The message is searched for in the whole list, since other texts may come after it.
    EXPECT_NE(std::find(w.texts.begin(), w.texts.end(), "\x02\x09 Fin de partida para Ana"), w.texts.end());
    EXPECT_EQ(ScoreRows[3].outForGood, 1);
    EXPECT_EQ(ScoreRows[3].playing, 0);
    // The game control's pass sends "[SISTEMA]JUGADOR_MUERTO_DEFINITIVO:3:".
    EXPECT_EQ(SysText.finalDeaths, 1u << 2);
    // Only its own row, though the other player has the same name.
    EXPECT_EQ(ScoreRows[2].outForGood, 0);
    EXPECT_EQ(ScoreRows[2].playing, 1);
    EXPECT_EQ(other->itemAmount[ItemEntry_GameOver], 0);
    SysText = SysTextGlobals{};
    for (ScoreRow& row : ScoreRows)
        row = ScoreRow{};
}

TEST(Death, OnlyTheLocalPlayersDeathStandsItUp)
{
    // Offline the player is the local one; online it is local only when it is the host's. The
    // third case, a remote player dying on the server, must leave the crouch alone.
    const struct {
        int online;
        int host;
        int crouchedAfter;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {1, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "online " << c.online << " host " << c.host);
        RulesWorld w(datakit::Play_TestRoom());
        Game_Imports.shell.online = c.online;
        NetworkRole = c.online;
        Element* p = w.NewPlayer(1);
        p->itemAmount[ItemEntry_HostPlayer] = c.host;
        p->itemAmount[ItemEntry_Lives] = 3;
        // Crouch and speed are one shared state for the machine, not fields of the player element,
        // so another player's death could change them by mistake.
        PlayerMovement.crouched = 1;
        PlayerMovement.playerSpeed = PlayerMovement.normalPlayerSpeed * 0.5f;
        Player_Damage(&w.api, nullptr, p, 200, 0, 0, kDt);
        ASSERT_EQ(p->movementState, MoveState_Dying);
        EXPECT_EQ(PlayerMovement.crouched, c.crouchedAfter);
        EXPECT_FLOAT_EQ(PlayerMovement.playerSpeed,
                        c.crouchedAfter ? PlayerMovement.normalPlayerSpeed * 0.5f : PlayerMovement.normalPlayerSpeed);
    }
}

TEST(Death, UncountedLivesAlwaysRespawn)
{
    RulesWorld w(datakit::Play_TestRoom());
    Element* p = w.NewPlayer();
    // Lives of -1 are not counted: the death must leave the value as it is, neither lowering it to
    // -2 nor taking it for a game over.
    p->itemAmount[ItemEntry_Lives] = -1;
    Player_Damage(&w.api, nullptr, p, 200, 0, 0, kDt);
    EXPECT_EQ(p->itemAmount[ItemEntry_Lives], -1);
    w.moves[0].buttons = MoveButton_Jump;
    // The clock is not advanced in this loop; the jump button is answered without it. The limit
    // keeps a player who stays dead from hanging the test.
    for (int i = 0; i < 100 && p->control != Player_Control; ++i)
        p->control(&w.api, p, nullptr, kDt);
    EXPECT_EQ(Val(p->control), Player_Control);
}

// The dead view tilts down from the pitch the player looked with, at 2
// radians a second, to straight down; a pitch that is no number starts
// from level.
TEST(Death, TheDeadViewTiltsDownFromWhereThePlayerLooked)
{
    const struct {
        veFloat pitch;
        // One frame tilts by 2 x 0.01 = 0.02, so 1 becomes 0.98 and -1 becomes -1.02, while NaN
        // counts as 0 and gives -0.02.
        veFloat afterOneFrame;
    } cases[] = {{1.0f, 1.0f - 2 * kDt}, {-1.0f, -1.0f - 2 * kDt}, {0.0f, -2 * kDt}, {NAN, -2 * kDt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitch);
        RulesWorld w(datakit::Play_TestRoom());
        Element* p = w.NewPlayer();
        w.moves[0].pitch = c.pitch;
        Player_Damage(&w.api, nullptr, p, 200, 0, 0, kDt);
        ASSERT_EQ(Val(p->control), Player_DeadControl);
        w.time += kDt;
        p->control(&w.api, p, nullptr, kDt);
        // A pitch that is still NaN fails this comparison, so the check also shows that the bad
        // value is gone.
        EXPECT_NEAR(w.moves[0].pitch, c.afterOneFrame, 1e-4);
    }
}

// Kills an online player and respawns it on the jump button.
void KillAndRespawn(RulesWorld& w, Element* p, int slot)
{
    Player_Damage(&w.api, nullptr, p, 200, 0, 0, kDt);
    w.moves[slot].buttons = MoveButton_Jump;
    for (int i = 0; i < 300 && p->control != Player_Control; ++i) {
        w.time += kDt;
        p->control(&w.api, p, nullptr, kDt);
    }
    // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
    ASSERT_EQ(Val(p->control), Player_Control);
    // Lets go of the button, so that the next round starts with the player dead and no jump held.
    w.moves[slot].buttons = 0;
}

TEST(Death, OnlineRespawnTakesAStartOfTheTeam)
{
    // No two points share both x and z, so the position after a respawn tells which one was taken.
    const veVec3 points[3] = {{100, 20, 0}, {-100, 20, 0}, {0, 20, 150}};
    // The last slot is player 8, whose player-number bits read 0.
    for (int slot : {0, 7}) {
        SCOPED_TRACE(slot);
        RulesWorld w(datakit::Play_TestRoom());
        Game_Imports.shell.online = 1;
        NetworkRole = 1;
        for (int i = 0; i < 3; ++i)
            PlayerSpawn.teams[1].points[i] = points[i];
        // Switches on the random choice among the team's points; the next test leaves it unset and
        // gets point 0.
        PlayerSpawn.teams[1].value = 1;
        Element* p = w.NewPlayer(slot);
        // Uncounted lives, or the twelve deaths would end in a game over.
        p->itemAmount[ItemEntry_Lives] = -1;
        int previous = PlayerSpawn.teamStartChoice[slot + 1];
        // A free choice among three points would get through twelve rounds without a repeat only
        // about once in a hundred, so the rule against repeats is really tested.
        for (int round = 0; round < 12; ++round) {
            KillAndRespawn(w, p, slot);
            const int choice = PlayerSpawn.teamStartChoice[slot + 1];
            ASSERT_GE(choice, 0);
            ASSERT_LE(choice, 2);
            EXPECT_NE(choice, previous);   // never the same point twice in a row
            EXPECT_FLOAT_EQ(p->position.x, points[choice].x);
            EXPECT_FLOAT_EQ(p->position.z, points[choice].z);
            // The transform has to move together with the position.
            EXPECT_FLOAT_EQ(p->transform.TX, points[choice].x);
            previous = choice;
        }
    }
}

TEST(Death, OnlineRespawnWithoutTheRandomSwitchTakesTheStartPosition)
{
    struct Case {
        veVec3 start;
        veFloat x;   // where the player comes back
    } cases[] = {{{100, 20, 0}, 100}, {{0, 0, 0}, 0}};   // zero: the DeathMatchStart
    for (const Case& c : cases) {
        RulesWorld w(datakit::Play_TestRoom());
        Game_Imports.shell.online = 1;
        NetworkRole = 1;
        PlayerSpawn.teams[1].points[0] = c.start;
        // A second point at a different x would show up as -100 if the choice were random after
        // all.
        PlayerSpawn.teams[1].points[1] = {-100, 20, 0};
        Element* p = w.NewPlayer();
        // 55 is neither of the expected results, so both cases prove that the player was moved.
        p->position.x = 55;
        KillAndRespawn(w, p, 0);
        EXPECT_FLOAT_EQ(p->position.x, c.x);
        EXPECT_EQ(PlayerSpawn.teamStartChoice[1], 0);
    }
}

TEST(RadiusDamage, OwnPushImmunityAndBots)
{
    RulesWorld w(datakit::Play_TestRoom());
    Element* shooter = w.Target({0, 0, 0});
    Element* other = w.Target({100, 0, 0});
    Element* immune = w.Target({0, 0, 100});
    Element* far = w.Target({1000, 0, 0});
    // At about 153 from the rocket this target is well inside the radius of 320, so its full
    // health is due to the immunity and not to distance; the far one stands about 1000 away.
    immune->weaponImmunity = 3;
    Element* rocket = w.Target({0, 30, -50}, 3);
    rocket->kindBits = 0;
    rocket->owner = shooter;
    EXPECT_EQ(Player_RadiusDamage(&w.api, rocket, 17, 450, 320, kDt), 1);
    // The owner is not spared by its own blast: 100 - 17 = 83, the same loss as the other
    // target's.
    EXPECT_EQ(shooter->health, 83);
    EXPECT_EQ(other->health, 83);   // no fall-off with distance
    EXPECT_EQ(immune->health, 100);
    EXPECT_EQ(far->health, 100);
    // The shooter's own blast pushes it 2.65 times as hard as the given 450, which makes 1192.5.
    EXPECT_NEAR(veVec3_Length(&shooter->velocity), 450 * 2.65, 0.1);

    rocket->owner = w.Target({0, 0, -50}, 120);
    EXPECT_EQ(Player_RadiusDamage(&w.api, rocket, 17, 450, 320, kDt), 1);
    EXPECT_EQ(other->health, 83);   // a bot's blast hurts nobody by radius

    // The blast goes back to the shooter, since one owned by a bot hurts nobody and could not show
    // god mode. The result is then 0, as for a direct hit on a player in god mode.
    rocket->owner = shooter;
    w.god = 1;
    shooter->actorIndex = 0;
    EXPECT_EQ(Player_RadiusDamage(&w.api, rocket, 17, 450, 320, kDt), 0);
}

} // namespace
