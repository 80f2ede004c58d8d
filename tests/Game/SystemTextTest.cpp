// The "[SISTEMA]" lines between an online server and its clients: what the
// server reads from a client's tag-30 text, what it sends, to whom and in
// which order, read back by a network client's shell reader.
#include "NetSupport.h"

#include "Base/Text.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdRecipients.h"
#include "Game/ClientView.h"
#include "Game/GameImports.h"
#include "Game/PlayerControl.h"
#include "Game/SystemText.h"
#include "Shell/Config.h"
#include "Shell/SystemLines.h"
#include "ShellApi/HudTables.h"

namespace {
using nettest::LocalGame;

// Join and TextsTo take these network ids, while Up and Player take slot numbers. A player's
// number is a third value, slot + 1, so Bea is id 10, slot 1 and player 2.
constexpr int32_t kBea = 10;   // slot 1, team 2
constexpr int32_t kCai = 11;   // slot 2, team 2
constexpr int32_t kDan = 12;   // slot 3, team 1

// The StoredAnswer hooks hand this buffer out as a player's answer record. It sits at namespace
// scope so that lambdas without captures can return it, and its 64 bytes set the cut that the long
// answer test expects.
char g_answer[64];

// An online server with its host Ana (slot 0, team 1) and three remote
// players; the tap keeps every block sent.
class OnlineGame {
public:
    // Sets the globals first, then joins the players, then fills in their elements. An ASSERT
    // cannot be used in a constructor, so a slot without a player is reported with ADD_FAILURE and
    // skipped.
    OnlineGame()
    {
        game.drainDown = true;
        Game_Imports.shell.online = 1;
        // These tables are global and outlive a test, so each game starts with all sixteen
        // characters free and allowed before anyone joins.
        for (int c = 0; c < 16; ++c) {
            CharactersInUse[c] = 0;
            CharactersAllowed[c] = 1;
        }
        PlayerCtl = PlayerControlGlobals{};
        Game_Imports.player = PlayerLinks{};
        Game_Imports.player.StoredAnswer = [](int record) { return record == 2 ? g_answer : nullptr; };
        g_answer[0] = '\0';
        HudTables_Reset();
        CommandLineVars.IsServer = 0;
        // The prefix is the byte 0x1b, then the character, then the team. The literal is split
        // because B, e and a are hex digits and would otherwise be read as part of the \x02
        // escape. The join order decides the slots: Bea 1, Cai 2, Dan 3.
        Join("\x1b\x02\x02" "Bea", kBea);
        Join("\x1b\x03\x02" "Cai", kCai);
        Join("\x1b\x04\x01" "Dan", kDan);
        // The joins get three frames before their players are looked up and written to below.
        for (int i = 0; i < 3; ++i)
            game.Frame();
        // What the player spawn gives them: character, team, player number.
        const int characters[] = {1, 2, 3, 4};
        const int teams[] = {1, 2, 2, 1};
        for (int s = 0; s < 4; ++s) {
            Element* e = Player(s);
            if (!e) {
                ADD_FAILURE() << "slot " << s << " has no player";
                continue;
            }
            // Character 1 maps to actor 0 and the others to character + 248, so Bea, Cai and Dan
            // become actors 250, 251 and 252.
            e->actorIndex = static_cast<int16_t>(characters[s] == 1 ? 0 : characters[s] + 248);
            e->onlineCharacter = static_cast<uint8_t>(s == 0 ? 0 : characters[s]);
            // The team less one goes in from bit 13 and the player number, slot + 1, in bits 7 to
            // 9. Bea, slot 1 in team 2, gets 1 << 13 | 2 << 7 = 0x2100.
            e->statusBits = static_cast<uint16_t>((teams[s] - 1) << 13 | ((s + 1) & 7) << 7);
        }
        // Drops the traffic of the joins, so a test sees just what its own calls send.
        game.blocks.clear();
    }
    // Runs also when an ASSERT ends a test early, so the online flag and the player hooks do not
    // reach the next test.
    ~OnlineGame()
    {
        Game_Imports.shell.online = 0;
        PlayerCtl = PlayerControlGlobals{};
        Game_Imports.player = PlayerLinks{};
    }

    // A failed ASSERT returns from Join alone: the caller goes on, though the test is marked as
    // failed.
    void Join(const char* name, int32_t netId)
    {
        const JoinRecord join = {name, netId};
        ASSERT_EQ(Server_AddClient(game.server, &join), 1);
    }

    Element* Player(int slot) { return game.server->slots[slot].player; }

    // One tag-30 record from the client in slot, as the server reads it.
    void Up(int slot, const char* line)
    {
        // The block goes straight to the server's parser and not through the network, so its
        // direct effects can be checked at once. Chat is different: it waits for the next Frame
        // before it is sent.
        ProtoRecord r;
        r.U8(Tag_ClientText);
        r.Str(line, kClientTextMax);
        Server_ParseClientBlock(game.server, slot, r.bytes, r.length);
    }

    // The text lines sent to one network id since the last clear.
    std::vector<std::string> TextsTo(int32_t netId) const
    {
        std::vector<std::string> texts;
        // Byte 0 is the tag and the text starts at byte 1, read up to its terminating zero. The
        // texts keep the order in which they were sent, which several tests compare.
        for (const nettest::Tapped& b : game.blocks)
            if (b.direction == NetDirection_Down && b.netId == netId && b.bytes.size() > 1 && b.bytes[0] == Tag_Text)
                texts.emplace_back(reinterpret_cast<const char*>(b.bytes.data() + 1));
        return texts;
    }

    LocalGame game;
};

// Every text a network client reads goes to the shell's reader.
void ReadAsClient(const std::vector<std::string>& texts)
{
    for (const std::string& t : texts)
        Console_ParseSystemLine(t.c_str());
}

TEST(SystemText, KeyDialogueAndOverlayRequestsTakeOnlyTheSendersOwnActor)
{
    OnlineGame g;
    // Replaces the 250 from the constructor, so that a request naming 250 no longer names Bea's
    // own actor.
    g.Player(1)->actorIndex = 251;
    struct Case {
        const char* line;
        int keyRow;
        int option;
        int overlay;
    };
    // The actor number may come with or without its leading zero, as 0251 or 251, but not with six
    // digits. A refused line must leave all the pending values at rest: kNoPendingRow for the two
    // rows and 0 for the overlay.
    const Case cases[] = {
        {"[SISTEMA]TECLACOM:#0251#03#", 3, kNoPendingRow, 0},
        {"[SISTEMA]TECLACOM:#0250#03#", kNoPendingRow, kNoPendingRow, 0},   // another player's actor
        {"[SISTEMA]TECLACOM:#251#3#", 3, kNoPendingRow, 0},
        {"[SISTEMA]TECLACOM:#", kNoPendingRow, kNoPendingRow, 0},
        {"[SISTEMA]TECLACOM:#000251#03#", kNoPendingRow, kNoPendingRow, 0}, // six digits
        {"[SISTEMA]TECLACOM:#0251#17#", kNoPendingRow, kNoPendingRow, 0},   // past the key rows
        {"[SISTEMA]TECLACOM:#0251#-3#", kNoPendingRow, kNoPendingRow, 0},
        {"[SISTEMA]TECLACOM:#0251#03", kNoPendingRow, kNoPendingRow, 0},    // no closing "#"
        {"[SISTEMA]OPCIUSER:#0251#02#", kNoPendingRow, 2, 0},
        {"[SISTEMA]OPCIUSER:#0251#16#", kNoPendingRow, kNoPendingRow, 0},
        {"[SISTEMA]MOUSEOVERLAY:#0251#0007#", kNoPendingRow, kNoPendingRow, 7},
        {"[SISTEMA]MOUSEOVERLAY:#0003#0007#", kNoPendingRow, kNoPendingRow, 0},
        {"[SISTEMA]MOUSEOVERLAY:#251#7#", kNoPendingRow, kNoPendingRow, 7},
        {"[SISTEMA]MOUSEOVERLAY:#1#7#", kNoPendingRow, kNoPendingRow, 0},
        {"x[SISTEMA]TECLACOM:#0251#03#", kNoPendingRow, kNoPendingRow, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Without this reset, a row accepted in one case would still be pending in the next and
        // hide a refusal.
        PlayerCtl = PlayerControlGlobals{};
        Game_Imports.player = PlayerLinks{};
        g.Up(1, c.line);
        EXPECT_EQ(PlayerCtl.pendingKeyRow, c.keyRow);
        EXPECT_EQ(PlayerCtl.pendingKeyPlayer, c.keyRow == kNoPendingRow ? 0 : 251);
        EXPECT_EQ(PlayerCtl.pendingMenuOption, c.option);
        EXPECT_EQ(PlayerCtl.pendingPanelSelection, c.overlay);
        // A menu option and an overlay both record their sender in selectionPlayer. A key row
        // records it in pendingKeyPlayer instead, so the TECLACOM cases expect 0 here.
        const bool selected = c.option != kNoPendingRow || c.overlay != 0;
        EXPECT_EQ(PlayerCtl.selectionPlayer, selected ? 251 : 0);
    }
}

TEST(SystemText, AnInputAnswerGoesToTheSendersOwnRecordOnly)
{
    OnlineGame g;
    // Moves the buffer from record 2 to record 3, Cai's player number, so that a write for any
    // other record finds no buffer.
    Game_Imports.player.StoredAnswer = [](int record) { return record == 3 ? g_answer : nullptr; };
    // The name ends at the first "#" and the answer at the second, so the comma is kept and
    // "resto" is dropped.
    g.Up(2, "[SISTEMA]INPUT:\x1b\x03\x02" "Cai#si, claro#resto");
    EXPECT_STREQ(g_answer, "si, claro");
    g.Up(1, "[SISTEMA]INPUT:\x1b\x03\x02" "Bea#no");   // Bea names Cai's record
    EXPECT_STREQ(g_answer, "si, claro");
    g.Up(2, "[SISTEMA]INPUT:\x1b\x03");                // 16 characters: no record byte
    EXPECT_STREQ(g_answer, "si, claro");
    // 120 characters go in and 63 remain, which leaves the last of the 64 bytes for the
    // terminator.
    const std::string longAnswer(120, 'a');
    g.Up(2, ("[SISTEMA]INPUT:\x1b\x03\x02" "C#" + longAnswer).c_str());
    EXPECT_EQ(std::string(g_answer), std::string(63, 'a'));
}

TEST(SystemText, TeamChatReachesOnlyTheTeamInItsColour)
{
    OnlineGame g;
    // The "-" after the name's "#" keeps the line within the sender's team; a "<" there opens it
    // to the other team as well. Bea and Cai are team 2, Ana and Dan team 1.
    g.Up(1, "[SISTEMA]CHAT:\x1b\x02\x02" "Bea#-vamos");
    g.game.Frame();
    EXPECT_EQ(g.TextsTo(kNetIdLocal).size(), 0u);
    EXPECT_EQ(g.TextsTo(kDan).size(), 0u);
    // The sender gets her own line back from the server too.
    ASSERT_EQ(g.TextsTo(kBea).size(), 1u);
    const std::vector<std::string> cai = g.TextsTo(kCai);
    ASSERT_EQ(cai.size(), 1u);
    EXPECT_EQ(cai[0], "[SISTEMA]CHAT:\x1b\x02\x02" "Bea#-vamos");
    // The reader runs in this same process, so it is given Cai's name before it reads the lines
    // sent to him.
    std::strcpy(CommandLineVars.PlayerName, "\x1b\x03\x02" "Cai");
    ReadAsClient(cai);
    EXPECT_STREQ(SysLines.chatLine, "\x03\x0a<Bea>: vamos");
}

TEST(SystemText, ChatNamesComeFromTheSendersSlotWithoutSeparators)
{
    OnlineGame g;
    // Puts both field separators and a control byte into the name the server holds. Each becomes
    // one space in the line sent, which gives "B e a ".
    std::strcpy(g.game.server->slots[1].name, "B#e:a\x01");
    // Bea claims Cai's character, team and name.
    g.Up(1, "[SISTEMA]CHAT:\x1b\x03\x01" "Cai#<hola");
    g.game.Frame();
    const std::vector<std::string> dan = g.TextsTo(kDan);
    ASSERT_EQ(dan.size(), 1u);
    // Character 2 and team 2 are Bea's own, not the 3 and 1 she claimed. Had the "#" in her name
    // gone out unchanged, a reader would take the rest of the name for the text.
    EXPECT_EQ(dan[0], "[SISTEMA]CHAT:\x1b\x02\x02" "B e a #<hola");
}

TEST(SystemText, APrivateLineGoesToItsPlayerAndTheSenderWithTheDigitHidden)
{
    OnlineGame g;
    // The digit is a player number, not a slot: 3 is slot 2, Cai. The line goes out with "*" in
    // its place, to the sender as well.
    g.Up(1, "[SISTEMA]CHAT:\x1b\x02\x02" "Bea#<3 ven");
    g.game.Frame();
    const std::string expected = "[SISTEMA]CHAT:\x1b\x02\x02" "Bea#<* ven";
    EXPECT_EQ(g.TextsTo(kCai), std::vector<std::string>{expected});
    EXPECT_EQ(g.TextsTo(kBea), std::vector<std::string>{expected});
    EXPECT_TRUE(g.TextsTo(kDan).empty());
    EXPECT_TRUE(g.TextsTo(kNetIdLocal).empty());

    g.game.blocks.clear();
    // There are four players, so 6 names nobody. The sender gets an error and the text itself goes
    // to no one.
    g.Up(1, "[SISTEMA]CHAT:\x1b\x02\x02" "Bea#<6 hola");
    g.game.Frame();
    EXPECT_EQ(g.TextsTo(kBea), std::vector<std::string>{"[ERROR] No existe el jugador numero 6"});
    EXPECT_TRUE(g.TextsTo(kCai).empty());
}

TEST(SystemText, AChatLineOfAPlayerWhoLeftInTheSameFrameIsDropped)
{
    OnlineGame g;
    // The line is held until the next Frame, which leaves room for Dan to go before it is sent.
    g.Up(3, "[SISTEMA]CHAT:\x1b\x04\x01" "Dan#<adios");
    ASSERT_EQ(Server_RemoveClient(kDan, g.game.server, "Dan"), 1);
    g.game.Frame();
    // Bea may still get other texts about the departure, so the loop looks for chat lines and does
    // not ask for an empty list.
    for (const std::string& t : g.TextsTo(kBea))
        EXPECT_EQ(t.find("CHAT:"), std::string::npos) << t;
}

TEST(SystemText, AChatLineOfAPlayerWhoseSlotAndElementANewcomerTookInTheSameFrameIsDropped)
{
    OnlineGame g;
    Element* const dan = g.Player(3);
    g.Up(3, "[SISTEMA]CHAT:\x1b\x04\x01" "Dan#<adios");
    ASSERT_EQ(Server_RemoveClient(kDan, g.game.server, "Dan"), 1);
    g.Join("\x1b\x05\x01" "Eva", 13);
    Element* const eva = g.Player(3);
    // The test means something only if Eva took over Dan's very element. Then neither the slot nor
    // the pointer can tell the two apart, and the held line must still not go out under her name.
    ASSERT_EQ(eva, dan);
    g.game.Frame();
    for (const std::string& t : g.TextsTo(kBea))
        EXPECT_EQ(t.find("CHAT:"), std::string::npos) << t;
}

TEST(SystemText, NoticesGoToAllInTheirOrderAndClientsApplyThem)
{
    OnlineGame g;
    // The level is reset at time 0, so the 125.5 set below is also the time elapsed in the match.
    g.game.gm->gameTime = 0.0f;
    SysText_ResetForLevel();
    g.game.Frame(0.5f);
    g.game.blocks.clear();
    g.game.gm->gameTime = 125.5f;
    SysText_GameOverFreeNoMission();
    SysText_PlayerOutForGood(2);
    // There is no player 9, and the expected list has no line for it.
    SysText_PlayerOutForGood(9);
    ASSERT_EQ(Server_RemoveClient(kDan, g.game.server, "Dan"), 1);
    g.Up(1, "[SISTEMA]CHAT:\x1b\x02\x02" "Bea#<gg");
    // Removing a client also sends a text at once, before any Frame. Clearing here leaves the held
    // notices as all that the list can contain.
    g.game.blocks.clear();
    // A step of zero keeps the clock at 125.5, which is 2 minutes and 5 seconds once the fraction
    // is dropped.
    g.game.Frame(0.0f);
    const std::vector<std::string> expected = {
        "[SISTEMA]GAMEOVER_LIBRE_NO_MISION:3:",
        "[SISTEMA]TIEMPO_PARTIDA: 0h: 2m: 5s",
        "[SISTEMA]JUGADOR_MUERTO_DEFINITIVO:2:",
        "[SISTEMA]JUGADOR_DESCONECTADO:4:",
        "[SISTEMA]CHAT:\x1b\x02\x02" "Bea#<gg",
    };
    const std::vector<std::string> cai = g.TextsTo(kCai);
    EXPECT_EQ(cai, expected);
    ReadAsClient(cai);
    EXPECT_EQ(SysLines.gameOver, 1);
    EXPECT_STREQ(SysLines.matchClock, " 0h: 2m: 5s");
    // The rows are indexed by player number. Player 2 is out for good but still connected, while
    // player 4, who left, is marked both ways.
    EXPECT_EQ(ScoreRows[2].playing, 0);
    EXPECT_EQ(ScoreRows[2].outForGood, 1);
    EXPECT_EQ(ScoreRows[2].disconnected, 0);
    EXPECT_EQ(ScoreRows[4].outForGood, 1);
    EXPECT_EQ(ScoreRows[4].disconnected, 1);
    EXPECT_EQ(SysText.hours * 3600 + SysText.minutes * 60 + SysText.seconds, 125);

    // The match time goes once; a later game-over line goes again.
    g.game.blocks.clear();
    g.game.Frame();
    EXPECT_TRUE(g.TextsTo(kCai).empty());
}

TEST(SystemText, GameOverTextsCannotAddFields)
{
    OnlineGame g;
    // "#", ":" and control bytes each turn into one space, so "por: Ana" ends up with two. The
    // last literal is split because f is a hex digit.
    SysText_GameOverMission(3, "Mision#cumplida", "por: Ana", "\x02" "fin");
    EXPECT_STREQ(SysText.gameOver, "[SISTEMA]GAMEOVER_LIBRE_SI_MISION:3#Mision cumplida#por  Ana# fin#");
    // A first argument of 4 leaves the stored line as it was, whereas the team line below replaces
    // it.
    SysText_GameOverMission(4, "a", "b", "c");
    EXPECT_STREQ(SysText.gameOver, "[SISTEMA]GAMEOVER_LIBRE_SI_MISION:3#Mision cumplida#por  Ana# fin#");
    SysText_GameOverTeamSurvivor("Rojos#2");
    EXPECT_STREQ(SysText.gameOver, "[SISTEMA]GAMEOVER_EQUIPO_SUPERVIVIENTE:2:-----#Rojos 2");
    g.game.Frame();
    ReadAsClient(g.TextsTo(kBea));
    EXPECT_STREQ(SysLines.gameOverText[1], "Rojos 2");
}

TEST(SystemText, ClientOrdersAreSentOnlyWithValuesTheClientAccepts)
{
    OnlineGame g;
    ServerApi* api = &g.game.server->api;
    // The orders go out at once, without a Frame. Each pair holds one value that is sent and one
    // that is not: 7 and 51, 3 and 21, 263 and 249.
    SysText_SendObjectPanel(api, 1, 7);
    SysText_SendObjectPanel(api, 1, 51);
    SysText_SendEnergyAnimation(api, 1, 251, 3);
    SysText_SendEnergyAnimation(api, 1, 251, 21);
    SysText_SendCharacter(api, 1, 263);
    SysText_SendCharacter(api, 1, 249);
    const std::vector<std::string> expected = {
        "[SISTEMA]ORDEN_CLIENTE:ORDEN_PANOBJ#7#",
        "[SISTEMA]ORDEN_CLIENTE:ORDEN_ARMAEN#025103#",
        "[SISTEMA]ORDEN_CLIENTE:ORDEN_PEMAXY#263#",
    };
    const std::vector<std::string> bea = g.TextsTo(kBea);
    EXPECT_EQ(bea, expected);
    ReadAsClient(bea);
    EXPECT_EQ(SysLines.objectPanel, 7);
    EXPECT_EQ(SysLines.weapons[251].weapon, 3);
    EXPECT_EQ(SysLines.localActor, 263);
}

TEST(SystemText, TheMatchClockReadsHoursMinutesAndSeconds)
{
    struct Case {
        veFloat elapsed;
        const char* text;
    };
    // 3725 is 3600 + 2 * 60 + 5. A negative time reads as zero. 1e9 seconds would be 277777 hours,
    // 46 minutes and 40 seconds; the hours stop at 99, and the minutes and seconds then read 0.
    const Case cases[] = {{125.0f, " 0h: 2m: 5s"}, {3725.0f, " 1h: 2m: 5s"}, {-4.0f, " 0h: 0m: 0s"}, {1e9f, "99h: 0m: 0s"}};
    for (const Case& c : cases) {
        char text[kMatchTimeSize];
        int32_t h, m, s;
        SysText_FormatMatchTime(c.elapsed, text, sizeof text, &h, &m, &s);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(SystemText, AForwardedCommandReachesItsPlayersQueueAndOnlyAllowedOnesAreQueued)
{
    OnlineGame g;
    // This process now plays Bea's side too. The second client shares the game's manager, network
    // and rules, so it has to be destroyed before g goes out of scope.
    NetworkRole = 1;
    CommandLineVars.IsServer = 0;
    Client* bea = Client_Create(nullptr, ClientMode_Network, g.game.gm.get(), g.game.net, g.game.gm->screenSize, 1,
                                &g.game.rules);
    ASSERT_NE(bea, nullptr);
    // This hook links the two halves: text the client parses goes to the shell's reader, which
    // fills NetCmdQueue.
    Game_Imports.shell.ConsoleMessage = [](const char* text) { Console_ParseSystemLine(text); };
    // What the network client in Bea's process reads of the tapped blocks.
    auto deliver = [&] {
        // Clearing after the loop keeps a later deliver from queueing the same commands twice.
        for (const nettest::Tapped& b : g.game.blocks)
            if (b.direction == NetDirection_Down && b.netId == kBea)
                Client_ParseServerBlock(bea, b.bytes.data(), static_cast<int32_t>(b.bytes.size()));
        g.game.blocks.clear();
    };

    // Selects player number 2, Bea, for the CmdForward_Recipients call that follows.
    Cmd_SelectRecipients(nullptr, "INJ2");
    EXPECT_EQ(Cmd_ForwardToClients(&g.game.server->api, "BARRAVISIBLE", nullptr, CmdForward_Recipients, "3"), 0);
    EXPECT_EQ(g.TextsTo(kBea), std::vector<std::string>{"[SISTEMA]TELE_COM_CLI:BARRAVISIBLE 3#"});
    EXPECT_TRUE(g.TextsTo(kCai).empty());
    Cmd_ForwardToClients(&g.game.server->api, "EXEC", nullptr, CmdForward_All, "calc");
    Cmd_ForwardToClients(&g.game.server->api, "msj1", nullptr, CmdForward_All, "1 a#b");
    deliver();
    // Entry 0 holds the count and the commands start at entry 1. Three were forwarded, and EXEC is
    // not among the two queued.
    ASSERT_EQ(NetCmdQueue[0].used, 2);
    EXPECT_STREQ(NetCmdQueue[1].text, "BARRAVISIBLE 3");
    EXPECT_STREQ(NetCmdQueue[2].text, "msj1 1 a#b") << "the command runs to the last \"#\"";

    // A chat text holding the forwarding keyword stays chat.
    g.Up(1, "[SISTEMA]CHAT:\x1b\x02\x02" "Bea#<TELE_COM_CLI:cam1 2#");
    g.game.Frame();
    deliver();
    EXPECT_EQ(NetCmdQueue[0].used, 2);
    EXPECT_NE(std::string(SysLines.chatLine).find("TELE_COM_CLI:cam1"), std::string::npos);

    // The host's own client leaves them to its server.
    CommandLineVars.IsServer = 1;
    Cmd_ForwardToClients(&g.game.server->api, "cam1", nullptr, CmdForward_All, "2");
    deliver();
    EXPECT_EQ(NetCmdQueue[0].used, 2);
    CommandLineVars.IsServer = 0;

    // The 65th line of one frame finds the queue full.
    for (int i = 0; i < 70; ++i)
        Cmd_ForwardToClients(&g.game.server->api, "cam1", nullptr, CmdForward_All, "2");
    deliver();
    EXPECT_EQ(NetCmdQueue[0].used, kNetCmdSlots);
    Cmd_RunQueued(&bea->api, g.Player(1));
    EXPECT_EQ(NetCmdQueue[0].used, 0);

    Client_Destroy(bea);
    NetworkRole = 0;
}

TEST(SystemText, AnOnlineMatchEndsByItsGameModeOnceItsPlayersAreOut)
{
    // Ana and Dan play team 1, Bea and Cai team 2; "out" lost the last life.
    struct Case {
        const char* what;
        int mode;
        bool out[4];
        bool danLeaves;
        const char* line;   // null: the match goes on
    };
    // A free or flag match ends when nobody is left to play. A team match ends when one whole team
    // is out and the other is not, and its line carries the survivors: "Rojo" for team 1, "2" for
    // team 2.
    const Case cases[] = {
        {"free, all out", 3, {true, true, true, true}, false, "[SISTEMA]GAMEOVER_LIBRE_NO_MISION:3:"},
        {"free, one plays on", 3, {true, true, true, false}, false, nullptr},
        {"free, the last one leaves", 3, {true, true, true, false}, true, "[SISTEMA]GAMEOVER_LIBRE_NO_MISION:3:"},
        {"flag, all out", 1, {true, true, true, true}, false, "[SISTEMA]GAMEOVER_BANDERA_NO_BASE:1:"},
        {"flag, one plays on", 1, {false, true, true, true}, false, nullptr},
        {"teams, team 2 out", 2, {false, true, true, false}, false, "[SISTEMA]GAMEOVER_EQUIPO_SUPERVIVIENTE:2:-----#Rojo"},
        {"teams, team 1 out", 2, {true, false, false, true}, false, "[SISTEMA]GAMEOVER_EQUIPO_SUPERVIVIENTE:2:-----#2"},
        {"teams, one of each out", 2, {true, true, false, false}, false, nullptr},
        {"teams, nobody out", 2, {false, false, false, false}, false, nullptr},
        {"no game mode", 0, {true, true, true, true}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OnlineGame g;
        Game_Imports.shell.onlineGameMode = c.mode;
        Game_Imports.shell.TeamName = [](int team) -> const char* { return team == 1 ? "Rojo" : ""; };
        SysText_ResetForLevel();
        // One frame with everybody still playing comes first, so the end is seen as a change and
        // not as the starting state.
        g.game.Frame();
        EXPECT_EQ(SysText.gameOverSeen, 0) << "everyone plays at the start";
        for (int s = 0; s < 4; ++s)
            g.Player(s)->itemAmount[ItemEntry_GameOver] = c.out[s] ? 1 : 0;
        // Leaving counts like losing the last life: three are out, Dan goes, and the match is
        // over.
        if (c.danLeaves) {
            ASSERT_EQ(Server_RemoveClient(kDan, g.game.server, "Dan"), 1);
        }
        g.game.blocks.clear();
        g.game.Frame();
        const std::vector<std::string> cai = g.TextsTo(kCai);
        // rfind with position 0 can match just at the start, so this asks whether the first line
        // begins with the prefix.
        const bool sent = !cai.empty() && cai.front().rfind("[SISTEMA]GAMEOVER", 0) == 0;
        if (!c.line) {
            EXPECT_FALSE(sent) << (cai.empty() ? "" : cai.front());
            continue;
        }
        ASSERT_TRUE(sent);
        EXPECT_EQ(cai.front(), c.line);
        // Once per level.
        g.game.blocks.clear();
        g.game.Frame();
        EXPECT_TRUE(g.TextsTo(kCai).empty());
    }
    // The destructor of OnlineGame does not reset these two, so the test does it itself.
    Game_Imports.shell.onlineGameMode = 0;
    Game_Imports.shell.TeamName = nullptr;
}

TEST(SystemText, ALeaversRowIsLeftWithoutItsNameAndItsLineTakesItsTeamsColour)
{
    OnlineGame g;
    // Fills row 2 by hand as Bea's, so that the removal has a name and an active mark to clear.
    ScoreRows[2].active = 1;
    ScoreRows[2].team = 2;
    veStr_Copy(ScoreRows[2].name, sizeof ScoreRows[2].name, "Bea");
    g.game.blocks.clear();
    ASSERT_EQ(Server_RemoveClient(kBea, g.game.server, "Bea"), 1);
    const std::vector<std::string> cai = g.TextsTo(kCai);
    ASSERT_FALSE(cai.empty());
    EXPECT_EQ(cai.back(), "\x02\x0a Jugador Bea desconectado");
    EXPECT_EQ(ScoreRows[2].active, 0);
    EXPECT_EQ(ScoreRows[2].disconnected, 1);
    EXPECT_EQ(ScoreRows[2].outForGood, 1);
    EXPECT_STREQ(ScoreRows[2].name, "");

    // A newcomer shown in a row marked left takes the row with its name.
    Client* client = g.game.client;
    // The row is still marked as left. Putting the old name back shows that the newcomer's name
    // really overwrites it.
    veStr_Copy(ScoreRows[2].name, sizeof ScoreRows[2].name, "Bea");
    client->rows[1].active = 1;
    veStr_Copy(client->rows[1].name, sizeof client->rows[1].name, "Eva");
    client->rows[1].health = 100;
    Element e = {};
    // Player number 2 ties ScoreRows[2] to the client's rows[1], which is indexed by slot.
    e.onlinePlayerNumber = 2;
    ASSERT_EQ(Client_ScoreRow(&e, client), 1);
    EXPECT_STREQ(ScoreRows[2].name, "Eva");
    EXPECT_EQ(ScoreRows[2].disconnected, 0);
    EXPECT_EQ(ScoreRows[2].outForGood, 0);
}

TEST(SystemText, APlayersHealthReachesEveryClientSoOneOutOfLivesStaysOutInTheirTables)
{
    OnlineGame g;
    g.game.blocks.clear();
    ServerApi_SetClientHealth(&g.game.server->api, 1, 0);
    // The tag, the slot and then four bytes of health, all zero here.
    const std::vector<uint8_t> record = {Tag_SlotHealth, 1, 0, 0, 0, 0};
    for (int32_t id : {kNetIdLocal, kBea, kCai, kDan}) {
        bool seen = false;
        for (const nettest::Tapped& b : g.game.blocks)
            seen = seen || (b.direction == NetDirection_Down && b.netId == id && b.bytes == record);
        EXPECT_TRUE(seen) << "client " << id;
    }
    // The host's own client reads it over Bea's health of her join: Bea,
    // out of lives, stays out.
    Client* client = g.game.client;
    client->rows[1].active = 1;
    // A health of 100 stands in the row first, so the 0 from the record has something to replace.
    // In the test above, a row with 100 lost its outForGood mark.
    client->rows[1].health = 100;
    ASSERT_EQ(Client_ParseServerBlock(client, record.data(), static_cast<int32_t>(record.size())), 1);
    ScoreRows[2].outForGood = 1;
    Element e = {};
    e.onlinePlayerNumber = 2;
    ASSERT_EQ(Client_ScoreRow(&e, client), 1);
    EXPECT_EQ(ScoreRows[2].outForGood, 1);
}

} // namespace
