/*
 * Checks what a level's settings entities leave in the game's global records. A test resets those
 * records, builds a level from text fields, loads it and reads the records back. The reset has to
 * come before the load, because the records are shared by the whole program and would otherwise
 * still hold an earlier test's values. LoadWith hands back the load's own result, so tests assert
 * 1 before they trust what they read. Some tests load a second level in the same fixture to see
 * which values fall back. The character list parser and the settings file reader are also called
 * directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "Game/ClientMessages.h"
#include "Game/ConfigSupport.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelConfigItems.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/Server.h"
#include "Game/Spawn.h"
#include "ShellApi/HudTables.h"
#include "datakit/PlayWorlds.h"

using gametest::Errors;
using gametest::Fixture;
using gametest::FirstError;
using gametest::LoadConfigLevel;

namespace {

using datakit::Config_Add;
using datakit::Config_DeclareGameClasses;
using datakit::ConfigFields;
using datakit::LevelDesc;

// Puts back only the records assigned here. NetworkRole, CharactersAllowed, ClientMessages and the
// shell links keep their values, so a test that depends on one of those has to set it itself.
void StartOver()
{
    GameConfig = LevelGameConfig{};
    GameVars = GameGlobals{};
    PlayerCtl = PlayerControlGlobals{};
    Game_Imports.player = PlayerLinks{};
    PlayerSpawn = SpawnGlobals{};
    PlayerMovement = MovementGlobals{};
    ActorSettings = ActorSettingsTables{};
    HudTables_Reset();
}

// Adds one entity of the same class for each field list, in the order given. The order matters:
// some classes take the first entity and pass over the rest, others refuse a second one.
int LoadWith(Fixture& f, const std::string& className, const std::vector<ConfigFields>& entities)
{
    return LoadConfigLevel(f, "juego", [&](LevelDesc& d) {
        // Runs for an empty list too, which is how a test loads a level that has the classes
        // declared but holds no entity.
        Config_DeclareGameClasses(d);
        for (const ConfigFields& e : entities)
            Config_Add(d, className, e);
    });
}

TEST(Configuracion, TheFirstEntityGivesTheRulesClampedToTheirRanges)
{
    Fixture f;
    StartOver();
    // Several numbers lie outside their ranges on purpose, so the stored value shows the limit and
    // not the input. The second entity's lava damage of 3 must not appear anywhere, since the
    // first entity wins.
    ASSERT_EQ(LoadWith(f, "Configuracion",
                       {{{"volumen_musica", "140"},
                         {"primera_persona", "1"},
                         {"vista3", "1"},
                         {"modo_camara", "2"},
                         {"camara_y", "-40"},
                         {"camara1", "5"},
                         {"camara5", "0"},
                         {"camara6", "5000"},
                         {"angulo1", "180"},
                         {"angulo2", "5"},
                         {"dano_lava", "300"},
                         {"fichero_inicio", "inicio.ini"},
                         {"fichero_seleccion", "usar.ini"},
                         {"fichero_muerte", "muerte.ini"},
                         {"fichero_fin", "fin.ini"},
                         {"fichero_dano", "dano.ini"},
                         {"fichero_reaparece", "vuelve.ini"},
                         {"fichero_panel", "panel.ini"},
                         {"valor_sombras", "7"},
                         {"camara7", "1"},
                         {"limpiar", "1"},
                         {"camara8", "1"},
                         {"ajuste_armas", "1"},
                         {"moneda", "doblones de oro del rey"}},
                        {{"dano_lava", "3"}}}),
              1)
        << FirstError();
    const LevelGameConfig& c = GameConfig;
    EXPECT_EQ(c.musicVolume, 100);
    // First person, then the third view mode over it; the permissions are
    // the four fields as given.
    EXPECT_EQ(GameVars.FirstPersonView, 0);
    // The level turns on both primera_persona and vista3. The later view mode wins, so first
    // person reads 0 although the level gave it as 1.
    EXPECT_EQ(GameVars.CrosshairHiddenView, 1);
    EXPECT_EQ(GameVars.ViewExtraSwitch, 0);
    EXPECT_EQ(GameVars.ViewPermissions[0], 1);
    EXPECT_EQ(GameVars.ViewPermissions[1], 0);
    EXPECT_EQ(GameVars.ViewPermissions[2], 1);
    EXPECT_EQ(GameVars.ViewPermissions[3], 0);
    EXPECT_EQ(c.cameraMode, 2);
    EXPECT_EQ(c.savedCameraMode, 2);
    EXPECT_EQ(c.cameraOffset[1], -40);
    EXPECT_EQ(c.savedCameraOffset[1], -40);
    // Both ends of the ranges are met here: 5 is raised to 10, 0 is raised to 1 and 5000 is
    // lowered to 1000.
    EXPECT_EQ(c.cameraValue[1], 10);
    EXPECT_EQ(c.cameraValue[5], 1);
    EXPECT_EQ(c.cameraValue[6], 1000);
    // Angles are stored in radians. 1.5708 is 90 degrees and 0.174533 is 10 degrees, so the 180
    // and the 5 in the level do not come through as they were given.
    EXPECT_NEAR(c.cameraAngle1, 1.5708f, 1e-4f);
    EXPECT_NEAR(c.cameraAngle2, 0.174533f, 1e-5f);
    // 300 is cut to 255. A 3 here would mean that the second entity had overwritten the first.
    EXPECT_EQ(PlayerSpawn.start.lavaDamage, 255);
    EXPECT_STREQ(PlayerCtl.levelStartFile, "inicio.ini");
    EXPECT_EQ(PlayerCtl.levelStartFlag, 1);
    EXPECT_STREQ(PlayerCtl.selectionFile, "usar.ini");
    EXPECT_STREQ(PlayerCtl.panelSelectionFile, "panel.ini");
    EXPECT_STREQ(c.deathFile, "muerte.ini");
    EXPECT_STREQ(c.finalDeathFile, "fin.ini");
    EXPECT_STREQ(c.damageFile, "dano.ini");
    EXPECT_STREQ(c.respawnFile, "vuelve.ini");
    EXPECT_EQ(GameLevelSettings.shadowValue, 3);
    EXPECT_EQ(c.headBob, 1);
    // The level gives camara8 as 1, yet the stored setting is 67, so this field is not copied
    // through as a plain number.
    EXPECT_EQ(c.cameraSetting8, 67);
    EXPECT_EQ(c.moveFlag, 1);
    // The name is 23 characters long and keeps its first 19, so the cut falls just before the
    // space and the last word.
    EXPECT_STREQ(CurrencyName, "doblones de oro del");
    // The clear setting takes every alpha to 0 after the readers.
    EXPECT_EQ(ActorSettings.alpha[2], 0);
    EXPECT_EQ(ActorSettings.alpha[120], 0);

    // A level without the entity goes back to the reader's own defaults.
    ASSERT_EQ(LoadConfigLevel(f, "sin", nullptr), 1) << FirstError();
    // There is no StartOver between the two loads, so the 20 can only come from the second load.
    // The default is not 0, and a record that was merely cleared would fail here.
    EXPECT_EQ(PlayerSpawn.start.lavaDamage, 20);
    EXPECT_EQ(PlayerCtl.levelStartFlag, 0);
    EXPECT_STREQ(GameConfig.damageFile, "");
    EXPECT_EQ(GameConfig.moveFlag, 0);
    EXPECT_EQ(GameVars.ViewPermissions[0], 0);
    // Characters count from 1, so entry 0 is left out of the check.
    for (int character = 1; character <= 15; ++character)
        EXPECT_EQ(CharactersAllowed[character], 1) << character;
}

// The level calls this field reservado, but it drives cheatsOff. Loading both 0 and 1 shows that
// the value is really read and is not a constant.
TEST(Configuracion, TheFieldAfterTheMusicVolumeForbidsTheCheats)
{
    for (const char* value : {"0", "1"}) {
        Fixture f;
        StartOver();
        ASSERT_EQ(LoadWith(f, "Configuracion", {{{"reservado", value}}}), 1) << FirstError();
        EXPECT_EQ(GameConfig.cheatsOff, value[0] == '1' ? 1 : 0);
    }
}

// The field after the currency name holds the last message page; a level
// that leaves it out lets the pages go, whatever the level before said.
TEST(Configuracion, TheKeepMessagesFieldHoldsTheLastPageForItsLevelOnly)
{
    Fixture f;
    StartOver();
    ASSERT_EQ(LoadWith(f, "Configuracion", {{{"mantener_mensajes", "1"}}}), 1) << FirstError();
    EXPECT_EQ(ClientMessages.keepLastPage, 1);
    // This level has the entity but leaves the field out, which must count as 0 and not as "keep
    // what was there".
    ASSERT_EQ(LoadWith(f, "Configuracion", {{{"moneda", "oros"}}}), 1) << FirstError();
    EXPECT_EQ(ClientMessages.keepLastPage, 0);
    // Set by hand because the load before has just cleared it. The next level has no Configuracion
    // entity at all, so the flag must be cleared even when there is no entity to read.
    ClientMessages.keepLastPage = 1;
    ASSERT_EQ(LoadWith(f, "ConfigRadar", {}), 1) << FirstError();
    EXPECT_EQ(ClientMessages.keepLastPage, 0);
}

TEST(Configuracion, TheShadowSwitchStaysOffWhenTheSettingsForceIt)
{
    for (int forced : {0, 1}) {
        Fixture f;
        StartOver();
        // Has to be set before the load, which decides the switch. The level asks for shadows in
        // both rounds, so only the forced flag can make the difference.
        Game_Imports.shell.shadowsForcedOff = forced;
        ASSERT_EQ(LoadWith(f, "Configuracion", {{{"sombras", "1"}}}), 1) << FirstError();
        EXPECT_EQ(GameLevelSettings.shadowSwitch, forced ? 0 : 1);
    }
}

TEST(Configuracion, TheAllowedCharactersAreAListOfNumbersOneToFifteen)
{
    // Only 3 and 7 count. The x must not be read as character 0, which is why the loop starts at
    // 0, and 16 is one past the last character.
    Cfg_ParseCharacterList("3,7,x,16");
    for (int character = 0; character <= 15; ++character)
        EXPECT_EQ(CharactersAllowed[character], character == 3 || character == 7 ? 1 : 0) << character;
    // A text longer than the list keeps its first 127 characters.
    std::string longList(126, ' ');
    // 126 spaces and the comma fill the 127 characters that are kept, so the 9 is the first
    // character to fall outside.
    longList += ",9";
    Cfg_ParseCharacterList(longList.c_str());
    EXPECT_EQ(CharactersAllowed[9], 0);
    // A null list is accepted and leaves character 3 not allowed. This differs from a blank list
    // in a level, which the next test shows to allow everyone.
    Cfg_ParseCharacterList(nullptr);
    EXPECT_EQ(CharactersAllowed[3], 0);
}

TEST(Configuracion, AnOnlineServerTakesTheLevelsListAndABlankListAllowsEveryone)
{
    struct Case {
        const char* list;
        int online, role;
        bool sevenAllowed, threeAllowed;
    };
    // The list "3" shuts out character 7 only with online 1 and role 1. Offline, or with role 2,
    // the same list is ignored and both characters stay allowed.
    for (const Case c : {Case{"3", 1, 1, false, true}, Case{"", 1, 1, true, true}, Case{"3", 0, 0, true, true},
                         Case{"3", 1, 2, true, true}}) {
        Fixture f;
        StartOver();
        Game_Imports.shell.online = c.online;
        NetworkRole = c.role;
        ASSERT_EQ(LoadWith(f, "Configuracion", {{{"personajes", c.list}}}), 1) << FirstError();
        EXPECT_EQ(CharactersAllowed[7] != 0, c.sevenAllowed) << c.list << c.online << c.role;
        EXPECT_EQ(CharactersAllowed[3] != 0, c.threeAllowed) << c.list << c.online << c.role;
        // StartOver does not touch the role, so without this line the tests that follow would load
        // their levels under the last case's role.
        NetworkRole = 0;
    }
}

TEST(ConfigPersonaje, AnActiveEntityOfTheGamesKindGivesItsCharactersRow)
{
    Fixture f;
    StartOver();
    // Only the first entity may be taken. Character 16 is out of range and is passed over without
    // failing the load. The others carry a height of 99, which would show in place of the default
    // 195 if one were used.
    ASSERT_EQ(LoadWith(f, "ConfigPersonaje",
                       {{{"activo", "1"}, {"modo", "0"}, {"personaje", "3"}, {"voz", "0"}, {"ancho", "22.5"},
                         {"alto", "150"}, {"ancho_agachado", "25"}, {"alto_agachado", "80"}, {"apariencia", "400"},
                         {"visual", "2"}, {"levantarse", "0"}, {"apariencia2", "6"}},
                        {{"activo", "1"}, {"modo", "1"}, {"personaje", "4"}, {"alto", "99"}},
                        {{"activo", "0"}, {"modo", "0"}, {"personaje", "5"}, {"alto", "99"}},
                        {{"activo", "1"}, {"modo", "0"}, {"personaje", "16"}, {"alto", "99"}}}),
              1)
        << FirstError();
    // The personaje field counts from 1 and the rows from 0, so character 3 is in row 2.
    const PlayerCharacter& c = PlayerSpawn.characters[2];
    EXPECT_EQ(c.voice, 0);
    // The width is measured from the centre to each side: 22.5 gives a box from -22.5 to 22.5. The
    // height sets only the top, and the bottom stays at -5.
    EXPECT_FLOAT_EQ(c.standing.Max.x, 22.5f);
    EXPECT_FLOAT_EQ(c.standing.Min.z, -22.5f);
    EXPECT_FLOAT_EQ(c.standing.Max.y, 150.0f);
    EXPECT_FLOAT_EQ(c.standing.Min.y, -5.0f);
    EXPECT_FLOAT_EQ(c.crouched.Max.y, 80.0f);
    EXPECT_FLOAT_EQ(c.crouched.Min.x, -25.0f);
    // 400 is over the limit and is stored as 255.
    EXPECT_EQ(c.appearance, 255);
    EXPECT_EQ(c.visual, 2);
    EXPECT_EQ(c.standUpTestMode, 0);
    EXPECT_EQ(c.secondAppearance, 6);
    // Offline, the online entity and the inactive one leave theirs.
    EXPECT_FLOAT_EQ(PlayerSpawn.characters[3].standing.Max.y, 195.0f);
    EXPECT_FLOAT_EQ(PlayerSpawn.characters[4].standing.Max.y, 195.0f);
}

TEST(ConfigPersonaje, ThePlayerStartsVoiceAndLookSurviveTheCharacterTable)
{
    Fixture f;
    StartOver();
    ASSERT_EQ(LoadConfigLevel(f, "inicio",
                              [](LevelDesc& d) {
                                  // This replaces the whole description, so the classes and the
                                  // character entity have to be added after it or they would be
                                  // lost.
                                  d = datakit::Play_StartSettingsRoom(
                                      {{"voz", "1"}, {"apariencia", "120"}, {"sombra_muerte", "1"},
                                       {"visual", "1"}, {"visual2", "2"}});
                                  Config_DeclareGameClasses(d);
                                  Config_Add(d, "ConfigPersonaje", {{"activo", "1"}, {"personaje", "5"}});
                              }),
              1)
        << FirstError();
    EXPECT_EQ(PlayerSpawn.characters[0].voice, 1);
    EXPECT_EQ(PlayerSpawn.characters[1].voice, 1);
    EXPECT_EQ(ActorSettings_Appearance(0), 120);
    EXPECT_EQ(ActorSettings.deathShadow[0], 1);
    // Reads the far end of the table as well, to show that the one setting reaches well past the
    // first entry.
    EXPECT_EQ(ActorSettings.deathShadow[263], 1);
    EXPECT_EQ(PlayerSpawn.start.visualSetting, 1);
    EXPECT_EQ(PlayerSpawn.start.secondVisualSetting, 2);
}

TEST(VolarJugador, TheEntityMakesBarElevenTheFlyingEnergyBar)
{
    Fixture f;
    StartOver();
    // Must follow StartOver, which resets the display tables, and come before the load, which uses
    // the picture's width to centre the bar.
    HudBars[kFlyingBar].imageWidth = 30;
    // A no-clip flight of the last level does not go on through this
    // level's walls.
    PlayerMovement.noClip = 1;
    ASSERT_EQ(LoadWith(f, "VolarJugador",
                       {{{"auto", "0"}, {"volando", "1"}, {"ajuste", "2"}, {"barra_x", "0"}, {"barra_y", "-100"},
                         {"intervalo", "0.25"}, {"energia", "150"}, {"fichero_sin_energia", "sin.ini"}}}),
              1)
        << FirstError();
    const HudBar& bar = HudBars[kFlyingBar];
    EXPECT_EQ(bar.active, 1);
    EXPECT_EQ(bar.counting, 1);
    EXPECT_EQ(bar.shown, 1);
    EXPECT_EQ(bar.countSwitch, 0);
    EXPECT_EQ(bar.horizontal, 0);
    // An energy of 150 is cut to a maximum of 100, and the bar starts one below that, at 99.
    EXPECT_EQ(bar.maximum, 100);
    EXPECT_EQ(bar.value, 99);
    EXPECT_EQ(bar.offset, 22);
    EXPECT_FLOAT_EQ(bar.countPeriod, 0.25f);
    EXPECT_STREQ(bar.emptyFile, "sin.ini");
    // The test screen: 640 x 480 unless the game manager says otherwise.
    const int width = static_cast<int>(f.mgr->screenSize >> 16), height = static_cast<int>(f.mgr->screenSize & 0xFFFF);
    // An x of 0 asks for the centre and a negative y counts up from the bottom edge. At 640 x 480
    // that is (640 - 30) / 2 = 305 and 480 - 100 = 380.
    EXPECT_EQ(bar.x, (width - 30) / 2);
    EXPECT_EQ(bar.y, height - 100);
    EXPECT_EQ(PlayerMovement.flying, 1);
    EXPECT_EQ(PlayerMovement.noClip, 0);
    EXPECT_EQ(GameConfig.flyingSetting, 2);
    EXPECT_EQ(GameConfig.flyingEnergy, 1);

    // Without the class the bar is still there, hidden, at its defaults,
    // and the player of the flying level flies no more.
    ASSERT_EQ(LoadConfigLevel(f, "sin", nullptr), 1) << FirstError();
    EXPECT_EQ(PlayerMovement.flying, 0);
    EXPECT_EQ(HudBars[kFlyingBar].active, 1);
    EXPECT_EQ(HudBars[kFlyingBar].shown, 0);
    EXPECT_EQ(HudBars[kFlyingBar].value, 99);
    EXPECT_EQ(HudBars[kFlyingBar].x, 15);
    EXPECT_EQ(GameConfig.flyingEnergy, 0);
}

TEST(VolarJugador, ASecondEntityIsACriticalError)
{
    Fixture f;
    StartOver();
    EXPECT_EQ(LoadWith(f, "VolarJugador", {{{"volando", "1"}}, {{"volando", "0"}}}), 0);
    // Stops the test here if nothing was recorded, because the next check reads the first entry.
    ASSERT_FALSE(Errors().empty());
    // The text is compared byte for byte, with each accented letter as a single byte. A hex escape
    // takes in any hex digits after it; the s and the l that follow are not hex digits, so each
    // escape ends where it should.
    EXPECT_EQ(Errors()[0], "[ERROR] Se ha encontrado m\xE1s de una zorvane 'VolarJugador'. S\xF3lo puede existir una "
                           "por nivel.\n");
}

TEST(EquipoOnline, ATeamIsNamedByAnUpperCaseFirstLetter)
{
    Fixture f;
    StartOver();
    // Left over as if by an earlier level. No entity names team 3, so the 0 expected below shows
    // that the load clears rows it does not fill.
    PlayerSpawn.teams[3].value = 9;
    ASSERT_EQ(LoadWith(f, "EquipoOnline",
                       {{{"origin", "10 20 30"}, {"activo", "1"}, {"equipo", "Bravo"}, {"punto1", "1 2 3"},
                         {"punto2", "4 5 6"}, {"valor", "1"}},
                        {{"activo", "1"}, {"equipo", "a"}, {"valor", "1"}},
                        {{"activo", "0"}, {"equipo", "D"}, {"valor", "1"}},
                        {{"activo", "1"}, {"equipo", "I"}, {"valor", "1"}}}),
              1)
        << FirstError();
    // The first letter picks the row, with A as 1, so Bravo is row 2. Point 0 is the entity's own
    // origin, and punto1 and punto2 follow it.
    const TeamRow& b = PlayerSpawn.teams[2];
    EXPECT_FLOAT_EQ(b.points[0].z, 30.0f);
    EXPECT_FLOAT_EQ(b.points[1].y, 2.0f);
    EXPECT_FLOAT_EQ(b.points[2].x, 4.0f);
    EXPECT_EQ(b.value, 1);
    // Row 1 would be set by a lower case a, row 3 held the old 9, row 4 belongs to the inactive D,
    // and row 8 is the last one before the refused I.
    for (int team : {1, 3, 4, 8})
        EXPECT_EQ(PlayerSpawn.teams[team].value, 0) << team;
}

TEST(CarryOver, TheSettingsFileCarriesLivesMoneyScoreAndTheFirstLevelOnce)
{
    Fixture f;
    StartOver();
    {
        // The inner block closes the stream, so the text is on disk before the reader opens the
        // file.
        std::ofstream ini("zorvane3d.ini");
        ini << "[zorvane3d]\r\nnum_vidas=7\r\ncant_dinero=250\r\ncant_puntuacion=01234\r\nnivel1=castillo\r\n";
    }
    int carry = 1;
    // The reader works through this pointer and clears the flag itself, which is what makes the
    // carry-over happen once.
    Game_Imports.shell.carryOver = &carry;
    EXPECT_EQ(Cfg_ReadCarryOver(), 1);
    EXPECT_EQ(carry, 0);
    EXPECT_EQ(PlayerSpawn.carry.lives, 7);
    EXPECT_EQ(PlayerSpawn.carry.carriedLives, 1);
    EXPECT_EQ(PlayerSpawn.start.initialMoney, 250);
    // The score is kept as text, so its leading zero survives.
    EXPECT_STREQ(PlayerSpawn.carry.score, "01234");
    EXPECT_EQ(PlayerSpawn.carry.carriedScore, 1);
    EXPECT_STREQ(GameLevel.gameName, "castillo");
    // Once cleared, nothing more is read.
    PlayerSpawn.carry.lives = 3;
    // The file still says 7 lives, so a 3 afterwards proves that it was not read again.
    EXPECT_EQ(Cfg_ReadCarryOver(), 0);
    EXPECT_EQ(PlayerSpawn.carry.lives, 3);

    // A first level that names another folder is not taken.
    {
        // Opening the file for writing empties it first. The lives of the first version are gone,
        // which is why the 3 set above must still stand at the end.
        std::ofstream ini("zorvane3d.ini");
        ini << "[zorvane3d]\r\nnivel1=..\\..\\fuera\r\n";
    }
    carry = 1;
    // The refused level name does not make the read fail: it still returns 1 and only the game
    // name stays as it was.
    EXPECT_EQ(Cfg_ReadCarryOver(), 1);
    EXPECT_STREQ(GameLevel.gameName, "castillo");
    EXPECT_EQ(PlayerSpawn.carry.lives, 3);
}

} // namespace
