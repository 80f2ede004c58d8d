// The level's BASS sounds: menu, movement and interface sounds, loaded at
// each level start and freed with the level.
#include "Game/LevelSounds.h"

#include "Base/Text.h"
#include "Game/GameGlobals.h"
#include "Game/GameMgr.h"
#include "Game/Level.h"
#include "Platform/Audio.h"

namespace {
constexpr uint32_t kStreamFlags = 0x80;
constexpr uint32_t kMusicFlags = 0x280;
constexpr uint32_t kLoopingMusicFlags = 0x284;
constexpr int kVolume = 90;
constexpr int kNoAmmoVolume = 99;
// One below the BASS pan range of -100 to 100, so it cannot be taken for a real position.
constexpr int kPanUnchanged = -101;
constexpr size_t kSoundPathSize = 260;

struct MovementSound {
    const char* name;
    const char* announce;
};

// Row i fills GameLevel.movementSounds[i], so the order is part of the table's meaning. The name
// serves both the level's own file and the shared one.
const MovementSound kMovement[kMovementSounds] = {
    {"pasos", "Cargando sonido de pasos"},
    {"pasos_agua", "Cargando sonido de pasos en agua"},
    {"bajoagua", "Cargando sonido de avanzar bajo el agua"},
    {"lava", "Cargando sonido de avanzar en lava"},
    {"pasos_metal", "Cargando sonido de avanzar en metal"},
    {"pasos_agua_baja", "Cargando sonido de avanzar en agua baja"},
    {"pasos_madera", "Cargando sonido de avanzar en madera"},
    {"pasos_hierba", "Cargando sonido de avanzar en hierba"},
    {"pasos_pavimento", "Cargando sonido de avanzar en pavimento"},
    {"pasos_tierra", "Cargando sonido de avanzar en tierra"},
    {"pasos_nieve", "Cargando sonido de avanzar en nieve"},
    {"pasos_nieve_baja", "Cargando sonido de avanzar en nieve baja"},
    {"volar", "Cargando sonido de propulsi\xF3n de vuelo"},
    {"volando", "Cargando sonido de jugador volando"},
};

// The index here is also the index in GameLevel.interfaceSounds and the one compared with
// UiSound_NoAmmo for the volume.
const char* const kInterface[kInterfaceSounds] = {"mensaje_chat", "tecla_consola", "tecla_enter", "tecla_pausa",
                                                  "sin_municion"};

// The hook receives the caller's writable buffer, and the callers then open whatever that buffer
// holds. With no hook set nothing is found, and the sounds are skipped without an error.
bool Find(const GameMgr* mgr, char* name, size_t size)
{
    return mgr->links.FindSoundFile && mgr->links.FindSoundFile(name, size);
}

// A stream first, music second; a file that is neither is fatal.
int Open(const char* path, uint32_t musicFlags, uint32_t* handle)
{
    *handle = BASS_StreamCreateFile(0, path, 0, 0, kStreamFlags);
    // Streams and music share one handle variable and the kind is not recorded, which is why later
    // code issues the calls for both kinds.
    if (!*handle)
        *handle = BASS_MusicLoad(0, path, 0, 0, musicFlags, 0);
    if (*handle)
        return 1;
    Game_Error("[ERROR] No se ha podido usar el fichero de sonido %s,\nprobablemente no sea un fichero de sonido "
               "v\xE1lido.\n",
               path);
    return 0;
}

} // namespace

// A sound that is not found is skipped, but one that is found and cannot be opened ends the load
// with 0. Handles stored up to then stay in GameLevel until GameMgr_FreeSounds runs.
int LevelSounds_Load(GameMgr* mgr)
{
    // Must come before any handle is stored: overwriting a live handle would lose the only
    // reference to its sound.
    GameMgr_FreeSounds(mgr);
    Game_Log("Cargando m\xFAsica de fondo, si existe");
    if (mgr->links.StartLevelMusic)
        mgr->links.StartLevelMusic(GameLevel.levelName);

    Game_Log("Cargando sonidos del men\xFA");
    for (int i = 0; i < kMenuSounds; ++i) {
        char path[kSoundPathSize];
        // File names count from 1, slots from 0: "menu1" goes into menuSounds[0].
        veStr_Format(path, sizeof path, "menu%d", i + 1);
        if (!Find(mgr, path, sizeof path))
            continue;
        if (!Open(path, kMusicFlags, &GameLevel.menuSounds[i]))
            return 0;
        BASS_ChannelSetAttributes(GameLevel.menuSounds[i], 0, kVolume, kPanUnchanged);
    }
    Game_Log("Carga de sonidos del men\xFA OK");

    // The level's own sound comes first: "<level>_pasos" beats "pasos".
    for (int i = 0; i < kMovementSounds; ++i) {
        Game_Log("%s", kMovement[i].announce);
        char path[kSoundPathSize];
        veStr_Format(path, sizeof path, "%s_%s", GameLevel.levelName, kMovement[i].name);
        // Without a level name the first candidate would be "_pasos", so that lookup is skipped
        // and the shared name is tried directly.
        bool found = GameLevel.levelName[0] != '\0' && Find(mgr, path, sizeof path);
        if (!found) {
            // The buffer still holds the level's candidate and has to be rewritten before the
            // second lookup.
            veStr_Copy(path, sizeof path, kMovement[i].name);
            found = Find(mgr, path, sizeof path);
        }
        if (!found) {
            Game_Log("No se ha cargado el fichero de sonido '%s'", kMovement[i].name);
            continue;
        }
        // A reference into GameLevel, so Open stores the handle where GameMgr_FreeSounds will find
        // it.
        uint32_t& handle = GameLevel.movementSounds[i];
        if (!Open(path, kLoopingMusicFlags, &handle))
            return 0;
        // Started looping and paused at once: the player control only
        // resumes and pauses it.
        BASS_MusicPlay(handle);
        // The handle is of one kind, so just one of the two play calls applies to it. A stream
        // gets its looping from the flag here, music from the flags it was loaded with.
        BASS_StreamPlay(handle, 0, BASS_SAMPLE_LOOP);
        BASS_ChannelSetAttributes(handle, 0, kVolume, kPanUnchanged);
        BASS_ChannelPause(handle);
        Game_Log("Carga de sonido '%s' OK", path);
    }

    for (int i = 0; i < kInterfaceSounds; ++i) {
        char path[kSoundPathSize];
        veStr_Copy(path, sizeof path, kInterface[i]);
        if (!Find(mgr, path, sizeof path))
            continue;
        if (!Open(path, kMusicFlags, &GameLevel.interfaceSounds[i]))
            return 0;
        BASS_ChannelSetAttributes(GameLevel.interfaceSounds[i], 0, i == UiSound_NoAmmo ? kNoAmmoVolume : kVolume,
                                  kPanUnchanged);
    }
    return 1;
}

// Accepts a null mgr: the sounds held in GameLevel are still released and only the script sounds'
// hook is left out. Calling it again is harmless, because each released handle is zero.
void GameMgr_FreeSounds(GameMgr* mgr)
{
    Game_Log("Liberando sonidos del nivel");
    for (uint32_t& handle : GameLevel.menuSounds)
        LevelSounds_Release(&handle);
    for (uint32_t& handle : GameLevel.movementSounds)
        LevelSounds_Release(&handle);
    for (uint32_t& handle : GameLevel.interfaceSounds)
        LevelSounds_Release(&handle);
    // The end music is not loaded by LevelSounds_Load, yet it is released here with the level's
    // other sounds.
    LevelSounds_Release(&GameLevel.endMusic);
    if (mgr && mgr->links.FreeScriptSounds)
        mgr->links.FreeScriptSounds();
    Game_Log("Liberaci\xF3n sonidos del nivel OK");
}

// The pointer itself must be valid; a zero handle means nothing is loaded. The handle is zeroed at
// the end so that a later release does not free it twice.
void LevelSounds_Release(uint32_t* handle)
{
    if (!*handle)
        return;
    BASS_ChannelStop(*handle);
    // Both frees are issued because the handle may be music or a stream; the one for the other
    // kind does not apply to it.
    BASS_MusicFree(*handle);
    BASS_StreamFree(*handle);
    *handle = 0;
}
