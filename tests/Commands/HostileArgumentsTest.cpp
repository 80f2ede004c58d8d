// Every keyword of the table with arguments a level author (or a player's
// typed text, through a variable) can get wrong: empty, cut, out of range,
// not numbers, separators only, format directives, names that leave the
// program folder, far too long. A command may refuse or do nothing, and a
// few report a critical error; none may crash, overrun a buffer (the
// sanitized build checks) or leave the dispatcher unable to run the next
// line.
#include "CmdWorldSupport.h"
#include "Commands/GameControl.h"
#include "Commands/CmdShell.h"
#include "Game/GameImports.h"
#include "Game/PlayerControl.h"
#include "Vfs/Vfs.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {
using cmdworld::CmdWorld;

const std::vector<std::string>& BadArguments()
{
    static const std::vector<std::string> args = {
        "",
        "   ",
        ",,,,",
        "%",
        "%%%%%%",
        "%A%%A%%A%",
        "%n%s%s%s%x",
        "=",
        "A=",
        "=5",
        "-2147483648 -1 nan inf 1e40 -1e40",
        "99999999999999999999 99999999999999999999 99999999999999999999",
        "0 0 0 0 0 0 0 0 0 0 0 0 0",
        "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18",
        "NO NO NO NO NO NO NO",
        "REL NO 1e9 -1e9",
        "ABS 1 NO NO",
        "\"sin cerrar",
        "..\\..\\fuera.ini",
        "/etc/passwd 1 2",
        "C:\\x 1 2",
        "1,2,3,4,5,6,7,8,9,10",
        "1 , , , x",
        "Door1 0_inicio",
        "MovingPlat99 1_inicio",
        "BotActorStart1 HealthLevel 0",
        "DynamicLight1 Color 300,NO,20",
        std::string(300, 'x'),
        std::string(300, ' ') + "1",
        std::string(200, '%'),
        "1 " + std::string(290, '9'),
    };
    return args;
}

class HostileArguments : public CmdWorld {
protected:
    void SetUp() override
    {
        CmdWorld::SetUp();
        previous = std::filesystem::current_path();
        char pattern[] = "/tmp/zv_hostile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::filesystem::create_directory(dir + "/comandos");
        std::filesystem::create_directory(dir + "/levels");
        // The commands that save or write files do it here.
        std::filesystem::current_path(dir);
        root = veVfs_OpenSystem(nullptr, veVfsKind_Disk, dir.c_str(), nullptr, veVfsFlag_Directory);
        ASSERT_NE(root, nullptr);
        Game_Imports.shell.vfsRoot = root;
        Game_Imports.shell.Error = [](const char*) {};
        Game_Imports.shell.Log = [](const char*) {};
        Game_Imports.shell.Exit = [](const char*) {};
        Game_Imports.gameControl.ProgramsAllowed = [] { return 0; };
        // A value that names itself, substituted wherever "%A%" stands.
        Var_Set("A", 0, "%A%%A%");
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous);
        Game_Imports.shell.vfsRoot = nullptr;
        if (root)
            veVfs_Close(root);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        GameCtl = GameControlGlobals{};
        Game_Imports.gameControl = GameControlLinks{};
        PlayerCtl = PlayerControlGlobals{};
        Game_Imports.player = PlayerLinks{};
        ProgramToRun[0] = '\0';
        CmdWorld::TearDown();
    }

    std::filesystem::path previous;
    std::string dir;
    veVFile* root = nullptr;
};

TEST_F(HostileArguments, EveryKeywordSurvivesEveryBadArgument)
{
    Element* player = world->NewPlayer();
    ASSERT_NE(player, nullptr);
    // Without an event player (a timer whose player left, the console),
    // offline and online, then with one.
    for (Element* who : {static_cast<Element*>(nullptr), player}) {
        for (int online = 0; online <= 1; ++online) {
            NetworkRole = online;
            Game_Imports.shell.online = online;
            for (int row = 1; row <= kCmdKeywordCount; ++row) {
                const char* word = kCmdKeywords[row - 1].word;
                for (const std::string& args : BadArguments()) {
                    SCOPED_TRACE(std::string(word) + " " + args.substr(0, 40) + (online ? " (online)" : "") +
                                 (who ? "" : " (no player)"));
                    for (Element*& e : CmdDispatch.recipients)
                        e = nullptr;
                    CmdDispatch.recipients[0] = who ? who : player;
                    const std::string line = std::string(word) + " " + args;
                    const int result = Exec(line, who);
                    EXPECT_TRUE(result == 0 || result == 1);
                    // The next line still runs.
                    CmdDispatch.recipients[0] = player;
                    ASSERT_EQ(Exec("pone CONTROL=1", player), 1);
                }
            }
        }
    }
}

// Command files made of pieces a level author mixes up: blocks that
// never close, ELSE and ENDIF out of place, actions joined with ACCI,
// conditions with stray operators and substitutions, tabs, line feeds and
// control bytes. Each file either runs or stops with its critical error;
// the runner is never left running.
TEST_F(HostileArguments, ScrambledCommandFilesRunOrStopButNeverHang)
{
    Element* player = world->NewPlayer();
    ASSERT_NE(player, nullptr);
    const std::vector<std::string> pieces = {
        "IF COND A=1", "IF COND", "IF COND A!%A%", "IF COND %A%=%A% B<=2", "ELSE", "ENDIF", "fin", "FIN",
        "ACCI EXIT", "ACCI ACTIVAR_EVENTO no", "pone A=1 ACCI ope+ A 5 ACCI texto_consola %A%",
        "tem1 3 0 x", "tem1 3 0 ..\\x", "qsal 5", "qvid", "pers 3", "SALIRJUEGO", "ACCI", " ACCI ACCI ",
        "opci", "xyz ACCI pone B=2", "\t\tIF\tCOND", "text %n%s", "pona A=0", "ope/ A 0",
        std::string(300, 'A'), "IF COND " + std::string(280, '%'), "\x01\x02\x7f\xff",
    };
    std::mt19937 random(12345);
    int ran = 0, stopped = 0;
    for (int file = 0; file < 200; ++file) {
        std::string text;
        const int lines = 1 + static_cast<int>(random() % 60);
        for (int l = 0; l < lines; ++l) {
            text += pieces[random() % pieces.size()];
            text += (random() % 7) ? "\r\n" : (random() % 2 ? "\n" : "\r");
        }
        std::ofstream(dir + "/comandos/x.ini", std::ios::binary) << text;
        SCOPED_TRACE(text.substr(0, 200));
        const int result = CmdFile_Run("x", &world->api, player, nullptr);
        EXPECT_TRUE(result == 0 || result == 1);
        (result ? ran : stopped) += 1;
        EXPECT_EQ(CmdFiles.running, 0);
        GameCtl = GameControlGlobals{};
        Game_Imports.gameControl = GameControlLinks{};
        Game_Imports.gameControl.ProgramsAllowed = [] { return 0; };
    }
    EXPECT_GT(ran, 0);
    EXPECT_GT(stopped, 0);
}

} // namespace
