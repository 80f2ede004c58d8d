/*
 * Works out the transform the client sees from, once per call of Client_UpdateCamera. The view
 * element's own transform is the starting value; Place replaces it by the first mode that applies,
 * in the order fixed camera, fixed point, first person, third view mode, chase view. The result
 * then goes to the client, to PlayerMovement and to ClientCamera. ClientCamera also carries the
 * head bob, the jump phase and the last unblocked positions from call to call, so a result depends
 * on earlier frames too.
 */
#include "Game/ClientCamera.h"

#include <cmath>

#include "Actor/Actor.h"
#include "Game/Client.h"
#include "Game/ClientMove.h"
#include "Game/ClientView.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameMgr.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelConfigScene.h"
#include "Game/Movement.h"
#include "ShellApi/HudTables.h"
#include "World/Collision.h"
#include "World/World.h"

ClientCameraState ClientCamera;

namespace {
constexpr veFloat kEyeMargin = 10.0f;
constexpr veFloat kFallbackEyeHeight = 185.0f;
constexpr veFloat kCrouchDrop = 75.0f;
constexpr veFloat kBobStep = 3.0f;
constexpr veFloat kBobLimit = 14.0f;
constexpr veFloat kBobPeriod = 0.03f;
constexpr veFloat kPivotRaise = 180.0f;
constexpr veFloat kTraceStart = 20.0f;
constexpr veFloat kTraceLength = 10000.0f;
constexpr veFloat kInFront = -20.0f;
constexpr veFloat kSlopeScale = 1000.0f;
constexpr veFloat kPointLookDrop = 80.0f;
constexpr veFloat kTargetRaise = 40.0f;
constexpr veFloat kDegreesToRadians = 6.283184f / 360.0f;
constexpr int32_t kCameraBlocks = Contents_Solid;

veVec3 Add(veVec3 a, veVec3 b) { return veVec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
veVec3 Sub(veVec3 a, veVec3 b) { return veVec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
veVec3 Scale(veVec3 a, veFloat k) { return veVec3{a.x * k, a.y * k, a.z * k}; }
veVec3 PositionOf(const veXform& x) { return veVec3{x.TX, x.TY, x.TZ}; }
void SetPosition(veXform* x, veVec3 p)
{
    x->TX = p.x;
    x->TY = p.y;
    x->TZ = p.z;
}

// The first solid world model between two points; false when the way is
// clear or there is no world.
bool Blocked(veWorld* world, veVec3 from, veVec3 to, veVec3* impact = nullptr)
{
    if (!world)
        return false;
    veVec3 hit{};
    const int found = veCollision_TraceSegment(world, &from, &to, kCameraBlocks, veQuery_Models, &hit, nullptr,
                                               nullptr, nullptr, nullptr, -1, nullptr, nullptr);
    // The out point is written only on a hit, so a caller may read it only after a true result.
    if (found && impact)
        *impact = hit;
    return found != 0;
}

// The eye above the element's position: the top of its actor's bones less
// 10, else of its box.
veFloat MeasureEye(const Element* element)
{
    const veFloat top = element->bounds.Max.y;
    const veFloat boxEye = top > kEyeMargin ? top - kEyeMargin : kFallbackEyeHeight;
    veExtBox box;
    if (!element->actor || !veActor_GetBonesBox(element->actor, &box))
        return boxEye;
    // The bones box is in world space, so the element's height comes off first. The result counts
    // only when finite, positive and no higher than the box eye: with a box top of 190 the box eye
    // is 180; bones reaching 175 above the position give 165, while 200 gives 190 and is refused.
    const veFloat eye = box.Max.y - element->position.y - kEyeMargin;
    return std::isfinite(eye) && eye > 0.0f && eye <= boxEye ? eye : boxEye;
}

// The eye height of this frame: measured once per character, with the
// head bob of a first-person walk and 75 lower for a crouched player.
veFloat EyeHeight(const Client* client, const Element* view, bool firstPerson)
{
    ClientCameraState& s = ClientCamera;
    // The stored height holds neither bob nor crouch, which are applied anew below. A stored 0
    // forces a new measurement, as does a change of actor row.
    if (SysLines.eyeHeight == 0.0f || !std::isfinite(SysLines.eyeHeight) || s.eyeActor != view->actorIndex) {
        SysLines.eyeHeight = MeasureEye(view);
        s.eyeActor = view->actorIndex;
    }
    const bool walking = client->inputForward != 0.0f;
    if (GameConfig.headBob && firstPerson && !PlayerMovement.flying && walking) {
        // At most one step per call, 0.03 s or more after the last: 0, 3, 6, 9, 12, then 15 is cut
        // to 14 and the direction turns. Ten steps lead from there to -14, so a full swing takes
        // at least 0.6 s.
        if (client->clientTime - s.bobTime >= kBobPeriod) {
            s.bobTime = client->clientTime;
            s.bob += s.bobDirection == 1 ? kBobStep : -kBobStep;
            if (s.bob >= kBobLimit) {
                s.bob = kBobLimit;
                s.bobDirection = 2;
            } else if (s.bob <= -kBobLimit) {
                s.bob = -kBobLimit;
                s.bobDirection = 1;
            }
        }
    } else {
        s.bob = 0.0f;
    }
    veFloat eye = SysLines.eyeHeight + s.bob;
    if (PlayerMovement.crouched)
        eye -= kCrouchDrop;
    return eye;
}

// With the level's camera switch off, a jump takes the pivot's raise away
// until the frame after the player lands again.
bool PivotLowered(Client* client)
{
    ClientCameraState& s = ClientCamera;
    if (GameConfig.cameraSwitch) {
        s.jumpLowered = s.landed = 0;
        return false;
    }
    const Element* own = Client_OwnElement(client);
    const bool onGround = !own || own->movementState == MoveState_Ground;
    // Each call moves this sequence on, so it must run once per frame. landed is 0 from the press
    // until the player is seen in the air; standing on the ground at 0 changes nothing, so the
    // frames before take-off do not pass for a landing. A held button keeps it at 0.
    if (client->move.cmd.buttons & MoveButton_Jump) {
        s.jumpLowered = 1;
        s.landed = 0;
    } else if (s.jumpLowered) {
        if (s.landed == 2) {
            s.jumpLowered = s.landed = 0;
        } else if (!onGround) {
            s.landed = 1;                   // in the air
        } else if (s.landed == 1) {
            s.landed = 2;                   // down again: back next frame
        }
    }
    return s.jumpLowered != 0;
}

// The distance behind the pivot that the chase camera keeps: the level's
// preferred distance, shorter looking down, cut at the first wall.
veFloat ChaseDistance(Client* client, const veXform& rotation, veVec3 at, bool thirdMode)
{
    const LevelGameConfig& c = GameConfig;
    const veFloat limit = static_cast<veFloat>(thirdMode ? c.cameraValue[4] : c.cameraValue[6]);
    // The camera looks along -z, so this column points backwards; its y is positive when looking
    // down.
    const veVec3 back{rotation.AZ, rotation.BZ, rotation.CZ};
    // With a limit of 300, a cameraAngle2 of 10 and back.y at 0.5, this gives 300 - 50 = 250.
    // Looking up gives more than the limit, which the last line cuts.
    const veFloat preferred = limit - kSlopeScale * back.y / c.cameraAngle2;
    const veFloat raise = PivotLowered(client) ? 0.0f : static_cast<veFloat>(c.cameraValue[5]);
    // The pivot serves only the wall trace; the camera's height is set in Place.
    const veVec3 pivot{at.x, at.y + raise + kPivotRaise, at.z};
    const veVec3 start = Add(pivot, Scale(back, kTraceStart));
    veVec3 impact;
    veFloat distance = preferred;
    if (Blocked(client->gameMgr ? client->gameMgr->world : nullptr, start, Add(start, Scale(back, kTraceLength)),
                &impact)) {
        // Counted from the trace's start, not the pivot: in a level view a wall 120 behind the
        // pivot gives 100, which keeps the camera 20 short of it.
        const veFloat free = veVec3_DistanceBetween(&impact, &start);
        if (free < distance)
            distance = free;
    }
    // No room behind: the negative distance puts the camera 20 in front of the element instead.
    if (distance < 1.0f)
        return kInFront;
    return distance > limit ? limit : distance;
}

void PlaceFixedPoint(Client* client, veXform* camera, veVec3 at)
{
    ClientCameraState& s = ClientCamera;
    const LevelGameConfig& c = GameConfig;
    // The offsets run along the world's axes and do not turn with the element.
    veVec3 point{at.x, at.y + static_cast<veFloat>(c.cameraValue[1]), at.z + static_cast<veFloat>(c.cameraValue[2])};
    // A blocked point gives way to the last one used; the very first is taken even when blocked.
    if (Blocked(client->gameMgr ? client->gameMgr->world : nullptr, point, at) && s.pointKnown)
        point = s.lastPoint;
    s.lastPoint = point;
    s.pointKnown = 1;
    Camera_LookAlong(camera, Sub(veVec3{at.x, at.y - kPointLookDrop, at.z}, point));
    SetPosition(camera, point);
}

void PlaceFixedCamera(const FixedCamera& row, veXform* camera, veVec3 at)
{
    veVec3 position = row.position;
    if (row.model) {
        veXform model;
        // With a model, the row's position is in that model's space. If the transform can't be
        // had, it is used as a world position.
        if (veWorld_CopyModelTransform(&model, row.model))
            veXform_TransformPoint(&model, &row.position, &position);
    }
    // A target of exactly 0, 0, 0 counts as none; the camera then follows the element if
    // lookAtTarget is set, else keeps its angles.
    const bool targeted = row.target.x != 0 || row.target.y != 0 || row.target.z != 0;
    if (row.lookAtTarget || targeted) {
        veVec3 target = targeted ? row.target : at;
        target.y += kTargetRaise;
        Camera_LookAlong(camera, Sub(target, position));
    } else {
        veXform_SetIdentity(camera);
        veXform_RotateZ(camera, row.angles.z * kDegreesToRadians);
        veXform_RotateX(camera, row.angles.x * kDegreesToRadians);
        veXform_RotateY(camera, row.angles.y * kDegreesToRadians);
    }
    SetPosition(camera, position);
}

void Place(Client* client, const Element* view, veXform* camera)
{
    ClientCameraState& s = ClientCamera;
    const LevelGameConfig& c = GameConfig;
    const veVec3 at = PositionOf(view->transform);
    // A number out of range or an unused row falls through to the other view modes.
    const FixedCamera* fixed = s.fixedCamera >= 1 && s.fixedCamera <= kFixedCameras &&
                                       LevelScene.cameras[s.fixedCamera].used
                                   ? &LevelScene.cameras[s.fixedCamera]
                                   : nullptr;
    const bool fixedPoint = !fixed && GameVars.ViewExtraSwitch != 0;
    const bool firstPerson = !fixed && !fixedPoint && GameVars.FirstPersonView != 0;
    const bool thirdMode = !fixed && !fixedPoint && !firstPerson && GameVars.CrosshairHiddenView != 0;
    // Called before the fixed modes return, so that they too reset the bob and keep the measured
    // height current.
    const veFloat eye = EyeHeight(client, view, firstPerson);
    if (fixed) {
        PlaceFixedCamera(*fixed, camera, at);
        return;
    }
    if (fixedPoint) {
        PlaceFixedPoint(client, camera, at);
        return;
    }
    // The rotation from the client's angles; the third view mode looks down
    // at its own fixed pitch.
    const veFloat yaw = client->inputYaw + ClientViewVars.yawOffset;
    // Clears the client's own pitch, so leaving this mode starts from a level view.
    if (thirdMode)
        client->inputPitch = 0.0f;
    veXform_SetIdentity(camera);
    veXform_RotateX(camera, thirdMode ? -c.cameraAngle1 : client->inputPitch);
    veXform_RotateY(camera, yaw);
    veVec3 position{at.x, at.y + eye, at.z};
    if (!firstPerson) {
        // The distance is applied horizontally along the yaw; pitch affects only its length.
        const veFloat distance = ChaseDistance(client, *camera, at, thirdMode);
        position.x += std::sin(yaw) * distance;
        position.z += std::cos(yaw) * distance;
        if (thirdMode)
            position.y += static_cast<veFloat>(c.cameraValue[3]);
    }
    // A camera that would lose sight of the element stays where it last saw it.
    if (Blocked(client->gameMgr ? client->gameMgr->world : nullptr, position, at) && s.visibleKnown)
        position = s.lastVisible;
    else {
        s.lastVisible = position;
        s.visibleKnown = 1;
    }
    SetPosition(camera, position);
}
} // namespace

void Camera_LookAlong(veXform* out, const veVec3& direction)
{
    veVec3 v = direction;
    if (veVec3_Normalize(&v) == 0.0f) {
        veXform_SetIdentity(out);
        return;
    }
    const veVec3 up{0, 1, 0};
    veVec3 side, trueUp;
    // Looking along -z, side is -x and trueUp is +y; negating side and v below then gives the
    // identity.
    veVec3_CrossProduct(&up, &v, &side);
    veVec3_Normalize(&side);
    veVec3_CrossProduct(&v, &side, &trueUp);
    const veVec3 x{-side.x, -side.y, -side.z}, z{-v.x, -v.y, -v.z};
    veXform_SetFromColumns(out, &x, &trueUp, &z);
}

void Client_UpdateCamera(Client* client)
{
    if (!client || client->viewElement < 0 || client->viewElement >= kMaxElements)
        return;
    const Element* view = &client->elements[client->viewElement];
    veXform camera = view->transform;
    // During a demo or after a first-person death the element's transform is itself the camera.
    if (!Client_DemoPlaying(client) && !(view->flags & ElementFlag_DiedInFirstPerson))
        Place(client, view, &camera);
    client->camera = camera;
    // The rules read the local player's camera and place from here: a first-
    // person shot starts at the camera, a carried object is held before it.
    PlayerMovement.camera = camera;
    PlayerMovement.cameraPlaced = 1;
    // The local player may be another element than the one viewed, so its position is taken
    // separately.
    if (const Element* player = Client_PlayerElement(client))
        PlayerMovement.localPlayerPosition = player->position;
    ClientCameraState& s = ClientCamera;
    s.cameraPosition = PositionOf(camera);
    s.viewPosition = PositionOf(view->transform);
    veXform_GetEulerAngles(&camera, &s.cameraAngles);
}
