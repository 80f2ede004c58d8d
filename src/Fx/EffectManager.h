#pragma once
// The effect manager: the level's lasting effects, particle sprays (rain
// and spouts) and drifting sprites, each in one of 1000 slots and updated
// once a tick by the step of the manager's own millisecond clock, plus the
// free particles the sprays emit. Sprites are one-render polygons of the
// world; every particle keeps one persistent polygon, moved between BSP
// leaves as it travels.
//
// One manager per level, made after the world and the camera exist and
// destroyed before the world is freed: it releases its records, particles
// (their polygons included) and the textures of the texture cache.
//
// Costs: a tick walks the 1000 slots and every particle once. A tick emits
// at most kEmMaxEmissionsPerTick particles per spray, and no spray emits
// while kEmMaxParticles live, so a long stall of the clock or a tiny period
// cannot flood the world with polygons. One thread.
#include <cstdint>

#include "Base/Math.h"
#include "World/UserPoly.h"

struct veBitmap;
struct veBspModel;
struct veCamera;
struct veEngine;
struct veWorld;

constexpr int kEmSlots = 1000;
constexpr int kEmMaxParticles = 16384;
constexpr int kEmMaxEmissionsPerTick = 512;
constexpr int kEmSpriteFrames = 8;

enum : int32_t {
    EmKind_Free = 0,
    EmKind_Spray = 2,
    EmKind_Sprite = 3,
    // 1, 4, 5 and 6 are reserved for a light, a positional sound and two
    // polygon effects.
};

// Visibility tests of EM_IsVisible, combined by OR.
enum : int32_t {
    EmTest_Leaf = 1,     // the point's leaf was seen by the last visibility pass
    EmTest_Front = 4,    // the point is not behind the camera
};

enum : int32_t {
    EmParticle_Velocity = 2,
    EmParticle_Drift = 4,
};

// Template fields are filled by the creators; the rest is completed by
// EM_CreateSpray.
struct EmSpray {
    veVec3* drift;                // &driftVector, or null when it has length 0
    float emissionTimer;
    float particlesOwed;
    veXform frame;                // columns 0, 1 span the origin's disc, column 2 points at the target
    veUserVertex vertex;
    int32_t disabled;             // emits nothing, ever
    int32_t leaf;
    int32_t always;               // 1: no visibility test
    veBitmap* texture;            // from the texture cache (not owned)
    float remainingLife;          // seconds; 0 or less: endless
    float period;                 // seconds between emissions; 0 or less emits nothing
    float colourA[4];
    float colourB[4];
    veVec3 driftVector;
    veVec3 origin;
    int32_t originSpread;
    veVec3 target;
    int32_t targetSpread;
    float sizeMin, sizeMax;
    float lifeMin, lifeMax;
    float speedMin, speedMax;
    veBspModel* model;            // the spray moves with it; null: none
    veVec3 offset;                // added to the model's translation
};

struct EmSprite {
    veUserVertex vertices[4];
    int32_t leaf;
    int32_t disabled;             // the sprite ends at its first tick
    int32_t always;
    veVec3 position;
    veVec3 home;
    float r, g, b, alpha;
    veBitmap* textures[kEmSpriteFrames];  // from the texture cache (not owned)
    int32_t frameCount;           // 1-kEmSpriteFrames
    int32_t frame;
    float size;
    float shrinkRate;             // size per second
    float rotationSpeed;          // radians per second
    float fadeRate;               // alpha per second
    float angle;                  // radians
    float wanderSpeed;            // units per tick
    int32_t wanderUp[3];          // per axis: 1 rising, 0 falling
    float wanderRange;
};

struct EmSlot {
    int32_t used;
    int32_t kind;                 // EmKind_*
    void* effect;                 // EmSpray or EmSprite, owned by the slot
};

struct EmParticle {
    veUserVertex vertex;
    veBitmap* texture;
    veUserPoly* poly;             // persistent; null when it could not be made
    int32_t flags;                // EmParticle_*
    EmParticle* next;
    EmParticle* previous;
    float size;
    veVec3 drift;
    float initialAlpha;
    float lifeLeft;
    float totalLife;
    veVec3 velocity;
};

struct EmParticleList {
    EmParticle* head;
    veWorld* world;
    int32_t count;
};

struct EffectManager {
    veEngine* engine;
    veWorld* world;
    veCamera* camera;
    EmSlot slots[kEmSlots];
    EmParticleList particles;
    uint32_t lastTick;            // the clock at the end of the last tick
    float lastStep;               // seconds, the step of the last tick
};

// One texture pair of the cache.
struct EmTexture {
    EmTexture* next;
    EmTexture* previous;
    veBitmap* texture;            // null: the pair failed and is not retried
    char* colourName;
    char* alphaName;
    veWorld* world;               // the world it is registered with
};

// Null when memory is exhausted. Forgets the texture cache, clears every
// slot and sets the last tick to now.
EffectManager* EM_Create(veEngine* engine, veCamera* camera, veWorld* world);
// Ends every effect and particle, releases the texture cache and frees the
// manager. Must run while the world lives.
void EM_Destroy(EffectManager* manager);
// One tick: updates every used slot, ends the effects whose update says so
// and ticks the particles. Returns 1.
int EM_Tick(EffectManager* manager);

// Copies the template and completes it; null when memory is exhausted. The
// record goes into a slot with EM_AddEffect (or is freed with EM_FreeEffect).
EmSpray* EM_CreateSpray(EffectManager* manager, const EmSpray* spray);
EmSprite* EM_CreateSprite(EffectManager* manager, const EmSprite* sprite);
// Puts an effect record into the first free slot; the index, or -1 when all
// 1000 are used (the record is then freed: the effect is not created).
int EM_AddEffect(EffectManager* manager, int32_t kind, void* effect);
void EM_FreeEffect(int32_t kind, void* effect);

// The texture of a colour and alpha file pair through the program's cache
// (names compared without regard to case); a missing colour name (null,
// empty, "<null>..." or "NULL...") takes the default pair, a missing alpha
// name the colour file. Null when the pair cannot be loaded or registered.
veBitmap* EM_LoadTexturePair(const char* colourName, const char* alphaName, const char* defaultColour,
                             const char* defaultAlpha, veWorld* world);
// Releases every cache entry: each texture leaves its world and is destroyed.
void EM_FreeTextureCache(void);

// Adds a particle at the head of the list; nothing when memory is exhausted.
void EM_AddParticle(EmParticleList* list, const veUserVertex* vertex, float size, float life, const veVec3* drift,
                    veBitmap* texture, const veVec3* velocity);
void EM_TickParticles(EmParticleList* list, float step);
void EM_FreeParticles(EmParticleList* list);

// 1 when every requested test (EmTest_*) passes.
int EM_IsVisible(int32_t leaf, const veVec3* point, const veCamera* camera, const veWorld* world, int32_t tests);
veXform EM_BuildFrame(const veVec3* origin, const veVec3* target);

// The level's effect entities into the manager's slots, at level load and
// in this order: rain (Fx_Lluvia: whole part of amount / 50 sprays), sprite
// clouds (Fx_Sprite: count sprites) and spouts (Fx_Surtidor: one spray).
// Texture names are files under "bmp\fx\"; a missing one ("", "NULL...",
// "<null>...") takes the class's default pair, a name that leaves the folder
// gives no texture. Effects that find no free slot are not made. The sprite
// and spout creators set the last tick to now, so that the first tick does
// not see the load. Always 1.
int EM_SpawnLluvia(EffectManager* manager);
int EM_SpawnSprite(EffectManager* manager);
int EM_SpawnSurtidor(EffectManager* manager);

// The updates of one tick; 0 ends the effect.
int EM_UpdateSpray(EffectManager* manager, EmSpray* spray, float step);
int EM_UpdateSprite(EffectManager* manager, EmSprite* sprite, float step);
