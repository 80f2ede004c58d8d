/*
 * Builds and tears down the manager that holds the program's window, engine, camera and sound
 * device, and fills its tables of actors, textures, sounds and motion names. GameMgr_Create makes
 * the window and the engine; the camera comes later, from GameMgr_SetDriverMode. Drawing goes
 * between GameMgr_BeginFrame and GameMgr_EndFrame, which keep frameOpen so that frames never nest,
 * and the actor and texture setters refuse to work while it is set. GameMgr_Frame advances the
 * game time and the effect systems through the manager's own copy of the mgr links. Most failures
 * go to Game_Error, which may return, so each path still cleans up and returns 0.
 */
#include "Game/GameMgr.h"

#include <cstring>

#include "Actor/Actor.h"
#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Engine/Sound.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Level.h"
#include "Game/ModuleTable.h"
#include "Platform/Audio.h"
#include "Platform/Files.h"
#include "Vfs/Vfs.h"
#include "World/World.h"

namespace {
constexpr const char* kSource = ".\\GameMgr";
// The driver libraries sit beside the program, whose folder is the current
// directory.
constexpr const char* kDriverDirectory = ".";
constexpr size_t kDirectorySize = 260;
// The shared tail of the frame errors, passed as a "%s" argument. The literal is split after \xE1
// because the following f is a hexadecimal digit and would be read as part of the escape.
constexpr const char* kFrameHint =
    "\nNormalmente debido a una incompatibilidad de las texturas con el adaptador gr\xE1" "fico o por falta de "
    "memoria gr\xE1" "fica.";

// Keeps a frame's step between 0.001 and 0.1: 0 becomes 0.001, 0.02 stays, and 0.5 after a long
// stall becomes 0.1, so the effects never take one huge step.
float ClampStep(float step)
{
    // A NaN step (a clock that went wrong) counts as the shortest one.
    if (!(step >= 0.001f))
        return 0.001f;
    return step > 0.1f ? 0.1f : step;
}

// Secondary entries carry their own text; the caller's line is the entry's.
void Secondary(int line, const char* format, const char* name = nullptr, const char* second = nullptr)
{
    // Missing names become empty strings, since a null must not reach a "%s". A format may use
    // fewer than the two names; the extra arguments are then ignored.
    char text[300];
    veStr_Format(text, sizeof text, format, name ? name : "", second ? second : "");
    veError_Add(kSource, line, text);
}

veVFile* Root()
{
    return veVfs_GetMainSystem();
}
} // namespace

// Makes the parts in the order they depend on each other: imports, manager, window, engine, sound
// device. Once the manager exists, a failure hands the half-built record to GameMgr_Destroy and
// returns null. The first parameter is not used.
GameMgr* GameMgr_Create(void*, const char* applicationTitle, const GameImports* imports)
{
    // Checked before anything is made: a missing import names itself in the
    // log, and nothing is left to undo.
    if (!Game_SetImports(imports)) {
        VE_ERROR(kSource, " [ERROR_SEC] Creando gestor de procesos. Faltan importaciones del juego.");
        return nullptr;
    }
    // The cleared memory matters: GameMgr_Destroy may run after any step below and tells from null
    // fields what was never made. The table rows also start out unused.
    GameMgr* mgr = static_cast<GameMgr*>(veHeap_AllocateClear(sizeof(GameMgr)));
    if (!mgr) {
        veError_Add(kSource, __LINE__,
                    " [ERROR_SEC] Creando gestor de procesos. No hay suficiente memoria disponible.");
        return nullptr;
    }
    mgr->self = mgr;
    mgr->selfAgain = mgr;
    // A copy of its own: a later Game_SetImports changes Game_Imports but not the links this
    // manager calls.
    mgr->links = imports->mgr;
    mgr->window = Plat_WindowCreate(applicationTitle, kGameMgrWindowWidth, kGameMgrWindowHeight);
    if (!mgr->window) {
        VE_ERROR(kSource, " [ERROR_SEC] No se ha podido crear la ventana principal del programa.");
        GameMgr_Destroy(&mgr);
        return nullptr;
    }
    GameMgr_PlaceWindow(mgr->window, kGameMgrWindowWidth, kGameMgrWindowHeight);
    Plat_WindowShow(mgr->window, 1);
    char directory[kDirectorySize];
    if (!Plat_GetCurrentDirectory(directory, sizeof directory)) {
        VE_ERROR(kSource, " [ERROR_SEC] No se ha podido obtener el nombre de la carpeta del programa.");
        GameMgr_Destroy(&mgr);
        return nullptr;
    }
    veModuleTable modules;
    Game_FillModuleTable(&modules);
    mgr->engine = veSystem_NewEngine(mgr->window, kDriverDirectory, applicationTitle, &modules);
    if (!mgr->engine) {
        VE_ERROR(kSource, " [ERROR_SEC] No se ha podido crear el manejador del motor.");
        GameMgr_Destroy(&mgr);
        return nullptr;
    }
    // Without an audio device the game runs without positional sound.
    mgr->soundDevice = veSound_OpenDevice(mgr->window, &modules);
    // Only logged, not a failure. The null device stays in the manager, and GameMgr_SetSoundIndex
    // and GameMgr_SetMasterVolume test for it.
    if (!mgr->soundDevice)
        VE_ERROR(kSource, " [ERROR_SEC] No se ha podido crear el sistema de sonido posicional.");
    mgr->screenSize = (static_cast<uint32_t>(kGameMgrWindowWidth) << 16) | kGameMgrWindowHeight;
    mgr->gamma = 1.0f;
    mgr->farClip = 1;
    return mgr;
}

// Also the way out of a failed GameMgr_Create, so parts may be missing. The caller's pointer is
// null afterwards, which makes a second call do nothing.
void GameMgr_Destroy(GameMgr** mgrRef)
{
    if (!mgrRef || !*mgrRef)
        return;
    GameMgr* mgr = *mgrRef;
    Game_Log("Inicio de proceso de liberaci\xF3n de recursos globales");
    // Before the sound device goes, because the definitions in the sound rows belong to the
    // device's list.
    GameMgr_FreeSounds(mgr);
    BASS_Stop();
    BASS_Free();
    veCamera_Destroy(&mgr->camera);
    GameMgr_FreeWorld(mgr);
    // Released through the manager's own links, the same copy that GameMgr_Frame ticks the pool
    // with.
    if (mgr->fxPool && mgr->links.DestroyFxPool)
        mgr->links.DestroyFxPool(mgr->fxPool);
    mgr->fxPool = nullptr;
    // The console is the shell's: it destroys it before this.
    mgr->console = nullptr;
    veSound_DestroyDevice(&mgr->soundDevice);
    // The engine goes first: its driver still draws into the window.
    veSystem_DisposeEngine(&mgr->engine);
    if (mgr->window)
        Plat_WindowDestroy(mgr->window);
    veHeap_Free(mgr);
    *mgrRef = nullptr;
    Game_Log("Liberaci\xF3n de recursos globales OK");
}

// Runs the effect pool, the effect manager and the animated textures in that order. The first one
// to answer 0 is reported and the rest are skipped for this frame.
int GameMgr_Frame(GameMgr* mgr, float step)
{
    if (!mgr)
        return 0;
    step = ClampStep(step);
    // Sums the clamped steps, so it can fall behind the real clock after a stall. It has already
    // advanced when a system below fails.
    mgr->gameTime += step;
    const GameMgrLinks& l = mgr->links;
    // Fails only when the pool and its tick both exist and the tick answers 0; an absent system
    // counts as success. The two tests below work the same way.
    if (mgr->fxPool && l.TickFxPool && !l.TickFxPool(mgr->fxPool, step)) {
        Game_Error("[ERROR] En el sistema de efectos visuales.\n");
        return 0;
    }
    if (mgr->effectManager && l.TickEffectManager && !l.TickEffectManager(mgr->effectManager)) {
        Game_Error("[ERROR] Procesando efectos visuales. Fallo en 'EM_Tick'.\n");
        return 0;
    }
    if (mgr->procEngine && l.AnimateProcedures && !l.AnimateProcedures(mgr->procEngine, step)) {
        Game_Error("[ERROR] Procesando texturas animadas. Comprueba los ficheros .prc que puedas estar utilizando "
                   "para este nivel.\n");
        return 0;
    }
    return 1;
}

// Ends the view without touching the window or the engine; GameMgr_SetDriverMode makes the next
// camera. The console is only forgotten, since the shell owns it.
void GameMgr_FreeView(GameMgr* mgr)
{
    if (!mgr)
        return;
    veCamera_Destroy(&mgr->camera);
    mgr->console = nullptr;
}

// Records the screen size and replaces the camera with one that covers it. No driver call is made
// here.
int GameMgr_SetDriverMode(GameMgr* mgr, int width, int height)
{
    if (!mgr)
        return 0;
    // Tested before anything changes, so a refused size keeps the old screenSize and camera.
    if (width < kMinScreenWidth || width > kMaxScreenSide || height < kMinScreenHeight || height > kMaxScreenSide) {
        Game_Error("[ERROR 3] Asignando 'driver' de v\xED" "deo y resoluci\xF3n de pantalla.\n");
        return 0;
    }
    // Width in the upper 16 bits, height in the lower: 800 by 600 gives 0x03200258. A height above
    // 65,535 would spill into the width.
    mgr->screenSize = (static_cast<uint32_t>(width) << 16) | static_cast<uint32_t>(height);
    veCamera_Destroy(&mgr->camera);
    // The edges are inclusive, hence the minus one: 800 by 600 gives 0 to 799 and 0 to 599.
    const veCameraRect rect {0, width - 1, 0, height - 1};
    mgr->camera = veCamera_New(&rect);
    // On this path the new screenSize is already stored and the manager has no camera.
    if (!mgr->camera) {
        Game_Error("[ERROR] Creando encuadre de c\xE1mara.\n");
        return 0;
    }
    mgr->camera->zScale = 1.0f;
    // Set again for each new camera, because the setting went with the old one.
    if (mgr->farClipOption)
        veCamera_SetFarClip(mgr->camera, 1, kFarClipDistance);
    return 1;
}

// Opens the engine's frame on the manager's camera and marks it open. Each success must be matched
// by one GameMgr_EndFrame; clear goes to the engine and into the error texts as CS.
int GameMgr_BeginFrame(GameMgr* mgr, int clear)
{
    if (!mgr)
        return 0;
    // A second begin is refused without touching the flag: the first frame stays open and can
    // still be ended.
    if (mgr->frameOpen) {
        Game_Error("[ERROR 01_BGF] CS:%d en GameMgr_BeginFrame. %s\n", clear, kFrameHint);
        return 0;
    }
    if (!veEngine_StartFrame(mgr->camera, mgr->engine, clear)) {
        mgr->frameOpen = 0;
        Game_Error("[ERROR 02_BGF] CS:%d en GameMgr_BeginFrame. %s\n", clear, kFrameHint);
        return 0;
    }
    mgr->frameOpen = 1;
    return 1;
}

int GameMgr_EndFrame(GameMgr* mgr)
{
    if (!mgr)
        return 0;
    if (!mgr->frameOpen) {
        Game_Error("[ERROR 01_EDF] en GameMgr_EndFrame. %s\n", kFrameHint);
        return 0;
    }
    const int ended = veEngine_FinishFrame(mgr->engine);
    // Cleared before the result is looked at, so a failed finish does not leave the manager
    // believing a frame is open and refusing the next begin.
    mgr->frameOpen = 0;
    if (!ended) {
        Game_Error("[ERROR 02_EDF] en GameMgr_EndFrame. %s\n", kFrameHint);
        return 0;
    }
    return 1;
}

// Draws an optional picture and text at the same point in a complete frame of its own. A frame the
// caller had open is ended first and a new one begun afterwards, so on success frameOpen is as it
// was on entry.
int GameMgr_ClearBackground(GameMgr* mgr, int clear, veBitmap* bitmap, const char* text, int x, int y)
{
    if (!mgr)
        return 0;
    const int wasOpen = mgr->frameOpen;
    if (wasOpen && !GameMgr_EndFrame(mgr)) {
        Game_Error("[ERROR 01] CS:%d en 'GameMgr_ClearBackground'. GameMgr_EndFrame fall\xF3.\n", clear);
        return 0;
    }
    if (!GameMgr_BeginFrame(mgr, clear)) {
        Game_Error("[ERROR 02] CS:%d en 'GameMgr_ClearBackground'. GameMgr_BeginFrame fall\xF3.\n", clear);
        return 0;
    }
    if (bitmap)
        veEngine_BlitBitmap(mgr->engine, bitmap, x, y, nullptr);
    // Passed as an argument, so a percent sign in the text is not read as a format.
    if (text)
        veEngine_PrintAt(mgr->engine, x, y, "%s", text);
    if (!GameMgr_EndFrame(mgr)) {
        Game_Error("[ERROR 03] CS:%d 'GameMgr_ClearBackground'. GameMgr_EndFrame fall\xF3.\n", clear);
        return 0;
    }
    // The caller's new frame begins with clear 1, whatever value this call was given.
    if (wasOpen && !GameMgr_BeginFrame(mgr, 1)) {
        Game_Error("[ERROR 04] CS:%d 'GameMgr_ClearBackground'. GameMgr_BeginFrame fall\xF3.\n", clear);
        return 0;
    }
    return 1;
}

// The size is that of the client area, without the window's borders.
void GameMgr_PlaceWindow(PlatWindow window, int width, int height)
{
    if (window)
        Plat_WindowSetClientSize(window, width, height);
}

// Loads an actor file, puts the actor into the world and records it in the row. Bad arguments give
// 0 silently; later failures are reported. It needs a loaded world and no open frame.
int GameMgr_SetActorIndex(int index, GameMgr* mgr, const char* file)
{
    if (!mgr || !file || index < 0 || index >= kActorIndexRows)
        return 0;
    if (mgr->frameOpen) {
        Game_Error("[ERROR 1] Estado de 'frame' inv\xE1lido.\n");
        return 0;
    }
    if (!mgr->world) {
        Game_Error("[ERROR] Informaci\xF3n del nivel inv\xE1lida.\n");
        return 0;
    }
    ActorIndexRow& row = mgr->actorRows[index];
    if (row.used) {
        // A row named again replaces its actor: the old one would be lost
        // to the level's release otherwise.
        veWorld_DetachActor(row.actor, mgr->world);
        // The actor goes before the template it was created from. The row is emptied before the
        // new file is opened, so a failed load leaves it unused rather than with the old actor.
        veActor_Destroy(&row.actor);
        veActor_DestroyTemplate(&row.actorTemplate);
        row = ActorIndexRow {};
    }
    // A name that Level_FileNameInside rejects is never opened and ends in the same error as a
    // file that cannot be opened.
    veVFile* in = Level_FileNameInside(file) ? veVfs_OpenFile(file, Root(), veVfsFlag_ReadOnly) : nullptr;
    if (!in) {
        Game_Error("[ERROR] Abriendo el fichero: %s \n", file);
        return 0;
    }
    veActorTemplate* tmpl = veActor_ReadTemplate(in);
    // Closed before the template is tested, so both outcomes release the file.
    veVfs_Close(in);
    if (!tmpl) {
        Game_Error("[ERROR] Creando el modelo 3D del fichero: %s \n", file);
        return 0;
    }
    veActor* actor = veActor_Create(tmpl);
    // Nothing is in the row yet, so a failure must undo by hand: the actor if it was made, then
    // the template.
    if (!actor || !veWorld_AttachActor(actor, mgr->world, 0, 0)) {
        if (actor)
            veActor_Destroy(&actor);
        veActor_DestroyTemplate(&tmpl);
        Game_Error("[ERROR] A\xF1" "adiendo el modelo 3D del fichero: %s \n", file);
        return 0;
    }
    // From here the row owns both the template and the actor; it is marked used only once
    // everything has succeeded.
    row.actorTemplate = tmpl;
    row.actor = actor;
    veStr_Copy(row.file, sizeof row.file, file);
    row.used = 1;
    return 1;
}

// Loads a texture, merges an optional alpha picture into it and registers it with the world. A
// null alphaFile means the same as an empty one: no alpha.
int GameMgr_SetTextureIndex(const char* alphaFile, GameMgr* mgr, int index, const char* file)
{
    if (!mgr || !file || index < 0 || index >= kTextureRows)
        return 0;
    if (!alphaFile)
        alphaFile = "";
    if (mgr->frameOpen) {
        Game_Error("[ERROR 2] Estado de 'frame' inv\xE1lido.\n");
        return 0;
    }
    if (!mgr->world) {
        Game_Error("[ERROR 10] Asignando \xEDndice de textura: %s\n", file);
        return 0;
    }
    TextureIndexRow& row = mgr->textureRows[index];
    if (row.bitmap) {
        // Unregistered before it is destroyed, or the world would keep a pointer to a freed
        // bitmap.
        veWorld_UnregisterBitmap(row.bitmap, mgr->world);
        veBitmap_Destroy(&row.bitmap);
        row = TextureIndexRow {};
    }
    veBitmap* bitmap =
        Level_FileNameInside(file) && Level_FileNameInside(alphaFile) ? veBitmap_CreateFromFileName(file) : nullptr;
    if (!bitmap) {
        // The detail is logged before Game_Error, because that call normally does not return.
        Secondary(__LINE__, " [ERROR_SEC] Creando textura: %s\n", file);
        Game_Error("[ERROR 11] Asignando \xEDndice de textura: %s.\n", file);
        return 0;
    }
    if (alphaFile[0] != '\0') {
        veBitmap* alpha = veBitmap_CreateFromFileName(alphaFile);
        // One branch for two failures, an alpha picture that cannot be read and one that cannot be
        // applied; the colour bitmap is given up in both.
        if (!alpha || !veBitmap_SetAlpha(bitmap, alpha)) {
            Secondary(__LINE__, " [ERROR_SEC] Creando textura con transparencia: '%s', '%s'\n", file, alphaFile);
            veBitmap_Destroy(&alpha);
            veBitmap_Destroy(&bitmap);
            Game_Error("[ERROR 12] Creando textura con transparencia: '%s', '%s'\n", file, alphaFile);
            return 0;
        }
        veBitmap_Destroy(&alpha);
    }
    // Until this succeeds the bitmap belongs to this function, which destroys it on failure;
    // afterwards the row holds it.
    if (!veWorld_RegisterBitmap(bitmap, mgr->world)) {
        Secondary(__LINE__, " [ERROR_SEC] A\xF1" "adiendo textura: %s\n", file);
        veBitmap_Destroy(&bitmap);
        Game_Error("[ERROR 13] A\xF1" "adiendo textura: %s\n", file);
        return 0;
    }
    veStr_Copy(row.file, sizeof row.file, file);
    veStr_Copy(row.alphaFile, sizeof row.alphaFile, alphaFile);
    row.bitmap = bitmap;
    row.used = 1;
    return 1;
}

// Reads a sound file into the device's list and keeps its definition number in the row, replacing
// the one held before.
int GameMgr_SetSoundIndex(int index, GameMgr* mgr, const char* file)
{
    if (!mgr || !file || index < 0 || index >= kSoundRows)
        return 0;
    // Counts as success, so a level still loads on a machine without audio; the row stays unused.
    if (!mgr->soundDevice)
        return 1;
    SoundIndexRow& row = mgr->soundRows[index];
    if (row.definition) {
        veSound_ListUnloadDef(&mgr->soundDevice->list, row.definition);
        row = SoundIndexRow {};
    }
    veVFile* in = Level_FileNameInside(file) ? veVfs_OpenFile(file, Root(), veVfsFlag_ReadOnly) : nullptr;
    if (!in) {
        Game_Error("[ERROR] Asignando sonido. No se ha podido abrir el fichero: %s \n", file);
        return 0;
    }
    const int32_t definition = veSound_ListReadDef(&mgr->soundDevice->list, in);
    veVfs_Close(in);
    // 0 is the list's failure answer, which is why a non-zero definition in a row can mean that
    // there is a sound to unload.
    if (!definition) {
        Game_Error("[ERROR] Asignando sonido. No se ha podido indexar el sonido: %s \n", file);
        return 0;
    }
    row.definition = definition;
    veStr_Copy(row.file, sizeof row.file, file);
    row.used = 1;
    return 1;
}

namespace {
// Rows hold only text, so naming one again simply overwrites it, with nothing to release.
int SetName(NameIndexRow* rows, int index, const char* name)
{
    if (index < 0 || index >= kNameRows || !name)
        return 0;
    veStr_Copy(rows[index].name, sizeof rows[index].name, name);
    rows[index].used = 1;
    return 1;
}
} // namespace

int GameMgr_SetMotionName(GameMgr* mgr, int index, const char* name)
{
    return mgr ? SetName(mgr->motionNames, index, name) : 0;
}

void GameMgr_SetMasterVolume(GameMgr* mgr, float volume)
{
    if (mgr && mgr->soundDevice)
        veSound_SetMasterVolume(mgr->soundDevice, volume);
}

void GameMgr_SetShowStats(GameMgr* mgr, int on)
{
    if (!mgr)
        return;
    mgr->showStats = on;
    veEngine_SetStatistics(mgr->engine, on);
}

// Without a manager the answer is 1.0, the value GameMgr_Create starts with.
float GameMgr_GetGamma(const GameMgr* mgr)
{
    return mgr ? mgr->gamma : 1.0f;
}

int GameMgr_ApplyGamma(GameMgr* mgr, float gamma)
{
    if (!mgr || !veEngine_ChangeGamma(mgr->engine, gamma)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    // Stored only after the engine accepted it, so GameMgr_GetGamma gives the last value that took
    // effect.
    mgr->gamma = gamma;
    return 1;
}

// Shows one picture centred in a frame of its own, so no frame may be open on entry. Failures are
// only logged.
void GameMgr_ShowSlide(GameMgr* mgr, veBitmap* slide)
{
    if (!mgr || !slide)
        return;
    // The slide stays registered after the frame; GameMgr_DropSlide takes it back.
    veEngine_RegisterBitmap(slide, mgr->engine);
    if (!GameMgr_BeginFrame(mgr, 1)) {
        VE_ERROR(kSource, " intro: the slide's frame could not begin");
        return;
    }
    // Centred with the division truncated toward zero: a slide larger than
    // the screen starts left of or above it.
    const int x = (GameMgr_ScreenWidth(mgr) - veBitmap_GetWidth(slide)) / 2;
    // On a screen 600 high, a slide of 480 starts at 60 and one of 701 at -50.
    const int y = (GameMgr_ScreenHeight(mgr) - veBitmap_GetHeight(slide)) / 2;
    // A failed draw does not return early: the frame must still be ended, or the next begin would
    // be refused.
    if (!veEngine_BlitBitmap(mgr->engine, slide, x, y, nullptr))
        VE_ERROR(kSource, " intro: the slide could not be drawn");
    if (!GameMgr_EndFrame(mgr))
        VE_ERROR(kSource, " intro: the slide's frame could not end");
}

// Unregisters the slide while the bitmap still exists, then destroys it and clears the caller's
// pointer. Without a manager it is only destroyed.
void GameMgr_DropSlide(GameMgr* mgr, veBitmap** slide)
{
    if (!slide || !*slide)
        return;
    if (mgr)
        veEngine_UnregisterBitmap(mgr->engine, *slide);
    veBitmap_Destroy(slide);
    *slide = nullptr;
}
