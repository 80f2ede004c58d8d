#include "Game/GameMgr.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Engine/Engine.h"
#include "Engine/Sound.h"
#include "Game/ModuleTable.h"

namespace {
constexpr const char* kSource = "Game\\GameMgr";
// The driver libraries sit beside the program, whose folder is the current
// directory.
constexpr const char* kDriverDirectory = ".";

int Clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}
} // namespace

GameMgr* GameMgr_Create(void*, const char* applicationTitle)
{
    GameMgr* mgr = static_cast<GameMgr*>(veHeap_AllocateClear(sizeof(GameMgr)));
    if (!mgr)
        return nullptr;
    mgr->window = Plat_WindowCreate(applicationTitle, kGameMgrWindowWidth, kGameMgrWindowHeight);
    if (!mgr->window) {
        VE_ERROR(kSource, nullptr);
        GameMgr_Destroy(&mgr);
        return nullptr;
    }
    GameMgr_PlaceWindow(mgr->window, kGameMgrWindowWidth, kGameMgrWindowHeight);
    Plat_WindowShow(mgr->window, 1);
    veModuleTable modules;
    Game_FillModuleTable(&modules);
    mgr->engine = veSystem_NewEngine(mgr->window, kDriverDirectory, applicationTitle, &modules);
    if (!mgr->engine) {
        VE_ERROR(kSource, nullptr);
        GameMgr_Destroy(&mgr);
        return nullptr;
    }
    // Without an audio device the game runs without positional sound.
    mgr->soundDevice = veSound_OpenDevice(mgr->window, &modules);
    if (!mgr->soundDevice)
        VE_ERROR(kSource, " [ERROR_SEC] No se ha podido crear el sistema de sonido posicional.");
    mgr->screenSize = (static_cast<uint32_t>(kGameMgrWindowWidth) << 16) | kGameMgrWindowHeight;
    mgr->gamma = 1.0f;
    mgr->farClip = 1;
    return mgr;
}

void GameMgr_Destroy(GameMgr** mgr)
{
    if (!mgr || !*mgr)
        return;
    GameMgr_FreeWorld(*mgr);
    GameMgr_FreeView(*mgr);
    veSound_DestroyDevice(&(*mgr)->soundDevice);
    // The engine goes first: its driver still draws into the window.
    veSystem_DisposeEngine(&(*mgr)->engine);
    if ((*mgr)->window)
        Plat_WindowDestroy((*mgr)->window);
    veHeap_Free(*mgr);
    *mgr = nullptr;
}

int GameMgr_Frame(GameMgr* mgr, float)
{
    return mgr ? 1 : 0;
}

void GameMgr_FreeView(GameMgr* mgr)
{
    if (!mgr)
        return;
    mgr->camera = nullptr;
    mgr->console = nullptr;
}

int GameMgr_SetDriverMode(GameMgr* mgr, int width, int height)
{
    if (!mgr)
        return 0;
    width = Clamp(width, 320, 8000);
    height = Clamp(height, 200, 8000);
    mgr->screenSize = (static_cast<uint32_t>(width) << 16) | static_cast<uint32_t>(height);
    return 1;
}

int GameMgr_ClearBackground(GameMgr* mgr, int, veBitmap*, const char*, int, int)
{
    if (!mgr)
        return 0;
    if (mgr->frameOpen && !GameMgr_EndFrame(mgr))
        return 0;
    if (!GameMgr_BeginFrame(mgr, 1) || !GameMgr_EndFrame(mgr))
        return 0;
    return mgr->frameOpen ? GameMgr_BeginFrame(mgr, mgr->farClip) : 1;
}

void GameMgr_FreeWorld(GameMgr* mgr)
{
    if (mgr)
        mgr->world = nullptr;
}

void GameMgr_PlaceWindow(PlatWindow window, int width, int height)
{
    if (window)
        Plat_WindowSetClientSize(window, width, height);
}

int GameMgr_BeginFrame(GameMgr* mgr, int clear)
{
    if (!mgr || !veEngine_StartFrame(mgr->camera, mgr->engine, clear)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    return 1;
}

int GameMgr_EndFrame(GameMgr* mgr)
{
    if (!mgr || !veEngine_FinishFrame(mgr->engine)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    return 1;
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
    mgr->gamma = gamma;
    return 1;
}

void GameMgr_ShowSlide(GameMgr* mgr, veBitmap*)
{
    GameMgr_ClearBackground(mgr, 1, nullptr, nullptr, 0, 0);
}

void GameMgr_DropSlide(GameMgr*, veBitmap** slide)
{
    if (slide)
        *slide = nullptr;
}
