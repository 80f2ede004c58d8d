/*
 * Returns the actor settings, key commands, message and overlay tables, queued network commands
 * and layout to their starting values, by calling each owner's reset or overwriting the rows here.
 */
#include "Game/LevelDefaults.h"

#include "Game/LevelConfigHud.h"
#include "Game/LevelConfigItems.h"
#include "Game/PlayerControl.h"
#include "ShellApi/HudTables.h"

namespace {
// Every entry unused since the game began: the number that ends its table.
void ResetMessagesAndOverlays()
{
    for (HudMessage& m : HudMessages) {
        m = HudMessage{};
        // Set after the whole-row reset above, which would wipe it if it came second.
        m.id = kHudTableEnd;
        m.alpha = 128.0f;
        m.scale = 1.0f;
    }
    for (HudOverlay& o : HudOverlays) {
        o = HudOverlay{};
        o.number = kHudTableEnd;
        o.colour = HudColour{255.0f, 255.0f, 255.0f};
        o.alpha = 255.0f;
        o.scale = 1.0f;
    }
}
} // namespace

void Cfg_SetFirstLoadDefaults(void)
{
    ActorSettings_SetFirstLoadDefaults();
    Player_ResetKeyCommands();
    ResetMessagesAndOverlays();
    for (NetCmdSlot& slot : NetCmdQueue)
        slot = NetCmdSlot{};
    Cfg_SetLayoutDefaults();
}
