#include "Shell/ShellMenuLinks.h"

#include "Base/Text.h"
#include "Game/GameGlobals.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/Spawn.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/UiGame.h"

namespace {
// The number the menu's lines name the player by: the actor index of the
// character this machine plays.
int LocalActorNumber() { return Player_ActorIndexOfCharacter(Game_Shell.characterNumber); }

// Both console switches fly; NOCLIP (the console has just set its cheat and
// cleared the other) also passes through walls. Off clears both.
void SetPlayerFlying(int on)
{
    PlayerMovement.flying = on ? 1 : 0;
    PlayerMovement.noClip = on && CheatNoclip ? 1 : 0;
}
} // namespace

void Shell_LinkPlayerMenu(void)
{
    for (int n = 0; n < kPlayerMenuRows && n < kPlayerMenuOptions; ++n) {
        const PlayerMenuRow& row = PlayerMenuRows[n];
        PlayerMenuOption& option = PlayerCtl.menu[n];
        option.enabled = n > 0 && row.enabled ? 1 : 0;
        option.hostOnly = row.serverOnly;
        veStr_Copy(option.file, sizeof option.file, row.command);
    }
    UiGame_Links.LocalActorNumber = LocalActorNumber;
    UiGame_Links.SetPlayerFlying = SetPlayerFlying;
}
