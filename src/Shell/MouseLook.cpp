// The mouse look: the cursor's distance from the window centre becomes this
// frame's view change, and the cursor goes back to the centre.
#include "Base/Error.h"
#include "Game/GameGlobals.h"
#include "Platform/Window.h"
#include "Shell/Shell.h"
#include "Shell/WndProc.h"

namespace {
constexpr const char* kSource = kCalvidSource;
// The float nearest to 1/350: a 350-pixel offset turns the view by one unit.
constexpr float kMouseTurnFactor = 1.0f / 350.0f;
} // namespace

void Calvid_MouseLook(PlatWindow window, int width, int height)
{
    if (!Plat_WindowIsActive(window))
        return;
    int x = 0;
    int y = 0;
    if (!Plat_GetCursorPos(&x, &y) || !Plat_ScreenToClient(window, &x, &y)) {
        VE_ERROR(kSource, " [ERROR_SEC] Leyendo datos del rat\xF3n. Fallo en (Pantalla --> 'Cliente')\n");
        return;
    }
    GameVars.MouseX = x;
    GameVars.MouseY = y;
    if (!GameVars.MouseLookEnabled)
        return;
    const float turnX = (static_cast<float>(width) * 0.5f - static_cast<float>(x)) * kMouseTurnFactor;
    const float turnY = (static_cast<float>(height) * 0.5f - static_cast<float>(y)) * kMouseTurnFactor;
    int centreX = width / 2;
    int centreY = height / 2;
    if (!Plat_ClientToScreen(window, &centreX, &centreY)) {
        VE_ERROR(kSource, " [ERROR_SEC] Leyendo datos del rat\xF3n. Fallo en ('Cliente' --> Pantalla)\n");
        return;
    }
    // An unclipped cursor belongs to the desktop: it is read, never moved.
    if (WndProcVars.CursorClipped)
        Plat_SetCursorPos(centreX, centreY);
    GameVars.MouseTurnX = turnX;
    GameVars.MouseTurnY = turnY;
}
