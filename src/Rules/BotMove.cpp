// The bots' walks: the two motion callbacks that steer a bot to its goal
// point, its own variant of the movement physics (gravity by contents, a
// slide that meets actors too and climbs its own step height, a stop at
// walls), the trial moves of the goal search and the checks for drops and
// hazards ahead.
#include <cstdlib>

#include "Game/Server.h"
#include "Game/GameImports.h"
#include "Rules/BotInternal.h"
#include "Rules/Damage.h"
#include "World/World.h"

using namespace bot;

namespace {

constexpr int kSlidePasses = 4;
constexpr veFloat kGravity = 1600;
// A factor on kGravity, not a gravity of its own: 1600 * 0.05 leaves 80.
constexpr veFloat kLiquidGravity = 0.05f;
constexpr veFloat kVelocityDeadZone = 0.2f;
constexpr veFloat kFloorNormalY = 0.7f;
constexpr veFloat kWallNormalY = 0.1f;
constexpr veFloat kStopNormalY = 0.2f;
constexpr veFloat kClimbOut = 5;
constexpr veFloat kAirSteer = 0.15f;
constexpr veFloat kItemPause = 2;
constexpr veFloat kDirectMoveMinimum = 25;
constexpr veFloat kNearHunting = 500;
constexpr veFloat kNearAlways = 150;
constexpr int kStuckLimit = 5;
constexpr int kDropLimit = 16;
constexpr int32_t kSolid = Contents_Solid | Contents_PlayerClip;
constexpr int32_t kModelsAndActors = veQuery_Models | veQuery_Actors;
constexpr uint8_t kMotionShoot = 7;

// Contents at a point, the world's actors counted as solid.
int32_t ContentsWithActors(ServerApi* api, Element* e, veVec3 at, const veExtBox& box)
{
    veWorld* world = ServerApi_GetWorld(api);
    if (!world)
        return 0;
    ElementFilterContext filter{api, e};
    veContentsResult r{};
    if (!veCollision_TestBox(world, &at, &box.Min, &box.Max, kModelsAndActors, -1, Element_IgnoreSelfAndOwner, &filter,
                             &r))
        return 0;
    return r.contents | (r.actor ? Contents_Solid : 0);
}

void CallTouch(ServerApi* api, Element* linked, Element* e)
{
    if (linked && linked != e && linked->touch)
        linked->touch(api, linked, e, 0);
}

// The slide of the bot's moves and of its trial moves. A trial meets what
// the walk would meet but touches nothing: a probe must not open doors or
// pick up items.
int Slide(Element* e, ServerApi* api, veFloat dt, bool touches, bool* stoppedByWall)
{
    *stoppedByWall = false;
    BotSettings* s = Bot_Settings(e);
    const veExtBox box = e->bounds;
    const veVec3 entry = e->velocity;
    // Standing has to be earned again on each slide. The state drops to Air here and returns to
    // Ground only when a pass below meets a floor, so a bot that walks off a ledge is in the air
    // without a further check.
    if (e->movementState == MoveState_Ground)
        e->movementState = MoveState_Air;
    veVec3 planes[kSlidePasses];
    int count = 0;
    veVec3 working = e->velocity;
    for (int pass = 0; pass < kSlidePasses; ++pass) {
        const veVec3 p = e->position;
        // Each pass sweeps a whole dt from where the last one stopped; time already spent is not
        // taken off.
        const veVec3 end = Add(p, Scale(e->velocity, dt));
        // Solid at both ends is treated as embedded: the bot goes back to previousPosition, which
        // the caller must therefore set before the slide. If only the start is solid the pass goes
        // on, which leaves a way out.
        if ((ContentsWithActors(api, e, p, box) & kSolid) && (ContentsWithActors(api, e, end, box) & kSolid)) {
            e->position = e->previousPosition;
            e->velocity = veVec3{0, 0, 0};
            return 1;
        }
        // A model close overhead together with climb-out contents just below lifts the bot by
        // kClimbOut and ends the move. previousPosition is raised as well, so a later rollback
        // does not undo the lift.
        veSweepResult up;
        if (SweepBox(api, e, p, Add(p, veVec3{0, kClimbOut, 0}), box, veQuery_Models, &up) &&
            (Physics_BoxContents(ServerApi_GetWorld(api), Sub(p, veVec3{0, kClimbOut, 0}), box) & Contents_ClimbOut)) {
            e->previousPosition.y += kClimbOut;
            e->position = e->previousPosition;
            e->velocity = veVec3{0, 0, 0};
            return 1;
        }
        veSweepResult hit;
        // A free path ends the slide without moving the bot. The callers add the remaining
        // velocity to the position themselves, so the two steps must stay together.
        if (!SweepBox(api, e, p, end, box, kModelsAndActors, &hit))
            return 1;
        Element* linked = LinkedElement(hit.model);
        // A normal with y above 0.7 is a floor, which allows slopes up to about 45 degrees.
        if (hit.normal.y > kFloorNormalY) {
            if (e->movementState == MoveState_Air)
                e->movementState = MoveState_Ground;
            else if (e->movementState == MoveState_Dying)
                e->movementState = MoveState_Dead;
            if (touches && linked && (linked->flags & ElementFlag_TouchStoodOn))
                CallTouch(api, linked, e);
        }
        if (touches && linked && ((linked->flags & ElementFlag_TouchAlways) ||
                       ((linked->flags & ElementFlag_TouchOnContact) && !(linked->flags & ElementFlag_TouchStoodOn))))
            CallTouch(api, linked, e);
        // A touch function may have removed the bot, so nothing more is done to it.
        if (!e->used)
            return 0;
        // Actors are not slid along: the move is undone and reported as blocked. stoppedByWall
        // stays false, so the item pause that walls cause does not start.
        if (hit.actor) {
            e->position = e->previousPosition;
            e->velocity = veVec3{0, 0, 0};
            return 0;
        }
        const veFloat d0 = Dot(hit.normal, p) - hit.distance;
        const veFloat d1 = Dot(hit.normal, end) - hit.distance;
        // The signed distances of both ends from the plane give the fraction travelled: d0 = 10
        // and d1 = -30 give 10 / 40 = 0.25. Equal distances mean a move along the plane and would
        // divide by zero.
        const veFloat t = d0 != d1 ? d0 / (d0 - d1) : 0;
        // Progress makes the planes gathered so far obsolete, so clipping starts again from the
        // present velocity. At 0 they add up, and a crease is clipped against both its slopes.
        if (t > 0) {
            e->position = hit.impact;
            working = e->velocity;
            count = 0;
        }
        if (std::fabs(hit.normal.y) < kWallNormalY) {
            // The common step height is tried first, the bot's own maxStep only when that fails. A
            // successful step uses up one pass and sweeps again from the new place.
            if (Physics_StepUp(api, e, &hit, kStepHeight))
                continue;
            if (s->maxStep > 0 && s->maxStep != kStepHeight && Physics_StepUp(api, e, &hit, s->maxStep))
                continue;
        }
        // Surfaces this steep stop the bot instead of letting it slide along them, and the 0 tells
        // the caller to look for another way. Ceilings end here too, as their normals point down.
        if (hit.normal.y < kStopNormalY) {
            e->velocity = veVec3{0, 0, 0};
            *stoppedByWall = true;
            return 0;
        }
        // At most one plane is added per pass, so the array of kSlidePasses entries cannot
        // overflow.
        planes[count++] = hit.normal;
        if (!Physics_ClipVelocity(e, working, planes, count, 1))
            return 1;
        // A clipped velocity that points against the one the slide began with would make the bot
        // jitter in a corner, so it stops instead.
        if (Dot(e->velocity, entry) <= 0) {
            e->velocity = veVec3{0, 0, 0};
            return 1;
        }
    }
    return 1;
}

// Fire permission and facing of a walking bot, by its mode.
bool FaceByMode(Element* e, BotMind* m)
{
    const BotSettings* s = Bot_Settings(e);
    const Element* t = TargetOf(e);
    const auto faceTarget = [&] {
        if (t) {
            const veVec3 d = Sub(t->position, e->position);
            Bot_FaceDirection(&d, e);
        }
    };
    const auto faceMove = [&] {
        // A bot in its shooting motion keeps its facing, or the walk would turn it in mid shot.
        if (e->motion != kMotionShoot)
            Bot_FaceDirection(&m->moveDirection, e);
    };
    switch (m->mode) {
    case BotMode_Retreat:
    case BotMode_Route8:
        // Bot_NoteHealthGain sets this flag: a retreating bot turns to its target and may fire
        // only after it has regained health.
        if (m->healed) {
            faceTarget();
            return true;
        }
        faceMove();
        return false;
    case BotMode_SeekGoal:
    case BotMode_Route10:
        faceMove();
        return false;
    case BotMode_Strafe:
        faceTarget();
        return false;
    default:
        if (s->standFire)
            faceTarget();
        else
            faceMove();
        return true;
    }
}

void Bursts(ServerApi* api, Element* e)
{
    BotSettings* s = Bot_Settings(e);
    // A burstStart of 0 switches the bursts off and leaves standFire as it is.
    if (s->burstStart == 0)
        return;
    const veFloat now = Now(api);
    if (now >= s->burstStart && now <= s->burstEnd) {
        s->standFire = 1;
        const Element* t = TargetOf(e);
        if (s->armed && t) {
            const veVec3 d = Sub(t->position, e->position);
            Bot_FaceDirection(&d, e);
        }
    } else {
        s->standFire = 0;
    }
    if (now > s->burstEnd) {
        // A window that has passed either ends the bursts and gives standFire back its fixed
        // setting, or is replaced by a newly drawn one. burstSwitch keeps them coming even when
        // burstStop is set.
        if (s->burstStop != 0 && !s->burstSwitch) {
            s->burstStart = s->burstEnd = 0;
            s->standFire = s->staticSwitch;
        } else {
            s->burstStart = now + static_cast<veFloat>(std::rand() % 10);
            s->burstEnd = now + static_cast<veFloat>(std::rand() % 8);
        }
    }
}

void Dodge(ServerApi* api, Element* e)
{
    BotSettings* s = Bot_Settings(e);
    if (!(s->dodge && s->burstSwitch && s->standFire && !s->staticSwitch))
        return;
    const Element* t = TargetOf(e);
    const MoveCmd* move = t && t->clientSlot >= 0 ? ServerApi_GetClientMove(api, t->clientSlot) : nullptr;
    // This button of the target's player breaks off the standing fire. staticSwitch is 0 here by
    // the test above, so the bot can walk in this same frame, and the later burstStart keeps
    // Bursts from stopping it again in the next.
    if (move && (move->buttons & 0x8)) {
        s->standFire = s->staticSwitch;
        s->burstStart = Now(api) + static_cast<veFloat>(std::rand() % 5 + 5);
    }
}

bool HeldStill() { return Game_CheatOn(Game_Imports.cheats.botsHoldStill); }

} // namespace

// Judges by angle, not distance: the flat direction to the goal turns against the travel direction
// once the goal lies behind. Travelling along x to a goal at 100, position 80 gives 1, not passed,
// and 120 gives -1, passed. A zero goal means there is none and counts as passed, which makes the
// callers look for a new one.
int Bot_HasPassed(const veVec3* direction, const veVec3* goal, const veVec3* position)
{
    if (IsZero(*goal))
        return 1;
    return Dot(FlatUnit(*direction), FlatUnit(Sub(*goal, *position))) < 0 ? 1 : 0;
}

// Near means 150 in the modes that get past the first test, or 500 while searching or hunting.
// seenTime is above 0 only while the sight lasts, so a target behind a wall does not count however
// close it is.
int Bot_NearTarget(Element* e)
{
    const BotMind* m = e->botMind;
    const Element* t = TargetOf(e);
    if (!m || !t || m->mode == BotMode_Retreat || m->mode == BotMode_Route8 || e->movementState == MoveState_Air)
        return 0;
    const veFloat d = Distance(e->position, t->position);
    const bool hunting = m->mode == BotMode_Search || m->mode == BotMode_Hunt;
    return (d <= kNearAlways || (hunting && d <= kNearHunting)) && m->seenTime > 0 ? 1 : 0;
}

// The real walk goes through here. Trial moves call Slide directly and so leave wallBlocked and
// the item pause alone.
int Bot_SlideBody(Element* e, ServerApi* api, veFloat dt)
{
    bool wall = false;
    const int result = Slide(e, api, dt, true, &wall);
    if (wall) {
        BotSettings* s = Bot_Settings(e);
        s->wallBlocked = 1;
        s->nextItemTime = Now(api) + kItemPause;
    }
    return result;
}

int Bot_MoveBody(Element* e, ServerApi* api, veFloat dt)
{
    // A NaN or an infinity would spread into the positions that follow, so the frame is given up
    // with the bot at rest and is not reported as blocked.
    if (!std::isfinite(dt) || !Finite(e->position) || !Finite(e->velocity)) {
        e->velocity = veVec3{0, 0, 0};
        return 1;
    }
    BotSettings* s = Bot_Settings(e);
    // The rollbacks in Slide and further down return to this point, so it is stored before
    // anything moves.
    e->previousPosition = e->position;
    veFloat gravity = kGravity;
    switch (e->movementState) {
    case MoveState_Water:
        gravity = s->sinksInWater ? kGravity * kLiquidGravity : 0;
        break;
    case MoveState_Lava:
    case MoveState_Drag:
        gravity = kGravity * kLiquidGravity;
        break;
    default:
        break;
    }
    e->velocity.y -= gravity * dt;
    const int result = Bot_SlideBody(e, api, dt);
    Physics_DeadZone(&e->velocity, kVelocityDeadZone);
    // Slide ends at the last contact; what is left of the velocity is travelled here.
    e->position = Add(e->position, Scale(e->velocity, dt));
    // A last check against ending inside the world. Clearing the goal makes Bot_HasPassed report
    // it as passed, so that Bot_FollowRoute asks the handler for another one.
    if (Physics_BoxContents(ServerApi_GetWorld(api), e->position, e->bounds) & Contents_Solid) {
        e->position = e->previousPosition;
        if (e->botMind)
            e->botMind->goalPoint = veVec3{0, 0, 0};
    }
    const veFloat speed = Length(e->velocity);
    if (speed > 0.001f) {
        veFloat k = -1;
        switch (e->movementState) {
        case MoveState_Ground:
        case MoveState_Dead: k = 7; break;
        case MoveState_Air:
        case MoveState_Dying: k = 1; break;
        case MoveState_Lava:
        case MoveState_Water:
        case MoveState_NoGravity:
        case MoveState_Drag: k = 14; break;
        default: break;
        }
        if (k < 0) {
            e->velocity = veVec3{0, 0, 0};
        } else {
            // Friction grows with speed: 300 on the ground with dt 0.05 loses 300 * 0.05 * 7 = 105
            // and keeps 195. Above a dt of 1/7 the loss would exceed the speed, and the clamp
            // keeps the bot from being thrown backwards.
            veFloat newSpeed = speed - speed * dt * k;
            if (newSpeed < 0)
                newSpeed = 0;
            e->velocity = Scale(e->velocity, newSpeed / speed);
        }
    }
    return result;
}

// The trial moves the bot itself, reads the end into out and then puts back what was saved at the
// top. Slide runs with a dt of 1, so direction * reach is both the velocity and the distance
// tried. No gravity is added: the end may hang over a drop, which needs a check of its own.
// Returns 1 when blocked; out is filled either way.
int Bot_ProbeDirection(const veVec3* direction, Element* e, ServerApi* api, veFloat reach, veVec3* out)
{
    const veVec3 position = e->position, previous = e->previousPosition, velocity = e->velocity;
    const int32_t state = e->movementState;
    BotSettings* s = Bot_Settings(e);
    const int32_t wallBlocked = s->wallBlocked;
    const veFloat nextItem = s->nextItemTime;
    const veVec3 goal = e->botMind ? e->botMind->goalPoint : veVec3{0, 0, 0};

    e->velocity = Scale(*direction, reach);
    e->previousPosition = e->position;
    bool wall = false;
    const int slid = Slide(e, api, 1.0f, false, &wall);
    const bool blocked = slid == 0;
    Physics_DeadZone(&e->velocity, kVelocityDeadZone);
    e->position = Add(e->position, e->velocity);
    if (Physics_BoxContents(ServerApi_GetWorld(api), e->position, e->bounds) & Contents_Solid)
        e->position = e->previousPosition;
    *out = e->position;

    e->position = position;
    e->previousPosition = previous;
    e->velocity = velocity;
    e->movementState = state;
    s->wallBlocked = wallBlocked;
    s->nextItemTime = nextItem;
    if (e->botMind)
        e->botMind->goalPoint = goal;
    return blocked ? 1 : 0;
}

// Looks down at 1/8, 1/6, 1/4 and 1/2 of the way; the far half is not tested. On a way of 240
// these are 30, 40, 60 and 120: with no floor within maxDrop at 60, out becomes the point at 40.
// If the first point fails, out is the start itself. Without a drop the result is 0 and out is not
// written.
int Bot_FindDropAlong(const veVec3* candidate, ServerApi* api, const veVec3* start, Element* e, veVec3* out)
{
    static const veFloat kFractions[4] = {1.0f / 8, 1.0f / 6, 1.0f / 4, 1.0f / 2};
    const veExtBox half = HalfBox(e);
    const veFloat drop = Bot_Settings(e)->maxDrop;
    veVec3 previous = *start;
    for (veFloat f : kFractions) {
        const veVec3 at = Add(*start, Scale(Sub(*candidate, *start), f));
        veSweepResult r;
        if (!SweepBox(api, e, at, Sub(at, veVec3{0, drop, 0}), half, veQuery_Models, &r)) {
            *out = previous;
            return 1;
        }
        previous = at;
    }
    return 0;
}

namespace {
// Accepts only the world models whose element is a hazard to bots.
int AcceptHazard(veBspModel* model, veActor*, void*)
{
    const Element* linked = LinkedElement(model);
    return linked && (linked->flags & ElementFlag_TouchOnContact) && linked->touch == BlockActor_Touch;
}
} // namespace

// A hazard at the position gives the same 1 as a missing floor, so callers avoid both alike. In
// the air the answer is 0, as a falling bot would otherwise fail the floor test.
int Bot_CheckDrop(const veVec3* position, ServerApi* api, Element* e)
{
    if (e->movementState == MoveState_Air)
        return 0;
    veWorld* world = ServerApi_GetWorld(api);
    if (!world)
        return 0;
    veContentsResult r{};
    if (veCollision_TestBox(world, position, &e->bounds.Min, &e->bounds.Max, veQuery_Models, -1, AcceptHazard, nullptr,
                            &r))
        return 1;
    const veExtBox half = HalfBox(e);
    veSweepResult hit;
    const veVec3 below = Sub(*position, veVec3{0, Bot_Settings(e)->maxDrop, 0});
    return SweepBox(api, e, *position, below, half, veQuery_Models, &hit) ? 0 : 1;
}

// The normal walk, run by Bot_Think as the motion callback. Facing and fire permission are settled
// first, from the mode as it stands before later steps may change it. Then come steering,
// movement, fire, contents and animation, and last the test for arrival.
int Bot_FollowRoute(ServerApi* api, Element* e, veFloat dt)
{
    BotMind* m = e->botMind;
    if (ClientSide(api) || !m)
        return 1;
    BotSettings* s = Bot_Settings(e);
    const bool permission = FaceByMode(e, m);

    const veFloat factor = e->movementState == MoveState_Air ? dt * kAirSteer : dt;
    // The direction follows the goal only until it is passed. Re-aiming after that would turn the
    // bot round, and the arrival test at the end would no longer see the goal behind it.
    if (!Bot_HasPassed(&m->moveDirection, &m->goalPoint, &e->position)) {
        const veVec3 d = FlatUnit(Sub(m->goalPoint, e->position));
        if (!Bot_HasPassed(&d, &m->goalPoint, &e->position))
            m->moveDirection = d;
    }
    // m->speed works as an acceleration. Against the ground friction of 7 in Bot_MoveBody the walk
    // levels off near speed / 7, so 2100 gives about 300.
    e->velocity = Add(e->velocity, Scale(m->moveDirection, m->speed * factor));

    // Dodge overrides the standFire that Bursts has just set, so it must come second, and both
    // must run before the test that reads the flag.
    Bursts(api, e);
    Dodge(api, e);

    // Standing still skips only the movement; fire, contents and animation go on below.
    if (s->standFire || HeldStill()) {
        e->velocity = veVec3{0, 0, 0};
    } else {
        if (!Bot_MoveBody(e, api, dt)) {
            // Only blocked frames in a row count: the fifth switches to Strafe, and a free one
            // resets the count. The handler runs on each of them to find another way, and the rest
            // of the frame is dropped.
            if (++m->stuckCount >= kStuckLimit) {
                m->stuckCount = 0;
                Bot_EnterMode(e, BotMode_Strafe);
            }
            Bot_RunHandler(api, e, dt);
            return 1;
        }
        m->stuckCount = 0;
        if (e->movementState == MoveState_Ground) {
            const veVec3 at = e->position;
            if (Bot_CheckDrop(&at, api, e)) {
                // The first 16 frames over a drop make the bot step back; the 17th gives up and
                // switches to Strafe. Firm ground in between starts the count again.
                if (++m->dropCount > kDropLimit) {
                    m->dropCount = 0;
                    Bot_EnterMode(e, BotMode_Strafe);
                    Bot_RunHandler(api, e, dt);
                    return 1;
                }
                Bot_StepBack(e, api);
            } else {
                m->dropCount = 0;
            }
        }
    }

    Bot_RangeAndFire(api, e, permission ? 1 : 0, dt);
    // The bot or its mind may be gone by now, so m is only compared here, not read.
    if (!e->used || e->botMind != m)
        return 1;
    Bot_ContentsEffects(e, api, dt);
    if (!e->used || e->botMind != m)
        return 1;
    Bot_AdvanceMotion(api, e, dt);
    e->lastPosition = e->position;

    // Near its target the bot decides anew at once instead of waiting until the goal point is
    // passed.
    if (Bot_NearTarget(e)) {
        m->aimPoint = TargetOf(e)->position;
        Bot_RunHandler(api, e, dt);
    } else if (Bot_HasPassed(&m->moveDirection, &m->goalPoint, &e->position)) {
        // In Rethink the goal is only a stage on the way to the aim point; the larger decision
        // waits until both lie behind.
        if (m->mode == BotMode_Rethink && Bot_HasPassed(&m->moveDirection, &m->aimPoint, &e->position))
            Bot_Reconsider(api, e, -1, 1, dt);
        else
            Bot_RunHandler(api, e, dt);
    }
    return 1;
}

// The motion callback of a bot's first think, which Bot_Think puts in place. It uses the common
// Physics_MoveElement instead of the bot's own slide. A new mind has a zero goal point, which
// counts as passed, so the first call already goes on to the handler.
int Bot_MoveDirect(ServerApi* api, Element* e, veFloat dt)
{
    BotMind* m = e->botMind;
    if (ClientSide(api) || !m)
        return 1;
    Bot_FaceDirection(&m->moveDirection, e);
    const veFloat factor = e->movementState == MoveState_Air ? dt * kAirSteer : dt;
    e->velocity = Add(e->velocity, Scale(m->moveDirection, m->speed * factor));
    const veVec3 before = e->position;
    Physics_MoveElement(api, e, kGravity, 1.0f, 0, dt);
    // The straight walk goes on only while a frame covers more than 25 and the goal is still
    // ahead. A shorter move is taken as being held up and goes straight to the handler.
    if (Distance(before, e->position) > kDirectMoveMinimum) {
        Bot_ContentsEffects(e, api, dt);
        if (!e->used || e->botMind != m)
            return 1;
        Bot_AdvanceMotion(api, e, dt);
        e->lastPosition = e->position;
        if (!Bot_HasPassed(&m->moveDirection, &m->goalPoint, &e->position))
            return 1;
    }
    Bot_RunHandler(api, e, dt);
    return 1;
}
