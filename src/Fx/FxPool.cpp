/*
 * Plays sprite animations from a fixed pool of items, one sprite per item and tick. Fx_Create
 * needs the pool's world and fills the bitmap slots after checking the files of the level
 * animation and the particles. Fx_Spawn and the emitters take an item through Fx_AllocItem and
 * give it a frame function; Fx_Tick calls that function, which draws the item and frees it at its
 * end. The level animation reads its rate, last frame and look from FxPlayback on every tick, so
 * changes there act on a running item.
 */
#include "Fx/FxPool.h"

#include <cmath>
#include <cstring>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Fx/Fx.h"
#include "Game/GameGlobals.h"
#include "Game/FxEvents.h"
#include "Game/GameMgr.h"
#include "Game/LevelConfig.h"
#include "Game/LevelWeapons.h"
#include "Rules/Weapons.h"
#include "Vfs/Vfs.h"
#include "World/Collision.h"
#include "World/UserPoly.h"
#include "World/World.h"

FxAnimPlayback FxPlayback;

namespace {
constexpr const char* kSource = ".\\Fx\\Fx";
constexpr int kNameSize = 160;
constexpr int kSpriteKind = 2;
constexpr uint32_t kSpriteFlags = 8;
constexpr int32_t kTraceContents = 67;
constexpr int32_t kTraceActorsAndModels = veQuery_Models | veQuery_Actors;
constexpr float kS = kFxEffectScale;

// The pool's effect types 0-8 (3 is none; 4 is the level animation).
constexpr FxAnim kTypeAnims[] = {
    {FxSlot_Explosion1, 6, FxSlot_Explosion1 + 5, 20, 12.0f, {255, 255, 255, 200}, 0},
    {FxSlot_Particles1, 8, FxSlot_Particles1 + 7, 20, kS * 8.0f, {255, 255, 100, 200}, 0},
    {FxSlot_Explosion1Copy, 6, FxSlot_Explosion1Copy + 5, 10, kS * 20.0f, {255, 255, 255, 200}, 0},
    {0, 0, 0, 0, 0, {0, 0, 0, 0}, 0},
    {0, 0, 0, 0, 0, {0, 0, 0, 0}, 0},
    {FxSlot_Blood, 8, FxSlot_Blood + 7, 20, kS * 3.6f, {255, 255, 100, 200}, 0},
    {FxSlot_Explosion2, 6, FxSlot_Explosion2 + 5, 12, kS * 8.0f, {220, 220, 220, 220}, 0},
    {FxSlot_Explosion3, 10, FxSlot_Explosion3 + 9, 10, kS * 8.0f, {220, 220, 220, 220}, 0},
    {FxSlot_Explosion4, 10, FxSlot_Explosion4 + 9, 10, kS * 8.0f, {220, 220, 220, 220}, 0},
};
constexpr int kTypeCount = static_cast<int>(sizeof kTypeAnims / sizeof kTypeAnims[0]);
// Its entry in kTypeAnims is blank because Fx_Spawn turns to PlayLevelAnimation before the table
// is read.
constexpr int kAnimationType = 4;

// The emitters' puffs by flag 1, 2, 8, 16; [1] the same seen from a remote
// client: the end frame only (smoke then at alpha 120).
constexpr FxAnim kPuffs[2][4] = {
    {
        {FxSlot_Smoke, 5, FxSlot_Smoke + 9, 15, kS * 2.6f, {255, 255, 255, 200}, 1},
        {FxSlot_Particles1, 4, FxSlot_Particles1 + 7, 20, kS * 2.3f, {255, 255, 255, 200}, 0},
        {FxSlot_Particles2, 4, FxSlot_Particles2 + 7, 20, kS * 2.3f, {255, 255, 255, 200}, 0},
        {FxSlot_Particles3, 4, FxSlot_Particles3 + 7, 20, kS * 2.3f, {255, 255, 255, 200}, 0},
    },
    {
        {FxSlot_Smoke, 0, FxSlot_Smoke + 9, 15, kS * 2.6f, {255, 255, 255, 120}, 1},
        {FxSlot_Particles1, 0, FxSlot_Particles1 + 7, 20, kS * 2.3f, {255, 255, 255, 200}, 0},
        {FxSlot_Particles2, 0, FxSlot_Particles2 + 7, 20, kS * 2.3f, {255, 255, 255, 200}, 0},
        {FxSlot_Particles3, 0, FxSlot_Particles3 + 7, 20, kS * 2.3f, {255, 255, 255, 200}, 0},
    },
};
constexpr FxAnim kSmokeImpact = {FxSlot_Smoke, 10, FxSlot_Smoke + 9, 20, kS * 0.6f, {255, 255, 255, 200}, 0};
constexpr FxAnim kBloodImpact = {FxSlot_Blood, 8, FxSlot_Blood + 7, 10, kS * 2.6f, {255, 255, 255, 200}, 1};

// One kind of emission: the bit that asks for it in an emitter's flags, the seconds the emitter's
// timer must reach, and what is then started.
struct EmitterFlag {
    uint16_t bit;
    float period;
    int puff;                     // index into kPuffs; -1 the impact
};
constexpr EmitterFlag kFlags[] = {{1, 0.04f, 0}, {2, 0.04f, 1}, {4, 0.03f, -1}, {8, 0.04f, 2}, {16, 0.04f, 3}};

void Draw(FxPool* pool, const FxItem* item, int slot, const float colour[4], float size)
{
    if (slot < 0 || slot >= kFxPoolBitmaps || !pool->bitmaps[slot])
        return;
    const veUserVertex v = {.x = item->position.x,
                            .y = item->position.y,
                            .z = item->position.z,
                            .u = 0.0f,
                            .v = 0.0f,
                            .r = colour[0],
                            .g = colour[1],
                            .b = colour[2],
                            .a = colour[3]};
    veUserPoly_NewOnce(pool->world, &v, 1, pool->bitmaps[slot], kSpriteKind, kSpriteFlags, size);
}

void Finish(FxPool* pool, FxItem* item)
{
    item->used = 0;
    // Points the next search at the place just freed, so that Fx_AllocItem finds it at the first
    // look.
    pool->last = item;
}

// Whole frames played at a time and rate; huge or broken times count as
// past the end.
int FrameAt(float time, float rate)
{
    const float f = time * rate;
    // Written as a negation so that NaN fails it too and gives frame 0. The cap below keeps the
    // cast within int; 0.26 s at 12 frames a second is 3.12 and gives 3.
    if (!(f >= 0.0f))
        return 0;
    return f < 1.0e6f ? static_cast<int>(f) : 1000000;
}

int PlayAnim(FxPool* pool, FxItem* item, float step)
{
    const FxAnim* a = item->anim;
    if (!a) {
        Finish(pool, item);
        return 1;
    }
    item->time += step;
    // Adds 0 to 0.0999 s on top of the step on every tick: such animations run faster than their
    // rate, and puffs started together drift apart.
    if (a->jitter)
        item->time += static_cast<float>(Fx_Random() % 1000) * 0.0001f;
    const int frame = FrameAt(item->time, a->rate);
    // Type 0 shows 6 frames at 20 a second and so reaches its end slot after 0.3 s. With shown at
    // 0, as in the remote puffs, the first tick goes straight to the end slot.
    if (frame < a->shown) {
        Draw(pool, item, a->firstSlot + frame, a->colour, a->size);
        return 1;
    }
    Draw(pool, item, a->endSlot, a->colour, a->size);
    Finish(pool, item);
    return 1;
}

float PlaybackRate()
{
    const float fps = FxPlayback.framesPerSecond;
    return std::isfinite(fps) && fps > 0.0f ? fps : 8.0f;
}

// The frame past the last one shown: the playback's last frame, the frames
// found, and the first empty slot, whichever comes first.
int PlaybackLimit(const FxPool* pool)
{
    // Needs a frame count of at least 1, which the caller tests, as the clamp's range would
    // otherwise be upside down. The result can still be 0 when the first slot is empty.
    int limit = Cfg_ClampInt(FxPlayback.lastFrame, 1, FxPlayback.frameCount);
    for (int i = 0; i < limit; ++i)
        if (!pool->bitmaps[FxSlot_Animation + i])
            return i;
    return limit;
}

int PlayLevelAnimation(FxPool* pool, FxItem* item, float step)
{
    item->time += step;
    const int limit = FxPlayback.frameCount > 0 ? PlaybackLimit(pool) : 0;
    const int frame = FrameAt(item->time, PlaybackRate());
    const float shade = std::isfinite(FxPlayback.shade) ? Cfg_Clamp(FxPlayback.shade, 0.0f, 255.0f) : 255.0f;
    const float colour[4] = {shade, shade, shade, shade};
    const float size = std::isfinite(FxPlayback.scale) ? kS * FxPlayback.scale : 0.0f;
    if (frame < limit) {
        Draw(pool, item, FxSlot_Animation + frame, colour, size);
        return 1;
    }
    if (limit > 0)
        Draw(pool, item, FxSlot_Animation + limit - 1, colour, size);
    Finish(pool, item);
    FxPlayback.state = 2;
    return 1;
}

FxItem* Start(FxPool* pool, const veVec3& at, const FxAnim* anim, FxFrameFn frame)
{
    FxItem* item = Fx_AllocItem(pool);
    if (!item)
        return nullptr;
    item->position = at;
    item->time = 0.0f;
    item->anim = anim;
    item->frame = frame;
    return item;
}

veVec3 Along(const veVec3& from, const veVec3& direction, float distance)
{
    return veVec3{from.x + direction.x * distance, from.y + direction.y * distance, from.z + direction.z * distance};
}

int RandomBelow(int r)
{
    return r > 0 ? Fx_Random() % r : 0;
}

// The Shredder's impact from the trace element's transform.
void EmitImpact(FxPool* pool, const veXform& x)
{
    if (!pool->world)
        return;
    const veVec3 start{x.TX, x.TY + (pool->crouched ? -35.0f : 40.0f), x.TZ};
    // The third column of the rotation, negated: the shot goes along the transform's own -Z.
    const veVec3 direction{-x.AZ, -x.BZ, -x.CZ};
    float range = Weapons[3].shredderRange;
    if (!std::isfinite(range))
        range = 0.0f;
    const veVec3 end = Along(start, direction, Cfg_Clamp(range, 0.0f, 10000.0f));
    veVec3 impact{0, 0, 0};
    veVbspPlane plane{};
    veActor* actor = nullptr;
    if (!veCollision_TraceSegment(pool->world, &start, &end, kTraceContents, kTraceActorsAndModels, &impact, &plane,
                                  nullptr, nullptr, &actor, -1, nullptr, nullptr))
        return;
    // Taken after the trace has hit, so a miss costs no item. From here on the function must reach
    // the line that sets frame: Fx_Tick skips a used item without one, and its place would stay
    // taken.
    FxItem* item = Fx_AllocItem(pool);
    if (!item)
        return;
    const ShredderShot& shot = WeaponVars.lastShredderShot;
    // A shot that passes through actors is traced again against models alone, to leave its mark on
    // the wall behind. If that finds nothing the first impact point stays, but with actor cleared
    // it shows smoke and not blood.
    if (actor && shot.passesThroughActors) {
        veVec3 wall{0, 0, 0};
        veVbspPlane wallPlane{};
        if (veCollision_TraceSegment(pool->world, &start, &end, kTraceContents, veQuery_Models, &wall, &wallPlane,
                                     nullptr, nullptr, nullptr, -1, nullptr, nullptr)) {
            impact = wall;
            plane = wallPlane;
        }
        actor = nullptr;
    }
    const bool bleeding = actor && shot.bleeds;
    item->anim = bleeding ? &kBloodImpact : &kSmokeImpact;
    item->frame = PlayAnim;
    item->time = 0.0f;
    veVec3 at = Along(impact, plane.normal, actor ? 10.0f : -50.0f);
    const int r = bleeding ? 45 : 15;
    at.x += static_cast<float>(RandomBelow(r));
    at.y += static_cast<float>(RandomBelow(r));
    at.z += static_cast<float>(RandomBelow(r));
    item->position = at;
}

bool Missing(const char* name)
{
    return !veVfs_FileExists(veVfs_GetMainSystem(), name);
}

// ---- Loading ----

enum class Names { Numbered, Particles, Animation };

// One run of bitmap slots and its files. File numbers begin at 1, so file n goes to slot first + n
// - 1; weapon is read for particle names alone.
struct Group {
    int first;
    int count;                    // -1: the animation's frame count
    Names names;
    const char* colour;           // format, or the weapon slot's number for particles
    const char* alpha;
    int weapon;
    bool critical;                // a failure ends the program
};

// The order matters: CheckParticles expects the three particle groups at indexes 2-4, and
// CountAnimation takes the last entry as the level animation's.
constexpr Group kGroups[] = {
    {FxSlot_Blood, 8, Names::Numbered, "Bmp\\Fx\\Sang%02d.Bmp", "Bmp\\Fx\\A_Sang%02d.Bmp", 0, false},
    {FxSlot_Smoke, 10, Names::Numbered, "Bmp\\Fx\\Smoke_%02d.Bmp", "Bmp\\Fx\\A_Smk%02d.Bmp", 0, false},
    {FxSlot_Particles1, 8, Names::Particles, nullptr, nullptr, 0, false},
    {FxSlot_Particles2, 8, Names::Particles, nullptr, nullptr, 1, false},
    {FxSlot_Particles3, 8, Names::Particles, nullptr, nullptr, 2, false},
    {FxSlot_Explosion1, 6, Names::Numbered, "Bmp\\Explode\\1EXP%02d.Bmp", "Bmp\\Explode\\A_1EXP%02d.Bmp", 0, false},
    {FxSlot_Explosion1Copy, 6, Names::Numbered, "Bmp\\Explode\\1EXP%02d.Bmp", "Bmp\\Explode\\A_1EXP%02d.Bmp", 0,
     false},
    {FxSlot_Explosion2, 6, Names::Numbered, "Bmp\\Explode\\2EXP%02d.Bmp", "Bmp\\Explode\\A_2EXP%02d.Bmp", 0, false},
    {FxSlot_Explosion3, 10, Names::Numbered, "bmp\\explode\\explosion_n06_f%02d.bmp",
     "bmp\\explode\\a_explosion_n06_f%02d.bmp", 0, true},
    {FxSlot_Explosion4, 10, Names::Numbered, "bmp\\explode\\explosion_n07_f%02d.bmp",
     "bmp\\explode\\a_explosion_n07_f%02d.bmp", 0, true},
    {FxSlot_Animation, -1, Names::Animation, "bmp\\texturas\\%s%03d.bmp", "bmp\\texturas\\a_%s%03d.bmp", 0, false},
};

// The particle base name of a weapon slot; "bmp\fx\parti" when it is empty.
const char* ParticleBase(int weapon)
{
    const char* base = Weapons[weapon].particleAnimation;
    return base[0] ? base : "bmp\\fx\\parti";
}

void NameOf(const Group& g, int n, char* colour, char* alpha)
{
    switch (g.names) {
    case Names::Numbered:
        veStr_Format(colour, kNameSize, g.colour, n);
        veStr_Format(alpha, kNameSize, g.alpha, n);
        break;
    case Names::Particles:
        veStr_Format(colour, kNameSize, "%s%d.bmp", ParticleBase(g.weapon), n);
        veStr_Copy(alpha, kNameSize, colour);
        break;
    case Names::Animation:
        veStr_Format(colour, kNameSize, g.colour, FxPlayback.name, n);
        veStr_Format(alpha, kNameSize, g.alpha, FxPlayback.name, n);
        break;
    }
}

bool HasAnimation()
{
    return FxPlayback.name[0] != '\0' && veStr_ICompare(FxPlayback.name, "nohay") != 0;
}

// Counts the animation's frames; 0 after the critical error of a missing
// first frame or alpha frame.
int CountAnimation(FxPool* pool)
{
    // Reset before the early return, or a level without an animation would inherit an earlier
    // count. At 0 LoadGroup loads no frames and a playback ends on its first tick.
    FxPlayback.frameCount = 0;
    if (!HasAnimation())
        return 1;
    const Group& g = kGroups[sizeof kGroups / sizeof kGroups[0] - 1];
    for (int n = 1; n <= kFxAnimationFrames; ++n) {
        char colour[kNameSize];
        char alpha[kNameSize];
        NameOf(g, n, colour, alpha);
        // The first gap ends the animation: with files 1-5 and 7 present the count is 5. A missing
        // alpha below is an error at any number, since its colour frame exists.
        if (Missing(colour)) {
            if (n == 1) {
                Fx_Destroy(pool);
                Game_Error("[ERROR] No se ha encontrado el fichero '%s' de la animaci\xF3n '%s' de la zorvane "
                           "'Animacion'.\n",
                           colour, FxPlayback.name);
                return 0;
            }
            break;
        }
        if (Missing(alpha)) {
            Fx_Destroy(pool);
            Game_Error("[ERROR] No se ha encontrado el fichero Alfa '%s' de la animaci\xF3n '%s' de la zorvane "
                       "'Animacion'.\n",
                       alpha, FxPlayback.name);
            return 0;
        }
        FxPlayback.frameCount = n;
    }
    return 1;
}

int CheckParticles(FxPool* pool)
{
    static const char* const kClasses[3] = {"ConfigArmaUno", "ConfigArmaDos", "ConfigArmaTres"};
    for (int weapon = 0; weapon < 3; ++weapon)
        for (int n = 1; n <= 8; ++n) {
            char colour[kNameSize];
            char alpha[kNameSize];
            NameOf(kGroups[2 + weapon], n, colour, alpha);
            if (Missing(colour)) {
                Fx_Destroy(pool);
                // The literal is split after the escape because the c that follows is a
                // hexadecimal digit and would be read as part of it.
                Game_Error("[ERROR] No se ha encontrado el fichero '%s' de la animaci\xF3n de part\xED" "culas definida "
                           "en la zorvane '%s'.\n",
                           colour, kClasses[weapon]);
                return 0;
            }
        }
    return 1;
}

int LoadGroup(FxPool* pool, const Group& g)
{
    const int count = g.count < 0 ? FxPlayback.frameCount : g.count;
    for (int n = 1; n <= count; ++n) {
        char colour[kNameSize];
        char alpha[kNameSize];
        NameOf(g, n, colour, alpha);
        veBitmap* bitmap = Fx_LoadTexture(colour, alpha);
        const bool registered = bitmap && veWorld_RegisterBitmap(bitmap, pool->world);
        // A bitmap the world did not take has no slot to hold it, so it is given back here; a
        // registered one goes into its pool slot and is given back by Fx_Destroy.
        if (bitmap && !registered)
            veBitmap_Destroy(&bitmap);
        if (registered) {
            pool->bitmaps[g.first + n - 1] = bitmap;
            continue;
        }
        const char* format = !bitmap ? " [ERROR_SEC] Texturas '%s', '%s' inv\xE1lidas o inexistentes.\n"
                                     : " [ERROR_SEC] A\xF1" "adiendo texturas '%s', '%s'.\n";
        Fx_Destroy(pool);
        if (g.critical) {
            Game_Error(format, colour, alpha);
            return 0;
        }
        char line[2 * kNameSize + 96];
        veStr_Format(line, sizeof line, format, colour, alpha);
        veError_Add(kSource, __LINE__, line);
        return 0;
    }
    return 1;
}
} // namespace

int Fx_Create(FxPool* pool)
{
    if (!pool || !pool->world)
        return 0;
    // CountAnimation has to run before the groups are loaded, as the last group takes its length
    // from FxPlayback.frameCount. Whichever step fails has already emptied the pool and reported
    // the file.
    if (!CountAnimation(pool) || !CheckParticles(pool))
        return 0;
    for (const Group& g : kGroups)
        if (!LoadGroup(pool, g))
            return 0;
    return 1;
}

int Fx_Destroy(FxPool* pool)
{
    if (!pool)
        return 1;
    for (veBitmap*& b : pool->bitmaps) {
        if (!b)
            continue;
        // The bitmap leaves the world before it is destroyed, so that the world is not left
        // holding it. Items are not touched: those still running find empty slots and draw
        // nothing.
        if (pool->world)
            veWorld_UnregisterBitmap(b, pool->world);
        veBitmap_Destroy(&b);
        b = nullptr;
    }
    return 1;
}

FxItem* Fx_AllocItem(FxPool* pool)
{
    if (!pool)
        return nullptr;
    FxItem* first = pool->items;
    // The search starts at the item last taken or freed and goes once round the ring, stepping
    // from the last place back to the first. After kFxPoolItems looks without a free one the pool
    // is full.
    FxItem* at = pool->last ? pool->last : first;
    for (int i = 0; i < kFxPoolItems; ++i) {
        if (!at->used) {
            *at = FxItem{};
            at->used = 1;
            pool->last = at;
            return at;
        }
        at = at + 1 == first + kFxPoolItems ? first : at + 1;
    }
    return nullptr;
}

int Fx_Tick(FxPool* pool, float step)
{
    if (!pool)
        return 1;
    for (FxItem& item : pool->items)
        if (item.used && item.frame)
            item.frame(pool, &item, step);
    return 1;
}

int Fx_Spawn(FxPool* pool, const veVec3* position, int type)
{
    // A type without an entry is the one case that gives 0; a missing pool or position, or a full
    // pool, still gives 1, so the result does not tell whether anything was started.
    if (type < 0 || type >= kTypeCount || type == 3)
        return 0;
    if (!pool || !position)
        return 1;
    if (type == kAnimationType) {
        FxItem* item = Start(pool, *position, nullptr, PlayLevelAnimation);
        if (!item) {
            // A playback that never starts would leave ani1 dead until ani0.
            FxPlayback.state = 2;
            return 1;
        }
        // The inner clamp makes the upper bound at least 0. With firstFrame 12 and lastFrame 10
        // the start is frame 9.
        const int first = Cfg_ClampInt(FxPlayback.firstFrame, 0, Cfg_ClampInt(FxPlayback.lastFrame, 1, kFxAnimationFrames) - 1);
        // A later start is made by setting the item's time ahead: frame 4 at 8 frames a second is
        // 0.5 s, which FrameAt turns back into 4.
        if (first != 0)
            item->time = static_cast<float>(first) / PlaybackRate();
        return 1;
    }
    Start(pool, *position, &kTypeAnims[type], PlayAnim);
    return 1;
}

int Fx_ActorEmitter(FxEmitter* emitter, const veXform* transform, FxPool* pool, float step)
{
    if (!emitter || !transform || !pool)
        return 1;
    emitter->transform = *transform;
    const veVec3 at{transform->TX, transform->TY, transform->TZ};
    for (const EmitterFlag& f : kFlags) {
        if (!(emitter->flags & f.bit))
            continue;
        // The flags share one timer: with flags 1 and 2 set it gains two steps a tick, and the
        // flag that finds its period reached sets it back to 0.
        emitter->timer += step;
        if (!(emitter->timer >= f.period))
            continue;
        // Set to 0 and not lowered by the period, so a step of 0.1 s gives one puff and the rest
        // of the time is dropped.
        emitter->timer = 0.0f;
        if (f.puff < 0)
            EmitImpact(pool, *transform);
        else
            Start(pool, at, &kPuffs[pool->remoteView ? 1 : 0][f.puff], PlayAnim);
    }
    return 1;
}

void Fx_RunEmitters(FxPool* pool, const Client* client, float step)
{
    if (!pool || !client)
        return;
    pool->remoteView = client->online && client->mode == ClientMode_Network;
    for (int row = 0; row < kClientEffectRows; ++row) {
        // Rows run through the temporary elements first, so row kClientTempElements is
        // elements[0]. client->effects and the pool's emitters go by the same row numbers.
        const Element& e =
            row < kClientTempElements ? client->temps[row] : client->elements[row - kClientTempElements];
        FxEmitter& emitter = pool->emitters[row];
        emitter.flags = e.used ? client->effects[row].status : 0;
        if (emitter.flags)
            Fx_ActorEmitter(&emitter, &e.transform, pool, step);
    }
}

int Fx_CountRunning(const FxPool* pool)
{
    int n = 0;
    if (pool)
        for (const FxItem& item : pool->items)
            n += item.used != 0;
    return n;
}
