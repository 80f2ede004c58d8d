/*
 * Runs the commands that switch lights, coronas, bolts and blocks, place a block's model, and
 * start or stop doors and platforms. A switch row first forwards its raw argument text to all
 * clients, then reads the number and hands it to the effect systems with the world of this side.
 * Block placement parses its words into a small record, which a callback applies to the models
 * chosen by the key. The platform command forwards nothing: it goes from name to class, to level
 * entity, to element, and changes that element's state.
 */
#include "Commands/CmdSetPieces.h"

#include <cstring>

#include "Actor/Path.h"
#include "Base/Text.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdRecipients.h"
#include "Commands/CmdVars.h"
#include "Fx/ModelCtl.h"
#include "Fx/SetPieces.h"
#include "Game/Door.h"
#include "Game/GameGlobals.h"
#include "Game/Movement.h"
#include "Game/ServerApi.h"
#include "World/Entities.h"
#include "World/World.h"

namespace {
// The upper limit in SwitchNumbered, shared by lights and coronas.
constexpr int32_t kLastLight = 255;
// The two length ranges do not overlap, so length alone decides which class prefix is compared: 10
// characters can only be a door, 11 only a platform.
constexpr size_t kDoorNameMin = 5;
constexpr size_t kDoorNameMax = 10;
constexpr size_t kPlatformNameMin = 11;
constexpr const char* kModelControllerClass = "ModelController";

// Keeps the low 16 bits, so a value out of range wraps: 40000 becomes -25536.
int16_t Cut16(int32_t value) { return static_cast<int16_t>(value); }

void ForwardToAll(const CmdContext& c)
{
    Cmd_ForwardToClients(c.api, c.word, c.player, CmdForward_All, c.args);
}

// A coordinate of bloque_posicion: "NO" as the whole token (any case)
// leaves it out.
bool Coordinate(const char* token, int16_t* value)
{
    if (veStr_ICompare(token, "NO") == 0)
        return false;
    *value = Cut16(Cmd_ReadInt(token));
    return true;
}

// The parsed command on its way through the void pointer of FxSet_StopBlocks to MoveBlock. A value
// counts only where given is true for the same axis.
struct BlockMove {
    bool absolute;
    bool given[3];
    int16_t value[3];
};

void MoveBlock(veBspModel* model, void* context)
{
    const BlockMove& m = *static_cast<const BlockMove*>(context);
    veXform x;
    if (!veWorld_CopyModelTransform(&x, model))
        return;
    // Absolute placement drops the old rotation and puts the model's origin on the coordinate. The
    // translation is therefore the coordinate less the pivot: X 250 with a pivot at 100 gives TX
    // 150.
    if (m.absolute) {
        veVec3 pivot{0, 0, 0};
        veWorld_GetModelOrigin(model, &pivot);
        // Saved before the reset to identity wipes it; an axis left out gets its old translation
        // back.
        const veVec3 t{x.TX, x.TY, x.TZ};
        veXform_SetIdentity(&x);
        x.TX = m.given[0] ? m.value[0] - pivot.x : t.x;
        x.TY = m.given[1] ? m.value[1] - pivot.y : t.y;
        x.TZ = m.given[2] ? m.value[2] - pivot.z : t.z;
    } else {
        // Relative placement starts from the present transform and keeps its rotation; an axis
        // left out moves by 0.
        veXform_Translate(&x, m.given[0] ? m.value[0] : 0, m.given[1] ? m.value[1] : 0, m.given[2] ? m.value[2] : 0);
    }
    veWorld_PlaceModel(model, &x);
}

// The class a PLATAFORMA_ANIM name selects: a Door by a name of 5 to 10
// characters, a MovingPlat by a longer one; null for any other name.
const char* PlatformClass(const char* name)
{
    const size_t n = std::strlen(name);
    // This prefix test respects case, while NamedEntity does not, so the class part of the name
    // must be spelled exactly.
    if (n >= kDoorNameMin && n <= kDoorNameMax)
        return std::strncmp(name, kDoorClass, std::strlen(kDoorClass)) == 0 ? kDoorClass : nullptr;
    if (n >= kPlatformNameMin)
        return std::strncmp(name, kMovingPlatClass, std::strlen(kMovingPlatClass)) == 0 ? kMovingPlatClass : nullptr;
    return nullptr;
}

// The first entity of the class with that entity name (any case).
veLevelEntity* NamedEntity(veWorld* world, const char* cls, const char* name)
{
    // A null world or a class without entities leaves the set null, and the loop ends before its
    // first step.
    veEntityGroup* set = world ? veWorld_FindEntitySet(world, cls) : nullptr;
    for (veLevelEntity* e = set ? veEntity_NextInSet(set, nullptr) : nullptr; e; e = veEntity_NextInSet(set, e)) {
        char own[kPlatformNameSize];
        veEntity_CopyName(e, sizeof own, own);
        if (veStr_ICompare(own, name) == 0)
            return e;
    }
    return nullptr;
}

// Flag and movement state change together. The motion time is left alone, so the plain states 1
// and 0 keep the place on the path; the "_inicio" states reset it themselves.
void SetMoving(Element* e, bool moving)
{
    if (moving) {
        e->flags |= ElementFlag_ModelLinkOpen;
        e->movementState = MoveState_MoverReturn;
    } else {
        e->flags &= static_cast<uint16_t>(~ElementFlag_ModelLinkOpen);
        e->movementState = MoveState_Mover;
    }
}

// The light and corona rows: numbers outside first-255 are ignored, after
// the line has gone to the clients.
void SwitchNumbered(const CmdContext& c, int32_t first, void (*turn)(int32_t, veWorld*, int32_t), int32_t on)
{
    ForwardToAll(c);
    const int32_t n = Cmd_ReadInt(c.args);
    if (n >= first && n <= kLastLight)
        turn(n, c.world, on);
}
} // namespace

// The argument order fits the function pointer of SwitchNumbered, which also checks the range; a
// direct caller gets no check here.
void Cmd_LightSwitch(int32_t number, veWorld* world, int32_t on)
{
    FxSet_LightSwitch(world, number, on);
}

void Cmd_CoronaSwitch(int32_t number, veWorld* world, int32_t on)
{
    FxSet_CoronaSwitch(world, number, on);
}

void Cmd_BoltSound(veWorld* world, int32_t number, int32_t on)
{
    // Bolts have a lower limit only; there is no upper one as for lights and coronas.
    if (number > 0)
        FxSet_BoltSound(world, number, on);
}

void Cmd_BlockSwitch(int32_t key, veWorld* world, int32_t on)
{
    FxSet_BlockSwitch(world, key, on);
}

void Cmd_SetModelsActive(const char* value)
{
    // A null value counts as off. Movers and model controllers keep separate settings, so both
    // must be set here or they would disagree.
    Movers.modelsActive = value && veStr_ICompare(value, "si") == 0 ? 1 : 0;
    ModelCtl_SetModelsActive(value);
}

void Cmd_BlockPosition(veWorld* world, const char* args)
{
    if (!world || !args || !veWorld_FindEntitySet(world, kModelControllerClass))
        return;
    char key[kBlockKeySize], mode[kBlockKeySize], coords[3][kBlockCoordSize];
    const char* p = Cmd_CutWord(args, key, sizeof key);
    p = Cmd_CutWord(p, mode, sizeof mode);
    for (char* c : coords)
        p = Cmd_CutWord(p, c, kBlockCoordSize);
    // All five words are required. An axis that should stay as it is must be written as "NO", not
    // left out.
    if (!key[0] || !mode[0] || !coords[0][0] || !coords[1][0] || !coords[2][0])
        return;
    BlockMove m{};
    // Any other mode word means relative: "3 REL NO 10 NO" moves the models of key 3 by 10 on Y
    // alone.
    m.absolute = veStr_ICompare(mode, "ABS") == 0;
    for (int i = 0; i < 3; ++i)
        m.given[i] = Coordinate(coords[i], &m.value[i]);
    if (!m.given[0] && !m.given[1] && !m.given[2])
        return;
    // The record lives on this stack frame, so the callback may use it only during this call.
    FxSet_StopBlocks(world, Cmd_ReadInt(key), MoveBlock, &m);
}

void Cmd_PlatformAnim(ServerApi* api, veWorld* world, const char* args)
{
    if (!args)
        return;
    char name[kPlatformNameSize], state[kPlatformStateSize];
    Cmd_CutWord(Cmd_CutWord(args, name, sizeof name), state, sizeof state);
    if (!name[0] || !state[0])
        return;
    const char* cls = PlatformClass(name);
    veLevelEntity* entity = cls ? NamedEntity(world, cls, name) : nullptr;
    Element* e = entity ? Mover_ElementOfEntity(api, cls, veEntity_GetData(entity)) : nullptr;
    if (!e)
        return;
    // An unknown state word falls through all the cases and changes nothing.
    if (veStr_ICompare(state, "1") == 0) {
        SetMoving(e, true);
    } else if (veStr_ICompare(state, "1_inicio") == 0) {
        SetMoving(e, true);
        e->motionTime = 0;
    } else if (veStr_ICompare(state, "0") == 0) {
        SetMoving(e, false);
    } else if (veStr_ICompare(state, "0_inicio") == 0) {
        // Motion and path are both looked up before the element is touched, so a failure is
        // reported and leaves it as it was.
        const veMotion* motion = Mover_ModelMotion(api, e->worldModel);
        if (!motion) {
            Game_Error("[ERROR] en comando 'PLATAFORMA_ANIM'. No existe una animaci\xF3n en el 'model' asociado a la "
                       "zorvane %s \n",
                       name);
            return;
        }
        vePath* path = Mover_MotionPath(motion);
        if (!path) {
            Game_Error("[ERROR] en comando 'PLATAFORMA_ANIM'. No existe ruta para la animaci\xF3n del 'model' asociado "
                       "a la zorvane %s \n",
                       name);
            return;
        }
        // Puts the element at the pose of path time 0. The position is refreshed after the
        // transform is written, since it has to match the new one.
        vePath_Sample(path, 0.0f, &e->transform);
        Element_RefreshPosition(e);
        SetMoving(e, false);
        e->motionTime = 0;
    }
}

void CmdRow_LightOff(const CmdContext& c) { SwitchNumbered(c, 0, Cmd_LightSwitch, 0); }
void CmdRow_LightOn(const CmdContext& c) { SwitchNumbered(c, 0, Cmd_LightSwitch, 1); }
void CmdRow_CoronaOff(const CmdContext& c) { SwitchNumbered(c, 1, Cmd_CoronaSwitch, 0); }
void CmdRow_CoronaOn(const CmdContext& c) { SwitchNumbered(c, 1, Cmd_CoronaSwitch, 1); }

void CmdRow_BoltOn(const CmdContext& c)
{
    ForwardToAll(c);
    Cmd_BoltSound(c.world, Cmd_ReadInt(c.args), 1);
}

void CmdRow_BoltOff(const CmdContext& c)
{
    ForwardToAll(c);
    Cmd_BoltSound(c.world, Cmd_ReadInt(c.args), 0);
}

void CmdRow_BlockOff(const CmdContext& c)
{
    ForwardToAll(c);
    Cmd_BlockSwitch(Cmd_ReadInt(c.args), c.world, 0);
}

void CmdRow_BlockOn(const CmdContext& c)
{
    ForwardToAll(c);
    Cmd_BlockSwitch(Cmd_ReadInt(c.args), c.world, 1);
}

void CmdRow_BlockPosition(const CmdContext& c)
{
    ForwardToAll(c);
    Cmd_BlockPosition(c.world, c.args);
}

void CmdRow_PlatformAnim(const CmdContext& c)
{
    Cmd_PlatformAnim(c.api, c.world, c.args);
}
