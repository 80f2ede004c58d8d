/*
 * Loads levels through GameMgr_LoadLevel and checks what a load leaves behind: its log lines in
 * order, its error texts and the game's global state. Each LevelLoad test makes its own Fixture,
 * which holds the game manager and lets the test write or remove data files. GameLevel, Weapons,
 * PlayerSpawn and the client variables are globals, set before a load to values it must change and
 * read again after it. Errors() and LogLines() are cleared between two loads wherever only the
 * later load's entries may count. The LevelPath tests need no fixture and call the path helpers
 * directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Game/ClientMessages.h"
#include "Game/ClientMove.h"
#include "Game/ClientView.h"
#include "Game/GameTestSupport.h"
#include "Game/LevelWeapons.h"
#include "Game/Server.h"
#include "Game/Spawn.h"
#include "World/Light.h"
#include "World/World.h"
#include "datakit/LevelScenes.h"
#include "datakit/SoundFiles.h"

using gametest::Errors;
using gametest::Fixture;
using gametest::LogLines;

namespace {

TEST(LevelLoad, TheDemoLevelLoadsWithItsLinesInOrder)
{
    Fixture f;
    ASSERT_NE(f.mgr, nullptr);
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1) << (Errors().empty() ? "" : Errors()[0]);
    EXPECT_TRUE(Errors().empty());
    std::string missing;
    // The accented letters are single bytes written as hex escapes, so an editor that saves these
    // texts as UTF-8 characters would break the comparison with the log.
    EXPECT_TRUE(Fixture::InOrder(
        {"Inicializaci\xF3n de variables globales", "Cargando sonidos del men\xFA", "Carga de sonidos del men\xFA OK",
         "Cargando sonido de pasos", "Carga de sonido 'wav\\pasos.wav' OK", "Cargando sonido de jugador volando",
         "Liberando memoria del nivel anterior", "Liberaci\xF3n de memoria del nivel anterior OK",
         "Abriendo el fichero .BSP del nivel: levels\\orvak.BSP", "Creando nuevo nivel",
         "Fichero .BSP del nivel levels\\orvak.BSP OK", "Nuevo nivel creado OK",
         "Procesando ficheros .prc de texturas animadas", "Ficheros .prc de texturas animadas OK",
         "Presentando portada del nivel 'orvak'", "Presentaci\xF3n de la pantalla 'Cargando ...' OK",
         "Procesando zorvanees 'Animacion'", "Zorvanees 'Animacion' OK", "Procesando zorvanees 'ConfigArmaUno'",
         "Zorvanees 'ConfigArmaUno' OK", "Procesando zorvane 'DeathMatchStart'", "Zorvane 'DeathMatchStart' OK",
         "Procesando zorvanees 'ItemObject'", "Zorvanees 'ItemObject' OK", "Creando proceso 'FxSystem'",
         "Creaci\xF3n proceso 'FxSystem' OK", "Cargando texturas y 'bitmaps' del sistema",
         "Carga de texturas y 'bitmaps' del sistema OK", "Procesando zorvane 'Configuracion'",
         "Zorvanees 'SpecificActor' OK", "Creaci\xF3n del sistema de efectos visuales",
         "Sistema de efectos visuales OK", "Procesando zorvane 'VerArma'", "Zorvane 'VerArma' OK"},
        &missing))
        << missing;

    ASSERT_NE(f.mgr->world, nullptr);
    EXPECT_GT(f.mgr->modelCount, 1);  // the world and its door
    EXPECT_NE(f.mgr->shadowBitmap, nullptr);
    EXPECT_NE(f.mgr->bloodBitmap, f.mgr->shadowBitmap);
    for (veBitmap* b : GameLevel.objectiveSymbols)
        EXPECT_NE(b, nullptr);
    EXPECT_NE(GameLevel.movementSounds[MoveSound_Steps], 0u);
    EXPECT_EQ(GameLevel.firstLoadDone, 1);
    EXPECT_EQ(GameLevel.levelStarting, 1);
    EXPECT_FLOAT_EQ(PlayerStartOrigin.y, 5.0f);
    // Slot 0 starts from a default of 5600, so 1800 can only be there if the level's own
    // ConfigArmaUno was read and applied.
    EXPECT_FLOAT_EQ(Weapons[0].projectileSpeed, 1800.0f);
    EXPECT_STREQ(veWorld_GetLightState(f.mgr->world)->strings[2], kLevelLightStylePatterns[2]);
    // The light styles of the level's own lights beyond the twelve are left.
    EXPECT_EQ(f.mgr->procEngine, nullptr);
}

TEST(LevelLoad, EveryCharacterMayJoinOnlineByDefault)
{
    Fixture f;
    ASSERT_NE(f.mgr, nullptr);
    // Zeroed first, so that the ones found below must have been written by the load and not left
    // by an earlier test.
    for (int32_t& allowed : CharactersAllowed)
        allowed = 0;
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1);
    for (int character = 1; character <= 15; ++character)
        EXPECT_EQ(CharactersAllowed[character], 1) << character;
}

TEST(LevelLoad, ASecondLoadFreesTheFirstLevelBeforeOpeningTheNext)
{
    Fixture f;
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1);
    // An actor and a motion name are registered between the loads so that the free step has table
    // rows to empty; the actor's file name must then show up in the log.
    ASSERT_EQ(GameMgr_SetActorIndex(0, f.mgr, "actors\\player1.act"), 1);
    ASSERT_EQ(GameMgr_SetMotionName(f.mgr, 1, "Run"), 1);
    veWorld* first = f.mgr->world;
    EXPECT_NE(first, nullptr);
    // The first load logs the same "Liberando memoria del nivel anterior" line, so the log is
    // emptied to keep its lines from matching for the second.
    LogLines().clear();
    Weapons[0].projectileSpeed = 1.0f;
    // Given with its extension this time: nothing is appended, and the log below shows the
    // lower-case ".bsp" as it was passed.
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak.bsp"), 1);
    std::string missing;
    EXPECT_TRUE(Fixture::InOrder({"Liberando memoria del nivel anterior", "Liberando memoria de .ACT: actors\\player1.act",
                                  "Liberando memoria del nivel (1/3)", "Liberaci\xF3n de memoria del nivel (3/3) OK",
                                  "Liberaci\xF3n de memoria del nivel anterior OK",
                                  "Abriendo el fichero .BSP del nivel: levels\\orvak.bsp"},
                                 &missing))
        << missing;
    EXPECT_EQ(f.mgr->actorRows[0].used, 0);
    EXPECT_EQ(f.mgr->motionNames[1].used, 0);
    // The weapon readers write their defaults again at every load.
    EXPECT_FLOAT_EQ(Weapons[0].projectileSpeed, 1800.0f);
    EXPECT_TRUE(Errors().empty());
}

TEST(LevelLoad, TheLevelsMusicStartsAndTakesTheLevelsVolume)
{
    // The links are plain function pointers, so the lambdas can't capture a local; the list is
    // static for that reason and has to be emptied by hand at the start.
    static std::vector<std::string> calls;
    calls.clear();
    Fixture f;
    f.mgr->links.StartLevelMusic = [](const char* level) { calls.push_back(std::string("start ") + level); };
    f.mgr->links.SetMusicVolume = [](int volume) { calls.push_back("volume " + std::to_string(volume)); };
    // The link gets the bare level name "orvak", without the folder or extension, and the music
    // starts before its volume is set.
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1);
    // orvak's Configuracion asks for 80.
    EXPECT_EQ(calls, (std::vector<std::string>{"start orvak", "volume 80"}));
}

TEST(LevelLoad, EveryLoadMakesTheNextSpawnTheFirstPlayerAgain)
{
    // Without it a second level would spawn the host's own player as a
    // remote one: its keys, inventory and weapons would stop answering.
    Fixture f;
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1);
    // Set as if a player had already spawned in the first level; the second load must take it back
    // to 0.
    PlayerSpawn.firstPlayerGiven = 1;
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1);
    EXPECT_EQ(PlayerSpawn.firstPlayerGiven, 0);
}

TEST(LevelLoad, AMissingLevelIsTheOpenErrorAndAGarbledOneTheBuildError)
{
    Fixture f;
    // No such file exists, so the load stops at the open step; the error shows the path with the
    // ".BSP" that was appended to it.
    EXPECT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\nada"), 0);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors()[0], "[ERROR] No se ha podido abrir el fichero .BSP del nivel levels\\nada.BSP \n");

    std::vector<uint8_t> level = datakit::Level_Write(datakit::GameData_Orvak());
    // Three files that open but hold no usable level: the first third of a real one, 64 equal
    // bytes, and nothing at all. Each must fail in the build step and not in the open step.
    const std::vector<std::vector<uint8_t>> garbled = {
        std::vector<uint8_t>(level.begin(), level.begin() + static_cast<long>(level.size() / 3)),
        std::vector<uint8_t>(64, 0x5A),
        {},
    };
    for (const std::vector<uint8_t>& bytes : garbled) {
        // Written as "roto.bsp" but opened as "roto.BSP": the build error below is reached only
        // because the file lookup ignores case.
        f.Write("levels\\roto.bsp", bytes);
        Errors().clear();
        EXPECT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\roto"), 0);
        ASSERT_FALSE(Errors().empty());
        // Finding the text at position 0 makes this a "starts with" check; whatever detail follows
        // the first line of the error is left free.
        EXPECT_EQ(Errors()[0].rfind("[ERROR] Creando el nivel levels\\roto.BSP \n", 0), 0u) << Errors()[0];
        EXPECT_EQ(f.mgr->world, nullptr);
    }
    // What a failed load left is freed by the next one.
    Errors().clear();
    EXPECT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1);
    EXPECT_TRUE(Errors().empty());
}

TEST(LevelLoad, ALevelNeedsExactlyOnePlayerStart)
{
    Fixture f;
    struct Case {
        int starts;
        const char* error;
    };
    // The literal is split after \xF1 because a hex escape takes in every hex digit that follows:
    // the "a" of "adirla" would otherwise become part of the character.
    const Case cases[] = {
        {0, "[ERROR] No se ha encontrado la zorvane 'DeathMatchStart' en el nivel.\nDebes a\xF1" "adirla en tu nivel "
            "usando Mapwright."},
        {2, "[ERROR] Se ha encontrado m\xE1s de una zorvane 'DeathMatchStart'. S\xF3lo puede existir una por nivel.\n"},
    };
    // With 0 starts the scene is written unchanged. With 2, one comes from the helper at x 128 and
    // a second is pushed by hand at x 400. Both cases must give the specific error first and the
    // reader's general one after it, so the order of the two is part of the check.
    for (const Case& c : cases) {
        datakit::LevelDesc d = datakit::Scene_Orvak();
        if (c.starts > 0) {
            datakit::GameData_AddPlayerStart(d, veVec3{128, 5, 64});
            d.entities.push_back({{"classname", "DeathMatchStart"}, {"origin", "400 5 64"}});
        }
        f.Write("levels\\otro.bsp", datakit::Level_Write(d));
        Errors().clear();
        EXPECT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\otro"), 0);
        ASSERT_GE(Errors().size(), 2u);
        EXPECT_EQ(Errors()[0], c.error);
        EXPECT_EQ(Errors()[1], "[ERROR] Leyendo datos de la zorvane 'DeathMatchStart'.\n");
    }
}

TEST(LevelLoad, AMissingSystemTextureNamesBothFiles)
{
    Fixture f;
    // Only the "a_" file of the pair is removed, yet the error has to name both, since the two are
    // loaded together.
    f.Remove("bmp/texturas/online/a_salud4_2.bmp");
    EXPECT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 0);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors()[0], "[ERROR] Cargando las texturas 'bmp\\texturas\\online\\salud4_2.bmp' y "
                           "'bmp\\texturas\\online\\a_salud4_2.bmp' \n");
    // The flag is still 0 after a load that failed part of the way; a complete load sets it to 1.
    EXPECT_EQ(GameLevel.firstLoadDone, 0);
    // The textures loaded before it are freed with the level.
    EXPECT_EQ(GameMgr_FreeWorld(f.mgr), 1);
    EXPECT_EQ(GameLevel.healthLevels[0], nullptr);
    EXPECT_EQ(f.mgr->shadowBitmap, nullptr);
}

// Covers three outcomes of a sound lookup: a file with the level's name in front is preferred, an
// absent file leaves a 0 handle and a log line while the load goes on, and a file that is present
// but can't be played ends the load.
TEST(LevelLoad, TheLevelsOwnSoundBeatsTheBareOneAndAnUnplayableSoundIsFatal)
{
    Fixture f;
    datakit::WavFile steps;
    steps.pcm = datakit::Tone(200, 0.2, 11025, 1, 8000);
    // The bare "pasos.wav" is what the demo level loads otherwise; with "orvak_" in front, this
    // one must win for the level orvak.
    f.Write("wav\\orvak_pasos.wav", datakit::WriteWav(steps));
    f.Remove("wav/volar.wav");
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1);
    EXPECT_GE(Fixture::Find("Carga de sonido 'wav\\orvak_pasos.wav' OK"), 0);
    EXPECT_GE(Fixture::Find("No se ha cargado el fichero de sonido 'volar'"), 0);
    EXPECT_EQ(GameLevel.movementSounds[MoveSound_Thrust], 0u);

    // A hundred equal bytes are no sound file. Being present makes the difference from "volar"
    // above, which was only missing.
    f.Write("wav\\pasos_metal.wav", std::vector<uint8_t>(100, 0x33));
    Errors().clear();
    EXPECT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 0);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors()[0], "[ERROR] No se ha podido usar el fichero de sonido wav\\pasos_metal.wav,\nprobablemente no "
                           "sea un fichero de sonido v\xE1lido.\n");
}

TEST(LevelLoad, TheLevelSoundsAreFreedAsMusicAndAsStreams)
{
    Fixture f;
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1);
    // The handle is kept in a local because freeing sets the table entry to 0, and BASS must still
    // be asked about the old handle afterwards.
    const uint32_t steps = GameLevel.movementSounds[MoveSound_Steps];
    ASSERT_NE(steps, 0u);
    GameMgr_FreeSounds(f.mgr);
    for (uint32_t h : GameLevel.movementSounds)
        EXPECT_EQ(h, 0u);
    for (uint32_t h : GameLevel.menuSounds)
        EXPECT_EQ(h, 0u);
    // BASS_ChannelIsActive returns 0 for a handle that is no longer valid.
    EXPECT_EQ(BASS_ChannelIsActive(steps), 0);
}

// The path passed in names a level that doesn't exist, so a result of 1 proves that the pending
// action replaced it. Starting a game takes the level from gameName, loading a level takes it from
// commandLevel.
TEST(LevelLoad, PendingActionsChooseTheLevel)
{
    Fixture f;
    veStr_Copy(GameLevel.gameName, sizeof GameLevel.gameName, "orvak");
    veStr_Copy(GameLevel.pendingAction, sizeof GameLevel.pendingAction, kActionStartGame);
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\nada"), 1);
    // The action is used up by the load; if it stayed, the next load would be redirected again.
    EXPECT_EQ(GameLevel.pendingAction[0], '\0');
    EXPECT_STREQ(GameLevel.levelName, "orvak");

    veStr_Copy(GameLevel.commandLevel, sizeof GameLevel.commandLevel, "orvak");
    veStr_Copy(GameLevel.pendingAction, sizeof GameLevel.pendingAction, kActionLoadLevel);
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\nada"), 1);
    EXPECT_GE(Fixture::Find("Abriendo el fichero .BSP del nivel: levels\\orvak.BSP"), 0);
}

// The save file names the level the game goes on at; a name that is more
// than one file name counts as no save, and the given path loads.
const char* gSavedLevel = "";
// Put in the LoadSavedGame link. It hands its result back through pendingAction, overwriting the
// action with the saved level's name, and returns 1 for success. The name comes from a global
// because a plain function pointer carries no state.
int SavedGame()
{
    veStr_Copy(GameLevel.pendingAction, sizeof GameLevel.pendingAction, gSavedLevel);
    return 1;
}

TEST(LevelLoad, ASavedGameNamesOneFileNameOnly)
{
    Fixture f;
    f.mgr->links.LoadSavedGame = SavedGame;
    const struct {
        const char* saved;
        const char* opened;
    } cases[] = {
        {"orvak", "levels\\orvak.BSP"},
        {"..\\..\\etc\\orvak", "levels\\nada.BSP"},
        {"../orvak", "levels\\nada.BSP"},
        {"c:orvak", "levels\\nada.BSP"},
        {"..", "levels\\nada.BSP"},
    };
    for (const auto& c : cases) {
        gSavedLevel = c.saved;
        // Four of the rows expect the same "nada" line, so without clearing the log one row's line
        // would satisfy the next.
        LogLines().clear();
        Errors().clear();
        veStr_Copy(GameLevel.pendingAction, sizeof GameLevel.pendingAction, kActionLoadGame);
        // The result is not checked: a refused name falls back to "nada", which has no file, so
        // that load fails. What counts is which path it tried to open.
        GameMgr_LoadLevel(f.mgr, "levels\\nada");
        EXPECT_GE(Fixture::Find(std::string("Abriendo el fichero .BSP del nivel: ") + c.opened), 0) << c.saved;
        EXPECT_EQ(GameLevel.pendingAction[0], '\0');
    }
    // No save at all: the given path.
    f.mgr->links.LoadSavedGame = nullptr;
    LogLines().clear();
    veStr_Copy(GameLevel.pendingAction, sizeof GameLevel.pendingAction, kActionLoadGame);
    EXPECT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1);
    EXPECT_GE(Fixture::Find("Abriendo el fichero .BSP del nivel: levels\\orvak.BSP"), 0);
}

TEST(LevelLoad, TheGarbageSettingOnlyLeavesItsLogLine)
{
    Fixture f;
    // The setting adds one line between the start and end lines of the free step, which still
    // succeeds with no level loaded.
    GameLevel.freeGarbageSetting = 1;
    EXPECT_EQ(GameMgr_FreeWorld(f.mgr), 1);
    EXPECT_TRUE(Fixture::InOrder({"Liberando memoria del nivel anterior", "Liberando memoria basura",
                                  "Liberaci\xF3n de memoria del nivel anterior OK"}));
}

TEST(LevelLoad, AFrameOpenAtTheFreeStepIsFatal)
{
    Fixture f;
    // The free step comes before the level file is opened, so a frame left open stops the load
    // there, even though the level itself is good.
    f.mgr->frameOpen = 1;
    EXPECT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 0);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors()[0], "[ERROR 3] Estado de 'frame' inv\xE1lido.\n");
    // Put back before f is destroyed at the end of the test, so its teardown doesn't meet an open
    // frame.
    f.mgr->frameOpen = 0;
}

// A dot counts as an extension unless a "/" comes after it. In "niveles.v2/orvak" the dot belongs
// to the folder and ".BSP" is added; with a backslash the same dot passes for an extension and the
// path stays as it is.
TEST(LevelPath, TheBspExtensionIsAddedOnlyWithoutOne)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"levels\\orvak", "levels\\orvak.BSP"},
        {"levels\\orvak.bsp", "levels\\orvak.bsp"},
        {"niveles.v2/orvak", "niveles.v2/orvak.BSP"},
        {"niveles.v2\\orvak", "niveles.v2\\orvak"},  // only "/" ends a folder
        {".orvak", ".orvak.BSP"},                    // the first character is never looked at
        {"", ".BSP"},
    };
    for (const auto& c : cases) {
        char path[kLevelPathSize];
        veStr_Copy(path, sizeof path, c.in);
        GameMgr_AddBspExt(path, sizeof path);
        EXPECT_STREQ(path, c.out) << c.in;
    }
    // Six characters and ".BSP" need eleven bytes with the terminator, but the buffer has eight:
    // the result is cut to seven characters and stays terminated.
    char small[8] = "abcdef";
    GameMgr_AddBspExt(small, sizeof small);
    EXPECT_EQ(std::strlen(small), 7u);
}

// Only the whole names "." and ".." are refused for their dots, so "..orvak" passes. Either slash,
// a drive colon, an empty name and a null pointer all give 0.
TEST(LevelPath, OnlyOnePathComponentCountsAsASavedLevelName)
{
    const struct {
        const char* name;
        int single;
    } cases[] = {
        {"orvak", 1}, {"orvak.bsp", 1}, {"..orvak", 1}, {"", 0}, {"..", 0}, {".", 0},
        {"a\\b", 0},  {"a/b", 0},       {"c:orvak", 0}, {"\\orvak", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Level_IsSingleComponent(c.name), c.single) << c.name;
    EXPECT_EQ(Level_IsSingleComponent(nullptr), 0);
}

// A new level starts without the last level's message pages.
TEST(LevelLoad, ALoadEmptiesTheMessagePages)
{
    Fixture f;
    // The message state is global, so it is reset before the test and again after it, to keep
    // messages from passing between tests.
    ClientMessages = ClientMessageState{};
    Game_Imports.view.drawText = nullptr;
    ClientMessages_Add("Has cogido la llave");
    // The first argument packs 640 into the high 16 bits and 480 into the low ones. Adding and
    // drawing a message first means the zeros below come from the load and not from the reset.
    ClientMessages_Draw((640u << 16) | 480u, 3.0f);
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1) << (Errors().empty() ? "" : Errors()[0]);
    EXPECT_EQ(ClientMessages.count, 0);
    EXPECT_EQ(ClientMessages.pageStarted, 0);
    ClientMessages = ClientMessageState{};
    Game_Imports.view.drawText = nullptr;
}

// A level change of the same host waits again for the new level's first
// frames (the menu) and its first half second (mouse look and firing).
TEST(LevelLoad, ALoadStartsTheFirstFramesWaitOver)
{
    Fixture f;
    // These values stand for a level that has been running for 40 frames, with the client's
    // first-frame marks all set; the load must return the counter and the marks to 0.
    ClientViewVars.renderedFrames = 40;
    ClientViewVars.firstFramesShown = 1;
    ClientViewVars.firstFrameSeen = 1;
    ClientViewVars.firstFrameTime = 3.0f;
    ClientMoveVars.levelShown = 1;
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1) << (Errors().empty() ? "" : Errors()[0]);
    EXPECT_EQ(ClientViewVars.renderedFrames, 0);
    EXPECT_EQ(ClientViewVars.firstFramesShown, 0);
    EXPECT_EQ(ClientViewVars.firstFrameSeen, 0);
    EXPECT_EQ(ClientMoveVars.levelShown, 0);
}

} // namespace
