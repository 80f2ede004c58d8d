// The game control's pass: dialogue options, command timers, file watches,
// the SALIRJUEGO exit, the animation restart, counting bars and the wait on
// an external program, with the commands that arm them. Command files print
// through texto_consola, so what ran is what was printed.
#include "CmdTestSupport.h"
#include "Base/Text.h"
#include "Commands/CmdDialog.h"
#include "Commands/CmdExternal.h"
#include "Commands/CmdShell.h"
#include "Commands/CmdTimers.h"
#include "Commands/CmdGame.h"
#include "Commands/CmdLinks.h"
#include "Commands/GameControl.h"
#include "Rules/Damage.h"
#include "Fx/FxPool.h"
#include "Game/GameImports.h"
#include "Game/SaveGame.h"
#include "Game/DeathMatch.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelConfigScene.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Platform/Files.h"
#include "Platform/Platform.h"
#include "Platform/System.h"
#include "ShellApi/HudTables.h"

#include <set>

namespace {
using cmdtest::CmdFixture;

// Drives Game_Control one pass at a time on a clock the tests set by hand, and checks what was
// printed and what state was left behind. SetUp clears the global tables and then points the
// imports at the running test through the static Self. A typical test arms something with Exec,
// moves the time and calls Pass or RunUntil to let the control act on it. The EXEC tests also call
// GameControl_ClientExternal, because the request passes back and forth between that function and
// the control.
class GameCtlTest : public CmdFixture {
protected:
    void SetUp() override
    {
        CmdFixture::SetUp();
        // The hooks below capture nothing and find the test's own sets and lists through this
        // pointer, so it has to be set before one of them is called.
        Self() = this;
        GameCtl = GameControlGlobals{};
        Game_Imports.gameControl = GameControlLinks{};
        PlayerCtl = PlayerControlGlobals{};
        Game_Imports.player = PlayerLinks{};
        Dialogues = DialogueLinesRecord{};
        GameConfig = LevelGameConfig{};
        PlayerMovement = MovementGlobals{};
        LevelScene.animation.pending = 0;
        HudTables_Reset();
        ProgramToRun[0] = '\0';
        Game_Imports.gameControl.KeyHeld = [](int key) { return Self()->held.count(key) ? 1 : 0; };
        Game_Imports.gameControl.WindowExists = [](const char* title) { return Self()->windows.count(title) ? 1 : 0; };
        FxPlayback = FxAnimPlayback{};
        Game_Imports.gameControl.ProgramsAllowed = [] { return Self()->programsAllowed ? 1 : 0; };
        Game_Imports.shell.Exit = [](const char* text) { Self()->exits.push_back(text); };
        Game_Imports.shell.Log = [](const char* text) { Self()->logs.push_back(text); };
        // A writable root that is also the main file system, which the
        // watches delete their trigger files from.
        previousMain = veVfs_GetMainSystem();
        writable = veVfs_OpenSystem(nullptr, veVfsKind_Disk, dir.c_str(), nullptr, veVfsFlag_Directory);
        // A failed assertion here skips the test body but not TearDown, which is why previousMain
        // is read before the open and why TearDown checks writable before closing it.
        ASSERT_NE(writable, nullptr);
        veVfs_SetMainSystem(writable);
        Game_Imports.shell.vfsRoot = writable;
        // An element whose used is 0 counts as freed, and the control would drop its timers
        // instead of running them.
        player.used = 1;
        other.used = 1;
        dms.used = 1;
    }
    void TearDown() override
    {
        // Both references to the writable system are taken away before it is closed, so that
        // neither is left pointing at a closed one.
        veVfs_SetMainSystem(previousMain);
        Game_Imports.shell.vfsRoot = nullptr;
        if (writable)
            veVfs_Close(writable);
        GameCtl = GameControlGlobals{};
        Game_Imports.gameControl = GameControlLinks{};
        PlayerCtl = PlayerControlGlobals{};
        Game_Imports.player = PlayerLinks{};
        CmdFixture::TearDown();
    }

    // A command file that prints its name when it runs.
    void Printer(const std::string& name) { WriteFile(name + ".ini", Lines({"texto_consola " + name})); }

    int Exec(const std::string& line, Element* p)
    {
        // Cmd_Execute takes a mutable, terminated char buffer, so the line is copied instead of
        // passing c_str().
        std::vector<char> text(line.begin(), line.end());
        text.push_back('\0');
        return Cmd_Execute(&api, p, text.data());
    }

    // The 0.02 does not move the fixture's clock. Tests set time themselves, so repeated calls
    // without a change all happen at the same moment.
    void Pass() { Game_Control(&api, &dms, nullptr, 0.02f); }
    // Passes every 0.1 s up to and including t.
    void RunUntil(veFloat t)
    {
        // The small tolerance absorbs the rounding of repeated 0.1f additions: from 10 to 12.4 it
        // must make 24 passes, and without it the last could be lost. If time is already past t,
        // no pass is made.
        while (time + 0.1f <= t + 1e-4f) {
            time += 0.1f;
            Pass();
        }
    }

    static GameCtlTest*& Self()
    {
        static GameCtlTest* self = nullptr;
        return self;
    }
    static void NoteFailedExit(const char* text) { Self()->exits.push_back(std::string("failed: ") + text); }

    Element player{}, other{}, dms{};
    std::set<int> held;
    std::set<std::string> windows;
    std::vector<std::string> exits, logs;
    // The setting "programas_externos"; the tests of what starts turn it on.
    bool programsAllowed = true;
    // A reference to the global, so a test that assigns it writes the state the control reads.
    // SetUp assigns FxPlayback as a whole, which leaves the reference valid.
    int32_t& animationState = FxPlayback.state;
    veVFile* writable = nullptr;
    veVFile* previousMain = nullptr;
};

TEST_F(GameCtlTest, TheRulesTableRunsTheGameControlAsProcess14AndOnTheStartElement)
{
    GameRules base{};
    base.controls[0] = Player_Control;
    // The new table is built on the given rules: the control in slot 0 has to come through
    // unchanged while the game control takes its own slot.
    const GameRules* rules = GameControl_Rules(&base);
    EXPECT_EQ(rules->controls[0], Player_Control);
    EXPECT_EQ(rules->controls[kGameControlProcess], Game_Control);
    GameImports imports{};
    Commands_FillImports(&imports);
    EXPECT_EQ(imports.player.StartControl, Game_Control);
}

TEST_F(GameCtlTest, ATimerFiresOnceItsTimeHasPassedWithItsEventPlayer)
{
    Printer("f");
    time = 10;
    // Due at 10 + 2.5 = 12.5, which is why the passes stop at 12.4 to see nothing and go on to
    // 12.6 to see the file run.
    Exec("tem1 5 2.5 f", &player);
    // Rows 31 and 0 are both refused. Row 0 has no check of its own, but with a wait of 0 seconds
    // it would have printed before 12.4.
    Exec("tem1 31 0 f", &player);
    Exec("tem1 0 0 f", &player);
    EXPECT_FALSE(CmdDispatch.timers[31].active);
    RunUntil(12.4f);
    EXPECT_TRUE(printed.empty());
    RunUntil(12.6f);
    EXPECT_EQ(printed, std::vector<std::string>{"f"});
    EXPECT_FALSE(CmdDispatch.timers[5].active);
    // Firing clears only the active flag; the row still holds its player afterwards.
    EXPECT_EQ(CmdDispatch.timers[5].player, &player);
    RunUntil(15);
    EXPECT_EQ(printed.size(), 1u);
}

TEST_F(GameCtlTest, TimerArgumentsThatNameNothingRunnableAreRefused)
{
    // Row 3 must stay free when the file name is missing, climbs to the parent folder, is absolute
    // or names a drive. The dispatcher is cleared for each line, so a row armed by one cannot be
    // blamed on the next.
    for (const char* line : {"tem1 3 1", "tem1 3 x ..\\fuera", "tem1 3 1 /etc/x", "tem1 3 1 c:x", "tem1 30"}) {
        CmdDispatch = CmdDispatchGlobals{};
        Exec(line, &player);
        EXPECT_FALSE(CmdDispatch.timers[3].active) << line;
    }
    // Row 30 is accepted and, as the timer test shows, row 31 is not, so this is the last row a
    // script can use.
    Exec("tem1 30 1 ok", &player);
    EXPECT_TRUE(CmdDispatch.timers[30].active);
}

TEST_F(GameCtlTest, DeferredDamageAndDeathFilesRunInTheNextPassAfterTheScriptTimers)
{
    Printer("dano");
    Printer("muerte");
    Printer("t1");
    time = 3;
    // A negative wait puts the fire time at 3 - 1 = 2, already past, so the very next pass runs
    // the file.
    Exec("tem1 1 -1 t1", &player);
    // Scripts cannot reach row 31, so both rows are filled in directly. Their fire time of 0 is
    // long past at time 3, which leaves the order of the rows to decide what prints first.
    for (int row : {31, 32}) {
        CmdTimer& t = CmdDispatch.timers[row];
        t.active = 1;
        t.fireTime = 0;
        veStr_Copy(t.file, sizeof t.file, row == 31 ? "dano" : "muerte");
        t.player = &player;
    }
    Pass();
    EXPECT_EQ(printed, (std::vector<std::string>{"t1", "dano", "muerte"}));
}

TEST_F(GameCtlTest, ABotsOwnFilesHeldBackDuringACommandFileRunInTheNextPass)
{
    Printer("bot_muere");
    Printer("bot_toca");
    Printer("huerfano");
    const RulesLinks saved = Game_Imports.rules;
    Game_Imports.rules.RunFile = CmdFile_Run;
    // Reporting a command file as running makes Rules_RunOrQueueFile put the three files in its
    // queue instead of running them at once.
    Game_Imports.rules.Running = [] { return 1; };
    Element bot{};
    bot.used = 1;
    Rules_RunOrQueueFile(&api, "bot_muere", &player, &bot);
    Rules_RunOrQueueFile(&api, "bot_toca", &player, nullptr);
    Rules_RunOrQueueFile(&api, "huerfano", &other, &bot);
    EXPECT_TRUE(printed.empty());
    // With no file reported as running any more, the pass can work through the queue. The links
    // are put back as a whole at the end of the test.
    Game_Imports.rules.Running = nullptr;
    other.used = 0;   // an event player gone since is not run for
    Pass();
    EXPECT_EQ(printed, (std::vector<std::string>{"bot_muere", "bot_toca"}));
    // The entry of the freed player has to leave the queue too, not merely be skipped, or it would
    // be met again in each later pass.
    EXPECT_EQ(Rules.queued, 0);
    Pass();
    EXPECT_EQ(printed.size(), 2u);
    Game_Imports.rules = saved;
}

// A file run with no event player (a level's start file, a watch with no
// player yet) arms timers that fire all the same.
TEST_F(GameCtlTest, ATimerArmedWithNoEventPlayerFiresWithNone)
{
    WriteFile("sin_jugador.ini", Lines({"texto_consola sin %SALUD_JUGADOR%"}));
    time = 4;
    // Due at 4 + 1 = 5. With no event player the health variable reads as 0, hence the expected
    // line "sin 0".
    Exec("tem1 6 1 sin_jugador", nullptr);
    RunUntil(5.2f);
    EXPECT_EQ(printed, std::vector<std::string>{"sin 0"});
    EXPECT_FALSE(CmdDispatch.timers[6].active);
}

TEST_F(GameCtlTest, ATimerWhosePlayerWasFreedIsDroppedSilently)
{
    Printer("f");
    Exec("tem1 2 0 f", &player);
    // The row was armed while the player was in use. Freeing the player afterwards must both stop
    // the file and release the row.
    player.used = 0;
    time = 1;
    Pass();
    EXPECT_TRUE(printed.empty());
    EXPECT_FALSE(CmdDispatch.timers[2].active);
}

TEST_F(GameCtlTest, TimersAndBarsDoNotRunForANewerElementInTheirElementsSlot)
{
    Printer("f");
    Printer("llena");
    // The address of the element stays the same throughout this test, so the generation is the
    // only thing that tells the old occupant of the slot from the new one.
    player.generation = 7;
    Exec("tem1 2 0 f", &player);
    HudBar& bar = HudBars[3];
    bar = HudBar{};
    bar.active = 1;
    // Value and maximum are equal, so the full file is due in the first pass that still accepts
    // the bar's owner.
    bar.value = bar.maximum = 10;
    veStr_Copy(bar.fullFile, sizeof bar.fullFile, "llena");
    Exec("BARRAACTIVAR 3", &player);
    ASSERT_TRUE(bar.counting);
    // The server freed the player and handed its slot to a new element.
    player.generation = 8;
    time = 1;
    Pass();
    EXPECT_TRUE(printed.empty());
    EXPECT_FALSE(CmdDispatch.timers[2].active);
    EXPECT_FALSE(bar.counting);
    // The same element still gets both.
    player.generation = 7;
    Exec("tem1 2 0 f", &player);
    // Counting is switched on directly here, not by the command, so the owner recorded while the
    // generation was 7 is the one put to the test.
    bar.counting = 1;
    time = 2;
    Pass();
    EXPECT_EQ(printed, (std::vector<std::string>{"f", "llena"}));
}

TEST_F(GameCtlTest, TheLowestHeldOptionKeyWithAFileRunsItAndHidesTheDialogue)
{
    Printer("uno");
    Printer("dos");
    WriteFile("charla.dlg", "Hola\r\n");
    Exec("opci charla uno dos", &player);
    EXPECT_TRUE(GameCtl.optionsShown);
    EXPECT_EQ(std::string(GameCtl.options[1]), "uno");
    EXPECT_EQ(std::string(GameCtl.options[3]), "");
    EXPECT_TRUE(Dialogues.shown);
    // Option 3 has no file, so its key neither runs anything nor closes the dialogue; the next
    // step still finds the options open.
    held = {'3'};
    Pass();
    EXPECT_TRUE(printed.empty());
    // Both keys stay held through the last pass as well. Once an answer has hidden the options, a
    // key that is still down must not run a second file.
    held = {'2', '1'};
    Pass();
    EXPECT_EQ(printed, std::vector<std::string>{"uno"});
    EXPECT_FALSE(GameCtl.optionsShown);
    EXPECT_FALSE(Dialogues.shown);
    Pass();
    EXPECT_EQ(printed.size(), 1u);
}

TEST_F(GameCtlTest, AnswersWatchesAndProgramWaitsRunTheirFilesForThePlayer)
{
    // Each file reports the health of its event player: the player's 77,
    // not the start element's 0.
    WriteFile("quien.ini", Lines({"texto_consola %SALUD_JUGADOR%"}));
    player.health = 77;
    PlayerCtl.hostPlayer = &player;
    programsAllowed = false;

    WriteFile("charla.dlg", "Hola\r\n");
    Exec("opci charla quien", &player);
    held = {'1'};
    Pass();
    held.clear();

    std::ofstream(dir + "/senal.txt") << "x";
    // The first switch deletes the trigger and the second, for repeating, is off, so the passes at
    // 1 and 3.5 together add just one line.
    Exec("crear_procfich 2 senal.txt quien SI NO", &player);
    time = 1;
    Pass();
    time = 3.5f;
    Pass();

    // The wait of 1 second starts at 3.5 and is over by the pass at 5. Programs are not allowed in
    // this test, yet the file that follows the wait still runs.
    Exec("exec_proceso visor.exe nada 1 no quien 1 nada", &player);
    time = 5;
    Pass();
    EXPECT_EQ(printed, (std::vector<std::string>{"77", "77", "77"}));

    // With no player of this machine the start element still runs them.
    printed.clear();
    PlayerCtl.hostPlayer = nullptr;
    Exec("opci charla quien", &player);
    held = {'1'};
    Pass();
    EXPECT_EQ(printed, std::vector<std::string>{"0"});
}

TEST_F(GameCtlTest, ARepeatingWatchRunsEveryTwoSecondsWhileItsFileComesBackAndDeletesIt)
{
    Printer("visto");
    const std::string trigger = dir + "/senal.txt";
    std::ofstream(trigger) << "x";
    time = 1;
    Exec("crear_procfich 4 senal.txt visto SI SI", &player);
    EXPECT_EQ(GameCtl.watchNextTest, kFileWatchArmed);
    // A trigger already there is found by the next pass.
    Pass();
    EXPECT_EQ(printed.size(), 1u);
    // The trigger was found at time 1 and the next test is two seconds later, 1 + 2 = 3. The file
    // written again below is therefore not noticed at 2.9 but is by 3.1.
    EXPECT_FLOAT_EQ(GameCtl.watchNextTest, 3.0f);
    EXPECT_FALSE(std::filesystem::exists(trigger));
    EXPECT_TRUE(GameCtl.watches[4].active);
    std::ofstream(trigger) << "x";
    RunUntil(2.9f);
    EXPECT_EQ(printed.size(), 1u);
    RunUntil(3.1f);
    EXPECT_EQ(printed.size(), 2u);
    // The trigger is not written a third time, so a later test finds nothing and gives up the
    // watch, although it was set to repeat.
    RunUntil(7.3f);
    EXPECT_EQ(printed.size(), 2u);
    EXPECT_FALSE(GameCtl.watches[4].active);
}

TEST_F(GameCtlTest, AWatchDeletesItsFileFromTheFileSystemItFoundItIn)
{
    // The commands' root is not the main file system here.
    veVfs_SetMainSystem(previousMain);
    Printer("visto");
    const std::string trigger = dir + "/senal.txt";
    Exec("crear_procfich 3 senal.txt visto SI NO", &player);
    std::ofstream(trigger) << "x";
    time = 1;
    Pass();
    // The trigger is found through the shell's root. Deleting it through the main system, which is
    // a different one here, would leave the file on the disk.
    RunUntil(3.1f);
    EXPECT_EQ(printed.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(trigger));
}

TEST_F(GameCtlTest, AWatchWithoutRepeatRunsOnceAndOneWhoseFileIsMissingIsDropped)
{
    Printer("visto");
    std::ofstream(dir + "/a.txt") << "x";
    // With both switches off the trigger stays on the disk, so a single line printed by time 7
    // shows that the watch itself ended and not that its file was gone.
    Exec("crear_procfich 1 a.txt visto NO no", &player);
    Exec("crear_procfich 2 b.txt visto NO NO", &player);
    RunUntil(2.5f);
    EXPECT_EQ(printed.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir + "/a.txt"));
    EXPECT_FALSE(GameCtl.watches[1].active);
    EXPECT_FALSE(GameCtl.watches[2].active);
    RunUntil(7);
    EXPECT_EQ(printed.size(), 1u);
}

TEST_F(GameCtlTest, WatchRowsOutOfRangeOrOutsideTheFolderAreRefused)
{
    for (const char* line : {"crear_procfich 16 a.txt f si si", "crear_procfich 0 a.txt f si si",
                             "crear_procfich 3 ..\\a.txt f si si", "crear_procfich 3 /tmp/a f si si",
                             "crear_procfich 3 a.txt ..\\f si si", "crear_procfich 3 a.txt f si",
                             "crear_procfich 3 ZORVANE3D.INI f si no", "crear_procfich 3 .\\Filarin.so f si no"}) {
        GameCtl = GameControlGlobals{};
        Game_Imports.gameControl = GameControlLinks{};
        Exec(line, &player);
        for (const FileWatch& w : GameCtl.watches)
            EXPECT_FALSE(w.active) << line;
    }
    Exec("crear_procfich 5 zorvane3d.ini f no si", &player);
    EXPECT_TRUE(GameCtl.watches[5].active) << "a watch that only looks at the program's files is fine";
    // The word nada stands for no command file: the watch is armed with an empty name.
    Exec("crear_procfich 3 a.txt nada si si", &player);
    EXPECT_TRUE(GameCtl.watches[3].active);
    EXPECT_EQ(std::string(GameCtl.watches[3].file), "");
    // A row outside the table must be ignored and leave the armed row 3 as it is.
    Exec("desactivar_procfich 16", &player);
    EXPECT_TRUE(GameCtl.watches[3].active);
    Exec("desactivar_procfich 3", &player);
    EXPECT_FALSE(GameCtl.watches[3].active);
}

TEST_F(GameCtlTest, TheLevelStartClearsEveryTimerRowAndTheWatches)
{
    Exec("tem1 4 9 f", &player);
    // Set directly because this row lies beyond those a script can arm, and the level start has to
    // clear it all the same.
    CmdDispatch.timers[32].active = 1;
    Exec("crear_procfich 2 a.txt f no no", &player);
    animationState = 1;
    GameControl_ResetForLevel();
    EXPECT_EQ(animationState, 0);
    for (const CmdTimer& t : CmdDispatch.timers)
        EXPECT_FALSE(t.active);
    EXPECT_FALSE(GameCtl.watches[2].active);
    // The watch was armed with deletion off, so finding it on shows that the reset restores the
    // default instead of only clearing the active flag.
    EXPECT_TRUE(GameCtl.watches[2].deleteTrigger);
    EXPECT_EQ(GameCtl.watchNextTest, 0.0f);
}

TEST_F(GameCtlTest, SalirjuegoNowLeavesWithItsLogLineAndNothingAfterItRuns)
{
    Printer("f");
    Exec("SALIRJUEGO 0 nada nada", &player);
    EXPECT_EQ(std::string(ProgramToRun), "nada");
    // The control gets to a pending animation after the exit, so a value still at 2 shows that the
    // pass ended there.
    LevelScene.animation.pending = 2;
    time = 1;
    Pass();
    EXPECT_EQ(logs, std::vector<std::string>{"Procesando el comando 'SALIRJUEGO' para salir del programa"});
    EXPECT_EQ(exits, std::vector<std::string>{"Salida normal de Zorvane 3D usando el comando 'SALIRJUEGO'"});
    EXPECT_EQ(LevelScene.animation.pending, 2);
    // The Exit hook of this test only records and returns, so the control has to forget the
    // request itself or it would leave again in this pass.
    Pass();
    EXPECT_EQ(exits.size(), 1u);
}

TEST_F(GameCtlTest, SalirjuegoWaitsItsSecondsAndMarksTheProgramsOwnCommandLine)
{
    // No arguments, a longer command name and a wait without the rest are three ways to be
    // refused, and none may set an exit time.
    Exec("SALIRJUEGO", &player);
    Exec("SALIRJUEGOX", &player);
    Exec("SALIRJUEGO 5", &player);
    EXPECT_EQ(GameCtl.exitTime, 0.0f);
    time = 2;
    // The exit is due at 2 + 3 = 5, between the passes at 4.9 and 5.1. Because the line names this
    // program, -Salirjuego is added to its end.
    Exec("SALIRJUEGO 3 partida Zorvane3d.exe -nivel dos", &player);
    EXPECT_EQ(std::string(GameCtl.saveName), "partida");
    EXPECT_EQ(std::string(ProgramToRun), "Zorvane3d.exe -nivel dos -Salirjuego");
    RunUntil(4.9f);
    EXPECT_TRUE(exits.empty());
    RunUntil(5.1f);
    EXPECT_EQ(exits.size(), 1u);
    // The save game continues at the level SALIRJUEGO named.
    EXPECT_STREQ(SaveGameVars.saveLevelName, "partida");
}

TEST_F(GameCtlTest, ASalirjuegoWhoseSaveCannotBeWrittenLeavesWithTheFailureExit)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    // The save goes to a folder relative to the current one, so the test moves into its own folder
    // and returns at the end.
    std::filesystem::current_path(dir);
    // Both exits are recorded in the same list; the prefix added by NoteFailedExit tells which of
    // the two was called.
    Game_Imports.shell.ExitFailed = NoteFailedExit;
    // No "partidas" folder: the save cannot be written.
    Exec("SALIRJUEGO 0 partida nada", &player);
    Pass();
    std::filesystem::create_directory("partidas");
    Exec("SALIRJUEGO 0 partida nada", &player);
    Pass();
    EXPECT_EQ(exits, (std::vector<std::string>{"failed: Salida normal de Zorvane 3D usando el comando 'SALIRJUEGO'",
                                               "Salida normal de Zorvane 3D usando el comando 'SALIRJUEGO'"}));
    EXPECT_TRUE(std::filesystem::exists("partidas/_partida.dat"));
    Game_Imports.shell.ExitFailed = nullptr;
    std::filesystem::current_path(previous);
}

TEST_F(GameCtlTest, TheProgramsOwnCommandLineStartsTheRunningExecutable)
{
    Plat_SetBackend(PlatBackend_Headless);
    char line[512];
    int before = 0;
    // Entries already in the list of started programs are counted first, so the index in before is
    // the one the next start will get. The other tests that look at started programs do the same.
    while (Plat_GetStartedProgram(before, line, sizeof line))
        ++before;
    char self[kPlatMaxPath];
    ASSERT_EQ(Plat_GetModulePath(self, sizeof self), 1);
    ASSERT_EQ(Cmd_StartProgramLine(".\\Zorvane3d.exe -nivel dos -Salirjuego"), 1);
    ASSERT_EQ(Plat_GetStartedProgram(before, line, sizeof line), 1);
    EXPECT_EQ(std::string(line), std::string(self) + " -nivel dos -Salirjuego");
    // Any other program keeps its own name.
    ASSERT_EQ(Cmd_StartProgramLine("\"mi editor\" -x"), 1);
    ASSERT_EQ(Plat_GetStartedProgram(before + 1, line, sizeof line), 1);
    EXPECT_EQ(std::string(line), "mi editor -x");
}

TEST_F(GameCtlTest, ARepeatingAnimationRunsItsLineAgainOnceItHasFinished)
{
    CmdGame.animationRepeat = 1;
    veStr_Copy(CmdGame.animationReplay, sizeof CmdGame.animationReplay, "texto_consola otra vez");
    Pass();
    EXPECT_TRUE(printed.empty());
    // State 2 is a finished animation. The pass sets it back to 0 as it replays the line,
    // otherwise each later pass would replay it again; with repeat off it is still set back, but
    // nothing runs.
    animationState = 2;
    Pass();
    EXPECT_EQ(printed, std::vector<std::string>{"otra vez"});
    EXPECT_EQ(animationState, 0);
    CmdGame.animationRepeat = 0;
    animationState = 2;
    Pass();
    EXPECT_EQ(printed.size(), 1u);
    EXPECT_EQ(animationState, 0);
}

TEST_F(GameCtlTest, APendingAnimationIsStartedOfflineOnlyAndThenForgotten)
{
    LevelScene.animation.pending = 3;
    // With a network role the request is left as it was, not dropped, so the first offline pass
    // can still take it.
    NetworkRole = 1;
    Pass();
    EXPECT_EQ(LevelScene.animation.pending, 3);
    EXPECT_TRUE(sent.empty());
    NetworkRole = 0;
    Pass();
    EXPECT_EQ(LevelScene.animation.pending, 0);
    EXPECT_TRUE(sent.empty()) << "ANI1 is a known command offline";
}

TEST_F(GameCtlTest, ABarCountingDownFromThreeRunsItsEmptyFileAfterThreeSecondsAndStops)
{
    Printer("vacia");
    Printer("llena");
    HudBar& bar = HudBars[4];
    bar.active = 1;
    bar.counting = 1;
    bar.countSwitch = 1;
    bar.countPeriod = 1;
    bar.value = 3;
    bar.maximum = 50;
    // Both files are set so that running the wrong one would show in what was printed.
    veStr_Copy(bar.emptyFile, sizeof bar.emptyFile, "vacia");
    veStr_Copy(bar.fullFile, sizeof bar.fullFile, "llena");
    bar.owner = &player;
    // Passes at chosen times, so that no pass meets a step time exactly.
    for (veFloat t : {0.5f, 1.0f, 1.6f, 2.5f}) {
        time = t;
        Pass();
    }
    EXPECT_EQ(bar.value, 1);
    EXPECT_TRUE(printed.empty());
    // The value is still 1 after the pass at 2.5 and reaches 0 in this one. Counting stops with
    // it, so the passes up to 5 print nothing more.
    time = 2.7f;
    Pass();
    EXPECT_EQ(printed, std::vector<std::string>{"vacia"});
    EXPECT_EQ(bar.value, 0);
    EXPECT_FALSE(bar.counting);
    RunUntil(5);
    EXPECT_EQ(printed.size(), 1u);
}

TEST_F(GameCtlTest, ABarWithoutOwnerRunsForTheHostPlayerOrNobody)
{
    Printer("llena");
    HudBar& bar = HudBars[2];
    bar = HudBar{};
    bar.active = bar.counting = 1;
    bar.value = bar.maximum = 10;
    veStr_Copy(bar.fullFile, sizeof bar.fullFile, "llena");
    // The bar is full but has neither an owner nor a host player. It stops counting as usual, and
    // its file is passed over.
    Pass();
    EXPECT_TRUE(printed.empty());
    EXPECT_FALSE(bar.counting);
    PlayerCtl.hostPlayer = &player;
    // The pass before this one switched counting off, so it has to be switched on again for the
    // host player to get the file.
    bar.counting = 1;
    Pass();
    EXPECT_EQ(printed, std::vector<std::string>{"llena"});
}

TEST_F(GameCtlTest, FlyingEndsWhenTheEnergyBarEmpties)
{
    HudBar& bar = HudBars[kFlyingBar];
    bar.active = bar.counting = bar.shown = 1;
    // An empty bar that is still counting is enough for one pass to end the flight, clear its
    // setting and hide the bar.
    bar.value = 0;
    bar.maximum = 101;
    GameConfig.flyingEnergy = 1;
    PlayerMovement.flying = 1;
    Pass();
    EXPECT_FALSE(PlayerMovement.flying);
    EXPECT_FALSE(GameConfig.flyingEnergy);
    EXPECT_FALSE(bar.shown);
    EXPECT_FALSE(bar.counting);
}

TEST_F(GameCtlTest, ExecWithoutATitleMinimisesForFiveSecondsAndStartsNothing)
{
    Plat_SetBackend(PlatBackend_Headless);
    char line[256];
    int before = 0;
    while (Plat_GetStartedProgram(before, line, sizeof line))
        ++before;
    time = 1;
    // The title nada means that nothing is started, but the wait goes ahead. The command requests
    // it, the client call moves it to waiting, the control ends it at 1 + 5 = 6, and the next
    // client call returns it to idle.
    Exec("EXEC editor.exe,nada,3", &player);
    EXPECT_EQ(PlayerCtl.execState, ExecState_Requested);
    EXPECT_FALSE(GameCtl.execLaunch);
    GameControl_ClientExternal();
    EXPECT_EQ(PlayerCtl.execState, ExecState_Waiting);
    EXPECT_FALSE(Plat_GetStartedProgram(before, line, sizeof line));
    RunUntil(5.9f);
    EXPECT_EQ(PlayerCtl.execState, ExecState_Waiting);
    RunUntil(6.1f);
    EXPECT_EQ(PlayerCtl.execState, ExecState_Over);
    GameControl_ClientExternal();
    EXPECT_EQ(PlayerCtl.execState, ExecState_Idle);

    // The earlier EXEC started nothing, so index before is still free and belongs to this program.
    Exec("EXEC \"mi editor\" -x,Editor,99", &player);
    EXPECT_TRUE(GameCtl.execLaunch);
    EXPECT_EQ(GameCtl.execShow, 1);
    GameControl_ClientExternal();
    ASSERT_TRUE(Plat_GetStartedProgram(before, line, sizeof line));
    EXPECT_STREQ(line, "mi editor -x");
    EXPECT_EQ(Plat_GetStartedProgramShow(before), 1) << "99 is no show mode";
    // The second EXEC left a wait behind. Clearing it first means that a waitUntil of 0 shows the
    // two-field line was refused.
    GameCtl = GameControlGlobals{};
    Game_Imports.gameControl = GameControlLinks{};
    Exec("EXEC a,b", &player);
    EXPECT_EQ(GameCtl.waitUntil, 0.0f);
}

TEST_F(GameCtlTest, ExecProcessWaitsItsSecondsOrWhileItsWindowExistsThenRunsItsFile)
{
    Plat_SetBackend(PlatBackend_Headless);
    Printer("despues");
    time = 1;
    // The wait ends at 1 + 3 = 4, so nothing may print at 3.9 and the file must have run by 4.1.
    Exec("exec_proceso visor.exe nada 1 si despues 3 nada", &player);
    EXPECT_EQ(PlayerCtl.execState, ExecState_Waiting);
    char value[kVarTextSize];
    Var_Get(value, 0, "ERROR_EXEC_PROCESO");
    // Values above 32 mean that the program started and lower ones that it did not, the convention
    // of WinExec on Windows.
    EXPECT_GT(std::atoi(value), 32);
    RunUntil(3.9f);
    EXPECT_TRUE(printed.empty());
    RunUntil(4.1f);
    EXPECT_EQ(PlayerCtl.execState, ExecState_Over);
    EXPECT_EQ(printed, std::vector<std::string>{"despues"});

    windows = {"Mi Visor"};
    // The seconds are 0 here and the title takes the rest of the line, spaces included. While a
    // window of that name exists the wait goes on, up to 12 and beyond, and the first pass without
    // it runs the file.
    Exec("exec_proceso visor.exe nada 1 no despues 0 Mi Visor", &player);
    RunUntil(12);
    EXPECT_EQ(printed.size(), 1u) << "the window is still there";
    windows.clear();
    Pass();
    EXPECT_EQ(printed.size(), 2u);
}

TEST_F(GameCtlTest, TheShowModeGoesWithTheStartedProgram)
{
    Plat_SetBackend(PlatBackend_Headless);
    struct Case {
        const char* line;
        bool exec; // EXEC, carried out by the client's next move sampling
        int show;
    };
    // The two commands treat modes differently: EXEC passes on 13 and turns 14 into 1, while
    // exec_proceso keeps 0 and 3 and turns 12 into 7.
    const Case cases[] = {
        {"EXEC ayudante,Ayudante,0", true, 0},
        {"EXEC ayudante,Ayudante,13", true, 13},
        {"EXEC ayudante,Ayudante,14", true, 1},
        {"exec_proceso visor nada 0 no nada 0 nada", false, 0},
        {"exec_proceso visor nada 3 no nada 0 nada", false, 3},
        {"exec_proceso visor nada 12 no nada 0 nada", false, 7},
    };
    for (const Case& c : cases) {
        char line[256];
        int before = 0;
        while (Plat_GetStartedProgram(before, line, sizeof line))
            ++before;
        // The waits of earlier cases are never run out in this loop, so each case is put back to
        // idle before its command.
        PlayerCtl.execState = ExecState_Idle;
        Exec(c.line, &player);
        if (c.exec)
            GameControl_ClientExternal();
        ASSERT_TRUE(Plat_GetStartedProgram(before, line, sizeof line)) << c.line;
        EXPECT_EQ(Plat_GetStartedProgramShow(before), c.show) << c.line;
    }
}

TEST_F(GameCtlTest, ExecProcessOpensADocumentWithTheDesktopsOpener)
{
    Plat_SetBackend(PlatBackend_Headless);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::ofstream("manual.txt") << "x";
    std::ofstream("visor.exe") << "x";
    struct Case {
        const char* file;
        std::string started; // what starts: the opener with the document, or the program
    };
    // A document that exists goes to the opener under the name it has on the disk, so the
    // upper-case spelling gives the same line. A program starts directly, and a document that is
    // not there is passed on as written.
    const Case cases[] = {
        {"manual.txt", "xdg-open manual.txt"},
        {"MANUAL.TXT", "xdg-open manual.txt"},
        {"visor.exe", "visor.exe"},
        {"falta.pdf", "falta.pdf"},
    };
    for (const Case& c : cases) {
        char line[512];
        int before = 0;
        while (Plat_GetStartedProgram(before, line, sizeof line))
            ++before;
        Exec((std::string("exec_proceso ") + c.file + " nada 1 no nada 0 nada").c_str(), &player);
        ASSERT_TRUE(Plat_GetStartedProgram(before, line, sizeof line)) << c.file;
        EXPECT_EQ(std::string(line), c.started) << c.file;
        char value[kVarTextSize];
        Var_Get(value, 0, "ERROR_EXEC_PROCESO");
        EXPECT_GT(std::atoi(value), 32) << c.file;
    }
    std::filesystem::current_path(previous);
}

TEST_F(GameCtlTest, ExecProcessStartsNothingOnAnOnlineServer)
{
    Plat_SetBackend(PlatBackend_Headless);
    NetworkRole = 1;
    char line[256];
    int before = 0;
    while (Plat_GetStartedProgram(before, line, sizeof line))
        ++before;
    Exec("exec_proceso visor.exe nada 1 no nada 0 nada", &player);
    // The index must still be empty, and the variable reports a failed start with 32 or less, so a
    // script can tell.
    EXPECT_FALSE(Plat_GetStartedProgram(before, line, sizeof line));
    char value[kVarTextSize];
    Var_Get(value, 0, "ERROR_EXEC_PROCESO");
    EXPECT_LE(std::atoi(value), 32);
}

TEST_F(GameCtlTest, WithoutTheSettingScriptsStartNoProgramButKeepTheirWaits)
{
    Plat_SetBackend(PlatBackend_Headless);
    programsAllowed = false;
    Printer("despues");
    char line[256];
    int before = 0;
    while (Plat_GetStartedProgram(before, line, sizeof line))
        ++before;
    time = 1;
    Exec("EXEC editor,Editor,3", &player);
    GameControl_ClientExternal();
    EXPECT_EQ(PlayerCtl.execState, ExecState_Waiting) << "the game still minimises and waits";
    EXPECT_TRUE(errors.empty()) << "a program held back is no failed start";
    ASSERT_EQ(logs.size(), 1u);
    // In place of the start the log gets one line with the show mode and the program.
    EXPECT_NE(logs[0].find("(modo 3): editor"), std::string::npos) << logs[0];
    RunUntil(6.1f);
    EXPECT_EQ(PlayerCtl.execState, ExecState_Over);
    GameControl_ClientExternal();

    // The clock stands at about 6.1, so the wait of 2 seconds is over shortly after 8 and the file
    // has run by 8.5.
    Exec("exec_proceso visor nada 1 no despues 2 nada", &player);
    char value[kVarTextSize];
    Var_Get(value, 0, "ERROR_EXEC_PROCESO");
    EXPECT_LE(std::atoi(value), 32);
    RunUntil(8.5f);
    EXPECT_EQ(printed, std::vector<std::string>{"despues"});
    // The entries were counted before both commands, so this one check covers EXEC and
    // exec_proceso.
    EXPECT_FALSE(Plat_GetStartedProgram(before, line, sizeof line));

    // SALIRJUEGO may restart this program only.
    Exec("SALIRJUEGO 9 nada sh -c x", &player);
    EXPECT_STREQ(ProgramToRun, "");
    Exec("SALIRJUEGO 9 nada .\\zorvane3d.exe -nivel dos", &player);
    EXPECT_STREQ(ProgramToRun, ".\\zorvane3d.exe -nivel dos -Salirjuego");
    Exec("SALIRJUEGO 9 nada nada", &player);
    EXPECT_STREQ(ProgramToRun, "nada");
    // With the setting on, another program is accepted and its line is kept without the added
    // -Salirjuego.
    programsAllowed = true;
    Exec("SALIRJUEGO 9 nada visor informe.txt", &player);
    EXPECT_STREQ(ProgramToRun, "visor informe.txt");
}

TEST_F(GameCtlTest, ProgramsAreHeldBackUnlessTheSettingsFileAllowsThem)
{
    // Without the hook the answer comes from zorvane3d.ini in the current folder, hence the move
    // into the test's folder. No file at all counts as not allowed.
    Game_Imports.gameControl.ProgramsAllowed = nullptr;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    EXPECT_FALSE(Cmd_ProgramsAllowed());
    std::ofstream("zorvane3d.ini", std::ios::binary) << "[zorvane3d]\r\nprogramas_externos=si\r\n";
    EXPECT_TRUE(Cmd_ProgramsAllowed());
    std::ofstream("zorvane3d.ini", std::ios::binary) << "[zorvane3d]\r\nprogramas_externos=no\r\n";
    EXPECT_FALSE(Cmd_ProgramsAllowed());
    std::filesystem::current_path(previous);
}

TEST_F(GameCtlTest, TheClientSideOfTheControlDoesNothing)
{
    Printer("f");
    Exec("tem1 1 0 f", &player);
    // The timer is already due in the coming pass, so the client side has to leave the row armed
    // as well as print nothing.
    api.side = ApiSide_Client;
    time = 1;
    Pass();
    EXPECT_TRUE(printed.empty());
    EXPECT_TRUE(CmdDispatch.timers[1].active);
}

} // namespace
