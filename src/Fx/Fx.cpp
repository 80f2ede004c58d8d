#include "Fx/Fx.h"

#include "Bitmap/Bitmap.h"
#include "Fx/EffectManager.h"
#include "Game/GameMgr.h"
#include "Platform/Clock.h"

FxModuleState FxState;

int Fx_Random(void)
{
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
    return a + (b - a) * static_cast<float>(Fx_Random() % 1000 + 1) * 0.001f;
}

float Fx_RandomSpread(float r)
{
    return r * (static_cast<float>(Fx_Random() % 1000 + 1) * 0.002f - 1.0f);
}

veBitmap* Fx_LoadTexture(const char* colourFile, const char* alphaFile)
{
    if (!colourFile || !alphaFile)
        return nullptr;
    veBitmap* colour = veBitmap_CreateFromFileName(colourFile);
    veBitmap* alpha = colour ? veBitmap_CreateFromFileName(alphaFile) : nullptr;
    const bool ok = alpha && veBitmap_GetWidth(colour) == veBitmap_GetWidth(alpha) &&
                    veBitmap_GetHeight(colour) == veBitmap_GetHeight(alpha) && veBitmap_SetAlpha(colour, alpha);
    // The colour bitmap holds its own reference to its alpha.
    if (alpha)
        veBitmap_Destroy(&alpha);
    if (!ok && colour)
        veBitmap_Destroy(&colour);
    return ok ? colour : nullptr;
}

namespace {
EffectManager* CreateLevelEffects(veEngine* engine, veCamera* camera, veWorld* world)
{
    return EM_Create(engine, camera, world);
}

int TickLevelEffects(EffectManager* manager)
{
    return EM_Tick(manager);
}

void DestroyLevelEffects(EffectManager* manager)
{
    EM_Destroy(manager);
}
} // namespace

void Fx_SetGameLinks(GameMgrLinks* links)
{
    if (!links)
        return;
    links->CreateEffectManager = CreateLevelEffects;
    links->TickEffectManager = TickLevelEffects;
    links->DestroyEffectManager = DestroyLevelEffects;
}
