// The bots' search for health, armour and ammunition items.
#include "BotSupport.h"

using namespace bottest;

namespace {

Element* Item(BotWorld& w, const char* cls, veVec3 at)
{
    Element* e = w.NewElement(cls);
    e->actorIndex = 2;
    e->position = at;
    e->copy.position = at;
    return e;
}

// One run of the health and armour search: the bot's two amounts and the class name of the item it
// should choose.
struct SeekCase {
    int health;
    int armour;
    const char* found;   // null: none
};

TEST(BotItems, HealthWhenHurtArmourWhenItIsLow)
{
    const SeekCase cases[] = {
        {60, 90, "ItemHealth"},
        {60, 50, "ItemArmor"},   // the list order gives no preference: the first in element order
        {85, 50, "ItemArmor"},
        {85, 90, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.health);
        SCOPED_TRACE(c.armour);
        BotWorld w(datakit::Play_TestRoom());
        Element* bot = w.Bot(veVec3{0, 5, 0});
        bot->botMind->target = w.Player(veVec3{0, 5, 400}, 0);
        Bot_Settings(bot)->seekHealth = 1;
        bot->health = c.health;
        bot->itemAmount[ItemEntry_Armour] = c.armour;
        // Armour is created first, so it wins the 60/50 case, where both are wanted. The items lie
        // at opposite x, so the sign of the aim point tells which was chosen.
        Item(w, "ItemArmor", veVec3{-200, 5, 0});
        Item(w, "ItemHealth", veVec3{200, 5, 0});
        const int started = Bot_SeekHealth(&w.api, bot, 600, kDt);
        EXPECT_EQ(started, c.found ? 1 : 0);
        if (!c.found)
            continue;
        const veFloat x = std::strcmp(c.found, "ItemHealth") == 0 ? 200.0f : -200.0f;
        EXPECT_FLOAT_EQ(bot->botMind->aimPoint.x, x);
        EXPECT_FLOAT_EQ(bot->botMind->goalPoint.x, x);
        EXPECT_EQ(bot->botMind->mode, BotMode_Rethink);
        EXPECT_TRUE(Val(bot->botMind->motion) == &Bot_FollowRoute);
    }
}

TEST(BotItems, AmmunitionOnlyForCarriedWeaponsRunningLow)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 5, 0});
    bot->botMind->target = w.Player(veVec3{0, 5, 400}, 0);
    Bot_Settings(bot)->seekAmmo = 1;
    Item(w, "ItemRocketAmmo", veVec3{100, 5, 0});
    Element* blaster = Item(w, "ItemBlasterAmmo", veVec3{-300, 5, 0});
    bot->itemAmount[2] = 0;   // no rocket launcher: its count does not matter
    // 80 rounds do not yet count as low, 79 do. The rocket item is 100 away and the blaster item
    // 300, so the 0 also shows that a nearer item for a weapon not carried is passed over.
    bot->itemAmount[0] = 80;
    EXPECT_EQ(Bot_SeekAmmo(&w.api, bot, 1000, kDt), 0);
    bot->itemAmount[0] = 79;
    EXPECT_EQ(Bot_SeekAmmo(&w.api, bot, 1000, kDt), 1);
    EXPECT_FLOAT_EQ(bot->botMind->aimPoint.x, blaster->position.x);
    // Out of reach, or while the next item time has not come.
    bot->botMind->mode = BotMode_Default;
    // The blaster item lies 300 away, one unit beyond this radius, and the count is still 79, so
    // distance alone stops the search.
    EXPECT_EQ(Bot_SeekAmmo(&w.api, bot, 299, kDt), 0);
    // The radius is back at 1000, so only the timer, set 1 ahead of the world's clock, can refuse.
    Bot_Settings(bot)->nextItemTime = w.time + 1;
    EXPECT_EQ(Bot_SeekAmmo(&w.api, bot, 1000, kDt), 0);
}

TEST(BotItems, AnItemMoreThanFortyUnitsUpIsIgnored)
{
    for (veFloat rise : {40.0f, 41.0f}) {
        BotWorld w(datakit::Play_TestRoom());
        Element* bot = w.Bot(veVec3{0, 5, 0});
        const char* names[] = {"ItemHealth", nullptr};
        Element* item = Item(w, "ItemHealth", veVec3{150, 5 + rise, 0});
        const veVec3 from = bot->position;
        // The item is 150 across, about 155 in all at either rise and far inside the radius of
        // 500, so height alone decides.
        EXPECT_EQ(Bot_FindItemNear(&w.api, &from, names, 500), rise <= 40 ? item : nullptr) << rise;
    }
    // Out of sight: behind the high ledge's wall.
    BotWorld w(datakit::Play_TestRoom());
    const char* names[] = {"ItemHealth", nullptr};
    // 320 away at the same height, so neither distance nor rise rules it out.
    Item(w, "ItemHealth", veVec3{200, 5, -520});
    const veVec3 from{200, 5, -200};
    EXPECT_EQ(Bot_FindItemNear(&w.api, &from, names, 500), nullptr);
}

TEST(BotItems, AtFullHealthTheWalkStartsWithAShotAtTheFloor)
{
    for (int health : {100, 90}) {
        BotWorld w(datakit::Play_TestRoom());
        Element* bot = w.Bot(veVec3{0, 5, 0});
        bot->botMind->target = w.Player(veVec3{0, 5, 400}, 0);
        Bot_Settings(bot)->seekAmmo = 1;
        bot->health = health;
        // Slot 2 is carried, in hand and down to 3 rounds, so the search starts a walk at either
        // health.
        bot->hasItem[2] = 1;
        bot->itemAmount[2] = 3;
        bot->weaponSlot = 2;
        Item(w, "ItemRocketAmmo", veVec3{250, 5, 0});
        w.time = 1;
        ASSERT_EQ(Bot_SeekAmmo(&w.api, bot, 1000, kDt), 1);
        // The bot holds slot 2, yet the shot comes from the blaster; at 90 health the walk starts
        // without one.
        EXPECT_EQ(w.Count("Weapon_Blaster"), health == 100 ? 1 : 0);
        EXPECT_EQ(w.Count("Weapon_Rocket"), 0);
    }
}

} // namespace
