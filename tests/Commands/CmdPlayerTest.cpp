// The player commands on players of the rules' test room: armour, weapons,
// ammunition, lives, health, teleports, the point ahead, the character,
// jump, speed, the movement lock, firing, checkpoints and flying.
#include "CmdWorldSupport.h"
#include "Commands/CmdPlayer.h"
#include "Game/GameImports.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/Server.h"
#include "Game/Spawn.h"
#include "Rules/Damage.h"

#include <cstring>

namespace {
using cmdworld::CmdWorld;
using rulestest::Val;

// Fixture of the player tests: a test makes its player with Player, runs a line through Exec and
// compares the element's fields with what the world recorded as sent to the slot.
class PlayerCmd : public CmdWorld {
protected:
    Element* Player()
    {
        // The lists are emptied after the player is made, so whatever making it recorded cannot be
        // taken for a command's doing. The blasts and the played sounds are not emptied here.
        Element* p = world->NewPlayer();
        world->items.clear();
        world->weapons.clear();
        world->texts.clear();
        return p;
    }
    // The last value sent of an item entry to a slot; -1 when none was.
    int Sent(int slot, int entry, int* flag = nullptr)
    {
        // The loop does not stop at a match, so a later send overwrites an earlier one. Without a
        // match the flag is left as the caller set it, which is why callers give it a start value.
        int value = -1;
        for (const playtest::ItemSent& s : world->items)
            if (s.slot == slot && s.entry == entry) {
                value = s.value;
                if (flag)
                    *flag = s.flag;
            }
        return value;
    }
};

datakit::LevelDesc RoomWithPositions()
{
    datakit::LevelDesc d = datakit::Play_TestRoom();
    datakit::Level_AddTypedef(d, kPositionClass, {{"origin", "point"}, {"numero", "int"}});
    // Number 7 lies exactly on the origin, and the teleport test expects it to move nobody. The
    // order of the two number 3 entities matters as well: the first one is the expected target.
    d.entities.push_back({{"classname", kPositionClass}, {"origin", "0 0 0"}, {"numero", "7"}});
    d.entities.push_back({{"classname", kPositionClass}, {"origin", "100 20 -50"}, {"numero", "3"}});
    d.entities.push_back({{"classname", kPositionClass}, {"origin", "-300 20 40"}, {"numero", "3"}});
    return d;
}

TEST_F(PlayerCmd, ArmourStaysWithinItsBoundsAndIsAlwaysOwned)
{
    Element* p = Player();
    // The amount is held between 0 and 100: 20 - 30 gives 0 and 20 + 500 gives 100. In the last
    // case 20 + 2147483647 does not fit a 32-bit int, so a sum that wrapped to a negative number
    // would end at 0 instead of 100.
    struct Case {
        int before;
        const char* line;
        int after;
    } cases[] = {
        {20, "INC_ARMADURA_JUGADOR -30", 0},
        {20, "INC_ARMADURA_JUGADOR 500", 100},
        {20, "inc_armadura_jugador 15", 35},
        {20, "INC_ARMADURA_JUGADOR 2147483647", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        p->itemAmount[ItemEntry_Armour] = c.before;
        // Ownership is cleared before each line, so the 1 expected afterwards must come from the
        // command, even where the armour ends at 0.
        p->hasItem[ItemEntry_Armour] = 0;
        world->items.clear();
        Exec(c.line, p);
        EXPECT_EQ(p->itemAmount[ItemEntry_Armour], c.after);
        EXPECT_EQ(p->hasItem[ItemEntry_Armour], 1);
        int flag = 0;
        EXPECT_EQ(Sent(0, ItemEntry_Armour, &flag), c.after);
        EXPECT_EQ(flag, 1);
    }
}

TEST_F(PlayerCmd, AmmunitionHasItsCapPerWeaponAndNeedsTheWeapon)
{
    Element* p = Player();
    // The number in the command is one more than the slot: ARMA_4 is slot 3. The caps differ by
    // weapon, so 10 + 500 ends at 200 in slot 3 but at 100 in slot 1, while 10 - 50 ends at 0.
    struct Case {
        const char* line;
        int slot;
        bool has;
        int before;
        int after;
    } cases[] = {
        {"INC_ARMA_4_JUGADOR 500", 3, true, 10, 200},
        {"INC_ARMA_2_JUGADOR 500", 1, true, 10, 100},
        {"INC_ARMA_3_JUGADOR 5", 2, true, 10, 15},
        {"INC_ARMA_1_JUGADOR -50", 0, true, 10, 0},
        {"INC_ARMA_3_JUGADOR 5", 2, false, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        p->hasItem[c.slot] = c.has ? 1 : 0;
        p->itemAmount[c.slot] = c.before;
        world->items.clear();
        Exec(c.line, p);
        EXPECT_EQ(p->itemAmount[c.slot], c.after);
        // Without the weapon nothing may be sent at all, which Sent reports as -1. An unchanged
        // amount sent again would fail here.
        EXPECT_EQ(Sent(0, c.slot), c.has ? c.after : -1);
    }
}

TEST_F(PlayerCmd, AGivenWeaponComesWithItsAmmunitionOnce)
{
    Element* p = Player();
    // The fraction is cut, not rounded: 12.9 gives 12 rounds, where rounding would give 13.
    Weapons[2].ammoWithWeapon = 12.9f;
    Exec("DAR_ARMA_3_JUGADOR", p);
    EXPECT_EQ(p->hasItem[2], 1);
    EXPECT_EQ(p->weaponSlot, 2);
    EXPECT_EQ(p->itemAmount[2], 12);
    EXPECT_EQ(Sent(0, 2), 12);
    ASSERT_EQ(world->weapons.size(), 1u);
    // The pair holds the player's slot and then the weapon's slot, so this is player 0 being
    // switched to slot 2.
    EXPECT_EQ(world->weapons[0], (std::pair<int, int>{0, 2}));
    EXPECT_EQ(Var("TIENE_ARMA_3_JUGADOR"), "1");
    EXPECT_EQ(Var("NIVEL_ARMA_3_JUGADOR"), "12");

    // Having it, the player keeps its ammunition and the variables stay.
    p->itemAmount[2] = 40;
    Var_Set("NIVEL_ARMA_3_JUGADOR", 0, "40");
    world->items.clear();
    // The weapon is already owned, so neither the amount nor the variable may fall back from 40 to
    // 12, and no item entry is sent.
    Exec("DAR_ARMA_3_JUGADOR", p);
    EXPECT_EQ(p->itemAmount[2], 40);
    EXPECT_TRUE(world->items.empty());
    EXPECT_EQ(Var("NIVEL_ARMA_3_JUGADOR"), "40");
}

TEST_F(PlayerCmd, TakingTheSelectedWeaponSelectsAnotherFirst)
{
    Element* p = Player();
    // Slots 1 and 2 both hold a weapon with ammunition, so that there is another one to select
    // when slot 1 is taken away.
    for (int slot : {1, 2}) {
        p->hasItem[slot] = 1;
        p->itemAmount[slot] = 20;
    }
    p->weaponSlot = 1;
    // The variable starts at 1, so the 0 read after the command shows that it was written.
    Var_Set("TIENE_ARMA_2_JUGADOR", 0, "1");
    Exec("QUITAR_ARMA_2_JUGADOR", p);
    EXPECT_EQ(p->hasItem[1], 0);
    EXPECT_EQ(p->itemAmount[1], 0);
    EXPECT_EQ(Sent(0, 1), 0);
    ASSERT_FALSE(world->weapons.empty());
    // Only the last selection is compared. It must name slot 2, the weapon that remains.
    EXPECT_EQ(world->weapons.back(), (std::pair<int, int>{0, 2}));
    EXPECT_EQ(Var("TIENE_ARMA_2_JUGADOR"), "0");
    EXPECT_EQ(Var("NIVEL_ARMA_2_JUGADOR"), "0");

    // A weapon the player does not have is left alone.
    world->items.clear();
    world->weapons.clear();
    Exec("QUITAR_ARMA_4_JUGADOR", p);
    EXPECT_TRUE(world->items.empty());
    EXPECT_TRUE(world->weapons.empty());
    EXPECT_EQ(Var("TIENE_ARMA_4_JUGADOR"), "0");
}

TEST_F(PlayerCmd, ALifeMoreStopsAtForty)
{
    Element* p = Player();
    p->itemAmount[ItemEntry_Lives] = 3;
    // One life is added, sent to the player and announced by sound 26, played 130 units above the
    // player's position.
    Exec("dvid", p);
    EXPECT_EQ(p->itemAmount[ItemEntry_Lives], 4);
    EXPECT_EQ(Sent(0, ItemEntry_Lives), 4);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].sound, 26);
    EXPECT_FLOAT_EQ(played[0].at.y, p->position.y + 130);

    // At 40 the command does nothing at all: no life, no sound and no send, not even of the
    // unchanged amount.
    p->itemAmount[ItemEntry_Lives] = 40;
    played.clear();
    world->items.clear();
    Exec("dvid", p);
    EXPECT_EQ(p->itemAmount[ItemEntry_Lives], 40);
    EXPECT_TRUE(played.empty());
    EXPECT_TRUE(world->items.empty());
}

TEST_F(PlayerCmd, DamageAndHealingAreHeldToAHundred)
{
    // The amount itself is held to 0 to 100 before it is applied: 150 points of damage take 200
    // health to 100, not to 50, and -20 takes nothing instead of healing. Healing also stops at
    // 100 health, so 50 with 500 ends at 100, and -5 leaves 50.
    struct Case {
        const char* line;
        int health;
        int armour;
        int healthAfter;
        int armourAfter;
    } cases[] = {
        {"qsal 30", 100, 0, 70, 0},
        {"qsal 150", 200, 0, 100, 0},
        {"qsal -20", 100, 0, 100, 0},
        {"qvid", 200, 50, 100, 0},      // full damage pierces the armour
        {"dsal 30", 50, 0, 80, 0},
        {"dsal 500", 50, 0, 100, 0},
        {"dsal -5", 50, 0, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case gets a fresh room and player, so nothing of one hit carries over into the
        // next. Player also empties the texts, so the check after the loop sees only those of the
        // last case, the heal of -5 counted as 0.
        Load(datakit::Play_TestRoom());
        Element* p = Player();
        p->health = c.health;
        p->itemAmount[ItemEntry_Armour] = c.armour;
        Exec(c.line, p);
        EXPECT_EQ(p->health, c.healthAfter);
        EXPECT_EQ(p->itemAmount[ItemEntry_Armour], c.armourAfter);
    }
    // A heal of nothing still tells the player, as a heal does.
    EXPECT_EQ(world->texts, (std::vector<std::string>{"Consigues 0 puntos de salud"}));
}

TEST_F(PlayerCmd, ATeleportGoesToTheFirstPositionOfItsNumber)
{
    Load(RoomWithPositions());
    Element* p = Player();
    const veVec3 from = p->position;
    // None of these moves the player: 7 lies on the origin, 9 has no entity, and 0 and 256 are
    // refused too. The missing blasts show that no teleport was even started.
    for (const char* nothing : {"TELETRANSPORTE 7", "TELETRANSPORTE 9", "TELETRANSPORTE 0", "TELETRANSPORTE 256"}) {
        Exec(nothing, p);
        EXPECT_FLOAT_EQ(p->position.x, from.x) << nothing;
    }
    EXPECT_TRUE(world->blasts.empty());

    Exec("TELETRANSPORTE 3", p);
    ASSERT_EQ(world->blasts.size(), 1u);
    EXPECT_EQ(world->blasts[0].type, 1);
    EXPECT_EQ(world->blasts[0].sound, 27);
    // The blast belongs to the place the player leaves, so its point is compared with the position
    // stored before the command.
    EXPECT_FLOAT_EQ(world->blasts[0].at.x, from.x);
    EXPECT_FLOAT_EQ(world->blasts[0].at.y, from.y);
    // Every copy of the player's place must hold the new point. It is (100, 20, -50), the first
    // entity with number 3, and not the later one at x -300.
    for (const veVec3& v : {p->position, p->previousPosition, p->lastPosition,
                            veVec3{p->transform.TX, p->transform.TY, p->transform.TZ}}) {
        EXPECT_FLOAT_EQ(v.x, 100);
        EXPECT_FLOAT_EQ(v.y, 20);
        EXPECT_FLOAT_EQ(v.z, -50);
    }
    // Without a world the search gives the zero vector. That is also the place of number 7, which
    // fits its moving nobody above.
    const veVec3 none = Cmd_FindPositionEntity(nullptr, 3);
    EXPECT_EQ(none.x + none.y + none.z, 0);
}

TEST_F(PlayerCmd, ThePointAheadFollowsTheFacing)
{
    Element* p = Player();
    p->position = veVec3{10, 20, 30};
    veXform_SetIdentity(&p->transform);
    // With the identity transform the player looks along -z: z is 30 - 100 = -70 and x stays 10.
    // The height is raised by 5, from 20 to 25.
    Exec("ACTUALIZA_POS_FRENTE_JUGADOR 100", p);
    EXPECT_EQ(Var("POSICION_X_FRENTE_JUGADOR"), "10");
    EXPECT_EQ(Var("POSICION_Y_FRENTE_JUGADOR"), "25");
    EXPECT_EQ(Var("POSICION_Z_FRENTE_JUGADOR"), "-70");
    // Turned a quarter: looking along -x.
    p->transform.AX = 0;
    p->transform.AZ = 1;
    p->transform.CX = -1;
    p->transform.CZ = 0;
    // The facing is the negative of the transform's third column, now (1, 0, 0): x is 10 - 50 =
    // -40 and z stays 30.
    Exec("ACTUALIZA_POS_FRENTE_JUGADOR 50", p);
    EXPECT_EQ(Var("POSICION_X_FRENTE_JUGADOR"), "-40");
    EXPECT_EQ(Var("POSICION_Z_FRENTE_JUGADOR"), "30");
}

TEST_F(PlayerCmd, ACharacterChangeTakesTheRowsSizesAndTheLocalCamera)
{
    Element* p = Player();
    PlayerCharacter& row = *Player_CharacterRow(250);
    // The scale and the two boxes are given values of their own, so that the checks below can tell
    // that the command copied them from this row.
    row.modelScale = 1.5f;
    row.standing = veExtBox{{-20, 0, -20}, {20, 150, 20}};
    row.crouched = veExtBox{{-25, 0, -25}, {25, 80, 25}};
    // The eye height and the flag after it start at values the change must overwrite: 160 becomes
    // 0 and 0 becomes 1.
    SysLines.eyeHeight = 160;
    p->standingNotSaved = 0;

    Exec("pers 2", p);
    EXPECT_EQ(p->actorIndex, 250);
    EXPECT_EQ(p->baseActorIndex, 250);
    EXPECT_FLOAT_EQ(p->scale, 1.5f);
    EXPECT_FLOAT_EQ(p->bounds.Max.y, 150);
    EXPECT_FLOAT_EQ(p->crouchBounds.Max.y, 80);
    EXPECT_EQ(p->standingNotSaved, 1u);
    EXPECT_EQ(SysLines.localActor, 250);
    EXPECT_EQ(SysLines.eyeHeight, 0);
    EXPECT_EQ(Game_Imports.shell.characterNumber, 2);

    // The eye height is set again to show that a refused line changes nothing else either.
    // Character 2 is the one already in use, 16 and 0 name none, and the last line lacks its
    // number.
    SysLines.eyeHeight = 160;
    for (const char* nothing : {"pers 2", "pers 16", "pers 0", "pers"}) {
        Exec(nothing, p);
        EXPECT_EQ(p->actorIndex, 250) << nothing;
    }
    EXPECT_EQ(SysLines.eyeHeight, 160);
    // Character 1 has actor index 0. The others tested here have 248 plus their number: 2 is 250,
    // 4 is 252 and 6 is 254.
    Exec("pers 1", p);
    EXPECT_EQ(p->actorIndex, 0);
    EXPECT_EQ(Game_Imports.shell.characterNumber, 1);
}

TEST_F(PlayerCmd, OnlineACharacterInUseIsRefusedAndARemotePlayerIsToldItsOwn)
{
    Element* host = Player();
    Element* guest = world->NewPlayer(1, 3);
    world->texts.clear();
    GoOnline({guest});
    // Entry 3 is the guest's own character, actor 251. Entry 5 marks a character as taken by
    // somebody else.
    CharactersInUse[3] = 1;
    CharactersInUse[5] = 1;

    Exec("pers 5", guest);
    EXPECT_EQ(guest->actorIndex, 251);
    EXPECT_EQ(world->texts, (std::vector<std::string>{"[ERROR] El personaje 5 lo esta usando otro jugador"}));

    world->texts.clear();
    // A change that succeeds frees the old entry and takes the new one. The client is told the
    // actor index 252, not the character number 4, and the server's own camera actor stays 0.
    Exec("pers 4", guest);
    EXPECT_EQ(guest->actorIndex, 252);
    EXPECT_EQ(CharactersInUse[3], 0);
    EXPECT_EQ(CharactersInUse[4], 1);
    EXPECT_EQ(world->texts, (std::vector<std::string>{"[SISTEMA]ORDEN_CLIENTE:ORDEN_PEMAXY#252#"}));
    EXPECT_EQ(SysLines.localActor, 0);

    // The server's own player changes its own camera instead.
    CmdDispatch.recipients[0] = host;
    world->texts.clear();
    Exec("pers 6", host);
    EXPECT_EQ(host->actorIndex, 254);
    EXPECT_EQ(SysLines.localActor, 254);
    EXPECT_TRUE(world->texts.empty());
    // The table is global and would otherwise keep its marks for the tests that follow.
    for (int32_t& used : CharactersInUse)
        used = 0;
}

TEST_F(PlayerCmd, JumpSpeedAndTheMovementLockKeepTheirRanges)
{
    Element* p = Player();
    // Durations become absolute end times counted from this clock: 10 + 2.5 gives 12.5 and 10 + 5
    // gives 15.
    world->time = 10;
    const int impulse = p->jumpImpulse;
    // An impulse out of range is refused whole and not cut to the nearest limit. A line without
    // its duration is refused as well.
    for (const char* nothing : {"SALTO 6000 2", "SALTO -1 2", "SALTO 800"}) {
        Exec(nothing, p);
        EXPECT_EQ(p->jumpImpulse, impulse) << nothing;
    }
    Exec("SALTO 800 2.5", p);
    EXPECT_EQ(p->jumpImpulse, 800);
    EXPECT_FLOAT_EQ(p->jumpOverrideEnd, 12.5f);
    // Commas separate the values as blanks do. A duration of 0 stores 0 as the end, not the
    // current time 10.
    Exec("SALTO,900,0", p);
    EXPECT_EQ(p->jumpImpulse, 900);
    EXPECT_EQ(p->jumpOverrideEnd, 0);

    const veFloat speed = PlayerMovement.playerSpeed;
    for (const char* nothing : {"velocidad 30000 1", "velocidad 300"}) {
        Exec(nothing, p);
        EXPECT_EQ(PlayerMovement.playerSpeed, speed) << nothing;
    }
    Exec("velocidad 300 5", p);
    EXPECT_EQ(PlayerMovement.playerSpeed, 300);
    EXPECT_FLOAT_EQ(PlayerCtl.speedRestoreTime, 15);
    // The 0 must also replace the restore time of 15 left by the line before, or the new speed
    // would still carry the old end.
    Exec("velocidad 400 0", p);
    EXPECT_EQ(PlayerMovement.playerSpeed, 400);
    EXPECT_EQ(PlayerCtl.speedRestoreTime, 0);

    // A duration of 601 is refused and the player stays free to move.
    Exec("mov0 601", p);
    EXPECT_EQ(PlayerCtl.movementLocked, 0);
    Exec("mov0 5", p);
    EXPECT_EQ(PlayerCtl.movementLocked, 1);
    EXPECT_FLOAT_EQ(PlayerCtl.movementLockUntil, 15);
    Exec("mov1", p);
    EXPECT_EQ(PlayerCtl.movementLocked, 0);
    EXPECT_EQ(PlayerCtl.movementLockUntil, 0);
    // Here too 0 gives a lock without an end time: locked is 1 while the time stays 0.
    Exec("mov0 0", p);
    EXPECT_EQ(PlayerCtl.movementLocked, 1);
    EXPECT_EQ(PlayerCtl.movementLockUntil, 0);
    EXPECT_TRUE(world->texts.empty());
}

TEST_F(PlayerCmd, OnlineSpeedAndTheLockGoToTheRecipientsClients)
{
    Player();
    Element* guest = world->NewPlayer(1, 3);
    world->texts.clear();
    GoOnline({guest});
    const veFloat speed = PlayerMovement.playerSpeed;
    Exec("velocidad 300 0", guest);
    Exec("mov0 5", guest);
    Exec("mov1", guest);
    // The line sent is the command, a blank, its arguments and a closing #. The blank stays when
    // there are no arguments, as in the last one.
    EXPECT_EQ(world->texts, (std::vector<std::string>{"[SISTEMA]TELE_COM_CLI:velocidad 300 0#",
                                                      "[SISTEMA]TELE_COM_CLI:mov0 5#",
                                                      "[SISTEMA]TELE_COM_CLI:mov1 #"}));
    // The guest's own client applies them: the server's values stay.
    EXPECT_EQ(PlayerMovement.playerSpeed, speed);
    EXPECT_EQ(PlayerCtl.movementLocked, 0);
}

TEST_F(PlayerCmd, FiringIsForbiddenAndAllowedByItsEntry)
{
    Element* p = Player();
    // The argument and the entry are opposites: 0 forbids firing and stores 1 in the hidden entry,
    // and 1 stores 0. Any other number, like the 2 below, keeps what was there.
    Exec("jugador_dispara 0", p);
    EXPECT_EQ(p->itemAmount[ItemEntry_WeaponHidden], 1);
    EXPECT_EQ(Sent(0, ItemEntry_WeaponHidden), 1);
    Exec("jugador_dispara 2", p);
    EXPECT_EQ(p->itemAmount[ItemEntry_WeaponHidden], 1);
    Exec("jugador_dispara 1", p);
    EXPECT_EQ(p->itemAmount[ItemEntry_WeaponHidden], 0);
}

TEST_F(PlayerCmd, ACheckpointSavesTheRespawnAndAsksForItsNotice)
{
    Element* p = Player();
    p->position = veVec3{40, 10, -20};
    // The saved point lies 5 above the player, 10 + 5 = 15, and the sound is played 130 above, 10
    // + 130 = 140.
    Exec("chkp", p);
    EXPECT_FLOAT_EQ(p->savedRespawnPosition.x, 40);
    EXPECT_FLOAT_EQ(p->savedRespawnPosition.y, 15);
    EXPECT_FLOAT_EQ(p->savedRespawnPosition.z, -20);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].sound, 33);
    EXPECT_FLOAT_EQ(played[0].at.y, 140);
    EXPECT_EQ(PlayerCtl.checkpointRequest, 1);

    // Online, a remote player's own client shows the notice.
    Element* guest = world->NewPlayer(1, 3);
    world->texts.clear();
    GoOnline({guest});
    // The request left by the offline part is cleared, so that the 0 checked below shows that the
    // server did not ask for a notice of its own. The respawn point is still saved on the server.
    PlayerCtl.checkpointRequest = 0;
    Exec("chkp", guest);
    EXPECT_EQ(world->texts, (std::vector<std::string>{"[SISTEMA]TELE_COM_CLI:chkp #"}));
    EXPECT_EQ(PlayerCtl.checkpointRequest, 0);
    EXPECT_FLOAT_EQ(guest->savedRespawnPosition.y, guest->position.y + 5);
}

TEST_F(PlayerCmd, FlyingAndItsEnergyBar)
{
    HudBar& bar = HudBars[11];
    bar.value = 50;
    // These commands need no player, hence the null. The bar is held between 0 and 100: 250 fills
    // it, -500 empties it, and 30 on the empty bar gives 30.
    Exec("energiavolar 250", nullptr);
    EXPECT_EQ(bar.value, 100);
    Exec("energiavolar -500", nullptr);
    EXPECT_EQ(bar.value, 0);
    Exec("energiavolar 30", nullptr);
    EXPECT_EQ(bar.value, 30);

    // Starting to fly also shows the bar and sets it counting, and stopping undoes both.
    Exec("jugadorvolar1", nullptr);
    EXPECT_EQ(PlayerMovement.flying, 1);
    EXPECT_EQ(bar.counting, 1);
    EXPECT_EQ(bar.shown, 1);
    Exec("jugadorvolar0", nullptr);
    EXPECT_EQ(PlayerMovement.flying, 0);
    EXPECT_EQ(bar.counting, 0);
    EXPECT_EQ(bar.shown, 0);
    // Only a flying player stops flying: the bar of another state stays.
    bar.shown = 1;
    Exec("jugadorvolar0", nullptr);
    EXPECT_EQ(bar.shown, 1);
}

TEST_F(PlayerCmd, OfflineTheFirstRecipientOnlineEachUpToAGap)
{
    Element* a = Player();
    Element* b = world->NewPlayer(1, 3);
    Element* c = world->NewPlayer(2, 4);
    for (Element* e : {a, b, c})
        e->itemAmount[ItemEntry_Armour] = 0;
    CmdDispatch.recipients[0] = a;
    CmdDispatch.recipients[1] = b;
    // Index 2 is left out, which makes the gap that ends the list: c stands behind it and must not
    // be reached.
    CmdDispatch.recipients[3] = c;
    Exec("INC_ARMADURA_JUGADOR 10", a);
    EXPECT_EQ(a->itemAmount[ItemEntry_Armour], 10);
    EXPECT_EQ(b->itemAmount[ItemEntry_Armour], 0);

    // The online state is set by hand, so the recipients above keep their gap. The same line now
    // raises a from 10 to 20 and b from 0 to 10.
    NetworkRole = 1;
    Game_Imports.shell.online = 1;
    Exec("INC_ARMADURA_JUGADOR 10", a);
    EXPECT_EQ(a->itemAmount[ItemEntry_Armour], 20);
    EXPECT_EQ(b->itemAmount[ItemEntry_Armour], 10);
    EXPECT_EQ(c->itemAmount[ItemEntry_Armour], 0);
    // The entry behind the gap is passed over but not removed.
    EXPECT_EQ(Val(CmdDispatch.recipients[3]), c);
}

} // namespace
