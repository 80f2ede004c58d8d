/*
 * Joins level entities to the rigid body simulation: an object owns a body, a joint owns a link
 * between two bodies, and a system owns the assembly that steps them. Each spawn creates its part
 * and keeps the pointer in the element's settings block, null if creation failed. Joints look up
 * finished objects and systems look up both, so objects must spawn first, then joints, then
 * systems. In the frame, the system's control steps the assembly, while each object's control
 * reads its body back, answers collisions and moves the world model. Touches feed momentum into
 * the body and suspend its gravity for a time.
 */
#include "Rules/PhysicsObject.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "Base/Text.h"
#include "Game/Door.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/HintBox.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/TouchHit.h"
#include "Physics/Physics.h"
#include "Rules/Damage.h"
#include "Rules/Items.h"
#include "Rules/RuleEntity.h"
#include "Rules/Weapons.h"
#include "World/Collision.h"
#include "World/World.h"

PhysicsObjectGlobals PhysicsObjects;

namespace {
constexpr uint16_t kObjectFlags = ElementFlag_WorldModel | ElementFlag_TouchAlways;
constexpr int32_t kLiquids = Contents_Water | Contents_Lava;
static_assert(sizeof(veExtBox) == 6 * sizeof(veFloat) && offsetof(veExtBox, Max) == 3 * sizeof(veFloat),
              "a box is the six floats the box overlap test reads");
static_assert(sizeof(veVec3) == 3 * sizeof(veFloat), "a position is three floats");

veVec3 Add(const veVec3& a, const veVec3& b) { return veVec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
veVec3 Sub(const veVec3& a, const veVec3& b) { return veVec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
veVec3 Scale(const veVec3& a, veFloat s) { return veVec3{a.x * s, a.y * s, a.z * s}; }
veFloat Dot(const veVec3& a, const veVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
veVec3 Cross(const veVec3& a, const veVec3& b)
{
    return veVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// m v and m^T v for the rows of a 3x3 matrix.
veVec3 Mul(const vePhysMat3& m, const veVec3& v)
{
    return veVec3{m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
                  m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
                  m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}
// For a rotation the transpose is also the inverse, so this takes a world vector into body axes,
// as AddMomentum needs.
veVec3 MulTransposed(const vePhysMat3& m, const veVec3& v)
{
    return veVec3{m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z,
                  m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
                  m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
}

bool OnServer(const ServerApi* api) { return api && api->side == ApiSide_Server; }

// Copies the class's state out of the raw settings block. Nothing in the block tells which type is
// stored, so the caller must know the element's class; T must be trivially copyable.
template <typename T>
T Load(const Element* e)
{
    T value;
    std::memcpy(&value, e->settings, sizeof value);
    return value;
}

// Writes the whole state back. Code that loads, changes and stores must not let another writer of
// the same element run in between, or that change is lost.
template <typename T>
void Store(Element* e, const T& value)
{
    std::memcpy(e->settings, &value, sizeof value);
}

struct JointState {
    vePhysLink* link;
};
struct SystemState {
    vePhysAssembly* assembly;
};
static_assert(sizeof(JointState) <= kElementSettingsSize && sizeof(SystemState) <= kElementSettingsSize,
              "the joint and the system fit the class block");

// The element transform as a body state: its translation in body units.
veXform ToBodyUnits(const veXform& x)
{
    veXform b = x;
    b.TX *= kPhysScale;
    b.TY *= kPhysScale;
    b.TZ *= kPhysScale;
    return b;
}

// The name of the entity whose data block this is, for the messages.
void EntityName(ServerApi* api, const char* className, const void* data, char* out, int size)
{
    // Emptied first, so that a missing world, a missing set or no match leaves an empty string;
    // the callers then print the system's name in its place.
    out[0] = '\0';
    veWorld* world = ServerApi_GetWorld(api);
    veEntityGroup* set = world ? veWorld_FindEntitySet(world, className) : nullptr;
    for (veLevelEntity* e = set ? veEntity_NextInSet(set, nullptr) : nullptr; e; e = veEntity_NextInSet(set, e))
        if (veEntity_GetData(e) == data) {
            veEntity_CopyName(e, size, out);
            return;
        }
}

// The next entity of a chain: the data block named by the Next field of
// an entity of the class.
const void* NextInChain(ServerApi* api, const char* className, int place, const void* data)
{
    RuleEntity entity;
    // Null data gives null, which lets WalkChain nest two calls when the fast cursor has run off
    // the end. An entity that cannot be opened ends the chain in the same way.
    if (!data || !entity.Open(api, className, data))
        return nullptr;
    return entity.Ref(place, veField_Class);
}

// Walks a chain of entities linked by their Next fields, calling visit on
// each, until the end, a refused visit (0) or a loop. Floyd's two cursors
// catch a loop before any entity is visited twice. Returns 1 at the end of
// the chain, 0 after a refused visit, -1 on a loop.
template <typename Visit>
int WalkChain(ServerApi* api, const char* className, int place, const void* first, Visit visit)
{
    // For a chain A, B, A: A is visited, the cursors move to B and A; B is visited, both arrive at
    // A, and -1 is returned with each visited once. A null start returns 1 without a visit.
    const void* slow = first;
    const void* fast = first;
    while (slow) {
        if (!visit(slow))
            return 0;
        slow = NextInChain(api, className, place, slow);
        fast = NextInChain(api, className, place, NextInChain(api, className, place, fast));
        // Slow is tested because at the normal end both cursors are null and equal, which is no
        // loop.
        if (slow && slow == fast)
            return -1;
    }
    return 1;
}

// Filters for the box query: the untyped last argument carries the model to leave out, or in
// AcceptOnly the single model to test.
int AcceptAllBut(veBspModel* model, veActor*, void* own) { return model != own; }
int AcceptOnly(veBspModel* model, veActor*, void* wanted) { return model == wanted; }

// The contents of the object's box at its place among the world's models,
// its own left out.
int32_t Contents(veWorld* world, const PhysicsObjectState& s, veBspModel* own)
{
    veContentsResult r{};
    veCollision_TestBox(world, &s.position, &s.box.Min, &s.box.Max, veQuery_Models, 0, AcceptAllBut, own, &r);
    return r.contents;
}

// Runs the same box test against a single model, so Control can tell its trigger from the other
// solids that Contents lumps together.
bool TouchesModel(veWorld* world, const PhysicsObjectState& s, veBspModel* model)
{
    veContentsResult r{};
    veCollision_TestBox(world, &s.position, &s.box.Min, &s.box.Max, veQuery_Models, 0, AcceptOnly, model, &r);
    return (r.contents & Contents_Solid) != 0;
}

// Tests the box against the other physics objects one by one and stops at the first overlap. The
// others' positions are those their own controls stored last, so some are from this frame and some
// from the one before.
bool OverlapsAnother(ServerApi* api, const Element* self, const PhysicsObjectState& s)
{
    if (!api->NextElement)
        return false;
    for (Element* o = api->NextElement(api->owner, nullptr, kPhysicsObjectClass); o;
         o = api->NextElement(api->owner, o, kPhysicsObjectClass)) {
        // The control pointer proves that the settings block holds a PhysicsObjectState; only then
        // may the offsets below be read.
        if (o == self || o->control != PhysicsObject_Control)
            continue;
        // Only the fields the test reads: every object meets every other
        // one each frame.
        vePhysBody* body;
        veVec3 position;
        veExtBox box;
        std::memcpy(&body, o->settings + offsetof(PhysicsObjectState, body), sizeof body);
        std::memcpy(&position, o->settings + offsetof(PhysicsObjectState, position), sizeof position);
        std::memcpy(&box, o->settings + offsetof(PhysicsObjectState, box), sizeof box);
        // The boxes are six floats each (minimum, then maximum), the
        // positions three.
        if (body && Physics_BoxOverlap(&s.position.x, &s.box.Min.x, &position.x, &box.Min.x))
            return true;
    }
    return false;
}

// Decides what a contact may do: only a Pusher can use the pull and lift keys, only a FastHit can
// make a hanging object fall, and a Bot is ignored unless the object lets bots push. Other still
// pushes.
enum class Toucher { Pusher, FastHit, Bot, Other };

// Asks for both a client slot and a player actor, so an element with only one of the two is no
// player.
bool IsPlayerElement(const Element* e) { return e && e->clientSlot != -1 && Physics_IsPlayerActor(e->actorIndex); }

Toucher Classify(const Element* t)
{
    if (IsPlayerElement(t)) {
        const veVec3& v = t->velocity;
        return v.x > kPhysicsFastHit || v.y > kPhysicsFastHit || v.z > kPhysicsFastHit ? Toucher::FastHit
                                                                                      : Toucher::Pusher;
    }
    if (t->clientSlot == -1 && Rules_IsBotActor(t->actorIndex))
        return Toucher::Bot;
    // A weapon's shot counts as its owner: a bot's shot obeys the rule for bots, a player's shot
    // is a fast hit at any speed. With the owner gone, the shot is Other.
    if (Weapon_OfControl(t->control) && t->owner && t->owner->used) {
        if (Rules_IsBotActor(t->owner->actorIndex))
            return Toucher::Bot;
        if (IsPlayerElement(t->owner))
            return Toucher::FastHit;
    }
    return Toucher::Other;
}

// Momentum: the force as an impulse at the lever arm (body units).
void AddMomentum(vePhysBody* body, const veVec3& force, const veVec3& arm)
{
    // A body keeps two state blocks and the engine swaps between them, so the current one is asked
    // for on each call.
    const int32_t st = vePhysics_GetCurrentState(body);
    vePhysState& state = body->states[st];
    // The force acts at once as an impulse, with no time step: a force of 20 on an inverse mass of
    // 0.1 adds 2 to the speed.
    state.velocity = Add(state.velocity, Scale(force, body->inverseMass));
    // The angular velocity is kept in body axes.
    const veVec3 torque = MulTransposed(state.rotation, Cross(arm, force));
    // The torque was turned into body axes above because inverseInertia is used in those axes. A
    // push straight through the centre has a zero cross product and adds no spin.
    state.angularVelocity = Add(state.angularVelocity, Mul(body->inverseInertia, torque));
}
} // namespace

// The result is a copy; changes to it reach the element only through PhysicsObject_SetState. The
// body behind the pointer is shared, so changes to that take effect at once.
PhysicsObjectState PhysicsObject_GetState(const Element* e) { return Load<PhysicsObjectState>(e); }
void PhysicsObject_SetState(Element* e, const PhysicsObjectState& s) { Store(e, s); }

// Gives null for an entity without an element, for an element with another control and for an
// object whose spawn failed, so callers need a single test.
vePhysBody* PhysicsObject_BodyOf(ServerApi* api, const void* entityData)
{
    Element* e = Mover_ElementOfEntity(api, kPhysicsObjectClass, entityData);
    return e && e->control == PhysicsObject_Control ? PhysicsObject_GetState(e).body : nullptr;
}

// Reads the block as it is, without checking the class: the element passed must be a joint here
// and a system in the next function.
vePhysLink* PhysicsJoint_LinkOf(const Element* e) { return e ? Load<JointState>(e).link : nullptr; }
vePhysAssembly* PhysicalSystem_AssemblyOf(const Element* e) { return e ? Load<SystemState>(e).assembly : nullptr; }

// Builds the body and its collision box from the entity and ties the element to its world model.
// It returns 1 even on failure.
int PhysicsObject_Spawn(ServerApi* api, Element* e, void* entityData, const char* entityName)
{
    if (!e)
        return 1;
    const char* name = entityName ? entityName : "";
    e->control = PhysicsObject_Control;
    e->touch = PhysicsObject_Touch;
    e->age = 0;
    veXform_SetIdentity(&e->transform);
    // The empty state goes in before anything can fail, so that an early return leaves a null
    // body, which Touch, Control and the lookups all test for.
    Store(e, PhysicsObjectState{});
    RuleEntity entity;
    if (!entityData || !entity.Open(api, kPhysicsObjectClass, entityData)) {
        const veVec3 at = e->position;
        Game_Error("[ERROR] Creando objeto de f\xEDsica con zorvane 'PhysicsObject'. Datos de clase nulos de la zorvane "
                   "de f\xEDsica '%s'. (en las coordenadas: x=%f  y=%f  z=%f)\n",
                   name, static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z));
        return 1;
    }
    const veVec3 origin = entity.Point(PhysicsObjectField_Origin);
    veBspModel* model = entity.Model(PhysicsObjectField_Model);
    if (!model) {
        Game_Error("[ERROR] Creando objeto de f\xEDsica con zorvane 'PhysicsObject'. No se ha definido 'model' para la "
                   "zorvane de f\xEDsica '%s'. (en las coordenadas: x=%f  y=%f  z=%f)\n",
                   name, static_cast<double>(origin.x), static_cast<double>(origin.y),
                   static_cast<double>(origin.z));
        return 1;
    }

    PhysicsObjectState s{};
    const int32_t gravity = entity.Int(PhysicsObjectField_Gravity);
    // Kept apart from the body's own gravity flag, which Touch switches off during a hold; Control
    // restores the flag from this value.
    s.gravitySetting = gravity;
    s.pushHold = entity.Float(PhysicsObjectField_PushHold);
    s.pullHold = entity.Float(PhysicsObjectField_PullHold);
    // These two let a player lift the object when its centre is above, or below, the player's
    // position; with both 0 it cannot be lifted.
    s.liftAbove = entity.Int(PhysicsObjectField_LiftAbove);
    s.liftBelow = entity.Int(PhysicsObjectField_LiftBelow);
    s.hintBox = entity.Int(PhysicsObjectField_HintBox);
    s.floats = entity.Int(PhysicsObjectField_Floats);
    s.botsCanPush = entity.Int(PhysicsObjectField_BotsCanPush);
    s.fallsWhenHit = entity.Int(PhysicsObjectField_FallsWhenHit);
    s.triggerModel = entity.Model(PhysicsObjectField_TriggerModel);
    veStr_Copy(s.commandFile, sizeof s.commandFile, entity.Text(PhysicsObjectField_CommandFile));

    // The model's bounds and centre where the level put it.
    veVec3 pivot{0, 0, 0};
    veExtBox bounds{};
    veWorld_GetModelOrigin(model, &pivot);
    veWorld_GetModelBox(model, &bounds);
    // Example on one axis: a pivot at 100 with bounds from -20 to 40 gives lo 80, hi 140 and
    // centre 110. The centre need not be the pivot.
    const veVec3 lo = Add(pivot, bounds.Min);
    const veVec3 hi = Add(pivot, bounds.Max);
    const veVec3 centre = Scale(Add(lo, hi), 0.5f);
    // Here previousPosition is the fixed rest place, not last frame's: Control adds the body's
    // displacement to it every frame, so updating it would count the movement twice.
    e->previousPosition = centre;
    s.position = centre;
    e->flags = kObjectFlags;
    e->actorIndex = api->GetModelIndex ? api->GetModelIndex(api->owner, model) : -1;

    const veFloat linear = Cfg_Clamp(entity.Float(PhysicsObjectField_LinearDamping), 0, 1);
    const veFloat angular = Cfg_Clamp(entity.Float(PhysicsObjectField_AngularDamping), 0, 1);
    const veFloat boxScale = entity.Float(PhysicsObjectField_BoxScale);
    // A scale of 0 counts as not set and becomes 1; otherwise the box would shrink to a point.
    const veFloat k = boxScale == 0 ? 1 : boxScale;
    const veVec3 maxOffset = entity.Point(PhysicsObjectField_BoxMaxOffset);
    const veVec3 minOffset = entity.Point(PhysicsObjectField_BoxMinOffset);
    const veVec3 margin{kPhysicsBoxMargin, kPhysicsBoxMargin, kPhysicsBoxMargin};
    // The box is relative to the centre. The margin is taken off each face first, the rest is
    // scaled, and the offset is added unscaled: a half size of 30, a margin of 1, a scale of 2 and
    // an offset of 5 would give 63.
    s.box.Max = Add(maxOffset, Scale(Sub(Sub(hi, centre), margin), k));
    s.box.Min = Add(minOffset, Scale(Add(Sub(lo, centre), margin), k));

    const float at[3] = {origin.x, origin.y, origin.z};
    const float boxMin[3] = {s.box.Min.x, s.box.Min.y, s.box.Min.z};
    const float boxMax[3] = {s.box.Max.x, s.box.Max.y, s.box.Max.z};
    s.body = vePhysics_NewBody(at, entity.Float(PhysicsObjectField_Mass), gravity,
                               entity.Int(PhysicsObjectField_ExternalForces), linear, angular, boxMin, boxMax);
    // Returning here skips the Store below, so the element keeps the empty state with its null
    // body.
    if (!s.body) {
        Game_Error("{ERROR] Creando objeto de f\xEDsica con zorvane 'PhysicsObject'. Fall\xF3 en la zorvane de f\xEDsica "
                   "'%s'\n",
                   name);
        return 1;
    }
    Store(e, s);
    // With the engine's hook the link is left to it; without the hook the model is set on the
    // element directly. Control needs worldModel to leave the object out of its own collision
    // test.
    if (api->LinkModel)
        api->LinkModel(api->owner, e, model);
    else
        e->worldModel = model;
    return 1;
}

// Disposal takes the pointer's address, so the state is stored back to keep the element from
// holding on to the old pointer value.
void PhysicsObject_Free(ServerApi*, Element* e, void*)
{
    if (!e)
        return;
    PhysicsObjectState s = PhysicsObject_GetState(e);
    vePhysics_DisposeBody(&s.body);
    Store(e, s);
}

// Turns the contact being handled into momentum, or into a pull, a lift or a fall. The contact's
// point and normal come from Touch_CurrentHit and not from the arguments, so a call outside a
// touch does nothing.
int PhysicsObject_Touch(ServerApi* api, Element* self, Element* other, veFloat)
{
    const TouchHit* hit = Touch_CurrentHit();
    if (!OnServer(api) || !self || !other || !hit || self->control != PhysicsObject_Control)
        return 1;
    PhysicsObjectState s = PhysicsObject_GetState(self);
    if (!s.body)
        return 1;
    const Toucher kind = Classify(other);
    if (kind == Toucher::Bot && !s.botsCanPush)
        return 1;

    veVec3 centre;
    vePhysics_GetWorldPosition(s.body, vePhysics_GetCurrentState(s.body), 0, &centre);
    // The body's centre is in body units and the contact in world units, so the contact is scaled
    // before the two are subtracted.
    const veVec3 arm = Sub(Scale(hit->point, kPhysScale), centre);
    // Only the speed along the contact normal pushes. With normal (1, 0, 0) and velocity (-50, 0,
    // 30) the force is the factor times (-50, 0, 0); sliding along the side adds nothing.
    veVec3 force = Scale(hit->normal, kPhysicsPushFactor * Dot(other->velocity, hit->normal));

    // The keys are this machine's: only its own player pulls and lifts
    // with them, never a remote player who happens to push meanwhile.
    const bool ownKeys = kind == Toucher::Pusher && other->itemAmount[ItemEntry_HostPlayer] != 0;
    bool pulling = false;
    if (ownKeys && PhysicsObject_KeyHeld(kPhysicsPullKey)) {
        // Reverses the push at half strength and drops the vertical part: (-50, 10, 20) becomes
        // (25, 0, -10).
        force = veVec3{-force.x / 2, 0, -force.z / 2};
        pulling = true;
    } else if (ownKeys && PhysicsObject_KeyHeld(kPhysicsLiftKey)) {
        const veFloat below = other->previousPosition.y;
        const veFloat now = ServerApi_GetTime(api);
        // The lift replaces the push. At exactly equal heights neither condition holds, so the
        // lift is refused whatever the two settings are.
        if ((s.liftAbove && s.position.y > below) || (s.liftBelow && s.position.y < below)) {
            force = veVec3{0, kPhysicsLiftForce, 0};
        } else if (!(now < s.nextRefusalTime)) {
            // A held key touches the object again and again, so the message waits for the interval
            // to pass. The push worked out above still applies after a refusal.
            s.nextRefusalTime = now + kPhysicsRefusalInterval;
            ServerApi_SendText(api, other->clientSlot, 0, "%s",
                               Game_Text("No puedes levantarlo", "You can't lift it"));
        }
    }

    // Gravity is switched off so that the object can be moved, and gravityHold gets a marker, not
    // a time, because the deadline runs on the clock that Control keeps. While gravity is off
    // already, further touches do not renew the hold.
    if (vePhysics_GetGravity(s.body)) {
        vePhysics_SetGravity(s.body, 0);
        s.gravityHold = pulling ? kPhysicsHoldPull : kPhysicsHoldPush;
    }
    // Works once: the object hangs until its first fast hit, then gets gravity for good, since the
    // setting itself changes and Control restores from it. This hit adds no momentum.
    if (kind == Toucher::FastHit && s.gravitySetting == 0 && s.fallsWhenHit) {
        s.gravitySetting = 1;
        s.fallsWhenHit = 0;
        vePhysics_SetGravity(s.body, 1);
        PhysicsObject_SetState(self, s);
        return 1;
    }
    AddMomentum(s.body, force, arm);
    // The body has changed through its pointer, but the hold and the refusal time are only in the
    // local copy until this store.
    PhysicsObject_SetState(self, s);
    return 1;
}

// Works in a fixed order: find the body's new place, test it against world and objects, keep or
// undo the move, run the gravity hold, then move the visible model. It runs for each object
// whether or not a system steps its body.
int PhysicsObject_Control(ServerApi* api, Element* e, Element*, veFloat dt)
{
    if (!e)
        return 1;
    if (!e->entityData) {
        Game_Error("[ERROR 1A] En control de zorvane 'PhysicsObject'. Datos de zorvane perdidos.\n");
        return 1;
    }
    PhysicsObjectState s = PhysicsObject_GetState(e);
    if (!s.body) {
        Game_Error("[ERROR 1B] En control de zorvane 'PhysicsObject'. Datos de zorvane perdidos.\n");
        return 1;
    }
    // Each object keeps its own clock: one shared by all of them would run
    // as many times faster as there are objects, and cut their holds short.
    e->age += dt;
    const veFloat clock = e->age;
    const veFloat now = ServerApi_GetTime(api);
    const int32_t st = vePhysics_GetCurrentState(s.body);
    veXform t;
    // The transform read from the body is the displacement since the level start, which is why it
    // is added to the rest place.
    vePhysics_ReadBodyTransform(s.body, st, &t);
    s.position = Add(e->previousPosition, veVec3{t.TX, t.TY, t.TZ});

    veWorld* world = ServerApi_GetWorld(api);
    if (s.hintBox)
        HintBox_Draw(&s.box.Min, &s.box.Max, world, &s.position, HintBox_Blue);

    bool solid = false;
    if (world) {
        const int32_t contents = Contents(world, s, e->worldModel);
        solid = (contents & Contents_Solid) != 0;
        // The trigger is looked at only when something solid was met, which saves a second query
        // in most frames. After a run the interval must pass, so an object resting on the trigger
        // does not run the file each frame. An object's own model cannot be its trigger.
        if (solid && s.triggerModel && s.triggerModel != e->worldModel && now >= s.nextTriggerTime &&
            TouchesModel(world, s, s.triggerModel)) {
            Rules_RunFile(api, s.commandFile, PlayerCtl.hostPlayer);
            s.nextTriggerTime = now + kPhysicsTriggerInterval;
        }
        // Water and lava act alike. The velocity is divided by the drag, and a floating object
        // that is sinking gets a fixed upward speed; one already rising keeps its own.
        if (contents & kLiquids) {
            veVec3 v;
            vePhysics_GetLinearVelocity(s.body, st, &v);
            v = Scale(v, 1 / kPhysicsLiquidDrag);
            if (s.floats && v.y < 0)
                v.y = kPhysicsFloatRise;
            vePhysics_SetLinearVelocity(s.body, st, &v);
        }
    }

    // The element's transform changes only when the engine accepts a move, so it still holds the
    // last accepted place; the body needs it in its own units.
    const veXform last = ToBodyUnits(e->transform);
    if (solid || OverlapsAnother(api, e, s)) {
        veVec3 v;
        vePhysics_GetLinearVelocity(s.body, st, &v);
        // Bounces back weakened, to a quarter sideways and half vertically: (40, -20, 0) becomes
        // (-10, 10, 0).
        v = veVec3{-v.x / 4, -v.y / 2, -v.z / 4};
        vePhysics_SetLinearVelocity(s.body, st, &v);
        // Puts the current state back to the last accepted place, so the object does not stay
        // inside what it hit.
        vePhysics_SetState(s.body, st, &last);
        s.colliding = 1;
    } else {
        // The block the next sub-step writes: the current one goes on moving.
        vePhysics_SetState(s.body, 1 - st, &last);
        s.colliding = 0;
    }

    // Turns the marker left by Touch into a deadline on this object's clock: at clock 12 with a
    // pushHold of 3 it becomes 15, and gravity returns in the first frame past 15. A value of 0
    // means no hold. The markers are tested first so that they are not taken for times.
    if (s.gravityHold == kPhysicsHoldPush) {
        s.gravityHold = clock + s.pushHold;
    } else if (s.gravityHold == kPhysicsHoldPull) {
        s.gravityHold = clock + s.pullHold;
    } else if (s.gravityHold != 0 && clock > s.gravityHold) {
        s.gravityHold = 0;
        // Restores the object's setting and not simply 1, so that an object set to have no gravity
        // stays without it.
        vePhysics_SetGravity(s.body, s.gravitySetting);
    }

    // Read again because a collision may have put the body back since the first reading.
    vePhysics_ReadBodyTransform(s.body, vePhysics_GetCurrentState(s.body), &t);
    // If the engine refuses the move, the old transform stays and serves as the place to return to
    // in the next frame.
    if (api->MoveModel && api->MoveModel(api->owner, e, &t))
        e->transform = t;
    PhysicsObject_SetState(e, s);
    return 1;
}

// Creates the link between two objects. The joint gets no control of its own: it acts only once a
// system has attached it to its assembly.
int PhysicsJoint_Spawn(ServerApi* api, Element* e, void* entityData, const char* entityName)
{
    if (!e)
        return 1;
    const char* name = entityName ? entityName : "";
    e->flags = ElementFlag_NotReplicated;
    Store(e, JointState{});
    RuleEntity entity;
    if (!entityData || !entity.Open(api, kPhysicsJointClass, entityData)) {
        Game_Error("[ERROR] Creando uni\xF3n de objetos de f\xEDsica con zorvane 'PhysicsJoint'. Datos perdidos de la "
                   "zorvane '%s' \n",
                   name);
        return 1;
    }
    const veVec3 origin = entity.Point(PhysicsJointField_Origin);
    const float anchor[3] = {origin.x, origin.y, origin.z};
    // Kept between the least rigidity and 1, so an entity without a usable value still makes a
    // working range.
    const veFloat rigidity = Cfg_Clamp(entity.Float(PhysicsJointField_Rigidity), kJointMinRigidity, 1);
    // A reference to an object without a body arrives as null; the result of vePhysics_NewLink
    // decides whether the joint exists.
    vePhysBody* first = PhysicsObject_BodyOf(api, entity.Ref(PhysicsJointField_First, veField_Class));
    vePhysBody* second = PhysicsObject_BodyOf(api, entity.Ref(PhysicsJointField_Second, veField_Class));
    JointState j{vePhysics_NewLink(entity.Int(PhysicsJointField_Type), anchor, rigidity, first, second)};
    if (!j.link) {
        Game_Error("[ERROR] Creando uni\xF3n de objetos de f\xEDsica con zorvane 'PhysicsJoint'. No se ha podido crear "
                   "'%s'\n",
                   name);
        return 1;
    }
    Store(e, j);
    return 1;
}

// Follows the pattern of PhysicsObject_Free: dispose through the address, then store what is left.
void PhysicsJoint_Free(ServerApi*, Element* e, void*)
{
    if (!e)
        return;
    JointState j = Load<JointState>(e);
    vePhysics_DisposeLink(&j.link);
    Store(e, j);
}

// Gathers the bodies and links of two entity chains into one assembly. A failure on the way leaves
// the assembly with what was attached so far, and its control goes on stepping it.
int PhysicalSystem_Spawn(ServerApi* api, Element* e, void* entityData, const char* entityName)
{
    const char* name = entityName ? entityName : "";
    if (!e) {
        Game_Error("[ERROR 1A] Creando sistema de f\xEDsica con zorvane 'PhysicalSystem'. Datos perdidos de la zorvane "
                   "'%s' \n",
                   name);
        return 1;
    }
    e->control = PhysicalSystem_Control;
    e->touch = nullptr;
    e->blocked = nullptr;
    e->flags = ElementFlag_NotReplicated;
    e->actorIndex = -1;
    veXform_SetIdentity(&e->transform);
    // Cleared before the entity is opened, so a system that fails early has a null assembly for
    // Control and Free to find.
    Store(e, SystemState{});
    RuleEntity entity;
    if (!entityData || !entity.Open(api, kPhysicalSystemClass, entityData)) {
        Game_Error("[ERROR 1B] Creando sistema de f\xEDsica con zorvane 'PhysicalSystem'. Datos perdidos de la zorvane "
                   "'%s' \n",
                   name);
        return 1;
    }
    SystemState sys{vePhysics_NewAssembly()};
    if (!sys.assembly) {
        Game_Error("[ERROR] Creando sistema de f\xEDsica con zorvane 'PhysicalSystem'. No se ha podido crear '%s' \n",
                   name);
        return 1;
    }
    // Kept at once, so that the level's release disposes of it whatever
    // fails below.
    Store(e, sys);

    // Shared by both chain walks, and filled again for each entity whose name may be printed.
    char member[kPhysicsNameSize];
    const int objects = WalkChain(api, kPhysicsObjectClass, PhysicsObjectField_Next,
                                  entity.Ref(PhysicalSystemField_Objects, veField_Class), [&](const void* object) {
                                      // An object whose spawn failed gives a null body here; a
                                      // zero result reports the entity and ends the walk.
                                      if (vePhysics_AttachBody(sys.assembly, PhysicsObject_BodyOf(api, object)))
                                          return 1;
                                      EntityName(api, kPhysicsObjectClass, object, member, sizeof member);
                                      // The text is split after \xF1 because a hex escape takes in
                                      // all hex digits that follow it, and the next letters, a and
                                      // d, are such digits.
                                      Game_Error("[ERROR] Creando sistema de f\xEDsica con zorvane 'PhysicalSystem'. No "
                                                 "se ha podido a\xF1" "adir la zorvane '%s' \n",
                                                 member[0] ? member : name);
                                      return 0;
                                  });
    // A refused object or a loop stops the system before its joints, which could refer to bodies
    // that were not attached. An empty object chain gives 1 and goes on.
    if (objects <= 0) {
        if (objects < 0)
            Game_Error("[ERROR] Creando sistema de f\xEDsica con zorvane 'PhysicalSystem'. Se ha detectado enlace "
                       "circular en el par\xE1metro 'Next' de la zorvane '%s' \n",
                       name);
        return 1;
    }
    // A joint chain that loops would attach its joints for ever.
    const int joints = WalkChain(
        api, kPhysicsJointClass, PhysicsJointField_Next, entity.Ref(PhysicalSystemField_Joints, veField_Class),
        [&](const void* joint) {
            vePhysLink* link = PhysicsJoint_LinkOf(Mover_ElementOfEntity(api, kPhysicsJointClass, joint));
            // The name is fetched before the tests, since both failures below print it.
            EntityName(api, kPhysicsJointClass, joint, member, sizeof member);
            if (!link) {
                Game_Error("[ERROR] Creando sistema de f\xEDsica con zorvane 'PhysicalSystem'. Par\xE1metro 'jointData' "
                           "nulo (NULL) en la zorvane '%s' \n",
                           member[0] ? member : name);
                return 0;
            }
            if (!vePhysics_AttachLink(sys.assembly, link)) {
                Game_Error("[ERROR] Creando sistema de f\xEDsica con zorvane 'PhysicalSystem'. No se ha podido a\xF1"
                           "adir uni\xF3n con la zorvane '%s' \n",
                           member[0] ? member : name);
                return 0;
            }
            return 1;
        });
    // Only a loop is reported here; a refused joint has printed its own message inside the walk.
    if (joints < 0)
        Game_Error("[ERROR] Creando sistema de f\xEDsica con zorvane 'PhysicalSystem'. Se ha detectado enlace circular "
                   "en el par\xE1metro 'Next' de la zorvane '%s' \n",
                   name);
    return 1;
}

void PhysicalSystem_Free(ServerApi*, Element* e, void*)
{
    if (!e)
        return;
    SystemState sys = Load<SystemState>(e);
    if (sys.assembly)
        vePhysics_DisposeAssembly(&sys.assembly);
    Store(e, sys);
}

// Advances the whole assembly by one frame's dt; the objects' controls pick up the result from
// their bodies. A missing assembly, a null element and a failed step all end in the same message,
// and the result is 1 regardless.
int PhysicalSystem_Control(ServerApi*, Element* e, Element*, veFloat dt)
{
    vePhysAssembly* assembly = PhysicalSystem_AssemblyOf(e);
    if (!assembly || !vePhysics_StepAssembly(assembly, dt)) {
        Game_Error("[ERROR] Creando control del sistema de f\xEDsica con zorvane 'PhysicalSystem'. Datos perdidos. \n");
        return 1;
    }
    return 1;
}

void PhysicsObject_AddRules(GameRules* rules)
{
    if (!rules)
        return;
    // Each spawn is entered with its free function, since bodies, links and assemblies are created
    // outside the element and would outlive it otherwise. Touch and Control are set on the
    // elements by the spawns.
    rules->spawn[RuleClass_PhysicsObject] = PhysicsObject_Spawn;
    rules->free[RuleClass_PhysicsObject] = PhysicsObject_Free;
    rules->spawn[RuleClass_PhysicsJoint] = PhysicsJoint_Spawn;
    rules->free[RuleClass_PhysicsJoint] = PhysicsJoint_Free;
    rules->spawn[RuleClass_PhysicalSystem] = PhysicalSystem_Spawn;
    rules->free[RuleClass_PhysicalSystem] = PhysicalSystem_Free;
}
