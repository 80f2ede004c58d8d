#include "Shell/UiGame.h"

#include <cstdarg>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Game/GameGlobals.h"
#include "Platform/Window.h"
#include "Shell/KeyBindings.h"

UiGameLinks UiGame_Links;

namespace {
constexpr const char* kSource = "Shell\\UiGame";
} // namespace

int UiGame_SetLinks(const UiGameLinks* links)
{
    if (!links) {
        VE_ERROR(kSource, " [ERROR_SEC] Enlaces del juego: no se ha dado la tabla.\n");
        return 0;
    }
    const struct {
        bool present;
        const char* name;
    } required[] = {
        {links->MenuReady != nullptr, "MenuReady"},
        {links->MenuBlocked != nullptr, "MenuBlocked"},
        {links->LocalActorNumber != nullptr, "LocalActorNumber"},
        {links->GamepadActive != nullptr, "GamepadActive"},
        {links->SendTextToAllClients != nullptr, "SendTextToAllClients"},
        {links->ServerLevelName != nullptr, "ServerLevelName"},
        {links->ServerElementCount != nullptr, "ServerElementCount"},
        {links->ScriptVariableCount != nullptr, "ScriptVariableCount"},
        {links->SetPlayerFlying != nullptr, "SetPlayerFlying"},
    };
    for (const auto& entry : required) {
        if (entry.present)
            continue;
        char text[128];
        veStr_Format(text, sizeof text, " [ERROR_SEC] Enlaces del juego: falta la entrada %s.\n", entry.name);
        VE_ERROR(kSource, text);
        return 0;
    }
    UiGame_Links = *links;
    return 1;
}

int UiGame_MenuReady(void)
{
    return UiGame_Links.MenuReady ? UiGame_Links.MenuReady() : 1;
}

int UiGame_MenuBlocked(void)
{
    return UiGame_Links.MenuBlocked ? UiGame_Links.MenuBlocked() : 0;
}

void UiGame_CreditsLeft(void)
{
    if (UiGame_Links.CreditsLeft)
        UiGame_Links.CreditsLeft();
}

int UiGame_LocalActorNumber(void)
{
    return UiGame_Links.LocalActorNumber ? UiGame_Links.LocalActorNumber() : 0;
}

int UiGame_GamepadActive(void)
{
    if (UiGame_Links.GamepadActive)
        return UiGame_Links.GamepadActive();
    return KeyUseGamepad && Plat_JoystickCount() > 0 ? 1 : 0;
}

void UiGame_SendTextToAllClients(const char* text)
{
    if (UiGame_Links.SendTextToAllClients && text)
        UiGame_Links.SendTextToAllClients(text);
}

const char* UiGame_ServerLevelName(void)
{
    const char* name = UiGame_Links.ServerLevelName ? UiGame_Links.ServerLevelName() : nullptr;
    return name ? name : "";
}

int UiGame_ServerElementCount(void)
{
    return UiGame_Links.ServerElementCount ? UiGame_Links.ServerElementCount() : 0;
}

int UiGame_ScriptVariableCount(void)
{
    return UiGame_Links.ScriptVariableCount ? UiGame_Links.ScriptVariableCount() : 0;
}

void UiGame_SetPlayerFlying(int on)
{
    if (UiGame_Links.SetPlayerFlying)
        UiGame_Links.SetPlayerFlying(on);
}

void UiGame_SetPendingServerText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    veStr_FormatV(GameVars.PendingServerText, sizeof GameVars.PendingServerText, format, args);
    va_end(args);
    GameVars.PendingServerTextFlag = 1;
}
