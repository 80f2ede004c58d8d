// Item objects: their spawn (actor rows, bounds, the flag and the team
// bases), the pickup with its command file and inventory, buying, carrying
// in front of the view, coming back, being placed by the object table, and
// capture the flag online.
#include "RulesSupport.h"

#include "Base/Text.h"
#include "Game/GameImports.h"
#include "Game/GameTestSupport.h"
#include "Game/Host.h"
#include "Game/LevelConfigItems.h"
#include "Game/LevelIndex.h"
#include "Rules/Inventory.h"
#include "Rules/ItemObject.h"
#include "ShellApi/HudTables.h"
#include "datakit/ItemsData.h"

#include <cmath>
#include <set>

using namespace rulestest;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Shared by the objects and the player, so position checks compare against x 0, y 20 and z -800. A
// test that moves something picks other coordinates, which makes a return to this point visible.
const veVec3 kAt{0, 20, -800};

// Builds the level by adding one entity per field list, in list order. That order matters: the
// tests read objects[0] as the first list and expect it on the first actor row. The room is taken
// by value, so a caller can pass one with start settings of its own.
datakit::LevelDesc ObjectsRoom(const std::vector<Fields>& objects, datakit::LevelDesc d = datakit::Play_TestRoom())
{
    // The class is declared before the entities that use it are added.
    datakit::ItemsData_DeclareItemObject(d);
    for (const Fields& f : objects)
        datakit::ItemsData_Add(d, "ItemObject", kAt, f);
    return d;
}

// A world with the item object tables emptied and the server calls replaced by recorders. The
// recorders are lambdas without captures and reach the world through Self(), so one ObjectWorld
// may be alive at a time; a second would take over the pointer and clear it on leaving.
struct ObjectWorld : RulesWorld {
    explicit ObjectWorld(const datakit::LevelDesc& desc) : RulesWorld(desc)
    {
        // These tables are globals that outlive a world, so they are emptied before anything
        // registers or spawns. The last assignment is needed besides Inventory_ClearObjects, which
        // resets the object count but leaves gameMode as it was.
        HudTables_Reset();
        Inventory_ClearObjects();
        Inventory_ResetAll();
        ItemObjects = ItemObjectGlobals{};
        Self() = this;
        // Records the line and reports success without carrying it out. A purchase therefore shows
        // up as a command in executed, while money keeps the value the test gave it.
        Game_Imports.rules.Execute = [](ServerApi*, Element*, const char* line) {
            Self()->executed.push_back(line);
            return 1;
        };
        // Answers with money whatever variable is asked for, so a test sets the player's purse
        // through that one field.
        Game_Imports.rules.GetVariable = [](char*, int, const char*) { return Self()->money; };
        // Keeps the row and the file as one string, such as "300 objetos\03_gema.act", so a single
        // comparison checks both and their order.
        api.SetActorIndex = [](void*, int16_t index, const char*, const char* file) {
            Self()->actorFiles.push_back(std::to_string(index) + " " + file);
        };
        // Comes last in the constructor, once the tables are empty and the recorders are in place,
        // and before a test can call Spawn.
        EXPECT_EQ(Inventory_RegisterItemObjects(world), 1);
    }
    // Leaves the globals empty for whichever test runs next and drops the pointer, since the
    // recorders must not reach a destroyed world.
    ~ObjectWorld()
    {
        HudTables_Reset();
        ItemObjects = ItemObjectGlobals{};
        Self() = nullptr;
    }
    // Returns a reference to a function-local static, so the constructor and destructor can assign
    // through the same call that the recorders read.
    static ObjectWorld*& Self()
    {
        static ObjectWorld* self = nullptr;
        return self;
    }

    // Every ItemObject entity spawned in level order, as the server does.
    std::vector<Element*> Spawn()
    {
        std::vector<Element*> out;
        veEntityGroup* set = veWorld_FindEntitySet(world, kItemObjectClass);
        // A null previous entity asks for the first of the set. With no set the loop is skipped
        // and the result is empty, so a caller that indexes it needs a level with an object in it.
        for (veLevelEntity* e = set ? veEntity_NextInSet(set, nullptr) : nullptr; e; e = veEntity_NextInSet(set, e)) {
            Element* el = NewElement(kItemObjectClass);
            el->entityData = veEntity_GetData(e);
            char name[64];
            veEntity_CopyName(e, sizeof name, name);
            EXPECT_EQ(ItemObject_Spawn(&api, el, el->entityData, name), 1);
            out.push_back(el);
        }
        return out;
    }

    // Stands the player on kAt with a 60-unit wide box, marks its slot as having a move, and names
    // it "Ana", the name the flag messages are compared with. It sets no team, health or buttons;
    // tests that need them write them afterwards.
    Element* Player(int slot = 0)
    {
        Element* p = NewElement("player");
        p->clientSlot = slot;
        p->actorIndex = 0;
        hasMove[slot] = true;
        p->position = kAt;
        p->bounds = veExtBox{{-30, -5, -30}, {30, 195, 30}};
        veStr_Copy(p->playerName, sizeof p->playerName, "Ana");
        return p;
    }

    // Looks for the whole text, not a part of it, among everything said since the world was made.
    // It can't tell when a text was said, so a message that is expected twice has to be counted
    // instead.
    bool Said(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }

    std::vector<std::string> executed, actorFiles;
    int money = 0;
};

// Two objects with different fields show which values come from the level and which are defaults.
// The first takes its number 3 from the digits that open its model name; "llave.act" has none, so
// there the number 9 comes from "numero".
TEST(ItemObject, SpawnGivesEachObjectItsActorRowBoundsAndNumber)
{
    ObjectWorld w(ObjectsRoom({
        {{"modelo", "03_gema.act"}, {"escala", "2"}, {"ancho_x", "12"}, {"alto", "40"}, {"ancho_z", "8"},
         {"radar", "2"}, {"precio_compra", "5"}, {"rot_y", "90"}},
        {{"modelo", "llave.act"}, {"numero", "9"}, {"radar", "1"}},
    }));
    const std::vector<Element*> objects = w.Spawn();
    ASSERT_EQ(objects.size(), 2u);
    Element* gem = objects[0];
    EXPECT_EQ(gem->actorIndex, kItemObjectActorBase);
    EXPECT_EQ(gem->baseActorIndex, kItemObjectActorBase);
    EXPECT_EQ(objects[1]->actorIndex, kItemObjectActorBase + 1);
    // Compared as a whole, so a further flag set by the spawn would fail here too.
    EXPECT_EQ(gem->flags, ElementFlag_TouchOnContact | ElementFlag_Actor);
    EXPECT_EQ(gem->motion, 255);
    EXPECT_EQ(gem->scale, 2.0f);
    // The widths spread to both sides, 12 giving -12 on x and 8 giving 8 as the upper z. The
    // height is uneven: with "alto" 40 the box runs from -20 to 40.
    EXPECT_EQ(gem->bounds.Min.x, -12.0f);
    EXPECT_EQ(gem->bounds.Min.y, -20.0f);
    EXPECT_EQ(gem->bounds.Max.y, 40.0f);
    EXPECT_EQ(gem->bounds.Max.z, 8.0f);
    // Two status bits carry the radar setting: "radar" 2 sets both, 0x300, and "radar" 1 sets just
    // 0x100. The mask keeps other status bits out of the comparison.
    EXPECT_EQ(gem->statusBits & 0x300, 0x300);
    EXPECT_EQ(objects[1]->statusBits & 0x300, 0x100);
    EXPECT_FLOAT_EQ(gem->position.z, kAt.z);
    EXPECT_FLOAT_EQ(gem->previousPosition.y, kAt.y);
    // A quarter turn about y.
    EXPECT_NEAR(gem->transform.AX, 0.0f, 1e-5f);
    // The second object has no "rot_y" and stays unturned, so its AX is 1, the cosine of 0, where
    // the first has 0, the cosine of 90 degrees.
    EXPECT_NEAR(objects[1]->transform.AX, 1.0f, 1e-5f);
    const ItemObjectState s = ItemObject_GetState(gem);
    EXPECT_EQ(s.objectNumber, 3);
    // A price of 5 is enough to put the object up for sale.
    EXPECT_EQ(s.forSale, 1);
    EXPECT_EQ(ItemObject_GetState(objects[1]).objectNumber, 9);
    EXPECT_EQ(w.actorFiles, (std::vector<std::string>{"300 objetos\\03_gema.act", "301 objetos\\llave.act"}));
    EXPECT_TRUE(playtest::Errors().empty());
}

// A full level of objects beside its eight enemy kinds: every object has a
// row of its own, none of the enemies' 120-127, and each is one the client
// draws, marks and hints as an item object.
TEST(ItemObject, AHundredObjectsTakeRowsOfTheirOwnBesideTheEnemies)
{
    std::vector<Fields> fields;
    // The fields are the same for each object, so the rows can differ only through the order of
    // spawning.
    for (int k = 0; k < kMaxItemObjects; ++k)
        fields.push_back({{"modelo", "03_gema.act"}, {"radar", "1"}, {"alpha", "200"}});
    ObjectWorld w(ObjectsRoom(fields));
    // The rules' world holds a few elements: each entity spawns into the
    // same one in turn.
    Element* e = w.NewElement(kItemObjectClass);
    ASSERT_NE(e, nullptr);
    veEntityGroup* set = veWorld_FindEntitySet(w.world, kItemObjectClass);
    std::set<int> rows;
    int k = 0;
    for (veLevelEntity* entity = set ? veEntity_NextInSet(set, nullptr) : nullptr; entity;
         entity = veEntity_NextInSet(set, entity), ++k) {
        // Clears what the previous spawn left in the shared element. The used mark and the entity
        // data are set after it, so that the spawn sees a live element with its own entity.
        Server_InitElement(e);
        e->used = 1;
        e->entityData = veEntity_GetData(entity);
        ASSERT_EQ(ItemObject_Spawn(&w.api, e, e->entityData, "gema"), 1);
        const int row = e->actorIndex;
        SCOPED_TRACE(k);
        EXPECT_TRUE(row < 120 || row > 127) << "row " << row << " is an enemy's";
        EXPECT_TRUE(LevelIndex_IsItemObjectRow(row)) << "row " << row;
        EXPECT_EQ(ActorSettings.alpha[row], 200) << "the object's own alpha row";
        // A set drops duplicates, so the size of 100 checked below proves that no two objects
        // share a row.
        rows.insert(row);
    }
    EXPECT_EQ(rows.size(), 100u);
    ASSERT_EQ(w.actorFiles.size(), 100u);
    // Rows are handed out upwards from 300, so the hundredth object stands on 300 + 99 = 399, and
    // its file is the last one registered.
    EXPECT_EQ(w.actorFiles.back(), std::to_string(kItemObjectActorLast) + " objetos\\03_gema.act");
}

// Four group names cover the cases. The group is recognised as "bandera" here and as "Bandera" in
// the capture tests, so the second object loses out for coming later and not for its spelling.
TEST(ItemObject, TheFirstFlagIsTheFlagAndBasesNeverRespawn)
{
    ObjectWorld w(ObjectsRoom({
        {{"modelo", "04_a.act"}, {"grupo", "bandera"}, {"reaparece", "1"}},
        {{"modelo", "05_b.act"}, {"grupo", "Bandera"}},
        {{"modelo", "06_c.act"}, {"grupo", "Base equipo C"}, {"reaparece", "1"}},
        {{"modelo", "07_d.act"}, {"grupo", "Base equipo I"}, {"reaparece", "1"}},
    }));
    const std::vector<Element*> o = w.Spawn();
    ASSERT_EQ(o.size(), 4u);
    EXPECT_EQ(ItemObjects.levelHasFlag, 1);
    EXPECT_EQ(ItemObjects.flagActor, kItemObjectActorBase);
    EXPECT_EQ(ItemObject_GetState(o[0]).isFlag, 1);
    // The level asked for a respawn with "reaparece" 1, but being the flag overrides it. The same
    // holds for the base of team C below.
    EXPECT_EQ(ItemObject_GetState(o[0]).respawns, 0);
    // The flag gets a box and both radar bits without any field asking for them. The second
    // object, an ordinary one, keeps the zero width that a missing "ancho_x" gives.
    EXPECT_EQ(o[0]->bounds.Max.x, 100.0f);
    EXPECT_EQ(o[0]->statusBits & 0x300, 0x300);
    EXPECT_EQ(ItemObject_GetState(o[1]).isFlag, 0);
    EXPECT_EQ(o[1]->bounds.Max.x, 0.0f);
    EXPECT_EQ(ItemObject_GetState(o[2]).teamBase, 3);
    EXPECT_EQ(ItemObject_GetState(o[2]).respawns, 0);
    EXPECT_EQ(ItemObject_GetState(o[3]).teamBase, 0);
    EXPECT_EQ(ItemObject_GetState(o[3]).respawns, 1);
}

// Walks the object count over its limit by setting it by hand, which spares the test a level with
// a hundred and one entities.
TEST(ItemObject, TheHundredAndFirstIsNotSetUpAndLostDataIsCritical)
{
    ObjectWorld w(ObjectsRoom({{{"modelo", "04_x.act"}}}));
    // A level's hundredth object takes the last actor row.
    ItemObjects.count = 99;
    EXPECT_EQ(w.Spawn()[0]->actorIndex, kItemObjectActorLast);
    // Spawns the same entity again as number 101. No row is left, so it gets -1 and neither a
    // touch nor a control, which keeps it out of play.
    Element* last = w.Spawn()[0];
    EXPECT_EQ(last->actorIndex, -1);
    // The packed record's pointer fields are read by copy.
    const TouchFn lastTouch = last->touch;
    const ControlProc lastControl = last->control;
    EXPECT_EQ(lastTouch, nullptr);
    EXPECT_EQ(lastControl, nullptr);
    // The count goes on past the limit: 99, then 100 for the last object with a row, then 101 for
    // the one without.
    EXPECT_EQ(ItemObjects.count, 101);
    // The next level's reset numbers its objects from the first row again;
    // the online game's mode stays.
    ItemObjects.gameMode = 1;
    Inventory_ClearObjects();
    EXPECT_EQ(ItemObjects.count, 0);
    EXPECT_EQ(ItemObjects.gameMode, 1);
    EXPECT_EQ(w.Spawn()[0]->actorIndex, kItemObjectActorBase);

    ItemObjects = ItemObjectGlobals{};
    Element* e = w.NewElement(kItemObjectClass);
    // Lost data still returns 1, the same as a good spawn, so the failure has to be read from the
    // error log and from the row of -1.
    EXPECT_EQ(ItemObject_Spawn(&w.api, e, nullptr, "perdido"), 1);
    ASSERT_EQ(playtest::Errors().size(), 1u);
    EXPECT_EQ(playtest::Errors()[0], "[ERROR 01] Datos perdidos de la zorvane perdido \n");
    EXPECT_EQ(e->actorIndex, -1);
}

// Follows one object through its life: taken at time 1, hidden for its delay of 10 and shown again
// after 11. The control is called by hand at chosen times, because setting w.time moves nothing by
// itself.
TEST(ItemObject, APickupRunsTheFileFillsTheInventoryAndComesBack)
{
    ObjectWorld w(ObjectsRoom({{{"modelo", "03_gema.act"}, {"nombre", "Gema"}, {"recogible", "1"},
                                {"inventario", "1"}, {"cantidad", "2"}, {"reaparece", "1"}, {"retardo", "10"},
                                {"comando", "gema.txt"}, {"vuelve", "1"}, {"%Name%", "gema_sala"}}}));
    Element* gem = w.Spawn()[0];
    Element* p = w.Player();
    w.time = 1;
    ItemObject_Touch(&w.api, gem, p, 0);
    ASSERT_EQ(w.files.size(), 1u);
    EXPECT_EQ(w.files[0].file, "gema.txt");
    EXPECT_EQ(w.files[0].player, p);
    EXPECT_EQ(w.files[0].second, nullptr);
    // The command file learns what was taken through these variables: the object number 3 and the
    // entity's "%Name%", which differs from its display name "Gema".
    EXPECT_EQ(w.vars["EVENTO_NUM_OBJETO"], "3");
    EXPECT_EQ(w.vars["EVENTO_NOM_ITEMOBJECT"], "gema_sala");
    // Row 2 is where the first object taken lands, whatever its number: the gem with number 3 here
    // and the sword with number 8 in the buying test. The count is the 2 of "cantidad".
    EXPECT_EQ(InventoryRows[0][2].object, 3);
    EXPECT_EQ(InventoryRows[0][2].count, 2);
    EXPECT_EQ(InventoryRows[0][2].actorRow, kItemObjectActorBase);
    EXPECT_EQ(gem->actorIndex, -1);
    EXPECT_EQ(w.sounds, std::vector<int>{kItemObjectSound});
    // Pushed away while hidden, it comes home with a flash once its delay
    // has passed.
    gem->transform.TX = 300;
    gem->position.x = 300;
    // Taken at 1 with a delay of 10, it is due at 11. At 10.5 it must still be hidden, and at 11.5
    // it must be back at x 0 instead of the 300 it was pushed to.
    w.time = 10.5f;
    ItemObject_Control(&w.api, gem, nullptr, 0.1f);
    EXPECT_EQ(gem->actorIndex, -1);
    w.time = 11.5f;
    ItemObject_Control(&w.api, gem, nullptr, 0.1f);
    EXPECT_EQ(gem->actorIndex, kItemObjectActorBase);
    EXPECT_FLOAT_EQ(gem->position.x, kAt.x);
    ASSERT_EQ(w.blasts.size(), 1u);
    EXPECT_EQ(w.blasts[0].sound, kItemObjectReturnSound);
}

// Covers two ways to be refused: a command file that answers 0, and an object whose "recogible" is
// 0. In both cases the object keeps its actor row.
TEST(ItemObject, AFileThatSaysNoOrAnObjectThatCannotBeTakenStaysWhereItIs)
{
    ObjectWorld w(ObjectsRoom({{{"modelo", "03_gema.act"}, {"recogible", "1"}, {"inventario", "1"},
                                {"comando", "no.txt"}},
                               {{"modelo", "04_roca.act"}, {"recogible", "0"}}}));
    const std::vector<Element*> o = w.Spawn();
    Element* p = w.Player();
    // The file still runs, as the count of one at the end shows, but its answer of 0 stops the
    // pickup before the inventory is filled or the object hidden.
    w.fileResult = 0;
    w.time = 1;
    ItemObject_Touch(&w.api, o[0], p, 0);
    EXPECT_EQ(o[0]->actorIndex, kItemObjectActorBase);
    EXPECT_EQ(InventoryRows[0][2].object, 0);
    ItemObject_Touch(&w.api, o[1], p, 0);
    EXPECT_EQ(o[1]->actorIndex, kItemObjectActorBase + 1);
    EXPECT_TRUE(w.Said("No puedes recogerlo"));
    EXPECT_TRUE(w.files.size() == 1u);
}

// The player in slot 0 gets its panel through SysLines, while a guest in slot 2 of an online game
// is sent a text order. Both carry the object number 7 taken from the model name.
TEST(ItemObject, APanelObjectOpensTheLocalPanelOrOrdersARemoteOneAtMostEveryFourSeconds)
{
    ObjectWorld w(ObjectsRoom({{{"modelo", "07_mapa.act"}, {"panel", "1"}, {"tecla_uso", "1"}, {"recogible", "1"}}}));
    Element* map = w.Spawn()[0];
    Element* p = w.Player();
    w.time = 1;
    ItemObject_Touch(&w.api, map, p, 0);
    EXPECT_EQ(SysLines.objectPanel, 7);
    EXPECT_EQ(SysLines.objectPanelTimer, kHudTimerRequest);
    // Without the use button the object stays.
    EXPECT_EQ(map->actorIndex, kItemObjectActorBase);

    Game_Imports.shell.online = 1;
    Element* guest = w.Player(2);
    // The touch at 2 sends an order, the one at 3 falls within four seconds of it and is dropped,
    // and the one at 6.5 comes 4.5 seconds later and sends the second.
    for (const veFloat t : {2.0f, 3.0f, 6.5f}) {
        w.time = t;
        ItemObject_Touch(&w.api, map, guest, 0);
    }
    EXPECT_EQ(std::count(w.texts.begin(), w.texts.end(), "[SISTEMA]ORDEN_CLIENTE:ORDEN_PANOBJ#7#"), 2);
    Game_Imports.shell.online = 0;
    // The object has "tecla_uso" set, so the earlier touches opened the panel without taking it.
    // With the use button down the same touch also picks it up.
    w.moves[0].buttons = MoveButton_Use;
    w.time = 8;
    ItemObject_Touch(&w.api, map, p, 0);
    EXPECT_EQ(map->actorIndex, -1);
}

// The base group has a meaning of its own in an online flag game. Offline the object is taken and
// hidden as its "recogible" of 1 says.
TEST(ItemObject, OfflineABaseIsPickedUpLikeAnyObject)
{
    ObjectWorld w(ObjectsRoom({{{"modelo", "06_base.act"}, {"grupo", "Base equipo A"}, {"recogible", "1"}}}));
    Element* base = w.Spawn()[0];
    Element* p = w.Player();
    w.time = 1;
    ItemObject_Touch(&w.api, base, p, 0);
    EXPECT_EQ(base->actorIndex, -1);
}

// Goes through the conditions of a purchase in turn: no key, too little money, too soon after the
// last try, and finally a sale.
TEST(ItemObject, BuyingNeedsTheUseKeyTheBuyActionAndTheMoney)
{
    ObjectWorld w(ObjectsRoom({{{"modelo", "08_espada.act"}, {"nombre", "Espada"}, {"recogible", "1"},
                                {"inventario", "1"}, {"precio_compra", "15"}}}));
    // The word sits at index 2, the third place, and goes with the move value of 3 set further
    // down.
    veStr_Copy(ActionWords[2], sizeof ActionWords[2], "Comprar");
    veStr_Copy(CurrencyName, sizeof CurrencyName, "oros");
    Element* sword = w.Spawn()[0];
    Element* p = w.Player();
    w.time = 1;
    // Passing by only shows the price.
    ItemObject_Touch(&w.api, sword, p, 0);
    EXPECT_TRUE(w.Said("Objeto Espada con un precio de 15 oros"));
    EXPECT_EQ(sword->actorIndex, kItemObjectActorBase);

    w.moves[0].buttons = MoveButton_Use;
    w.moves[0].value = 3;
    // One short of the price of 15. The refusal is said, no command is issued and the sword stays.
    w.money = 14;
    w.time = 2;
    ItemObject_Touch(&w.api, sword, p, 0);
    EXPECT_TRUE(w.Said("No tienes suficiente dinero para esta compra"));
    EXPECT_TRUE(w.executed.empty());
    EXPECT_EQ(sword->actorIndex, kItemObjectActorBase);

    // Exactly the price is enough. The refused try at 2 also starts the gap, so 2.5 is too early
    // and 3.5 goes through.
    w.money = 15;
    w.time = 2.5f;   // the selection gap of one second has not passed
    ItemObject_Touch(&w.api, sword, p, 0);
    EXPECT_TRUE(w.executed.empty());
    w.time = 3.5f;
    ItemObject_Touch(&w.api, sword, p, 0);
    // The payment is a command line with the price in it, and there is a single one in spite of
    // four touches.
    EXPECT_EQ(w.executed, std::vector<std::string>{"OPE- DINERO 15"});
    EXPECT_TRUE(w.Said("Compra realizada"));
    EXPECT_EQ(InventoryRows[0][2].object, 8);
    EXPECT_EQ(sword->actorIndex, -1);
}

// With "llevar_objetos" set in the start settings, a taken object stays in use as a carried one.
// The test takes it, shows it in the hand, and then places it back in the level.
TEST(ItemObject, ACarriedObjectIsHeldInViewWhileItsSlotIsSelected)
{
    ObjectWorld w(ObjectsRoom({{{"modelo", "03_gema.act"}, {"recogible", "1"}, {"inventario", "1"}, {"escala", "3"}}},
                              datakit::Play_StartSettingsRoom({{"llevar_objetos", "1"}})));
    Element* gem = w.Spawn()[0];
    EXPECT_EQ(ItemObjects.carryObjects, 1);
    Element* p = w.Player();
    w.time = 1;
    ItemObject_Touch(&w.api, gem, p, 0);
    EXPECT_EQ(ItemObject_GetState(gem).carried, 1);
    EXPECT_EQ(gem->movementState, MoveState_Carried);
    // While carried it has no touch function, so nobody can pick it up a second time; the
    // placement further down gives the function back.
    EXPECT_EQ(TouchFn{gem->touch}, nullptr);
    w.time = 2;
    ItemObject_Control(&w.api, gem, nullptr, 0.1f);
    EXPECT_EQ(gem->actorIndex, -1);
    // Before these are set the carried object stays hidden. With the inventory open, its row 2
    // selected and the first-person view on, it takes its actor row again and is drawn at scale
    // 0.5 instead of its own 3.
    ClientHudState.inventoryOpen = 1;
    InventoryRows[0][2].selected = 1;
    GameVars.FirstPersonView = 1;
    ItemObject_Control(&w.api, gem, nullptr, 0.1f);
    EXPECT_EQ(gem->actorIndex, kItemObjectActorBase);
    EXPECT_FLOAT_EQ(gem->scale, 0.5f);
    GameVars.FirstPersonView = 0;
    // Placed back into the level by the object table, even while held.
    Objects[3].placementPending = 1;
    Objects[3].placementPosition = veVec3{1, 2, 3};
    ItemObject_Control(&w.api, gem, nullptr, 0.1f);
    EXPECT_EQ(ItemObject_GetState(gem).carried, 0);
    EXPECT_EQ(gem->movementState, MoveState_Ground);
    EXPECT_NE(TouchFn{gem->touch}, nullptr);
    // The small scale for the hand must not stick: back in the level the gem has the 3 of its
    // "escala" again.
    EXPECT_FLOAT_EQ(gem->scale, 3.0f);
    EXPECT_FLOAT_EQ(gem->position.z, 3.0f);
}

TEST(ItemObject, APendingPlacementMovesAndShowsTheObject)
{
    ObjectWorld w(ObjectsRoom({{{"modelo", "03_gema.act"}, {"recogible", "1"}, {"precio_compra", "9"},
                                {"tecla_uso", "1"}}}));
    Element* gem = w.Spawn()[0];
    // Hidden by hand, so that the row checked below can only come from the placement.
    gem->actorIndex = -1;
    Objects[3].placementPending = 1;
    Objects[3].placementPosition = veVec3{10, 30, 40};
    Objects[3].placementDelay = 4;
    Objects[3].placementMode = 1;
    w.time = 5;
    ItemObject_Control(&w.api, gem, nullptr, 0.1f);
    // The request is cleared once it has been served, otherwise the next frame would place the
    // object again.
    EXPECT_EQ(Objects[3].placementPending, 0);
    EXPECT_FLOAT_EQ(gem->position.x, 10);
    // The previous position moves along with the current one, so the jump doesn't look like travel
    // between two frames.
    EXPECT_FLOAT_EQ(gem->previousPosition.z, 40);
    EXPECT_EQ(gem->actorIndex, kItemObjectActorBase);
    const ItemObjectState s = ItemObject_GetState(gem);
    // The delay counts from the moment of placing: time 5 plus 4 gives 9, both for the next time
    // and for entry 5 of the allowed times.
    EXPECT_FLOAT_EQ(s.nextTime, 9);
    EXPECT_FLOAT_EQ(s.nextAllowedTime[5], 9);
    // The level gave it a price and a use key. After this placement in mode 1 both are gone, so it
    // can be taken for free by touching it.
    EXPECT_EQ(s.forSale, 0);
    EXPECT_EQ(s.needsUseKey, 0);
}

// Switches the online mode off after each test. TearDown runs even when an ASSERT leaves the test
// early, so the offline tests that follow don't inherit it.
class CaptureTheFlag : public ::testing::Test {
protected:
    void TearDown() override { Game_Imports.shell.online = 0; }
};

// Plays a whole round with a player of team 2: a visit to both bases without the flag, the pickup,
// the carrier's death, a second pickup and the win at base B.
TEST_F(CaptureTheFlag, TheFlagGoesToItsTeamsBaseAndComesBackWhereItsCarrierDied)
{
    ObjectWorld w(ObjectsRoom({{{"modelo", "04_bandera.act"}, {"grupo", "Bandera"}, {"recogible", "1"}},
                               {{"modelo", "05_base.act"}, {"grupo", "Base equipo A"}},
                               {{"modelo", "06_base.act"}, {"grupo", "Base equipo B"}}}));
    Game_Imports.shell.online = 1;
    ItemObjects.gameMode = 1;
    // The texts name the team as the level names it, not by its number.
    Game_Imports.shell.TeamName = [](int team) { return team == 2 ? "Verde" : "Rojo"; };
    const std::vector<Element*> o = w.Spawn();
    Element* p = w.Player();
    p->statusBits = 1 << 13;   // team 2
    w.time = 1;
    ItemObject_Touch(&w.api, o[1], p, 0);
    EXPECT_TRUE(w.Said("Estas en una base enemiga"));
    ItemObject_Touch(&w.api, o[2], p, 0);
    EXPECT_TRUE(w.Said("Has alcanzado tu base, pero no llevas la bandera"));
    ItemObject_Touch(&w.api, o[0], p, 0);
    EXPECT_TRUE(w.Said("** Has recogido la bandera **"));
    EXPECT_TRUE(w.Said("El jugador Ana del equipo Verde lleva ahora la bandera"));
    EXPECT_EQ(p->itemAmount[ItemEntry_FlagCarrier], 1);
    EXPECT_NE(p->statusBits & StatusBit_FlagCarrier, 0);
    EXPECT_EQ(o[0]->actorIndex, -1);
    // The flag is marked on the player by an item entry and a status bit, and doesn't take up an
    // inventory row.
    EXPECT_EQ(InventoryRows[0][2].object, 0);

    // The carrier dies away from its base: the flag reappears there.
    p->position = veVec3{100, 10, -700};
    // Health and the team entry are set before the kill, since the message about the lost flag
    // names the team.
    p->health = 0;
    p->itemAmount[ItemEntry_Team] = 2;
    Player_Kill(&w.api, nullptr, p);
    EXPECT_EQ(p->itemAmount[ItemEntry_FlagCarrier], 0);
    EXPECT_TRUE(w.Said("El jugador Ana del equipo Verde ha perdido la bandera al morir"));
    w.time = 2;
    // The death only leaves a request with the place of the fall. The flag's own control serves it
    // on its next frame, shows the flag at x 100 and clears the request.
    ItemObject_Control(&w.api, o[0], nullptr, 0.1f);
    EXPECT_EQ(o[0]->actorIndex, kItemObjectActorBase);
    EXPECT_FLOAT_EQ(o[0]->position.x, 100);
    EXPECT_EQ(ItemObjects.flagDropRequest, 0);

    // Taken again and brought home: the team wins.
    p->movementState = MoveState_Ground;
    w.time = 10;
    ItemObject_Touch(&w.api, o[0], p, 0);
    w.time = 20;
    ItemObject_Touch(&w.api, o[2], p, 0);
    EXPECT_TRUE(w.Said("*** El jugador Ana del equipo Verde ha conseguido llevar la bandera a la base"));
    EXPECT_TRUE(w.Said("*** Felicidades. El equipo Verde es el ganador"));
    // Besides the two readable texts, the end of the game goes out as a system line with the
    // player and the team joined by a '#'.
    EXPECT_TRUE(w.Said("[SISTEMA]GAMEOVER_BANDERA_BASE:1:Ana#Verde"));
    EXPECT_EQ(p->itemAmount[ItemEntry_FlagCarrier], 0);
    EXPECT_EQ(p->statusBits & StatusBit_FlagCarrier, 0);
}

// A carrier who leaves the game drops the flag where it was last seen, as
// one who dies does where it fell; one who brought it home keeps it out.
TEST_F(CaptureTheFlag, ACarrierWhoLeavesTheGameDropsTheFlagWhereItWas)
{
    ObjectWorld w(ObjectsRoom({{{"modelo", "04_bandera.act"}, {"grupo", "Bandera"}, {"recogible", "1"}},
                               {{"modelo", "05_base.act"}, {"grupo", "Base equipo A"}}}));
    Game_Imports.shell.online = 1;
    ItemObjects.gameMode = 1;
    const std::vector<Element*> o = w.Spawn();
    Element* p = w.Player();
    w.time = 1;
    ItemObject_Touch(&w.api, o[0], p, 0);
    ASSERT_EQ(o[0]->actorIndex, -1);
    p->position = veVec3{120, 10, -300};
    w.time = 2;
    // This frame runs with the carrier still there and at its new place; the next one finds it
    // gone and puts the flag down at that spot.
    ItemObject_Control(&w.api, o[0], nullptr, 0.1f);
    EXPECT_EQ(o[0]->actorIndex, -1);   // still carried
    w.api.FreeElement(w.api.owner, p);
    w.time = 3;
    ItemObject_Control(&w.api, o[0], nullptr, 0.1f);
    EXPECT_EQ(o[0]->actorIndex, kItemObjectActorBase);
    EXPECT_FLOAT_EQ(o[0]->position.x, 120);
    EXPECT_FLOAT_EQ(o[0]->position.z, -300);

    // Brought to its team's base, the flag stays out.
    Element* q = w.Player();
    w.time = 10;
    ItemObject_Touch(&w.api, o[0], q, 0);
    ASSERT_EQ(q->itemAmount[ItemEntry_FlagCarrier], 1);
    w.time = 20;
    ItemObject_Touch(&w.api, o[1], q, 0);
    ASSERT_EQ(q->itemAmount[ItemEntry_FlagCarrier], 0);
    // The flag entry was cleared at the base, so this player is no longer a carrier and its
    // leaving drops nothing.
    w.api.FreeElement(w.api.owner, q);
    w.time = 21;
    ItemObject_Control(&w.api, o[0], nullptr, 0.1f);
    EXPECT_EQ(o[0]->actorIndex, -1);
}

// The flag has "recogible" 1, yet in an online game of mode 2 it is neither carried nor taken as
// an ordinary object.
TEST_F(CaptureTheFlag, InAnotherModeTheFlagDoesNothing)
{
    ObjectWorld w(ObjectsRoom({{{"modelo", "04_bandera.act"}, {"grupo", "Bandera"}, {"recogible", "1"}}}));
    Game_Imports.shell.online = 1;
    ItemObjects.gameMode = 2;
    Element* flag = w.Spawn()[0];
    Element* p = w.Player();
    w.time = 1;
    ItemObject_Touch(&w.api, flag, p, 0);
    EXPECT_EQ(flag->actorIndex, kItemObjectActorBase);
    EXPECT_EQ(p->itemAmount[ItemEntry_FlagCarrier], 0);
}

} // namespace

namespace {

// Loads the demo level through the game manager instead of the rules' test world, so its data and
// the gem's actor file are checked together.
TEST(ItemObjectDemo, TheDemoGemStandsOffTheWalksAndItsActorLoads)
{
    gametest::Fixture fx;
    // The inventory gets the manager's links before the level is loaded.
    Inventory_SetGameLinks(&fx.mgr->links);
    ASSERT_EQ(GameMgr_LoadLevel(fx.mgr, "levels\\orvak"), 1);
    EXPECT_STREQ(Objects[3].name, "Gema");
    EXPECT_EQ(GameMgr_SetActorIndex(kItemObjectActorBase, fx.mgr, "objetos\\03_gema.act"), 1);
    EXPECT_TRUE(gametest::Errors().empty());
    // The walks the demo's tests take: ahead from the start along x 128 and
    // along z 128 to the doorway, each with the player's 30-unit box.
    const veVec3 at = Objects[3].homePosition;
    // The gem must be more than 42 units from both lines, which rules out 86 to 170 on either
    // axis: 30 for the player's box and 12 to spare.
    EXPECT_GT(std::fabs(at.x - 128), 30 + 12);
    EXPECT_GT(std::fabs(at.z - 128), 30 + 12);
    GameMgr_FreeWorld(fx.mgr);
}

} // namespace
