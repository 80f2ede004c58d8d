/*
 * Loads the level's scene extras: fog, fixed cameras, the animation, the energy weapon's frames
 * and a check for lights buried in solid geometry. Settings go into LevelScene, which the readers
 * reset before they look for entities; the frame bitmaps live apart in EnergyFrames and outlast a
 * load. A camera that is active at the start is handed to the player control by number. The energy
 * and animation readers return 0 when a needed file or sound fails, and the others always return
 * 1.
 */
#include "Game/LevelConfigScene.h"

#include <cstdio>
#include <cstring>

#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Engine/Engine.h"
#include "Game/GameGlobals.h"
#include "Game/GameMgr.h"
#include "Game/Level.h"
#include "Game/LevelConfig.h"
#include "Game/PlayerControl.h"
#include "Vfs/Vfs.h"
#include "World/Collision.h"
#include "World/Entities.h"
#include "World/World.h"

SceneConfig LevelScene;
// The first index is the animation number, with 0 unused; the second counts from 0, so the file
// numbered 1 is in slot 0. LoadFrames destroys the old bitmaps of the number it is loading and of
// no other.
veBitmap* EnergyFrames[kEnergyAnimations + 1][kEnergyFrames];

namespace {
constexpr size_t kFramePathSize = 96;
constexpr int32_t kSolid = 0x1;

void CopyText(char* out, size_t size, const char* text)
{
    veStr_Copy(out, size, text ? text : "");
}

bool Exists(const char* path)
{
    // Without a main file system every file counts as missing.
    veVFile* root = veVfs_GetMainSystem();
    return root && veVfs_FileExists(root, path);
}

// One frame and its alpha twin, registered with the world; null after the
// critical error.
veBitmap* LoadFrame(veWorld* world, const char* image, const char* alpha)
{
    // Both names must pass the check before either file is opened, and the mask is loaded only
    // once the image has been.
    veBitmap* bitmap =
        Level_FileNameInside(image) && Level_FileNameInside(alpha) ? veBitmap_CreateFromFileName(image) : nullptr;
    veBitmap* mask = bitmap ? veBitmap_CreateFromFileName(alpha) : nullptr;
    if (!bitmap || !mask || !veBitmap_SetAlpha(bitmap, mask)) {
        // Either pointer may still be null here, depending on which step failed.
        veBitmap_Destroy(&mask);
        veBitmap_Destroy(&bitmap);
        Game_Error("[ERROR] Ficheros '%s' o/y '%s' de zorvane 'Fx_ArmaEnergia' inexistentes o erroneos.\n", image,
                   alpha);
        return nullptr;
    }
    veBitmap_Destroy(&mask);
    // The frame has to be registered with the world to be usable. If that fails it is destroyed at
    // once, so the caller never receives a half-prepared bitmap.
    if (!veWorld_RegisterBitmap(bitmap, world)) {
        veBitmap_Destroy(&bitmap);
        Game_Error("[ERROR] A\xF1" "adiendo im\xE1genes '%s' o/y '%s' de zorvane 'Fx_ArmaEnergia'.\n", image, alpha);
        return nullptr;
    }
    return bitmap;
}

// Loads prefix1.bmp, prefix2.bmp and so on, each with its alpha file, until a number is missing or
// the slots are full. If files 1, 2 and 4 exist, the count is 2 and file 4 is never looked for.
// Having no first image is an error, and so is an image without its alpha file. Returns 0 on
// error.
int LoadFrames(veWorld* world, int number)
{
    EnergyAnimation& a = LevelScene.energy[number];
    veBitmap** frames = EnergyFrames[number];
    for (int i = 0; i < kEnergyFrames; ++i)
        if (frames[i])
            veBitmap_Destroy(&frames[i]);
    // Set to 0 first and raised after each loaded frame, so after a failure it still counts only
    // the frames that are ready. Slots at or beyond the count are not part of the animation.
    a.frameCount = 0;
    for (int i = 1; i <= kEnergyFrames; ++i) {
        char image[kFramePathSize], alpha[kFramePathSize];
        std::snprintf(image, sizeof image, "%s%d.bmp", a.imagePrefix, i);
        std::snprintf(alpha, sizeof alpha, "%s%d.bmp", a.alphaPrefix, i);
        if (!Exists(image)) {
            if (i > 1)
                break;
            Game_Error("[ERROR] No se ha encontrado el fichero '%s' de la animaci\xF3n de una zorvane "
                       "'Fx_ArmaEnergia'.\n",
                       image);
            return 0;
        }
        if (!Exists(alpha)) {
            Game_Error("[ERROR] No se ha encontrado el fichero Alfa '%s' de la animaci\xF3n de una zorvane "
                       "'Fx_ArmaEnergia'.\n",
                       alpha);
            return 0;
        }
        frames[i - 1] = LoadFrame(world, image, alpha);
        if (!frames[i - 1])
            return 0;
        a.frameCount = i;
    }
    // Slot 0 is filled by now, because a missing first image has already returned 0.
    a.firstWidth = veBitmap_GetWidth(frames[0]);
    // Half the first frame's width, scaled by the entity's second float: a width of 64 and a value
    // of 0.5 give 32 x 0.5 x 1.9 = 30.4.
    a.size = static_cast<float>(a.firstWidth) / 2.0f * a.values[1] * 1.9f;
    return 1;
}

// The light's position: its class's "origin" field, which the engine's
// light classes do not put first.
bool LightPosition(const veWorld* world, const veLevelEntity* light, veVec3* out)
{
    const veFieldType* cls = veEntity_GetClass(light);
    const veEntityField* origin = cls ? veEntity_FindField(cls, "origin") : nullptr;
    CfgEntity e;
    if (!origin || !Cfg_Open(&e, world, light))
        return false;
    // Cfg_Point wants a place number and not a field, so the place is found by comparing field
    // pointers.
    for (int place = 0; place < e.fieldCount; ++place)
        if (e.fields[place] == origin) {
            const veVec3 none{0, 0, 0};
            *out = Cfg_Point(&e, place, none);
            return true;
        }
    return false;
}
} // namespace

int Cfg_ReadFxNiebla(veEngine* engine, veWorld* world)
{
    LevelFog& fog = LevelScene.fog;
    fog = LevelFog{};
    if (engine) {
        // Fog set by the previous level would otherwise stay on in the engine. Without an engine
        // the settings are still read into LevelScene.
        veEngine_SetFog(engine, 0, fog.r, fog.g, fog.b, fog.start, fog.end);
        veEngine_ApplyFog(engine);
    }
    // Places: enabled 1, start 2, end 3, r 4, g 5, b 6, one value 7, no far
    // clip 8. The values of each entity up to the first enabled one are
    // the level's.
    for (const veLevelEntity* it = Cfg_Next(world, "Fx_Niebla", nullptr); it;
         it = Cfg_Next(world, "Fx_Niebla", it)) {
        CfgEntity e;
        Cfg_Open(&e, world, it);
        // Each value falls back to what the entities before it left: a disabled entity's start of
        // 100 serves an enabled one after it that gives no start. If none is enabled, the last
        // entity's values stay, with enabled unset.
        fog.start = Cfg_Float(&e, 2, fog.start);
        fog.end = Cfg_Float(&e, 3, fog.end);
        fog.r = Cfg_Float(&e, 4, fog.r);
        fog.g = Cfg_Float(&e, 5, fog.g);
        fog.b = Cfg_Float(&e, 6, fog.b);
        fog.extra = Cfg_Float(&e, 7, fog.extra);
        if (!Cfg_Int(&e, 1, 0))
            continue;
        Game_Log("Sistema de niebla");
        fog.enabled = 1;
        if (engine) {
            veEngine_SetFog(engine, 1, fog.r, fog.g, fog.b, fog.start, fog.end);
            veEngine_ApplyFog(engine);
        }
        if (Cfg_Int(&e, 8, 0)) {
            fog.mode = FogMode_NoFarClip;
        } else {
            fog.farClip = 1;
            fog.mode = FogMode_FarClip;
        }
        Game_Log("Sistema de niebla OK");
        // Entities after the first enabled one are not read at all.
        break;
    }
    return 1;
}

int Cfg_ReadCamaraFija(veWorld* world)
{
    for (FixedCamera& c : LevelScene.cameras)
        c = FixedCamera{};
    // Places: position 0, active at start 1, number 2, value 3, angles 4,
    // look at the target 5, model 6, target 7.
    Cfg_ForEach(world, "CamaraFija", [](const CfgEntity* e) {
        const int32_t number = Cfg_Int(e, 2, 0);
        if (number < 1 || number > kFixedCameras)
            return;
        // A repeated number writes over the same camera. Its target is the exception: it changes
        // only when the entity's reference resolves to a point, and otherwise stays as it was.
        FixedCamera& c = LevelScene.cameras[number];
        const veVec3 zero{0, 0, 0};
        c.used = 1;
        c.position = Cfg_Point(e, 0, zero);
        c.activeAtStart = Cfg_Int(e, 1, 0);
        c.value = Cfg_Float(e, 3, 0.0f);
        c.angles = Cfg_Point(e, 4, zero);
        c.lookAtTarget = Cfg_Int(e, 5, 0);
        // Only a pointer to the model is kept, so it must not be used once the world it came from
        // is gone.
        c.model = static_cast<veBspModel*>(Cfg_Ref(e, 6, veField_Model));
        veVec3 target{0, 0, 0};
        if (Cfg_RefPoint(e, 7, &target))
            c.target = target;
        // With several cameras active at the start, the last one read wins. With none, the pending
        // camera is left alone.
        if (c.activeAtStart)
            PlayerCtl.pendingFixedCamera = number;
    });
    return 1;
}

int Cfg_ReadAnimacion(veWorld* world, GameMgr* mgr)
{
    LevelAnimation& a = LevelScene.animation;
    // This marker stands when the level has no Animacion entity; an entity with a blank frames
    // field replaces it with an empty text.
    veStr_Copy(a.frames, sizeof a.frames, "nohay");
    a.pending = 0;
    CfgEntity e;
    if (!Cfg_Open(&e, world, Cfg_Next(world, "Animacion", nullptr)))
        return 1;
    // Places: sound 2, play at start 4, frames 5, animation number 8.
    CopyText(a.frames, sizeof a.frames, Cfg_String(&e, 5));
    const char* sound = Cfg_String(&e, 2);
    if (sound && sound[0])
        veStr_Format(a.sound, sizeof a.sound, "wav\\%s.wav", sound);
    else
        veStr_Copy(a.sound, sizeof a.sound, "wav\\animacion.wav");
    // The sound is registered even when the animation does not play at the start, and a failure
    // here fails the reader before anything is made pending.
    if (!GameMgr_SetSoundIndex(kAnimationSound, mgr, a.sound))
        return 0;
    if (!a.pending && Cfg_Int(&e, 4, 0))
        a.pending = Cfg_Int(&e, 8, 0);
    return 1;
}

int Cfg_ReadFxArmaEnergia(veWorld* world)
{
    // Records are collected first and bitmaps loaded afterwards, so when two entities share a
    // number only the last one's files are opened.
    for (int n = 1; n <= kEnergyAnimations; ++n)
        LevelScene.energy[n] = EnergyAnimation{};
    // Places: active 1, number 2, image prefix 3, alpha prefix 4, shot
    // sound 5, then two floats, an int, two floats and four values.
    Cfg_ForEach(world, "Fx_ArmaEnergia", [](const CfgEntity* e) {
        const int32_t number = Cfg_Int(e, 2, 0);
        if (!Cfg_Int(e, 1, 0) || number < 1 || number > kEnergyAnimations)
            return;
        EnergyAnimation& a = LevelScene.energy[number];
        a = EnergyAnimation{};
        a.active = 1;
        // Only a prefix is built here; LoadFrames adds the frame number and the extension.
        Cfg_MakePath(a.imagePrefix, sizeof a.imagePrefix, "bmp\\fx\\", Cfg_String(e, 3), nullptr);
        Cfg_MakePath(a.alphaPrefix, sizeof a.alphaPrefix, "bmp\\fx\\", Cfg_String(e, 4), nullptr);
        Cfg_MakePath(a.shotSound, sizeof a.shotSound, "wav\\armas\\", Cfg_String(e, 5), ".wav");
        a.values[0] = Cfg_Float(e, 6, 0.0f);
        a.values[1] = Cfg_Float(e, 7, 0.0f);
        a.count = Cfg_Int(e, 8, 0);
        a.values2[0] = Cfg_Float(e, 9, 0.0f);
        a.values2[1] = Cfg_Float(e, 10, 0.0f);
        for (int i = 0; i < 4; ++i)
            a.more[i] = Cfg_Int(e, 11 + i, 0);
    });
    // The first animation that fails ends the loop. Those with higher numbers stay marked active
    // but have a frame count of 0.
    for (int n = 1; n <= kEnergyAnimations; ++n)
        if (LevelScene.energy[n].active && !LoadFrames(world, n))
            return 0;
    return 1;
}

int Cfg_CheckLights(veWorld* world)
{
    // The test box reaches one unit from the light in each direction, so a light just outside a
    // wall can be reported too.
    const veVec3 low{-1, -1, -1}, high{1, 1, 1};
    for (const veLevelEntity* it = Cfg_Next(world, "Light", nullptr); it; it = Cfg_Next(world, "Light", it)) {
        veVec3 at;
        if (!LightPosition(world, it, &at))
            continue;
        // Zeroed for each light, so a test that finds nothing leaves no contents to report. The
        // outcome is only logged; the light itself is not changed.
        veContentsResult r{};
        veCollision_TestBox(world, &at, &low, &high, veQuery_Models, -1, nullptr, nullptr, &r);
        if (r.contents & kSolid) {
            char name[64];
            veEntity_CopyName(it, sizeof name, name);
            Game_Log("Zorvane '%s' est\xE1 dentro de un bloque s\xF3lido del nivel.", name);
        }
    }
    return 1;
}
