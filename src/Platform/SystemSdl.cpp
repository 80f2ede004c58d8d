// SDL2 backend of the system services: real message boxes (UTF-8 on SDL's
// own box) and programs really started.
#include "Platform/PlatformBackend.h"
#include "Platform/SdlInternal.h"
#include "Platform/System.h"

namespace {
// Shows one modal SDL box and returns the PLAT_ID value of the chosen button. The flags are split
// into a button set and an icon, and each button carries its answer as its SDL id, so no
// translation is needed afterwards. A result of 0 means that SDL could show no box, and
// Plat_MessageBox then prints the text instead.
int MessageBox(PlatWindowRec* owner, const char* textUtf8, const char* titleUtf8, uint32_t flags)
{
    SDL_MessageBoxButtonData buttons[2] {};
    int count = 1;
    int closeAnswer = PLAT_IDOK;
    const uint32_t kind = flags & PLAT_MB_TYPEMASK;
    if (kind == PLAT_MB_YESNO) {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PLAT_IDYES, "S\xC3\xAD"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PLAT_IDNO, "No"};
        count = 2;
        closeAnswer = PLAT_IDNO;
    } else if (kind == PLAT_MB_OKCANCEL) {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PLAT_IDOK, "Aceptar"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PLAT_IDCANCEL, "Cancelar"};
        count = 2;
        closeAnswer = PLAT_IDCANCEL;
    } else {
        // With a single button, Return and Escape both give OK.
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PLAT_IDOK, "Aceptar"};
    }
    // SDL has no question icon, so that flag and a missing icon both end as information.
    uint32_t sdlFlags = SDL_MESSAGEBOX_INFORMATION;
    const uint32_t icon = flags & PLAT_MB_ICONMASK;
    if (icon == PLAT_MB_ICONERROR)
        sdlFlags = SDL_MESSAGEBOX_ERROR;
    else if (icon == PLAT_MB_ICONWARNING)
        sdlFlags = SDL_MESSAGEBOX_WARNING;
    SDL_MessageBoxData data {};
    data.flags = sdlFlags;
    data.window = PlatSdl_Native(owner);
    data.title = titleUtf8;
    data.message = textUtf8;
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        return 0;
    // SDL reports -1 when the box is closed without a button; that counts as the negative answer
    // where there is one.
    return pressed < 0 ? closeAnswer : pressed;
}
} // namespace

const PlatSystemOps kPlatSystemSdl = {MessageBox, PlatSystem_Spawn};
