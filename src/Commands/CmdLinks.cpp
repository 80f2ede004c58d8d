#include "Commands/CmdLinks.h"

#include "Base/Text.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdFile.h"
#include "Commands/CmdGame.h"
#include "Commands/CmdRecipients.h"
#include "Commands/CmdVars.h"
#include "Commands/GameControl.h"
#include "Game/Client.h"
#include "Game/Door.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/PlayerControl.h"
#include "Rules/Inventory.h"

namespace {
int RunPlayerFile(const char* file, ServerApi* api, Element* eventPlayer)
{
    return CmdFile_Run(file, api, eventPlayer, nullptr);
}

int RunMoverFile(ServerApi* api, const char* file, Element* eventPlayer, Element* second)
{
    return CmdFile_Run(file, api, eventPlayer, second);
}

void SendMoverActionKeyOrder(ServerApi* api, veFloat* times, Element* player)
{
    Cmd_SendActionKeyOrder(api, times, player);
}

// The dispatcher cuts its line: the callers' lines are often constants.
int ExecuteCopy(ServerApi* api, Element* player, const char* line)
{
    char copy[kCmdTextSize];
    veStr_Copy(copy, sizeof copy, line);
    return Cmd_Execute(api, player, copy);
}
// An online player's input answer lives in text 3 of the player's record,
// the one a level start empties; text 2 is its money.
char* StoredAnswer(int record)
{
    return record >= 0 && record < kOnlinePlayerRecords ? CmdVars.online[record].texts[kOnlineAnswerText] : nullptr;
}
} // namespace

void Commands_ResetForLevel(int screenWidth, int screenHeight)
{
    Var_ResetForLevel(screenWidth, screenHeight);
    Cmd_ReleaseFixedCamera();
    // The game over of finj and the lock of mov0 belong to the level that
    // set them: kept, the next game could not fire, jump or take objects,
    // and a lock timed on the last level's clock would outlast its seconds.
    // So do the speed restore of velocidad and the checkpoint sign, timed
    // on that clock too.
    Player_ResetLevelState();
    Inventory_ResetAll();
    Inventory_ClearObjectNames();
    GameControl_ResetForLevel();
    GameVars.TargetSymbol = 0;
    for (float& c : GameVars.TargetSymbolAt)
        c = 0;
}

void Commands_FirstLoadDefaults(void)
{
    Cmd_SetDefaultTeamNames();
}

void Commands_SetPredefinedVars(const char* const* names, const char* const* values, int count)
{
    for (int i = 0; i < kPredefinedVars; ++i) {
        PredefinedVar& pair = CmdVars.predefined[i];
        const bool given = i < count && names && values;
        veStr_Copy(pair.name, sizeof pair.name, given ? names[i] : "");
        veStr_Copy(pair.value, sizeof pair.value, given ? values[i] : "");
    }
}

void Commands_FillImports(GameImports* imports)
{
    PlayerLinks& player = imports->player;
    player.RunFile = RunPlayerFile;
    player.Execute = ExecuteCopy;
    player.SetVariable = Var_Set;
    player.StoredAnswer = StoredAnswer;
    player.StartControl = Game_Control;
    imports->movers = MoverLinks{RunMoverFile, SendMoverActionKeyOrder};
}

void Commands_RequestConsoleFile(const char* name)
{
    veStr_Copy(PlayerCtl.consoleRunFile, sizeof PlayerCtl.consoleRunFile, name);
    PlayerCtl.consoleRunFlag = 1;
}
