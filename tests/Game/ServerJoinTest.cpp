// Joins to an online server: a join refused because its character is in use
// never frees that character when it leaves.
#include "NetSupport.h"
#include "Game/GameImports.h"

#include <algorithm>

namespace {

// Kept in a function so that the print stub, a lambda without captures, can reach it.
std::vector<std::string>& ConsoleLines()
{
    static std::vector<std::string> lines;
    return lines;
}

// Counts whole lines only, so a refusal worded differently or for another character is not
// counted.
int Refusals()
{
    return static_cast<int>(std::count(ConsoleLines().begin(), ConsoleLines().end(),
                                       std::string("[SRV] Jugador Bea no puede usar el personaje 1 en uso\n")));
}

// Joins a player of character 1, whose element the player spawn gives actor 0.
void JoinAsCharacterOne(Server* server, const char* name, int32_t netId)
{
    const JoinRecord join = {name, netId};
    ASSERT_EQ(Server_AddClient(server, &join), 1);
    // Sets the actor by hand on the slot that has this id and a player.
    for (ClientSlot& slot : server->slots)
        if (slot.active && slot.netId == netId && slot.player)
            slot.player->actorIndex = 0;
}

TEST(ServerJoin, ARefusedJoinLeavingKeepsTheCharacterOfItsHolder)
{
    nettest::LocalGame game;
    ASSERT_EQ(game.joined, 1);
    // The local player leaves first and the table is cleared, so character 1 starts free.
    ASSERT_EQ(Server_RemoveClient(kNetIdLocal, game.server, "Ana"), 1);
    for (int32_t& inUse : CharactersInUse)
        inUse = 0;
    ConsoleLines().clear();
    Game_Imports.shell.online = 1;
    Game_Imports.shell.ConsolePrint = [](const char* text) { ConsoleLines().emplace_back(text); };
    for (int i = 0; i < 3; ++i)
        game.Frame();

    // The literal is split because the A of the name would otherwise be read as part of the hex
    // escape.
    JoinAsCharacterOne(game.server, "\x01\x01\x01" "Ana", 10);
    EXPECT_EQ(CharactersInUse[1], 1);
    JoinAsCharacterOne(game.server, "\x01\x01\x01" "Bea", 11);
    EXPECT_EQ(Refusals(), 1);
    ASSERT_EQ(Server_RemoveClient(11, game.server, "Bea"), 1);
    EXPECT_EQ(CharactersInUse[1], 1) << "Ana still plays character 1";

    JoinAsCharacterOne(game.server, "\x01\x01\x01" "Bea", 11);
    // The second refusal shows that the join itself still sees the character as taken, not just
    // the table.
    EXPECT_EQ(Refusals(), 2);
    ASSERT_EQ(Server_RemoveClient(11, game.server, "Bea"), 1);
    ASSERT_EQ(Server_RemoveClient(10, game.server, "Ana"), 1);
    EXPECT_EQ(CharactersInUse[1], 0) << "the holder's leaving frees it";
    // The shell state is global, so it is set back for later tests.
    Game_Imports.shell.online = 0;
}

} // namespace
