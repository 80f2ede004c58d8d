/*
 * Turns the level's Corona entities into records and, frame by frame, submits a sprite for those
 * that are visible or still fading. Corona_Create fills the global Coronas and then loads the
 * textures; Corona_Frame works only for the world remembered there, and Corona_Destroy unregisters
 * the textures from that same world. Each record's clock, lastSeen and lastSize carry its fade
 * from one frame to the next.
 */
#include "Fx/Corona.h"

#include <cmath>

#include "Base/Heap.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Fx/Fx.h"
#include "Game/GameGlobals.h"
#include "Game/LevelConfig.h"
#include "World/Collision.h"
#include "World/Entities.h"
#include "World/UserPoly.h"
#include "World/World.h"

CoronaState Coronas;

namespace {
constexpr const char* kClass = "Corona";
constexpr int32_t kTraceContents = 67;
constexpr int kSpriteKind = 2;
constexpr uint32_t kCoronaFlags = 3;
// Integers up to 2^24 convert to float exactly, and the difference of two distances within this
// limit cannot overflow.
constexpr int32_t kMaxInt = 1 << 24;

// Fields by the word of the data block where they begin (Fx_IntAt and the
// like): the colour's unused fourth word may be a "color"'s own or a field
// of its own.
enum Word {
    W_Position = 3,
    W_Fade = 6,
    W_FadeTime = 7,
    W_NearSize = 8,
    W_FarSize = 9,
    W_MaxDistance = 10,
    W_FarDistance = 11,
    W_NearDistance = 12,
    W_TurnsWithModel = 13,
    W_Model = 14,
    W_Colour = 15,
    W_Active = 19,
    W_Number = 20,
    W_Alpha = 21,
    W_Texture = 22,
};

// A NaN or infinite step added to a clock would stay in it for good, so such values are replaced
// first.
float Finite(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

Corona Read(veWorld* world, const CfgEntity* f)
{
    Corona c{};
    c.position = Fx_TripleAt(f, W_Position, veVec3{0, 0, 0});
    c.fade = Fx_IntAt(f, W_Fade, 0);
    c.fadeTime = Cfg_Clamp(Fx_FloatAt(f, W_FadeTime, 0.0f), 0.0f, 1.0e6f);
    c.nearSize = Cfg_ClampInt(Fx_IntAt(f, W_NearSize, 0), 0, kMaxInt);
    c.farSize = Cfg_ClampInt(Fx_IntAt(f, W_FarSize, 0), 0, kMaxInt);
    c.maxDistance = Cfg_ClampInt(Fx_IntAt(f, W_MaxDistance, 0), 0, kMaxInt);
    c.farDistance = Cfg_ClampInt(Fx_IntAt(f, W_FarDistance, 0), 0, kMaxInt);
    c.nearDistance = Cfg_ClampInt(Fx_IntAt(f, W_NearDistance, 0), 0, kMaxInt);
    c.turnsWithModel = Fx_IntAt(f, W_TurnsWithModel, 0);
    c.model = static_cast<veBspModel*>(Fx_RefAt(f, W_Model, veField_Model));
    const veVec3 colour = Fx_TripleAt(f, W_Colour, veVec3{255, 255, 255});
    c.colour[0] = Cfg_Clamp(colour.x, 0.0f, 255.0f);
    c.colour[1] = Cfg_Clamp(colour.y, 0.0f, 255.0f);
    c.colour[2] = Cfg_Clamp(colour.z, 0.0f, 255.0f);
    c.active = Fx_IntAt(f, W_Active, 1);
    c.number = Fx_IntAt(f, W_Number, 0);
    c.alpha = Cfg_Clamp(Fx_FloatAt(f, W_Alpha, 255.0f), 0.0f, 255.0f);
    const int32_t texture = Fx_IntAt(f, W_Texture, 1);
    // Corona_Frame indexes the textures with this number minus 1, so it must lie in 1 to 10; 11
    // becomes 1, not 10.
    c.texture = texture >= 1 && texture <= kCoronaTextures ? texture : 1;
    c.leaf = veWorld_LeafAtPoint(world, &c.position);
    return c;
}

// The textures of an earlier level whose world is gone: only destroyed.
void ForgetTextures(bool unregister)
{
    for (veBitmap*& b : Coronas.textures) {
        if (!b)
            continue;
        // The bitmap is unregistered before it is destroyed. Corona_Create passes false, because
        // the remembered world may be gone and must not be touched.
        if (unregister && Coronas.world)
            veWorld_UnregisterBitmap(b, Coronas.world);
        veBitmap_Destroy(&b);
        b = nullptr;
    }
}

void FreeRecords()
{
    veHeap_Free(Coronas.coronas);
    Coronas.coronas = nullptr;
    Coronas.count = 0;
}

// On failure the textures already stored stay in their slots until the next ForgetTextures; a
// bitmap that fails to register is in no slot yet, so it is destroyed here.
int LoadTextures(veWorld* world)
{
    for (int n = 1; n <= kCoronaTextures; ++n) {
        char colour[64];
        char alpha[64];
        veStr_Format(colour, sizeof colour, "bmp\\fx\\corona%02d.bmp", n);
        veStr_Format(alpha, sizeof alpha, "bmp\\fx\\a_corona%02d.bmp", n);
        veBitmap* b = Fx_LoadTexture(colour, alpha);
        if (!b) {
            Game_Error("[ERROR] No se han podido cargar las texturas de coronas: '%s' y '%s' \n", colour, alpha);
            return 0;
        }
        if (!veWorld_RegisterBitmap(b, world)) {
            veBitmap_Destroy(&b);
            Game_Error("[ERROR] No se ha podido crear la textura de la corona n\xFAmero %d \n", n);
            return 0;
        }
        Coronas.textures[n - 1] = b;
    }
    return 1;
}
} // namespace

int Corona_Create(veWorld* world)
{
    ForgetTextures(false);
    FreeRecords();
    Coronas.world = nullptr;
    const int count = Cfg_Count(world, kClass);
    if (count == 0)
        return 1;
    Coronas.coronas = static_cast<Corona*>(veHeap_AllocateClear(sizeof(Corona) * static_cast<size_t>(count)));
    if (!Coronas.coronas)
        return 0;
    for (const veLevelEntity* e = Cfg_Next(world, kClass, nullptr); e && Coronas.count < count;
         e = Cfg_Next(world, kClass, e)) {
        CfgEntity f;
        Cfg_Open(&f, world, e);
        Coronas.coronas[Coronas.count++] = Read(world, &f);
    }
    // Set before loading, so that after a failure part way Corona_Destroy still has the world to
    // unregister the loaded textures from.
    Coronas.world = world;
    return LoadTextures(world);
}

// Between the two distances the size runs in a straight line: with sizes 10 and 50 at distances
// 100 and 500, d = 200 gives 10 + 40 x 100 / 400 = 20. The interpolation is reached only with d
// between near and far, so span is above 0 even for equal or swapped distances.
float Corona_SizeAt(const Corona* c, float d)
{
    if (!c)
        return 0.0f;
    const float nearSize = static_cast<float>(c->nearSize);
    const float farSize = static_cast<float>(c->farSize);
    if (d >= static_cast<float>(c->farDistance))
        return farSize;
    if (d <= static_cast<float>(c->nearDistance))
        return nearSize;
    const float span = static_cast<float>(c->farDistance - c->nearDistance);
    return nearSize + (farSize - nearSize) * (d - static_cast<float>(c->nearDistance)) / span;
}

int Corona_Frame(veWorld* world, const veXform* camera, float step)
{
    if (!world || world != Coronas.world || !camera)
        return 1;
    step = Finite(step, 0.0f);
    const veVec3 eye{camera->TX, camera->TY, camera->TZ};
    for (int i = 0; i < Coronas.count; ++i) {
        Corona& c = Coronas.coronas[i];
        // Skipping also stops the clock, so a fade pauses while the corona is inactive or its leaf
        // out of view, and resumes from there.
        if (!c.active || !veWorld_LeafVisible(world, c.leaf))
            continue;
        const veVec3 at = Fx_PlaceOnModel(c.position, c.model, c.turnsWithModel);
        const float dx = eye.x - at.x, dy = eye.y - at.y, dz = eye.z - at.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        const bool clear = !veCollision_TraceSegment(world, &at, &eye, kTraceContents, veQuery_Models, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr, -1, nullptr, nullptr);
        const bool visible = clear && d < static_cast<float>(c.maxDistance);
        if (visible)
            c.lastSeen = c.clock;
        // With fadeTime 2 and lastSeen 5, the fade lasts while the clock is at most 7; at 6 the
        // corona has half its last size. One that was never visible has lastSize 0 and so fades at
        // size 0.
        const bool fading = !visible && c.fade && c.clock <= c.fadeTime + c.lastSeen;
        if (visible || fading) {
            float size;
            if (visible) {
                size = Corona_SizeAt(&c, d);
                c.lastSize = size;
            } else {
                // A fade time of 0 shows the last size for the one frame.
                const float left = c.fadeTime > 0.0f ? 1.0f - (c.clock - c.lastSeen) / c.fadeTime : 1.0f;
                // lastSize is not changed here, so each frame scales the size from the moment of
                // hiding and the shrinking is linear.
                size = Cfg_Clamp(Finite(left, 0.0f), 0.0f, 1.0f) * c.lastSize;
            }
            const veUserVertex v = {.x = at.x,
                                    .y = at.y,
                                    .z = at.z,
                                    .u = 0.0f,
                                    .v = 0.0f,
                                    .r = c.colour[0],
                                    .g = c.colour[1],
                                    .b = c.colour[2],
                                    .a = c.alpha};
            veBitmap* texture = Coronas.textures[c.texture - 1];
            if (texture)
                veUserPoly_NewOnce(world, &v, 1, texture, kSpriteKind, kCoronaFlags, size * kCoronaScale);
        }
        c.clock += step;
    }
    return 1;
}

int Corona_Destroy(void)
{
    Game_Log("Liberando memoria de zorvanees 'Corona'");
    bool loaded = false;
    for (veBitmap* b : Coronas.textures)
        loaded |= b != nullptr;
    // Both this and the loaded flag are taken before the cleanup, which empties the slots and
    // clears the world; the cleanup runs in full whichever result follows.
    const bool listed = veWorld_HasBitmapList(Coronas.world);
    ForgetTextures(true);
    FreeRecords();
    Coronas.world = nullptr;
    if (loaded && !listed)
        return 0;
    Game_Log("Liberaci\xF3n de memoria de zorvanees 'Corona' OK");
    return 1;
}

// Records that already had this state are counted too. Their clocks are left alone.
int Corona_Switch(int32_t number, int32_t active)
{
    int switched = 0;
    for (int i = 0; i < Coronas.count; ++i) {
        Corona& c = Coronas.coronas[i];
        if (number == 0 || c.number == number) {
            c.active = active;
            ++switched;
        }
    }
    return switched;
}
