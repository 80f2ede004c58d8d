// How bots enter a level: the BotActorStart entities, each made a "Bot_Actor"
// element with the settings of its entity, the BlockActor models that bots
// keep away from, and the bot clients, whose player elements become bots at
// the bot starts. Also the dead controls that run a dead bot until it
// respawns or is freed.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Base/Text.h"
#include "Game/GameGlobals.h"
#include "Game/Host.h"
#include "Game/LevelConfig.h"
#include "Game/LevelIndex.h"
#include "Game/PlayerControl.h"
#include "Game/Server.h"
#include "Game/ServerApi.h"
#include "Rules/BotClasses.h"
#include "Rules/BotInternal.h"
#include "Rules/Damage.h"
#include "World/Entities.h"
#include "World/World.h"

using namespace bot;

namespace {

// The default box is 60 wide and reaches from 5 below the element's position to 185 above it.
// SizeBounds replaces it when the actor has a valid box of its own.
constexpr veExtBox kBotBounds{{-30, -5, -30}, {30, 185, 30}};
constexpr veVec3 kShotOffset{0, 130, 0};
constexpr uint16_t kBotFlags = ElementFlag_PushedByModels | ElementFlag_Upright | ElementFlag_Actor;
constexpr uint16_t kBotKindBits = 3;
constexpr uint16_t kRadarBit = 0x100;
constexpr uint16_t kRadarSecondBit = 0x200;
constexpr uint16_t kMarkerBit = 0x80;
constexpr veFloat kClientScale = 2.7f;
constexpr veFloat kFallRate = 2;
// A quarter turn in radians. At kFallRate, 2 radians a second, a body needs about 0.79 seconds to
// lie flat.
constexpr veFloat kFlat = -1.5707963f;
constexpr veFloat kClientRespawnWait = 3;
constexpr int kRespawnExplosion = 1;
constexpr int kRespawnSound = 18;
constexpr int kDeathExplosion = 7;
constexpr int kDeathExplosionSound = 35;
constexpr uint8_t kMotionDie = 3;
constexpr int kWeaponOrder[4] = {0, 1, 2, 3};   // blaster, grenade, rocket, Shredder

// Keeps 15 bits, so that Rand() * n / 32768 gives a whole number from 0 to n - 1 whatever the
// library's RAND_MAX is.
int Rand() { return std::rand() & 0x7FFF; }

// Where each BotActorStart's element is: the entity's own element field is
// 4 bytes, too small for a pointer, so the link is kept here by data block.
struct StartLink {
    const uint8_t* data;
    Element* element;
};
StartLink StartLinks[kMaxElements];
int StartLinkCount = 0;

// Keeps one entry per data block: linking the same block again replaces its element. When the
// table is full a new link is not stored.
void LinkStart(const uint8_t* data, Element* element)
{
    for (int i = 0; i < StartLinkCount; ++i)
        if (StartLinks[i].data == data) {
            StartLinks[i].element = element;
            return;
        }
    if (StartLinkCount < kMaxElements)
        StartLinks[StartLinkCount++] = StartLink{data, element};
}

} // namespace

// Moves the last entry into the gap, so the table has no fixed order. A link that outlived its
// element would make Bot_FindActorStart match the start with whatever bot next uses the same
// element.
void bot::ForgetStart(const Element* e)
{
    for (int i = 0; i < StartLinkCount; ++i)
        if (StartLinks[i].element == e)
            StartLinks[i] = StartLinks[--StartLinkCount];
}

namespace {

Element* LinkedBot(const uint8_t* data)
{
    for (int i = 0; i < StartLinkCount; ++i)
        if (StartLinks[i].data == data)
            return StartLinks[i].element;
    return nullptr;
}

// Reads the fields of one BotActorStart by their place. Open must run before the readers, since
// they all work on cfg.
struct StartEntity {
    CfgEntity cfg;

    int Open(ServerApi* api, const void* data)
    {
        const veWorld* world = ServerApi_GetWorld(api);
        return Cfg_OpenData(&cfg, world, world ? veEntity_FindType(world, kBotActorStartClass) : nullptr, data);
    }
    int32_t Int(int place, int32_t fallback = 0) const { return Cfg_Int(&cfg, place, fallback); }
    veFloat Float(int place, veFloat fallback = 0) const { return Cfg_Float(&cfg, place, fallback); }
    // The fallback 0 is clamped too, so a skill that falls back to 0 and is limited to 1 to 10
    // becomes 1.
    int32_t Clamped(int place, int32_t low, int32_t high) const { return Cfg_ClampInt(Int(place), low, high); }
    veFloat ClampedFloat(int place, veFloat low, veFloat high) const { return Cfg_Clamp(Float(place), low, high); }
    // Gives an empty string instead of null, so callers can copy the text or test its first
    // character directly.
    const char* Text(int place) const
    {
        const char* t = Cfg_String(&cfg, place);
        return t ? t : "";
    }
    // A patrol point: the origin of the entity the field refers to, or
    // (0, 0, 0) for none or for an entity whose class starts with no point.
    veVec3 Referenced(int place) const
    {
        if (place >= cfg.fieldCount || !cfg.fields[place])
            return veVec3{0, 0, 0};
        const veEntityField* f = cfg.fields[place];
        if (!f->type || f->type->id != veField_Class || !f->type->fields)
            return veVec3{0, 0, 0};
        const veEntityField* first = f->type->fields;
        // The referenced class must begin with a point at offset 0 and hold at least 12 bytes, the
        // size of three floats. Otherwise the copy below would read something that is not a point,
        // or run past the data.
        if (!first->type || first->type->id != veField_Point || first->offset != 0 || f->type->dataSize < 12)
            return veVec3{0, 0, 0};
        const uint8_t* other = static_cast<const uint8_t*>(veEntity_ReadRef(cfg.world, cfg.data, cfg.dataSize, f->offset));
        if (!other)
            return veVec3{0, 0, 0};
        float v[3];
        // Copied as bytes because the data block is a plain byte array, which need not be aligned
        // for floats.
        std::memcpy(v, other, sizeof v);
        const veVec3 p{v[0], v[1], v[2]};
        return Finite(p) ? p : veVec3{0, 0, 0};
    }
};

void ClearInventory(Element* e)
{
    std::memset(e->hasItem, 0, sizeof e->hasItem);
    std::memset(e->itemAmount, 0, sizeof e->itemAmount);
}

// Weapons from the carry flags in the order blaster, grenade launcher,
// rocket launcher, Shredder; the last one carried becomes current.
void GiveWeapons(Element* e, const int32_t carries[4], const int32_t ammo[4])
{
    e->weaponSlot = 0;
    for (int slot : kWeaponOrder) {
        if (!carries[slot])
            continue;
        e->hasItem[slot] = 1;
        e->itemAmount[slot] = ammo[slot];
        e->weaponSlot = static_cast<int16_t>(slot);
    }
}

// Fills both arrays by weapon slot. The spawn and the re-arm in Bot_OnDeathEnd share it, so a
// re-armed bot gets the weapons and ammo it started with.
void StartWeapons(const StartEntity& entity, int32_t carries[4], int32_t ammo[4])
{
    carries[3] = entity.Int(BotField_CarriesShredder);
    carries[1] = entity.Int(BotField_CarriesGrenade);
    carries[2] = entity.Int(BotField_CarriesRocket);
    carries[0] = entity.Int(BotField_CarriesBlaster);
    ammo[3] = entity.Int(BotField_AmmoShredder);
    ammo[1] = entity.Int(BotField_AmmoGrenade);
    ammo[2] = entity.Int(BotField_AmmoRocket);
    ammo[0] = entity.Int(BotField_AmmoBlaster);
}

// The box of the bot's actor in the enemy box table, scaled, square in x
// and z; the default box while the table holds nothing for that actor.
void SizeBounds(Element* e, veFloat scale)
{
    const int row = e->actorIndex - 120;
    if (row < 0 || row >= kEnemyKinds)
        return;
    const veExtBox& box = EnemyBoxes[row];
    if (!(box.Max.x > box.Min.x && box.Max.y > box.Min.y && box.Max.z > box.Min.z) || !Finite(box.Min) ||
        !Finite(box.Max))
        return;
    veExtBox b{Scale(box.Min, scale), Scale(box.Max, scale)};
    // The narrower side wins in both directions. With a Max of 40 in x and 25 in z both become 25;
    // with a Min of -40 and -30 both become -30.
    const veFloat mx = b.Max.x < b.Max.z ? b.Max.x : b.Max.z;
    const veFloat mn = b.Min.x > b.Min.z ? b.Min.x : b.Min.z;
    b.Max.x = b.Max.z = mx;
    b.Min.x = b.Min.z = mn;
    // The box reaches at least 1 unit below the element's position, even when the table puts its
    // bottom at or above that point.
    if (b.Min.y > -1)
        b.Min.y = -1;
    e->bounds = b;
}

// The settings a bot client starts with: its spawn gives it none of a
// BotActorStart's, so it gets those of a plain armed hunter.
void ClientDefaults(Element* e)
{
    BotSettings* s = Bot_Settings(e);
    *s = BotSettings{};
    s->speed = 700;
    s->armed = 1;
    // Bot_Fire multiplies the refire interval by the skill, so these bots wait three intervals
    // between shots.
    s->skill = 3;
    // Puts the limits of Bot_RangeBand at 400 and 900.
    s->preferredDistance = 400;
    // An even range, so the odd-range rule of Bot_RangeAndFire does not apply and standing targets
    // get no longer reach.
    for (veFloat& r : s->weaponRange)
        r = 3000;
    s->maxStep = kStepHeight;
    s->maxDrop = 120;
    s->seekHealth = 1;
    s->seekAmmo = 1;
    s->patrolIndex = 1;
    s->runMotion = 1;
}

// The earlier positions are set as well, so that the jump to the new place is not taken for
// movement from the old one.
void PlaceAt(Element* e, const veXform& at)
{
    e->transform = at;
    e->position = veVec3{at.TX, at.TY, at.TZ};
    e->previousPosition = e->position;
    e->lastPosition = e->position;
}

// At a level entity's origin, upright.
veXform AtPoint(const veVec3& origin)
{
    veXform at;
    veXform_SetTranslation(&at, origin.x, origin.y, origin.z);
    return at;
}

// Back to the think loop at a new place, as a dead control's respawn does.
void Revive(ServerApi* api, Element* e, const veXform& at, ControlProc control)
{
    BotMind* m = e->botMind;
    BotSettings* s = Bot_Settings(e);
    PlaceAt(e, at);
    e->control = control;
    // The same limits as at spawn, but a character outside 1 to 8 becomes 1 here instead of a
    // random one.
    const int character = s->character >= 1 && s->character <= 8 ? s->character : 1;
    e->actorIndex = static_cast<int16_t>(kBotActorBase + character);
    e->motion = static_cast<uint8_t>(s->runMotion);
    e->velocity = veVec3{0, 0, 0};
    e->motionTime = 0;
    e->flags = static_cast<uint16_t>(e->flags & ~ElementFlag_DiedInFirstPerson);
    e->movementState = MoveState_Ground;
    // Fall counts down from this value, so the next death has to start from an upright body.
    s->deadTilt = 0;
    if (m) {
        // The old goal and sight times belong to the place where the bot died. They are cleared
        // before the mode is entered, so that the handler starts without them.
        m->goalPoint = veVec3{0, 0, 0};
        m->seenTime = m->unseenTime = m->totalSeen = m->totalUnseen = m->modeTime = 0;
        m->retargetTime = 0;
        Bot_EnterMode(e, BotMode_SeekGoal);
        Bot_RunHandler(api, e, 0);
        // Set after the handler has run, so that this motion and speed replace whatever the
        // handler chose.
        m->motion = Bot_ResumeWalk;
        m->speed = s->speed;
    }
    // PlaceAt has already moved the element, so the effect appears at the new place and not where
    // the body lay.
    ServerApi_Explosion(api, kRespawnExplosion, &e->position, kRespawnSound);
}

// The death fall of both dead controls: the death motion plays once and
// holds, the body tilts towards the floor; 1 once it lies flat.
bool Fall(ServerApi* api, Element* e, uint8_t motion, veFloat dt)
{
    BotSettings* s = Bot_Settings(e);
    e->motion = motion;
    // Without the GetMotionTimes call both limits stay 0 and the motion is held at its first
    // moment.
    veFloat start = 0, end = 0;
    if (api->GetMotionTimes)
        api->GetMotionTimes(api->owner, e, motion, &start, &end);
    e->motionTime += dt;
    if (e->motionTime > end)
        e->motionTime = end;
    if (e->motionTime < start)
        e->motionTime = start;
    // After the body is flat, each further call goes past the limit and is set back to it, so the
    // result stays true and the callers can run their timers on it.
    s->deadTilt -= kFallRate * dt;
    if (s->deadTilt > kFlat)
        return false;
    s->deadTilt = kFlat;
    return true;
}

// The body still moves under gravity while dead, which also lets the death kick from
// Bot_OnDeathEnd carry it.
void FallOn(ServerApi* api, Element* e, veFloat dt)
{
    Element_PlaceTransform(e);
    Physics_MoveElement(api, e, kPlayerGravity, 1.0f, 0, dt);
    PlaceTranslation(e);
}

} // namespace

int BlockActor_Touch(ServerApi*, Element*, Element*, veFloat) { return 2; }

// Leaves a passive marker with no control or touch procedure. Bot_FindStart finds it by class, and
// its transform becomes the place of a bot.
int BotStart_Spawn(ServerApi* api, Element* e, void* entityData, const char* entityName)
{
    if (!e)
        return 1;
    e->control = nullptr;
    e->touch = nullptr;
    e->blocked = nullptr;
    // The origin is the first field, read by place as a point; a start
    // without one is dropped rather than left at the world's origin, where
    // the bots it would place could stand inside a wall.
    const veWorld* world = ServerApi_GetWorld(api);
    CfgEntity cfg;
    Cfg_OpenData(&cfg, world, world ? veEntity_FindType(world, e->className) : nullptr, entityData);
    // A NaN fallback tells a missing origin from a real one at (0, 0, 0), which passes the Finite
    // test.
    constexpr veFloat kNoOrigin = NAN;
    const veVec3 origin = Cfg_Point(&cfg, 0, veVec3{kNoOrigin, kNoOrigin, kNoOrigin});
    if (!Finite(origin)) {
        Game_Log("[ERROR] Creando '%s'. No existe 'origin' para la zorvane %s \n", e->className,
                 entityName ? entityName : "");
        ServerApi_FreeElement(api, e);
        return 1;
    }
    PlaceAt(e, AtPoint(origin));
    return 1;
}

int Bot_RegisterClasses(ServerApi* api)
{
    // The state kept from the last level is cleared before the api is checked. Otherwise lastStart
    // and the links would still point to that level's elements and data.
    Bots.lastStart = nullptr;
    // The game time starts again with the level.
    for (veFloat& t : Bots.touchNext)
        t = 0;
    StartLinkCount = 0;
    if (!api || !api->AddClass)
        return 1;
    api->AddClass(api->owner, kBotActorStartClass, BotActorStart_Spawn, nullptr);
    api->AddClass(api->owner, kBlockActorClass, BlockActor_Spawn, nullptr);
    // Both start classes share one spawn function. Bot_FindStart chooses between them by
    // NetworkRole.
    api->AddClass(api->owner, kBotMatchStartClass, BotStart_Spawn, nullptr);
    api->AddClass(api->owner, kBotDeathMatchStartClass, BotStart_Spawn, nullptr);
    return 1;
}

void Bot_RegisterClassesHook(ServerApi* api) { Bot_RegisterClasses(api); }

// The element passed in is not used: the bot is a new one from SpawnElement. Nothing is spawned on
// the client side. The entity's values are copied into the bot's settings, but the death code
// reads some fields from the entity again.
int BotActorStart_Spawn(ServerApi* api, Element*, void* entityData, const char* entityName)
{
    const char* name = entityName ? entityName : "";
    if (!entityData) {
        Game_Error("[ERROR] Creando 'Bot'. Datos inv\xE1lidos de la zorvane %s \n", name);
        return 1;
    }
    if (ClientSide(api) || !api->SpawnElement)
        return 1;
    StartEntity entity;
    entity.Open(api, entityData);
    Element* e = api->SpawnElement(api->owner, kBotActorClass);
    if (!e)
        return 1;
    // Without this link the death code could not find the bot's entity, and the bot would neither
    // respawn nor be freed by Bot_ActorDeadControl.
    LinkStart(static_cast<const uint8_t*>(entityData), e);
    const veFloat now = Now(api);

    PlaceAt(e, AtPoint(Cfg_Point(&entity.cfg, BotField_Origin, veVec3{0, 0, 0})));
    e->bounds = kBotBounds;
    e->age = 0;
    e->shotOffset = kShotOffset;

    BotSettings* s = Bot_Settings(e);
    *s = BotSettings{};
    // Gives 0 to 3 with equal weight, and each value stands for one death motion. A Rand() of
    // 20000 gives 2 and so motion 9; 0 gives kMotionDie.
    const int fall = Rand() * 4 / 32768;
    s->deathMotion = fall == 1 ? 8 : fall == 2 ? 9 : fall == 3 ? 10 : kMotionDie;
    s->respawnSwitch = entity.Int(BotField_Respawn);
    s->explodeOnDeath = entity.Int(BotField_ExplodeOnDeath);
    s->rearm = entity.Int(BotField_Rearm);
    s->skill = entity.Clamped(BotField_Skill, 1, 10);
    int character = entity.Int(BotField_Character);
    if (character < 1 || character > 8)
        character = Rand() * 6 / 32768 + 1;
    s->character = character;
    e->actorIndex = static_cast<int16_t>(kBotActorBase + character);
    e->baseActorIndex = static_cast<uint16_t>(e->actorIndex);
    e->health = entity.Clamped(BotField_Health, 0, 100);
    s->staticSwitch = entity.Int(BotField_Static);
    // Bot_RangeAndFire returns standFire to the static switch when the target is unseen or out of
    // range, so it starts there too.
    s->standFire = s->staticSwitch;
    s->burstSwitch = entity.Int(BotField_Bursts);
    s->respawnDelay = entity.Float(BotField_RespawnDelay);
    s->speed = entity.Float(BotField_Speed);
    s->touchDamage = entity.Clamped(BotField_TouchDamage, 0, 255);
    s->armed = entity.Int(BotField_Armed);
    s->firstThinkDone = entity.Int(BotField_NoDash);
    s->patience = entity.Float(BotField_Patience);
    s->retreatSwitch = entity.Int(BotField_Retreat);
    s->closeRange = entity.Int(BotField_CloseRange);
    e->botSoundSet = entity.Int(BotField_VoiceSet);
    s->voiceWord = entity.Int(BotField_VoiceWord);
    s->voiceInterval = entity.Float(BotField_VoiceInterval);
    s->routeSwitch = entity.Int(BotField_Route);
    s->rethinkSwitch = entity.Int(BotField_Rethink);
    s->preferredDistance = entity.ClampedFloat(BotField_Distance, 50, 5000);
    s->stayPercent = entity.Clamped(BotField_StayPercent, 0, 100);
    s->retreatPercent = entity.Clamped(BotField_RetreatPercent, 0, 100);
    s->routePercent = entity.Clamped(BotField_RoutePercent, 0, 100);
    // The field is the inverse of the setting: an entity that does not ask for walking gets motion
    // 1.
    s->runMotion = entity.Int(BotField_Walks) == 0 ? 1 : 0;
    s->pushOnTouch = entity.Int(BotField_Push);
    veStr_Copy(e->commandFile, sizeof e->commandFile, entity.Text(BotField_TouchFile));
    veFloat scale = entity.Float(BotField_Scale, 1);
    // A blank or broken scale would make the bot a point that nothing hits.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    e->scale = scale;
    for (int i = 0; i < kBotPatrolPoints; ++i)
        s->patrol[i] = entity.Referenced(BotField_Patrol1 + i);
    e->weaponImmunity = entity.Clamped(BotField_Immunity, 0, 4);
    s->straightOff = entity.Int(BotField_StraightOff);
    for (int w = 0; w < 4; ++w) {
        s->fireAtOnce[w] = entity.Int(BotField_FireAtOnce0 + w);
        // The range is clamped but not rounded, because Bot_RangeAndFire reads meaning from an odd
        // whole part.
        s->weaponRange[w] = entity.ClampedFloat(BotField_Range0 + w, 0, 10000);
    }
    const int energy = entity.Int(BotField_EnergyImmunity);
    // A value outside -1 to 20 becomes 0 and is not moved to the nearest limit; the team below is
    // treated the same way.
    s->energyImmunity = energy >= -1 && energy <= 20 ? energy : 0;
    s->deathKick = entity.Float(BotField_DeathKick);
    e->hitZoneLow = entity.ClampedFloat(BotField_ZoneLow, 0, 100);
    e->hitZoneHigh = entity.ClampedFloat(BotField_ZoneHigh, 0, 100);
    veStr_Copy(e->botDamageFile, sizeof e->botDamageFile, entity.Text(BotField_DamageFile));
    e->nonPlayerDamage = entity.Int(BotField_LosesHealth);
    e->botHurtDuration = entity.Float(BotField_HurtDuration);
    s->lavaImmune = entity.Int(BotField_LavaImmune);
    s->burstStop = entity.Float(BotField_BurstStop);
    const char* swim = entity.Text(BotField_SwimMotion);
    if (swim[0]) {
        if (api->SetMotionName)
            api->SetMotionName(api->owner, kBotSwimMotion, swim);
        s->swimMotion = kBotSwimMotion;
    }
    s->sinksInWater = entity.Int(BotField_Sinks);
    s->maxStep = entity.Float(BotField_MaxStep);
    s->maxDrop = entity.Float(BotField_MaxDrop);
    const int armour = entity.Clamped(BotField_Armour, 0, 100);
    const int lives = entity.Clamped(BotField_Lives, 0, 256);
    s->seekHealth = entity.Int(BotField_SeeksHealth);
    s->seekAmmo = entity.Int(BotField_SeeksAmmo);
    e->bleeds = entity.Int(BotField_Bleeds);
    s->healthMarker = entity.Int(BotField_HealthMarker);
    s->radarMode = entity.Int(BotField_Radar);
    s->touchEnabled = entity.Int(BotField_Touch);
    s->touchRadius = entity.Float(BotField_TouchRadius);
    s->dodge = entity.Int(BotField_Dodge);
    s->fixedPattern = entity.Int(BotField_FixedPattern);
    const int team = entity.Int(BotField_Team);
    s->team = team >= 0 && team <= 8 ? team : 0;
    if (s->burstSwitch && !s->staticSwitch) {
        s->burstStart = now + 10;
        s->burstEnd = now + 8;
    }
    s->patrolIndex = 1;
    veStr_Copy(e->playerName, sizeof e->playerName, name);

    e->flags = kBotFlags;
    e->statusBits = 0;
    if (s->healthMarker)
        e->statusBits |= kMarkerBit;
    // Mode 1 sets the first bit, mode 2 sets both, and other modes set none.
    if (s->radarMode == 1 || s->radarMode == 2)
        e->statusBits |= kRadarBit;
    if (s->radarMode == 2)
        e->statusBits |= kRadarSecondBit;
    e->kindBits = kBotKindBits;
    e->controlIndex = 0;
    e->motion = 1;
    e->hittable = 1;
    // Runs after actorIndex and the default bounds are set, since it reads the one and may keep
    // the other.
    SizeBounds(e, scale);

    Bot_CreateMind(e);
    e->control = Bot_Think;
    e->free = Bot_Free;
    if (e->botMind)
        e->botMind->patient = 1;

    e->frags = 0;
    Player_HealthFlags(e);
    // Wipes the whole inventory, so it has to come before the armour, lives and weapons are put
    // in.
    ClearInventory(e);
    e->itemAmount[ItemEntry_Armour] = armour;
    e->hasItem[ItemEntry_Armour] = 1;
    e->itemAmount[ItemEntry_Lives] = lives;
    // A bot with no lives set does not own the entry, and Bot_ActorDeadControl then respawns it
    // without counting.
    if (lives > 0)
        e->hasItem[ItemEntry_Lives] = 1;
    int32_t carries[4], ammo[4];
    StartWeapons(entity, carries, ammo);
    GiveWeapons(e, carries, ammo);
    e->nextFireTime = 0;
    return 1;
}

// Returns 0 when the data or the model is missing. The handlers are set before those checks, so
// even then the element has no old control left on it.
int BlockActor_Spawn(ServerApi* api, Element* e, void* entityData, const char* entityName)
{
    const char* name = entityName ? entityName : "";
    if (!e)
        return 1;
    e->flags = ElementFlag_TouchOnContact | ElementFlag_New;
    e->control = nullptr;
    e->touch = BlockActor_Touch;
    e->blocked = nullptr;
    e->age = 0;
    if (!entityData) {
        Game_Error("[ERROR] Creando 'BlockActor'. Datos inv\xE1lidos de la zorvane %s \n", name);
        return 0;
    }
    const veWorld* world = ServerApi_GetWorld(api);
    CfgEntity cfg;
    Cfg_OpenData(&cfg, world, world ? veEntity_FindType(world, kBlockActorClass) : nullptr, entityData);
    veBspModel* model = nullptr;
    // Finds the model by the type of the field, not by its name or place, and stops at the first
    // one that refers to a model.
    for (int place = 0; place < cfg.fieldCount && !model; ++place) {
        const veEntityField* f = cfg.fields[place];
        if (f && f->type && f->type->id == veField_Model)
            model = static_cast<veBspModel*>(veEntity_ReadRef(cfg.world, cfg.data, cfg.dataSize, f->offset));
    }
    if (!model) {
        Game_Error("[ERROR] Creando 'BlockActor'. No existe 'model' para la zorvane %s \n", name);
        return 0;
    }
    // The origin is read as field 0. Unlike a bot start, a block without one is kept and placed at
    // (0, 0, 0).
    const veVec3 origin = Cfg_Point(&cfg, 0, veVec3{0, 0, 0});
    PlaceAt(e, AtPoint(origin));
    if (api->LinkModel)
        api->LinkModel(api->owner, e, model);
    return 1;
}

// Goes through the starts in turn: it continues after the last one handed out and wraps to the
// first at the end. New clients and respawning ones share this position, so bots spread over the
// starts. Returns null when the level has none.
Element* Bot_FindStart(ServerApi* api)
{
    if (ClientSide(api) || !api->NextElement)
        return nullptr;
    const char* cls = NetworkRole != 0 ? kBotDeathMatchStartClass : kBotMatchStartClass;
    // A start that has been freed cannot serve as the place to continue from, so the search begins
    // again at the first.
    Element* last = Bots.lastStart && Bots.lastStart->used ? Bots.lastStart : nullptr;
    Element* next = api->NextElement(api->owner, last, cls);
    if (!next)
        next = api->NextElement(api->owner, nullptr, cls);
    Bots.lastStart = next;
    return next;
}

int Bot_SpawnClient(ServerApi* api, Element* e)
{
    if (ClientSide(api) || !e)
        return 1;
    const Element* start = Bot_FindStart(api);
    // Without a start there is no place for the bot, so its client is dropped before anything on
    // the element is changed.
    if (!start) {
        if (api->DropClient)
            api->DropClient(api->owner, e->clientSlot);
        return 1;
    }
    PlaceAt(e, start->transform);
    e->flags = kBotFlags;
    e->scale = kClientScale;
    e->bounds = kBotBounds;
    e->age = 0;
    e->shotOffset = kShotOffset;
    // Resets all settings, so the character, motion and other values read below come from these
    // defaults and not from an earlier use of the element.
    ClientDefaults(e);
    BotSettings* s = Bot_Settings(e);
    const int character = s->character;
    e->actorIndex = static_cast<int16_t>(character >= 2 && character <= 8 ? kBotActorBase + character : 120);
    e->motion = static_cast<uint8_t>(s->runMotion);
    e->kindBits = kBotKindBits;
    e->controlIndex = 0;
    e->hittable = 1;
    e->nonPlayerDamage = 1;
    e->free = Bot_Free;
    Bot_CreateMind(e);
    e->health = 100;
    e->frags = 0;
    // The score and health are also sent to the client's own record by slot, so that they agree
    // with the element.
    ServerApi_SetClientScore(api, e->clientSlot, 0);
    ServerApi_SetClientHealth(api, e->clientSlot, 100);
    ClearInventory(e);
    e->weaponSlot = 0;
    for (int w = 1; w <= 3; ++w)
        ServerApi_SetClientWeapon(api, e->clientSlot, w);
    e->nextFireTime = 0;
    return 1;
}

int Bot_SpawnClientHook(ServerApi* api, Element* e, const char*) { return Bot_SpawnClient(api, e); }

// Walks the BotActorStart entities of the current world and returns the data block linked to this
// element, so a link to data the world does not hold is never returned. Bot clients have no link
// and get null.
const uint8_t* Bot_FindActorStart(ServerApi* api, const Element* element)
{
    veWorld* world = ServerApi_GetWorld(api);
    veEntityGroup* set = world ? veWorld_FindEntitySet(world, kBotActorStartClass) : nullptr;
    if (!set || !element)
        return nullptr;
    for (veLevelEntity* entity = veEntity_NextInSet(set, nullptr); entity; entity = veEntity_NextInSet(set, entity)) {
        const uint8_t* data = veEntity_GetData(entity);
        if (data && LinkedBot(data) == element)
            return data;
    }
    return nullptr;
}

// Runs each frame while a bot client is dead. The wait counts from the moment the body lies flat,
// so a respawn comes about 3.8 seconds after the fall began.
int Bot_DeadControl(ServerApi* api, Element* e, Element*, veFloat dt)
{
    if (ClientSide(api) || !e)
        return 1;
    if (!Fall(api, e, kMotionDie, dt)) {
        Bots.clientRespawnTimer = 0;
    } else {
        Bots.clientRespawnTimer += dt;
        if (Bots.clientRespawnTimer > kClientRespawnWait) {
            const Element* start = Bot_FindStart(api);
            // If no start is found the body keeps lying there, and the search is repeated on the
            // next run.
            if (start) {
                // Nothing else gives a bot client its health back.
                e->health = 100;
                Player_HealthFlags(e);
                ServerApi_SetClientHealth(api, e->clientSlot, e->health);
                Revive(api, e, start->transform, Bot_Think);
                // Returns without FallOn, since the bot already stands at its start and must not
                // get a dead body's movement in the same frame.
                return 1;
            }
        }
    }
    FallOn(api, e, dt);
    return 1;
}

// Works in stages: fall, lie for respawnDelay, then be freed or come back at the entity's origin.
// A bot whose entity cannot be found stays in the second stage.
int Bot_ActorDeadControl(ServerApi* api, Element* e, Element*, veFloat dt)
{
    if (ClientSide(api) || !e)
        return 1;
    BotSettings* s = Bot_Settings(e);
    const BotMind* m = e->botMind;
    // The fall rebuilds the transform from the angles, which the server
    // takes back from the transform after every run: facing the move
    // direction after the fall carries it into the next frame. A bot that
    // never walked has none and keeps the facing it died with.
    const auto fallFacing = [&] {
        FallOn(api, e, dt);
        if (m && !IsZero(FlatUnit(m->moveDirection)))
            Bot_FaceDirection(&m->moveDirection, e);
    };
    if (!Fall(api, e, static_cast<uint8_t>(s->deathMotion), dt)) {
        s->respawnTimer = 0;
        fallFacing();
        return 1;
    }
    s->respawnTimer += dt;
    const uint8_t* data = Bot_FindActorStart(api, e);
    if (!data || s->respawnTimer < s->respawnDelay) {
        fallFacing();
        return 1;
    }
    // Without the respawn switch the body is removed once the delay has passed. The element is
    // gone after that, so the function returns at once.
    if (!s->respawnSwitch) {
        ServerApi_FreeElement(api, e);
        return 1;
    }
    if (e->hasItem[ItemEntry_Lives]) {
        // The life that just ended is taken off here, so the first life counts too. With 3 lives
        // the count goes to 2 and 1 with a respawn each, then to 0, and the bot is freed after its
        // third death.
        --e->itemAmount[ItemEntry_Lives];
        if (e->itemAmount[ItemEntry_Lives] <= 0) {
            ServerApi_FreeElement(api, e);
            return 1;
        }
    }
    StartEntity entity;
    entity.Open(api, data);
    if (e->health <= 0) {
        // Without the re-arm switch nothing gave it a next life's health.
        e->health = entity.Clamped(BotField_Health, 0, 100);
        // An entity with no health of its own would bring the bot back dead, so 100 is used.
        if (e->health <= 0)
            e->health = 100;
        Player_HealthFlags(e);
    }
    s->respawnTimer = 0;
    Revive(api, e, AtPoint(Cfg_Point(&entity.cfg, BotField_Origin, veVec3{0, 0, 0})), Bot_Think);
    return 1;
}

// Does the effects of a death that the entity asks for: the explosion and the command file. A bot
// without a linked entity, such as a bot client, gets neither.
void Bot_OnDeathStart(ServerApi* api, Element* attacker, Element* victim)
{
    if (ClientSide(api) || !victim || !victim->botMind)
        return;
    const uint8_t* data = Bot_FindActorStart(api, victim);
    if (!data)
        return;
    StartEntity entity;
    entity.Open(api, data);
    if (entity.Int(BotField_ExplodeOnDeath)) {
        // Half the height of the box above the position, so the blast is at the middle of the
        // body. With the default box that is 92.5 units up.
        const veVec3 at{victim->position.x, victim->position.y + victim->bounds.Max.y * 0.5f, victim->position.z};
        ServerApi_Explosion(api, kDeathExplosion, &at, kDeathExplosionSound);
    }
    const char* file = entity.Text(BotField_DeathFile);
    if (file[0]) {
        Element* owner = attacker ? attacker->owner : nullptr;
        // The file runs for the player who owns the attacker. If there is no attacker, or its
        // owner is not a client, the host player stands in.
        Element* eventPlayer = owner && owner->clientSlot >= 0 ? owner : PlayerCtl.hostPlayer;
        Rules_RunOrQueueFile(api, file, eventPlayer, victim);
    }
}

// Hands the dead bot to its dead control and readies it for the fall. The tilt and timer are
// cleared here because Fall and the respawn wait count on from their old values.
void Bot_OnDeathEnd(ServerApi* api, Element* victim)
{
    if (ClientSide(api) || !victim || !victim->botMind)
        return;
    BotSettings* s = Bot_Settings(victim);
    const bool actor = std::strcmp(victim->className, kBotActorClass) == 0;
    if (actor)
        victim->control = Bot_ActorDeadControl;
    else if (IsBotClient(api, victim))
        victim->control = Bot_DeadControl;
    s->deadTilt = 0;
    s->respawnTimer = 0;
    s->standFire = 0;
    // Bot clients stop here: they have no entity, so there is no kick or re-arm for them.
    const uint8_t* data = actor ? Bot_FindActorStart(api, victim) : nullptr;
    if (!data)
        return;
    StartEntity entity;
    entity.Open(api, data);
    // Added to the velocity the bot died with, and used up by the physics move in FallOn.
    victim->velocity.y += entity.Float(BotField_DeathKick);
    if (!s->rearm || victim->clientSlot >= 0)
        return;
    int32_t carries[4], ammo[4];
    StartWeapons(entity, carries, ammo);
    // Unlike GiveWeapons this keeps the current slot when the entity carries no weapon.
    for (int slot : kWeaponOrder) {
        if (!carries[slot])
            continue;
        victim->hasItem[slot] = 1;
        victim->itemAmount[slot] = ammo[slot];
        victim->weaponSlot = static_cast<int16_t>(slot);
    }
    // With its health restored already, the bot skips the health step in Bot_ActorDeadControl. The
    // lives are not refilled, so their count runs on from one life to the next.
    victim->health = entity.Clamped(BotField_Health, 0, 100);
    Player_HealthFlags(victim);
    victim->itemAmount[ItemEntry_Armour] = entity.Clamped(BotField_Armour, 0, 100);
    victim->hasItem[ItemEntry_Armour] = 1;
}

// Makes the class registration and the client spawn reachable through the rules table. The entity
// spawn functions are reached through the classes that Bot_RegisterClasses adds.
void Bot_AddRules(GameRules* rules)
{
    if (!rules)
        return;
    rules->RegisterBotClasses = Bot_RegisterClassesHook;
    rules->BotSpawnClient = Bot_SpawnClientHook;
}
