#pragma once
// The effect pool: the client side's store of short sprite animations
// (explosions, impacts, respawn flashes, blood, smoke and particle puffs,
// and the level's own animation). One pool per level, made by the level
// loader after the configuration entities were read and ticked once per
// frame by the game manager. Every running effect draws one camera-facing
// sprite per frame, a polygon that lives for one world render, and frees
// itself when its animation has played.
//
// The game side starts effects through Game/FxEvents.h (GameFx_Spawn, or
// ServerApi_Explosion on the server); this header is the pool's own.
//
// Starting an effect allocates nothing: items are fixed records. The
// element emitters (one per client element slot and temporary slot) emit
// smoke and particle puffs and the Shredder's impacts by the elements'
// replicated status bits 1, 2, 4, 8 and 16; the pool's tick runs them for
// every element of the local client, then the level's coronas and model
// controllers (Fx/Corona.h, Fx/ModelCtl.h).
//
// Random jitter comes from Fx_Random (Fx/Fx.h), which a test seeds. One
// thread; nothing is locked.
#include <cstdint>

#include "Base/Math.h"
#include "Game/Client.h"

struct veBitmap;
struct veWorld;
struct GameMgrLinks;

constexpr int kFxPoolBitmaps = 336;
constexpr int kFxPoolItems = 512;
constexpr int kFxAnimationFrames = 256;
constexpr int kFxAnimationNameSize = 64;
// Sprite sizes of the pool's effects are this times their nominal size.
constexpr float kFxEffectScale = 0.3f;

// The bitmap groups' first slots.
enum : int {
    FxSlot_Smoke = 0,             // 10 frames
    FxSlot_Particles1 = 10,       // 8, the blaster's particle animation
    FxSlot_Explosion1 = 18,       // 6
    FxSlot_Explosion1Copy = 24,   // 6
    FxSlot_Animation = 30,        // up to 256
    FxSlot_Blood = 286,           // 8
    FxSlot_Particles2 = 294,      // 8, the grenade launcher's
    FxSlot_Particles3 = 302,      // 8, the rocket launcher's
    FxSlot_Explosion2 = 310,      // 6
    FxSlot_Explosion3 = 316,      // 10
    FxSlot_Explosion4 = 326,      // 10
};

struct FxPool;
struct FxItem;
// Runs one item for a frame step; returns 1.
typedef int (*FxFrameFn)(FxPool* pool, FxItem* item, float step);

// What one kind of effect draws: frames first + 0 .. first + shown - 1 at
// rate frames per second, then the end slot once; white unless coloured.
struct FxAnim {
    int16_t firstSlot;
    int16_t shown;
    int16_t endSlot;
    float rate;
    float size;                   // the sprite's scale, the effect scale applied
    float colour[4];              // red, green, blue, alpha
    int32_t jitter;               // 1: each tick adds (0-999) x 0.0001 s
};

struct FxItem {
    int32_t used;
    FxFrameFn frame;              // null: the item does nothing
    float time;                   // seconds since the effect started
    veVec3 position;
    const FxAnim* anim;
};

struct FxEmitter {
    float timer;                  // one timer for every flag
    uint16_t flags;
    veXform transform;
};

struct FxPool {
    veWorld* world;
    veBitmap* bitmaps[kFxPoolBitmaps];   // null where a group has fewer files
    FxItem items[kFxPoolItems];
    FxItem* last;                 // handed out last; the free search starts here
    // Rows as the client's effect rows: 0-9 temporary elements, then 0-511.
    FxEmitter emitters[kClientEffectRows];
    // 1 on an online client that is not the server: emitted puffs show only
    // their end frame.
    int32_t remoteView;
    // 1 while the local player crouches: the impact traces start lower.
    int32_t crouched;
};

// The level animation's playback, kept between levels; the command ani1
// sets it and the state to 1 before it asks the server for type 4.
struct FxAnimPlayback {
    char name[kFxAnimationNameSize] = "nohay";  // "nohay" or empty: none
    int32_t frameCount = 0;       // found by Fx_Create
    float scale = 20.0f;
    float framesPerSecond = 8.0f; // not above 0 or not finite: 8
    float shade = 255.0f;         // red, green, blue and alpha alike
    int32_t firstFrame = 0;       // from 0; held to 0 .. last - 1
    int32_t lastFrame = kFxAnimationFrames;  // from 1; held to 1 .. count
    int32_t state = 0;            // 0 idle, 1 playing, 2 finished
};
extern FxAnimPlayback FxPlayback;

// Loads the pool's bitmaps into their slots and registers them with the
// pool's world, which the caller sets first. 1 on success; 0 after a
// recoverable failure (its error-log entry under ".\Fx\Fx"), with what was
// loaded released; the missing animation and particle frames and the
// explosion 3 and 4 textures are critical errors (0 after them in tests).
int Fx_Create(FxPool* pool);
// Releases every loaded bitmap from the world and clears its slot. 1.
int Fx_Destroy(FxPool* pool);
// A free item (zeroed, marked used, remembered as the last handed out), or
// null when all 512 run.
FxItem* Fx_AllocItem(FxPool* pool);
// Runs every running item in item order. 1.
int Fx_Tick(FxPool* pool, float step);
// Starts an effect of type 0-8 (Game/FxEvents.h) at a position: 1 when
// started and when the pool is full; 0 for type 3 and any other type.
int Fx_Spawn(FxPool* pool, const veVec3* position, int type);
// Copies an element's transform into its emitter and emits by its flags. 1.
int Fx_ActorEmitter(FxEmitter* emitter, const veXform* transform, FxPool* pool, float step);

// Every element of the client through its emitter.
void Fx_RunEmitters(FxPool* pool, const Client* client, float step);
// How many items run.
int Fx_CountRunning(const FxPool* pool);

// Sets the game manager's links of the pool, the coronas and the model
// controllers; the other links are left as they are.
void FxPool_SetGameLinks(GameMgrLinks* links);
