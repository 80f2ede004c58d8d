// The object table and the players' inventories: object numbers from file
// names, adding, stacking, groups, using and selling, and the registration
// of the level's item objects.
#include "RulesSupport.h"

#include "Base/Text.h"
#include "Game/Host.h"
#include "Game/LevelConfigItems.h"
#include "Rules/Inventory.h"
#include "ShellApi/HudTables.h"
#include "datakit/ItemsData.h"

using namespace rulestest;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A rules world for the inventory tests. The object table, the inventory rows and the light flags
// are globals that outlive a test, so the constructor resets them. The imports it installs record
// script commands and player messages instead of carrying them out. They find the world through
// Self(), so only one InventoryWorld may exist at a time.
struct InventoryWorld : RulesWorld {
    explicit InventoryWorld(const datakit::LevelDesc& desc = datakit::Play_TestRoom()) : RulesWorld(desc)
    {
        NetworkRole = 0;
        HudTables_Reset();
        // This runs after the base class has built the level, so a test that wants the level's
        // objects in the table has to register them once the world exists.
        Inventory_ClearObjects();
        Inventory_ResetAll();
        GameVars.PlayerHasLight = GameVars.PlayerLightOn = 0;
        Self() = this;
        Game_Imports.rules.Execute = [](ServerApi*, Element*, const char* line) {
            Self()->executed.push_back(line);
            return 1;
        };
        Game_Imports.rules.ForwardToPlayer = [](ServerApi*, const char* word, Element*, const char* args) {
            Self()->forwarded.push_back(std::string(word) + " " + args);
            return 0;
        };
    }
    // The online tests set NetworkRole to 1; putting it back to 0 keeps that from reaching
    // whatever test runs next.
    ~InventoryWorld()
    {
        NetworkRole = 0;
        HudTables_Reset();
        Self() = nullptr;
    }
    // The imports are plain function pointers and cannot capture the world, hence this static
    // pointer. They use it without a null check, so they may only be called while the world lives.
    static InventoryWorld*& Self()
    {
        static InventoryWorld* self = nullptr;
        return self;
    }
    Element* Player(int slot = 0)
    {
        Element* p = NewElement("player");
        p->clientSlot = slot;
        return p;
    }
    // Names an object as the registration would.
    static void Define(int number, const char* name, const char* group = "", int price = 0)
    {
        // The number indexes Objects directly and must be a valid row. The price is written
        // separately because the naming call does not take one.
        Inventory_SetObjectNames(name, group, number, "objetos\\x.act");
        Objects[number].sellPrice = price;
    }
    std::vector<std::string> executed, forwarded;
};

// Gives back the slot the object landed in, or one of the Inventory_ refusal codes. Slot 1 holds
// the starting object, so the first object added to a fresh row gets slot 2.
int Add(InventoryWorld& w, Element* p, const char* file, int count, const char* name = "")
{
    return Inventory_AddObject(p, name, &w.api, file, 0, count);
}

TEST(Inventory, ObjectNumbersComeFromTheFileName)
{
    // The number is the run of digits that opens the name after the folder, and counts only from 1
    // to 50: 50_x gives 50, while 51_x and 00_x give 0. A name with no leading digit, an overlong
    // number and a null file give 0 as well.
    const struct {
        const char* file;
        int number;
    } cases[] = {
        {"objetos\\07_llave.act", 7}, {"objetos\\12.act", 12}, {"objetos\\3", 3},        {"objetos\\50_x.act", 50},
        {"objetos\\51_x.act", 0},     {"objetos\\", 0},        {"objetos\\_1.act", 0},   {"objetos\\llave.act", 0},
        {"objetos\\00_x.act", 0},     {"x", 0},                {"objetos\\123456789", 0}, {nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "null");
        EXPECT_EQ(Inventory_ObjectNumber(c.file), c.number);
    }
}

TEST(Inventory, ResetsGiveEveryRowItsFirstObject)
{
    InventoryWorld w;
    InventoryRows[3][5].object = 9;
    InventoryRows[0][5].object = 9;
    Inventory_ResetPlayer(3);
    Inventory_ResetPlayer(0);
    Inventory_ResetPlayer(16);
    EXPECT_EQ(InventoryRows[3][5].object, 0);
    EXPECT_EQ(InventoryRows[3][1].object, 0);
    // Resetting player 0 leaves its row alone, so the 9 survives until Inventory_ResetAll. Row 3
    // was emptied completely, its starting object included.
    EXPECT_EQ(InventoryRows[0][5].object, 9);
    Inventory_ResetAll();
    for (const auto& row : InventoryRows) {
        EXPECT_EQ(row[1].object, 1);
        EXPECT_EQ(row[1].selected, 1);
        EXPECT_EQ(row[1].count, 0);
        EXPECT_EQ(row[0].object, 0);
        EXPECT_EQ(row[5].object, 0);
    }
    EXPECT_EQ(&InventoryRows[0][0], &InventoryRows[0][0]);
}

TEST(Inventory, AddingStacksUpToNinetyNine)
{
    InventoryWorld w;
    InventoryWorld::Define(5, "Cuerda");
    Element* p = w.Player();
    EXPECT_EQ(Add(w, p, "objetos\\05_cuerda.act", 97, "Cuerda"), 2);
    // 97 and 5 would make 102; the stack stops at 99 and the call still reports the slot.
    EXPECT_EQ(Add(w, p, "objetos\\05_cuerda.act", 5), 2);
    EXPECT_EQ(InventoryRows[0][2].count, 99);
    // The object field of slot 0 is no object but the number of entries added beyond the starting
    // one: 1 here, and 3 once objects 6 and 7 have joined.
    EXPECT_EQ(InventoryRows[0][0].object, 1);
    // A count of 0 still adds one piece.
    EXPECT_EQ(Add(w, p, "objetos\\06_x.act", 0), 3);
    EXPECT_EQ(InventoryRows[0][3].count, 1);
    EXPECT_EQ(Add(w, p, "objetos\\07_x.act", 500), 4);
    EXPECT_EQ(InventoryRows[0][4].count, 99);
    // 99 is above the highest object number, so nothing is added and the entry counter stays at 3.
    EXPECT_EQ(Add(w, p, "objetos\\99_x.act", 1), Inventory_NoObject);
    EXPECT_EQ(InventoryRows[0][0].object, 3);
    EXPECT_EQ(InventoryChanged, 1);
    ASSERT_GE(w.texts.size(), 2u);
    EXPECT_EQ(w.texts[0], "Nuevo objeto en tu inventario: Cuerda");
    // No display name: the object's own.
    EXPECT_EQ(w.texts[1], "Nuevo objeto en tu inventario: Cuerda");
    // Object 6 has no name at all.
    EXPECT_EQ(w.texts[2], "Nuevo objeto en tu inventario");
}

TEST(Inventory, ATwentiethObjectDoesNotFit)
{
    InventoryWorld w;
    Element* p = w.Player();
    // Objects 2 to 20 go into the slots of the same number, since slot 1 is taken by the starting
    // object. That fills the row, and object 30 finds no place.
    for (int n = 2; n <= 20; ++n)
        EXPECT_EQ(Add(w, p, ("objetos\\" + std::to_string(n)).c_str(), 1), n);
    w.texts.clear();
    EXPECT_EQ(Add(w, p, "objetos\\30_x.act", 1), Inventory_Full);
    EXPECT_EQ(w.texts, std::vector<std::string>{"Tienes el inventario lleno"});
    EXPECT_EQ(Add(w, p, "objetos\\20", 1), 20);   // a carried one still stacks
}

TEST(Inventory, OneObjectOfAGroupAtATime)
{
    InventoryWorld w;
    InventoryWorld::Define(8, "Espada", "arma");
    InventoryWorld::Define(9, "Hacha", "ARMA");
    Element* p = w.Player();
    EXPECT_EQ(Add(w, p, "objetos\\08_espada.act", 1), 2);
    w.texts.clear();
    // Groups are compared without regard to case, so "ARMA" clashes with the carried "arma". The
    // message spells the group as the refused object does.
    EXPECT_EQ(Add(w, p, "objetos\\09_hacha.act", 1), Inventory_GroupCarried);
    EXPECT_EQ(w.texts, std::vector<std::string>{"No puedes llevar mas objetos del grupo ARMA"});
    EXPECT_EQ(InventoryRows[0][3].object, 0);
}

TEST(Inventory, NamesAreCutToSeventeenAndTheFirstWins)
{
    InventoryWorld w;
    Inventory_SetObjectNames("Una llave muy muy larga", "Llaves", 4, "objetos\\04_llave_dorada.act");
    // Object 4 is already named, so this second call changes none of its texts.
    Inventory_SetObjectNames("Otra", "Otro", 4, "objetos\\04_otra.act");
    Inventory_SetObjectNames("Nada", "", 0, "objetos\\x");
    EXPECT_STREQ(Objects[4].name, "Una llave muy muy");
    EXPECT_STREQ(Objects[4].group, "Llaves");
    // The file name is cut to 17 characters like the display name, and the folder counts:
    // "objetos\" takes 8 of them and "04_llave_" the other 9.
    EXPECT_STREQ(Objects[4].file, "objetos\\04_llave_");
}

TEST(Inventory, UsingTakesAPieceOrTheEntry)
{
    InventoryWorld w;
    Element* p = w.Player();
    Add(w, p, "objetos\\05", 3);
    // The fourth argument set to 1 takes a single piece, 3 to 2. With 0 the next call removes the
    // entry with both remaining pieces, and the counter in slot 0 drops back to 0.
    EXPECT_EQ(Inventory_UseObject(p, "objetos\\05_x.act", &w.api, 1, 0, 0), 5);
    EXPECT_EQ(InventoryRows[0][2].count, 2);
    EXPECT_EQ(Inventory_UseObject(p, "objetos\\05", &w.api, 0, 0, 0), 5);
    EXPECT_EQ(InventoryRows[0][2].object, 0);
    EXPECT_EQ(InventoryRows[0][0].object, 0);
    EXPECT_EQ(Inventory_UseObject(p, "objetos\\05", &w.api, 0, 0, 0), 5);   // nothing left: still the number
    EXPECT_EQ(Inventory_UseObject(p, "objetos\\xx", &w.api, 0, 0, 0), 0);
    EXPECT_EQ(Inventory_UseObject(nullptr, "objetos\\05", &w.api, 0, 0, 0), 0);

    // Entries of one object in two slots: all takes both.
    InventoryRows[0][4] = InventorySlot{6, 0, 2, 0, 0};
    InventoryRows[0][9] = InventorySlot{6, 0, 1, 0, 0};
    // The entries above were written straight into the row, so the counter has to be set by hand
    // to match them.
    InventoryRows[0][0].object = 2;
    // Without the fifth argument only the first matching entry goes: slot 4 is emptied and slot 9
    // keeps its object.
    Inventory_UseObject(p, "objetos\\06", &w.api, 0, 0, 0);
    EXPECT_EQ(InventoryRows[0][4].object, 0);
    EXPECT_EQ(InventoryRows[0][9].object, 6);
    InventoryRows[0][4] = InventorySlot{6, 0, 2, 0, 0};
    // With the fifth argument set, the search continues past the first match and empties slot 9
    // too.
    Inventory_UseObject(p, "objetos\\06", &w.api, 0, 1, 0);
    EXPECT_EQ(InventoryRows[0][4].object, 0);
    EXPECT_EQ(InventoryRows[0][9].object, 0);
}

TEST(Inventory, SellingAddsThePriceOrRefuses)
{
    InventoryWorld w;
    InventoryWorld::Define(3, "Gema", "", 40);
    InventoryWorld::Define(4, "Piedra", "", 0);
    veStr_Copy(CurrencyName, sizeof CurrencyName, "monedas");
    Element* p = w.Player();
    Add(w, p, "objetos\\03", 1);
    Add(w, p, "objetos\\04", 1);
    w.texts.clear();
    // The last argument asks for a sale. A price of 0 means the object cannot be sold, so the
    // entry stays in slot 3 and no command is run.
    Inventory_UseObject(p, "objetos\\04", &w.api, 0, 0, 1);
    EXPECT_EQ(InventoryRows[0][3].object, 4);
    Inventory_UseObject(p, "objetos\\03", &w.api, 0, 0, 1);
    EXPECT_EQ(InventoryRows[0][2].object, 0);
    // The money is added by a script command rather than directly; the refused sale before it left
    // no command here.
    EXPECT_EQ(w.executed, std::vector<std::string>{"OPE+ DINERO 40"});
    EXPECT_EQ(w.texts, (std::vector<std::string>{"No puedes vender Piedra", "Venta realizada. Precio: 40 monedas"}));
}

TEST(Inventory, ALightSourceLightsThePlayer)
{
    InventoryWorld w;
    InventoryWorld::Define(10, "Antorcha", "luz");
    Element* p = w.Player();
    Add(w, p, "objetos\\10_antorcha.act", 1);
    EXPECT_EQ(GameVars.PlayerHasLight, 1);
    EXPECT_EQ(w.texts.back(), "Ahora tienes una fuente de luz");
    // Switched on by hand, to show that losing the light source also puts the light out and not
    // just the flag for carrying one.
    GameVars.PlayerLightOn = 1;
    Inventory_UseObject(p, "objetos\\10", &w.api, 0, 0, 0);
    EXPECT_EQ(GameVars.PlayerHasLight, 0);
    EXPECT_EQ(GameVars.PlayerLightOn, 0);
    EXPECT_EQ(w.texts.back(), "Ya no tienes ninguna fuente de luz");
}

TEST(Inventory, OnlineAnotherPlayersTorchLeavesTheHostsLightAlone)
{
    InventoryWorld w;
    NetworkRole = 1;
    InventoryWorld::Define(10, "Antorcha", "Luz");
    Element* host = w.Player(0);
    // This entry marks the host's element. Online, the light flags follow the host alone, while
    // the guest's own gains and losses only produce the messages.
    host->itemAmount[ItemEntry_HostPlayer] = 1;
    Element* guest = w.Player(1);
    guest->onlineCharacter = 4;
    Add(w, guest, "objetos\\10_antorcha.act", 1);
    EXPECT_EQ(GameVars.PlayerHasLight, 0);
    EXPECT_EQ(w.texts.back(), "Ahora tienes una fuente de luz");
    Add(w, host, "objetos\\10_antorcha.act", 1);
    EXPECT_EQ(GameVars.PlayerHasLight, 1);
    GameVars.PlayerLightOn = 1;
    // The guest gives up a torch while the host still carries one, so both flags must stay at 1.
    Inventory_UseObject(guest, "objetos\\10", &w.api, 0, 0, 0);
    EXPECT_EQ(GameVars.PlayerHasLight, 1);
    EXPECT_EQ(GameVars.PlayerLightOn, 1);
    EXPECT_EQ(w.texts.back(), "Ya no tienes ninguna fuente de luz");
}

TEST(Inventory, OnlineEachCharacterHasItsRowAndItsClientACopy)
{
    InventoryWorld w;
    NetworkRole = 1;
    InventoryWorld::Define(3, "Gema");
    Element* host = w.Player(0);
    host->itemAmount[ItemEntry_HostPlayer] = 1;
    Element* guest = w.Player(1);
    guest->onlineCharacter = 4;
    Add(w, guest, "objetos\\03_gema.act", 2);
    EXPECT_EQ(InventoryRows[4][2].object, 3);
    EXPECT_EQ(InventoryRows[0][2].object, 0);
    // The guest's client is told the object number, the count and the name. The host's own
    // addition below sends nothing, which is why the list stays at one entry.
    EXPECT_EQ(w.forwarded, std::vector<std::string>{"PINV 3_objeto.act 2 Gema"});
    Add(w, host, "objetos\\03_gema.act", 1);
    EXPECT_EQ(InventoryRows[0][2].object, 3);
    EXPECT_EQ(w.forwarded.size(), 1u);
    const GameRules* rules = Rules_GameRules(nullptr);
    ASSERT_NE(rules->ResetInventory, nullptr);
    // The rules table takes the row number, here the guest's character 4.
    rules->ResetInventory(4);
    EXPECT_EQ(InventoryRows[4][2].object, 0);
}

// The class is declared before its entities are added. They keep the order of the list, which the
// tests rely on when they index the actor rows.
datakit::LevelDesc ObjectsRoom(const std::vector<Fields>& objects)
{
    datakit::LevelDesc d = datakit::Play_TestRoom();
    datakit::ItemsData_DeclareItemObject(d);
    for (const Fields& f : objects)
        datakit::ItemsData_Add(d, "ItemObject", veVec3{10, 20, 30}, f);
    return d;
}

TEST(Inventory, RegistrationFillsTheObjectRowsAndTheActorRows)
{
    InventoryWorld w(ObjectsRoom({
        {{"modelo", "03_gema.act"}, {"nombre", ""}, {"grupo", "Bandera"}, {"apariencia", "120"}, {"alpha", "180.7"},
         {"apariencia2", "7"}, {"distancia", "-5"}, {"accion1", "Usar la gema brillante ya"}, {"precio_venta", "30"},
         {"cantidad", "2"}},
        {{"modelo", "llave.act"}, {"nombre", "Llave"}, {"numero", "9"}, {"distancia", "900"},
         {"apariencia", "300"}},
        {{"modelo", "03_otra.act"}, {"nombre", "Otra"}, {"precio_venta", "99"}, {"precio_compra", "15"}},
    }));
    // The defaults go in first because registration writes the entities' looks over them; a
    // refused value such as appearance 300 then leaves the default in place.
    ActorSettings_SetFirstLoadDefaults();
    EXPECT_EQ(Inventory_RegisterItemObjects(w.world), 1);
    EXPECT_TRUE(playtest::Errors().empty());
    // An empty name is replaced by this text. The third entity has the same number 3 and does not
    // replace it.
    EXPECT_STREQ(Objects[3].name, "Sin nombre");
    EXPECT_STREQ(Objects[3].group, "Bandera");
    EXPECT_STREQ(Objects[3].file, "objetos\\03_gema.a");
    EXPECT_STREQ(Objects[3].lines[0], "Usar la gema brillante ya");
    EXPECT_EQ(Objects[3].sellPrice, 30);
    // The first entity gives no buying price, so the 15 of the third is taken, while its selling
    // price of 99 does not displace the 30 already there.
    EXPECT_EQ(Objects[3].buyPrice, 15);
    EXPECT_EQ(Objects[3].value, 2);
    EXPECT_EQ(Objects[3].homePosition.z, 30);
    EXPECT_FLOAT_EQ(Objects[3].placementDelay, 3.0f);
    // The file name "llave.act" has no number, so the numero field supplies the 9.
    EXPECT_STREQ(Objects[9].name, "Llave");
    EXPECT_EQ(ActorSettings.look[kItemObjectActorBase].appearance, 120);
    EXPECT_EQ(ActorSettings.look[kItemObjectActorBase].secondAppearance, 7);
    // The fraction of 180.7 is dropped, not rounded. Likewise the distance of -5 is raised to 0
    // below, while 900 passes unchanged.
    EXPECT_EQ(ActorSettings.alpha[kItemObjectActorBase], 180);
    EXPECT_EQ(ActorSettings.look[kItemObjectActorBase].drawDistance, 0);
    EXPECT_EQ(ActorSettings.look[kItemObjectActorBase + 1].drawDistance, 900);
    EXPECT_NE(ActorSettings.look[kItemObjectActorBase + 1].appearance, 300);
    EXPECT_EQ(ItemObjectRows[0].object, 3);
    EXPECT_EQ(ItemObjectRows[0].flag, 1);
    EXPECT_EQ(ItemObjectRows[1].object, 9);
    // The repeated object 3 has its flag at 0, unlike the first entity to use that number.
    EXPECT_EQ(ItemObjectRows[2].flag, 0);
}

TEST(Inventory, AnObjectWithoutANumberIsCritical)
{
    // The file name has no number to fall back on, and 51 is one past the highest allowed.
    // Registration then returns 0 and reports exactly one error.
    InventoryWorld w(ObjectsRoom({{{"modelo", "llave.act"}, {"numero", "51"}}}));
    EXPECT_EQ(Inventory_RegisterItemObjects(w.world), 0);
    ASSERT_EQ(playtest::Errors().size(), 1u);
    EXPECT_EQ(playtest::Errors()[0], "[ERROR] N\xFAmero de objeto en 'llave.act' fuera de rango en la zorvane  \n");
}

TEST(Inventory, AHundredItemObjectsAtMost)
{
    std::vector<Fields> many(101, Fields{{"modelo", "04_x.act"}});
    // The last of the 101 entities has its own number, so whether it was registered shows in row 5
    // of the object table.
    many.back() = Fields{{"modelo", "05_ultimo.act"}, {"nombre", "Ultimo"}};
    InventoryWorld w(ObjectsRoom(many));
    // The surplus entity is skipped without an error: index 99 holds the hundredth entity, object
    // 4, and object 5 stays unnamed.
    EXPECT_EQ(Inventory_RegisterItemObjects(w.world), 1);
    EXPECT_EQ(ItemObjectRows[99].object, 4);
    EXPECT_EQ(Objects[5].name[0], '\0');
}

} // namespace
