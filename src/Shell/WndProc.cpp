#include "Shell/WndProc.h"

#include "Shell/Shell.h"
#include "Shell/VidMode.h"

intptr_t Calvid_WndProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case PLAT_WM_DESTROY:
        Plat_PostQuitMessage(0);
        return 0;
    case PLAT_WM_DISPLAYCHANGE:
        if (ModeList && ChosenMode >= 0 && ChosenMode < ModeCount && ModeList[ChosenMode].windowed)
            RestartRequested = 1;
        return 0;
    default:
        return Plat_DefWindowProc(window, message, wParam, lParam);
    }
}

void Calvid_MouseLook(PlatWindow, int, int)
{
}
