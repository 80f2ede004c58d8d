// The bot's mind and its think loop: timers, contact with players, the
// choice of a target and the sight of it, idle voices, the frame's base
// mode, patrols, the motion callback, the contents the bot stands in, its
// animation and its facing.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Base/Heap.h"
#include "Game/DeathMatch.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Level.h"
#include "Game/PlayerControl.h"
#include "Game/Server.h"
#include "Game/Spawn.h"
#include "Rules/BotInternal.h"
#include "Rules/Damage.h"
#include "ShellApi/HudTables.h"
#include "World/UserPoly.h"
#include "World/Vis.h"
#include "World/World.h"

BotGlobals Bots;
static_assert(kBotTouchSlots >= kMaxClientSlots, "a next touch time for every client slot");

namespace bot {

// The result is cleared first, so callers never read an older hit. Without a world the answer is
// 0, no hit, which the drop checks take as a missing floor. The filter that leaves out the bot and
// its owner is passed only when actors are queried.
int SweepBox(ServerApi* api, Element* bot, veVec3 from, veVec3 to, const veExtBox& box, int32_t flags,
             veSweepResult* result)
{
    *result = veSweepResult{};
    veWorld* world = ServerApi_GetWorld(api);
    if (!world)
        return 0;
    ElementFilterContext filter{api, bot};
    const veSweepRequest q{&box.Min, &box.Max, &from, &to, kMoveSweepMask, flags, -1,
                           (flags & veQuery_Actors) ? Element_IgnoreSelfAndOwner : nullptr, result, &filter};
    return veCollision_Sweep(world, &q);
}

// World models carry their element as user data. One that is no longer in use counts as none, so
// callers need only a null test.
Element* LinkedElement(veBspModel* model)
{
    if (!model)
        return nullptr;
    Element* linked = static_cast<Element*>(veWorld_GetModelUserData(model));
    return linked && linked->used ? linked : nullptr;
}

// Halving both corners shrinks the box around the bot's origin, so a floor under its rim alone
// does not count. It also lifts the lower side: with Min.y = -40 and a maxDrop of 100, a sweep
// down ends 120 below the origin, which is 80 below the feet.
veExtBox HalfBox(const Element* bot) { return veExtBox{Scale(bot->bounds.Min, 0.5f), Scale(bot->bounds.Max, 0.5f)}; }

} // namespace bot

using namespace bot;

namespace {

constexpr veFloat kRetargetBot = 3;
constexpr veFloat kRetargetHuman = 10;
constexpr veFloat kRetargetRuleOne = 12;
constexpr veFloat kTouchInterval = 2;
constexpr veFloat kPushFactor = 15;
constexpr veFloat kPatrolReach = 50;
constexpr veFloat kLavaInterval = 0.5f;
constexpr veFloat kTouchReachXZ = 100;
constexpr veFloat kTouchReachY = 10;
constexpr veFloat kMovingSpeed = 0.1f;
constexpr veFloat kRunRate = 0.004f;
constexpr veFloat kMarkerLift = 10;
constexpr int kVoiceSet = 200;
constexpr int kVoiceSetOther = 216;
constexpr int kFirstBotActor = 120;
constexpr int kLastBotActor = 127;
constexpr uint8_t kMotionFall = 2;
constexpr uint8_t kMotionIdle = 4;
constexpr uint8_t kMotionShoot = 7;

// RAND_MAX differs between C libraries; the mask gives the same range of 0 to 32767 on each.
int Rand() { return std::rand() & 0x7FFF; }

bool GamePaused() { return PlayerCtl.paused != 0; }
bool Halted() { return GamePaused() || SysLines.gameOverPanel != 0 || PlayerCtl.execState == 2; }

// The team of a non-bot player, from its status bits.
int TeamOfPlayer(const Element* e) { return ((e->statusBits >> 13) & 7) + 1; }

// Keeps the motion time inside the looped range from start up to, but not including, end. With 0
// to 2, a time of 1.9 and a step of 0.3 give 2.2, which wraps to 0.2; a time of 9 is taken by the
// division and becomes 1.
void AdvanceWrapped(ServerApi* api, Element* e, veFloat step)
{
    veFloat start = 0, end = 0;
    if (api->GetMotionTimes)
        api->GetMotionTimes(api->owner, e, e->motion, &start, &end);
    const veFloat span = end - start;
    veFloat t = e->motionTime + step;
    if (span > 0 && std::isfinite(t)) {
        // A step of many spans (a bot flung by a huge push, a level's huge
        // speed) would take as many subtractions, and once the span is
        // below the time's precision none of them would change it: the
        // remainder comes from one division instead.
        if (t >= end + span || t < start - span) {
            t = start + std::fmod(t - start, span);
            // fmod keeps the sign of its first argument, so a time before start leaves a negative
            // remainder that needs one more span.
            if (t < start)
                t += span;
        }
        for (int i = 0; i < 2 && t >= end; ++i)
            t -= span;
        for (int i = 0; i < 2 && t < start; ++i)
            t += span;
        // Rounding can still leave the time on or past an edge; it then restarts at start.
        if (!(t >= start && t < end))
            t = start;
    } else if (api->GetMotionTimes || !std::isfinite(t)) {
        // A motion without length cannot be wrapped and stays on its first frame.
        t = start;
    }
    // A network client has no motion times: the time runs on until the
    // server's next record instead of falling back to the first frame.
    e->motionTime = t;
}

// The time restarts only on a real change, so this can be called on each frame without freezing
// the motion at its beginning.
void SetMotion(Element* e, uint8_t motion)
{
    if (e->motion != motion)
        e->motionTime = 0;
    e->motion = motion;
}

void DrawHealthMarker(ServerApi* api, Element* e)
{
    veWorld* world = ServerApi_GetWorld(api);
    // The bounds belong to the lower band: a health of 75 gives band 2, 76 gives 3, and 25 or less
    // gives 0.
    const int band = e->health > 75 ? 3 : e->health > 50 ? 2 : e->health > 25 ? 1 : 0;
    veBitmap* bitmap = GameLevel.healthLevels[band];
    if (!world || !bitmap)
        return;
    veUserVertex v{};
    v.x = e->position.x;
    v.y = e->position.y + e->bounds.Max.y + kMarkerLift;
    v.z = e->position.z;
    v.r = v.g = v.b = v.a = 160;
    veUserPoly_NewOnce(world, &v, 1, bitmap, 8, 2, 0.4f);
}

void IdleVoice(ServerApi* api, Element* e, BotMind* m, const BotSettings* s, veFloat dt)
{
    if (s->voiceInterval == 0 || GamePaused())
        return;
    m->voiceTime += dt;
    if (m->voiceTime < s->voiceInterval)
        return;
    // Actors 120 to 127 give kinds 0 to 7, and others share kind 0. Each kind has two neighbouring
    // sounds: actor 123 in the first set gives 200 + 2 * 3 = 206, or 207 in half of the draws.
    // Eight kinds fill 16 numbers, which is why the other set starts at 216.
    int kind = e->actorIndex - kFirstBotActor;
    if (e->actorIndex < kFirstBotActor || e->actorIndex > kLastBotActor)
        kind = 0;
    int sound = (e->botSoundSet ? kVoiceSet : kVoiceSetOther) + 2 * kind;
    if (Rand() % 100 > 49)
        ++sound;
    const veVec3 at{e->position.x, e->position.y + e->bounds.Max.y, e->position.z};
    ServerApi_PlaySoundAt(api, sound, &at);
    m->voiceTime = 0;
}

// Rolls the mode afresh on each think that gets this far, before the motion callback reads it.
// Later tests override earlier ones, and a switch with a percentage of 0 means always. With
// retreatPercent 30 and routePercent 20, a draw of 85 retreats, 10 takes Route10 and 50 stays at
// Default.
void RollBaseMode(ServerApi* api, Element* e, BotMind* m, BotSettings* s)
{
    const int r = Rand() % 100 + 1;
    int mode = BotMode_Default;
    if (s->retreatSwitch && s->retreatPercent != 0 && r >= 100 - s->retreatPercent)
        mode = BotMode_Retreat;
    if (s->routeSwitch && s->routePercent != 0 && r <= s->routePercent)
        mode = BotMode_Route10;
    if (s->routeSwitch && s->routePercent == 0)
        mode = BotMode_Route10;
    if (s->retreatSwitch && s->retreatPercent == 0)
        mode = BotMode_Retreat;
    m->mode = mode;

    // With a stayPercent of 80, draws from 81 to 100 re-decide. At 0 nothing is drawn and d is 0
    // too, so the comparison below never holds.
    const int d = s->stayPercent != 0 ? Rand() % 100 + 1 : 0;
    Element* target = TargetOf(e);
    // The aim point follows the target on every frame that is neither held
    // nor re-decided: without it a bot with no patrol and no rethink would
    // search around the world's origin instead of its target.
    if (Now(api) < s->holdTime) {
        m->mode = BotMode_Default;
    } else if (s->rethinkSwitch && d > s->stayPercent) {
        m->totalSeen = m->totalUnseen = m->modeTime = 0;
        Bot_ChooseWeaponForBand(e);
        m->mode = BotMode_Route10;
    } else if (m->mode != BotMode_Rethink && target) {
        m->aimPoint = target->position;
    }
}

// patrolIndex counts from 1, and 0 or less means no patrol. This must run after RollBaseMode,
// because the patrol point replaces the target's position as the aim point.
void Patrol(Element* e, BotMind* m, BotSettings* s)
{
    if (s->patrolIndex <= 0)
        return;
    if (s->patrolIndex > kBotPatrolPoints)
        s->patrolIndex = 1;
    const veVec3 point = s->patrol[s->patrolIndex - 1];
    // A zero point ends a list shorter than the array. The walk begins again at the first point on
    // the next think; for this one the aim point stays as RollBaseMode left it.
    if (IsZero(point)) {
        s->patrolIndex = 1;
        return;
    }
    if (m->mode == BotMode_Rethink)
        return;
    m->aimPoint = point;
    // Height is ignored, so a point above or below the floor can still be reached. The remainder
    // wraps the index: with 8 points, 8 % 8 + 1 leads back to 1.
    if (std::fabs(e->position.x - point.x) <= kPatrolReach && std::fabs(e->position.z - point.z) <= kPatrolReach)
        s->patrolIndex = s->patrolIndex % kBotPatrolPoints + 1;
}

// A touch function met by the bot's box: called as touch(api, that, bot).
void TouchLinked(ServerApi* api, Element* that, Element* bot)
{
    if (that && that != bot && that->touch)
        that->touch(api, that, bot, 0);
}

} // namespace

// A 16-bit linear congruential step; the cast is the modulus. From 0 it gives 1, 22, 463, and it
// meets all 65536 values before it repeats. All callers share the one state, so an added call
// changes the numbers that the others get.
uint32_t Bot_RandomStep(void)
{
    Bots.random = static_cast<uint16_t>(Bots.random * 21u + 1u);
    return Bots.random;
}

int Bot_Random(int n)
{
    if (n <= 0)
        return 0;
    const uint32_t x = Bot_RandomStep();
    // 65535 * 16384 is exactly 1073725440, so the highest state would give n itself, one past the
    // range. For n = 10 the divisor is 107372544, and a state of 32768 gives 5.
    const uint32_t c = x == 65535u ? 65534u : x;
    const uint32_t r = (c * 16384u) / (1073725440u / static_cast<uint32_t>(n));
    // The truncated divisor can still push the quotient up to n, which is cut back to n - 1.
    return r >= static_cast<uint32_t>(n) ? n - 1 : static_cast<int>(r);
}

// Height is not left out but counts double: a difference of 3 in x and 2 in y gives sqrt(9 + 16) =
// 5. Points on other floors therefore seem farther away.
veFloat Bot_DistanceFlat(const veVec3* a, const veVec3* b)
{
    const veFloat dx = a->x - b->x, dy = 2 * (a->y - b->y), dz = a->z - b->z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void Bot_RotateY(veVec3* out, const veVec3* d, veFloat angle)
{
    const veFloat c = std::cos(angle), s = std::sin(angle);
    // The copy lets out and d be the same vector. A quarter turn takes (1, 0, 0) to (0, 0, -1).
    const veVec3 in = *d;
    *out = veVec3{in.x * c + in.z * s, in.y, in.z * c - in.x * s};
}

// The leaf visibility test is cheap and rejects most hidden pairs before the sweep. Only models
// are queried, so other actors do not block the view. Without a world everything counts as
// visible.
int Bot_LineOfSight(veWorld* world, const veVec3* from, const veVec3* to)
{
    if (!world)
        return 1;
    const int32_t a = veWorld_LeafAtPoint(world, from);
    const int32_t b = veWorld_LeafAtPoint(world, to);
    if (!veWorld_TestLeafVisibility(world, a, b))
        return 0;
    const veVec3 mn{-1, -1, -1}, mx{1, 1, 1};
    veSweepResult r{};
    const veSweepRequest q{&mn, &mx, from, to, kSightMask, veQuery_Models, -1, nullptr, &r, nullptr};
    return veCollision_Sweep(world, &q) ? 0 : 1;
}

// Both ends are raised by the same height, so the callers may pass the two positions in either
// order.
int Bot_CanSee(const veVec3* from, const veVec3* to, veWorld* world)
{
    const veVec3 a{from->x, from->y + kBotEyeHeight, from->z};
    const veVec3 b{to->x, to->y + kBotEyeHeight, to->z};
    return Bot_LineOfSight(world, &a, &b);
}

// One walk over the clients gathers leaders, nearest and visible candidates, and the choice is
// made afterwards. Rule 0 considers bots and humans; another rule passes over bots, which can then
// come back only as the fallback.
Element* Bot_PickTarget(ServerApi* api, Element* bot, int rule)
{
    if (ClientSide(api) || !api->NextElement)
        return nullptr;
    veWorld* world = ServerApi_GetWorld(api);
    BotMind* m = bot->botMind;
    const BotSettings* s = Bot_Settings(bot);
    Element* botLeader = nullptr;
    Element* humanLeader = nullptr;
    int botFrags = -1, humanFrags = -1;
    Element *nearestBot = nullptr, *nearVisibleBot = nullptr, *otherVisibleBot = nullptr;
    Element *nearestHuman = nullptr, *nearVisibleHuman = nullptr, *otherVisibleHuman = nullptr;
    Element* fallback = nullptr;
    veFloat botDistance = kFarAway, humanDistance = kFarAway;
    for (Element* e = api->NextElement(api->owner, nullptr, nullptr); e; e = api->NextElement(api->owner, e, nullptr)) {
        if (e->clientSlot < 0)
            continue;
        // The leaders are taken before the tests below, so the bot itself can be the leading bot.
        const bool isBot = IsBotClient(api, e);
        if (isBot) {
            if (e->frags > botFrags) {
                botFrags = e->frags;
                botLeader = e;
            }
        } else {
            if (e->frags > humanFrags) {
                humanFrags = e->frags;
                humanLeader = e;
            }
            if (m)
                m->lastHuman = e;
        }
        if (e == bot)
            continue;
        // The last other client met, dying or not, is kept in case nobody passes the tests that
        // follow.
        fallback = e;
        if (Dying(e))
            continue;
        if (!isBot && Game_Imports.shell.online && TeamOfPlayer(e) == s->team)
            continue;
        const veFloat d = Distance(e->position, bot->position);
        if (isBot) {
            if (rule != 0)
                continue;
            const bool visible = Bot_CanSee(&e->position, &bot->position, world) != 0;
            // A hidden client that is nearer does not displace a visible one: visible at 300, then
            // hidden at 100, leaves the first in nearVisible and makes the second nearest. A
            // visible client that is no nearer than the best so far goes into otherVisible.
            if (d < botDistance) {
                botDistance = d;
                nearestBot = e;
                if (visible)
                    nearVisibleBot = e;
            } else if (visible) {
                otherVisibleBot = e;
            }
        } else {
            const bool visible = Bot_CanSee(&e->position, &bot->position, world) != 0;
            if (d < humanDistance) {
                humanDistance = d;
                nearestHuman = e;
                if (visible)
                    nearVisibleHuman = e;
            } else if (visible) {
                otherVisibleHuman = e;
            }
        }
    }
    // A human who leads the best bot by more than 10 frags is hunted before sight and distance are
    // considered: 25 against 14 is enough, 24 is not.
    if (botLeader && humanLeader && humanFrags - botFrags > 10)
        return humanLeader;
    // Sight goes before distance, and at each level humans go before bots.
    for (Element* e : {nearVisibleHuman, nearVisibleBot, otherVisibleHuman, otherVisibleBot, nearestHuman, nearestBot})
        if (e)
            return e;
    return fallback;
}

int Bot_ChooseTarget(ServerApi* api, Element* bot)
{
    BotMind* m = bot->botMind;
    if (ClientSide(api) || !m)
        return 1;
    const veFloat now = Now(api);
    // The choice holds until its time is up, but a target that has gone is replaced at once.
    if (now < m->retargetTime && TargetOf(bot))
        return 1;
    Element* t = Bot_PickTarget(api, bot, 0);
    if (t && IsBotClient(api, t)) {
        ++m->botTargetCount;
        m->retargetTime = now + kRetargetBot;
    } else {
        m->botTargetCount = 0;
        m->retargetTime = now + kRetargetHuman;
    }
    // With the step above, a bot as target adds two and a human leaves the count at 1. Starting
    // from 0, the second bot in a row reaches 4; after a human, the first one already reaches 3.
    // Above 2 the pick is repeated with rule 1 and held for longer, so that bots do not hunt only
    // each other.
    ++m->botTargetCount;
    if (m->botTargetCount > 2) {
        m->botTargetCount = 0;
        t = Bot_PickTarget(api, bot, 1);
        m->retargetTime = now + kRetargetRuleOne;
    }
    // The sight times belong to one target. Carried over, they would let Bot_NearTarget count a
    // new target as seen.
    if (t != m->target) {
        m->target = t;
        m->seenTime = 0;
        m->unseenTime = 0;
    }
    return 1;
}

int Bot_TouchPlayers(ServerApi* api, Element* bot, veFloat dt)
{
    if (ClientSide(api) || !api->NextElement)
        return 1;
    BotSettings* s = Bot_Settings(bot);
    veWorld* world = ServerApi_GetWorld(api);
    const veFloat now = Now(api);
    for (Element* e = api->NextElement(api->owner, nullptr, nullptr); e; e = api->NextElement(api->owner, e, nullptr)) {
        if (e == bot || e->clientSlot < 0 || Dying(e))
            continue;
        // Written as a negation so that a distance that is not a number is skipped as well.
        if (!(Distance(e->position, bot->position) < s->touchRadius) || !Bot_CanSee(&e->position, &bot->position, world))
            continue;
        // The next touch time is kept per client slot and shared by all bots: after one bot's
        // touch, the player is spared damage and command files from the others too until the
        // interval is over.
        if (e->clientSlot < kBotTouchSlots && now >= Bots.touchNext[e->clientSlot]) {
            if (s->touchDamage != 0)
                Player_Damage(api, bot, e, s->touchDamage, 0, 0, dt);
            if (bot->commandFile[0])
                Rules_RunOrQueueFile(api, bot->commandFile, e, bot);
            Bots.touchNext[e->clientSlot] = now + kTouchInterval;
        }
        // The push is not tied to the interval and acts on each frame within the radius. It
        // replaces the velocity with 15 times the offset, so a player 40 away leaves at 600 and a
        // closer one more slowly.
        if (s->pushOnTouch)
            e->velocity = Scale(Sub(e->position, bot->position), kPushFactor);
    }
    return 1;
}

// Sets the movement state from the contents, deals lava damage and touches what is near. Either
// damage or a touch may remove the bot, so callers must check it again afterwards.
int Bot_ContentsEffects(Element* bot, ServerApi* api, veFloat dt)
{
    if (ClientSide(api))
        return 1;
    BotSettings* s = Bot_Settings(bot);
    if (!Dying(bot) && s->lavaTimer > 0)
        s->lavaTimer -= dt;
    veWorld* world = ServerApi_GetWorld(api);
    const int32_t contents = Physics_BoxContents(world, bot->position, bot->bounds);
    if (!Dying(bot)) {
        const int32_t before = bot->movementState;
        bool matched = false;
        // Later tests overwrite earlier ones where contents overlap: lava wins over drag, and drag
        // over water.
        if (contents & Contents_Water) {
            bot->movementState = MoveState_Water;
            matched = true;
        }
        if (contents & Contents_Drag) {
            bot->movementState = MoveState_Drag;
            matched = true;
        }
        if (contents & Contents_Lava) {
            bot->movementState = MoveState_Lava;
            matched = true;
        }
        // Out of the liquids the bot returns to Ground. The test covers the range from Lava to
        // Drag, so a state added between them in the enumeration would be reset too.
        if (!matched && before >= MoveState_Lava && before <= MoveState_Drag)
            bot->movementState = MoveState_Ground;
        // The timer has already been counted down above, so a bot that stays in lava is hurt once
        // per kLavaInterval and not on each frame.
        if (bot->movementState == MoveState_Lava && !s->lavaImmune && s->lavaTimer <= 0) {
            Player_Damage(api, nullptr, bot, PlayerSpawn.start.lavaDamage, 0, 0, dt);
            s->lavaTimer = kLavaInterval;
        }
    }
    if (!world || !bot->used)
        return 1;
    // The box reaches 100 to the sides and 10 up and down, so elements are touched when the bot is
    // near them, without contact.
    const veExtBox grown{{bot->bounds.Min.x - kTouchReachXZ, bot->bounds.Min.y - kTouchReachY,
                          bot->bounds.Min.z - kTouchReachXZ},
                         {bot->bounds.Max.x + kTouchReachXZ, bot->bounds.Max.y + kTouchReachY,
                          bot->bounds.Max.z + kTouchReachXZ}};
    veContentsResult r{};
    if (veCollision_TestBox(world, &bot->position, &grown.Min, &grown.Max, veQuery_Models, -1, nullptr, nullptr, &r)) {
        Element* linked = LinkedElement(r.model);
        if (linked && (linked->flags & ElementFlag_TouchOnContact))
            TouchLinked(api, linked, bot);
    }
    ElementFilterContext filter{api, bot};
    r = veContentsResult{};
    // The touch above may have removed the bot, so it is tested again before the actors are
    // queried.
    if (bot->used && veCollision_TestBox(world, &bot->position, &grown.Min, &grown.Max, veQuery_Actors, -1,
                                         Element_IgnoreSelfAndOwner, &filter, &r) &&
        r.actor)
        TouchLinked(api, ServerApi_ElementOfActor(api, r.actor), bot);
    return 1;
}

int Bot_AdvanceMotion(ServerApi* api, Element* bot, veFloat dt)
{
    const BotSettings* s = Bot_Settings(bot);
    const veFloat speed = veVec3_Length(&bot->velocity);
    const bool swims = bot->movementState == MoveState_Water && s->swimMotion != 0;
    if (speed > kMovingSpeed) {
        SetMotion(bot, static_cast<uint8_t>(swims ? s->swimMotion : s->runMotion));
        // The motion follows the speed so that the feet match the ground: 250 * 0.004 plays it at
        // its normal rate, and 500 at twice that.
        AdvanceWrapped(api, bot, speed * kRunRate * dt);
        return 1;
    }
    // A fall plays once to its end and then turns to idle, so it is not wrapped like the others.
    if (bot->motion == kMotionFall) {
        veFloat start = 0, end = 0;
        if (api->GetMotionTimes)
            api->GetMotionTimes(api->owner, bot, kMotionFall, &start, &end);
        bot->motionTime += dt;
        // Without motion times (a network client) the server's records end
        // the fall.
        if (api->GetMotionTimes && bot->motionTime >= end) {
            bot->motion = kMotionIdle;
            bot->motionTime = 0;
        }
        return 1;
    }
    if (bot->motion != kMotionIdle && bot->motion != kMotionShoot && bot->motion != kBotSwimMotion) {
        bot->motion = kMotionIdle;
        bot->motionTime = 0;
    }
    // An unarmed bot leaves its shooting motion here; an armed one keeps it while it stands.
    if (!s->armed)
        SetMotion(bot, swims ? kBotSwimMotion : kMotionIdle);
    AdvanceWrapped(api, bot, dt);
    return 1;
}

// Height is dropped, so the bot stays upright. The unturned matrix looks along -z: d = (0, 0, -1)
// gives the identity, which a zero direction falls back to as well. Only the rotation is written.
void Bot_FaceDirection(const veVec3* direction, Element* bot)
{
    const veVec3 d = FlatUnit(*direction);
    veXform& x = bot->transform;
    if (IsZero(d)) {
        x.AX = 1; x.AY = 0; x.AZ = 0;
        x.BX = 0; x.BY = 1; x.BZ = 0;
        x.CX = 0; x.CY = 0; x.CZ = 1;
        return;
    }
    // Back axis z = -d, up y, side x = y cross z.
    x.AX = -d.z; x.AY = 0; x.AZ = -d.x;
    x.BX = 0;    x.BY = 1; x.BZ = 0;
    x.CX = d.x;  x.CY = 0; x.CZ = -d.z;
}

// Unlike Bot_FaceDirection this also tilts the bot up or down along the vector. Zero or non-finite
// input has no such direction and is handed to the flat version.
void Bot_FaceVector(const veVec3* direction, Element* bot)
{
    veVec3 d = *direction;
    const veFloat l = Length(d);
    if (!(l > 0) || !Finite(d)) {
        Bot_FaceDirection(direction, bot);
        return;
    }
    d = Scale(d, 1 / l);
    const veVec3 z{-d.x, -d.y, -d.z};
    // Near the vertical the up axis is almost parallel to z and their cross product would vanish,
    // so the x axis takes its place as reference.
    const veVec3 ref = std::fabs(d.y) > 1 - 0.01f ? veVec3{1, 0, 0} : veVec3{0, 1, 0};
    veVec3 xa;
    veVec3_CrossProduct(&ref, &z, &xa);
    // The reference need not be perpendicular to z, so this product must be normalized. The next
    // one comes from two perpendicular unit vectors and already has length 1.
    veVec3_Normalize(&xa);
    veVec3 ya;
    veVec3_CrossProduct(&z, &xa, &ya);
    veXform& x = bot->transform;
    x.AX = xa.x; x.AY = ya.x; x.AZ = z.x;
    x.BX = xa.y; x.BY = ya.y; x.BZ = z.y;
    x.CX = xa.z; x.CY = ya.z; x.CZ = z.z;
}

// More than 20 above the mark is needed: from a mark of 30, 50 is not enough and 51 is. The flag
// is only set here, not cleared.
void Bot_NoteHealthGain(Element* bot)
{
    BotMind* m = bot->botMind;
    if (m && bot->health > m->healthMark + 20)
        m->healed = 1;
}

void Bot_CreateMind(Element* bot)
{
    bot->control = Bot_Think;
    bot->free = Bot_Free;
    // The zeroed memory matters: a zero goal point means no goal, and the counters and sight times
    // start at 0. If the allocation fails, the control function stays in place, and Bot_Think does
    // nothing without a mind.
    BotMind* m = static_cast<BotMind*>(std::calloc(1, sizeof(BotMind)));
    if (!m) {
        Game_Error("[ERROR] Creando 'Bot'. No queda memoria.\n");
        return;
    }
    m->speed = Bot_Settings(bot)->speed;
    // A starting mark rather than the first walk: Bot_Think replaces it with Bot_MoveDirect on the
    // first think.
    m->motion = Bot_RunMode;
    m->side = 1;
    m->routeRow = m->routePoint = m->routeDirection = -1;
    m->routeCapacity = kBotRouteStack;
    bot->botMind = m;
}

// Other minds hold plain pointers to this bot. They are cleared before it goes, or their next
// think would follow them into a removed element. A new element pointer in BotMind needs the same
// treatment here.
void Bot_Free(ServerApi* api, Element* bot, void*)
{
    if (!bot)
        return;
    if (api && api->NextElement)
        for (Element* e = api->NextElement(api->owner, nullptr, nullptr); e; e = api->NextElement(api->owner, e, nullptr)) {
            BotMind* other = e->botMind;
            if (e != bot && other && other->target == bot)
                other->target = nullptr;
            if (e != bot && other && other->lastHuman == bot)
                other->lastHuman = nullptr;
            if (e != bot && other && other->leadTarget == bot)
                other->leadTarget = nullptr;
        }
    ForgetStart(bot);
    std::free(bot->botMind);
    // The null tells a caller still at work in the same frame that the mind is gone.
    bot->botMind = nullptr;
}

// One frame of the bot: timers, touches and the choice of a target run even while the game is
// halted; sight, mode, patrol and movement do not. The order matters, as each step reads what the
// ones before it have set.
int Bot_Think(ServerApi* api, Element* bot, Element*, veFloat dt)
{
    BotMind* m = bot ? bot->botMind : nullptr;
    if (ClientSide(api) || !m)
        return 1;
    BotSettings* s = Bot_Settings(bot);
    bot->age += dt;
    m->modeTime += dt;
    m->lifetime += dt;
    if (s->touchEnabled)
        Bot_TouchPlayers(api, bot, dt);
    Bot_ChooseTarget(api, bot);
    if (Halted())
        return 1;
    Element* target = TargetOf(bot);
    if (!target) {
        // Nobody to hunt: the bot only stands where it is.
        Physics_MoveElement(api, bot, kPlayerGravity, 1.0f, 0, dt);
        PlaceTranslation(bot);
        return 1;
    }
    veWorld* world = ServerApi_GetWorld(api);
    const bool seen = Bot_CanSee(&target->position, &bot->position, world) != 0;
    // Only the first think starts with the direct walk; later changes of the callback are left
    // alone.
    if (m->motion == Bot_RunMode && !s->firstThinkDone) {
        s->firstThinkDone = 1;
        m->motion = Bot_MoveDirect;
        m->patience = s->patience;
    }
    // seenTime and unseenTime measure the current stretch, so one clears the other. The totals
    // keep adding up until RollBaseMode re-decides.
    if (seen) {
        m->seenTime += dt;
        m->totalSeen += dt;
        m->unseenTime = 0;
    } else {
        m->unseenTime += dt;
        m->totalUnseen += dt;
        m->seenTime = 0;
    }
    // Patience is refilled whenever the target is seen and runs down by dt while it is hidden. At
    // 0 the bot waits until it sees the target again.
    if (m->patient) {
        if (seen) {
            m->patience = s->patience;
        } else if (m->patience <= 0) {
            // It waits where it is, but on its feet: a bot placed above the
            // floor, or knocked into the air, comes straight down first.
            bot->velocity.x = bot->velocity.z = 0;
            Physics_MoveElement(api, bot, kPlayerGravity, 1.0f, 0, dt);
            bot->motion = kMotionIdle;
            PlaceTranslation(bot);
            return 1;
        } else {
            m->patience -= dt;
        }
    }
    IdleVoice(api, bot, m, s, dt);
    RollBaseMode(api, bot, m, s);
    Patrol(bot, m, s);
    if (m->motion)
        m->motion(api, bot, dt);
    // The callback can remove the bot or its mind, so m must not be read before this test.
    if (!bot->used || bot->botMind != m)
        return 1;
    if (m->mode == BotMode_Retreat || m->mode == BotMode_Route8)
        Bot_NoteHealthGain(bot);
    if (s->healthMarker && !Game_Imports.shell.online)
        DrawHealthMarker(api, bot);
    // The facing functions write only the rotation, so the position is brought into the transform
    // last, after all movement.
    PlaceTranslation(bot);
    return 1;
}
