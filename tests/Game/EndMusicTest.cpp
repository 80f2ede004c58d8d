#include "ClientSupport.h"

#include "Game/SaveGame.h"

namespace {

int gStops = 0;

// The client's game ends once: the end-of-game music starts with it, and
// not again in the frames after.
TEST(EndMusic, TheClientStartsItOnceWhenItsGameEnds)
{
    clienttest::ClientRig rig(ClientMode_InProcess);
    ASSERT_TRUE(rig.Ready());
    SaveGameVars = SaveGameState{};
    Game_Imports.saveGame = SaveGameLinks{};
    gStops = 0;
    Game_Imports.saveGame.PauseAllChannels = [](int mode) {
        gStops += mode == 3;
        return 1;
    };
    Client* c = rig.client;
    c->netState = NetState_Playing;
    c->itemValues[ItemEntry_Lives] = 1;
    c->itemValues[ItemEntry_GameOver] = 1;
    ASSERT_EQ(Client_RenderFrame(c, 0.01f), 1);
    EXPECT_EQ(gStops, 0);
    c->itemValues[ItemEntry_Lives] = 0;
    ASSERT_EQ(Client_RenderFrame(c, 0.01f), 1);
    ASSERT_EQ(Client_RenderFrame(c, 0.01f), 1);
    EXPECT_EQ(gStops, 1);
    EXPECT_EQ(c->itemValues[ItemEntry_GameOver], 0);
    SaveGameVars = SaveGameState{};
    Game_Imports.saveGame = SaveGameLinks{};
}

} // namespace
