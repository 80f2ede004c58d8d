// The bot's eleven mode handlers, the re-decision that picks the next mode
// from the sight timers, and the goal search: straight probing walks from
// the bot towards, away from or across an aim point, the best reachable
// point becoming the goal of the next walk.
#include "Game/Server.h"
#include "Rules/BotInternal.h"

using namespace bot;

namespace {

constexpr veFloat kDegrees = 3.14159265358979f / 180.0f;
constexpr veFloat kProbeMinimum = 25;
// The walk ends short of the probed point: a point 300 away gives a goal 240 away.
constexpr veFloat kGoalFraction = 0.8f;
constexpr veFloat kPushBack = -0.2f;
constexpr veFloat kPushInterval = 0.5f;
constexpr veFloat kAcrossBest = 20;
constexpr veFloat kReachFirst = 300;
constexpr veFloat kReachSecond = 250;
constexpr veFloat kCloseRange = 50;
constexpr veFloat kFarExtra = 500;
// Handlers re-decide and run the next handler at once; the sight timers make
// every such chain short, and this bound keeps a level's odd settings from
// turning one into a deep recursion.
constexpr int kMaxHandlerDepth = 8;
// One counter for all bots, which works because they think one after another on a single thread.
int HandlerDepth = 0;

// The weights are running limits on a roll of 0-999, not shares. In list 1 a roll up to 200 gives
// mode 3, 201 to 500 mode 4 and anything higher mode 2, so each list has to rise and end at 1000.
struct Weighted {
    int weight;
    int mode;
};
const Weighted kList1[] = {{200, 3}, {500, 4}, {1000, 2}};
const Weighted kList2[] = {{200, 3}, {900, 4}, {1000, 2}};
const Weighted kList3[] = {{600, 3}, {1000, 4}, {1000, 1}};

// Angles in degrees, turned from the flat direction to the aim point; only the first count entries
// are tried.
struct AngleList {
    int count;
    veFloat angles[8];
};
// The four rows mostly vary the order of the angles. Order matters, since the first unblocked
// probe ends the goal search.
const AngleList kToward[4] = {{8, {-28, -68, 28, 68, -45, 45, -90, 90}},
                              {8, {-18, -28, 18, 28, -45, 45, -90, 90}},
                              {8, {28, 68, -28, -68, 45, -45, 90, -90}},
                              {8, {18, 28, -18, -28, 45, -45, 90, -90}}};
const AngleList kAway[4] = {{7, {-135, 135, -112, 112, -157, 157, 180}},
                            {7, {135, -135, 112, -112, -157, 157, 180}},
                            {7, {157, -157, -135, 135, -112, 112, 180}},
                            {7, {157, -157, 135, -135, 112, -112, 180}}};
const AngleList kAcross[4] = {{7, {90, -90, -112, 112, -68, 68, 45}},
                              {7, {-90, 90, 68, -68, -112, 112, 135}},
                              {7, {68, -68, -112, 112, -90, 90, 45}},
                              {7, {68, 90, -68, -90, 112, -112, 135}}};
const AngleList kStraight[4] = {{8, {1, 1, 1, 1, 1, 1, 1, 1}},
                                {8, {1, 1, 1, 1, 1, 1, 1, 1}},
                                {2, {15, -15}},
                                {4, {35, -35, 10, -10}}};
const AngleList kDodge[4] = {{4, {90, -90, 45, -45}}, {4, {-90, 90, 35, -35}}, {2, {-80, 80}}, {2, {80, -80}}};

// A list number 0-3 drawn from the bots' sequence with the goal search's
// own scaling.
int DrawList()
{
    // Splits the 16-bit state into quarters: 0-16383 gives list 0, 16384-32767 list 1, and so on.
    // State 65535 would scale to 4, so it counts as 65534, which gives 3. The product stays below
    // 2^61 and cannot overflow.
    const uint64_t x = Bot_RandomStep();
    const uint64_t c = x == 65535u ? 65534u : x;
    const uint64_t k = (c * 16384u * 2147516417ull) >> 59;
    return k > 3 ? 3 : static_cast<int>(k);
}

bool TargetFires(ServerApi* api, const Element* bot)
{
    const Element* t = TargetOf(bot);
    if (!t || t->clientSlot < 0)
        return false;
    const MoveCmd* move = ServerApi_GetClientMove(api, t->clientSlot);
    return move && (move->buttons & 0x8);
}

// Swaps toward and away; across stays across.
int Opposite(int side) { return side == 0 ? 0 : side > 0 ? -1 : 1; }

// Leaves the timers alone, as Bot_Reconsider has already cleared them.
int Handle(ServerApi* api, Element* e, int mode, veFloat dt)
{
    Bot_SetMode(e, mode);
    return Bot_RunHandler(api, e, dt);
}

// The checks run in order of urgency, and each one that applies ends the pass: target out of
// sight, target dying or gone, a chance change of mode, time up, supplies. Only then does the bot
// pick a walk by distance.
int Engage(ServerApi* api, Element* e, BotMind* m, veFloat dt)
{
    const BotSettings* s = Bot_Settings(e);
    if (m->totalUnseen > 1.5f) {
        Bot_EnterMode(e, BotMode_Search);
        return Bot_RunHandler(api, e, dt);
    }
    if (TargetDying(e))
        return Bot_Reconsider(api, e, BotMode_Retreat, 1, dt);
    // About three passes in ten at range value 4 or more, the same range in which Default walks
    // forward instead of re-deciding at once.
    if (Bot_Random(1000) < 300 && Bot_RangeValue(e) >= 4) {
        Bot_EnterMode(e, BotMode_Default);
        return Bot_RunHandler(api, e, dt);
    }
    if (m->modeTime > 12 || m->totalSeen > 7)
        return Bot_Reconsider(api, e, -1, 1, dt);
    if (Bot_SeekSupplies(api, e, 900, 1000, dt))
        return 1;
    // With a preferred distance of 400 the bot backs off up to 400, mostly moves across from there
    // to 900, and closes in beyond that. Close range sets both limits to 50, which leaves no band
    // for moving across.
    const veFloat nearD = s->closeRange ? kCloseRange : s->preferredDistance;
    const veFloat farD = s->closeRange ? kCloseRange : nearD + kFarExtra;
    const veFloat d = TargetDistance(e);
    if (d <= nearD) {
        m->side = -1;
        Bot_MoveNear(api, e, &m->aimPoint, -1);
    } else if (d <= farD && Bot_Random(1000) >= 200) {
        m->side = 0;
        Bot_MoveNear(api, e, &m->aimPoint, 0);
    } else {
        Bot_WanderForward(e, api);
    }
    // Bot_MoveNear sets a goal and a direction but no motion, so the walk is chosen here for all
    // three branches.
    m->motion = Bot_FollowRoute;
    return 1;
}

int Retreat(ServerApi* api, Element* e, BotMind* m, veFloat dt)
{
    m->healthMark = e->health;
    if (Bot_SeekSupplies(api, e, 700, 700, dt))
        return 1;
    // All three limits must hold for the bot to keep backing away; passing one of them leads to a
    // new decision.
    if (m->modeTime <= 10 && m->totalSeen <= 5 && m->totalUnseen <= 6) {
        Bot_WanderBack(e, api);
        return 1;
    }
    return Bot_Reconsider(api, e, -1, 1, dt);
}

int SeekGoal(ServerApi* api, Element* e, veFloat dt)
{
    if (Bot_SeekSupplies(api, e, 1600, 1600, dt))
        return 1;
    // Only sets the mode. Search first runs with the next handler call, not in this pass.
    Bot_EnterMode(e, BotMode_Search);
    return 1;
}

int Search(ServerApi* api, Element* e, BotMind* m, veFloat dt)
{
    if (m->modeTime > 7) {
        Bot_EnterMode(e, BotMode_Hunt);
        return Bot_RunHandler(api, e, dt);
    }
    if (Bot_SeekSupplies(api, e, 750, 750, dt))
        return 1;
    // Any sight of the target ends the search, while Hunt below waits until the sight total passes
    // 1.
    if (m->totalSeen > 0)
        return Bot_Reconsider(api, e, -1, 1, dt);
    Bot_WanderForward(e, api);
    return 1;
}

int Hunt(ServerApi* api, Element* e, BotMind* m, veFloat dt)
{
    if (m->modeTime > 20)
        return Bot_Reconsider(api, e, -1, 1, dt);
    if (Bot_SeekSupplies(api, e, 500, 500, dt))
        return 1;
    if (m->totalSeen > 1)
        return Bot_Reconsider(api, e, -1, 1, dt);
    Bot_WanderForward(e, api);
    return 1;
}

int Default(ServerApi* api, Element* e, BotMind* m, veFloat dt)
{
    if (TargetDying(e)) {
        Bot_EnterMode(e, BotMode_Retreat);
        return Bot_RunHandler(api, e, dt);
    }
    // Falls through to the new decision when time is up, when the target was out of sight too
    // long, or when the range value is 3 or less and no supplies were found.
    if (m->modeTime <= 6 && m->totalUnseen <= 6) {
        if (Bot_SeekSupplies(api, e, 600, 600, dt))
            return 1;
        if (Bot_RangeValue(e) > 3) {
            Bot_WanderForward(e, api);
            return 1;
        }
    }
    return Bot_Reconsider(api, e, -1, 1, dt);
}

int Strafe(ServerApi* api, Element* e, BotMind* m, veFloat dt)
{
    if (m->modeTime > 3)
        return Bot_Reconsider(api, e, -1, 1, dt);
    const Element* t = TargetOf(e);
    const veVec3 around = t ? t->position : m->aimPoint;
    // The side is drawn evenly from -1, 0 and 1. When no goal is found the previous goal point
    // stays and is walked to.
    Bot_MoveNear(api, e, &around, Bot_Random(3) - 1);
    const veVec3 goal = m->goalPoint;
    Bot_SetGoalDirect(e, &goal);
    return 1;
}

} // namespace

void Bot_SetMode(Element* e, int mode)
{
    BotMind* m = e->botMind;
    if (!m)
        return;
    m->mode = mode;
    // Records the health at the start of these two modes, so that a later gain can be measured
    // from it.
    if (mode == BotMode_Retreat || mode == BotMode_Route8) {
        m->healthMark = e->health;
        m->healed = 0;
    }
}

void Bot_EnterMode(Element* e, int mode)
{
    BotMind* m = e->botMind;
    if (!m)
        return;
    // The time limits in the handlers read these totals. Bot_SetMode alone would let the new mode
    // inherit the old one's elapsed time.
    m->totalSeen = m->totalUnseen = m->modeTime = 0;
    Bot_ChooseWeaponForBand(e);
    Bot_SetMode(e, mode);
}

int Bot_PickWeighted(int list)
{
    const Weighted* rows = list == 1 ? kList1 : list == 2 ? kList2 : kList3;
    const int r = Bot_Random(1000);
    for (int i = 0; i < 3; ++i)
        if (rows[i].weight >= r)
            return rows[i].mode;
    return rows[2].mode;
}

// Mode -1 means choose from the sight timers; another value is taken as it is. The totals are
// cleared first, but seenTime and unseenTime are kept, because the choice rests on them.
int Bot_Reconsider(ServerApi* api, Element* e, int mode, int runNow, veFloat dt)
{
    BotMind* m = e->botMind;
    if (!m)
        return 0;
    m->totalSeen = m->totalUnseen = m->modeTime = 0;
    Bot_ChooseWeaponForBand(e);
    const int value = Bot_RangeValue(e);
    if (mode == -1) {
        // The longer the target is out of sight, the wider the search: 12 gives Hunt or SeekGoal
        // at even odds, 7 draws from list 1 or 2, and 3 draws from list 3, which can also retreat.
        // With neither timer running the mode stays and 0 is returned, though the totals are
        // already cleared.
        if (m->unseenTime > 10)
            mode = Bot_Random(1000) < 500 ? BotMode_Hunt : BotMode_SeekGoal;
        else if (m->unseenTime > 5)
            mode = Bot_PickWeighted(value >= 8 ? 2 : 1);
        else if (m->unseenTime > 0)
            mode = Bot_PickWeighted(3);
        else if (m->seenTime > 0)
            mode = BotMode_Engage;
        else
            return 0;
    }
    if (runNow)
        return Handle(api, e, mode, dt);
    Bot_SetMode(e, mode);
    return 1;
}

int Bot_RunHandler(ServerApi* api, Element* e, veFloat dt)
{
    BotMind* m = e->botMind;
    // At the depth limit the pass counts as done; the mode just chosen stays set and runs with the
    // next call.
    if (!m || HandlerDepth >= kMaxHandlerDepth)
        return 1;
    ++HandlerDepth;
    int result = 1;
    switch (m->mode) {
    case BotMode_Engage: result = Engage(api, e, m, dt); break;
    case BotMode_Retreat: result = Retreat(api, e, m, dt); break;
    case BotMode_SeekGoal: result = SeekGoal(api, e, dt); break;
    case BotMode_Search: result = Search(api, e, m, dt); break;
    case BotMode_Hunt: result = Hunt(api, e, m, dt); break;
    case BotMode_Default: result = Default(api, e, m, dt); break;
    case BotMode_Strafe: result = Strafe(api, e, m, dt); break;
    // Modes without a handler of their own, BotMode_Rethink among them, go straight to a new
    // decision.
    default: result = Bot_Reconsider(api, e, -1, 1, dt); break;
    }
    // Must be reached on every path from the increment. A return inside the switch would leave the
    // count raised for every bot, and after eight of them no handler would run.
    --HandlerDepth;
    return result;
}

int Bot_RunMode(ServerApi* api, Element* e, veFloat dt)
{
    if (ClientSide(api))
        return 1;
    Bot_RunHandler(api, e, dt);
    return 1;
}

// Probes the listed angles in turn and keeps the best end point, stopping at the first clear way.
// Returns 0 with the goal point unchanged when nothing qualifies.
int Bot_FindGoalNear(const veVec3* aim, ServerApi* api, Element* e, int side, veFloat reach, veVec3* out)
{
    BotMind* m = e->botMind;
    if (!m || ClientSide(api))
        return 0;
    const BotSettings* s = Bot_Settings(e);
    const veVec3 b = e->position;
    veVec3 d = Sub(*aim, b);
    d.y = 0;
    // An aim point straight above or below leaves no flat direction to turn, so a fixed one stands
    // in.
    if (Length(d) == 0)
        d = veVec3{1, 0, 0};
    // The score to beat. Toward and away start from the present distance to the aim; across
    // measures the distance walked and starts at 20.
    veFloat best = Distance(b, *aim);
    if (side == 0)
        best = kAcrossBest;

    // Drawn even when the list is replaced below. The random sequence is shared, so skipping a
    // draw would change what later bots get.
    const int k = DrawList();
    const AngleList* list = side >= 1 ? &kToward[k] : side < 0 ? &kAway[k] : &kAcross[k];
    // A target in sight but beyond the preferred distance is approached nearly head-on, whatever
    // side was asked for. Dodging comes after this and overrides it.
    if (m->seenTime > 0 && Distance(b, *aim) > s->preferredDistance && !s->straightOff && !s->wallBlocked)
        list = &kStraight[s->fixedPattern ? 0 : Bot_Random(4)];
    if (s->dodge && TargetFires(api, e))
        list = &kDodge[DrawList()];

    bool chosen = false;
    veVec3 goal{0, 0, 0};
    for (int i = 0; i < list->count; ++i) {
        veVec3 r;
        Bot_RotateY(&r, &d, list->angles[i] * kDegrees);
        r = FlatUnit(r);
        veVec3 reached;
        const int blocked = Bot_ProbeDirection(&r, e, api, reach, &reached);
        veVec3 p = reached;
        if (Distance(p, b) < kProbeMinimum)
            continue;
        veVec3 safe;
        if (Bot_FindDropAlong(&p, api, &b, e, &safe)) {
            p = safe;
            // A drop close ahead leaves less than 25 to walk. The bot is then nudged backwards at
            // a fifth of its speed and tries the next angle; if the last nudge was under half a
            // second ago, the search ends with what it has.
            if (Distance(p, b) < kProbeMinimum) {
                const veFloat now = Now(api);
                if (now > Bot_Settings(e)->nextPushTime) {
                    Bot_Settings(e)->nextPushTime = now + kPushInterval;
                    e->velocity = Scale(m->moveDirection, m->speed * kPushBack);
                    continue;
                }
                break;
            }
        }
        const veFloat dB = Distance(b, p);
        const veFloat dT = Distance(reached, *aim);
        const bool take = side == -1 ? dT > best : side == 0 ? dB > best : side == 1 ? dT < best : false;
        if (take) {
            *out = r;
            goal = p;
            chosen = true;
            best = dB;
        }
        // A clear way is taken at once, even if an earlier blocked probe scored.
        if (!blocked) {
            goal = p;
            chosen = true;
            break;
        }
    }
    if (!chosen)
        return 0;
    // Keeps the bot's own height: from (0, 0, 0) a point at (300, 10, 0) gives the goal (240, 0,
    // 0).
    m->goalPoint = veVec3{b.x + kGoalFraction * (goal.x - b.x), b.y, b.z + kGoalFraction * (goal.z - b.z)};
    return 1;
}

int Bot_MoveNear(ServerApi* api, Element* e, const veVec3* aim, int side)
{
    BotMind* m = e->botMind;
    if (!m)
        return 0;
    const veVec3 around = *aim;
    if (Bot_FindGoalNear(&around, api, e, side, kReachFirst, &m->moveDirection))
        return 1;
    // The second try turns to the opposite side with a shorter reach. For across it is the same
    // side again, with freshly drawn angles.
    return Bot_FindGoalNear(&around, api, e, Opposite(side), kReachSecond, &m->moveDirection);
}

namespace {
void SetGoal(Element* e, const veVec3* point, BotMotionFn motion)
{
    BotMind* m = e->botMind;
    if (!m)
        return;
    m->goalPoint = *point;
    const veVec3 d = FlatUnit(Sub(*point, e->position));
    // A goal at the bot's own spot has no flat direction; the old one is kept so that
    // moveDirection stays a unit vector.
    if (!IsZero(d))
        m->moveDirection = d;
    m->motion = motion;
}
} // namespace

void Bot_SetGoalRoute(Element* e, const veVec3* point) { SetGoal(e, point, Bot_FollowRoute); }
void Bot_SetGoalDirect(Element* e, const veVec3* point) { SetGoal(e, point, Bot_MoveDirect); }

void Bot_WanderForward(Element* e, ServerApi* api)
{
    BotMind* m = e->botMind;
    if (!m)
        return;
    // The side is remembered so that Bot_ResumeWalk can repeat the same kind of search.
    m->side = 1;
    const veVec3 aim = m->aimPoint;
    Bot_MoveNear(api, e, &aim, 1);
    m->motion = Bot_FollowRoute;
}

void Bot_WanderBack(Element* e, ServerApi* api)
{
    BotMind* m = e->botMind;
    if (!m)
        return;
    m->side = -1;
    const veVec3 aim = m->aimPoint;
    Bot_MoveNear(api, e, &aim, -1);
    m->motion = Bot_FollowRoute;
}

int Bot_StepBack(Element* e, ServerApi* api)
{
    BotMind* m = e->botMind;
    e->position = e->previousPosition;
    e->velocity = veVec3{0, 0, 0};
    // Must follow the change of position, or the transform would still hold the abandoned place
    // when the server reads it back.
    PlaceTranslation(e);
    if (m) {
        const veVec3 aim = m->aimPoint;
        // Draws a new side for this search without storing it, so m->side still holds the last
        // wander's choice.
        Bot_MoveNear(api, e, &aim, Bot_Random(3) - 1);
    }
    return 1;
}

// Takes a third parameter without using it, which keeps the signature of BotMotionFn.
int Bot_ResumeWalk(ServerApi* api, Element* e, veFloat)
{
    BotMind* m = e->botMind;
    if (ClientSide(api) || !m)
        return 1;
    const veVec3 aim = m->aimPoint;
    Bot_MoveNear(api, e, &aim, m->side);
    m->motion = Bot_FollowRoute;
    return 1;
}
