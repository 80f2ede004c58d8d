// The inventory commands: giving, using, removing, selling and counting
// objects offline, and on an online server with the client's copy of its
// player's inventory following the lines it is sent.
#include "VarCmdSupport.h"

#include "Commands/CmdInventory.h"

#include <cstring>

namespace {

using Strings = std::vector<std::string>;

// Offline fixture whose player has client slot 0, so what the commands give lands in inventory row
// 0, the row Entries reads by default. Object 3 is a gem and object 5 a key. Commands can name
// either by its file, such as 03_gema.act, or by its bare number.
class InventoryCommands : public varcmd::VarCmdFixture {
protected:
    void SetUp() override
    {
        VarCmdFixture::SetUp();
        Inventory_SetObjectNames("Gema", "", 3, "objetos\\03_gema.act");
        Inventory_SetObjectNames("Llave", "", 5, "objetos\\05_llave.act");
        // The price is credited once for a sold stack: the sale test gives 4 gems, sells them and
        // expects 10, not 40.
        Objects[3].sellPrice = 10;
        player.clientSlot = 0;
    }
    // The count of each entry of row that holds object, in slot order.
    static std::vector<int> Entries(int object, int row = 0)
    {
        std::vector<int> counts;
        // Slots run from 2 up to and including kInventorySlots. Slot 0 lies outside this count, so
        // a test that cares about it has to look at the row itself.
        for (int s = 2; s <= kInventorySlots; ++s)
            if (InventoryRows[row][s].object == object)
                counts.push_back(InventoryRows[row][s].count);
        return counts;
    }
    Element player{};
};

TEST_F(InventoryCommands, ObjectsAreGivenUsedAndCounted)
{
    struct Step {
        const char* line;
        std::vector<int> gems;
    };
    // The steps share one inventory, so each count follows from the step before and the order
    // matters: 12, less 1 is 11, less 1 is 10, a count of 0 still takes one for 9, -2 takes none,
    // and 3,2 takes two for 7. Giving 150 to an empty row stops at 99.
    const Step steps[] = {
        {"pinv 03_gema.act 12 Gema", {12}},
        {"pinv 03_gema.act 12", {12}},          // a name is required
        {"qinvuso 03_gema.act 1", {11}},
        {"qinvuso 3", {10}},                    // the bare number, no count: one piece
        {"qinvuso 3 0", {9}},
        {"qinvuso 3 -2", {9}},
        {"qinvuso 3,2", {7}},
        {"qinv 3", {}},                         // the whole stack
        {"pinv 3,150,Gema", {99}},
        {"qinvuso 3 150", {}},                  // 99 uses empty it, the rest find nothing
        {"pinv 03_gema.act 12 Gema", {12}},
        {"qinvuso 03_gema.act 11", {1}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        // The result is 1 even for lines that change nothing, such as the pinv without a name, so
        // the counts below are what tells success from refusal.
        EXPECT_EQ(Exec(s.line, &player), 1);
        EXPECT_EQ(Entries(3), s.gems);
    }
    EXPECT_EQ(SentTo(0).front(), "Nuevo objeto en tu inventario: Gema");

    Exec("pinv 05_llave.act 2 Llave", &player);
    Exec("pinv 05_llave.act 4 Llave", &player);
    struct Count {
        const char* line;
        std::string value;
    };
    // Object 3 counts 1 because the last step above left one gem, and object 5 counts 6 from the
    // two gives of 2 and 4. An object not held writes 0, while a line without a variable name
    // writes nothing.
    const Count counts[] = {
        {"dame_objeto_inventario 5 N", "6"},
        {"dame_objeto_inventario 05_llave.act,N", "6"},
        {"dame_objeto_inventario 3 N", "1"},
        {"dame_objeto_inventario 9 N", "0"},
        {"dame_objeto_inventario 0 N", "0"},
        {"dame_objeto_inventario 5", "sin"},
    };
    for (const Count& c : counts) {
        SCOPED_TRACE(c.line);
        // N starts each case as sin, so a command that leaves it alone can be told from one that
        // stores 0.
        Var_Set("N", 0, "sin");
        Exec(c.line, &player);
        EXPECT_EQ(Var("N"), c.value);
    }

    // Without an event player nothing is given.
    CmdDispatch = CmdDispatchGlobals{};
    Exec("pinv 05_llave.act 1 Llave");
    // One entry of 6 also shows that the second give was added to the first entry instead of
    // opening another.
    EXPECT_EQ(Entries(5), std::vector<int>{6});
}

TEST_F(InventoryCommands, QinvRemovesTheFirstEntryAndQtinEveryOne)
{
    // Each entry's count equals its slot number, so the counts that remain tell which slot was
    // emptied: {4, 6} means slot 2 went first.
    for (int s : {2, 4, 6}) {
        InventoryRows[0][s].object = 5;
        InventoryRows[0][s].count = static_cast<uint16_t>(s);
    }
    // Slot 0 holds object 3, which neither command below names, yet it must be empty at the end.
    InventoryRows[0][0].object = 3;
    Exec("qinv 05_llave.act", &player);
    EXPECT_EQ(Entries(5), (std::vector<int>{4, 6}));
    Exec("qtin 05_llave.act", &player);
    EXPECT_TRUE(Entries(5).empty());
    EXPECT_EQ(InventoryRows[0][0].object, 0);
}

TEST_F(InventoryCommands, TheSelectedObjectIsSoldOnlyWhenTheActionSellsIt)
{
    struct Case {
        const char* object;
        const char* action;
        std::vector<int> gems;
        std::string money;
    };
    // Both variables decide the sale: object 0 sells nothing even with Vender, and Usar sells
    // nothing even with object 3. The action is matched without regard to case, and SELL counts as
    // well as vender.
    const Case cases[] = {
        {"0", "Vender", {4}, "0"},
        {"3", "Usar", {4}, "0"},
        {"3", "vender", {}, "10"},
        {"3", "SELL", {}, "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + c.action);
        // Every case starts with empty rows, but the sell price of object 3 has to outlive this
        // reset, as the later cases still earn 10.
        Inventory_ResetAll();
        Var_Set("DINERO", 0, "0");
        Exec("pinv 03_gema.act 4 Gema", &player);
        Var_Set("OBJETO_SELECCIONADO", 0, c.object);
        Var_Set("ACCION_SELECCIONADA", 0, c.action);
        EXPECT_EQ(Exec("qinvvender x", &player), 1);
        EXPECT_EQ(Entries(3), c.gems);
        EXPECT_EQ(Var("DINERO"), c.money);
    }
}

class OnlineInventoryCommands : public InventoryCommands {
protected:
    void SetUp() override
    {
        InventoryCommands::SetUp();
        GoOnline();
    }
};

TEST_F(OnlineInventoryCommands, TheEventPlayersClientGetsTheLineAndTheServerRunsItToo)
{
    Element* remote = &players[2];         // character 3: inventory row 3
    EXPECT_EQ(Exec("pinv 03_gema.act 5 Gema", remote), 1);
    EXPECT_EQ(Entries(3, 3), std::vector<int>{5});
    // The forwarded pinv is rewritten with the object's number, 3_objeto.act in place of
    // 03_gema.act, whereas the qinvuso and qinv lines below go out as typed.
    EXPECT_EQ(SentTo(2).front(), Forwarded("PINV 3_objeto.act 5 Gema"));
    sent.clear();
    Exec("qinvuso 3 2", remote);
    Exec("qinv 3", remote);
    EXPECT_TRUE(Entries(3, 3).empty());
    EXPECT_EQ(SentTo(2), (Strings{Forwarded("qinvuso 3 2"), Forwarded("qinv 3")}));

    // The remote player's own row was emptied above, so an answer of 8 can come only from row 5,
    // that of the first recipient.
    CmdDispatch.recipients[0] = &players[1];
    InventoryRows[5][7].object = 3;
    InventoryRows[5][7].count = 8;
    Exec("dame_objeto_inventario 3 N", remote);
    EXPECT_EQ(Var("N"), "8") << "the first recipient's row";
}

TEST_F(OnlineInventoryCommands, ASaleCreditsTheSellerAloneWhateverTheRecipients)
{
    Element* seller = &players[2];
    // The seller is the second of three recipients, and each has a DINERO of its own, kept under
    // its online character. A sale applied to every recipient would show up in characters 5 and 7.
    for (int p = 1; p < 4; ++p) {
        CmdDispatch.recipients[p - 1] = &players[p];
        Var_Set("DINERO", players[p].onlineCharacter, "0");
    }
    Exec("pinv 03_gema.act 1 Gema", seller);
    Var_Set("OBJETO_SELECCIONADO", 0, "3");
    Var_Set("ACCION_SELECCIONADA", 0, "Vender");
    sent.clear();
    Exec("qinvvender x", seller);
    EXPECT_EQ(Var("DINERO", 3), "10");
    EXPECT_EQ(Var("DINERO", 5), "0");
    EXPECT_EQ(Var("DINERO", 7), "0");
    const Strings toSeller = SentTo(2);
    ASSERT_GE(toSeller.size(), 2u);
    EXPECT_EQ(toSeller[0], Forwarded("qinvvender x"));
    EXPECT_EQ(toSeller[1], Forwarded("PONE DINERO=10"));
    EXPECT_TRUE(SentTo(1).empty());
    EXPECT_EQ(CmdDispatch.recipients[0], &players[1]) << "the script's recipients come back";
    EXPECT_EQ(CmdDispatch.recipients[2], &players[3]);
}

TEST_F(OnlineInventoryCommands, TheClientsCopyFollowsTheLinesItIsSent)
{
    // What the server sends a remote player's client, run from the client's
    // queue for its local player (row 0 of the client's own inventory).
    Exec("pinv 03_gema.act 3 Gema", &players[2]);
    Exec("qinvuso 3", &players[2]);
    Strings lines;
    for (const std::string& text : SentTo(2)) {
        // Other messages sent to the player lack this prefix and are skipped. The substr below
        // drops the prefix and also the last character, which closes the forwarded line.
        const std::string prefix = "[SISTEMA]TELE_COM_CLI:";
        if (text.rfind(prefix, 0) == 0)
            lines.push_back(text.substr(prefix.size(), text.size() - prefix.size() - 1));
    }
    ASSERT_EQ(lines.size(), 2u);

    // The same globals now play the client. The server's rows are cleared first, so the 2 gems
    // expected at the end, 3 given less 1 used, can come only from the queued lines.
    NetworkRole = 2;
    CurrentServer = nullptr;
    CmdDispatch = CmdDispatchGlobals{};
    Inventory_ResetAll();
    Element local{};
    local.clientSlot = 0;
    // Queued lines start at slot 1, because the used field of slot 0 holds the number of lines
    // waiting.
    int slot = 1;
    for (const std::string& line : lines) {
        EXPECT_EQ(Cmd_QueuedLineAllowed(line.c_str()), 1) << line;
        NetCmdQueue[slot].used = 1;
        std::snprintf(NetCmdQueue[slot].text, sizeof NetCmdQueue[slot].text, "%s", line.c_str());
        ++slot;
    }
    NetCmdQueue[0].used = static_cast<uint8_t>(lines.size());
    Cmd_RunQueued(&api, &local);
    EXPECT_EQ(Entries(3), std::vector<int>{2});
}

} // namespace
