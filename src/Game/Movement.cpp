#include "Game/Movement.h"

#include <cmath>

#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Game/ServerApi.h"
#include "Game/Spawn.h"
#include "Game/TouchHit.h"
#include "World/Collision.h"
#include "World/World.h"

MovementGlobals PlayerMovement;

namespace {

constexpr int kSlidePasses = 4;
constexpr veFloat kVelocityDeadZone = 0.2f;
constexpr veFloat kClipDeadZone = 0.1f;
constexpr veFloat kFloorNormalY = 0.7f;
constexpr veFloat kWallNormalY = 0.1f;
constexpr veFloat kSettledHeight = 2.0f;
constexpr veFloat kClimbOutHeight = 5.0f;
constexpr veFloat kStepForward = 0.5f;
constexpr veFloat kLiquidGravityScale = 0.05f;
constexpr int32_t kStuckContents = Contents_Solid | Contents_PlayerClip;

veVec3 Add(veVec3 a, veVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
veVec3 Sub(veVec3 a, veVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
veVec3 Scale(veVec3 v, veFloat s) { return {v.x * s, v.y * s, v.z * s}; }
veFloat Dot(veVec3 a, veVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bool Finite(veVec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

veWorld* WorldOf(ServerApi* api) { return ServerApi_GetWorld(api); }

// A box sweep with the movement mask against world models; 0 without a world.
int SweepBox(veWorld* world, veVec3 from, veVec3 to, const veExtBox& box, veSweepResult* result)
{
    *result = veSweepResult{};
    if (!world)
        return 0;
    const veSweepRequest q{&box.Min, &box.Max, &from, &to, kMoveSweepMask, veQuery_Models, -1, nullptr, result,
                           nullptr};
    return veCollision_Sweep(world, &q);
}

bool IsControlledPlayer(const Element* e)
{
    return Physics_IsPlayerActor(e->actorIndex) && e->clientSlot != -1 && e->control != nullptr;
}

int LocalPlayerActor() { return Player_ActorIndexOfCharacter(Game_Imports.shell.characterNumber); }

constexpr int32_t kNetworkRoleServer = 1;
bool OnOnlineClient() { return Game_Imports.shell.online && NetworkRole != kNetworkRoleServer; }


void StopAt(Element* e, veVec3 position)
{
    e->position = position;
    e->velocity = veVec3{0, 0, 0};
}

// The one-shot stand-up and crouch requests of the controlled player, tested
// against the boxes it would take.
void HandleCrouchRequests(veWorld* world, Element* e, veVec3 at)
{
    MovementGlobals& m = PlayerMovement;
    if (m.standUpRequest) {
        m.standUpRequest = 0;
        // Player clip counts as solid too: a standing box grown into it
        // would be stuck there for good, every move undone.
        if (Physics_BoxContents(world, at, e->savedStandingBounds) & kStuckContents) {
            m.crouched = 1;
        } else {
            m.crouched = 0;
            m.playerSpeed = m.normalPlayerSpeed;
        }
    }
    if (m.crouchRequest && e->movementState != MoveState_Water && e->movementState != MoveState_NoGravity) {
        m.crouchRequest = 0;
        const PlayerCharacter* row = Player_CharacterRow(e->actorIndex);
        const int32_t mask = (!row || row->standUpTestMode) ? Contents_NoCrouch : kMoveSweepMask;
        if (!(Physics_BoxContents(world, at, e->crouchBounds) & mask)) {
            m.crouched = 1;
            m.playerSpeed = m.normalPlayerSpeed * 0.5f;
        }
    }
}

// hit: the sweep that found the contact, or null for a landing on top.
void CallTouch(ServerApi* api, Element* linked, Element* e, const veSweepResult* hit)
{
    if (linked && linked->touch)
        Touch_CallWithHit(api, linked, e, hit ? &hit->impact : nullptr, hit ? &hit->normal : nullptr);
}

// The element of the level linked to a hit world model, when it is live.
Element* LinkedElement(const veSweepResult& hit)
{
    if (!hit.model)
        return nullptr;
    Element* linked = static_cast<Element*>(veWorld_GetModelUserData(hit.model));
    return linked && linked->used ? linked : nullptr;
}


void ApplyGravity(Element* e, veFloat gravity, veFloat dt, bool player)
{
    switch (e->movementState) {
    case MoveState_Lava:
    case MoveState_Water:
    case MoveState_Drag:
        e->velocity.y -= gravity * dt * kLiquidGravityScale;
        break;
    case MoveState_NoGravity:
        break;
    default:
        if (!(player && OnOnlineClient()))
            e->velocity.y -= gravity * dt;
        break;
    }
}

veFloat FrictionFactor(int32_t state, bool* known)
{
    *known = true;
    switch (state) {
    case MoveState_Ground:
    case MoveState_Dead:
        return 7;
    case MoveState_Air:
    case MoveState_Dying:
        return 1;
    case MoveState_Lava:
    case MoveState_Water:
    case MoveState_NoGravity:
    case MoveState_Drag:
        return 2.5f;
    default:
        // A carried object or a mover has no friction rule: its velocity is
        // its owner's to keep.
        *known = false;
        return 0;
    }
}

// The start test on the contents already read at the element's place; the
// contents where the element ends up (read again when it is put back).
int32_t CheckStartOn(veWorld* world, Element* e, int32_t contents, int* putBack)
{
    *putBack = 0;
    if (contents & Contents_Solid) {
        if (e->firstMove) {
            Game_Error("[ERROR] La posici\xF3n inicial del jugador (zorvane 'DeathMatchStart') est\xE1 colisionando "
                       "con zonas s\xF3lidas del nivel.\nMueve la zorvane 'DeathMatchStart' a otra posici\xF3n o "
                       "agranda la habitaci\xF3n.\n");
        } else {
            e->position = e->previousPosition;
            *putBack = 1;
            contents = Physics_BoxContents(world, e->position, e->bounds);
        }
    }
    e->firstMove = 0;
    return contents;
}

// The movement state from the contents at the element's place; known is
// null when they are still to be read.
void ContentsStateOn(veWorld* world, Element* e, const int32_t* known)
{
    if (e->movementState == MoveState_Dying || e->movementState == MoveState_Dead) {
        if (e->actorIndex == LocalPlayerActor()) {
            PlayerMovement.movingUnderWater = 0;
            PlayerMovement.movingInLava = 0;
        }
        return;
    }
    const int32_t contents = known ? *known : Physics_BoxContents(world, e->position, e->bounds);
    const bool inVolume = e->movementState >= MoveState_Lava && e->movementState <= MoveState_Drag;
    if (contents & Contents_Water)
        e->movementState = MoveState_Water;
    else if (contents & Contents_Lava)
        e->movementState = MoveState_Lava;
    else if (contents & Contents_NoGravity)
        e->movementState = MoveState_NoGravity;
    else if (contents & Contents_Drag)
        e->movementState = MoveState_Drag;
    else if (inVolume)
        e->movementState = MoveState_Ground;
}

void ApplyFriction(Element* e, veFloat dt)
{
    const veFloat speed = veVec3_Length(&e->velocity);
    if (speed <= 0.001f)
        return;
    bool known = false;
    const veFloat k = FrictionFactor(e->movementState, &known);
    if (!known)
        return;
    veFloat newSpeed = speed - speed * dt * k;
    if (newSpeed < 0)
        newSpeed = 0;
    e->velocity = Scale(e->velocity, newSpeed / speed);
}

} // namespace

void Physics_DeadZone(veVec3* v, veFloat zone)
{
    veFloat* c[3] = {&v->x, &v->y, &v->z};
    for (veFloat* p : c)
        if (*p > -zone && *p < zone)
            *p = 0;
}

// Clips the working velocity against the planes hit since the last progress:
// the first plane whose clipped velocity leaves every other plane is taken;
// two planes that both block give their crease. 0 when the move must stop.
int Physics_ClipVelocity(Element* e, veVec3 working, const veVec3* planes, int count, veFloat bounce)
{
    for (int j = 0; j < count; ++j) {
        veVec3 w = Sub(working, Scale(planes[j], Dot(working, planes[j]) * bounce));
        Physics_DeadZone(&w, kClipDeadZone);
        bool accepted = true;
        for (int k = 0; k < count && accepted; ++k)
            if (k != j && Dot(w, planes[k]) < 0)
                accepted = false;
        if (accepted) {
            e->velocity = w;
            return 1;
        }
    }
    if (count != 2) {
        e->velocity = veVec3{0, 0, 0};
        return 0;
    }
    veVec3 crease;
    veVec3_CrossProduct(&planes[0], &planes[1], &crease);
    e->velocity = Scale(crease, Dot(crease, e->velocity));
    return 1;
}

bool Physics_IsPlayerActor(int actorIndex) { return actorIndex == 0 || (actorIndex >= 250 && actorIndex <= 263); }

int Physics_MoveElement(ServerApi* api, Element* e, veFloat gravity, veFloat bounce, int keepBouncing, veFloat dt)
{
    if (!e)
        return 1;
    if (!std::isfinite(dt) || !std::isfinite(gravity) || !std::isfinite(bounce) || !Finite(e->position) ||
        !Finite(e->velocity)) {
        // A garbled value from a peer or a file never reaches the sweeps: the
        // element stays put until something sets it right.
        e->velocity = veVec3{0, 0, 0};
        return 1;
    }
    const bool player = Physics_IsPlayerActor(e->actorIndex);
    veWorld* world = WorldOf(api);
    // The start test and the contents state read the same box at the same
    // place: it is read once.
    int32_t contents = 0;
    bool contentsRead = false;
    int putBack = 0;
    if (keepBouncing == 1 && std::fabs(e->position.y - e->previousPosition.y) < kSettledHeight)
        keepBouncing = 0;

    if (player && PlayerMovement.flying) {
        const bool clip = !PlayerMovement.noClip;
        if (clip) {
            e->previousPosition = e->position;
            Physics_SlideMove(e, api, bounce, keepBouncing, dt);
        }
        e->movementState = MoveState_Air;
        Physics_DeadZone(&e->velocity, kVelocityDeadZone);
        e->position = Add(e->position, Scale(e->velocity, dt));
        if (clip) {
            contents = CheckStartOn(world, e, Physics_BoxContents(world, e->position, e->bounds), &putBack);
            contentsRead = true;
        }
    } else {
        // Passing through walls belongs to the flight that the console
        // started with it: once that flight has ended (a level change, the
        // flying energy, the fly key, a command) a later flight keeps to
        // the walls.
        if (player)
            PlayerMovement.noClip = 0;
        e->previousPosition = e->position;
        ApplyGravity(e, gravity, dt, player);
        Physics_SlideMove(e, api, bounce, keepBouncing, dt);
        Physics_DeadZone(&e->velocity, kVelocityDeadZone);
        e->position = Add(e->position, Scale(e->velocity, dt));
        contents = CheckStartOn(world, e, Physics_BoxContents(world, e->position, e->bounds), &putBack);
        contentsRead = true;
    }
    ApplyFriction(e, dt);
    ContentsStateOn(world, e, contentsRead ? &contents : nullptr);
    return 1;
}

int Physics_SlideMove(Element* e, ServerApi* api, veFloat bounce, int keepBouncing, veFloat dt)
{
    veWorld* world = WorldOf(api);
    const bool controlled = IsControlledPlayer(e);
    if (controlled && e->standingNotSaved) {
        e->savedStandingBounds = e->bounds;
        e->standingNotSaved = 0;
    }
    // The box of this call is the one the element had; a crouch or a stand-up
    // changes the bounds for the next call.
    const veExtBox box = e->bounds;
    if (controlled)
        e->bounds = PlayerMovement.crouched ? e->crouchBounds : e->savedStandingBounds;

    const veVec3 entry = e->velocity;
    if (e->movementState == MoveState_Ground)
        e->movementState = MoveState_Air;

    veVec3 planes[kSlidePasses];
    int planeCount = 0;
    veVec3 working = e->velocity;
    for (int pass = 0; pass < kSlidePasses; ++pass) {
        const veVec3 p = e->position;
        const veVec3 end = Add(p, Scale(e->velocity, dt));
        if (controlled)
            HandleCrouchRequests(world, e, p);

        if ((Physics_BoxContents(world, p, box) & kStuckContents) && (Physics_BoxContents(world, end, box) & kStuckContents)) {
            StopAt(e, e->previousPosition);
            return 1;
        }

        if (controlled) {
            veSweepResult up;
            if (SweepBox(world, p, Add(p, veVec3{0, kClimbOutHeight, 0}), box, &up) &&
                (Physics_BoxContents(world, Sub(p, veVec3{0, kClimbOutHeight, 0}), box) & Contents_ClimbOut)) {
                e->previousPosition.y += kClimbOutHeight;
                e->position = e->previousPosition;
            }
        }

        veSweepResult hit;
        if (!SweepBox(world, p, end, box, &hit))
            return 1;

        Element* linked = LinkedElement(hit);
        if (hit.normal.y > kFloorNormalY) {
            if (e->movementState == MoveState_Air)
                e->movementState = MoveState_Ground;
            else if (e->movementState == MoveState_Dying)
                e->movementState = MoveState_Dead;
            if (linked && (linked->flags & ElementFlag_TouchStoodOn))
                CallTouch(api, linked, e, nullptr);
        }
        if (linked && ((linked->flags & ElementFlag_TouchAlways) ||
                       ((linked->flags & ElementFlag_TouchOnContact) && !(linked->flags & ElementFlag_TouchStoodOn))))
            CallTouch(api, linked, e, &hit);
        if (hit.actor) {
            StopAt(e, e->previousPosition);
            return 1;
        }

        const veFloat d0 = Dot(hit.normal, p) - hit.distance;
        const veFloat d1 = Dot(hit.normal, end) - hit.distance;
        const veFloat t = d0 != d1 ? d0 / (d0 - d1) : 0;
        hit.fraction = t;
        if (t > 0) {
            e->position = hit.impact;
            working = e->velocity;
            planeCount = 0;
        }

        if (std::fabs(hit.normal.y) < kWallNormalY && Physics_StepUp(api, e, &hit, kStepHeight))
            continue;

        planes[planeCount++] = hit.normal;
        if (!Physics_ClipVelocity(e, working, planes, planeCount, bounce))
            return 1;
        if (keepBouncing == 0 && Dot(e->velocity, entry) <= 0) {
            e->velocity = veVec3{0, 0, 0};
            return 1;
        }
    }
    return 1;
}

int Physics_StepUp(ServerApi* api, Element* e, const veSweepResult* hit, veFloat height)
{
    veWorld* world = WorldOf(api);
    if (!world || !hit)
        return 0;
    const veExtBox box = e->bounds;
    veSweepResult r;
    const veVec3 raised = Add(e->position, veVec3{0, height, 0});
    if (SweepBox(world, e->position, raised, box, &r))
        return 0;
    const veVec3 ahead = Sub(raised, Scale(hit->normal, kStepForward));
    if (SweepBox(world, raised, ahead, box, &r))
        return 0;
    if (!SweepBox(world, ahead, Sub(ahead, veVec3{0, height + 1, 0}), box, &r))
        return 0;
    e->position = r.impact;
    e->movementState = MoveState_Ground;
    return 1;
}

int Physics_CheckStart(ServerApi* api, Element* e)
{
    veWorld* world = WorldOf(api);
    int putBack = 0;
    CheckStartOn(world, e, Physics_BoxContents(world, e->position, e->bounds), &putBack);
    return putBack;
}

int Physics_ContentsState(ServerApi* api, Element* e)
{
    ContentsStateOn(WorldOf(api), e, nullptr);
    return 1;
}

int32_t Physics_BoxContents(veWorld* world, veVec3 at, const veExtBox& box)
{
    if (!world)
        return 0;
    veContentsResult r{};
    if (!veCollision_TestBox(world, &at, &box.Min, &box.Max, veQuery_Models, -1, nullptr, nullptr, &r))
        return 0;
    return r.contents;
}

int Physics_ContentsSpeed(const Element* e)
{
    switch (e->movementState) {
    case MoveState_Lava:
        return 10;
    case MoveState_Water:
    case MoveState_NoGravity:
    case MoveState_Drag:
        return 5;
    default:
        return 0;
    }
}

veVec3* Player_ViewPoint(veVec3* out)
{
    MovementGlobals& m = PlayerMovement;
    veVec3 point;
    if (GameVars.FirstPersonView) {
        const veXform& c = m.camera;
        // Third column (AZ, BZ, CZ) is the view's back axis, the second its up.
        point = veVec3{c.TX - 25 * c.AZ - 10 * c.AY, c.TY - 25 * c.BZ - 10 * c.BY, c.TZ - 25 * c.CZ - 10 * c.CY};
    } else {
        point = m.localPlayerPosition;
        point.y += 210;
    }
    m.viewPoint = point;
    if (out)
        *out = point;
    return out;
}
