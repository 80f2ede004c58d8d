/*
 * Holds what the effect systems share and ties them to the game manager. The reading helpers find
 * an entity's field by a word of its data block: FieldHolding finds the field, Fx_PlaceAtWord
 * keeps it when it begins at that word, and the typed readers build on these two. Fx_SetGameLinks
 * hands out the link functions; the tick runs the effect manager first, then passes its step and
 * the followed view on to the lights and bolts. The random sequence in FxState is common to its
 * users, so a draw by one moves it on for the others.
 */
#include "Fx/Fx.h"

#include <cmath>
#include <cstring>

#include "Actor/Actor.h"
#include "Actor/Pose.h"
#include "Bitmap/Bitmap.h"
#include "Engine/Camera.h"
#include "Fx/DynLight.h"
#include "Fx/Electric.h"
#include "Game/GameImports.h"
#include "Game/Client.h"
#include "Game/ClientView.h"
#include "Game/Level.h"
#include "Fx/EffectManager.h"
#include "Game/GameMgr.h"
#include "Game/LevelConfig.h"
#include "Platform/Clock.h"
#include "Rules/SpecificActor.h"
#include "World/Entities.h"
#include "World/World.h"

FxModuleState FxState;

veActor* Fx_EntityActor(veWorld* world, const void* entityData)
{
    const SpecificActor* a = SpecificActor_FindByData(entityData);
    if (!a || !world || SpecificActors.world != world)
        return nullptr;
    return a->actor;
}

int Fx_BonePosition(const void* entityData, veActor* actor, const char* bone, veVec3* out)
{
    if (!actor || !bone || !out)
        return 0;
    SpecificActor* a = SpecificActor_FindByData(entityData);
    vePose* pose = a && a->actor == actor ? veActor_GetPose(actor) : nullptr;
    // Past this return a is used without a test, so the code relies on a null pose not counting as
    // hidden: pose is null unless a exists and holds this very actor.
    if (!vePose_IsHidden(pose))
        return veActor_GetBonePosition(out, actor, bone);
    vePose_SetScale(pose, a->scale.x, a->scale.y, a->scale.z);
    SpecificActor_PoseAtRest(a);
    const int found = veActor_GetBonePosition(out, actor, bone);
    // Scale 0 is what keeps the actor hidden, so it is put back and the pose made again; without
    // the second SpecificActor_PoseAtRest the bones would stay where full size had put them.
    vePose_SetScale(pose, 0, 0, 0);
    SpecificActor_PoseAtRest(a);
    return found;
}

int Fx_Random(void)
{
    // Unsigned arithmetic wraps at 32 bits, which is the modulus of the sequence. Bits 16-30 form
    // the draw: state 1 becomes 2745024, and shifted down by 16 that gives 41.
    FxState.randomState = FxState.randomState * 214013u + 2531011u;
    return static_cast<int>((FxState.randomState >> 16) & kFxRandomMax);
}

void Fx_SeedRandom(uint32_t seed)
{
    FxState.randomState = seed;
}

uint32_t Fx_Now(void)
{
    return FxState.clock ? FxState.clock() : Plat_GetTickCount();
}

float Fx_RandomBetween(float a, float b)
{
    if (a == b)
        return a;
    // The factor runs from 0.001 to 1, so b can come out while a is just approached. Between 2 and
    // 4 a draw of 499 gives the factor 0.5 and the result 3.
    return a + (b - a) * static_cast<float>(Fx_Random() % 1000 + 1) * 0.001f;
}

float Fx_RandomSpread(float r)
{
    // Runs from -0.998 r to r: a remainder of 0 gives 0.002 - 1, 499 gives 0 and 999 gives 1.
    return r * (static_cast<float>(Fx_Random() % 1000 + 1) * 0.002f - 1.0f);
}

veBitmap* Fx_LoadTexture(const char* colourFile, const char* alphaFile)
{
    if (!colourFile || !alphaFile || !Level_FileNameInside(colourFile) || !Level_FileNameInside(alphaFile))
        return nullptr;
    veBitmap* colour = veBitmap_CreateFromFileName(colourFile);
    veBitmap* alpha = colour ? veBitmap_CreateFromFileName(alphaFile) : nullptr;
    const bool ok = alpha && veBitmap_GetWidth(colour) == veBitmap_GetWidth(alpha) &&
                    veBitmap_GetHeight(colour) == veBitmap_GetHeight(alpha) && veBitmap_SetAlpha(colour, alpha);
    // The colour bitmap holds its own reference to its alpha.
    if (alpha)
        veBitmap_Destroy(&alpha);
    if (!ok) {
        if (colour)
            veBitmap_Destroy(&colour);
        return nullptr;
    }
    // Sprites blend by their alpha: the driver keeps it in a format that has
    // one, as the procedures' loader asks for its textures.
    veBitmap_SetPreferredFormat(colour, vePixelFormat_4444ARGB);
    return colour;
}

void* Fx_EntityRef(const CfgEntity* e, int place, int32_t kind)
{
    if (!e || place < 0 || place >= e->fieldCount)
        return nullptr;
    const veEntityField* f = e->fields[place];
    if (!f || !f->type || f->type->id != kind)
        return nullptr;
    return veEntity_ReadRef(e->world, e->data, e->dataSize, f->offset);
}

namespace {
constexpr int32_t kWordSize = 4;

// Reads f->type without a test: the fields passed here were found by FieldHolding, which skips
// those without a type.
bool Triple(const veEntityField* f)
{
    return f->type->id == veField_Point || f->type->id == veField_Color;
}

// The field whose words hold the word, with its place; null when none does
// or when the field would reach past the data block.
const veEntityField* FieldHolding(const CfgEntity* e, int word, int* place)
{
    // Bounds word before it is multiplied, so that the byte offset cannot overflow. In a block of
    // 40 bytes word 10 still passes, but its offset 40 lies past the end of any field kept below.
    if (!e || word < 0 || word > e->dataSize / kWordSize)
        return nullptr;
    const int32_t at = word * kWordSize;
    for (int i = 0; i < e->fieldCount; ++i) {
        const veEntityField* f = e->fields[i];
        // The block's end is tested by subtraction, because offset plus size could overflow with a
        // damaged offset.
        if (!f || !f->type || f->offset < 0 || f->type->size < kWordSize || f->offset > e->dataSize - f->type->size)
            continue;
        if (at >= f->offset && at < f->offset + f->type->size) {
            *place = i;
            return f;
        }
    }
    return nullptr;
}
} // namespace

int Fx_PlaceAtWord(const CfgEntity* e, int word)
{
    int place = -1;
    const veEntityField* f = FieldHolding(e, word, &place);
    // A point at byte 8 fills words 2-4: word 2 gives its place, words 3 and 4 give -1.
    return f && f->offset == word * kWordSize ? place : -1;
}

float Fx_FloatAt(const CfgEntity* e, int word, float fallback)
{
    int place = -1;
    const veEntityField* f = FieldHolding(e, word, &place);
    if (!f)
        return fallback;
    if (!Triple(f))
        return f->offset == word * kWordSize ? Cfg_Float(e, place, fallback) : fallback;
    float value;
    std::memcpy(&value, e->data + word * kWordSize, sizeof value);
    return std::isfinite(value) ? value : fallback;
}

int32_t Fx_IntAt(const CfgEntity* e, int word, int32_t fallback)
{
    const int place = Fx_PlaceAtWord(e, word);
    return place >= 0 ? Cfg_Int(e, place, fallback) : fallback;
}

veVec3 Fx_TripleAt(const CfgEntity* e, int word, veVec3 fallback)
{
    const int place = Fx_PlaceAtWord(e, word);
    if (place >= 0 && Triple(e->fields[place]))
        return Cfg_Point(e, place, fallback);
    // The parts are read one by one, so they may lie in separate fields, and one bad part leaves
    // the other two as read.
    return veVec3{Fx_FloatAt(e, word, fallback.x), Fx_FloatAt(e, word + 1, fallback.y),
                  Fx_FloatAt(e, word + 2, fallback.z)};
}

const char* Fx_StringAt(const CfgEntity* e, int word)
{
    const int place = Fx_PlaceAtWord(e, word);
    return place >= 0 ? Cfg_String(e, place) : nullptr;
}

void* Fx_RefAt(const CfgEntity* e, int word, int32_t kind)
{
    const int place = Fx_PlaceAtWord(e, word);
    return place >= 0 ? Fx_EntityRef(e, place, kind) : nullptr;
}

veVec3 Fx_PlaceOnModel(const veVec3& position, const veBspModel* model, int32_t turnsWithModel)
{
    veXform x;
    if (!model || !veWorld_CopyModelTransform(&x, model))
        return position;
    if (!turnsWithModel)
        return veVec3{position.x + x.TX, position.y + x.TY, position.z + x.TZ};
    veVec3 pivot{0, 0, 0};
    veWorld_GetModelOrigin(model, &pivot);
    veVec3 arm;
    // The turn acts on the arm from the pivot, not on the position. With the pivot at (10, 0, 0)
    // and a point at (14, 0, 0), a half turn about Y makes the arm (-4, 0, 0) and the point (6, 0,
    // 0), before the translation is added.
    veVec3_Subtract(&position, &pivot, &arm);
    veVec3 turned;
    veXform_Rotate(&x, &arm, &turned);
    return veVec3{pivot.x + turned.x + x.TX, pivot.y + turned.y + x.TY, pivot.z + turned.z + x.TZ};
}

namespace {
EffectManager* CreateLevelEffects(veEngine* engine, veCamera* camera, veWorld* world)
{
    return EM_Create(engine, camera, world);
}

// The view the frame functions follow: the local client's camera and
// player, else the effect manager's camera with no player.
veXform FollowView(EffectManager* m)
{
    Client* client = Game_Imports.fx.LocalClient ? Game_Imports.fx.LocalClient() : nullptr;
    DynLightViewer& viewer = DynLights.viewer;
    // Cleared on every call, so that a player who has gone leaves no old position behind for the
    // lights.
    viewer = DynLightViewer{};
    veXform view;
    veXform_SetIdentity(&view);
    if (!client) {
        if (m->camera)
            view = m->camera->transform;
        return view;
    }
    // The camera is made anew when the video mode changes.
    if (client->gameMgr && client->gameMgr->camera)
        m->camera = client->gameMgr->camera;
    view = client->camera;
    if (const Element* player = Client_PlayerElement(client)) {
        viewer.present = 1;
        viewer.position = veVec3{player->transform.TX, player->transform.TY, player->transform.TZ};
        viewer.viewAngles = veVec3{client->inputPitch, client->inputYaw, 0.0f};
    }
    return view;
}

// The manager's tick, then the lights and bolts by the same step, so that
// all of them are set and drawn before the frame's render.
int TickLevelEffects(EffectManager* m)
{
    if (!m)
        return 1;
    EM_Tick(m);
    // FollowView has to come before DynLight_Frame: besides returning the view it fills
    // DynLights.viewer, and it may replace m->camera.
    const veXform view = FollowView(m);
    const float step = m->lastStep;
    DynLight_Frame(m->world, step);
    LuzJugador_Frame(m->world, &view, step);
    Electric_Frame(m->world, &view, step);
    return 1;
}

void DestroyLevelEffects(EffectManager* m)
{
    Electric_Destroy();
    DynLight_Destroy();
    EM_Destroy(m);
}

int ReadDynamicLights(GameMgr* mgr)
{
    return mgr->world ? DynLight_Create(mgr->world) : 1;
}

int ReadPlayerLight(GameMgr* mgr)
{
    return mgr->world ? LuzJugador_Create(mgr->world) : 1;
}

int ReadElectricBolts(GameMgr* mgr)
{
    // A missing world gives 1, as Electric_Create does for a level without bolts. The device may
    // be null: the bolts are then silent.
    return mgr->world ? Electric_LoadSounds(mgr->world, mgr->soundDevice) : 1;
}

int ReadRain(GameMgr* mgr)
{
    return EM_SpawnLluvia(mgr->effectManager);
}

int ReadSprites(GameMgr* mgr)
{
    return EM_SpawnSprite(mgr->effectManager);
}

int ReadSpouts(GameMgr* mgr)
{
    return EM_SpawnSurtidor(mgr->effectManager);
}
} // namespace

void Fx_SetGameLinks(GameMgrLinks* links)
{
    if (!links)
        return;
    links->CreateEffectManager = CreateLevelEffects;
    links->TickEffectManager = TickLevelEffects;
    links->DestroyEffectManager = DestroyLevelEffects;
    links->readers[LevelRead_DynamicLight] = ReadDynamicLights;
    links->readers[LevelRead_LuzJugador] = ReadPlayerLight;
    links->readers[LevelRead_ElectricBolt] = ReadElectricBolts;
    links->readers[LevelRead_FxLluvia] = ReadRain;
    links->readers[LevelRead_FxSprite] = ReadSprites;
    links->readers[LevelRead_FxSurtidor] = ReadSpouts;
}
