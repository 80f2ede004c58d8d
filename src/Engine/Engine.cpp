// The engine object's worlds, frame bracket, queued text, screen drawing and
// its fog, shadow and gamma settings.
#include "Engine/BitmapList.h"
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"

#include "Base/Error.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Engine/Camera.h"
#include "Platform/Clock.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

namespace {

// Keeps the engine's registered worlds, brackets each frame and draws text and bitmaps on the
// screen through the bound driver. The counted world slots are the source from which the compact
// activeWorlds list is rebuilt, and a change of slots sets dirty flags that veEngine_StartFrame
// acts on through veEngine_RebindIfDirty. Text is only queued when printed; veEngine_FinishFrame
// draws it just before the scene ends. Fog and gamma settings are stored in the engine even with
// no driver bound, and have separate apply functions that send the stored values.
constexpr const char* kSource = kEngineSource;
constexpr int kPrintBufferSize = 1024;
constexpr int kIntensityStep = 14;
constexpr int kIntensityLow = 50;
constexpr int kIntensityHigh = 256;
constexpr int kStatsX = 2;
constexpr int kStatsY = 2;
constexpr int kStatsLineStep = 15;
constexpr float kGammaChangeStep = 0.01f;
constexpr float kGammaApplyStep = 0.1f;
constexpr uint32_t kScreenQuadFlags = kPoly_DrawNow | kPoly_NoDepthTest | kPoly_NoDepthWrite | kPoly_Clamp;

// A slot is in use while its count is above zero, so the pointer is compared only in such slots.
// Returns -1 when the world is not registered.
int FindWorldSlot(const veEngine* engine, const veWorld* world)
{
    for (int i = 0; i < kEngineMaxWorlds; ++i)
        if (engine->worldSlots[i].references > 0 && engine->worldSlots[i].world == world)
            return i;
    return -1;
}

void MarkWorldDirty(const veEngine* engine, veWorld* world, int value)
{
    if (int* flag = engine->modules.world.BitmapsDirty(world))
        *flag = value;
}

// Takes a world's bitmaps and lightmaps out of the driver.
int DetachWorld(veEngine* engine, veWorld* world)
{
    int result = 1;
    veBitmapList* list = engine->modules.world.GetBitmapList(world);
    // A failure here does not skip the lightmaps below: both kinds are tried, and the result
    // reports whether either failed.
    if (list && !veBitmapList_UnbindAll(list))
        result = 0;
    if (!veEngine_UnbindLightmaps(world, engine))
        result = 0;
    return result;
}

void FreeWorld(const veEngine* engine, veWorld* world)
{
    // Free takes the address of a pointer, so it is given a local copy and the caller's own
    // variable stays as it was.
    veWorld* owned = world;
    engine->modules.world.Free(&owned);
}

// Copies field by field because the two layouts differ: veEngineRect runs left, right, top,
// bottom, while DriverRect runs left, top, right, bottom.
void ToDriverRect(const veEngineRect& r, DriverRect* out)
{
    out->Left = r.left;
    out->Top = r.top;
    out->Right = r.right;
    out->Bottom = r.bottom;
}

} // namespace

// ---- Worlds ----

int veEngine_RegisterWorld(veWorld* world, veEngine* engine)
{
    if (!world || !engine) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    const int slot = FindWorldSlot(engine, world);
    // Registering a world again only raises the slot's count. The module's own reference is taken
    // once, on the first registration, and is matched by one FreeWorld when the slot is given up.
    if (slot >= 0) {
        ++engine->worldSlots[slot].references;
        return 1;
    }
    int free = -1;
    for (int i = 0; i < kEngineMaxWorlds && free < 0; ++i)
        if (engine->worldSlots[i].references == 0)
            free = i;
    if (free < 0) {
        VE_ERROR(kSource, " [ERROR_ENG] No hay sitio para otro mundo");
        return 0;
    }
    engine->worldSlots[free].world = world;
    engine->worldSlots[free].references = 1;
    // The list is built from the slot counts, so this must follow the slot's assignment. The dirty
    // flags then leave the attaching of bitmaps to the next veEngine_StartFrame.
    veEngine_RebuildWorldList(engine);
    engine->bitmapsDirty = 1;
    MarkWorldDirty(engine, world, 1);
    engine->modules.world.AddReference(world);
    return 1;
}

int veEngine_UnregisterWorld(veEngine* engine, veWorld* world)
{
    if (!engine || !world) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    const int slot = FindWorldSlot(engine, world);
    if (slot < 0) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    veEngineWorldSlot& s = engine->worldSlots[slot];
    // Each registration needs its own unregistration: after three of the former, the first two
    // calls here only lower the count.
    if (--s.references > 0)
        return 1;
    // Detaching needs the world's bitmap list, so it must come before FreeWorld. With no driver
    // bound this step is skipped.
    if (veEngine_DriverBound(engine) && !DetachWorld(engine, world)) {
        // The world stays registered, so that a later attempt can still find it.
        s.references = 1;
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    // The slot is emptied before the rebuild, which reads the counts. The world is freed last,
    // when neither the slots nor activeWorlds point to it.
    s.world = nullptr;
    s.references = 0;
    veEngine_RebuildWorldList(engine);
    engine->bitmapsDirty = 1;
    FreeWorld(engine, world);
    return 1;
}

// Ignores how many registrations a world has: each used slot is emptied and its world freed once.
// Unlike veEngine_UnregisterWorld, a failed detach does not keep the world; it is logged and makes
// the result 0.
int veEngine_FreeAllWorlds(veEngine* engine)
{
    if (!engine) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    int result = 1;
    for (int i = 0; i < kEngineMaxWorlds; ++i) {
        veEngineWorldSlot& s = engine->worldSlots[i];
        if (!s.world || s.references <= 0)
            continue;
        veWorld* world = s.world;
        if (veEngine_DriverBound(engine) && !DetachWorld(engine, world)) {
            VE_ERROR(kSource, nullptr);
            result = 0;
        }
        s.world = nullptr;
        s.references = 0;
        FreeWorld(engine, world);
    }
    veEngine_RebuildWorldList(engine);
    engine->bitmapsDirty = 1;
    return result;
}

// Packs the used slots to the front in slot order and nulls the rest: with slots 0 and 2 in use,
// their worlds become entries 0 and 1. Must run after each change that fills or empties a slot,
// since other functions here walk activeWorlds.
void veEngine_RebuildWorldList(veEngine* engine)
{
    if (!engine)
        return;
    engine->activeWorldCount = 0;
    for (int i = 0; i < kEngineMaxWorlds; ++i) {
        if (engine->worldSlots[i].references > 0)
            engine->activeWorlds[engine->activeWorldCount++] = engine->worldSlots[i].world;
    }
    for (int i = engine->activeWorldCount; i < kEngineMaxWorlds; ++i)
        engine->activeWorlds[i] = nullptr;
}

void veEngine_SetWorldsDirty(veEngine* engine, int value)
{
    if (!engine)
        return;
    for (int i = 0; i < engine->activeWorldCount; ++i)
        MarkWorldDirty(engine, engine->activeWorlds[i], value);
}

// ---- Frame ----

int veEngine_StartFrame(veCamera* camera, veEngine* engine, int callerFlag)
{
    if (!engine) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    // Set before the driver checks, so it stays 1 even if this call then returns 0.
    // veEngine_FinishFrame clears it before its own driver check.
    engine->inFrame = 1;
    if (!veEngine_DriverBound(engine)) {
        VE_ERROR(kSource, " [ERROR_ENG] No hay driver de vídeo");
        return 0;
    }
    // Bitmaps must be attached before anything is drawn, because drawing and blitting refuse a
    // bitmap without a driver handle.
    if (!veEngine_RebindIfDirty(engine)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    // The clock starts after the rebinding, so time spent attaching bitmaps does not lower the
    // frame rate shown.
    engine->frameStartCount = Plat_QueryPerformanceCounter();
    std::memset(engine->counters, 0, sizeof(engine->counters));
    DriverRect rect = {};
    // Stays null when there is no camera, and the driver then gets no rectangle.
    const DriverRect* rectArg = nullptr;
    if (camera) {
        int left = 0, right = 0, top = 0, bottom = 0;
        if (veCamera_GetRect(camera, &left, &right, &top, &bottom)) {
            rect = {left, top, right, bottom};
            rectArg = &rect;
        }
    }
    if (!engine->driver->BeginScene(callerFlag, 1, 1, rectArg)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    return 1;
}

int veEngine_FinishFrame(veEngine* engine)
{
    if (!engine) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    engine->inFrame = 0;
    if (!veEngine_DriverBound(engine)) {
        VE_ERROR(kSource, " [ERROR_ENG] No hay driver de vídeo");
        return 0;
    }
    // Must come before EndScene, because the glyphs are blitted as part of the scene. The
    // statistics below are queued after this point, so they appear at the end of the next frame.
    veEngine_DrawQueuedText(engine);
    if (!engine->driver->EndScene()) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    if (engine->showStatistics) {
        engine->counters[veCounter_DriverPolys] = engine->driver->WorldPolyCount;
        const int64_t now = Plat_QueryPerformanceCounter();
        const int64_t ticks = now - engine->frameStartCount;
        // Counter ticks per second divided by ticks spent: a frequency of 10,000,000 and 200,000
        // ticks give 50. A zero or negative difference gives 0 instead of a division by zero.
        const float fps = ticks > 0 ? static_cast<float>(static_cast<double>(engine->timerFrequency) /
                                                         static_cast<double>(ticks))
                                    : 0.0f;
        // The ring overwrites its oldest entry, and frameNumber advances only while statistics are
        // on. The mean printed below multiplies the sum by a fixed 0.05, that is, over twenty
        // entries, so it does not follow a change of kEngineFpsRing.
        engine->fpsRing[engine->frameNumber % kEngineFpsRing] = fps;
        ++engine->frameNumber;
        engine->lastFps = fps;
        float sum = 0.0f;
        for (float v : engine->fpsRing)
            sum += v;
        const int* c = engine->counters;
        int y = kStatsY;
        veEngine_PrintAt(engine, kStatsX, y, "Fps    : %2.2f / %2.2f", fps, sum * 0.05f);
        y += kStatsLineStep;
        veEngine_PrintAt(engine, kStatsX, y, "Polys  : %4i / %4i / %4i", c[veCounter_WorldPolys],
                         c[veCounter_WorldPolysSent], c[veCounter_DriverPolys]);
        y += kStatsLineStep;
        veEngine_PrintAt(engine, kStatsX, y, "Mirrors: %3i", c[veCounter_Mirrors]);
        y += kStatsLineStep;
        veEngine_PrintAt(engine, kStatsX, y, "Actors : %3i, Models: %3i", c[veCounter_Actors], c[veCounter_Models]);
        y += kStatsLineStep;
        veEngine_PrintAt(engine, kStatsX, y, "DLights: %3i", c[veCounter_DynamicLights]);
        y += kStatsLineStep;
        veEngine_PrintAt(engine, kStatsX, y, "Fog    : %3i", c[veCounter_FogLights]);
    }
    // Runs once per finished frame, so the speed of the change depends on the frame rate.
    veEngine_StepIntensities(engine);
    return 1;
}

int veEngine_DrawWorld(veWorld* world, veCamera* camera, veEngine* engine)
{
    if (!world || !camera || !engine) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    // RenderView is a function pointer that may be unset, so it is checked before the call.
    if (!engine->modules.world.RenderView) {
        VE_ERROR(kSource, " [ERROR_ENG] No hay render de mundos");
        return 0;
    }
    return engine->modules.world.RenderView(engine, world, camera);
}

// Moves each value up and down in steps of 14. Falling from 60 would give 46, below 50, so it
// turns and becomes 74. Rising from 250 would give 264, at or above 256, so it stays at 250 for
// that step and falls on the next. A value that starts within 50 to 255 stays there.
void veEngine_StepIntensities(veEngine* engine)
{
    if (!engine)
        return;
    for (int i = 0; i < kEngineIntensityCount; ++i) {
        int v = engine->intensities[i];
        if (engine->intensityDirections[i] == 0) {
            if (v - kIntensityStep < kIntensityLow) {
                v += kIntensityStep;
                engine->intensityDirections[i] = 1;
            } else {
                v -= kIntensityStep;
            }
        } else {
            v += kIntensityStep;
            if (v >= kIntensityHigh) {
                v -= kIntensityStep;
                engine->intensityDirections[i] = 0;
            }
        }
        engine->intensities[i] = static_cast<int16_t>(v);
    }
}

// ---- Queued text ----

int veEngine_PrintAt(veEngine* engine, int x, int y, const char* format, ...)
{
    if (!engine || !format)
        return 0;
    char buffer[kPrintBufferSize];
    va_list args;
    va_start(args, format);
    veStr_FormatV(buffer, sizeof(buffer), format, args);
    va_end(args);
    return veEngine_QueueText(engine, buffer, x, y);
}

int veEngine_QueueText(veEngine* engine, const char* text, int x, int y)
{
    if (!engine || !text)
        return 0;
    // Text that is too long is refused whole, not cut. This and a full queue return 0 without an
    // error-log entry.
    if (std::strlen(text) > static_cast<size_t>(kEngineTextMaxLength))
        return 0;
    if (engine->textLineCount >= kEngineTextLines)
        return 0;
    veEngineTextLine& line = engine->textLines[engine->textLineCount++];
    line.x = x;
    line.y = y;
    veStr_Copy(line.text, sizeof(line.text), text);
    return 1;
}

int veEngine_DrawQueuedText(veEngine* engine)
{
    if (!engine)
        return 0;
    int result = 1;
    for (int n = 0; n < engine->textLineCount; ++n) {
        const veEngineTextLine& line = engine->textLines[n];
        for (int i = 0; line.text[i]; ++i) {
            // Through unsigned char, codes from 128 up become 128 to 255. A signed char would make
            // them negative and index before the table.
            const int c = static_cast<unsigned char>(line.text[i]);
            // A skipped code still uses up its column, because the x position comes from i, not
            // from the number of glyphs drawn.
            if (c < kEngineFontFirstCode)
                continue;
            // One word packs the glyph's place in the font bitmap, x in the high half and y in the
            // low: 0x00080010 is x 8, y 16.
            const uint32_t origin = engine->glyphOrigins[c];
            const int gx = static_cast<int>(origin >> 16);
            const int gy = static_cast<int>(origin & 0xFFFF);
            // The glyph's eighth column is the gap to the next character.
            const veEngineRect source = {gx, gx + kEngineFontCellWidth - 1, gy, gy + kEngineFontCellHeight};
            if (!veEngine_BlitBitmap(engine, engine->font, line.x + kEngineFontCellWidth * i, line.y, &source)) {
                VE_ERROR(kSource, nullptr);
                result = 0;
            }
        }
    }
    // The queue is emptied even after a failed blit, so a line is tried once and the full capacity
    // is free again.
    engine->textLineCount = 0;
    return result;
}

// ---- Screen drawing ----

int veEngine_DrawScreenBitmap(const veEngineColor* color, const veEngineRect* rect, veEngine* engine,
                              veBitmap* bitmap, float alpha)
{
    if (!engine) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    // A null colour means white and a null rectangle the whole screen area.
    const veEngineColor c = color ? *color : veEngineColor{255.0f, 255.0f, 255.0f};
    veEngineRect r = rect ? *rect : veEngineRect{0, kScreenLimitX, 0, kScreenLimitY};
    // Without a bitmap, 8 x 8 gives the divisions below a nonzero divisor.
    float bitmapWidth = 8.0f, bitmapHeight = 8.0f;
    if (bitmap) {
        bitmapWidth = static_cast<float>(veBitmap_GetWidth(bitmap));
        bitmapHeight = static_cast<float>(veBitmap_GetHeight(bitmap));
        if (bitmapWidth <= 0.0f || bitmapHeight <= 0.0f) {
            VE_ERROR(kSource, nullptr);
            return 0;
        }
    }
    float uLeft = 0.0f, vTop = 0.0f, uRight = 1.0f, vBottom = 1.0f;
    float visibleWidth = bitmapWidth, visibleHeight = bitmapHeight;
    if (r.left < 0) {
        // A rectangle wholly off the screen is an error here, not a silent success. The other
        // three edges are treated the same way.
        if (r.right <= 0) {
            VE_ERROR(kSource, nullptr);
            return 0;
        }
        // Clipping moves the texture edge along with the screen edge, counting one texel per
        // pixel. For a bitmap 64 wide at left = -16, uLeft becomes 0.25, 48 texels remain and the
        // quad starts at 0.
        uLeft = static_cast<float>(-r.left) / bitmapWidth;
        visibleWidth = bitmapWidth + static_cast<float>(r.left);
        r.left = 0;
    }
    if (r.top < 0) {
        if (r.bottom <= 0) {
            VE_ERROR(kSource, nullptr);
            return 0;
        }
        vTop = static_cast<float>(-r.top) / bitmapHeight;
        visibleHeight = bitmapHeight + static_cast<float>(r.top);
        r.top = 0;
    }
    if (r.right > kScreenLimitX) {
        if (r.left >= kScreenLimitX) {
            VE_ERROR(kSource, nullptr);
            return 0;
        }
        // The visible width can be zero or negative when more was cut on the left than the bitmap
        // is wide, for example 64 - 80 = -16. Then uRight stays 1.
        if (visibleWidth > 0.0f)
            uRight = 1.0f - static_cast<float>(r.right - kScreenLimitX) / visibleWidth;
        r.right = kScreenLimitX - 1;
    }
    if (r.bottom > kScreenLimitY) {
        if (r.top >= kScreenLimitY) {
            VE_ERROR(kSource, nullptr);
            return 0;
        }
        if (visibleHeight > 0.0f)
            vBottom = 1.0f - static_cast<float>(r.bottom - kScreenLimitY) / visibleHeight;
        r.bottom = kScreenLimitY - 1;
    }
    const float left = static_cast<float>(r.left), right = static_cast<float>(r.right);
    const float top = static_cast<float>(r.top), bottom = static_cast<float>(r.bottom);
    // The corners run clockwise on the screen from the top left, each with the texture coordinates
    // of its own clipped edges.
    const DriverVertex quad[4] = {
        {left, top, 1.0f, uLeft, vTop, c.r, c.g, c.b, alpha},
        {right, top, 1.0f, uRight, vTop, c.r, c.g, c.b, alpha},
        {right, bottom, 1.0f, uRight, vBottom, c.r, c.g, c.b, alpha},
        {left, bottom, 1.0f, uLeft, vBottom, c.r, c.g, c.b, alpha},
    };
    uint32_t flags = kScreenQuadFlags;
    // Exactly 255 counts as opaque; any other alpha turns on blending.
    if (alpha != 255.0f)
        flags |= kPoly_Translucent;
    if (!veEngine_DrawScreenPoly(bitmap, 4, engine, quad, flags)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    return 1;
}

int veEngine_DrawScreenPoly(veBitmap* bitmap, int count, veEngine* engine, const DriverVertex* vertices,
                            uint32_t flags)
{
    if (!veEngine_DriverBound(engine) || !vertices || count < 1) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    // No bitmap means a plain polygon coloured by its vertices, so a null bitmap is valid here,
    // unlike in veEngine_BlitBitmap.
    if (!bitmap)
        return engine->driver->DrawShadedPoly(vertices, count, flags);
    if (!bitmap->handle) {
        VE_ERROR(kSource, " [ERROR_ENG] Bitmap sin textura en el driver");
        return 0;
    }
    // A bitmap at the head of a chain needs the matching polygon flag as well, so callers need not
    // know about chains and can pass plain flags.
    if (bitmap->useFlags & kBitmapUse_MultiTextureHead)
        flags |= kPoly_MultiTexture;
    if (bitmap->useFlags & kBitmapUse_BumpMapHead)
        flags |= kPoly_BumpChain;
    return engine->driver->DrawMeshPoly(vertices, count, bitmap->handle, flags);
}

int veEngine_BlitBitmap(veEngine* engine, veBitmap* bitmap, int x, int y, const veEngineRect* source)
{
    if (!veEngine_DriverBound(engine) || !bitmap || !bitmap->handle) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    // Filled only when a source is given. Otherwise the driver gets null and this stays unread.
    DriverRect rect;
    if (source)
        ToDriverRect(*source, &rect);
    if (!engine->driver->BlitDecal(bitmap->handle, source ? &rect : nullptr, x, y)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    return 1;
}

// ---- Window notifications ----

int veEngine_NotifyWindowMoved(veEngine* engine)
{
    // The driver may leave this entry unset. With no driver or no entry there is nothing to tell,
    // which counts as success.
    if (!veEngine_DriverBound(engine) || !engine->driver->WindowMoved)
        return 1;
    return engine->driver->WindowMoved();
}

int veEngine_NotifyActive(veEngine* engine, int active)
{
    if (!veEngine_DriverBound(engine) || !engine->driver->SetActive)
        return 1;
    return engine->driver->SetActive(active);
}

// ---- Fog, shadows, gamma, statistics ----

int veEngine_SetFog(veEngine* engine, int enable, float r, float g, float b, float start, float end)
{
    if (!engine) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    engine->fogEnable = enable;
    engine->fogR = r;
    engine->fogG = g;
    engine->fogB = b;
    engine->fogStart = start;
    engine->fogEnd = end;
    // The values are stored first, so with no driver bound the call still succeeds and a later
    // veEngine_ApplyFog can send them.
    return veEngine_ApplyFog(engine);
}

int veEngine_ApplyFog(veEngine* engine)
{
    if (!veEngine_DriverBound(engine))
        return 1;
    return engine->driver->ApplyFog(engine->fogEnable, engine->fogR, engine->fogG, engine->fogB, engine->fogStart,
                                    engine->fogEnd);
}

int veEngine_SetShadows(veEngine* engine, int enable, int lightCount, float r, float g, float b, float alpha)
{
    if (!engine) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    // A bound driver without actor shadows forces the switch off, while the light count and colour
    // are still stored. With no driver bound, enable is stored as given, without this check.
    if (veEngine_DriverBound(engine)) {
        const DriverPreferences* prefs = engine->driver->Preferences;
        if (!prefs || !(prefs->Words[0] & kPref0_ActorShadows))
            enable = 0;
    }
    engine->shadowEnable = enable;
    engine->shadowLightCount = lightCount;
    engine->shadowR = r;
    engine->shadowG = g;
    engine->shadowB = b;
    engine->shadowAlpha = alpha;
    return 1;
}

int veEngine_ChangeGamma(veEngine* engine, float gamma)
{
    if (!engine) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    // Written as a negated comparison so that NaN also becomes 0.01.
    if (!(gamma >= 0.01f))
        gamma = 0.01f;
    // Compared with the last gamma accepted: going from 1.0 to 1.005 changes nothing and returns
    // 1.
    if (std::fabs(gamma - engine->gammaWanted) < kGammaChangeStep)
        return 1;
    engine->gammaWanted = gamma;
    return veEngine_ApplyGamma(engine);
}

int veEngine_ApplyGamma(veEngine* engine)
{
    if (!engine) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    // Gamma is applied in one place only. If the driver's hardware gamma accepts the value, the
    // bitmaps get a neutral 1.0; if it is missing or refuses, the bitmaps get the wanted gamma
    // themselves.
    float toBitmaps = engine->gammaWanted;
    if (veEngine_DriverBound(engine)) {
        const DriverPreferences* prefs = engine->driver->Preferences;
        if (prefs && (prefs->Words[0] & kPref0_HardwareGamma) && engine->driver->SetGamma(engine->gammaWanted))
            toBitmaps = 1.0f;
    }
    // Smaller differences are not passed on to the bitmaps. The comparison is with the value last
    // applied, so small steps add up: after 1.0, a wanted 1.05 is skipped but 1.12 goes through.
    if (std::fabs(toBitmaps - engine->gammaApplied) < kGammaApplyStep)
        return 1;
    engine->gammaApplied = toBitmaps;
    if (engine->bitmapList && !veBitmapList_ApplyGamma(engine->bitmapList, toBitmaps)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    // Worlds keep bitmap lists of their own, so the engine's list alone is not enough. A world
    // without a list is passed over, and the first failure ends the loop.
    for (int i = 0; i < engine->activeWorldCount; ++i) {
        veBitmapList* list = engine->modules.world.GetBitmapList(engine->activeWorlds[i]);
        if (list && !veBitmapList_ApplyGamma(list, toBitmaps)) {
            VE_ERROR(kSource, nullptr);
            return 0;
        }
    }
    return 1;
}

int veEngine_SetStatistics(veEngine* engine, int on)
{
    if (!engine)
        return 0;
    // Any nonzero value is stored as 1.
    engine->showStatistics = on ? 1 : 0;
    return 1;
}

int veEngine_SaveScreenShot(veEngine* engine, const char* fileName)
{
    if (!veEngine_DriverBound(engine) || !fileName) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    if (!engine->driver->SaveScreenShot(fileName)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    return 1;
}
