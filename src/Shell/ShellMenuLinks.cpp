/*
 * Carries shell settings and per-level resets to the player control, the client view and the
 * command language, holding no state of its own.
 */
#include "Shell/ShellMenuLinks.h"

#include "Base/Text.h"
#include "Commands/CmdLinks.h"
#include "Game/ClientView.h"
#include "Game/PlayerControl.h"
#include "Shell/Config.h"
#include "Shell/Shell.h"

void Shell_ResetMenuReady(void)
{
    Client_RestartFirstFrames();
}

void Shell_ResetForLevel(int screenWidth, int screenHeight)
{
    ShellVars.BannerShown = 1;
    ShellVars.BannerTime = 0.0f;
    Commands_ResetForLevel(screenWidth, screenHeight);
}

void Shell_LinkPlayerMenu(void)
{
    for (int n = 0; n < kPlayerMenuRows && n < kPlayerMenuOptions; ++n) {
        const PlayerMenuRow& row = SettingsVars.PlayerMenuRows[n];
        PlayerMenuOption& option = PlayerCtl.menu[n];
        // Row 0 is switched off whatever its own enabled value says, though its file and hostOnly
        // are still copied.
        option.enabled = n > 0 && row.enabled ? 1 : 0;
        option.hostOnly = row.serverOnly;
        veStr_Copy(option.file, sizeof option.file, row.command);
    }
}
