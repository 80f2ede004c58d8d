// A program killed while it saves: a child process writes the save game
// with its settings and the key bindings over and over, each round with new
// lives, money and bots, until it is killed at a moment that differs from
// kill to kill. The next start finds no torn file, no temporary left, and a
// save game and settings of one and the same round.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "Base/Text.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/SaveGame.h"
#include "Game/Spawn.h"
#include "Platform/Files.h"
#include "Platform/Ini.h"
#include "Shell/KeyBindings.h"
#include "Shell/Shell.h"
#include "Shell/ShellTestUtil.h"

namespace {

struct Texts {
    char score[16] = "000000";
    char money[16] = "000000";
    char carriedScore[64] = "NOHAY";
    char carriedMoney[64] = "NOHAY";
};
Texts gTexts;

void LinkTexts()
{
    gTexts = Texts{};
    SaveGameVars = SaveGameState{};
    Game_Imports.saveGame = SaveGameLinks{};
    SaveGameLinks& l = Game_Imports.saveGame;
    l.score = {gTexts.score, sizeof gTexts.score};
    l.money = {gTexts.money, sizeof gTexts.money};
    l.carriedScore = {gTexts.carriedScore, sizeof gTexts.carriedScore};
    l.carriedMoney = {gTexts.carriedMoney, sizeof gTexts.carriedMoney};
    veStr_Copy(Game_Imports.shell.gameName, sizeof Game_Imports.shell.gameName, "orvak");
}

// The child: round after round, as the exit writes them. Writes a byte once
// the first round is on the disk, then never returns.
[[noreturn]] void SaveForEver(int readyFd)
{
    LinkTexts();
    for (int round = 1;; ++round) {
        PlayerSpawn.carry.lives = round;
        veStr_Format(gTexts.money, sizeof gTexts.money, "%06d", round);
        veStr_Format(gTexts.score, sizeof gTexts.score, "%06d", round * 7 % 1000000);
        if (!Game_SaveGameAndSettings(1))
            _exit(3);
        Keys_ResetDefaults();
        KeyBotCount = round % 5;
        KeyMouseInvert = round % 2;
        if (!Keys_Save())
            _exit(4);
        if (round == 1 && write(readyFd, "r", 1) != 1)
            _exit(5);
    }
}

// The temporaries of killed writes ("<name>.XXXXXX") and journals.
std::set<std::string> Leftovers(const char* folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder)) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            const bool temporary = name.size() > 7 && name[name.size() - 7] == '.';
            if (temporary || name.find(".commit") != std::string::npos)
                names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

TEST(KillDuringSave, FiftyKillsLeaveNoTornFileNoTemporaryAndOneMomentInSaveAndSettings)
{
    shelltest::ScratchDir dir;
    mkdir("partidas", 0755);
    shelltest::WriteFile(dir.file("zorvane3d.ini"), "[zorvane3d]\r\ngenerar_informe_log=no\r\nnum_vidas=0\r\n");
    std::mt19937 rng(34);
    constexpr int kKills = 50;
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            SaveForEver(ready[1]);
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child never saved";
        close(ready[0]);
        // Where in its round the kill lands: from at once to a few rounds on.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);

        // The next start.
        Game_FinishInterruptedWrites();
        EXPECT_EQ(Leftovers("."), std::set<std::string>{});
        EXPECT_EQ(Leftovers("partidas"), std::set<std::string>{});

        LinkTexts();
        PlayerSpawn = SpawnGlobals{};
        ASSERT_EQ(GameMgr_LoadSavedGame(), 1) << "the save game is torn";
        const int lives = PlayerSpawn.carry.lives;
        ASSERT_GE(lives, 1);
        char money[16];
        veStr_Format(money, sizeof money, "%06d", lives);
        EXPECT_STREQ(gTexts.carriedMoney, money);
        EXPECT_EQ(Plat_IniGetInt("zorvane3d", "num_vidas", -1, ".\\zorvane3d.ini"), lives)
            << "the settings are of another round than the save";
        char settingsMoney[16] = "";
        Plat_IniGetString("zorvane3d", "cant_dinero", "", settingsMoney, sizeof settingsMoney, ".\\zorvane3d.ini");
        EXPECT_STREQ(settingsMoney, money);
        char log[8] = "";
        Plat_IniGetString("zorvane3d", "generar_informe_log", "", log, sizeof log, ".\\zorvane3d.ini");
        EXPECT_STREQ(log, "no") << "the settings lost a line";

        EXPECT_EQ(Keys_Load(), 1) << "the key bindings are torn";
        if (::testing::Test::HasFailure())
            break;
    }
    SaveGameVars = SaveGameState{};
    Game_Imports.saveGame = SaveGameLinks{};
    PlayerSpawn = SpawnGlobals{};
    Game_Imports.shell = GameShellLinks{};
    Keys_ResetDefaults();
}

} // namespace
