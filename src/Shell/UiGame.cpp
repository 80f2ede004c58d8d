#include "Shell/UiGame.h"

#include <cstdarg>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Engine/ModuleTable.h"
#include "Game/GameGlobals.h"
#include "Platform/Window.h"
#include "Shell/KeyBindings.h"

namespace {
constexpr const char* kSource = "Shell\\UiGame";

UiGameLinks gLinks;
} // namespace

int UiGame_SetLinks(const UiGameLinks* links)
{
    if (!links) {
        VE_ERROR(kSource, " [ERROR_SEC] Enlaces del juego: no se ha dado la tabla.\n");
        return 0;
    }
    veModuleChecker c(kSource, " [ERROR_SEC] Enlaces del juego");
    VE_MODULE_REQUIRE(c, links, MenuReady);
    VE_MODULE_REQUIRE(c, links, MenuBlocked);
    VE_MODULE_REQUIRE(c, links, LocalActorNumber);
    VE_MODULE_REQUIRE(c, links, GamepadActive);
    VE_MODULE_REQUIRE(c, links, SendTextToAllClients);
    VE_MODULE_REQUIRE(c, links, ServerLevelName);
    VE_MODULE_REQUIRE(c, links, ServerElementCount);
    VE_MODULE_REQUIRE(c, links, ScriptVariableCount);
    VE_MODULE_REQUIRE(c, links, SetPlayerFlying);
    if (!c.Result())
        return 0;
    gLinks = *links;
    return 1;
}

UiGameLinks UiGame_GetLinks(void)
{
    return gLinks;
}

void UiGame_SetTestLinks(const UiGameLinks* links)
{
    gLinks = links ? *links : UiGameLinks {};
}

int UiGame_MenuReady(void)
{
    return gLinks.MenuReady ? gLinks.MenuReady() : 1;
}

int UiGame_MenuBlocked(void)
{
    return gLinks.MenuBlocked ? gLinks.MenuBlocked() : 0;
}

void UiGame_CreditsLeft(void)
{
    if (gLinks.CreditsLeft)
        gLinks.CreditsLeft();
}

int UiGame_LocalActorNumber(void)
{
    return gLinks.LocalActorNumber ? gLinks.LocalActorNumber() : 0;
}

int UiGame_GamepadActive(void)
{
    if (gLinks.GamepadActive)
        return gLinks.GamepadActive();
    return KeyUseGamepad && Plat_JoystickCount() > 0 ? 1 : 0;
}

void UiGame_SendTextToAllClients(const char* text)
{
    if (gLinks.SendTextToAllClients && text)
        gLinks.SendTextToAllClients(text);
}

const char* UiGame_ServerLevelName(void)
{
    const char* name = gLinks.ServerLevelName ? gLinks.ServerLevelName() : nullptr;
    return name ? name : "";
}

int UiGame_ServerElementCount(void)
{
    return gLinks.ServerElementCount ? gLinks.ServerElementCount() : 0;
}

int UiGame_ScriptVariableCount(void)
{
    return gLinks.ScriptVariableCount ? gLinks.ScriptVariableCount() : 0;
}

void UiGame_SetPlayerFlying(int on)
{
    if (gLinks.SetPlayerFlying)
        gLinks.SetPlayerFlying(on);
}

void UiGame_SetPendingServerText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    veStr_FormatV(GameVars.PendingServerText, sizeof GameVars.PendingServerText, format, args);
    va_end(args);
    GameVars.PendingServerTextFlag = 1;
}
