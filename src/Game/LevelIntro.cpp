// The level's cover and loading screens, drawn between the world's build and
// the configuration readers while nothing else is on screen.
#include "Game/Level.h"

#include "Base/Error.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Engine/Engine.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"

namespace {
constexpr size_t kIntroPathSize = 160;
constexpr const char* kSource = ".\\GameMgr";
constexpr const char* kHint =
    "\nNormalmente debido a una incompatibilidad de las texturas con el adaptador gr\xE1" "fico o por falta de memoria "
    "gr\xE1" "fica.";

// The loading picture, released when the load is done.
veBitmap* LoadingImage = nullptr;

struct FrameTexts {
    const char* begin;
    const char* draw;
    const char* end;
};

// One frame with the picture centred: registered with the engine first,
// which keeps it until it is released.
void ShowImage(GameMgr* mgr, veBitmap* image, const char* path, const FrameTexts& texts)
{
    veEngine_RegisterBitmap(image, mgr->engine);
    if (!GameMgr_BeginFrame(mgr, 1)) {
        Game_Error(texts.begin, kHint);
        return;
    }
    const int x = (GameMgr_ScreenWidth(mgr) - veBitmap_GetWidth(image)) / 2;
    const int y = (GameMgr_ScreenHeight(mgr) - veBitmap_GetHeight(image)) / 2;
    if (!veEngine_BlitBitmap(mgr->engine, image, x > 0 ? x : 0, y > 0 ? y : 0, nullptr)) {
        veError_Add(kSource, __LINE__, " intro: the picture could not be drawn");
        Game_Error(texts.draw, path);
        return;
    }
    if (!GameMgr_EndFrame(mgr))
        Game_Error(texts.end, kHint);
}
} // namespace

void GameMgr_ShowIntro(GameMgr* mgr)
{
    if (!mgr)
        return;
    const char* level = GameLevel.levelName;
    // Without a video mode there is no screen to show them on (a load
    // before the first mode, or a program without a view).
    const bool screen = mgr->camera != nullptr;
    const int width = GameMgr_ScreenWidth(mgr);
    const int height = GameMgr_ScreenHeight(mgr);
    char path[kIntroPathSize];

    Game_Log("Presentando portada del nivel '%s'", level);
    veStr_Format(path, sizeof path, "bmp\\intros\\%s_portada", level);
    if (veBitmap* cover = screen && mgr->links.LoadImage ? mgr->links.LoadImage(path, sizeof path, width, height)
                                                         : nullptr) {
        ShowImage(mgr, cover, path,
                  {"[ERROR 01] Comenzando 'frame' de pantalla. %s \n", "[ERROR 02] Mostrando imagen %s \n",
                   "[ERROR 03] Finalizando 'frame' de pantalla. %s \n"});
        if (mgr->links.WaitIntroKey)
            mgr->links.WaitIntroKey();
        GameMgr_DropSlide(mgr, &cover);
    }
    Game_Log("Finalizada presentaci\xF3n portada del nivel: %s", level);

    Game_Log("Cargando el nivel: %s", level);
    Game_Log("Presentando la pantalla 'Cargando ...'");
    GameMgr_DropSlide(mgr, &LoadingImage);
    if (screen && mgr->links.LoadImage) {
        veStr_Format(path, sizeof path, "bmp\\intros\\%s_cargando", level);
        LoadingImage = mgr->links.LoadImage(path, sizeof path, width, height);
        if (!LoadingImage) {
            veStr_Format(path, sizeof path, "bmp\\intros\\cargando%s.bmp", Game_Imports.shell.english ? "_eng" : "");
            LoadingImage = mgr->links.LoadImage(path, sizeof path, width, height);
        }
    }
    if (LoadingImage) {
        ShowImage(mgr, LoadingImage, path,
                  {"[ERROR 04] Comenzando 'frame' de pantalla. %s \n", "[ERROR 05] Mostrando imagen %s \n",
                   "[ERROR 05] Finalizando 'frame' de pantalla. %s \n"});
    } else if (screen) {
        const char* text = Game_Text("Cargando nivel, esperar ...", "Loading level, wait ...");
        GameMgr_ClearBackground(mgr, 1, nullptr, text, width / 2 - 100, height / 2);
    }
    Game_Log("Presentaci\xF3n de la pantalla 'Cargando ...' OK");
}

void GameMgr_DropIntro(GameMgr* mgr)
{
    if (mgr)
        GameMgr_DropSlide(mgr, &LoadingImage);
}
