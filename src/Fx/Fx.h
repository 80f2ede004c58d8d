#pragma once
// What the effect systems share: their random sequence, the millisecond
// clock of the effect manager, and the way to the local client whose view
// the lights, bolts and sprites follow. One record, so that a test starts
// over with one assignment (FxState = FxModuleState{}) and fixes the clock
// and the random sequence.
//
// Fx_SetGameLinks fills the game manager's links of the effect systems:
// the effect manager's creation, tick and release, and the readers of the
// DynamicLight, LuzJugador, ElectricBolt, Fx_Lluvia, Fx_Sprite and
// Fx_Surtidor entities. The tick also runs the
// frame functions of the dynamic lights, the player light and the bolts, so
// that they are set and drawn before the frame's render.
//
// One thread; nothing is locked.
#include <cstdint>

#include "Base/Math.h"

struct veActor;
struct veBspModel;
struct CfgEntity;
struct EmTexture;
struct veBitmap;
struct GameMgrLinks;
struct veWorld;

// Draws of the random sequence lie in 0-kFxRandomMax.
constexpr int kFxRandomMax = 32767;

// The actor of a level entity's data block: a specific actor's, looked up
// when an effect asks, so that it is the one the level load made (the
// specific actors load before the effects do, and every load replaces
// them). Null for any other entity, or one of another world.
veActor* Fx_EntityActor(veWorld* world, const void* entityData);
// The world position of a bone of the actor of a level entity's data block,
// as the actor stands at rest. A specific actor hidden at load is posed at
// scale 0, every bone then on its feet: it is measured at its own scale
// for the call (and left as it was), so that what is placed on its bone is
// there when it shows. 0 when the actor lacks the bone.
int Fx_BonePosition(const void* entityData, veActor* actor, const char* bone, veVec3* out);

struct FxModuleState {
    uint32_t randomState = 1;
    // Milliseconds, wrapping at 32 bits; null: the platform's tick count.
    uint32_t (*clock)(void) = nullptr;
    // The actor that a level entity's data block holds (a specific actor's),
    // for the effects an entity places on one of its bones; null, or a
    // source that gives null: the entity's own position stays.
    veActor* (*entityActor)(veWorld* world, const void* entityData) = Fx_EntityActor;
    // The effect manager's texture cache, newest first.
    EmTexture* textureCache = nullptr;
};
extern FxModuleState FxState;

// 0-32767 from a linear congruential sequence of the 15-bit range the
// effects' arithmetic was made for.
int Fx_Random(void);
void Fx_SeedRandom(uint32_t seed);
// The effect manager's clock in milliseconds.
uint32_t Fx_Now(void);
// a when a equals b, else a + (b - a) x (draw mod 1000 + 1) / 1000.
float Fx_RandomBetween(float a, float b);
// A spread of radius r: r x ((draw mod 1000 + 1) x 0.002 - 1).
float Fx_RandomSpread(float r);

// A texture from a colour file and an alpha file (the same name: the image
// is its own alpha) of the root file system; both must be one size. Its
// preferred driver format is "4444 ARGB". Null when either cannot be read.
veBitmap* Fx_LoadTexture(const char* colourFile, const char* alphaFile);

// What the reference field at a place of an opened entity stands for (a
// veBspModel for veField_Model, the other entity's data block for
// veField_Class); null for a missing or mistyped field or an empty one.
void* Fx_EntityRef(const CfgEntity* entity, int place, int32_t kind);

// The effect entities are read by the words of their data block, each
// field being one word or, for a point or a colour, three or four: a colour
// and the unused word after it may be declared as one "color", as a point
// and one field or as four numbers, and a run of unused words as one field
// or several, and every later value is still found where it begins. A word
// where no field begins (or one past the block) reads as the fallback; a
// number may also be read from inside a point or colour.
int Fx_PlaceAtWord(const CfgEntity* entity, int word); // -1 when none
int32_t Fx_IntAt(const CfgEntity* entity, int word, int32_t fallback);
float Fx_FloatAt(const CfgEntity* entity, int word, float fallback);
// Three numbers from the word on: one point or colour, or three numbers;
// a missing or non-finite one takes its part of the fallback.
veVec3 Fx_TripleAt(const CfgEntity* entity, int word, veVec3 fallback);
const char* Fx_StringAt(const CfgEntity* entity, int word);
void* Fx_RefAt(const CfgEntity* entity, int word, int32_t kind);

// Where a point placed with a model stands now: the point itself without a
// model (or when its transform cannot be read), moved by the model's
// translation, or also turned about the model's origin when turnsWithModel
// is set.
veVec3 Fx_PlaceOnModel(const veVec3& position, const veBspModel* model, int32_t turnsWithModel);

// Sets the effect entries of links; the other entries are left as they are.
void Fx_SetGameLinks(GameMgrLinks* links);
