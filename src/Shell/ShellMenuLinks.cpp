#include "Shell/ShellMenuLinks.h"

#include "Base/Text.h"
#include "Game/PlayerControl.h"
#include "Shell/Config.h"

void Shell_LinkPlayerMenu(void)
{
    for (int n = 0; n < kPlayerMenuRows && n < kPlayerMenuOptions; ++n) {
        const PlayerMenuRow& row = PlayerMenuRows[n];
        PlayerMenuOption& option = PlayerCtl.menu[n];
        option.enabled = n > 0 && row.enabled ? 1 : 0;
        option.hostOnly = row.serverOnly;
        veStr_Copy(option.file, sizeof option.file, row.command);
    }
}
