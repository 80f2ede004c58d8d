/*
 * Checks what the game writes to disk and takes back: the saved game with its scrambled control
 * text, the record, the carry-over settings and the end music. The fixture links the buffers of
 * gTexts into Game_Imports.saveGame, so the game code works on them directly. Save() writes a file
 * and forgets the run, and GameMgr_LoadSavedGame must then restore the values, or leave the state
 * alone when it refuses. The collected errors tell an edited save, which raises the critical
 * error, from a missing or damaged one, which is passed over silently.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameTestSupport.h"
#include "Game/Level.h"
#include "Game/LevelConfigGame.h"
#include "Game/Movement.h"
#include "Game/SaveGame.h"
#include "Game/Spawn.h"
#include "Platform/Audio.h"
#include "Platform/Ini.h"
#include "ShellApi/FileScramble.h"
#include "Vfs/Vfs.h"
#include "datakit/Collection.h"
#include "datakit/SoundFiles.h"

using gametest::Errors;
using gametest::Fixture;

namespace {

// The command language's texts, as the shell links them.
struct Texts {
    char score[16] = "000000";
    char money[16] = "000000";
    // The carried texts start with a word no save here contains, so a test can tell a load that
    // wrote them from one that did not.
    char carriedScore[64] = "NOHAY";
    char carriedMoney[64] = "NOHAY";
    char record[16] = "000000";
};
Texts gTexts;
// Global because the channel stub that sets it is a lambda without captures.
int gPauseMode = 0;

// A fixture with the save and record folders and the links in place.
class SaveGame : public ::testing::Test {
protected:
    // The game state lives in globals shared by all tests of the process, so each test starts by
    // resetting what an earlier one may have left.
    SaveGame()
    {
        std::filesystem::create_directory("partidas");
        std::filesystem::create_directory("records");
        gTexts = Texts{};
        gPauseMode = 0;
        SaveGameVars = SaveGameState{};
        Game_Imports.saveGame = SaveGameLinks{};
        SaveGameLinks& l = Game_Imports.saveGame;
        // Each link is a buffer with its size, which tells the game code how much it may write
        // there.
        l.score = {gTexts.score, sizeof gTexts.score};
        l.money = {gTexts.money, sizeof gTexts.money};
        l.carriedScore = {gTexts.carriedScore, sizeof gTexts.carriedScore};
        l.carriedMoney = {gTexts.carriedMoney, sizeof gTexts.carriedMoney};
        l.record = {gTexts.record, sizeof gTexts.record};
        PlayerSpawn = SpawnGlobals{};
        // The game name forms the file names, here orvak_partida.dat and orvak_record.dat, while
        // the level name is what a save stores as the place to go on.
        veStr_Copy(Game_Imports.shell.gameName, sizeof Game_Imports.shell.gameName, "orvak");
        veStr_Copy(GameLevel.levelName, sizeof GameLevel.levelName, "orvak3");
    }
    // Unlinks the texts so that later tests outside this fixture do not save from or load into
    // gTexts.
    ~SaveGame() override
    {
        SaveGameVars = SaveGameState{};
        Game_Imports.saveGame = SaveGameLinks{};
    }

    // Saves with the lives and money given and forgets the running game.
    void Save(int32_t lives, const char* money)
    {
        PlayerSpawn.carry.lives = lives;
        veStr_Copy(gTexts.money, sizeof gTexts.money, money);
        // With 1 the current level's name is saved; with 0 it is the name in
        // SaveGameVars.saveLevelName.
        Game_SaveGame(1);
        // Cleared so that lives found after a load can only have come from the file.
        PlayerSpawn = SpawnGlobals{};
        GameLevel.pendingAction[0] = '\0';
    }

    // The engine's spelling, with a backslash. It is also part of the scrambling key, so it must
    // match the game's own path character for character; HostSavePath names the same file for
    // direct access.
    static std::string SavePath() { return std::string("partidas\\") + Game_Imports.shell.gameName + "_partida.dat"; }
    static std::string HostSavePath() { return std::string("partidas/") + Game_Imports.shell.gameName + "_partida.dat"; }

    // The save's entries as the engine reads them.
    static std::vector<DatakitEntry> Entries()
    {
        std::vector<DatakitEntry> out;
        veVFile* col = veVfs_OpenSystem(nullptr, veVfsKind_Collection, SavePath().c_str(), nullptr,
                                        veVfsFlag_ReadOnly | veVfsFlag_Directory);
        EXPECT_NE(col, nullptr);
        if (!col)
            return out;
        // The order is fixed here and the tests index by it: 0 is the level, 1 the score, 2 the
        // lives, 3 the money and 4 the control text.
        for (const char* name : {"partida.dat", "puntos.dat", "vidas.dat", "dinero.dat", "datos.dat"}) {
            veVFile* f = veVfs_OpenFile(name, col, veVfsFlag_ReadOnly);
            // A missing entry fails the test but not the loop, so the result is then shorter than
            // five.
            EXPECT_NE(f, nullptr) << name;
            if (!f)
                continue;
            uint32_t size = 0;
            veVfs_Size(f, &size);
            std::vector<uint8_t> bytes(size);
            veVfs_Read(f, size, bytes.data());
            veVfs_Close(f);
            out.push_back(Datakit_File(name, bytes));
        }
        veVfs_Close(col);
        return out;
    }
    // Replaces the save with a collection of the given entries, which lets a test alter one of
    // them and leave the rest as the game wrote them. A failed ASSERT here leaves only this
    // helper, not the calling test.
    static void Rewrite(const std::vector<DatakitEntry>& entries)
    {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(Datakit_BuildCollection(entries, nullptr, 0, bytes));
        ASSERT_TRUE(Datakit_WriteFile(HostSavePath(), bytes));
    }
    // The key joins the path and the suffix, so a control text is bound to its game name as well
    // as to the setting.
    static std::string Key() { return SavePath() + kSaveKeySuffixDefault; }

    // As a member it is built before the constructor's body runs and destroyed after the
    // destructor's, so the folders and links are set up while it exists.
    Fixture f_{false};
};

TEST_F(SaveGame, ASaveCarriesTheLevelScoreLivesAndMoneyToTheNextLoad)
{
    veStr_Copy(gTexts.score, sizeof gTexts.score, "001234");
    Save(3, "25");
    EXPECT_TRUE(Fixture::InOrder({"Salvando partida del juego 'orvak'", "Partida salvada OK"}));

    // The entries and their sizes; the control text is "%d%s" of lives
    // and money before scrambling.
    const std::vector<DatakitEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 5u);
    const size_t sizes[] = {128, 10, 4, 10, 16};
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].data.size(), sizes[i]) << entries[i].path;
    EXPECT_STREQ(reinterpret_cast<const char*>(entries[0].data.data()), "orvak3");
    // The lives are stored as a 32-bit number, lowest byte first.
    EXPECT_EQ(entries[2].data, (std::vector<uint8_t>{3, 0, 0, 0}));
    std::vector<uint8_t> control = entries[4].data;
    // The entry may use all its 16 bytes, so a zero is added before it is compared as a C string.
    control.push_back(0);
    // A second argument of 0 unscrambles and 1 scrambles. Lives 3 and money 25 give the text 325.
    File_Scramble(Key().c_str(), 0, control.data(), 16);
    EXPECT_STREQ(reinterpret_cast<const char*>(control.data()), "325");

    // Drops the lines of the save, so that the order checked next is that of the load alone.
    gametest::LogLines().clear();
    ASSERT_EQ(GameMgr_LoadSavedGame(), 1);
    EXPECT_TRUE(Fixture::InOrder({"Opci\xF3n 'Cargar Partida' seleccionada por el jugador",
                                  "Cargando partida salvada del juego 'orvak'", "Carga de partida OK"}));
    EXPECT_STREQ(GameLevel.pendingAction, "orvak3");
    EXPECT_STREQ(gTexts.carriedScore, "001234");
    EXPECT_STREQ(gTexts.carriedMoney, "25");
    EXPECT_EQ(PlayerSpawn.carry.lives, 3);
    EXPECT_EQ(PlayerSpawn.carry.loadedGame, 1);
    EXPECT_TRUE(Errors().empty());

    // The game control's save stores the level the command language named.
    veStr_Copy(SaveGameVars.saveLevelName, sizeof SaveGameVars.saveLevelName, "torre");
    Game_SaveGame(0);
    ASSERT_EQ(GameMgr_LoadSavedGame(), 1);
    EXPECT_STREQ(GameLevel.pendingAction, "torre");
}

// Lives and money of more than 15 characters: the control text holds their
// first 15, on both sides.
TEST_F(SaveGame, TheLongestLivesAndMoneyStillLoad)
{
    // The lives take 11 characters and the money 9, 20 in all, so the control text is
    // -21474836471234. The loader must cut its own text at the same place, or it would refuse a
    // valid save.
    Save(-2147483647, "123456789");
    ASSERT_EQ(GameMgr_LoadSavedGame(), 1);
    EXPECT_EQ(PlayerSpawn.carry.lives, -2147483647);
    EXPECT_STREQ(gTexts.carriedMoney, "123456789");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SaveGame, NoSaveFileLeavesEverythingAsItWas)
{
    // The pending load action stands in for the state before the load; a load that finds no file
    // must not replace it with a level name.
    veStr_Copy(GameLevel.pendingAction, sizeof GameLevel.pendingAction, kActionLoadGame);
    EXPECT_EQ(GameMgr_LoadSavedGame(), 0);
    EXPECT_STREQ(GameLevel.pendingAction, kActionLoadGame);
    EXPECT_STREQ(gTexts.carriedMoney, "NOHAY");
    EXPECT_EQ(PlayerSpawn.carry.loadedGame, 0);
}

// Edited lives or money end the program; a control text that differs only
// in the case of its letters is the same text.
TEST_F(SaveGame, AnEditedSaveIsTheCriticalError)
{
    struct Case {
        const char* what;
        const char* entry;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    std::vector<uint8_t> money(10, 0);
    // Padded with zeros to ten bytes, the size of a real money entry, so only the value differs.
    std::memcpy(money.data(), "99", 2);
    std::vector<uint8_t> upper(16, 0);
    std::memcpy(upper.data(), "3AB", 3);
    // Scrambled with the game's own key, so this control text is genuine except for the case of
    // its letters.
    File_Scramble(Key().c_str(), 1, upper.data(), 3);
    // After the first edit the loader builds 425 and after the second 399, while the stored
    // control still says 325.
    const Case cases[] = {
        {"lives 3 -> 4", "vidas.dat", {4, 0, 0, 0}, false},
        {"money 25 -> 99", "dinero.dat", money, false},
        {"control 3ab written as 3AB", "datos.dat", upper, true},
    };
    for (const Case& c : cases) {
        // Errors pile up across the cases, and each refused case must show exactly one.
        Errors().clear();
        // The third case needs letters in the control text, so it saves the money as ab, which
        // gives 3ab.
        Save(3, std::string(c.what).find("3ab") != std::string::npos ? "ab" : "25");
        std::vector<DatakitEntry> entries = Entries();
        for (DatakitEntry& e : entries)
            if (e.path == c.entry)
                e.data = c.bytes;
        Rewrite(entries);
        veStr_Copy(GameLevel.pendingAction, sizeof GameLevel.pendingAction, kActionLoadGame);
        EXPECT_EQ(GameMgr_LoadSavedGame(), c.accepted ? 1 : 0) << c.what;
        if (c.accepted) {
            EXPECT_TRUE(Errors().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(Errors().size(), 1u) << c.what;
        EXPECT_EQ(Errors()[0], "Fichero de partida manipulado");
        // Nothing of the refused file was taken.
        EXPECT_STREQ(GameLevel.pendingAction, kActionLoadGame) << c.what;
        EXPECT_EQ(PlayerSpawn.carry.loadedGame, 0) << c.what;
    }
}

// The scrambled control text keeps every byte: no game name turns one of
// its characters into the zero that would end it.
TEST_F(SaveGame, AControlTextIsScrambledWholeForEveryGameName)
{
    // Each number gives another key, and the scrambled bytes depend on the key, so many names are
    // tried rather than one.
    for (int n = 0; n < 5000; ++n) {
        const std::string key = "partidas\\juego" + std::to_string(n) + "_partida.dat" + kSaveKeySuffixDefault;
        // Sixteen bytes for the control text and one that stays zero to end it.
        uint8_t out[17] = {};
        Game_BuildSaveControl(key.c_str(), 3, "000025", out);
        // Lives 3 and money 000025 make seven characters; a scrambled byte of zero would make this
        // count shorter.
        ASSERT_EQ(std::strlen(reinterpret_cast<const char*>(out)), 7u) << key;
        File_Scramble(key.c_str(), 0, out, 16);
        ASSERT_STREQ(reinterpret_cast<const char*>(out), "3000025") << key;
    }
    // One of these names then goes through a whole save and load.
    veStr_Copy(Game_Imports.shell.gameName, sizeof Game_Imports.shell.gameName, "juego17");
    Save(3, "000025");
    EXPECT_EQ(GameMgr_LoadSavedGame(), 1);
    EXPECT_TRUE(Errors().empty());
    EXPECT_STREQ(gTexts.carriedMoney, "000025");
}

TEST_F(SaveGame, ADamagedSaveIsNoSave)
{
    Save(3, "25");
    const std::vector<DatakitEntry> whole = Entries();
    struct Case {
        const char* what;
        std::vector<DatakitEntry> entries;
    };
    // The last entry is the control text, so this save has nothing to check its lives and money
    // against.
    std::vector<DatakitEntry> missing(whole.begin(), whole.end() - 1);
    std::vector<DatakitEntry> shortLives = whole;
    // Entry 2 holds the lives, cut from four bytes to two.
    shortLives[2].data.resize(2);
    for (const Case& c : {Case{"no control entry", missing}, Case{"two bytes of lives", shortLives}}) {
        Rewrite(c.entries);
        EXPECT_EQ(GameMgr_LoadSavedGame(), 0) << c.what;
        // Damage is answered like a missing save, with 0 and no message; the critical error is
        // kept for a save that reads well but fails its check.
        EXPECT_TRUE(Errors().empty()) << c.what;
        EXPECT_EQ(PlayerSpawn.carry.loadedGame, 0) << c.what;
    }
    // Not a collection at all.
    ASSERT_TRUE(Datakit_WriteFile(HostSavePath(), {'V', 'F', '0', '0', 1, 2}));
    EXPECT_EQ(GameMgr_LoadSavedGame(), 0);
    EXPECT_TRUE(Errors().empty());
}

// The key suffix comes from the setting; a save made under another suffix
// does not pass the check.
TEST_F(SaveGame, TheKeySuffixIsASetting)
{
    char suffix[kSaveKeySuffixSize];
    // No setting has been written yet, so the default suffix applies.
    Game_KeySuffix(suffix, sizeof suffix);
    EXPECT_STREQ(suffix, kSaveKeySuffixDefault);
    Save(3, "25");
    {
        // The block closes the stream, so the text is on disk before the setting is read.
        std::ofstream ini("zorvane3d.ini");
        ini << "[zorvane3d]\r\nclave_partidas=otra\r\n";
    }
    // The setting is read again on each call, so the new suffix counts at once.
    Game_KeySuffix(suffix, sizeof suffix);
    EXPECT_STREQ(suffix, "otra");
    // The save was scrambled under the default suffix, so under the new one its control text no
    // longer matches and the load ends as if the save had been edited.
    EXPECT_EQ(GameMgr_LoadSavedGame(), 0);
    ASSERT_EQ(Errors().size(), 1u);
    // The command language's suffix wins over the setting.
    Errors().clear();
    veStr_Copy(SaveGameVars.keySuffix, sizeof SaveGameVars.keySuffix, kSaveKeySuffixDefault);
    // The same file loads again because the suffix set by the command language restores the
    // original key, although the ini still holds the other one.
    EXPECT_EQ(GameMgr_LoadSavedGame(), 1);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SaveGame, TheRecordIsWrittenAndReadBack)
{
    // No record yet: the text stays.
    GameMgr_LoadRecord();
    EXPECT_STREQ(gTexts.record, "000000");
    // Find gives a negative number for a line that was not logged.
    EXPECT_LT(Fixture::Find("Carga de record OK"), 0);

    struct Case {
        const char* record;
        const char* readBack;
    };
    // A record over six digits is stored as 999999, so the file keeps its fixed size of six digits
    // and a zero.
    for (const Case& c : {Case{"004321", "004321"}, Case{"1234567", "999999"}}) {
        veStr_Copy(gTexts.record, sizeof gTexts.record, c.record);
        Game_SaveRecord();
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(Datakit_ReadFile("records/orvak_record.dat", bytes));
        ASSERT_EQ(bytes.size(), 7u);
        EXPECT_EQ(bytes[6], 0);
        // Reset first, so that the text compared below must come from the file.
        veStr_Copy(gTexts.record, sizeof gTexts.record, "000000");
        GameMgr_LoadRecord();
        EXPECT_STREQ(gTexts.record, c.readBack);
    }
    EXPECT_GE(Fixture::Find("Carga de record OK"), 0);

    // A file of seven bytes without a zero is cut to six characters.
    ASSERT_TRUE(Datakit_WriteFile("records/orvak_record.dat", {'7', '7', '7', '7', '7', '7', '7'}));
    GameMgr_LoadRecord();
    EXPECT_STREQ(gTexts.record, "777777");

    // No records folder: the critical error names the file.
    std::filesystem::remove_all("records");
    Game_SaveRecord();
    ASSERT_EQ(Errors().size(), 1u);
    // The literal is split after \xE9 because a hex escape takes in every hex digit that follows,
    // and the c of the next word is one.
    EXPECT_EQ(Errors()[0], "[ERROR] Salvando r\xE9" "cord. No se ha podido crear el fichero: records\\orvak_record.dat \n");
}

// Without its folder the save is not written and not announced as saved.
TEST_F(SaveGame, ASaveWithoutItsFolderIsNotAnnouncedAsSaved)
{
    // Undoes what the constructor created. Unlike the record, a save that can't be written raises
    // no critical error; only the missing success line shows it.
    std::filesystem::remove_all("partidas");
    Save(5, "99");
    EXPECT_LT(Fixture::Find("Partida salvada OK"), 0);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(GameMgr_LoadSavedGame(), 0);
}

// The game name becomes part of the paths written: one that leaves the
// folders writes nothing.
TEST_F(SaveGame, AGameNameThatLeavesItsFolderWritesNothing)
{
    veStr_Copy(Game_Imports.shell.gameName, sizeof Game_Imports.shell.gameName, "..\\fuera");
    Save(3, "25");
    Game_SaveRecord();
    EXPECT_FALSE(std::filesystem::exists("fuera_partida.dat"));
    EXPECT_FALSE(std::filesystem::exists("fuera_record.dat"));
    EXPECT_EQ(GameMgr_LoadSavedGame(), 0);
    EXPECT_TRUE(Errors().empty());
}

// The settings a run started with -Salirjuego reads back.
TEST_F(SaveGame, TheSettingsCarryLivesMoneyScoreAndTheFirstLevel)
{
    PlayerSpawn.carry.lives = 4;
    veStr_Copy(gTexts.money, sizeof gTexts.money, "000250");
    veStr_Copy(gTexts.score, sizeof gTexts.score, "001234");
    veStr_Copy(GameLevel.gameName, sizeof GameLevel.gameName, "castillo");
    Game_SaveIni();

    // Wiped so that the values checked below can only come from the settings file.
    PlayerSpawn = SpawnGlobals{};
    GameLevel.gameName[0] = '\0';
    int carry = 1;
    // The link is a pointer to the flag, which tells Cfg_ReadCarryOver that this run was started
    // to carry on another.
    Game_Imports.shell.carryOver = &carry;
    ASSERT_EQ(Cfg_ReadCarryOver(), 1);
    EXPECT_EQ(PlayerSpawn.carry.lives, 4);
    // The money comes back as a number, 000250 as 250, while the score stays text with its zeros.
    EXPECT_EQ(PlayerSpawn.start.initialMoney, 250);
    EXPECT_STREQ(PlayerSpawn.carry.score, "001234");
    EXPECT_STREQ(GameLevel.gameName, "castillo");
    EXPECT_EQ(SaveGameVars.startedWithCarryOver, 1);

    // A run that was itself carried over keeps the first level of the run
    // before it.
    veStr_Copy(GameLevel.gameName, sizeof GameLevel.gameName, "torre");
    // startedWithCarryOver is set by the read above, so this second write leaves castillo in place
    // although the level is now torre.
    Game_SaveIni();
    char level[64];
    Plat_IniGetString("zorvane3d", "nivel1", "", level, sizeof level, ".\\zorvane3d.ini");
    EXPECT_STREQ(level, "castillo");
    // carry is a local variable, so the link must not outlive the test.
    Game_Imports.shell.carryOver = nullptr;
}

TEST_F(SaveGame, TheEndOfTheGameStopsTheChannelsAndPlaysTheEndMusic)
{
    // Stands in for the shell's function and notes the mode it is called with.
    Game_Imports.saveGame.PauseAllChannels = [](int mode) {
        gPauseMode = mode;
        return 1;
    };
    Game_Imports.mgr.FindSoundFile = gametest::FindWav;
    std::filesystem::create_directory("wav");
    datakit::WavFile wav;
    wav.pcm = datakit::Tone(440, 0.5, 22050, 1, 8000);
    ASSERT_TRUE(Datakit_WriteFile("wav/orvak_final.wav", datakit::WriteWav(wav)));
    // Set so that the test can see the end of the game clear it.
    PlayerMovement.flying = 1;
    Game_EndMusic();
    EXPECT_EQ(gPauseMode, 3);
    ASSERT_NE(GameLevel.endMusic, 0u);
    // BASS reports 1 for a channel that is playing.
    EXPECT_EQ(BASS_ChannelIsActive(GameLevel.endMusic), 1);
    EXPECT_EQ(PlayerMovement.flying, 0);
    EXPECT_TRUE(Errors().empty());

    // A file that is no sound: the critical error, and no handle kept.
    ASSERT_TRUE(Datakit_WriteFile("wav/orvak_final.wav", {'n', 'o', 'p', 'e'}));
    Game_EndMusic();
    // The handle of the first music must not remain after the failed load, or later code would
    // take it for the current one.
    EXPECT_EQ(GameLevel.endMusic, 0u);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "[ERROR] No se ha podido usar el fichero de sonido de final de partida wav\\orvak_final.wav,"
                           "\nprobablemente no sea un fichero de sonido v\xE1lido.\n");
    // The fixture does not reset the movement globals, so the test does.
    PlayerMovement = MovementGlobals{};
}

} // namespace

namespace {

// The load-game action: the level loader goes on at the saved level.
TEST(SaveGameLoad, TheLevelLoaderGoesOnAtTheSavedLevel)
{
    Fixture f;
    SaveGameVars = SaveGameState{};
    // No texts are linked here, so the save and the load must also work without them.
    Game_Imports.saveGame = SaveGameLinks{};
    PlayerSpawn = SpawnGlobals{};
    std::filesystem::create_directory("partidas");
    veStr_Copy(Game_Imports.shell.gameName, sizeof Game_Imports.shell.gameName, "orvak");
    veStr_Copy(GameLevel.levelName, sizeof GameLevel.levelName, "orvak");
    Game_SaveGame(1);
    Game_RequestLoadGame();
    // The loader is asked for levels\nada, yet the pending load action sends it to the saved
    // level, orvak.
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\nada"), 1);
    EXPECT_GE(Fixture::Find("Abriendo el fichero .BSP del nivel: levels\\orvak.BSP"), 0);
    // The action is used up, so a later level load is not redirected again.
    EXPECT_EQ(GameLevel.pendingAction[0], '\0');
    EXPECT_EQ(PlayerSpawn.carry.loadedGame, 1);
}

} // namespace
