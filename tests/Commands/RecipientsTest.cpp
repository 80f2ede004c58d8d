// The recipient selection words, forwarding a command to clients, the
// allow-list and queue a client runs forwarded lines from, and the
// action-key order of triggers.
#include "CmdTestSupport.h"

#include "Commands/CmdRecipients.h"
#include "Game/GameImports.h"
#include "Game/Server.h"
#include "ShellApi/HudTables.h"

#include <memory>

namespace {

// Four online players: rows 1-4, characters 1, 5, 3, 7, teams 1, 2, 2, 1.
// Row 1 is the host's own (in-process) client.
class RecipientsTest : public cmdtest::CmdFixture {
protected:
    void SetUp() override
    {
        CmdFixture::SetUp();
        server = std::make_unique<Server>();
        const int characters[] = {1, 5, 3, 7};
        const int teams[] = {1, 2, 2, 1};
        for (int s = 0; s < 4; ++s) {
            Element& e = players[s];
            e = Element{};
            e.used = 1;
            e.clientSlot = s;
            e.actorIndex = static_cast<int16_t>(characters[s] == 1 ? 0 : characters[s] + 248);
            // The team goes in from bit 13 as 0 or 1 and the row number in bits 7 to 9, so row 2
            // with team 2 gives 1 << 13 | 2 << 7, which is 8448.
            e.statusBits = static_cast<uint16_t>((teams[s] - 1) << 13 | ((s + 1) & 7) << 7);
            ClientSlot& slot = server->slots[s];
            slot.active = 1;
            slot.player = &e;
            slot.netId = s == 0 ? kNetIdLocal : 10 + s;
        }
        CurrentServer = server.get();
        // The callback captures nothing and reaches the server through CurrentServer, which has to
        // stay set for as long as a test uses the api.
        api.GetClientSlot = [](void*, int slot) { return &CurrentServer->slots[slot]; };
        NetworkRole = 1;
        Game_Imports.shell.online = 1;
        HudTables_Reset();
    }
    void TearDown() override
    {
        CurrentServer = nullptr;
        CmdFixture::TearDown();
    }

    // The rows (1-8) of the recipient list, in its order.
    std::vector<int> Rows() const
    {
        // The row comes from the element's distance to players, so the list may hold only elements
        // of that array. Empty entries are skipped, and a gap in the list doesn't show in the
        // result.
        std::vector<int> rows;
        for (Element* e : CmdDispatch.recipients)
            if (e)
                rows.push_back(static_cast<int>(e - players) + 1);
        return rows;
    }

    std::unique_ptr<Server> server;
    Element players[4];
};

TEST_F(RecipientsTest, SelectionWordsBuildTheListInOrder)
{
    struct Case {
        const char* words;
        int eventRow;        // 0: no event player
        std::vector<int> rows;
    };
    // INJ picks by row, INP by character and INQ by team, and the EVT forms take that value from
    // the event player: INQEVT with row 4 means team 1, so rows 1 and 4. AUTO takes the event
    // player, or row 1 when there is none. In INJ4 INJ1 EXJ4 INJ3 the entry that row 4 leaves is
    // filled by row 3, which puts 3 ahead of 1. Unknown words, numbers out of range and repeated
    // picks add nothing.
    const std::vector<Case> cases = {
        {"TODOS EXJ2", 0, {1, 3, 4}},
        {"EXJ2 TODOS", 0, {1, 2, 3, 4}},
        {"todos,exj2", 0, {1, 3, 4}},
        {"INP5", 0, {2}},
        {"INP05", 0, {2}},
        {"INP5 INP05 INJ2", 0, {2}},
        {"AUTO", 0, {1}},
        {"auto", 3, {3}},
        {"ABC", 2, {}},
        {"INJ2 ABC INJ9 INJ12 INP16 INP0 INQ9", 0, {2}},
        {"INQ2", 0, {2, 3}},
        {"INQEVT", 4, {1, 4}},
        {"TODOS EXQEVT", 2, {1, 4}},
        {"INJEVT INJ1", 3, {3, 1}},
        {"TODOS EXJEVT", 1, {2, 3, 4}},
        {"INJ4 INJ1 EXJ4 INJ3", 0, {3, 1}},
        {"INJ8", 0, {}},
        {"INJEVT", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        CmdDispatch = CmdDispatchGlobals{};
        EXPECT_EQ(Cmd_SelectRecipients(c.eventRow ? &players[c.eventRow - 1] : nullptr, c.words), 1);
        EXPECT_EQ(Rows(), c.rows);
    }
}

TEST_F(RecipientsTest, AFullSelectionTakesNoMoreAndRemovingTheAbsentDoesNothing)
{
    Element extra[5] = {};
    for (Element& e : extra)
        EXPECT_EQ(Cmd_SetRecipient(&e, 1), 1);
    // The five extras hold entries 0 to 4 and rows 1 to 3 take 5 to 7, so row 4 finds no room and
    // entry 7 still holds row 3.
    for (int s = 0; s < 4; ++s)
        Cmd_SetRecipient(&players[s], 1);
    EXPECT_EQ(CmdDispatch.selecting[7], &players[2]);
    EXPECT_EQ(Cmd_SetRecipient(&players[3], 0), 1);
    EXPECT_EQ(Cmd_SetRecipient(nullptr, 1), 0);
    EXPECT_EQ(Cmd_FindPlayerByCharacter(7), &players[3]);
    EXPECT_EQ(Cmd_FindPlayerByCharacter(2), nullptr);
    EXPECT_EQ(Player_OnlineCharacter(&players[1]), 5);
    EXPECT_EQ(Player_OnlineIndex(&players[2]), 3);
}

TEST_F(RecipientsTest, ForwardingSendsToItsTargetsAndTellsWhetherTheServerRunsIt)
{
    Cmd_SelectRecipients(nullptr, "INJ2 INJ3");
    // The result tells whether the server runs the command too. Rows 2 and 3 are remote clients,
    // in slots 1 and 2, so it is 0 here.
    EXPECT_EQ(Cmd_ForwardToClients(&api, "BARRAVISIBLE", &players[0], CmdForward_Recipients, "3"), 0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].slot, 1);
    EXPECT_EQ(sent[1].slot, 2);
    EXPECT_EQ(sent[0].all, 0);
    EXPECT_EQ(sent[0].text, "[SISTEMA]TELE_COM_CLI:BARRAVISIBLE 3#");

    Cmd_SelectRecipients(nullptr, "INJ2 INJ1");
    // Row 1 is the host's in-process client, so having it in the list makes the server run the
    // command as well.
    EXPECT_EQ(Cmd_ForwardToClients(&api, "BARRAVISIBLE", nullptr, CmdForward_Recipients, "3"), 1);
    Cmd_SelectRecipients(nullptr, "ABC");
    sent.clear();
    EXPECT_EQ(Cmd_ForwardToClients(&api, "BARRAVISIBLE", nullptr, CmdForward_Recipients, "3"), 1)
        << "with nobody to send to the server runs it";
    EXPECT_TRUE(sent.empty());

    // The percent sign must arrive as it was given, which would fail if the arguments were used as
    // a format string.
    EXPECT_EQ(Cmd_ForwardToClients(&api, "msj1", &players[2], CmdForward_EventPlayer, "100% listo"), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].slot, 2);
    EXPECT_EQ(sent[0].text, "[SISTEMA]TELE_COM_CLI:msj1 100% listo#");
    EXPECT_EQ(Cmd_ForwardToClients(&api, "msj1", &players[0], CmdForward_EventPlayer, "x"), 1);
    EXPECT_EQ(Cmd_ForwardToClients(&api, "msj1", nullptr, CmdForward_EventPlayer, "x"), 1);
    sent.clear();
    EXPECT_EQ(Cmd_ForwardToClients(&api, "cam1", nullptr, CmdForward_All, "2"), 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].all, 1);
    sent.clear();
    EXPECT_EQ(Cmd_ForwardToClients(&api, "cam1", nullptr, 7, "2"), 1);
    EXPECT_TRUE(sent.empty());

    // A long line keeps its closing "#" within 255 characters.
    const std::string args(300, 'a');
    // Uncut, the line would have 22 characters of prefix, 5 for the word and its space, 300 of
    // arguments and the closing mark, 328 in all.
    Cmd_ForwardToClients(&api, "msj1", nullptr, CmdForward_All, args.c_str());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.size(), 255u);
    EXPECT_EQ(sent[0].text.back(), '#');

    // Offline, or on a client, nothing is sent and the command runs here.
    sent.clear();
    NetworkRole = 2;
    EXPECT_EQ(Cmd_ForwardToClients(&api, "cam1", nullptr, CmdForward_Recipients, "2"), 1);
    EXPECT_TRUE(sent.empty());
}

TEST_F(RecipientsTest, OnlyCommandsAServerSendsMayRunFromTheQueue)
{
    struct Case {
        const char* line;
        int allowed;
    };
    // The word alone doesn't decide: pone passes for PUNTUACION but not for LLAVE,
    // CAMBIAR_PARAMETRO for DynamicLight1 but not for Command1 or a name without its number, and
    // establecer_valor_sistema for niebla but not for the recipient setting.
    const Case cases[] = {
        {"BARRAVISIBLE 3", 1},
        {"BARRAACTIVAR 1 5", 1},
        {"MOSTRAR_SIMBOLO_OBJETIVO 1", 1},
        {"sonido_fx disparo", 1},
        {"pone PUNTUACION=5", 1},
        {"ope+ dinero 5", 1},
        {"pone LLAVE=1", 0},
        {"CAMBIAR_PARAMETRO DynamicLight1 radio 5", 1},
        {"CAMBIAR_PARAMETRO DynamicLight radio 5", 0},
        {"CAMBIAR_PARAMETRO Command1 fichero x", 0},
        {"establecer_valor_sistema niebla 1", 1},
        {"establecer_valor_sistema destinatarios_comandos TODOS", 0},
        {"EXEC calc", 0},
        {"SALIRJUEGO 0 nada nada", 0},
        {"eliminar_fichero x", 0},
        {"texto_consola hola", 0},
        {"tem1 1 x.ini", 0},
        {"PINV 3_objeto.act 2 Gema", 1},   // the inventory's own line for the client's copy
        {"CARGAR_NIVEL mapa2", 0},
        {"opci a", 0},
        {"nada 1", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Cmd_QueuedLineAllowed(c.line), c.allowed);
    }
}

TEST_F(RecipientsTest, TheQueueRunsEveryAllowedLineOnceAndNothingElse)
{
    NetworkRole = 2;
    const char* lines[] = {"BARRAVISIBLE 3", "texto_consola %A% hola", "cam1 2"};
    int slot = 5;
    for (const char* line : lines) {
        NetCmdQueue[slot].used = 1;
        std::strcpy(NetCmdQueue[slot].text, line);
        slot += 7;
    }
    NetCmdQueue[0].used = 3;
    // Slot 0 is handled apart from the others: a run without a player leaves its mark of 3, and
    // the run with one clears it.
    EXPECT_EQ(Cmd_RunQueued(&api, nullptr), 1);
    EXPECT_EQ(NetCmdQueue[0].used, 3) << "only for the local player";
    EXPECT_EQ(Cmd_RunQueued(&api, &players[1]), 1);
    EXPECT_EQ(NetCmdQueue[0].used, 0);
    // Slots 1 to kNetCmdSlots are counted inclusively. The refused texto_consola line is emptied
    // like the others, so it can't come back on a later run.
    for (int s = 1; s <= kNetCmdSlots; ++s)
        EXPECT_EQ(NetCmdQueue[s].used, 0);
    EXPECT_TRUE(printed.empty()) << "texto_consola is not a command servers send";
    EXPECT_TRUE(errors.empty());
}

TEST_F(RecipientsTest, TouchingEveryFrameSendsOneActionKeyOrderUntilAGap)
{
    veFloat times[8] = {};
    time = 1.0f;
    // Ten calls 0.05 apart, from 1.0 to 1.45, count as one touch. The same times array has to be
    // passed throughout, since it carries the state from call to call.
    for (int frame = 0; frame < 10; ++frame, time += 0.05f)
        Cmd_SendActionKeyOrder(&api, times, &players[2]);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].slot, 2);
    EXPECT_EQ(sent[0].text, "[SISTEMA]ORDEN_CLIENTE:ORDEN_TECACC#%1#");
    // The loop leaves time at 1.5, so the next call comes at 2.0, which is 0.55 after the last
    // touch.
    time += 0.5f;
    Cmd_SendActionKeyOrder(&api, times, &players[2]);
    EXPECT_EQ(sent.size(), 2u);

    // The host's own player and offline players get the local prompt.
    Cmd_SendActionKeyOrder(&api, times, &players[0]);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(SysLines.actionKeyTimer, kHudTimerRequest);
    // Cleared so that the last check can't pass on the request set by the host's call.
    SysLines.actionKeyTimer = 0;
    NetworkRole = 0;
    Game_Imports.shell.online = 0;
    time += 1.0f;
    Cmd_SendActionKeyOrder(&api, times, &players[2]);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(SysLines.actionKeyTimer, kHudTimerRequest);
}

} // namespace
