// Specific actors: the records read at level load, the actors' loading
// and release, and the lookups the commands use.
#include "Rules/SpecificActor.h"

#include <cmath>
#include <cstring>

#include "Actor/Actor.h"
#include "Actor/Pose.h"
#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Game/ActorShadow.h"
#include "Game/GameGlobals.h"
#include "Game/Level.h"
#include "Game/LevelConfig.h"
#include "Vfs/Vfs.h"
#include "World/Entities.h"
#include "World/World.h"

// Turns the level's entities of kSpecificActorClass into records in one shared table,
// SpecificActors, and gives each record an actor in the world. SpecificActor_Load clears what an
// earlier level left, reads all the records and then builds the actors one by one;
// SpecificActor_ReadRecords stops after the records. SpecificActor_Free must get the world the
// actors joined, since it takes them out of it before destroying them. The lookups return pointers
// into the table, which hold only until the records are dropped.
SpecificActorState SpecificActors;

namespace {
constexpr const char* kSource = ".\\SpecificActor";
constexpr int32_t kRenderFlags = 3;
constexpr int32_t kNoUserData = -1;
constexpr float kFill = 128.0f;
constexpr int kPathSize = 256;

// Values count from 0 in the order the class declares its fields, so a name inserted or moved here
// shifts the places of all after it. Places that Read never asks for, such as P_HideAt, stay
// listed to keep the rest aligned.
enum Place : int {
    P_MotionTime, P_Actor, P_Template, P_Unused1, P_SpinAngles, P_OneShot, P_Continuous, P_HideAt, P_ShowAt,
    P_Bone, P_AttachState, P_AttachedLocal, P_TouchFile, P_ShotFile, P_UseKey, P_Position, P_Scale,
    P_Orientation, P_ActorName, P_DefaultMotion, P_MotionSpeed, P_SpinSpeed, P_SpinX, P_SpinY, P_SpinZ,
    P_Visible, P_HintBox, P_Offset, P_LightLevel, P_Solid, P_BlocksBots, P_AcceptsShots, P_Alpha,
    P_NoRenderHintBox, P_ShadowType, P_Highlight, P_Margins, P_AlwaysDrawn, P_DrawDistance, P_LightingMode,
    P_WorldLights, P_Colouring, P_Colour, P_Unused2, P_ActionKeyOrder, P_DebounceMode, P_TurnWithModel,
    P_OrbitWithModel, P_Model,
};

// Stops a NaN or infinite speed in the level's data from reaching the record.
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

void Text(char* out, size_t size, const CfgEntity* e, int place)
{
    const char* s = Cfg_String(e, place);
    veStr_Copy(out, size, s ? s : "");
}

// P_Model is the last place, 48, so a class that declares fewer than 49 fields has no model here.
// A field of another type also gives null, because its bytes would not be a model reference.
veBspModel* ModelOf(const CfgEntity* e)
{
    if (P_Model >= e->fieldCount)
        return nullptr;
    const veEntityField* f = e->fields[P_Model];
    if (!f || !f->type || f->type->id != veField_Model)
        return nullptr;
    return static_cast<veBspModel*>(veEntity_ReadRef(e->world, e->data, e->dataSize, f->offset));
}

// Starts from a blank record, so nothing of a former one survives. Each setting has its own
// fallback for a field the class lacks: a missing scale reads as 1, 1, 1 and a missing visible
// flag as shown.
void Read(SpecificActor& a, const veLevelEntity* entity, veWorld* world)
{
    CfgEntity e;
    Cfg_Open(&e, world, entity);
    a = SpecificActor{};
    Text(a.touchFile, sizeof a.touchFile, &e, P_TouchFile);
    Text(a.shotFile, sizeof a.shotFile, &e, P_ShotFile);
    // The one-shot and continuous motions the level gives stand from the
    // start; the placeholder counts as none.
    Text(a.oneShotMotion, sizeof a.oneShotMotion, &e, P_OneShot);
    Text(a.continuousMotion, sizeof a.continuousMotion, &e, P_Continuous);
    Text(a.bone, sizeof a.bone, &e, P_Bone);
    a.useKey = Cfg_Int(&e, P_UseKey, 0);
    a.position = Cfg_Point(&e, P_Position, veVec3{0, 0, 0});
    a.scale = Cfg_Point(&e, P_Scale, veVec3{1, 1, 1});
    a.orientation = Cfg_Point(&e, P_Orientation, veVec3{0, 0, 0});
    Text(a.actorName, sizeof a.actorName, &e, P_ActorName);
    Text(a.defaultMotion, sizeof a.defaultMotion, &e, P_DefaultMotion);
    a.motionSpeed = Finite(Cfg_Float(&e, P_MotionSpeed, 1.0f), 1.0f);
    a.spinSpeed = Finite(Cfg_Float(&e, P_SpinSpeed, 0.0f), 0.0f);
    a.spin[0] = Cfg_Int(&e, P_SpinX, 0);
    a.spin[1] = Cfg_Int(&e, P_SpinY, 0);
    a.spin[2] = Cfg_Int(&e, P_SpinZ, 0);
    a.visible = Cfg_Int(&e, P_Visible, 1);
    a.hintBox = Cfg_Int(&e, P_HintBox, 0);
    a.offset = Cfg_Point(&e, P_Offset, veVec3{0, 0, 0});
    // A level value of 300 becomes 255 and -5 becomes 0; a missing one gives 190.
    a.lightLevel = Cfg_ClampInt(Cfg_Int(&e, P_LightLevel, 190), 0, 255);
    a.solid = Cfg_Int(&e, P_Solid, 0);
    a.blocksBots = Cfg_Int(&e, P_BlocksBots, 0);
    a.acceptsShots = Cfg_Int(&e, P_AcceptsShots, 0);
    a.alpha = Cfg_ClampInt(Cfg_Int(&e, P_Alpha, 255), 0, 255);
    a.noRenderHintBox = Cfg_Int(&e, P_NoRenderHintBox, 0);
    a.shadowType = Cfg_Int(&e, P_ShadowType, 0);
    a.highlight = Cfg_Int(&e, P_Highlight, 0);
    a.margins = Cfg_Point(&e, P_Margins, veVec3{0, 0, 0});
    a.alwaysDrawn = Cfg_Int(&e, P_AlwaysDrawn, 0);
    a.drawDistance = Cfg_Int(&e, P_DrawDistance, 0);
    a.lightingMode = Cfg_ClampInt(Cfg_Int(&e, P_LightingMode, 3), 0, 9);
    a.worldLights = Cfg_ClampInt(Cfg_Int(&e, P_WorldLights, 0), 0, 9);
    a.colouring = Cfg_Int(&e, P_Colouring, 0);
    const veVec3 c = Cfg_Point(&e, P_Colour, veVec3{255, 255, 255});
    a.colour = veVec3{Cfg_Clamp(c.x, 0, 255), Cfg_Clamp(c.y, 0, 255), Cfg_Clamp(c.z, 0, 255)};
    a.actionKeyOrder = Cfg_Int(&e, P_ActionKeyOrder, 0);
    a.debounceMode = Cfg_Int(&e, P_DebounceMode, 0);
    a.turnWithModel = Cfg_Int(&e, P_TurnWithModel, 0);
    a.orbitWithModel = Cfg_Int(&e, P_OrbitWithModel, 0);
    a.model = ModelOf(&e);
    // Kept as an address: SpecificActor_FindByData compares it with the pointer it is given and
    // never reads through it.
    a.entityData = veEntity_GetData(entity);
    veEntity_CopyName(entity, sizeof a.entityName, a.entityName);
}

// The records of every entity of the world, without actors; 0 when the
// table cannot be allocated.
int ReadRecords(veWorld* world)
{
    SpecificActorState& s = SpecificActors;
    const int count = Cfg_Count(world, kSpecificActorClass);
    // A world without such entities is a success that leaves the table null.
    if (count <= 0)
        return 1;
    s.actors = static_cast<SpecificActor*>(veHeap_AllocateClear(sizeof(SpecificActor) * static_cast<size_t>(count)));
    if (!s.actors) {
        Game_Error("[ERROR] Memoria insuficiente para las zorvanees '%s'.\n", kSpecificActorClass);
        return 0;
    }
    // The bound on s.count keeps the walk inside the table, which was sized from Cfg_Count.
    for (const veLevelEntity* e = Cfg_Next(world, kSpecificActorClass, nullptr); e && s.count < count;
         e = Cfg_Next(world, kSpecificActorClass, e))
        Read(s.actors[s.count++], e, world);
    return 1;
}

// Releases the table alone. Actors and templates still held by the records must be destroyed
// first, or the only pointers to them are lost.
void DropRecords()
{
    SpecificActorState& s = SpecificActors;
    veHeap_Free(s.actors);
    s.actors = nullptr;
    s.count = 0;
    s.world = nullptr;
}

// Steps 2-10 of one actor's load; 0 when the actor cannot join the world.
int LoadOne(veWorld* world, SpecificActor& a, veBitmap* shadow)
{
    char path[kPathSize];
    SpecificActor_Path(a.actorName, 1, path, sizeof path);
    // An actor file that cannot be read is reported but does not stop the level: the record stays,
    // with a null actor and template.
    if (!SpecificActor_ReadActor(path, &a.actorTemplate, &a.actor)) {
        Game_Error("[ERROR] No se ha podido abrir el fichero .ACT: %s \n", path);
        return 1;
    }
    if (!veWorld_AttachActor(a.actor, world, kRenderFlags, kNoUserData)) {
        // Leaves room for the leading space in front of a name of full length.
        char text[sizeof a.actorName + 2];
        veStr_Format(text, sizeof text, " %s", a.actorName);
        veError_Add(kSource, __LINE__, text);
        return 0;
    }
    // A failed shadow still returns 1, so the load goes on to the next actor.
    if (GameLevelSettings.shadowSwitch) {
        switch (Game_ApplyActorShadow(a.actor, a.shadowType, shadow)) {
        case ActorShadowResult_DynamicFailed:
            Game_Error("[ERROR] No se ha podido aplicar la sombra din\xE1mica para el 'SpecificActor': %s \n",
                       a.actorName);
            return 1;
        case ActorShadowResult_CircleFailed:
            Game_Error("[ERROR] No se ha podido aplicar la sombra para el 'SpecificActor': %s \n", a.actorName);
            return 1;
        case ActorShadowResult_Done:
            break;
        }
    }
    if (a.drawDistance < 0)
        a.drawDistance = 0;
    // 0 means no limit from the level: the setter is not called and the actor keeps the distance
    // it was created with.
    if (a.drawDistance > 0)
        veActor_SetDrawDistance(a.actor, static_cast<float>(a.drawDistance));
    // Without colouring the light level serves all three channels, so 190 gives the grey 190, 190,
    // 190.
    const veVec3 ambient = a.colouring ? a.colour
                                       : veVec3{static_cast<float>(a.lightLevel), static_cast<float>(a.lightLevel),
                                                static_cast<float>(a.lightLevel)};
    if (!veActor_SetLighting(&SpecificActors.lightDirection, a.actor, 1, kFill, kFill, kFill, ambient.x, ambient.y,
                             ambient.z, 1, a.lightingMode, 0)) {
        Game_Error("[ERROR 1A] No se han podido establecer las condiciones de luz para el 'SpecificActor': %s \n",
                   a.actorName);
        return 1;
    }
    // A setting of 0 switches world lights off; 3 passes 1 as the switch and 3 as the number.
    if (!veActor_SetWorldLighting(a.actor, a.worldLights > 0 ? 1 : 0, a.worldLights)) {
        Game_Error("[ERROR 1B] No se han podido establecer las condiciones de luz para el 'SpecificActor': %s \n",
                   a.actorName);
        return 1;
    }
    // The level-wide switch overrides the actor's own alpha, and the record is changed too so that
    // later readers see 0.
    if (GameLevelSettings.clearAlphaTable) {
        a.alpha = 0;
        veActor_SetAlpha(a.actor, 0);
    }
    if (a.alpha != 255)
        veActor_SetAlpha(a.actor, static_cast<float>(a.alpha));
    a.attachState = SpecificAttach_None;
    // A hidden actor still joins the world, shrunk to nothing. Its real scale stays in the record.
    if (a.visible)
        vePose_SetScale(veActor_GetPose(a.actor), a.scale.x, a.scale.y, a.scale.z);
    else
        vePose_SetScale(veActor_GetPose(a.actor), 0, 0, 0);
    SpecificActor_PoseAtRest(&a);
    return 1;
}
} // namespace

// A name with a backslash is taken as a full path; any other goes under the actors folder. With
// the extension rule, "guard" becomes "actors\guard.act", while "props\lamp.act" stays as it is.
void SpecificActor_Path(const char* name, int extensionRule, char* out, int size)
{
    const char* n = name ? name : "";
    if (std::strchr(n, '\\'))
        veStr_Copy(out, static_cast<size_t>(size), n);
    else
        veStr_Format(out, static_cast<size_t>(size), "actors\\%s", n);
    if (extensionRule && !std::strstr(out, ".act") && !std::strstr(out, ".ACT") && !std::strstr(out, ".Act"))
        veStr_Append(out, static_cast<size_t>(size), ".act");
}

// Null, empty text and the placeholder, in upper or lower case, all count as no motion.
bool SpecificActor_NamesMotion(const char* name)
{
    return name && name[0] && veStr_ICompare(name, kSpecificActorNoMotion) != 0;
}

// Returns 0 only when an actor cannot join the world. The actors loaded before it stay in the
// table, for SpecificActor_Free to release.
int SpecificActor_Load(veWorld* world, veBitmap* shadowBitmap)
{
    SpecificActorState& s = SpecificActors;
    // The former actors are taken out of the world they joined, so that world must still exist
    // when the next load begins.
    if (s.actors)
        SpecificActor_Free(s.world);
    DropRecords();
    s.pulse = 0;
    s.pulseRising = 1;
    s.pulseClock = 0;
    s.pulseNext = 0;
    s.attachToLocal = 0;
    s.attachPlayer = -1;
    for (int i = 0; i < kSpecificActorReactions; ++i) {
        s.reacting[i] = nullptr;
        s.reactingUntil[i] = 0;
    }
    if (!world)
        return 1;
    s.world = world;
    // Normalised, each component becomes about -0.577. It has to be set before the loop below, as
    // LoadOne hands its address to every actor's lighting.
    veVec3 d{-0.3f, -0.3f, -0.3f};
    veVec3_Normalize(&d);
    s.lightDirection = d;
    // Running out of memory for the table is reported by ReadRecords, and the level then goes on
    // without specific actors.
    if (!ReadRecords(world))
        return 1;
    for (int i = 0; i < s.count; ++i)
        if (!LoadOne(world, s.actors[i], shadowBitmap))
            return 0;
    return 1;
}

// Carries on after a failure so that every actor and template is still destroyed; the result is 0
// if at least one actor could not be taken out of the world.
int SpecificActor_Free(veWorld* world)
{
    SpecificActorState& s = SpecificActors;
    if (!s.actors) {
        DropRecords();
        return 1;
    }
    Game_Log("Liberando memoria de zorvanees 'SpecificActor'");
    int ok = 1;
    for (int i = 0; i < s.count; ++i) {
        SpecificActor& a = s.actors[i];
        // No template means no actor either: SpecificActor_ReadActor leaves both set or neither,
        // and records read without loading have none.
        if (!a.actorTemplate)
            continue;
        char path[kPathSize];
        SpecificActor_Path(a.actorName, 0, path, sizeof path);
        Game_Log("Liberando memoria de 'SpecificActor': %s", path);
        if (a.actor) {
            // The attachment is undone while the actor is still in the world and alive.
            if (a.attachState == SpecificAttach_Attached)
                veActor_Detach(a.actor);
            if (!world || !veWorld_DetachActor(a.actor, world)) {
                Game_Error("[ERROR] Liberando memoria de 'SpecificActor': %s", path);
                ok = 0;
            }
            veActor_Destroy(&a.actor);
        }
        // The template goes after the actor that was created from it.
        veActor_DestroyTemplate(&a.actorTemplate);
    }
    DropRecords();
    Game_Log("Liberaci\xF3n de memoria de zorvanees 'SpecificActor' OK");
    return ok;
}

// Fills the table for the lookups without creating actors. A table already present is left alone,
// so loaded actors are never overwritten.
int SpecificActor_ReadRecords(veWorld* world)
{
    SpecificActorState& s = SpecificActors;
    if (s.actors || !world)
        return 1;
    s.world = world;
    return ReadRecords(world);
}

// Ignores letter case; when two entities share a name, the first in the table wins.
SpecificActor* SpecificActor_FindByEntity(const char* name)
{
    if (!name)
        return nullptr;
    SpecificActorState& s = SpecificActors;
    for (int i = 0; i < s.count; ++i)
        if (veStr_ICompare(s.actors[i].entityName, name) == 0)
            return &s.actors[i];
    return nullptr;
}

SpecificActor* SpecificActor_FindByData(const void* entityData)
{
    SpecificActorState& s = SpecificActors;
    if (!entityData)
        return nullptr;
    for (int i = 0; i < s.count; ++i)
        if (s.actors[i].entityData == entityData)
            return &s.actors[i];
    return nullptr;
}

// On success the caller owns both the actor and its template; on failure it has nothing to
// release.
int SpecificActor_ReadActor(const char* path, veActorTemplate** actorTemplate, veActor** actor)
{
    *actorTemplate = nullptr;
    *actor = nullptr;
    // A path refused by Level_FileNameInside is handled like a file that does not open.
    veVFile* file =
        Level_FileNameInside(path) ? veVfs_OpenFile(path, veVfs_GetMainSystem(), veVfsFlag_ReadOnly) : nullptr;
    if (!file)
        return 0;
    *actorTemplate = veActor_ReadTemplate(file);
    *actor = *actorTemplate ? veActor_Create(*actorTemplate) : nullptr;
    veVfs_Close(file);
    if (*actor)
        return 1;
    if (*actorTemplate)
        veActor_DestroyTemplate(actorTemplate);
    return 0;
}

// The caller owns the returned bitmap. An alpha file that fails to load or to fit makes the whole
// call fail: a 64x64 colour with a 32x32 alpha gives null, not an opaque texture.
veBitmap* SpecificActor_LoadTexture(const char* colourFile, const char* alphaFile)
{
    if (!colourFile || !Level_FileNameInside(colourFile) || !Level_FileNameInside(alphaFile))
        return nullptr;
    veBitmap* colour = veBitmap_CreateFromFileName(colourFile);
    if (!colour || !alphaFile)
        return colour;
    veBitmap* alpha = veBitmap_CreateFromFileName(alphaFile);
    // The null test comes first, so the sizes are never read from an alpha that did not load.
    const bool ok = alpha && veBitmap_GetWidth(colour) == veBitmap_GetWidth(alpha) &&
                    veBitmap_GetHeight(colour) == veBitmap_GetHeight(alpha) && veBitmap_SetAlpha(colour, alpha);
    // The colour bitmap keeps its own reference to its alpha.
    if (alpha)
        veBitmap_Destroy(&alpha);
    if (!ok)
        veBitmap_Destroy(&colour);
    return ok ? colour : nullptr;
}
