// One rendered frame of the specific actors: timers, turn, highlight,
// boxes, occlusion, the local player's test, spin, motion, attachment,
// model following and pose.
#include "Rules/SpecificActor.h"

#include <cmath>
#include <cstring>

#include "Actor/Actor.h"
#include "Actor/Motion.h"
#include "Actor/Pose.h"
#include "Game/Client.h"
#include "Game/ClientMove.h"
#include "Game/ClientView.h"
#include "Game/GameGlobals.h"
#include "Game/HintBox.h"
#include "Game/ServerApi.h"
#include "World/Collision.h"
#include "World/World.h"

namespace {
constexpr veFloat kDegreesToRadians = 6.2831853f / 360.0f;
// Each pulse step moves the level by 5, so a fall from 100 to 25 takes 15 steps, at least 0.75 s.
constexpr veFloat kPulseStep = 5.0f;
constexpr veFloat kPulseInterval = 0.05f;
constexpr veFloat kPulseHigh = 100.0f;
constexpr veFloat kPulseLow = 25.0f;
constexpr veFloat kFill = 128.0f;
constexpr veFloat kSolidWidening = 20.0f;
constexpr veFloat kRaise = 40.0f;
constexpr veFloat kSide = 30.0f;
constexpr int32_t kFlagsAttachedFirstPerson = 2;
constexpr int32_t kFlagsOrdinary = 3;
constexpr int32_t kTraceModels = 2;
constexpr int32_t kSolidContents = 1;
constexpr int kHintBlue = 1;

// What the frame sees of its side: on a client, its camera and its player.
struct View {
    const Client* client = nullptr;
    bool hasCamera = false;
    veVec3 camera{0, 0, 0};
    bool hasPlayer = false;
    veVec3 player{0, 0, 0};
    veActor* playerActor = nullptr;
};

// Built once per frame and shared by every actor. On a side that is not a client it stays empty,
// so the occlusion and player tests are skipped and an attach request finds no target.
View ViewOf(ServerApi* api)
{
    View v;
    if (!api || api->side != ApiSide_Client || !api->owner)
        return v;
    const Client* c = static_cast<const Client*>(api->owner);
    v.client = c;
    v.hasCamera = true;
    v.camera = veVec3{c->camera.TX, c->camera.TY, c->camera.TZ};
    // The player's element may exist without an actor, so playerActor can be null while hasPlayer
    // is true.
    if (const Element* p = Client_PlayerElement(c); p && p->used) {
        v.hasPlayer = true;
        v.player = veVec3{p->transform.TX, p->transform.TY, p->transform.TZ};
        v.playerActor = p->actor;
    }
    return v;
}

// The actor the pending attach request names, once it exists.
veActor* AttachTarget(const View& v)
{
    const SpecificActorState& s = SpecificActors;
    // A request for the local player wins over a recorded actor index, even while the local player
    // has no actor yet.
    if (s.attachToLocal)
        return v.playerActor;
    if (s.attachPlayer < 0 || !v.client)
        return nullptr;
    for (const Element& e : v.client->elements)
        if (e.used && e.actor && e.actorIndex == s.attachPlayer && e.clientSlot >= 0)
            return e.actor;
    return nullptr;
}

void AdvancePulse(veFloat dt)
{
    SpecificActorState& s = SpecificActors;
    s.pulseClock += dt;
    if (s.pulseNext > s.pulseClock)
        return;
    // The next step is timed from the current clock, so a long frame yields one step and missed
    // ones are not made up.
    s.pulseNext = s.pulseClock + kPulseInterval;
    s.pulse += s.pulseRising ? kPulseStep : -kPulseStep;
    if (s.pulse >= kPulseHigh)
        s.pulseRising = 0;
    else if (s.pulse <= kPulseLow)
        s.pulseRising = 1;
}

// A scale of zero shrinks the pose to nothing, which hides the actor; showing it again restores
// the level's scale.
void ShowScale(SpecificActor& a, bool shown)
{
    if (shown)
        vePose_SetScale(veActor_GetPose(a.actor), a.scale.x, a.scale.y, a.scale.z);
    else
        vePose_SetScale(veActor_GetPose(a.actor), 0, 0, 0);
}

void RunTimers(SpecificActor& a, veFloat now)
{
    // A pending timer rewrites visible every frame, so the actor is held shown until the hide
    // time. With hideAt 12 it is visible at 11.9; at 12 it is hidden and the timer clears itself
    // to 0.
    if (a.hideAt != 0) {
        const bool due = now >= a.hideAt;
        a.visible = due ? 0 : 1;
        if (due)
            a.hideAt = 0;
        ShowScale(a, !due);
    }
    // Runs after the hide timer and so has the last word when both are pending: with hideAt 12 and
    // showAt 20 the actor stays hidden until 20.
    if (a.showAt != 0) {
        const bool due = now >= a.showAt;
        a.visible = due ? 1 : 0;
        if (due)
            a.showAt = 0;
        ShowScale(a, due);
    }
}

void Rotate(veXform* x, int axis, veFloat angle)
{
    if (axis == 0)
        veXform_RotateX(x, angle);
    else if (axis == 1)
        veXform_RotateY(x, angle);
    else
        veXform_RotateZ(x, angle);
}

// The level's turn of a shown actor: about x, y and z in that order, each
// axis that does not spin.
void Orient(const SpecificActor& a, veXform* x)
{
    // A spinning axis is left out because its accumulated spin angle is applied to the same
    // transform later and takes the place of the level's angle.
    const veFloat orient[3] = {a.orientation.x, a.orientation.y, a.orientation.z};
    if (a.visible)
        for (int axis = 0; axis < 3; ++axis)
            if (!a.spin[axis])
                Rotate(x, axis, orient[axis] * kDegreesToRadians);
}

void Highlight(SpecificActor& a)
{
    const veFloat pulse = SpecificActors.pulse;
    const veVec3 base = a.colouring ? a.colour
                                    : veVec3{static_cast<veFloat>(a.lightLevel), static_cast<veFloat>(a.lightLevel),
                                             static_cast<veFloat>(a.lightLevel)};
    // Bright components are darkened and dark ones brightened, which keeps results within 0-255
    // without clamping. At a pulse of 100, 200 becomes 100 and 50 becomes 150.
    auto shown = [pulse](veFloat c) { return c >= 128.0f ? c - pulse : c + pulse; };
    veActor_SetLighting(&SpecificActors.lightDirection, a.actor, 1, kFill, kFill, kFill, shown(base.x), shown(base.y),
                        shown(base.z), 1, a.lightingMode, 0);
}

// Hidden behind the level: every segment from the camera to four corners
// of the bones' box and to the position hits a model.
bool Occluded(veWorld* world, const veVec3& camera, const veExtBox& bones, const veVec3& position)
{
    const veVec3 targets[5] = {
        bones.Max,
        bones.Min,
        veVec3{bones.Min.x, bones.Max.y, bones.Min.z},
        veVec3{bones.Max.x, bones.Min.y, bones.Max.z},
        position,
    };
    // One clear segment is enough to keep the actor drawn, so the loop stops at the first trace
    // that hits nothing.
    for (const veVec3& t : targets)
        if (!veCollision_TraceSegment(world, &camera, &t, kSolidContents, kTraceModels, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, -1, nullptr, nullptr))
            return false;
    return true;
}

bool Inside(const veExtBox& b, const veVec3& p)
{
    return b.Min.x <= p.x && p.x <= b.Max.x && b.Min.y <= p.y && p.y <= b.Max.y && b.Min.z <= p.z && p.z <= b.Max.z;
}

// A solid actor's box as the local player meets it: wider across.
veExtBox Widened(veExtBox box)
{
    box.Min.x -= kSolidWidening;
    box.Max.x += kSolidWidening;
    box.Min.z -= kSolidWidening;
    box.Max.z += kSolidWidening;
    return box;
}

// The solid actor's test against the local player: 1 when any of the six
// points is inside, standing set when only the player's own point is.
bool PlayerMeets(const SpecificActor& a, const veVec3& player, bool* standing)
{
    // The box is still relative to the actor's position here; widening and offsets are applied
    // first and the translation into the world comes last.
    veExtBox box = Widened(a.relativeBox);
    const veFloat off[3] = {a.offset.x, a.offset.y, a.offset.z};
    veFloat* lo[3] = {&box.Min.x, &box.Min.y, &box.Min.z};
    veFloat* hi[3] = {&box.Max.x, &box.Max.y, &box.Max.z};
    // An offset grows the box on both sides of its axis, and a negative one shrinks it. Sides at
    // -10 and 10 become -30 and 30 by widening, then -45 and 45 with an offset of 15 on x.
    for (int i = 0; i < 3; ++i)
        if (off[i] != 0) {
            *lo[i] -= off[i];
            *hi[i] += off[i];
        }
    veExtBox_Translate(&box, a.position.x, a.position.y, a.position.z);
    const veVec3& L = player;
    // The player's own point must stay last: the loop returns at the first point inside, so
    // reaching index 5 proves that the five raised points are all outside.
    const veVec3 points[6] = {
        {L.x, L.y + kRaise, L.z},         {L.x - kSide, L.y + kRaise, L.z}, {L.x + kSide, L.y + kRaise, L.z},
        {L.x, L.y + kRaise, L.z - kSide}, {L.x, L.y + kRaise, L.z + kSide}, L,
    };
    *standing = false;
    for (int i = 0; i < 6; ++i)
        if (Inside(box, points[i])) {
            *standing = i == 5;
            return true;
        }
    return false;
}

veMotion* ChooseMotion(SpecificActor& a, bool* oneShot)
{
    *oneShot = false;
    if (!a.actorTemplate)
        return nullptr;
    // A one-shot name that the template does not hold is passed over, and the choice falls to the
    // continuous motion.
    if (SpecificActor_NamesMotion(a.oneShotMotion))
        if (veMotion* m = veActor_GetMotionByName(a.actorTemplate, a.oneShotMotion)) {
            *oneShot = true;
            return m;
        }
    // A named continuous motion settles the choice alone: if the template lacks it the result is
    // null and the default motion is not tried.
    if (SpecificActor_NamesMotion(a.continuousMotion))
        return veActor_GetMotionByName(a.actorTemplate, a.continuousMotion);
    return a.defaultMotion[0] ? veActor_GetMotionByName(a.actorTemplate, a.defaultMotion) : nullptr;
}

// Where a point placed with a world model stands now, and the model's turn
// composed onto the transform when the actor turns with it.
veVec3 FollowModel(const SpecificActor& a, veXform* x)
{
    veXform m;
    // Without a model transform the actor keeps the level's position and x is left unturned.
    if (!veWorld_CopyModelTransform(&m, a.model))
        return a.position;
    veVec3 p{a.position.x + m.TX, a.position.y + m.TY, a.position.z + m.TZ};
    // The arm from the model's origin to the actor is turned with the model, then the origin and
    // the model's movement are added back. With the origin at x 100, the actor at x 110 and a half
    // turn about y, the arm 10 becomes -10 and the actor stands at x 90.
    if (a.orbitWithModel) {
        veVec3 pivot{0, 0, 0};
        veWorld_GetModelOrigin(a.model, &pivot);
        veVec3 arm, turned;
        veVec3_Subtract(&a.position, &pivot, &arm);
        veXform_Rotate(&m, &arm, &turned);
        p = veVec3{pivot.x + turned.x + m.TX, pivot.y + turned.y + m.TY, pivot.z + turned.z + m.TZ};
    }
    if (a.turnWithModel) {
        // Rounding can push a matrix element slightly past 1, where asin gives NaN; the clamp
        // prevents that.
        const veFloat r02 = m.AZ < -1 ? -1 : (m.AZ > 1 ? 1 : m.AZ);
        const veFloat y = std::asin(r02);
        veFloat ax, az;
        if (std::cos(y) == 0.0f) {
            ax = -std::atan2(m.BX, m.BY);
            az = 0;
        } else {
            ax = -std::atan2(m.BZ, m.CZ);
            az = -std::atan2(m.AY, m.AX);
        }
        // The angles taken from the model's matrix are composed onto x, which already carries the
        // level's turn and the spin.
        veXform_RotateZ(x, az);
        veXform_RotateY(x, y);
        veXform_RotateX(x, ax);
    }
    return p;
}

// Moves x to the actor's offset from its attachment, turned by x; the
// offset's axes are the level's, swapped into the bone's.
void MoveToOffset(veXform& x, const SpecificActor& a)
{
    // An offset of (1, 2, 3) becomes (-3, 2, -1) before x turns it.
    const veVec3 local{-a.offset.z, a.offset.y, -a.offset.x};
    veVec3 moved;
    veXform_Rotate(&x, &local, &moved);
    // Replaces the translation and keeps the rotation, so whatever place x held before is lost.
    x.TX = moved.x;
    x.TY = moved.y;
    x.TZ = moved.z;
}

// x is a copy, so moving it to the offset does not disturb the transform the caller goes on to use
// for the pose.
void Attach(SpecificActor& a, veXform x, const View& v)
{
    veActor* target = AttachTarget(v);
    // The state stays Requested, so the attachment is tried again each frame until the target's
    // actor exists.
    if (!target)
        return;
    MoveToOffset(x, a);
    // An actor is never attached to itself. That case and a failed attach both drop the request
    // instead of repeating it.
    if (target != a.actor && veActor_Attach(a.actor, target, a.bone, &x)) {
        a.attachState = SpecificAttach_Attached;
        a.attachedToLocal = target == v.playerActor ? 1 : 0;
    } else {
        a.attachState = SpecificAttach_None;
    }
}

void Pose(SpecificActor& a, veXform x, const veVec3* placed, veMotion* motion)
{
    vePose* pose = veActor_GetPose(a.actor);
    const bool attached = a.attachState == SpecificAttach_Attached;
    // An attached actor's translation is only its offset, since the attachment supplies the place;
    // a loose one is put at its place in the world.
    if (attached) {
        MoveToOffset(x, a);
    } else {
        x.TX = placed->x;
        x.TY = placed->y;
        x.TZ = placed->z;
    }
    if (!motion) {
        // A loose actor without a motion must still be moved to x, which clearing the joints does;
        // an attached one keeps the pose it has.
        if (!attached)
            vePose_ClearJoints(&x, pose);
        return;
    }
    float start = 0, end = 0;
    veMotion_GetTimeExtents(motion, &start, &end);
    // motionTime counts from 0, while a motion's own times may begin elsewhere, so the start is
    // added.
    vePose_SetFromMotion(&x, pose, motion, start + a.motionTime);
}
} // namespace

namespace {
// The motion time within the chosen motion's extents; a one-shot motion
// that wrapped is over. A motion of one instant holds its only pose.
// Returns the motion to pose: the motion looked up by name once a frame,
// again only when the one-shot motion ends.
veMotion* AdvanceMotion(SpecificActor& a, veFloat dt)
{
    bool oneShot = false;
    veMotion* motion = ChooseMotion(a, &oneShot);
    if (!motion)
        return nullptr;
    float start = 0, end = 0;
    veMotion_GetTimeExtents(motion, &start, &end);
    const veFloat length = end - start;
    // Written as a negated comparison so that a NaN length is caught too. Resetting the time also
    // recovers from a motionTime that is no longer finite, which fmod would carry on forever.
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(a.motionTime)) {
        a.motionTime = 0;
        return motion;
    }
    // fmod keeps the sign of its first argument, so playing backwards needs the length added. With
    // length 2, time 0.1, speed -1 and dt 0.3 the result is -0.2, which wraps to 1.8.
    const veFloat next = std::fmod(a.motionTime + a.motionSpeed * dt, length);
    const veFloat wrapped = next < 0 ? next + length : next;
    // A time smaller than the last one means the motion passed its end: with length 2, 1.9 plus
    // 0.3 wraps to 0.2.
    const bool over = wrapped < a.motionTime && oneShot;
    a.motionTime = wrapped;
    if (!over)
        return motion;
    // Emptying the name makes the second choice fall to the continuous or default motion, which
    // starts from the wrapped time and not from 0.
    a.oneShotMotion[0] = '\0';
    return ChooseMotion(a, &oneShot);
}
} // namespace

int SpecificActor_Frame(veWorld* world, ServerApi* api, veFloat dt)
{
    SpecificActorState& s = SpecificActors;
    if (!world || s.count == 0 || s.world != world)
        return 1;
    // A NaN or infinite step added to the pulse clock or a spin angle would stay there for good.
    if (!std::isfinite(dt))
        dt = 0;
    // Advanced once per frame outside the loop, so all highlighted actors pulse in step.
    AdvancePulse(dt);
    const veFloat now = ServerApi_GetTime(api);
    const View view = ViewOf(api);
    bool playerMet = false;
    for (int i = 0; i < s.count; ++i) {
        SpecificActor& a = s.actors[i];
        if (!a.actor)
            continue;
        // Must come first: visible decides whether the turn, highlight, boxes, occlusion and
        // player test below are done at all.
        RunTimers(a, now);
        veXform x;
        veXform_SetIdentity(&x);
        Orient(a, &x);
        if (a.visible && a.highlight)
            Highlight(a);
        if (a.visible) {
            veExtBox bones;
            // The pose is set at the end of the loop, so these are the bones as last posed. When
            // no box can be had, relativeBox keeps its earlier value and the solid test goes on
            // using it.
            if (veActor_GetBonesBox(a.actor, &bones)) {
                a.relativeBox = bones;
                veExtBox_Translate(&a.relativeBox, -a.position.x, -a.position.y, -a.position.z);
                // A failure ends the frame at once: the remaining actors are not advanced and the
                // bounce verdict is not passed on.
                if (!a.noRenderHintBox && !veActor_SetHintBox(a.actor, &a.relativeBox)) {
                    Game_Error("[ERROR] No se ha podido asignar el 'HintBox' del 'SpecificActor': %s \n", a.actorName);
                    return 0;
                }
                veActor_SetExtBox(&a.relativeBox, a.actor);
                // Hides by alpha and leaves visible alone, so the actor returns as soon as one
                // segment is clear.
                if (!a.alwaysDrawn && view.hasCamera)
                    veActor_SetAlpha(a.actor, Occluded(world, view.camera, bones, a.position) ? 0.0f
                                                                                             : static_cast<float>(a.alpha));
            }
            // Lies inside the visible branch, so a hidden actor does not block the local player
            // here.
            if (a.solid) {
                if (a.hintBox) {
                    const veExtBox wide = Widened(a.relativeBox);
                    HintBox_Draw(&wide.Min, &wide.Max, world, &a.position, kHintBlue);
                }
                if (view.hasPlayer) {
                    bool standing = false;
                    ClientMoveVars.standingOnActor = 0;
                    if (PlayerMeets(a, view.player, &standing)) {
                        ClientMoveVars.standingOnActor = standing ? 1 : 0;
                        playerMet = true;
                    }
                }
            }
        }
        // The angles point into the record, so the spin adds up over frames, hidden or not. A
        // spinSpeed of 2 with dt 0.05 adds 0.1 radians.
        veFloat* angles[3] = {&a.spinAngles.x, &a.spinAngles.y, &a.spinAngles.z};
        for (int axis = 0; axis < 3; ++axis)
            if (a.spin[axis]) {
                *angles[axis] += a.spinSpeed * dt;
                Rotate(&x, axis, *angles[axis]);
            }
        if (a.attachState == SpecificAttach_Attached) {
            // Chosen anew each frame because the player may switch between first person and
            // another view while the actor is attached.
            veWorld_ChangeActorFlags(a.actor, world,
                                     GameVars.FirstPersonView && a.attachedToLocal ? kFlagsAttachedFirstPerson : kFlagsOrdinary);
            veXform root;
            // A root exactly at the origin ends the attachment. Testing before the request is
            // handled spares a newly attached actor, which has not yet been posed on its target.
            if (vePose_GetJointTransform(-1, &root, veActor_GetPose(a.actor)) && root.TX == 0 && root.TY == 0 &&
                root.TZ == 0)
                a.attachState = SpecificAttach_Detach;
        }
        // x holds the turn and spin by now, so the attachment takes them over.
        if (a.attachState == SpecificAttach_Requested)
            Attach(a, x, view);
        // Serves both the test above and a Detach state already in the record. The state is
        // cleared before posing, so the actor is back at its own place in this same frame.
        if (a.attachState == SpecificAttach_Detach) {
            veActor_Detach(a.actor);
            a.attachState = SpecificAttach_None;
            veWorld_ChangeActorFlags(a.actor, world, kFlagsOrdinary);
        }
        veVec3 placed = a.position;
        // Follows the model only after the attachment is settled, since an attached actor takes
        // its place from its target.
        if (a.attachState != SpecificAttach_Attached && a.model)
            placed = FollowModel(a, &x);
        Pose(a, x, &placed, AdvanceMotion(a, dt));
    }
    // The flag is only raised here, while the call below reports both outcomes, after all actors
    // have been tested.
    if (playerMet)
        ClientMoveVars.actorBounce = 1;
    SpecificActor_SetPlayerBounce(playerMet ? 1 : 0);
    return 1;
}

void SpecificActor_PoseAtRest(SpecificActor* a)
{
    // An attached actor is left alone because its place comes from its target.
    if (!a || !a->actor || a->attachState == SpecificAttach_Attached)
        return;
    veXform x;
    veXform_SetIdentity(&x);
    Orient(*a, &x);
    // Spin angles are read without being advanced, and the motion is chosen without moving its
    // time, so calling this changes no timing in the record.
    const veFloat angles[3] = {a->spinAngles.x, a->spinAngles.y, a->spinAngles.z};
    for (int axis = 0; axis < 3; ++axis)
        if (a->spin[axis])
            Rotate(&x, axis, angles[axis]);
    const veVec3 placed = a->model ? FollowModel(*a, &x) : a->position;
    bool oneShot = false;
    Pose(*a, x, &placed, ChooseMotion(*a, &oneShot));
}
