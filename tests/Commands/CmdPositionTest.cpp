// Moving players and item objects, the positions of bots for command files
// and the head-up display's elements.
#include "CmdWorldSupport.h"
#include "Commands/CmdPosition.h"
#include "Rules/BotMind.h"
#include "datakit/BotData.h"

namespace {
using cmdworld::CmdWorld;

// Adds nothing to CmdWorld and only gives these tests a suite name of their own.
class PositionCmd : public CmdWorld {};

TEST_F(PositionCmd, PlayersMoveRelativelyOrAbsolutelyKeepingWhatIsNotGiven)
{
    Element* p = world->NewPlayer();
    // REL adds to the old coordinate, the other words used here set it, and NO keeps it. The cut
    // to 16 bits turns 70000 into 70000 - 65536 = 4464.
    struct Case {
        const char* line;
        veVec3 before;
        veVec3 after;
    } cases[] = {
        {"posicion_jugador REL 0 50 NO", {10, 20, 30}, {10, 70, 30}},
        {"posicion_jugador rel -5,NO,5", {10, 20, 30}, {5, 20, 35}},
        {"posicion_jugador ABS 100 NO NO", {10, 20, 30}, {100, 20, 30}},
        {"posicion_jugador X 70000 NO NO", {10, 20, 30}, {4464, 20, 30}},   // cut to 16 bits
        {"posicion_jugador REL NO NO NO", {10, 20, 30}, {10, 20, 30}},
        {"posicion_jugador REL 1 2", {10, 20, 30}, {10, 20, 30}},           // all four are needed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        p->position = c.before;
        // Zero serves as a mark: no case ends at height 0, so a 0 found afterwards means that the
        // command did not touch the previous position.
        p->previousPosition = veVec3{0, 0, 0};
        Exec(c.line, p);
        EXPECT_FLOAT_EQ(p->position.x, c.after.x);
        EXPECT_FLOAT_EQ(p->position.y, c.after.y);
        EXPECT_FLOAT_EQ(p->position.z, c.after.z);
        // Setting position by hand leaves the transform alone. The last two cases move nobody and
        // find the height 20 left by the case before them, so the order of the cases matters.
        EXPECT_FLOAT_EQ(p->transform.TY, c.after.y);
        const bool moved = c.after.x != c.before.x || c.after.y != c.before.y || c.after.z != c.before.z;
        EXPECT_FLOAT_EQ(p->previousPosition.y, moved ? c.after.y : 0);
    }
}

TEST_F(PositionCmd, OfflineOnlyTheFirstRecipientMovesOnlineEveryOne)
{
    Element* a = world->NewPlayer();
    Element* b = world->NewPlayer(1, 3);
    a->position = b->position = veVec3{0, 0, 0};
    CmdDispatch.recipients[0] = a;
    CmdDispatch.recipients[1] = b;
    Exec("posicion_jugador REL 0 50 NO", a);
    EXPECT_FLOAT_EQ(a->position.y, 50);
    EXPECT_FLOAT_EQ(b->position.y, 0);
    GoOnline({a, b});
    // The first player already stands at 50 and goes on to 100, while the second makes its first
    // move, from 0 to 50.
    Exec("posicion_jugador REL 0 50 NO", a);
    EXPECT_FLOAT_EQ(a->position.y, 100);
    EXPECT_FLOAT_EQ(b->position.y, 50);
}

TEST_F(PositionCmd, ABotsPositionIsRoundedIntoItsVariables)
{
    datakit::LevelDesc d = datakit::Play_TestRoom();
    datakit::BotData_DeclareClasses(d);
    datakit::BotData_AddStart(d, veVec3{0, 10, 0}, {{"salud", "100"}}, "BotActorStart1");
    datakit::BotData_AddStart(d, veVec3{0, 10, 0}, {{"salud", "100"}}, "BotActorStart2");
    Load(d);
    const std::vector<Element*> bots = SpawnBots();
    ASSERT_EQ(bots.size(), 2u);
    // The values tell rounding to the nearest from cutting: 12.6 gives 13, not 12, and -3.4 gives
    // -3. The command below also finds the start's name without regard to case.
    bots[1]->position = veVec3{12.6f, 0, -3.4f};
    Exec("DAME_POSICION_BOT botactorstart2", nullptr);
    EXPECT_EQ(Var("POSICION_X_BOT"), "13");
    EXPECT_EQ(Var("POSICION_Y_BOT"), "0");
    EXPECT_EQ(Var("POSICION_Z_BOT"), "-3");

    // An unknown name, and a start whose bot is gone, leave them.
    Exec("DAME_POSICION_BOT BotActorStart9", nullptr);
    // The first bot belongs to BotActorStart1. Its start is still in the level after it is freed,
    // so the name is found but has no bot to read a position from.
    world->api.FreeElement(&world->api, bots[0]);
    Exec("DAME_POSICION_BOT BotActorStart1", nullptr);
    EXPECT_EQ(Var("POSICION_X_BOT"), "13");
}

TEST_F(PositionCmd, AnItemObjectIsSentToAPointOrHome)
{
    Objects[5].homePosition = veVec3{1, 2, 3};
    Objects[5].placementMode = 0;
    // The home position is taken only when all three coordinates are ORI: in the second case a
    // single ORI counts as 0, not as the home x of 1. The delay is held between 0 and 3600, so
    // 5000 gives 3600 and -3 gives 0. Mode 0 goes with si and 1 with NO. Object 51 and a line
    // short of a coordinate are refused.
    struct Case {
        const char* line;
        bool placed;
        veVec3 target;
        veFloat delay;
        int mode;
    } cases[] = {
        {"ITEMOBJECT_POS 5 2 si ORI ORI ori", true, {1, 2, 3}, 2, 0},
        {"ITEMOBJECT_POS 5 5000 si ORI 10 20", true, {0, 10, 20}, 3600, 0},
        {"ITEMOBJECT_POS 5 -3 NO 4.5 5 6", true, {4.5f, 5, 6}, 0, 1},
        {"ITEMOBJECT_POS 51 2 si 1 1 1", false, {}, 0, 0},
        {"ITEMOBJECT_POS 5 2 si 1 1", false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Objects[5].placementPending = 0;
        // The position starts at a value no case asks for, so one left unwritten would be noticed.
        Objects[5].placementPosition = veVec3{-9, -9, -9};
        Exec(c.line, nullptr);
        EXPECT_EQ(Objects[5].placementPending, c.placed ? 1 : 0);
        if (!c.placed)
            continue;
        EXPECT_FLOAT_EQ(Objects[5].placementPosition.x, c.target.x);
        EXPECT_FLOAT_EQ(Objects[5].placementPosition.y, c.target.y);
        EXPECT_FLOAT_EQ(Objects[5].placementPosition.z, c.target.z);
        EXPECT_FLOAT_EQ(Objects[5].placementDelay, c.delay);
        EXPECT_EQ(Objects[5].placementMode, c.mode);
    }
}

TEST_F(PositionCmd, HudElementsMoveFromTheirEdgesAndHide)
{
    // The screen size gives negative coordinates their meaning: they count from the far edge, so
    // -200 is 800 - 200 = 600 and -50 is 600 - 50 = 550.
    Var_ResetForLevel(800, 600);
    HudLayoutRow& radar = HudLayout.rows[HudElem_Scanner];
    radar.screenX = 10;
    radar.screenY = 20;
    radar.shown = 1;
    Exec("cambiar_elemento_hud Radar_XY -200 NO NO", nullptr);
    EXPECT_FLOAT_EQ(radar.screenX, 600);
    EXPECT_FLOAT_EQ(radar.screenY, 20);
    EXPECT_FLOAT_EQ(radar.shown, 1);
    // The element's name must match in case, so this line changes nothing and x stays 600.
    Exec("cambiar_elemento_hud radar_xy 5 5 0", nullptr);
    EXPECT_FLOAT_EQ(radar.screenX, 600);
    Exec("cambiar_elemento_hud Radar_XY 5 -50 2", nullptr);
    EXPECT_FLOAT_EQ(radar.screenX, 5);
    EXPECT_FLOAT_EQ(radar.screenY, 550);
    EXPECT_FLOAT_EQ(radar.shown, 2);

    HudLayout.rows[HudElem_Health].shown = 1;
    Exec("cambiar_elemento_hud Salud_XY NO NO 0", nullptr);
    EXPECT_FLOAT_EQ(HudLayout.rows[HudElem_Health].shown, 0);

    // Names are looked up directly here. One without a row of its own, and the empty name, give
    // -1.
    struct Name {
        const char* name;
        int row;
    } names[] = {{"Vidas_XY", 0}, {"Record_XY", 5}, {"VidasNum_XY", 11}, {"Tecla_Accion_XY", 17},
                 {"Barra_Salud_XY", 18}, {"Barra_Escudo_XY", 19}, {"Mensajes_XY", -1}, {"", -1}};
    for (const Name& n : names)
        EXPECT_EQ(Cmd_HudElementRow(n.name), n.row) << n.name;
}

TEST_F(PositionCmd, OnlineAHudElementGoesToTheRecipientsClients)
{
    Element* guest = world->NewPlayer(1, 3);
    GoOnline({guest});
    world->texts.clear();
    HudLayout.rows[HudElem_Health].shown = 1;
    Exec("cambiar_elemento_hud Salud_XY NO NO 0", guest);
    EXPECT_EQ(world->texts, (std::vector<std::string>{"[SISTEMA]TELE_COM_CLI:cambiar_elemento_hud Salud_XY NO NO 0#"}));
    // Only the client hides the element. The server's own row keeps the 1 set above.
    EXPECT_FLOAT_EQ(HudLayout.rows[HudElem_Health].shown, 1);
}

} // namespace
