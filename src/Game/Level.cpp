// Level loading and freeing: the loader's fixed order of steps, the readers
// of the configuration entities around the effect pool and the system
// textures, and the release of all of it.
#include "Game/Level.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Actor/Actor.h"
#include "Base/Error.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Engine/Sound.h"
#include "Game/ClientMessages.h"
#include "Game/ClientView.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/LevelConfig.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelConfigHud.h"
#include "Game/LevelConfigItems.h"
#include "Game/LevelConfigKeys.h"
#include "Game/LevelConfigScene.h"
#include "Game/LevelConfigSounds.h"
#include "Game/LevelDefaults.h"
#include "Game/LevelSounds.h"
#include "Game/LevelWeapons.h"
#include "Game/SaveGame.h"
#include "Game/Server.h"
#include "Game/Session.h"
#include "Game/Spawn.h"
#include "Platform/Window.h"
#include "Vfs/Vfs.h"
#include "World/Light.h"
#include "World/World.h"

// The loader keeps its state across levels here and in the game manager's record.
// GameMgr_LoadLevel turns the pending action into a path, frees the previous level through
// GameMgr_FreeWorld, builds the new world, then runs three tables of entity readers with the
// effect pool, system textures and effect manager created between them. Steps owned by other parts
// of the game come in through mgr->links, where a null link means the step is skipped or a
// built-in one is used. A failed step returns 0 at once and leaves what was made in place, for the
// next GameMgr_FreeWorld to release.
LevelGlobals GameLevel;
// The loader tests these settings only after the reader groups that precede each use, so a value a
// reader stores during the load counts for the same load.
LevelSettings GameLevelSettings;
// Written by Cfg_ReadDeathMatchStart during group 1. When a level has no start entity, or more
// than one, the load stops and the previous value stays.
veVec3 PlayerStartOrigin;

// One pattern per style number, handed to the world by SetLightStyles. The array size is fixed by
// kLevelLightStyles: raising that constant without adding rows would leave null pointers at the
// end, which the loop would pass on.
const char* const kLevelLightStylePatterns[kLevelLightStyles] = {
    "z",
    "mmnmmommommnonmmonqnmmo",
    "abcdefghijklmnopqrstuvwxyzyxwvutsrqponmlkjihgfedcba",
    "mmmmmaaaaammmmmaaaaaabcdefgabcdefg",
    "mamamamamama",
    "jklmnopqrstuvwxyzyxwvutsrqponmlkj",
    "nmonqnmomnmomomno",
    "mmmaaaabcdefgmmmmaaaammmaamm",
    "mmmaaammmaaammmabcdefaaaammmmabcdefmmmaaaa",
    "aaaaaaaazzzzzzzz",
    "mmamammmmammamamaaamammma",
    "abcdefghijklmnopqrrqponmlkjihgfedcba",
};

namespace {
// The source label for entries added straight to the error list, by Secondary and by
// Level_FileNameInside.
constexpr const char* kSource = ".\\GameMgr";

// A point between two steps of a load, where the online session is kept
// alive: the load runs no frame, and a peer that hears nothing for the
// session's silence limit drops this side, a limit a slow or loaded machine
// passes within one load. The points lie between the file reads of the
// load, far closer together than the limit; each costs one look at the
// sockets.
void KeepSessionAlive()
{
    veCSNetMgr_KeepAlive();
}
// Room for a texture file name with its folder. LoadNumbered formats into two such buffers, so
// longer folder names in its formats must still fit.
constexpr size_t kTextureNameSize = 128;
constexpr float kShadowShade = 20.0f;
constexpr float kShadowAlpha = 100.0f;

// The main file system is borrowed: callers open files in it and close those files, but not the
// system itself.
veVFile* Root()
{
    return veVfs_GetMainSystem();
}

// Records a failure while releasing something. The caller also clears its ok flag and carries on,
// because stopping halfway would leave the rest of the level allocated. The line is the caller's
// __LINE__.
void Secondary(int line, const char* text)
{
    veError_Add(kSource, line, text);
}

// ---- Configuration readers by load order ----

enum class Logging {
    Plural,    // "Procesando zorvanees '%s'" ... "Zorvanees '%s' OK"
    Singular,  // "Procesando zorvane '%s'" ... "Zorvane '%s' OK"
    None,      // the step writes no lines and its result is ignored
};

// One row of a load table. The position in the table decides when a step runs; the order field
// only selects the slot in mgr->links.readers that may replace the built-in reader.
struct ReaderStep {
    int order;
    // Used for the log lines only. The reader itself decides which entities it looks up, so
    // changing this text changes nothing that is read.
    const char* className;
    Logging logging;
    // The full text for Game_Error when the reader returns 0. With null here a zero result is
    // passed over and the step is still logged as OK.
    const char* failure;   // null: the step cannot fail
    // Used when no reader is linked for this order; null here as well makes the step count as
    // successful.
    int (*builtIn)(GameMgr* mgr);
};

// These small adapters give the readers, whose parameters differ, the one signature the tables
// need. They fetch mgr->world at the time of the call, so BuildWorld must have succeeded before a
// group runs.
int ReadWeaponUno(GameMgr* mgr) { return Cfg_ReadConfigArmaUno(mgr->world); }
int ReadWeaponDos(GameMgr* mgr) { return Cfg_ReadConfigArmaDos(mgr->world); }
int ReadWeaponTres(GameMgr* mgr) { return Cfg_ReadConfigArmaTres(mgr->world); }
int ReadWeaponCuatro(GameMgr* mgr) { return Cfg_ReadConfigArmaCuatro(mgr->world); }
int ReadStart(GameMgr* mgr) { return Cfg_ReadDeathMatchStart(mgr->world); }
int ReadEnemySounds(GameMgr* mgr) { return Cfg_ReadConfigSonidosEne(mgr->world); }
int ReadPlayerSounds(GameMgr* mgr) { return Cfg_ReadConfigSonidosJug(mgr->world); }
int ReadItemHealth(GameMgr* mgr) { return Cfg_ReadItemHealth(mgr->world); }
int ReadItemArmor(GameMgr* mgr) { return Cfg_ReadItemArmor(mgr->world); }
int ReadItemVida(GameMgr* mgr) { return Cfg_ReadItemVida(mgr->world); }
int ReadObjectives(GameMgr* mgr) { return Cfg_ReadObjetivo(mgr->world); }
int ReadEnemies(GameMgr* mgr) { return Cfg_ReadConfigEnemigos(mgr->world); }

// The music already plays by now: the level's volume reaches it at once.
int ReadConfiguracion(GameMgr* mgr)
{
    const int result = Cfg_ReadConfiguracion(mgr->world);
    // A volume of 0 is passed on, while a negative one leaves the music as it is. The volume is
    // applied whatever the reader's result was.
    if (GameConfig.musicVolume >= 0 && mgr->links.SetMusicVolume)
        mgr->links.SetMusicVolume(GameConfig.musicVolume);
    return result;
}
int ReadCharacters(GameMgr* mgr) { return Cfg_ReadConfigPersonaje(mgr->world); }
int ReadFlying(GameMgr* mgr) { return Cfg_ReadVolarJugador(mgr->world, GameMgr_ScreenWidth(mgr), GameMgr_ScreenHeight(mgr)); }
int ReadTeams(GameMgr* mgr) { return Cfg_ReadEquipoOnline(mgr->world); }
int ReadLayout(GameMgr* mgr) { return Cfg_ReadMarcador(mgr->world); }
int ReadRadar(GameMgr* mgr) { return Cfg_ReadConfigRadar(mgr->world); }
int ReadBars(GameMgr* mgr)
{
    // The image sizes are taken before the bar entities are read; keep the two calls in this
    // order.
    Cfg_TakeBarImageSizes();
    return Cfg_ReadMarcadorBarra(mgr->world, GameMgr_ScreenWidth(mgr), GameMgr_ScreenHeight(mgr));
}
// Gets the screen size but no world, so it depends on what the earlier steps of group 2 have
// stored. That is why its row stands after MarcadorBarra.
int PlaceBars(GameMgr* mgr) { return Cfg_PlaceHudBars(GameMgr_ScreenWidth(mgr), GameMgr_ScreenHeight(mgr)); }
int ReadActions(GameMgr* mgr) { return Cfg_ReadAccionMenu(mgr->world); }
int ReadKeys(GameMgr* mgr) { return Cfg_ReadTeclaComandos(mgr->world); }
int ReadAnimation(GameMgr* mgr) { return Cfg_ReadAnimacion(mgr->world, mgr); }
int ReadEnergy(GameMgr* mgr) { return Cfg_ReadFxArmaEnergia(mgr->world); }
int ReadCameras(GameMgr* mgr) { return Cfg_ReadCamaraFija(mgr->world); }
int CheckLights(GameMgr* mgr) { return Cfg_CheckLights(mgr->world); }
// The level's fog; with its far clip the camera stops drawing at the fog's
// end, else it clips as the FarClip option says.
int ReadFog(GameMgr* mgr)
{
    // The reader must run first, since the camera's clip below is chosen from LevelScene.fog. Both
    // branches set the clip, so a fog limit from the previous level does not carry over into one
    // without it.
    const int result = Cfg_ReadFxNiebla(mgr->engine, mgr->world);
    if (mgr->camera) {
        if (LevelScene.fog.mode == FogMode_FarClip)
            veCamera_SetFarClip(mgr->camera, 1, LevelScene.fog.end);
        else
            veCamera_SetFarClip(mgr->camera, mgr->farClipOption, kFarClipDistance);
    }
    return result;
}

// These prefixes end with an opening quote; each table row adds the class name, the closing quote
// and the line end by joining of adjacent literals. E_LEER "ItemVida'.\n" gives "[ERROR] Leyendo
// datos de zorvanees 'ItemVida'." and a line break. Texts with a different wording, such as that
// of ConfigSonidosJug, are written out in full.
#define E_LEER "[ERROR] Leyendo datos de zorvanees '"
#define E_LEER_LA "[ERROR] Leyendo datos de la zorvane '"
#define E_PROC "[ERROR] Procesando zorvanees '"
#define E_PROC_LA "[ERROR] Procesando la zorvane '"

// Group 1 runs before the effect pool, group 2 after the light styles and
// group 3 after the effect manager. A step without a built-in reader and
// without a linked one (a part of the game not built yet) keeps its log
// lines, so the load's trail reads the same at every stage.
const ReaderStep kGroup1[] = {
    {LevelRead_Animacion, "Animacion", Logging::Plural, E_LEER "Animacion'.\n", ReadAnimation},
    {LevelRead_ConfigArmaUno, "ConfigArmaUno", Logging::Plural, E_LEER "ConfigArmaUno'.\n", ReadWeaponUno},
    {LevelRead_ConfigArmaDos, "ConfigArmaDos", Logging::Plural, E_LEER "ConfigArmaDos'.\n", ReadWeaponDos},
    {LevelRead_ConfigArmaTres, "ConfigArmaTres", Logging::Plural, E_LEER "ConfigArmaTres'.\n", ReadWeaponTres},
    {LevelRead_ConfigArmaCuatro, "ConfigArmaCuatro", Logging::Plural, E_LEER "ConfigArmaCuatro'.\n",
     ReadWeaponCuatro},
    {LevelRead_DeathMatchStart, "DeathMatchStart", Logging::Singular, E_LEER_LA "DeathMatchStart'.\n", ReadStart},
    {LevelRead_ConfigSonidosEne, "ConfigSonidosEne", Logging::Singular, E_LEER_LA "ConfigSonidosEne'.\n",
     ReadEnemySounds},
    {LevelRead_ConfigSonidosJug, "ConfigSonidosJug", Logging::Singular,
     "[ERROR] Leyendo datos de la zorvanee 'ConfigSonidosJug'.\n", ReadPlayerSounds},
    {LevelRead_ItemHealth, "ItemHealth", Logging::Plural, E_LEER "ItemHealth'.\n", ReadItemHealth},
    {LevelRead_ItemArmor, "ItemArmor", Logging::Plural, E_LEER "ItemArmor'.\n", ReadItemArmor},
    {LevelRead_ItemVida, "ItemVida", Logging::Plural, E_LEER "ItemVida'.\n", ReadItemVida},
    {LevelRead_Objetivo, "Objetivo", Logging::Plural, E_LEER "Objetivo'.\n", ReadObjectives},
    {LevelRead_ConfigPersonaje, "ConfigPersonaje", Logging::Plural, E_LEER "ConfigPersonaje'.\n", ReadCharacters},
    {LevelRead_FxNiebla, "Fx_Niebla", Logging::Singular, E_LEER_LA "Fx_Niebla'.\n", ReadFog},
    {LevelRead_TeclaComandos, "TeclaComandos", Logging::Plural, E_LEER "TeclaComandos'.\n", ReadKeys},
    {LevelRead_FxArmaEnergia, "Fx_ArmaEnergia", Logging::Plural, E_LEER "Fx_ArmaEnergia'.\n", ReadEnergy},
    {LevelRead_ItemObject, "ItemObject", Logging::Plural, E_LEER "ItemObject'.\n", nullptr},
};

// Configuracion stands first, so its settings are in place for the other rows. PlaceHudBars and
// CheckLights write no log lines and their results are dropped, and ModelController has no failure
// text, so none of these three can stop the load.
const ReaderStep kGroup2[] = {
    {LevelRead_Configuracion, "Configuracion", Logging::Singular, E_PROC_LA "Configuracion'.\n", ReadConfiguracion},
    {LevelRead_ConfigEnemigos, "ConfigEnemigos", Logging::Singular, E_PROC_LA "ConfigEnemigos'.\n", ReadEnemies},
    {LevelRead_Marcador, "Marcador", Logging::Singular, E_PROC_LA "Marcador'.\n", ReadLayout},
    {LevelRead_ConfigRadar, "ConfigRadar", Logging::Singular, E_PROC_LA "ConfigRadar'.\n", ReadRadar},
    {LevelRead_MarcadorBarra, "MarcadorBarra", Logging::Plural, E_PROC "MarcadorBarra'.\n", ReadBars},
    {LevelRead_VolarJugador, "VolarJugador", Logging::Singular, E_PROC_LA "VolarJugador'.\n", ReadFlying},
    {LevelRead_PlaceHudBars, "", Logging::None, nullptr, PlaceBars},
    {LevelRead_AccionMenu, "AccionMenu", Logging::Plural, E_PROC "AccionMenu'.\n", ReadActions},
    {LevelRead_CamaraFija, "CamaraFija", Logging::Plural, E_PROC "CamaraFija'.\n", ReadCameras},
    {LevelRead_EquipoOnline, "EquipoOnline", Logging::Plural, E_PROC "EquipoOnline'.\n", ReadTeams},
    {LevelRead_Corona, "Corona", Logging::Plural, E_PROC "Corona'.\n", nullptr},
    {LevelRead_ElectricBolt, "ElectricBolt", Logging::Plural, E_PROC "ElectricBolt'.\n", nullptr},
    {LevelRead_DynamicLight, "DynamicLight", Logging::Plural, E_PROC "DynamicLight'.\n", nullptr},
    {LevelRead_LuzJugador, "LuzJugador", Logging::Singular, E_PROC_LA "LuzJugador'.\n", nullptr},
    {LevelRead_ModelController, "ModelController", Logging::Plural, nullptr, nullptr},
    {LevelRead_SpecificActor, "SpecificActor", Logging::Plural, E_PROC "SpecificActor'.\n", nullptr},
    {LevelRead_CheckLights, "", Logging::None, nullptr, CheckLights},
};

// No row here has a built-in reader: without links the group only writes its log lines. It runs
// after CreateEffectManager, so a linked reader can count on that step having been done.
const ReaderStep kGroup3[] = {
    {LevelRead_FxLluvia, "Fx_Lluvia", Logging::Plural, E_PROC "Fx_Lluvia'.\n", nullptr},
    {LevelRead_FxSprite, "Fx_Sprite", Logging::Plural, E_PROC "Fx_Sprite'.\n", nullptr},
    {LevelRead_FxSurtidor, "Fx_Surtidor", Logging::Plural, E_PROC "Fx_Surtidor'.\n", nullptr},
    {LevelRead_VerArma, "VerArma", Logging::Singular, E_PROC_LA "VerArma'.\n", nullptr},
};

#undef E_LEER
#undef E_LEER_LA
#undef E_PROC
#undef E_PROC_LA

// Taking the table by reference lets the compiler deduce its length, so a row can be added without
// changing a count elsewhere. Returns 0 at the first failing step that has a failure text; later
// rows are then not run.
template <size_t N>
int RunReaders(GameMgr* mgr, const ReaderStep (&steps)[N])
{
    for (const ReaderStep& step : steps) {
        // A linked reader wins over the built-in one. The LevelRead_ value is used directly as an
        // index, so it has to stay within the links' readers array.
        int (*reader)(GameMgr*) = mgr->links.readers[step.order] ? mgr->links.readers[step.order] : step.builtIn;
        const bool singular = step.logging == Logging::Singular;
        if (step.logging != Logging::None)
            Game_Log("Procesando %s '%s'", singular ? "zorvane" : "zorvanees", step.className);
        const int result = reader ? reader(mgr) : 1;
        // Called before the result is looked at, so that even a slow step that fails has kept the
        // session going.
        KeepSessionAlive();
        if (step.logging == Logging::None)
            continue;
        // Both conditions are needed: a zero result without a failure text is tolerated.
        if (!result && step.failure) {
            // The text goes through "%s" and not as the format itself, so a percent sign in a
            // message would be printed as it stands.
            Game_Error("%s", step.failure);
            return 0;
        }
        Game_Log("%s '%s' OK", singular ? "Zorvane" : "Zorvanees", step.className);
    }
    return 1;
}

// ---- System textures ----

// A texture and its alpha twin, registered with the world; null after the
// critical error named by the caller's texts.
veBitmap* LoadSystemTexture(veWorld* world, const char* file, const char* alphaFile, const char* loadError,
                            const char* addError)
{
    veBitmap* bitmap = veBitmap_CreateFromFileName(file);
    // The alpha file is tried only when the colour file was read, so alpha is null whenever bitmap
    // is.
    veBitmap* alpha = bitmap ? veBitmap_CreateFromFileName(alphaFile) : nullptr;
    // A missing colour file, a missing alpha file and a refused alpha all end here with the same
    // message, after whatever was created has been released.
    if (!bitmap || !alpha || !veBitmap_SetAlpha(bitmap, alpha)) {
        veBitmap_Destroy(&alpha);
        veBitmap_Destroy(&bitmap);
        // Both names are passed whatever the text is. The numbered textures' texts print the two;
        // the shadow, blood and flag texts have no placeholders, and surplus arguments to a
        // printf-style format are ignored.
        Game_Error(loadError, file, alphaFile);
        return nullptr;
    }
    // The bitmap holds its own reference to the alpha twin.
    veBitmap_Destroy(&alpha);
    if (!veWorld_RegisterBitmap(bitmap, world)) {
        veBitmap_Destroy(&bitmap);
        Game_Error(addError, file, alphaFile);
        return nullptr;
    }
    // The caller now owns the bitmap and must give it back through DropTexture, which takes it off
    // the world's list before destroying it.
    return bitmap;
}

// The two placeholders receive the colour file and the alpha file, in that order.
constexpr const char* kLoadPair = "[ERROR] Cargando las texturas '%s' y '%s' \n";
// The literal is split after \xF1 because a hex escape takes in as many hex digits as follow: the
// "ad" of "adiendo" would become part of the character code. The other split texts in these
// messages have the same reason.
constexpr const char* kAddPair = "[ERROR] A\xF1" "adiendo las texturas '%s' y '%s' \n";

// Formats both names from one number and stores the result in *out, which becomes null on failure.
// The number may also be a character code: 'A' + 1 is 66, which "%c" prints as B, giving
// puntero_jugadores_B.bmp.
int LoadNumbered(veWorld* world, veBitmap** out, const char* fileFormat, const char* alphaFormat, int number)
{
    char file[kTextureNameSize];
    char alpha[kTextureNameSize];
    veStr_Format(file, sizeof file, fileFormat, number);
    veStr_Format(alpha, sizeof alpha, alphaFormat, number);
    *out = LoadSystemTexture(world, file, alpha, kLoadPair, kAddPair);
    return *out != nullptr;
}

// Needs the world, since each texture is registered with it. On failure the textures loaded so far
// stay in their slots, and the next DropSystemTextures finds and releases them there.
int LoadSystemTextures(GameMgr* mgr)
{
    Game_Log("Cargando texturas y 'bitmaps' del sistema");
    veWorld* world = mgr->world;
    // The shadow and the blood are the same pair, loaded twice so that each
    // can be changed on its own.
    mgr->shadowBitmap = LoadSystemTexture(world, "bmp\\fx\\Smoke_05.bmp", "bmp\\fx\\A_Smk05.bmp",
                                          "[ERROR] Creando sombra 'bitmap'.\n",
                                          "[ERROR] A\xF1" "adiendo sombra 'bitmap'.\n");
    if (!mgr->shadowBitmap)
        return 0;
    mgr->bloodBitmap = LoadSystemTexture(world, "bmp\\fx\\Smoke_05.bmp", "bmp\\fx\\A_Smk05.bmp",
                                         "[ERROR] Creando sangre 'bitmap'.\n",
                                         "[ERROR] A\xF1" "adiendo sangre 'bitmap'.\n");
    if (!mgr->bloodBitmap)
        return 0;
    // The file numbers start at 1 while the slots start at 0: slot 0 takes chsangre1.bmp and
    // a_chsangre1.bmp.
    for (int i = 0; i < kBloodSplashes; ++i)
        if (!LoadNumbered(world, &GameLevel.bloodSplashes[i], "bmp\\fx\\chsangre%d.bmp", "bmp\\fx\\a_chsangre%d.bmp",
                          i + 1))
            return 0;
    for (int i = 0; i < kTeams; ++i) {
        if (!LoadNumbered(world, &GameLevel.teamPointers[i], "bmp\\texturas\\online\\puntero_jugadores_%c.bmp",
                          "bmp\\texturas\\online\\a_puntero_jugadores_%c.bmp", 'A' + i))
            return 0;
        if (!LoadNumbered(world, &GameLevel.playerMarkers[i], "bmp\\texturas\\online\\jugador_%d.bmp",
                          "bmp\\texturas\\online\\a_jugador_%d.bmp", i + 1))
            return 0;
    }
    GameLevel.flagPointer = LoadSystemTexture(
        world, "bmp\\texturas\\online\\puntero_bandera.bmp", "bmp\\texturas\\online\\a_puntero_bandera.bmp",
        "[ERROR] Cargando ficheros 'puntero_bandera.bmp' y 'a_puntero_bandera.bmp'.\n",
        "[ERROR] A\xF1" "adiendo textura 'puntero_bandera.bmp'.\n");
    if (!GameLevel.flagPointer)
        return 0;
    // Unlike the other numbered sets, these files count from 0, so slot 0 takes salud4_0.bmp.
    for (int i = 0; i < kHealthLevels; ++i)
        if (!LoadNumbered(world, &GameLevel.healthLevels[i], "bmp\\texturas\\online\\salud4_%d.bmp",
                          "bmp\\texturas\\online\\a_salud4_%d.bmp", i))
            return 0;
    for (int i = 0; i < kObjectiveSymbols; ++i)
        if (!LoadNumbered(world, &GameLevel.objectiveSymbols[i], "bmp\\texturas\\online\\simbolo_objetivo_%d.bmp",
                          "bmp\\texturas\\online\\a_simbolo_objetivo_%d.bmp", i + 1))
            return 0;
    Game_Log("Carga de texturas y 'bitmaps' del sistema OK");
    // Set only once every system texture is in. A first load that stops before this point
    // therefore gets the first-load defaults and the record again on the next attempt.
    GameLevel.firstLoadDone = 1;
    return 1;
}

// Drops a texture from the world's list and destroys it; 0 when the world
// has no list to drop it from (it is destroyed all the same).
int DropTexture(veWorld* world, veBitmap** bitmap)
{
    // An empty slot counts as success, so releasing a level that was only partly loaded, or none
    // at all, reports no failure for the missing textures.
    if (!*bitmap)
        return 1;
    const int dropped = world ? veWorld_UnregisterBitmap(*bitmap, world) : 0;
    veBitmap_Destroy(bitmap);
    *bitmap = nullptr;
    return dropped;
}

// Uses &= and not &&, so that each remaining texture is still dropped after one has failed. The
// loops bind by reference because DropTexture has to clear the slot itself; a copy would leave a
// dangling pointer behind. The world must still exist here.
int DropSystemTextures(GameMgr* mgr)
{
    veWorld* world = mgr->world;
    int ok = DropTexture(world, &mgr->shadowBitmap);
    ok &= DropTexture(world, &mgr->bloodBitmap);
    for (veBitmap*& b : GameLevel.bloodSplashes)
        ok &= DropTexture(world, &b);
    for (veBitmap*& b : GameLevel.teamPointers)
        ok &= DropTexture(world, &b);
    for (veBitmap*& b : GameLevel.playerMarkers)
        ok &= DropTexture(world, &b);
    ok &= DropTexture(world, &GameLevel.flagPointer);
    for (veBitmap*& b : GameLevel.healthLevels)
        ok &= DropTexture(world, &b);
    for (veBitmap*& b : GameLevel.objectiveSymbols)
        ok &= DropTexture(world, &b);
    return ok;
}

// ---- Steps of the loader ----

// Settles the level file from the pending game action; the given path
// stands when the action does not apply.
void SettlePath(GameMgr* mgr, const char* given, char* path, size_t size)
{
    // The given path goes in first, so it remains the answer when no action matches and when a
    // saved game cannot be used.
    veStr_Copy(path, size, given ? given : "");
    char* action = GameLevel.pendingAction;
    if (std::strcmp(action, kActionLoadGame) == 0) {
        // The save file names the level; anything but one plain file name
        // would reach outside the levels folder, so it counts as no save.
        int (*load)(void) = mgr->links.LoadSavedGame ? mgr->links.LoadSavedGame : GameMgr_LoadSavedGame;
        // After a successful load the action buffer is read as the level's name, so it must not be
        // cleared before the path has been formatted.
        if (load() && Level_IsSingleComponent(action)) {
            veStr_Format(path, size, "levels\\%s", action);
        }
        // Cleared whether or not the save was usable, so that a bad save is not tried again at the
        // next load.
        action[0] = '\0';
    } else if (std::strcmp(action, kActionStartGame) == 0) {
        action[0] = '\0';
        // The shell's Map option names the game until a level sets its own.
        const char* game = GameLevel.gameName[0] ? GameLevel.gameName : Game_Imports.shell.gameName;
        veStr_Format(path, size, "levels\\%s", game);
    } else if (std::strcmp(action, kActionLoadLevel) == 0) {
        action[0] = '\0';
        veStr_Format(path, size, "levels\\%s", GameLevel.commandLevel);
    }
    GameMgr_AddBspExt(path, size);
    // The current level is the file's name without folder and extension:
    // the level's own sounds and music are found by it.
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    // For "levels\cave.BSP" base points at "cave.BSP", and cutting at the last dot leaves "cave".
    // With a name like "cave.two.BSP" only the last part goes, leaving "cave.two".
    veStr_Copy(GameLevel.levelName, sizeof GameLevel.levelName, base);
    if (char* dot = std::strrchr(GameLevel.levelName, '.'))
        *dot = '\0';
}

// Puts the per-level state back before anything of the new level is read. The defaults and the
// record at the end belong to the first load only; later loads keep the values the game has
// gathered since.
void ResetForLoad(GameMgr* mgr)
{
    Game_Log("Inicializaci\xF3n de variables globales");
    // The seed is the clock in seconds, so two loads within the same second start from the same
    // sequence. The first number is drawn and thrown away.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    std::rand();
    GameLevel.levelClock = 0.0f;
    Client_RestartFirstFrames();
    // The first player spawned in this level is the host's again.
    PlayerSpawn.firstPlayerGiven = 0;
    // The width sits in the upper 16 bits and the height in the lower 16: 0x03200258 splits into
    // 800 and 600.
    if (mgr->links.ResetForLevel)
        mgr->links.ResetForLevel(static_cast<int>(mgr->screenSize >> 16), static_cast<int>(mgr->screenSize & 0xFFFF));
    // The flag keeps later loads from hiding the cursor again; code that shows the cursor has to
    // clear it for the next load to hide it.
    if (!GameLevel.cursorHidden) {
        Plat_ShowCursor(0);
        GameLevel.cursorHidden = 1;
    }
    if (!GameLevel.firstLoadDone) {
        Cfg_SetFirstLoadDefaults();
        if (mgr->links.FirstLoadDefaults)
            mgr->links.FirstLoadDefaults();
        if (mgr->links.LoadRecord)
            mgr->links.LoadRecord();
        else
            GameMgr_LoadRecord();
    }
}

// On success mgr->world holds a world registered with the engine. If only the registration fails,
// the world stays in mgr->world, so that the next GameMgr_FreeWorld still frees it.
int BuildWorld(GameMgr* mgr, const char* path)
{
    Game_Log("Abriendo el fichero .BSP del nivel: %s", path);
    veVFile* file = veVfs_OpenFile(path, Root(), veVfsFlag_ReadOnly);
    if (!file) {
        Game_Error("[ERROR] No se ha podido abrir el fichero .BSP del nivel %s \n", path);
        return 0;
    }
    Game_Log("Creando nuevo nivel");
    mgr->world = veWorld_Build(file, mgr->engine);
    // Closed before the result is tested, so the failure path below does not leave the file open.
    veVfs_Close(file);
    if (!mgr->world) {
        Game_Error("[ERROR] Creando el nivel %s \nRevisa los errores de compilaci\xF3n de este nivel en la consola de "
                   "Mapwright (pesta\xF1" "a 'Console').\n",
                   path);
        return 0;
    }
    if (!veEngine_RegisterWorld(mgr->world, mgr->engine)) {
        Game_Error("[ERROR] A\xF1" "adiendo el nivel %s \n", path);
        return 0;
    }
    Game_Log("Fichero .BSP del nivel %s OK", path);
    Game_Log("Nuevo nivel creado OK");
    return 1;
}

// Looks for a file beside the level that differs only in its extension: "levels\cave.BSP" leads to
// "levels\cave.prc". A level without one is normal, so nothing here stops the load.
void LoadProcedures(GameMgr* mgr, const char* path)
{
    Game_Log("Procesando ficheros .prc de texturas animadas");
    char prc[kLevelPathSize];
    veStr_Copy(prc, sizeof prc, path);
    const size_t n = std::strlen(prc);
    // Guards the subtraction below: with fewer than four characters n - 4 would wrap around, since
    // size_t has no negative values.
    if (n >= 4) {
        prc[n - 4] = '\0';
        veStr_Append(prc, sizeof prc, ".prc");
        if (veVFile* file = veVfs_OpenFile(prc, Root(), veVfsFlag_ReadOnly)) {
            if (mgr->links.CreateProcedures)
                mgr->procEngine = mgr->links.CreateProcedures(file, mgr->world);
            veVfs_Close(file);
        }
    }
    Game_Log("Ficheros .prc de texturas animadas OK");
}

// Fonts, intro picture and graphics load in this order, with the session served around the intro.
// A missing link skips its part, whereas a linked loader that returns 0 stops the whole load.
int LoadHud(GameMgr* mgr)
{
    if (mgr->links.LoadHudFonts && !mgr->links.LoadHudFonts(mgr->world)) {
        Game_Error("[ERROR] Cargando fuentes gr\xE1" "ficas del HUD.\n");
        return 0;
    }
    KeepSessionAlive();
    GameMgr_ShowIntro(mgr);
    KeepSessionAlive();
    if (mgr->links.LoadHudGraphics && !mgr->links.LoadHudGraphics(mgr->world)) {
        Game_Error("[ERROR] Cargando gr\xE1" "ficos del HUD.\n");
        return 0;
    }
    return 1;
}

// One optional creation step between its two log lines: a game without the
// link skips the step and still logs it as done; a link that makes nothing
// stops the load.
template <class Make>
int CreateStep(const char* starting, const char* done, const char* failed, bool linked, Make make)
{
    Game_Log("%s", starting);
    // The test of linked comes first and short-circuits, so make, which calls through the link, is
    // not run when that link is null.
    if (linked && !make()) {
        Game_Error("%s", failed);
        return 0;
    }
    Game_Log("%s", done);
    return 1;
}

// The lambda stores the pool in the manager and reports whether there is one, so a failed creation
// leaves fxPool null and GameMgr_FreeWorld skips it.
int CreateFxPool(GameMgr* mgr)
{
    return CreateStep("Creando proceso 'FxSystem'", "Creaci\xF3n proceso 'FxSystem' OK",
                      "[ERROR] Inicializando sistema de efectos visuales.\n", mgr->links.CreateFxPool != nullptr,
                      [mgr] { return (mgr->fxPool = mgr->links.CreateFxPool(mgr->world)) != nullptr; });
}

int CreateEffectManager(GameMgr* mgr)
{
    return CreateStep("Creaci\xF3n del sistema de efectos visuales", "Sistema de efectos visuales OK",
                      "[ERROR] Creando el sistema de efectos visuales.\n", mgr->links.CreateEffectManager != nullptr,
                      [mgr] {
                          mgr->effectManager = mgr->links.CreateEffectManager(mgr->engine, mgr->camera, mgr->world);
                          return mgr->effectManager != nullptr;
                      });
}

// Collects the world's models by walking from one to the next, starting with null. Models beyond
// kMaxLevelModels are left out of the list. The pointers belong to the world, which is why
// FreeLevelWorld sets the count back to 0 once the world is gone.
void FillModels(GameMgr* mgr)
{
    mgr->modelCount = 0;
    for (veBspModel* model = veWorld_NextModel(mgr->world, nullptr); model && mgr->modelCount < kMaxLevelModels;
         model = veWorld_NextModel(mgr->world, model))
        mgr->models[mgr->modelCount++] = model;
}

void SetLightStyles(GameMgr* mgr)
{
    for (int style = 0; style < kLevelLightStyles; ++style)
        veLight_SetStyle(style, kLevelLightStylePatterns[style], mgr->world);
}

// Switches shadows off first, so the previous level's setting cannot linger, and on again only
// when both the switch and the value are nonzero. It runs after the last reader group and so sees
// the settings as the readers left them.
void SetShadows(GameMgr* mgr)
{
    veEngine_SetShadows(mgr->engine, 0, 0, kShadowShade, kShadowShade, kShadowShade, kShadowAlpha);
    const LevelSettings& s = GameLevelSettings;
    // The engine itself keeps them off when the bound driver cannot draw
    // the shadow pass.
    if (s.shadowSwitch && s.shadowValue)
        veEngine_SetShadows(mgr->engine, 1, s.shadowValue, kShadowShade, kShadowShade, kShadowShade, kShadowAlpha);
}

// Each actor is detached from the world before it is destroyed, and its template is destroyed
// after it. A failed detach, or an actor without a world, is recorded and clears *ok, but the
// actor is destroyed all the same. Clearing the table at the end marks the rows as unused.
void FreeActorRows(GameMgr* mgr, int* ok)
{
    for (ActorIndexRow& row : mgr->actorRows) {
        if (!row.used)
            continue;
        Game_Log("Liberando memoria de .ACT: %s", row.file);
        if (row.actor && (!mgr->world || !veWorld_DetachActor(row.actor, mgr->world))) {
            Secondary(__LINE__, " [ERROR_SEC] Liberando memoria de 'actor' .ACT");
            *ok = 0;
        }
        if (row.actor)
            veActor_Destroy(&row.actor);
        if (row.actorTemplate)
            veActor_DestroyTemplate(&row.actorTemplate);
    }
    std::memset(mgr->actorRows, 0, sizeof mgr->actorRows);
}

// The world must still be alive: without it DropTexture destroys the bitmaps but reports failure,
// which clears *ok.
void FreeTextureRows(GameMgr* mgr, int* ok)
{
    for (TextureIndexRow& row : mgr->textureRows)
        if (row.bitmap && !DropTexture(mgr->world, &row.bitmap))
            *ok = 0;
    std::memset(mgr->textureRows, 0, sizeof mgr->textureRows);
}

// A definition is unloaded only while there is a sound device to unload it from; the rows are
// cleared in either case.
void FreeSoundRows(GameMgr* mgr)
{
    for (SoundIndexRow& row : mgr->soundRows)
        if (row.definition && mgr->soundDevice)
            veSound_ListUnloadDef(&mgr->soundDevice->list, row.definition);
    std::memset(mgr->soundRows, 0, sizeof mgr->soundRows);
}

// Frees what depends on the world, then the world, then the procedures engine. It works without a
// world too, as before the first load, and then writes no progress lines.
void FreeLevelWorld(GameMgr* mgr, int* ok)
{
    const GameMgrLinks& l = mgr->links;
    // The effect manager holds the world: it goes first.
    if (mgr->effectManager && l.DestroyEffectManager)
        l.DestroyEffectManager(mgr->effectManager);
    mgr->effectManager = nullptr;
    // Remembered up front because veWorld_Free receives the address of mgr->world, and the last
    // log line still has to know whether there was a world.
    const bool hadWorld = mgr->world != nullptr;
    if (hadWorld && l.FreeSpecificActors && !l.FreeSpecificActors(mgr->world)) {
        Secondary(__LINE__, " [ERROR_SEC] Liberando memoria de 'SpecificActor'.");
        *ok = 0;
    }
    if (hadWorld && l.FreeWeaponView && !l.FreeWeaponView(mgr->world)) {
        Secondary(__LINE__, " [ERROR_SEC] Liberando memoria de las armas.");
        *ok = 0;
    }
    if (hadWorld) {
        Game_Log("Liberando memoria del nivel (1/3)");
        // The engine has to let go of the world before it is freed. A refusal is recorded and the
        // release still goes on.
        if (!veEngine_UnregisterWorld(mgr->engine, mgr->world)) {
            Secondary(__LINE__, " [ERROR_SEC] Liberando memoria del nivel (1/3)");
            *ok = 0;
        }
        Game_Log("Liberaci\xF3n de memoria del nivel (1/3) OK");
        Game_Log("Liberando memoria del nivel (2/3)");
        veWorld_Free(&mgr->world);
        Game_Log("Liberaci\xF3n de memoria del nivel (2/3) OK");
        Game_Log("Liberando memoria del nivel (3/3)");
    }
    if (mgr->procEngine && l.DestroyProcedures)
        l.DestroyProcedures(mgr->procEngine);
    mgr->procEngine = nullptr;
    if (hadWorld)
        Game_Log("Liberaci\xF3n de memoria del nivel (3/3) OK");
    mgr->world = nullptr;
    mgr->modelCount = 0;
}
} // namespace

// Returns 1 only when all required steps succeeded. The path comes first because the sounds are
// found by the level name it sets, and the old world is released before the new one is built, so a
// failure after that point leaves no playable level.
int GameMgr_LoadLevel(GameMgr* mgr, const char* given)
{
    if (!mgr)
        return 0;
    char path[kLevelPathSize];
    SettlePath(mgr, given, path, sizeof path);
    ResetForLoad(mgr);
    KeepSessionAlive();
    if (!LevelSounds_Load(mgr))
        return 0;
    KeepSessionAlive();
    // Checked before the old level is released: a load asked for in the middle of a drawn frame is
    // refused while that frame's world still exists.
    if (mgr->frameOpen) {
        Game_Error("[ERROR 3] Estado de 'frame' inv\xE1lido.\n");
        return 0;
    }
    ClientMessages_Reset();
    GameLevel.levelClock = 0.0f;
    GameLevel.levelStarting = 1;
    // The result is not tested: a problem while releasing the old level is logged but does not
    // keep the new one from loading.
    GameMgr_FreeWorld(mgr);
    KeepSessionAlive();
    if (!BuildWorld(mgr, path))
        return 0;
    KeepSessionAlive();
    LoadProcedures(mgr, path);
    KeepSessionAlive();
    if (!LoadHud(mgr))
        return 0;
    KeepSessionAlive();
    // The pool is created only when all of group 1 succeeded, as the || stops at the first
    // failure.
    if (!RunReaders(mgr, kGroup1) || !CreateFxPool(mgr))
        return 0;
    KeepSessionAlive();
    if (!LoadSystemTextures(mgr))
        return 0;
    KeepSessionAlive();
    // The models and the light styles are set before group 2, so its readers find both ready.
    FillModels(mgr);
    SetLightStyles(mgr);
    if (!RunReaders(mgr, kGroup2))
        return 0;
    // Tested after group 2, so a value read from this level's entities takes effect in this same
    // load.
    if (GameLevelSettings.clearAlphaTable)
        ActorSettings_ClearAlpha();
    if (!CreateEffectManager(mgr))
        return 0;
    KeepSessionAlive();
    if (!RunReaders(mgr, kGroup3))
        return 0;
    SetShadows(mgr);
    GameMgr_DropIntro(mgr);
    // The checksum is taken over the same path the world was built from, and only for levels that
    // ask for it.
    if (GameLevelSettings.encipheredFiles && mgr->links.LevelFileCrc)
        GameLevel.levelCrc = mgr->links.LevelFileCrc(path);
    return 1;
}

// Releases a level in the reverse sense of the load and goes through to the end whatever fails;
// the result is 0 if any part reported a failure. Actors, textures and HUD graphics go before
// FreeLevelWorld, because taking them off the world's lists needs the world. Calling it with
// nothing loaded is allowed.
int GameMgr_FreeWorld(GameMgr* mgr)
{
    if (!mgr)
        return 0;
    int ok = 1;
    const GameMgrLinks& l = mgr->links;
    if (l.MemoryData)
        l.MemoryData();
    Game_Log("Liberando memoria del nivel anterior");
    std::memset(mgr->motionNames, 0, sizeof mgr->motionNames);
    std::memset(mgr->boneNames, 0, sizeof mgr->boneNames);
    FreeActorRows(mgr, &ok);
    FreeTextureRows(mgr, &ok);
    KeepSessionAlive();
    FreeSoundRows(mgr);
    if (mgr->fxPool && l.DestroyFxPool)
        l.DestroyFxPool(mgr->fxPool);
    mgr->fxPool = nullptr;
    if (!DropSystemTextures(mgr))
        ok = 0;
    if (l.FreeHudGraphics && mgr->world)
        l.FreeHudGraphics(mgr->world);
    // Unlike the HUD release above, this link is called without a world as well, so its
    // implementation has to accept null.
    if (l.FreeWeaponViewTextures && !l.FreeWeaponViewTextures(mgr->world))
        ok = 0;
    FreeLevelWorld(mgr, &ok);
    mgr->gameTime = 0.0f;
    // The setting once started an outside script to trim memory; nothing
    // of the kind is started here, only the trail is kept.
    if (GameLevel.freeGarbageSetting == 1)
        Game_Log("Liberando memoria basura");
    Game_Log("Liberaci\xF3n de memoria del nivel anterior OK");
    if (l.MemoryData)
        l.MemoryData();
    return ok;
}

// Appends the extension only when the name has none: "levels\cave" becomes "levels\cave.BSP",
// while "levels\cave.bsp" stays as it is. Any extension counts, not just this one.
void GameMgr_AddBspExt(char* path, size_t size)
{
    if (!path || size == 0)
        return;
    const size_t n = std::strlen(path);
    // Runs backwards from the last character and stops before index 0, so a dot that is the very
    // first character is not taken for an extension.
    for (size_t i = n; i > 1; --i) {
        const char c = path[i - 1];
        if (c == '/')
            break;
        if (c == '.')
            return;
    }
    veStr_Append(path, size, ".BSP");
}

// Returns 1 for a name that stays below the game's folder and 0, with an entry in the error list,
// for one that does not. Null and empty names pass, since they name no file.
int Level_FileNameInside(const char* name)
{
    if (!name || !name[0])
        return 1;
    // A leading separator or a colon would make the path absolute or name a drive. The ".." test
    // matches anywhere, so a harmless "a..b.bmp" is refused too.
    if (name[0] != '\\' && name[0] != '/' && !std::strstr(name, "..") && !std::strchr(name, ':'))
        return 1;
    char text[kTextureNameSize + 64];
    veStr_Format(text, sizeof text, " [ERROR] Fichero fuera de la carpeta del juego: %s", name);
    veError_Add(kSource, __LINE__, text);
    return 0;
}

// Stricter than Level_FileNameInside: empty names fail and no separator is allowed at all, so
// "cave" passes and "sub\cave" does not. Nothing is logged; SettlePath simply keeps the given
// path.
int Level_IsSingleComponent(const char* name)
{
    if (!name || name[0] == '\0' || std::strcmp(name, "..") == 0 || std::strcmp(name, ".") == 0)
        return 0;
    return std::strpbrk(name, "\\/:") == nullptr;
}

// Requires exactly one start entity, since a single origin is kept for the level. Both wrong
// counts stop the load through group 1.
int Cfg_ReadDeathMatchStart(veWorld* world)
{
    const int count = Cfg_Count(world, "DeathMatchStart");
    if (count == 0) {
        Game_Error("[ERROR] No se ha encontrado la zorvane 'DeathMatchStart' en el nivel.\nDebes a\xF1" "adirla en tu "
                   "nivel usando Mapwright.");
        return 0;
    }
    if (count > 1) {
        Game_Error("[ERROR] Se ha encontrado m\xE1s de una zorvane 'DeathMatchStart'. S\xF3lo puede existir una por "
                   "nivel.\n");
        return 0;
    }
    CfgEntity entity;
    Cfg_Open(&entity, world, Cfg_Next(world, "DeathMatchStart", nullptr));
    // An entity without a usable point falls back to the world's origin.
    PlayerStartOrigin = Cfg_Point(&entity, 0, veVec3{0.0f, 0.0f, 0.0f});
    const int result = Player_ReadStartSettings(&entity);
    // The carried-over values are read after the start settings, and whatever result those gave;
    // swapping the two calls could change which values win.
    Cfg_ReadCarryOver();
    return result;
}
