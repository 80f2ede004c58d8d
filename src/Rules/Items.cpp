/*
 * Runs ten kinds of pickup from one shared implementation, each kind described by a constant
 * ItemClass row. The exported Spawn, Touch and Control functions are macro-made wrappers that hand
 * their row to SpawnItem, TouchItem and ControlItem. Spawning reads the level entity through the
 * row's field places and packs the result into the element's settings block as an ItemState. A
 * touch checks the toucher, hides the item, sets respawnTime and gives the contents; the control
 * waits for that time, shows the item again and spins it. The box overlap test at the end serves
 * the physics objects as well.
 */
#include "Rules/Items.h"

#include <cstdint>
#include <cstring>

#include "Game/DeathMatch.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/Level.h"
#include "Game/LevelConfig.h"
#include "Game/LevelWeapons.h"
#include "Game/ServerApi.h"
#include "Game/Spawn.h"
#include "Rules/BotMind.h"
#include "Rules/Damage.h"
#include "Rules/Inventory.h"
#include "World/Entities.h"

namespace {
constexpr int kMaxHealth = 100;
constexpr int kMaxArmour = 100;
// Two pi to five decimals, the angle at which ControlItem starts a Spin::Angle item again from 0.
constexpr veFloat kFullTurn = 6.28318f;
// Half the side of the touch box: it reaches 20 units each way from the item's position, so it is
// 40 across on every axis.
constexpr veFloat kItemBox = 20.0f;
// Holds only until SpawnItem has read the entity, when ClassScale replaces it; it stays on a life
// whose entity data is missing, and that one is hidden.
constexpr veFloat kLifeStartScale = 0.1f;
constexpr uint16_t kItemFlags = ElementFlag_TouchOnContact | ElementFlag_Actor;
constexpr int kReturnExplosion = 1;
// Stands in a row for a field the entity does not have. SpawnItem still makes the Cfg call with
// it, together with a fallback value.
constexpr int kNoPlace = -1;
// Item_SetState copies the whole struct into the settings block without a length check, so a state
// that outgrew the block would overwrite the element's other fields.
static_assert(sizeof(ItemState) <= kElementSettingsSize, "an item's state fits the class block");

enum class Kind { Health, Armour, Weapon, Ammo, Life };
// How ControlItem turns a shown item: None leaves it still, Turn adds a small rotation to the
// present transform each frame, and Angle keeps a running angle in angleTimer and sets the
// rotation from it.
enum class Spin { None, Turn, Angle };
// Where ClassScale takes the size from: a field of the entity, the weapon table's scale3 or
// projectileScale for the row's slot, or the row's own fixedScale.
enum class Scale { Entity, WeaponItem, Projectile, Fixed };

// What tells the ten classes apart.
struct ItemClass {
    const char* name;
    Kind kind;
    int slot;                 // weapons and ammunition: the weapon slot
    // The actor index an item shows. For health kits it is only the starting value, since
    // ShownActor picks theirs by the kit's kind.
    int16_t actor;
    TouchFn touch;
    ControlProc control;
    Spin spin;
    Scale scale;
    // Read only when scale is Fixed; the other rows hold 0 here.
    veFloat fixedScale;
    // Entity fields by place (0 is the origin); kNoPlace for none.
    int respawnPlace;
    int amountPlace;
    int kindPlace;
    int scalePlace;
    int delayPlace;
    // Wanted and Give read it only for ammunition, so the other rows leave it 0.
    int cap;                  // ammunition: the most a player carries
    // Printf formats: the health and armour texts contain %.0f, which Tell fills with the amount.
    const char* taken[2];     // Spanish, English
    // Sent from the ammunition case of Wanted and nowhere else, so the other kinds can hold null
    // pointers.
    const char* noWeapon[2];  // ammunition without its weapon
};

// Declared ahead because the dependency is circular: the generated functions call these to get
// their row, and each row holds the addresses of its generated functions.
const ItemClass& HealthClass();
const ItemClass& ArmourClass();
const ItemClass& RocketClass();
const ItemClass& GrenadeClass();
const ItemClass& ShredderClass();
const ItemClass& RocketAmmoClass();
const ItemClass& GrenadeAmmoClass();
const ItemClass& ShredderAmmoClass();
const ItemClass& BlasterAmmoClass();
const ItemClass& LifeClass();

bool ServerSide(const ServerApi* api) { return api && api->side == ApiSide_Server; }

// Adds in 64 bits so that the sum cannot wrap, then brings it into the range INT32_MIN to cap.
// With a cap of 100, 90 + 25 gives 115 and returns 100. The cap applies to the result, so a value
// already above it comes back lowered even when amount is 0.
int32_t AddCapped(int32_t value, int32_t amount, int32_t cap)
{
    const int64_t sum = static_cast<int64_t>(value) + amount;
    return sum > cap ? cap : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
}

// Sends a player the present count and ownership of one inventory entry, so it has to follow the
// change to the arrays. Elements without a client slot are skipped, which lets Give call it for
// bots too.
void SendEntry(ServerApi* api, Element* e, int entry)
{
    if (e->clientSlot >= 0 && api->SetClientItem)
        api->SetClientItem(api->owner, e->clientSlot, entry, e->itemAmount[entry], e->hasItem[entry]);
}

// Sends the toucher the Spanish or English text of a pair. Bots have no client slot and get
// nothing; the amount matters only to texts with a number format.
void Tell(ServerApi* api, const Element* e, const char* const (&text)[2], double amount = 0)
{
    if (e->clientSlot >= 0)
        ServerApi_SendText(api, e->clientSlot, 0, Game_Text(text[0], text[1]), amount);
}

veVec3 AboveHead(const Element* e) { return veVec3{e->position.x, e->position.y + e->bounds.Max.y, e->position.z}; }

// An actor without a character row counts as having voice 1, so Give plays the voiced health sound
// for it.
int VoiceOf(const Element* e)
{
    const PlayerCharacter* row = Player_CharacterRow(e->actorIndex);
    return row ? row->voice : 1;
}


// Kits of kind 2 and 3 show actors 31 and 32; any other kind, 0 included, shows actor 2. Spawning
// and returning both go through here, so a kit comes back with the look it had.
int16_t ShownActor(const ItemClass& k, const ItemState& s)
{
    if (k.kind != Kind::Health)
        return k.actor;
    return s.kind == 2 ? 31 : s.kind == 3 ? 32 : 2;
}

// The two table cases index Weapons by the row's slot, so a row using them needs a valid weapon
// slot. An entity scale falls back to 1.
veFloat ClassScale(const ItemClass& k, const CfgEntity& entity)
{
    switch (k.scale) {
    case Scale::Entity:
        return Cfg_Float(&entity, k.scalePlace, 1.0f);
    case Scale::WeaponItem:
        return Weapons[k.slot].scale3;
    case Scale::Projectile:
        return Weapons[k.slot].projectileScale;
    case Scale::Fixed:
        break;
    }
    return k.fixedScale;
}

// Sets up an item in two stages: first plain defaults that need no entity, then, once the data is
// known to exist, the handlers, the place and the ItemState. It returns 1 on each path, so the
// result does not tell the caller of a failure.
int SpawnItem(ServerApi* api, Element* e, void* data, const char* entityName, const ItemClass& k)
{
    if (!e)
        return 1;
    e->bounds = veExtBox{{-kItemBox, -kItemBox, -kItemBox}, {kItemBox, kItemBox, kItemBox}};
    e->age = 0;
    e->motionTime = 0;
    e->motion = 255;
    e->flags = kItemFlags;
    e->actorIndex = k.actor;
    veXform_SetIdentity(&e->transform);
    e->hittable = 0;
    e->scale = k.kind == Kind::Life ? kLifeStartScale : k.scale == Scale::Fixed ? k.fixedScale : 1.0f;
    if (!data) {
        if (k.kind == Kind::Life)
            Game_Error("[ERROR 03] Datos perdidos de la zorvane '%s' \n", entityName ? entityName : "");
        else
            Game_Error("[ERROR] Creando elemento de zorvane '%s'. Alg\xFAn par\xE1metro de la siguiente zorvane es "
                       "incorrecto: %s \n",
                       k.name, entityName ? entityName : "");
        // Should the error return, the element stays in its slot, shown
        // nowhere and touched by no one.
        e->actorIndex = kItemHidden;
        return 1;
    }
    // The handlers are set only after the data check, because both work from the ItemState that is
    // stored further down.
    e->control = k.control;
    e->touch = k.touch;

    const veWorld* world = ServerApi_GetWorld(api);
    CfgEntity entity;
    Cfg_OpenData(&entity, world, world ? veEntity_FindType(world, k.name) : nullptr, data);
    const veVec3 origin = Cfg_Point(&entity, 0, veVec3{0, 0, 0});
    // Only the translation is written; the rotation stays the identity set above, so each item
    // starts unturned.
    e->transform.TX = origin.x;
    e->transform.TY = origin.y;
    e->transform.TZ = origin.z;
    Element_RefreshPosition(e);
    // Both older positions start equal to the present one, so that comparing them shows no
    // movement at the start.
    e->previousPosition = origin;
    e->lastPosition = origin;

    ItemState s{};
    s.respawns = Cfg_Int(&entity, k.respawnPlace, 0);
    s.amount = Cfg_Float(&entity, k.amountPlace, 0.0f);
    s.kind = Cfg_Int(&entity, k.kindPlace, 0);
    // Weapons take the fixed 30 seconds and their rows name no delay field; the other kinds read
    // theirs, with 0 as the fallback, which lets the item return on the next control.
    s.respawnDelay = k.kind == Kind::Weapon ? kItemWeaponRespawn : Cfg_Float(&entity, k.delayPlace, 0.0f);
    Item_SetState(e, s);
    e->actorIndex = ShownActor(k, s);
    e->scale = ClassScale(k, entity);
    // With this setting on, armour, weapons and ammunition shrink to nothing while health and
    // lives keep their size. TouchItem does not look at the scale, so this alone does not stop a
    // pickup.
    if (GameLevelSettings.clearAlphaTable && k.kind != Kind::Health && k.kind != Kind::Life)
        e->scale = 0;
    return 1;
}

// May the toucher take items of this kind at all.
bool MayTake(const ItemClass& k, const Element* t)
{
    if (t->clientSlot >= 0)
        return true;
    // From here on the toucher is no player. botMind is tested before the settings are read, so an
    // element without one is refused; weapons and lives fall through to the refusal.
    switch (k.kind) {
    case Kind::Health:
    case Kind::Armour:
        return t->botMind && Bot_Settings(t)->seekHealth;
    case Kind::Ammo:
        return t->botMind && Bot_Settings(t)->seekAmmo;
    case Kind::Weapon:
    case Kind::Life:
        break;
    }
    return false;
}

// The class's condition; an ammunition box refused for a missing weapon
// puts the player off for a while, so that its message is not repeated
// every frame.
bool Wanted(ServerApi* api, Element* item, Element* t, const ItemClass& k, veFloat now)
{
    switch (k.kind) {
    case Kind::Health:
        return t->health < kMaxHealth;
    case Kind::Armour:
        return t->itemAmount[ItemEntry_Armour] < kMaxArmour;
    case Kind::Weapon:
        // Owning the weapon already is a refusal, so a second one is left lying and does not top
        // up the ammunition.
        return !t->hasItem[k.slot];
    case Kind::Ammo:
        if (!t->hasItem[k.slot]) {
            if (t->clientSlot >= 0) {
                // Borrows the respawn time as a pause: refused at 100 s, the box takes no touch
                // until 105 s, from anyone and not just this player. The box stays visible, and
                // since its actor index is not kItemHidden, ControlItem plays no return flash when
                // the pause ends.
                item->respawnTime = now + kItemNoWeaponRetry;
                Tell(api, t, k.noWeapon);
            }
            return false;
        }
        return t->itemAmount[k.slot] < k.cap;
    case Kind::Life:
        return t->itemAmount[ItemEntry_Lives] < kItemMaxLives;
    }
    return false;
}

// Applies the pickup to the toucher and reports it by sound and text. It checks nothing itself:
// TouchItem must have passed MayTake and Wanted first. Each case changes the element before
// sending, since the senders read the new values from it.
void Give(ServerApi* api, Element* item, Element* t, const ItemClass& k, const ItemState& s)
{
    const bool player = t->clientSlot >= 0;
    const veVec3 head = AboveHead(t);
    // A kit of a negative amount gives nothing, as healing does: taking
    // health away is damage's, which also handles the death it may bring.
    const veFloat amount = s.amount > 0 ? s.amount : 0.0f;
    switch (k.kind) {
    case Kind::Health:
        // The fraction is cut off before adding: a kit of 25.7 adds 25, so health 60 becomes 85
        // and health 90 stops at 100.
        t->health = AddCapped(t->health, veMath_Truncate(amount), kMaxHealth);
        if (player)
            ServerApi_SetClientHealth(api, t->clientSlot, t->health);
        Player_HealthFlags(t);
        // Players hear the sound at the top of their own box, in one of two versions by voice; for
        // a bot it comes from the place of the item.
        if (player)
            ServerApi_PlaySoundAt(api, VoiceOf(t) ? ItemSound_HealthVoice : ItemSound_HealthPlain, &head);
        else
            ServerApi_PlaySoundAt(api, ItemSound_BotHealth, &item->position);
        // The text states the size of the kit, not the gain: at health 90 a kit of 25 reports 25
        // and adds 10.
        Tell(api, t, k.taken, amount);
        break;
    case Kind::Armour:
        t->itemAmount[ItemEntry_Armour] = AddCapped(t->itemAmount[ItemEntry_Armour], veMath_Truncate(amount), kMaxArmour);
        t->hasItem[ItemEntry_Armour] = 1;
        SendEntry(api, t, ItemEntry_Armour);
        ServerApi_PlaySoundAt(api, player ? ItemSound_Armour : ItemSound_BotHealth, player ? &head : &item->position);
        Tell(api, t, k.taken, amount);
        break;
    case Kind::Weapon:
        t->hasItem[k.slot] = 1;
        t->weaponSlot = static_cast<int16_t>(k.slot);
        // The client slot needs no test here, because MayTake lets only players reach the weapon
        // and life cases.
        ServerApi_SetClientWeapon(api, t->clientSlot, k.slot);
        // The cap is INT32_MAX, so ammunition that comes with a weapon may go past the limit for
        // boxes. Wanted then refuses boxes of that slot until the count is below their cap again.
        t->itemAmount[k.slot] = AddCapped(t->itemAmount[k.slot], veMath_Truncate(Weapons[k.slot].ammoWithWeapon), INT32_MAX);
        SendEntry(api, t, k.slot);
        ServerApi_PlaySoundAt(api, ItemSound_Weapon, &head);
        Tell(api, t, k.taken);
        break;
    case Kind::Ammo:
        t->itemAmount[k.slot] = AddCapped(t->itemAmount[k.slot], veMath_Truncate(Weapons[k.slot].ammoOfItem), k.cap);
        SendEntry(api, t, k.slot);
        ServerApi_PlaySoundAt(api, player ? ItemSound_Reload : ItemSound_BotAmmo, player ? &head : &item->position);
        Tell(api, t, k.taken);
        break;
    case Kind::Life:
        t->itemAmount[ItemEntry_Lives] = AddCapped(t->itemAmount[ItemEntry_Lives], 1, kItemMaxLives);
        SendEntry(api, t, ItemEntry_Lives);
        ServerApi_PlaySoundAt(api, ItemSound_Life, &head);
        Tell(api, t, k.taken);
        break;
    }
}

// The order of the tests matters: Wanted comes last because it can start the retry pause and send
// a message, which must not happen for a hidden item or a toucher that may take nothing. Both
// elements must be in use, and an item cannot take itself.
int TouchItem(ServerApi* api, Element* item, Element* t, const ItemClass& k)
{
    if (!ServerSide(api) || !item || !t || item == t || !item->used || !t->used)
        return 1;
    const veFloat now = ServerApi_GetTime(api);
    if (now < item->respawnTime || !MayTake(k, t) || !Wanted(api, item, t, k, now))
        return 1;
    const ItemState s = Item_GetState(item);
    item->actorIndex = kItemHidden;
    // A weapon taken at 100 s is due again at 130 s. The same test of respawnTime at the top keeps
    // a second toucher from taking the item meanwhile.
    item->respawnTime = now + s.respawnDelay;
    Give(api, item, t, k, s);
    // Freeing comes last because Give still reads the item's position; s is a local copy and does
    // not depend on the element.
    if (!s.respawns)
        ServerApi_FreeElement(api, item);
    return 1;
}

// Does nothing before respawnTime, whether the item is hidden or only pausing after a refusal.
// Past it, the item is shown if it was hidden, then turned.
int ControlItem(ServerApi* api, Element* item, veFloat dt, const ItemClass& k)
{
    if (!item)
        return 1;
    if (ServerApi_GetTime(api) < item->respawnTime)
        return 1;
    // The hidden actor index marks a real return, so the flash and sound come once: the next
    // frames find the index already restored.
    if (item->actorIndex == kItemHidden) {
        const veVec3 at{item->transform.TX, item->transform.TY, item->transform.TZ};
        ServerApi_Explosion(api, kReturnExplosion, &at, ItemSound_Returns);
        item->actorIndex = ShownActor(k, Item_GetState(item));
        if (k.kind == Kind::Health || k.kind == Kind::Armour || k.kind == Kind::Life)
            item->angleTimer = 0;
    }
    // The place is kept and written back after turning, so that the item spins where it stands
    // whatever the rotation calls do to the translation.
    const veFloat tx = item->transform.TX, ty = item->transform.TY, tz = item->transform.TZ;
    switch (k.spin) {
    case Spin::None:
        return 1;
    case Spin::Turn:
        // At 2 radians per second a frame of 0.05 s turns it 0.1 radians, and a full turn takes
        // about 3.14 s.
        veXform_RotateY(&item->transform, kItemSpinRate * dt);
        break;
    case Spin::Angle:
        item->angleTimer += kItemSpinRate * dt;
        // The part beyond a full turn is dropped, so the wrap shifts the item by less than one
        // frame's step.
        if (item->angleTimer > kFullTurn)
            item->angleTimer = 0;
        veXform_SetYRotation(&item->transform, item->angleTimer);
        break;
    }
    item->transform.TX = tx;
    item->transform.TY = ty;
    item->transform.TZ = tz;
    Element_RefreshPosition(item);
    return 1;
}

// Makes the three functions of one class with the signatures the element handlers need. The row is
// fetched inside each body, at the time of the call, which is what allows the rows to be defined
// further down.
#define ITEM_FUNCTIONS(Name, Class)                                                                  \
    int Name##_Touch(ServerApi* api, Element* item, Element* toucher, veFloat)                       \
    {                                                                                                \
        return TouchItem(api, item, toucher, Class());                                               \
    }                                                                                                \
    int Name##_Control(ServerApi* api, Element* item, Element*, veFloat dt)                          \
    {                                                                                                \
        return ControlItem(api, item, dt, Class());                                                  \
    }                                                                                                \
    int Name##_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName)     \
    {                                                                                                \
        return SpawnItem(api, element, entityData, entityName, Class());                             \
    }
} // namespace

// Expanded outside the unnamed namespace, because these names are declared in the header and must
// have external linkage.
ITEM_FUNCTIONS(ItemHealth, HealthClass)
ITEM_FUNCTIONS(ItemArmor, ArmourClass)
ITEM_FUNCTIONS(ItemRocket, RocketClass)
ITEM_FUNCTIONS(ItemGrenade, GrenadeClass)
ITEM_FUNCTIONS(ItemShredder, ShredderClass)
ITEM_FUNCTIONS(ItemRocketAmmo, RocketAmmoClass)
ITEM_FUNCTIONS(ItemGrenadeAmmo, GrenadeAmmoClass)
ITEM_FUNCTIONS(ItemShredderAmmo, ShredderAmmoClass)
ITEM_FUNCTIONS(ItemBlasterAmmo, BlasterAmmoClass)
ITEM_FUNCTIONS(ItemVida, LifeClass)
#undef ITEM_FUNCTIONS

namespace {
// The classes by their entity's fields: place 1 follows the origin. A
// weapon item reads only its respawn switch (it always returns after 30 s).
const ItemClass& HealthClass()
{
    // The initialisers go by position: after Scale::Entity come the fixed scale, then the places
    // of respawn switch, amount, kind, scale and delay, then the cap. Here that means fields 1, 2,
    // 3, 6 and 8.
    static const ItemClass k{"ItemHealth", Kind::Health, 0, 2, ItemHealth_Touch, ItemHealth_Control, Spin::Turn,
                             Scale::Entity, 0, 1, 2, 3, 6, 8, 0,
                             {"Consigues %.0f puntos de salud", "You get %.0f health points"}, {nullptr, nullptr}};
    return k;
}

const ItemClass& ArmourClass()
{
    // Reads the switch from field 1, the points from 2, the scale from 5 and the delay from 7;
    // armour has no kind.
    static const ItemClass k{"ItemArmor", Kind::Armour, 0, 9, ItemArmor_Touch, ItemArmor_Control, Spin::Turn,
                             Scale::Entity, 0, 1, 2, kNoPlace, 5, 7, 0,
                             {"Consigues %.0f puntos de armadura", "You get %.0f shield points"}, {nullptr, nullptr}};
    return k;
}

const ItemClass& RocketClass()
{
    // The slot must match that of the ammunition row, 2 for rockets, since both count in the same
    // inventory entry. This is the one row that uses Spin::Angle.
    static const ItemClass k{"ItemRocket", Kind::Weapon, 2, 4, ItemRocket_Touch, ItemRocket_Control, Spin::Angle,
                             Scale::WeaponItem, 0, 1, kNoPlace, kNoPlace, kNoPlace, kNoPlace, 0,
                             {"Consigues el Lanzador de Cohetes", "Picked up the Rocket Launcher"}, {nullptr, nullptr}};
    return k;
}

const ItemClass& GrenadeClass()
{
    static const ItemClass k{"ItemGrenade", Kind::Weapon, 1, 8, ItemGrenade_Touch, ItemGrenade_Control, Spin::Turn,
                             Scale::WeaponItem, 0, 1, kNoPlace, kNoPlace, kNoPlace, kNoPlace, 0,
                             {"Consigues el Lanzador de Granadas", "Picked up the Grenade Launcher"},
                             {nullptr, nullptr}};
    return k;
}

const ItemClass& ShredderClass()
{
    static const ItemClass k{"ItemShredder", Kind::Weapon, 3, 5, ItemShredder_Touch, ItemShredder_Control, Spin::Turn,
                             Scale::WeaponItem, 0, 1, kNoPlace, kNoPlace, kNoPlace, kNoPlace, 0,
                             {"Consigues el Fusil", "Picked up the Rifle"}, {nullptr, nullptr}};
    return k;
}

const ItemClass& RocketAmmoClass()
{
    static const ItemClass k{"ItemRocketAmmo", Kind::Ammo, 2, 3, ItemRocketAmmo_Touch, ItemRocketAmmo_Control,
                             Spin::None, Scale::Projectile, 0, 1, kNoPlace, kNoPlace, kNoPlace, 2, kItemMaxAmmo,
                             {"Consigues municion (Cohetes)", "Picked up ammo (Rockets)"},
                             {"(Cohetes) No dispones del arma de esta municion",
                              "(Rockets) You don't have weapons that use this ammo"}};
    return k;
}

const ItemClass& GrenadeAmmoClass()
{
    static const ItemClass k{"ItemGrenadeAmmo", Kind::Ammo, 1, 7, ItemGrenadeAmmo_Touch, ItemGrenadeAmmo_Control,
                             Spin::None, Scale::Projectile, 0, 1, kNoPlace, kNoPlace, kNoPlace, 2, kItemMaxAmmo,
                             {"Consigues municion (Granadas)", "Picked up ammo (Grenades)"},
                             {"(Granadas) No dispones del arma de esta municion",
                              "(Grenades) You don't have weapons that use this ammo"}};
    return k;
}

const ItemClass& ShredderAmmoClass()
{
    static const ItemClass k{"ItemShredderAmmo", Kind::Ammo, 3, 6, ItemShredderAmmo_Touch, ItemShredderAmmo_Control,
                             Spin::None, Scale::Fixed, 3.0f, 1, kNoPlace, kNoPlace, kNoPlace, 2,
                             kItemMaxShredderAmmo,
                             {"Consigues municion para el Fusil", "Picked up ammo for the Rifle"},
                             {"(Balas) No dispones del arma de esta municion",
                              "(Bullets) You don't have weapons that use this ammo"}};
    return k;
}

const ItemClass& BlasterAmmoClass()
{
    // No weapon row has slot 0, so the pickups here never grant this weapon; a player must own
    // entry 0 by other means before Wanted accepts the box.
    static const ItemClass k{"ItemBlasterAmmo", Kind::Ammo, 0, 10, ItemBlasterAmmo_Touch, ItemBlasterAmmo_Control,
                             Spin::None, Scale::Fixed, 1.0f, 1, kNoPlace, kNoPlace, kNoPlace, 2, kItemMaxAmmo,
                             {"Consigues municion para el Blaster", "Picked up ammo for the Blaster"},
                             {"(Municion Blaster) No dispones del arma de esta municion",
                              "(Blaster ammo) You don't have weapons that use this ammo"}};
    return k;
}

const ItemClass& LifeClass()
{
    // The field order differs from the other rows: the switch is field 6, the scale 3 and the
    // delay 5. There is no amount, as Give adds one life at a time.
    static const ItemClass k{"ItemVida", Kind::Life, 0, 30, ItemVida_Touch, ItemVida_Control, Spin::Turn,
                             Scale::Entity, 0, 6, kNoPlace, kNoPlace, 3, 5, 0,
                             {"Consigues una vida extra", "You get an extra life"}, {nullptr, nullptr}};
    return k;
}
} // namespace

// Returns a copy, made by bytes because the settings block is raw storage shared by all classes.
// Changes to the copy count only after Item_SetState.
ItemState Item_GetState(const Element* item)
{
    ItemState s;
    std::memcpy(&s, item->settings, sizeof s);
    return s;
}

void Item_SetState(Element* item, const ItemState& state)
{
    std::memcpy(item->settings, &state, sizeof state);
}

// Looks for an axis on which the boxes are apart; one is enough to return 0. Boxes from -5 to 5 at
// positions 0 and 10 meet at 5 and count as overlapping, while at 0 and 11 they do not.
int Physics_BoxOverlap(const veFloat* positionA, const veFloat* boxA, const veFloat* positionB, const veFloat* boxB)
{
    for (int axis = 0; axis < 3; ++axis) {
        const veFloat minA = positionA[axis] + boxA[axis], maxA = positionA[axis] + boxA[axis + 3];
        const veFloat minB = positionB[axis] + boxB[axis], maxB = positionB[axis] + boxB[axis + 3];
        // Written as a negated test so that a NaN, which fails both comparisons, gives no overlap.
        if (!(minA <= maxB && minB <= maxA))
            return 0;
    }
    return 1;
}

void Items_AddRules(GameRules* rules)
{
    if (!rules)
        return;
    // Only two of the ten controls get a number in the table; the other items run through the
    // pointer SpawnItem puts on the element.
    rules->controls[ControlIndex_ItemHealth] = ItemHealth_Control;
    rules->controls[ControlIndex_ItemVida] = ItemVida_Control;
    rules->spawn[RuleClass_ItemHealth] = ItemHealth_Spawn;
    rules->spawn[RuleClass_ItemArmor] = ItemArmor_Spawn;
    rules->spawn[RuleClass_ItemRocket] = ItemRocket_Spawn;
    rules->spawn[RuleClass_ItemRocketAmmo] = ItemRocketAmmo_Spawn;
    rules->spawn[RuleClass_ItemGrenade] = ItemGrenade_Spawn;
    rules->spawn[RuleClass_ItemGrenadeAmmo] = ItemGrenadeAmmo_Spawn;
    rules->spawn[RuleClass_ItemShredder] = ItemShredder_Spawn;
    rules->spawn[RuleClass_ItemShredderAmmo] = ItemShredderAmmo_Spawn;
    rules->spawn[RuleClass_ItemBlasterAmmo] = ItemBlasterAmmo_Spawn;
    rules->spawn[RuleClass_ItemVida] = ItemVida_Spawn;
    Inventory_AddRules(rules);
}
