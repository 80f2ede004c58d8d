#include "Game/GameMgr.h"

#include "Base/Heap.h"

int MouseLookPaused;

namespace {
// Stands for the engine record until the engine is wired in; nothing reads
// its bytes.
constexpr size_t kEngineStandInSize = 64;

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
    mgr->engine = static_cast<veEngine*>(veHeap_AllocateClear(kEngineStandInSize));
    if (!mgr->window || !mgr->engine) {
        GameMgr_Destroy(&mgr);
        return nullptr;
    }
    GameMgr_PlaceWindow(mgr->window, kGameMgrWindowWidth, kGameMgrWindowHeight);
    Plat_WindowShow(mgr->window, 1);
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
    if ((*mgr)->window)
        Plat_WindowDestroy((*mgr)->window);
    veHeap_Free((*mgr)->engine);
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
    GameMgr_PlaceWindow(mgr->window, width, height);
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

int GameMgr_BeginFrame(GameMgr* mgr, int)
{
    return mgr && mgr->engine ? 1 : 0;
}

int GameMgr_EndFrame(GameMgr* mgr)
{
    return mgr && mgr->engine ? 1 : 0;
}

void GameMgr_SetMasterVolume(GameMgr*, float)
{
}

void GameMgr_SetShowStats(GameMgr* mgr, int on)
{
    if (mgr)
        mgr->showStats = on;
}

float GameMgr_GetGamma(const GameMgr* mgr)
{
    return mgr ? mgr->gamma : 1.0f;
}

int GameMgr_ApplyGamma(GameMgr* mgr, float gamma)
{
    if (!mgr)
        return 0;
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
