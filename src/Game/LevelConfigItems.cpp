/*
 * Fills the per-actor look tables and the level's objectives from entities. The first-load values
 * double as markers: an item entity may replace an alpha or appearance only while the row still
 * holds its marker, so what one level sets stays until the first-load defaults are written again.
 * The enemy settings skip that check and are overwritten by each level that has the entity, and
 * the objectives start empty at every load. Appearance values should be read through the two
 * lookup functions, which put the character table ahead of the actor table.
 */
#include "Game/LevelConfigItems.h"

#include <cstring>

#include "Base/Text.h"
#include "Game/LevelConfig.h"
#include "Game/LevelIndex.h"
#include "Game/Spawn.h"

ActorSettingsTables ActorSettings;
ObjectiveTable LevelObjectives;

namespace {
constexpr int kEnemyActorFirst = 120;
constexpr int kEnemyKindCount = 8;
constexpr int kKeep = -1;

// Both ends of the range are included.
struct FirstLoadRange {
    int first, last;
    int alpha, appearance, secondAppearance, deathShadow;   // kKeep leaves the value
};
// The rows item entities write to (2, 9, 30, 31 and 32) must start at 255 and 190 here, or
// TakeItem would never accept a level's values for them.
const FirstLoadRange kFirstLoad[] = {
    {2, 2, 255, 190, 1, kKeep},     {9, 9, 255, 190, 1, kKeep},     {3, 7, kKeep, 190, 1, kKeep},
    {10, 10, kKeep, 190, 1, kKeep}, {8, 8, kKeep, 220, 1, kKeep},   {11, 14, 130, 230, 0, kKeep},
    {30, 33, 255, 190, 1, kKeep},   {34, 34, 200, 200, 0, kKeep},   {120, 127, 255, 190, 1, 1},
    {kItemObjectActorFirst, kItemObjectActorLast, 255, 190, 1, kKeep},
};

// Out-of-range values go to the nearest limit: 300 becomes 255 and -5 becomes 0.
int32_t Byte(int32_t v) { return Cfg_ClampInt(v, 0, 255); }

// One item entity over its actor's row: alpha and appearance only while
// they still hold their first-load values, the second appearance always.
void TakeItem(const CfgEntity* e, int actor, int alphaPlace, int appearancePlace, int secondPlace)
{
    ActorLook& look = ActorSettings.look[actor];
    int32_t& alpha = ActorSettings.alpha[actor];
    // If a first entity gives 128 and a second 60, the row stays at 128; a first entity giving 255
    // leaves it open for the next. Alpha and appearance are tested separately, so they can come
    // from different entities.
    if (alpha == kItemAlphaUntouched)
        alpha = Byte(Cfg_Int(e, alphaPlace, alpha));
    if (look.appearance == kItemAppearanceUntouched)
        look.appearance = Byte(Cfg_Int(e, appearancePlace, look.appearance));
    look.secondAppearance = Cfg_Int(e, secondPlace, look.secondAppearance);
}

} // namespace

void ActorSettings_SetFirstLoadDefaults(void)
{
    for (const FirstLoadRange& r : kFirstLoad)
        for (int actor = r.first; actor <= r.last; ++actor) {
            if (r.alpha != kKeep)
                ActorSettings.alpha[actor] = r.alpha;
            ActorSettings.look[actor].appearance = r.appearance;
            ActorSettings.look[actor].secondAppearance = r.secondAppearance;
            if (r.deathShadow != kKeep)
                ActorSettings.deathShadow[actor] = r.deathShadow;
        }
}

void ActorSettings_ClearAlpha(void)
{
    // An alpha of 0 no longer matches the 255 marker, so item entities read after this cannot
    // change it, while ConfigEnemigos still can. The order of this call and the item readers
    // therefore matters.
    std::memset(ActorSettings.alpha, 0, sizeof ActorSettings.alpha);
}

int32_t ActorSettings_Appearance(int actorIndex)
{
    // The character table is asked first, with the index not yet range-checked; the actor table is
    // used only when no character row answers.
    if (const PlayerCharacter* row = Player_CharacterRow(actorIndex))
        return row->appearance;
    return actorIndex >= 0 && actorIndex < kActorSettingRows ? ActorSettings.look[actorIndex].appearance : 0;
}

int32_t ActorSettings_SecondAppearance(int actorIndex)
{
    if (const PlayerCharacter* row = Player_CharacterRow(actorIndex))
        return row->secondAppearance;
    return actorIndex >= 0 && actorIndex < kActorSettingRows ? ActorSettings.look[actorIndex].secondAppearance : 0;
}

int Cfg_ReadItemHealth(veWorld* world)
{
    // Places: kind 3, alpha 4, appearance 5, second appearance 7.
    static const int kKindActors[3] = {2, 31, 32};
    Cfg_ForEach(world, "ItemHealth", [](const CfgEntity* e) {
        // The check keeps the lookup inside the three-entry array: kind 1 is actor 2, kind 2 actor
        // 31, kind 3 actor 32. A missing kind falls back to 0 and is skipped.
        const int32_t kind = Cfg_Int(e, 3, 0);
        if (kind >= 1 && kind <= 3)
            TakeItem(e, kKindActors[kind - 1], 4, 5, 7);
    });
    return 1;
}

int Cfg_ReadItemArmor(veWorld* world)
{
    Cfg_ForEach(world, "ItemArmor", [](const CfgEntity* e) { TakeItem(e, 9, 3, 4, 6); });
    return 1;
}

int Cfg_ReadItemVida(veWorld* world)
{
    Cfg_ForEach(world, "ItemVida", [](const CfgEntity* e) { TakeItem(e, 30, 1, 2, 4); });
    return 1;
}

int Cfg_ReadObjetivo(veWorld* world)
{
    // A level's objectives are its own: the last level's rows (and the
    // marks its commands left on them) would show in this level's panel.
    LevelObjectives = ObjectiveTable{};
    // Places: text 1, value 2, number 3.
    Cfg_ForEach(world, "Objetivo", [](const CfgEntity* e) {
        const char* text = Cfg_String(e, 1);
        const int32_t number = Cfg_Int(e, 3, 0);
        ObjectiveTable& t = LevelObjectives;
        // The number and text are recorded before the checks, so they also show an entity that is
        // refused below, such as one numbered 12 or one with 60 characters.
        t.last = number;
        veStr_Copy(t.lastText, sizeof t.lastText, text ? text : "");
        if (number < 1 || number > kObjectiveRows || !text || !text[0] || std::strlen(text) > kObjectiveTextLimit)
            return;
        // A repeated number replaces the earlier text and value and marks the objective as not
        // done.
        ObjectiveRow& row = t.rows[number];
        veStr_Copy(row.text, sizeof row.text, text);
        row.active = 1;
        row.value = Cfg_Int(e, 2, 0);
        row.done = 0;
    });
    return 1;
}

int Cfg_ReadConfigEnemigos(veWorld* world)
{
    CfgEntity e;
    // No active switch is looked at: place 1 is already the first kind's appearance.
    if (!Cfg_Open(&e, world, Cfg_Next(world, "ConfigEnemigos", nullptr)))
        return 1;
    // Eight places per setting, kinds 1-8: appearance 1-8, death shadow
    // 9-16, alpha 17-24, second appearance 25-32, draw distance 33-40.
    for (int k = 0; k < kEnemyKindCount; ++k) {
        // For kind 3, k is 2: actor 122, with places 3, 11, 19, 27 and 35. Appearance and alpha
        // are clamped to a byte; death shadow and second appearance are stored as given.
        const int actor = kEnemyActorFirst + k;
        ActorLook& look = ActorSettings.look[actor];
        look.appearance = Byte(Cfg_Int(&e, 1 + k, look.appearance));
        ActorSettings.deathShadow[actor] = Cfg_Int(&e, 9 + k, ActorSettings.deathShadow[actor]);
        ActorSettings.alpha[actor] = Byte(Cfg_Int(&e, 17 + k, ActorSettings.alpha[actor]));
        look.secondAppearance = Cfg_Int(&e, 25 + k, look.secondAppearance);
        // The present distance passes through an integer as the fallback, so it loses any
        // fraction. A negative distance becomes 0, which means none.
        const int32_t distance = Cfg_Int(&e, 33 + k, static_cast<int32_t>(look.drawDistance));
        look.drawDistance = static_cast<veFloat>(distance < 0 ? 0 : distance);
    }
    return 1;
}
