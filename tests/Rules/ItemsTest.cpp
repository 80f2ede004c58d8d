// Pickup items: what each class gives, to whom, when it refuses, how a
// taken item hides and comes back, and its entity's errors.
#include "RulesSupport.h"

#include "Game/GameImports.h"
#include "Game/Level.h"
#include "Rules/BotMind.h"
#include "Rules/Items.h"
#include "datakit/GameData.h"
#include "datakit/ItemsData.h"

#include <cmath>

using namespace rulestest;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A rules world with default level settings, plus helpers that call an item's functions as they
// are stored on the element. Moving the clock is left to the test, through w.time.
struct ItemWorld : RulesWorld {
    explicit ItemWorld(const datakit::LevelDesc& desc) : RulesWorld(desc)
    {
        // The settings are global and outlive a world. Since the constructor resets them, a test
        // must change them after making its world and before spawning.
        GameLevelSettings = LevelSettings{};
    }

    // Every entity of the class, spawned as the server does.
    std::vector<Element*> Spawn(const char* cls, SpawnFn spawn)
    {
        std::vector<Element*> out;
        veEntityGroup* set = veWorld_FindEntitySet(world, cls);
        for (veLevelEntity* e = set ? veEntity_NextInSet(set, nullptr) : nullptr; e; e = veEntity_NextInSet(set, e)) {
            Element* item = NewElement(cls);
            item->entityData = veEntity_GetData(e);
            EXPECT_EQ(spawn(&api, item, item->entityData, "item"), 1);
            out.push_back(item);
        }
        return out;
    }
    // Spawns the whole class and hands back its first element, or null when the level has none.
    Element* SpawnOne(const char* cls, SpawnFn spawn)
    {
        std::vector<Element*> all = Spawn(cls, spawn);
        return all.empty() ? nullptr : all.front();
    }
    // Goes through the function the spawn stored, so a wrong assignment there shows up in the
    // tests. The element must have one: an item whose spawn failed has a null touch.
    int Touch(Element* item, Element* toucher) { return item->touch(&api, item, toucher, 0); }
    // The time step only feeds the turning here. Whether a hidden item is due depends on w.time,
    // which this call doesn't advance.
    int Control(Element* item, veFloat dt = 0.01f) { return item->control(&api, item, nullptr, dt); }
};

// Builds a room with one item at x 100, y 20. Values for fields the class doesn't declare are
// dropped, which lets a table of different classes share one list of values.
datakit::LevelDesc Room(const char* cls, const Fields& values)
{
    datakit::LevelDesc d = datakit::Play_TestRoom();
    datakit::ItemsData_DeclareItemClasses(d);
    // Only the fields the class declares: a level's entity may carry no other.
    Fields declared;
    // A class declaration is an entity whose first pair has the value "%typedef%" and whose second
    // names the class; the pairs after them are its fields.
    for (const datakit::LevelEntity& e : d.entities)
        if (e.size() >= 2 && e[0].second == "%typedef%" && e[1].second == cls)
            for (const auto& field : e)
                for (const auto& v : values)
                    if (v.first == field.first)
                        declared.push_back(v);
    datakit::ItemsData_Add(d, cls, veVec3{100, 20, 0}, declared);
    return d;
}

// A player with its own client slot away from the items.
Element* Player(ItemWorld& w, int slot = 0)
{
    Element* p = w.NewPlayer(slot);
    p->transform.TX = -300;
    // The position is derived from the transform, so it has to be refreshed after the move.
    Element_RefreshPosition(p);
    // Empties the records so that what was logged while the player was made doesn't count; the
    // tests compare exact numbers of texts, sounds and notices.
    w.texts.clear();
    w.sounds.clear();
    w.items.clear();
    w.health.clear();
    w.weapons.clear();
    return p;
}

// A bot element as the bot classes make it, seeking nothing yet.
Element* Bot(ItemWorld& w)
{
    // A small aligned address that is not null stands in for a mind. It points at no object, so a
    // test must not reach code that reads through it.
    static BotMind* const kMind = reinterpret_cast<BotMind*>(alignof(BotMind));
    Element* bot = w.Target(veVec3{90, 20, 0}, 121);
    bot->botMind = kMind;   // only its presence is read
    *Bot_Settings(bot) = BotSettings{};
    return bot;
}

// Follows a kit from its spawn through the pickup to its return. "tipo" 2 gives actor row 31,
// where "tipo" 1 gives row 2 in a later test.
TEST(Items, HealthKitFillsUpToAHundredAndComesBack)
{
    ItemWorld w(Room("ItemHealth", {{"reaparece", "1"}, {"cantidad", "25"}, {"tipo", "2"}, {"escala", "1.5"},
                                    {"retardo", "10"}}));
    Element* kit = w.SpawnOne("ItemHealth", ItemHealth_Spawn);
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->actorIndex, 31);
    EXPECT_EQ(kit->flags, 0x804);
    EXPECT_FLOAT_EQ(kit->scale, 1.5f);
    EXPECT_EQ(kit->hittable, 0);
    EXPECT_EQ(kit->position.x, 100);
    EXPECT_EQ(Val(kit->control), ItemHealth_Control);

    Element* p = Player(w);
    p->health = 95;
    w.time = 4;
    w.Touch(kit, p);
    // 95 plus 25 would be 120 and is held at 100. The text still names the kit's full 25 and not
    // the 5 gained.
    EXPECT_EQ(p->health, 100);
    ASSERT_EQ(w.texts.size(), 1u);
    EXPECT_EQ(w.texts[0], "Consigues 25 puntos de salud");
    ASSERT_EQ(w.health.size(), 1u);
    EXPECT_EQ(w.health[0], (std::pair<int, int>{0, 100}));
    EXPECT_EQ(p->statusBits & 0xC00, 0xC00);
    EXPECT_EQ(w.sounds, std::vector<int>{31});   // character 1 keeps the "_f" set
    EXPECT_EQ(kit->actorIndex, kItemHidden);
    // Taken at 4 with a "retardo" of 10, so it is due at 14. The element stays in use meanwhile
    // and is merely hidden.
    EXPECT_FLOAT_EQ(kit->respawnTime, 14.0f);
    EXPECT_TRUE(kit->used);

    // Hidden, it neither comes back nor turns before its time.
    const veXform hidden = kit->transform;
    w.time = 13.9f;
    w.Control(kit);
    EXPECT_EQ(kit->actorIndex, kItemHidden);
    EXPECT_EQ(std::memcmp(&hidden, &kit->transform, sizeof hidden), 0);
    EXPECT_TRUE(w.blasts.empty());
    p->health = 50;
    // A hidden item can still be touched by a player standing there. It must give nothing,
    // although at 50 health the kit would help.
    w.Touch(kit, p);
    EXPECT_EQ(p->health, 50);

    // Exactly 14 is late enough. The angle starts again from 0 instead of the 3 written here, and
    // the flash appears at the item's own place.
    w.time = 14;
    kit->angleTimer = 3;
    w.Control(kit);
    EXPECT_EQ(kit->actorIndex, 31);
    EXPECT_EQ(kit->angleTimer, 0);
    ASSERT_EQ(w.blasts.size(), 1u);
    EXPECT_EQ(w.blasts[0].type, 1);
    EXPECT_EQ(w.blasts[0].sound, 17);
    EXPECT_EQ(w.blasts[0].at.x, 100);
}

// An amount of -30 counts as 0, so a badly filled level can't turn a kit into harm. Health and
// armour are both watched for either class.
TEST(Items, AKitOfANegativeAmountGivesNothing)
{
    struct Case {
        const char* cls;
        SpawnFn spawn;
    } cases[] = {{"ItemHealth", ItemHealth_Spawn}, {"ItemArmor", ItemArmor_Spawn}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        ItemWorld w(Room(c.cls, {{"reaparece", "1"}, {"cantidad", "-30"}, {"tipo", "1"}, {"retardo", "5"}}));
        Element* kit = w.SpawnOne(c.cls, c.spawn);
        ASSERT_NE(kit, nullptr);
        Element* p = Player(w);
        p->health = 40;
        p->itemAmount[ItemEntry_Armour] = 20;
        w.time = 1;
        w.Touch(kit, p);
        EXPECT_EQ(p->health, 40);
        EXPECT_EQ(p->itemAmount[ItemEntry_Armour], 20);
        ASSERT_EQ(w.texts.size(), 1u);
        // Only the common start of the text is searched for, because the ending differs between
        // health and armour.
        EXPECT_NE(w.texts[0].find("Consigues 0 puntos"), std::string::npos) << w.texts[0];
    }
}

TEST(Items, FullHealthLeavesTheKitAndNoRespawnSwitchFreesIt)
{
    ItemWorld w(Room("ItemHealth", {{"reaparece", "0"}, {"cantidad", "30"}, {"tipo", "1"}}));
    Element* kit = w.SpawnOne("ItemHealth", ItemHealth_Spawn);
    Element* p = Player(w);
    // The new player has full health, so the kit refuses silently and stays for someone else.
    w.Touch(kit, p);
    EXPECT_EQ(kit->actorIndex, 2);
    EXPECT_TRUE(kit->used);
    EXPECT_TRUE(w.texts.empty());
    EXPECT_TRUE(w.sounds.empty());

    p->health = 10;
    // 10 plus 30 gives 40. With "reaparece" 0 the taken kit is freed instead of hidden, which is
    // why used turns false here.
    w.Touch(kit, p);
    EXPECT_EQ(p->health, 40);
    EXPECT_FALSE(kit->used);
}

// Runs one successful pickup per class from a table. The amounts before and after hold the
// arithmetic: armour goes from 90 plus 40 to its cap of 100, rockets from 3 plus 10 to 13, and
// fusil ammunition from 195 to its cap of 200.
TEST(Items, EachPickupGivesItsEntryAndSaysSo)
{
    struct Case {
        const char* cls;
        SpawnFn spawn;
        int entry;
        int has;        // the toucher's has-item flag of that entry before
        int before;
        int after;
        int sound;
        const char* text;
    };
    // The has-item column is 1 for ammunition, since a player without the weapon is refused. It is
    // 0 for the weapons, which are given just to someone who lacks them.
    const Case cases[] = {
        {"ItemArmor", ItemArmor_Spawn, 16, 0, 90, 100, 30, "Consigues 40 puntos de armadura"},
        {"ItemRocket", ItemRocket_Spawn, 2, 0, 3, 13, 12, "Consigues el Lanzador de Cohetes"},
        {"ItemGrenade", ItemGrenade_Spawn, 1, 0, 0, 10, 12, "Consigues el Lanzador de Granadas"},
        {"ItemShredder", ItemShredder_Spawn, 3, 0, 0, 50, 12, "Consigues el Fusil"},
        {"ItemRocketAmmo", ItemRocketAmmo_Spawn, 2, 1, 95, 100, 11, "Consigues municion (Cohetes)"},
        {"ItemGrenadeAmmo", ItemGrenadeAmmo_Spawn, 1, 1, 5, 15, 11, "Consigues municion (Granadas)"},
        {"ItemShredderAmmo", ItemShredderAmmo_Spawn, 3, 1, 195, 200, 11, "Consigues municion para el Fusil"},
        {"ItemBlasterAmmo", ItemBlasterAmmo_Spawn, 0, 1, 0, 20, 11, "Consigues municion para el Blaster"},
        {"ItemVida", ItemVida_Spawn, 32, 0, 3, 4, 26, "Consigues una vida extra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        ItemWorld w(Room(c.cls, {{"reaparece", "1"}, {"cantidad", "40"}, {"retardo", "7"}}));
        Element* item = w.SpawnOne(c.cls, c.spawn);
        ASSERT_NE(item, nullptr);
        Element* p = Player(w);
        p->hasItem[c.entry] = static_cast<uint8_t>(c.has);
        p->itemAmount[c.entry] = c.before;
        w.Touch(item, p);
        EXPECT_EQ(p->itemAmount[c.entry], c.after);
        // The extra life is a plain counter, so its has-item flag isn't checked.
        if (c.entry != 32) {
            EXPECT_EQ(p->hasItem[c.entry], 1);
        }
        ASSERT_FALSE(w.items.empty());
        // The last notice must carry the final amount, so that the client's display agrees with
        // the server.
        EXPECT_EQ(w.items.back().entry, c.entry);
        EXPECT_EQ(w.items.back().value, c.after);
        EXPECT_EQ(w.sounds, std::vector<int>{c.sound});
        ASSERT_EQ(w.texts.size(), 1u);
        EXPECT_EQ(w.texts[0], c.text);
        EXPECT_EQ(item->actorIndex, kItemHidden);
        // Sound 12 appears in the table with the three weapons and serves here to tell them apart.
        const bool weapon = c.sound == 12;
        // The clock stands at 0, so the time equals the delay. Weapons use a fixed 30 and don't
        // follow the 7 given as "retardo".
        EXPECT_FLOAT_EQ(item->respawnTime, weapon ? 30.0f : 7.0f);
        if (weapon) {
            // Taking a weapon also selects it, both on the element and in the notice to the
            // client.
            EXPECT_EQ(p->weaponSlot, c.entry);
            ASSERT_EQ(w.weapons.size(), 1u);
            EXPECT_EQ(w.weapons[0].second, c.entry);
        }
    }
}

// Sets the toucher at the limit of each kind: 100 for armour and rockets, 200 for fusil ammunition
// and 40 for lives. The launcher is refused even with 0 rockets left. A refusal changes nothing
// and says nothing.
TEST(Items, RefusedWhenFull)
{
    struct Case {
        const char* cls;
        SpawnFn spawn;
        int entry;
        int amount;
    };
    // A weapon already carried is never refilled by its weapon item.
    const Case cases[] = {
        {"ItemArmor", ItemArmor_Spawn, 16, 100},       {"ItemRocket", ItemRocket_Spawn, 2, 0},
        {"ItemRocketAmmo", ItemRocketAmmo_Spawn, 2, 100}, {"ItemShredderAmmo", ItemShredderAmmo_Spawn, 3, 200},
        {"ItemVida", ItemVida_Spawn, 32, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        ItemWorld w(Room(c.cls, {{"reaparece", "1"}, {"cantidad", "40"}}));
        Element* item = w.SpawnOne(c.cls, c.spawn);
        Element* p = Player(w);
        p->hasItem[c.entry] = 1;
        p->itemAmount[c.entry] = c.amount;
        w.Touch(item, p);
        EXPECT_EQ(p->itemAmount[c.entry], c.amount);
        EXPECT_NE(item->actorIndex, kItemHidden);
        EXPECT_TRUE(w.texts.empty());
    }
}

// The refusal text has a hold-off of five seconds, so a player standing on the box isn't flooded
// with it. Said at 1, it is silent at 5.9 and comes again at 6.
TEST(Items, AmmunitionWithoutItsWeaponSaysSoEveryFiveSeconds)
{
    ItemWorld w(Room("ItemRocketAmmo", {{"reaparece", "1"}, {"retardo", "20"}}));
    Element* box = w.SpawnOne("ItemRocketAmmo", ItemRocketAmmo_Spawn);
    Element* p = Player(w);
    p->hasItem[2] = 0;
    w.time = 1;
    w.Touch(box, p);
    w.time = 5.9f;
    w.Touch(box, p);
    EXPECT_EQ(w.texts, std::vector<std::string>{"(Cohetes) No dispones del arma de esta municion"});
    EXPECT_EQ(box->actorIndex, 3);
    EXPECT_EQ(p->itemAmount[2], 0);
    w.time = 6;
    w.Touch(box, p);
    EXPECT_EQ(w.texts.size(), 2u);

    // The language is looked up when the text is said, so switching it after the spawn still
    // changes the next message. At 20 the hold-off is long over.
    Game_Imports.shell.english = 1;
    w.time = 20;
    w.Touch(box, p);
    EXPECT_EQ(w.texts.back(), "(Rockets) You don't have weapons that use this ammo");
}

// A bot needs both the matching switch and the weapon. The touches add one condition at a time, so
// the step that finally gives the ammunition shows what was lacking.
TEST(Items, BotsTakeOnlyWhatTheirSwitchesAllow)
{
    ItemWorld w(Room("ItemRocketAmmo", {{"reaparece", "1"}}));
    Element* box = w.SpawnOne("ItemRocketAmmo", ItemRocketAmmo_Spawn);
    Element* bot = Bot(w);
    w.sounds.clear();

    w.Touch(box, bot);   // no switch: nothing
    EXPECT_EQ(box->actorIndex, 3);
    Bot_Settings(bot)->seekAmmo = 1;
    w.Touch(box, bot);   // no launcher: nothing, and no hold-off
    EXPECT_EQ(box->actorIndex, 3);
    EXPECT_EQ(box->respawnTime, 0);
    bot->hasItem[2] = 1;
    w.Touch(box, bot);
    EXPECT_EQ(bot->itemAmount[2], 10);
    // A bot makes sound 29 where a player makes 11, and gets no text or item notice.
    EXPECT_EQ(w.sounds, std::vector<int>{29});
    EXPECT_TRUE(w.texts.empty());
    EXPECT_TRUE(w.items.empty());

    // Weapons and lives are for players alone.
    ItemWorld w2(Room("ItemVida", {{"reaparece", "1"}}));
    Element* life = w2.SpawnOne("ItemVida", ItemVida_Spawn);
    Element* other = Bot(w2);
    // Both switches are on, so the refusal comes from the item and not from the bot's settings.
    Bot_Settings(other)->seekHealth = Bot_Settings(other)->seekAmmo = 1;
    w2.Touch(life, other);
    EXPECT_EQ(other->itemAmount[32], 0);
    EXPECT_EQ(life->actorIndex, 30);
}

TEST(Items, ClearSettingDrawsAllButHealthAndLivesAtScaleZero)
{
    ItemWorld w(Room("ItemArmor", {{"reaparece", "1"}, {"cantidad", "10"}, {"escala", "2"}}));
    // Set after the world is made, which resets it, and before the spawn, which reads it to choose
    // the scale.
    GameLevelSettings.clearAlphaTable = 1;
    Element* vest = w.SpawnOne("ItemArmor", ItemArmor_Spawn);
    EXPECT_EQ(vest->scale, 0);
    Element* p = Player(w);
    // Scale 0 hides the vest from view but leaves it in play: the touch still gives its 10 armour.
    w.Touch(vest, p);
    EXPECT_EQ(p->itemAmount[16], 10);

    ItemWorld w2(Room("ItemVida", {{"escala", "2"}}));
    // Making the second world has reset the setting, so it is switched on again; without this line
    // the life's scale of 2 would prove nothing.
    GameLevelSettings.clearAlphaTable = 1;
    EXPECT_EQ(w2.SpawnOne("ItemVida", ItemVida_Spawn)->scale, 2);
}

// Both spawns return 1 in spite of the lost data, so the error log is what shows the failure.
// Armour and lives word it differently.
TEST(Items, MissingEntityDataIsCritical)
{
    ItemWorld w(datakit::Play_TestRoom());
    Element* kit = w.NewElement("ItemArmor");
    EXPECT_EQ(ItemArmor_Spawn(&w.api, kit, nullptr, "vest7"), 1);
    Element* life = w.NewElement("ItemVida");
    EXPECT_EQ(ItemVida_Spawn(&w.api, life, nullptr, "vida2"), 1);
    ASSERT_EQ(playtest::Errors().size(), 2u);
    // The accented letters are single bytes, 0xFA and 0xE1. Each hex escape ends where it should
    // because the letter after it, n or m, is no hex digit.
    EXPECT_EQ(playtest::Errors()[0], "[ERROR] Creando elemento de zorvane 'ItemArmor'. Alg\xFAn par\xE1metro de la "
                                     "siguiente zorvane es incorrecto: vest7 \n");
    EXPECT_EQ(playtest::Errors()[1], "[ERROR 03] Datos perdidos de la zorvane 'vida2' \n");
    // Without a touch function and with the hidden row, the failed item can be neither taken nor
    // seen.
    EXPECT_EQ(Val(kit->touch), nullptr);
    EXPECT_EQ(kit->actorIndex, kItemHidden);
}

TEST(Items, ShownItemsSpinAboutTheirPlace)
{
    ItemWorld w(Room("ItemRocket", {{"reaparece", "1"}}));
    Element* launcher = w.SpawnOne("ItemRocket", ItemRocket_Spawn);
    // Each call turns it by 0.02 radians, two per second. Step 315 reaches 6.30, passes 2 pi and
    // sets the angle to 0; the five steps left make 0.10. The tolerance allows for rounding to
    // shift the wrap by one step.
    for (int i = 0; i < 320; ++i)
        w.Control(launcher, 0.01f);
    // 6.4 radians passed 2 pi once: the angle wrapped to 0 and grew again.
    EXPECT_NEAR(launcher->angleTimer, 6.40f - 6.30f, 0.021f);
    // The turn must leave the place alone: the item spins on the spot and doesn't circle the
    // origin.
    EXPECT_FLOAT_EQ(launcher->position.x, 100);
    EXPECT_NEAR(launcher->transform.AX, std::cos(launcher->angleTimer), 1e-4f);

    ItemWorld w2(Room("ItemArmor", {{"reaparece", "1"}}));
    Element* vest = w2.SpawnOne("ItemArmor", ItemArmor_Spawn);
    // A quarter of a second at two radians per second is 0.5 radians.
    w2.Control(vest, 0.25f);
    EXPECT_NEAR(vest->transform.AX, std::cos(0.5f), 1e-5f);
    EXPECT_FLOAT_EQ(vest->transform.TX, 100);
    EXPECT_FLOAT_EQ(vest->transform.TY, 20);

    ItemWorld w3(Room("ItemBlasterAmmo", {{"reaparece", "1"}}));
    Element* box = w3.SpawnOne("ItemBlasterAmmo", ItemBlasterAmmo_Spawn);
    // Blaster ammunition doesn't spin, so AX keeps the 1 of an unturned item.
    w3.Control(box, 0.25f);
    EXPECT_EQ(box->transform.AX, 1);
}

// The half sizes add up to 40, so centres exactly 40 apart still overlap and 40.01 is the first
// case that doesn't.
TEST(Items, BoxOverlapCountsTouchingFaces)
{
    const veFloat box[6] = {-20, -20, -20, 20, 20, 20};
    const veFloat a[3] = {0, 0, 0};
    const veFloat touching[3] = {40, 0, 0};
    const veFloat apart[3] = {40.01f, 0, 0};
    // The boxes overlap when the distance is within 40 on each axis by itself; the longer
    // straight-line distance of this pair doesn't matter.
    const veFloat diagonal[3] = {30, 30, -39};
    EXPECT_EQ(Physics_BoxOverlap(a, box, touching, box), 1);
    EXPECT_EQ(Physics_BoxOverlap(a, box, apart, box), 0);
    EXPECT_EQ(Physics_BoxOverlap(a, box, diagonal, box), 1);
}

// Controls are found by a bare number and spawns by class, so an entry put in the middle of the
// controls would shift the ones checked here.
TEST(Items, RulesTableRegistersTheClassesAndControls)
{
    const GameRules* rules = Rules_GameRules(nullptr);
    EXPECT_EQ(rules->controls[9], ItemHealth_Control);
    EXPECT_EQ(rules->controls[13], ItemVida_Control);
    EXPECT_EQ(rules->spawn[RuleClass_ItemShredderAmmo], ItemShredderAmmo_Spawn);
    EXPECT_EQ(rules->spawn[RuleClass_ItemVida], ItemVida_Spawn);
}

} // namespace

namespace {
// Spawns the pickups of the demo level into one world and checks the actor row that its data leads
// to for each class.
TEST(Items, DemoLevelCarriesItsPickups)
{
    ItemWorld w(datakit::GameData_Orvak());
    ASSERT_NE(w.world, nullptr);
    const struct {
        const char* cls;
        SpawnFn spawn;
        int16_t actor;
    } cases[] = {{"ItemHealth", ItemHealth_Spawn, 2},
                 {"ItemArmor", ItemArmor_Spawn, 9},
                 {"ItemRocket", ItemRocket_Spawn, 4},
                 {"ItemRocketAmmo", ItemRocketAmmo_Spawn, 3},
                 {"ItemVida", ItemVida_Spawn, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        Element* item = w.SpawnOne(c.cls, c.spawn);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->actorIndex, c.actor);
        EXPECT_GT(item->scale, 0);
        // Searching from the start finds the element just spawned, so it is registered under its
        // class name.
        EXPECT_EQ(w.api.NextElement(w.api.owner, nullptr, c.cls), item);
    }
    EXPECT_TRUE(playtest::Errors().empty());
}
// Every item class with a level author's extremes in each of its fields:
// it spawns, a player takes it or is refused, it hides and comes back, and
// no value leaves a non-finite position or a health or ammunition outside
// its bounds.
TEST(ItemExtremes, EveryClassSurvivesExtremeFields)
{
    struct Class {
        const char* name;
        SpawnFn spawn;
    } classes[] = {
        {"ItemHealth", ItemHealth_Spawn},           {"ItemArmor", ItemArmor_Spawn},
        {"ItemRocket", ItemRocket_Spawn},           {"ItemGrenade", ItemGrenade_Spawn},
        {"ItemShredder", ItemShredder_Spawn},       {"ItemRocketAmmo", ItemRocketAmmo_Spawn},
        {"ItemGrenadeAmmo", ItemGrenadeAmmo_Spawn}, {"ItemShredderAmmo", ItemShredderAmmo_Spawn},
        {"ItemBlasterAmmo", ItemBlasterAmmo_Spawn}, {"ItemVida", ItemVida_Spawn},
    };
    const char* const ints[] = {"2147483647", "-2147483648", "-1", "0", "3"};
    const char* const floats[] = {"1e30", "-1e30", "nan", "inf", "-inf", "0", "1e-30"};
    for (const Class& k : classes) {
        for (const char* i : ints) {
            for (const char* f : floats) {
                // Names the class and both values, since a failure in the innermost loop would
                // otherwise not say which combination caused it.
                SCOPED_TRACE(std::string(k.name) + " " + i + " " + f);
                datakit::LevelDesc d = datakit::Play_TestRoom();
                datakit::ItemsData_DeclareItemClasses(d);
                Fields values;
                for (const datakit::LevelEntity& e : d.entities)
                    if (e.size() >= 2 && e[0].second == "%typedef%" && e[1].second == k.name) {
                        // The first two pairs are the typedef mark and the class name, so the
                        // fields start at 2. Fields of other types are left out.
                        for (size_t n = 2; n < e.size(); ++n) {
                            if (e[n].second == "int")
                                values.emplace_back(e[n].first, i);
                            else if (e[n].second == "veFloat")
                                values.emplace_back(e[n].first, f);
                        }
                    }
                datakit::ItemsData_Add(d, k.name, veVec3{100, 20, 0}, values);
                ItemWorld w(d);
                Element* item = w.SpawnOne(k.name, k.spawn);
                ASSERT_NE(item, nullptr);
                Element* p = Player(w);
                // Below full health, with the weapons in hand and one round each, so that health
                // and ammunition items are accepted and their arithmetic is really reached.
                p->health = 40;
                for (int slot = 0; slot < 4; ++slot) {
                    p->hasItem[slot] = 1;
                    p->itemAmount[slot] = 1;
                }
                // Fifty frames of half a second cover 25 seconds, enough for short delays to run
                // out and the item to be taken repeatedly.
                for (int frame = 0; frame < 50; ++frame) {
                    w.time += 0.5f;
                    // A touch may free an item that doesn't come back, so used is tested again
                    // before the control and not once per frame.
                    if (item->used && item->touch)
                        w.Touch(item, p);
                    if (item->used && item->control)
                        w.Control(item, 0.5f);
                }
                EXPECT_GE(p->health, 0);
                EXPECT_LE(p->health, 100);
                EXPECT_GE(p->itemAmount[ItemEntry_Armour], 0);
                EXPECT_LE(p->itemAmount[ItemEntry_Armour], 100);
                // 200 is the largest of the ammunition caps and is used for the four slots alike;
                // the exact cap of each kind is covered by the tests above.
                for (int slot = 0; slot < 4; ++slot) {
                    EXPECT_GE(p->itemAmount[slot], 0);
                    EXPECT_LE(p->itemAmount[slot], 200);
                }
                // A freed element no longer stands for an item, so its position isn't judged.
                if (item->used) {
                    EXPECT_TRUE(std::isfinite(item->position.x) && std::isfinite(item->position.y) &&
                                std::isfinite(item->position.z));
                }
            }
        }
    }
}

} // namespace
