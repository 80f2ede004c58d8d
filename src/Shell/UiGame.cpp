/*
 * Keeps one table of function pointers to the game side and wraps each entry in an accessor that
 * has a fallback for a missing one. UiGame_SetLinks checks the required entries before the table
 * is taken, whereas UiGame_SetTestLinks stores whatever it gets, so the accessors test their
 * pointer on each call. The pending server text bypasses the table and goes straight into
 * GameVars.
 */
#include "Shell/UiGame.h"

#include <cstdarg>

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
    constexpr const char* kTable = " [ERROR_SEC] Enlaces del juego";
    return veModule_SetLinks(kSource, kTable, links, &gLinks, [](veModuleChecker& c, const UiGameLinks* t) {
        // CreditsLeft has no line here, so a table without it is accepted and UiGame_CreditsLeft
        // then does nothing.
        VE_MODULE_REQUIRE(c, t, MenuReady);
        VE_MODULE_REQUIRE(c, t, MenuBlocked);
        VE_MODULE_REQUIRE(c, t, LocalActorNumber);
        VE_MODULE_REQUIRE(c, t, GamepadActive);
        VE_MODULE_REQUIRE(c, t, SendTextToAllClients);
        VE_MODULE_REQUIRE(c, t, ServerLevelName);
        VE_MODULE_REQUIRE(c, t, ServerElementCount);
        VE_MODULE_REQUIRE(c, t, ScriptVariableCount);
        VE_MODULE_REQUIRE(c, t, SetPlayerFlying);
    });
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
    // A missing entry and a null answer both end as "", so callers can use the name without a
    // test.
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
    // The text is written before its flag is raised; a second call replaces a text still waiting.
    VE_STR_FORMAT_ARGS(GameVars.PendingServerText, format);
    GameVars.PendingServerTextFlag = 1;
}
