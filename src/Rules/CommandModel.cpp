/*
 * Lets level entities run command files when a player touches them or, for a model, shoots them.
 * The spawn functions fill the element from the entity's fields, install the touch and control
 * functions and store fresh mover settings. A touch reopens the entity data, puts the player
 * through Mover_PassGates and hands the file to Rules_RunFile. What lasts between touches is the
 * element's MoverSettings, which is read as a copy and has to be written back with
 * Mover_SetSettings. The control functions compare its nextTime with the clock to see whether the
 * hold-off is over.
 */
#include "Rules/CommandModel.h"

#include <cstdio>

#include "Actor/Path.h"
#include "Game/Door.h"
#include "Game/GameGlobals.h"
#include "Game/HintBox.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Rules/Damage.h"
#include "Rules/RuleEntity.h"

namespace {
constexpr int kIconCount = 4;
constexpr uint16_t kCommandModelFlags = ElementFlag_New | ElementFlag_TouchOnContact;
constexpr uint16_t kCommandFlags = ElementFlag_TouchOnContact | ElementFlag_Actor;
// Radar marks in the status bits, as item objects and bots carry them: 0x100
// shows the volume's icon on the radar, 0x200 keeps it there beyond the range.
// They stay out of the flags word, where 0x100 would stop the volume from
// reaching the clients at all.
constexpr uint16_t kCommandRadarBit = 0x100;
constexpr uint16_t kCommandRadarFarBit = 0x200;
constexpr uint8_t kNoMotion = 255;

// A null api counts as not being the server, so the touch functions can use api freely after this
// test.
bool OnServer(const ServerApi* api) { return api && api->side == ApiSide_Server; }

// A NaN fails the comparison and comes out as low.
veFloat AtLeast(veFloat value, veFloat low) { return value >= low ? value : low; }
} // namespace

// The lookups run model, motion, path, because each needs the one before. The first that is
// missing is reported with the entity's name and ends the spawn; the touch and control functions
// are installed by then.
int CommandModel_Spawn(ServerApi* api, Element* e, void* entityData, const char* entityName)
{
    if (!e)
        return 1;
    const char* name = entityName ? entityName : "";
    e->control = CommandModel_Control;
    e->touch = CommandModel_Touch;
    e->blocked = nullptr;
    e->controlIndex = kCommandModelControlIndex;
    e->flags = kCommandModelFlags;

    RuleEntity entity;
    entity.Open(api, kCommandModelClass, entityData);
    veBspModel* model = entity.Model(CommandModelField_Model);
    if (!model) {
        Game_Error("[ERROR] Creando 'model' con zorvane 'CommandModel'. No hay un 'model' asociado a la zorvane '%s'\n",
                   name);
        return 1;
    }
    const veMotion* motion = Mover_ModelMotion(api, model);
    if (!motion) {
        Game_Error("[ERROR] Creando 'model' con zorvane 'CommandModel'. No hay una animaci\xF3n en el 'model' asociado "
                   "a la zorvane '%s'\n",
                   name);
        return 1;
    }
    vePath* path = Mover_MotionPath(motion);
    if (!path) {
        Game_Error("[ERROR] Creando 'model' con zorvane 'CommandModel'. No hay ruta para la animaci\xF3n del 'model' "
                   "asociado a la zorvane '%s'\n",
                   name);
        return 1;
    }
    vePath_Sample(path, 0.0f, &e->transform);
    Element_RefreshPosition(e);
    e->movementState = MoveState_Mover;
    e->actorIndex = api->GetModelIndex ? api->GetModelIndex(api->owner, model) : -1;
    // The touch and control functions read these settings back, so they have to be stored before
    // the first contact.
    Mover_SetSettings(e, MoverSettings{});
    // Without a LinkModel import the model is attached to the element directly.
    if (api->LinkModel)
        api->LinkModel(api->owner, e, model);
    else
        e->worldModel = model;
    return 1;
}

int CommandModel_Touch(ServerApi* api, Element* self, Element* other, veFloat)
{
    if (!OnServer(api) || !self || !other)
        return 1;
    // A nonzero weapon marks other as a projectile; zero means other itself is doing the touching.
    const int weapon = Mover_TakeShot(other);
    const bool shot = weapon != 0;
    // A shot counts when a player fired it, as that player's.
    Element* player = shot ? other->owner : other;
    // An ownerless projectile, an unused element or one without a client slot stops here, before
    // Mover_PlayerIndex picks a place in the per-player times.
    if (!player || !player->used || player->clientSlot == -1)
        return 1;

    RuleEntity entity;
    if (!self->entityData || !entity.Open(api, kCommandModelClass, self->entityData)) {
        Game_Error("[ERROR] Datos perdidos de una zorvane 'CommandModel'\n");
        return 1;
    }
    const veFloat now = ServerApi_GetTime(api);
    MoverSettings s = Mover_GetSettings(self);
    const TriggerGates gates{entity.Int(CommandModelField_NeedsUseKey), entity.Int(CommandModelField_ActionKeyOrder),
                             entity.Int(CommandModelField_DebounceMode)};
    const int through = Mover_PassGates(api, &s, gates, player, !shot, now);
    if (through) {
        // The element's own time holds back CommandModel_Control, while the entry in the array
        // holds back just this player.
        s.nextTime = now + kMoverHoldOff;
        s.nextAllowedTime[Mover_PlayerIndex(player)] = now + kMoverHoldOff;
    }
    // Stored on refusal too, so that whatever the gates noted in the copy is kept for the next
    // touch.
    Mover_SetSettings(self, s);
    if (!through)
        return 1;

    if (shot) {
        char value[16];
        std::snprintf(value, sizeof value, "%d", weapon);
        // Set before the file runs, so the file can read which weapon hit; weapon 3 becomes the
        // text "3".
        Rules_SetVariable("PROYECTIL_IMPACTA_MODEL", value);
        Rules_RunFile(api, entity.Text(CommandModelField_ShotFile), player);
    } else {
        Rules_RunFile(api, entity.Text(CommandModelField_TouchFile), player);
    }
    return 1;
}

int CommandModel_Control(ServerApi* api, Element* e, Element*, veFloat)
{
    if (!e)
        return 1;
    // Strictly later than nextTime: at the very moment the hold-off ends the state is still left
    // alone.
    if (ServerApi_GetTime(api) > Mover_GetSettings(e).nextTime)
        e->movementState = MoveState_Mover;
    return 1;
}

// Error 01 means no entity data at all, error 02 data that does not open as this class. Both
// return before flags, bounds and settings are written.
int Command_Spawn(ServerApi* api, Element* e, void* entityData, const char* entityName)
{
    if (!e)
        return 1;
    const char* name = entityName ? entityName : "";
    e->control = Command_Control;
    e->touch = Command_Touch;
    e->blocked = nullptr;
    if (!entityData) {
        Game_Error("[ERROR 01] Datos perdidos de la zorvane %s \n", name);
        return 1;
    }
    RuleEntity entity;
    if (!entity.Open(api, kCommandClass, entityData)) {
        Game_Error("[ERROR 02] Datos corruptos de la zorvane %s \n", name);
        return 1;
    }
    e->flags = kCommandFlags;
    const int32_t icon = entity.Int(CommandField_Icon);
    // Icon 3 gives row 11 + 2 = 13. A number outside 1 to 4 falls back to the first row, 11.
    const int16_t actor = static_cast<int16_t>(kCommandIconActor + (icon >= 1 && icon <= kIconCount ? icon - 1 : 0));
    e->actorIndex = actor;
    // Kept as a second copy, from which Command_Control restores the icon when actorIndex has
    // become -1.
    e->baseActorIndex = static_cast<uint16_t>(actor);
    e->motion = kNoMotion;
    e->scale = entity.Int(CommandField_HintBox) ? 1.0f : kCommandHiddenScale;
    // Half sizes have a floor of 5 on each axis: 2 becomes 5, 40 stays 40. The box is centred on
    // the origin, and the hidden scale above does not shrink it.
    const veVec3 half{AtLeast(entity.Float(CommandField_HalfX), kCommandMinHalfSize),
                      AtLeast(entity.Float(CommandField_HalfY), kCommandMinHalfSize),
                      AtLeast(entity.Float(CommandField_HalfZ), kCommandMinHalfSize)};
    e->bounds = veExtBox{veVec3{-half.x, -half.y, -half.z}, half};
    const veVec3 origin = entity.Point(CommandField_Origin);
    veXform_SetTranslation(&e->transform, origin.x, origin.y, origin.z);
    Element_RefreshPosition(e);
    e->previousPosition = origin;
    const int32_t visibility = entity.Int(CommandField_Visibility);
    // Both marks are cleared first, so the result depends on the field alone: 1 sets 0x100, 2 sets
    // 0x100 and 0x200, other values set neither.
    e->statusBits = static_cast<uint16_t>(e->statusBits & ~(kCommandRadarBit | kCommandRadarFarBit));
    if (visibility == 1 || visibility == 2)
        e->statusBits |= kCommandRadarBit;
    if (visibility == 2)
        e->statusBits |= kCommandRadarFarBit;
    Mover_SetSettings(e, MoverSettings{});
    return 1;
}

int Command_Touch(ServerApi* api, Element* self, Element* other, veFloat)
{
    if (!OnServer(api) || !self || !other || other->clientSlot == -1)
        return 1;
    RuleEntity entity;
    // The Enabled field is read at each touch and not at spawn; a disabled volume leaves before
    // its settings are touched.
    if (!self->entityData || !entity.Open(api, kCommandClass, self->entityData) || !entity.Int(CommandField_Enabled))
        return 1;
    const veFloat now = ServerApi_GetTime(api);
    const int p = Mover_PlayerIndex(other);
    MoverSettings s = Mover_GetSettings(self);
    const TriggerGates gates{entity.Int(CommandField_NeedsUseKey), entity.Int(CommandField_ActionKeyOrder),
                             entity.Int(CommandField_DebounceMode)};
    // The contact debounce alone would let a player who steps out and back
    // in run the file again within the re-arm delay.
    const int through = Mover_PassGates(api, &s, gates, other, true, now) && now >= s.nextAllowedTime[p];
    // Written back even when the touch is refused, or the contact the gates recorded in the copy
    // would be lost.
    Mover_SetSettings(self, s);
    if (!through)
        return 1;

    Rules_RunFile(api, entity.Text(CommandField_File), other);
    const veFloat delay = entity.Float(CommandField_RearmDelay);
    // The file may have changed this element's settings while it ran, so the new times go into a
    // fresh copy instead of overwriting them with the old one.
    s = Mover_GetSettings(self);
    // Counted from the moment of the touch: at time 12 with a delay of 5, this player is refused
    // until 17 and the icon stands still until just after it.
    s.nextTime = now + delay;
    s.nextAllowedTime[p] = now + delay;
    Mover_SetSettings(self, s);
    // Freed last, because the lines above still write to the element; nothing may use self
    // afterwards.
    if (!entity.Int(CommandField_Reusable))
        ServerApi_FreeElement(api, self);
    return 1;
}

int Command_Control(ServerApi* api, Element* e, Element*, veFloat dt)
{
    if (!e)
        return 1;
    // During the wait the icon neither turns nor gets its hint box drawn.
    if (!(ServerApi_GetTime(api) > Mover_GetSettings(e).nextTime))
        return 1;
    if (e->actorIndex == -1)
        e->actorIndex = static_cast<int16_t>(e->baseActorIndex);
    // The position is saved and put back around the rotation, so the icon turns in place instead
    // of being carried around the world's axis. At 2 radians per second a step of 0.05 s turns it
    // by 0.1.
    const veVec3 at{e->transform.TX, e->transform.TY, e->transform.TZ};
    veXform_RotateY(&e->transform, kCommandIconSpin * dt);
    e->transform.TX = at.x;
    e->transform.TY = at.y;
    e->transform.TZ = at.z;
    RuleEntity entity;
    if (e->entityData && entity.Open(api, kCommandClass, e->entityData) && entity.Int(CommandField_HintBox))
        HintBox_Draw(&e->bounds.Min, &e->bounds.Max, ServerApi_GetWorld(api), &e->position, HintBox_Blue);
    return 1;
}

// The controls are entered by process number and the spawn functions by class. They are the same
// control functions that the spawns install as pointers, so a change to one affects both routes.
void CommandModel_AddRules(GameRules* rules)
{
    if (!rules)
        return;
    rules->controls[kCommandModelProcess] = CommandModel_Control;
    rules->controls[kCommandProcess] = Command_Control;
    rules->spawn[RuleClass_CommandModel] = CommandModel_Spawn;
    rules->spawn[RuleClass_Command] = Command_Spawn;
}
