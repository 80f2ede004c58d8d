/*
 * Loads levels with display, radar, action word and key command entities and checks the tables
 * they fill. The first tests build small levels from class names and text fields. The later ones
 * load the demo level and check it against the files it names, its online starting points and the
 * room its display elements take on the screen. StartOver comes first in each test, and a table
 * value planted for a test has to be written after it and before the load. Coordinates in the
 * layout rows may be negative, counting from the right or bottom edge, until the load replaces
 * them with computed places.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Game/ConfigSupport.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/LevelConfigHud.h"
#include "Game/LevelConfigScene.h"
#include "Game/ClientMessages.h"
#include "Game/PlayerControl.h"
#include "Game/Spawn.h"
#include "ShellApi/HudTables.h"
#include "datakit/HudImages.h"

using gametest::Fixture;
using gametest::FirstError;
using gametest::LoadConfigLevel;

namespace {

using datakit::Config_Add;
using datakit::ConfigFields;
using datakit::LevelDesc;

// Clearing PlayerCtl matters most for the key commands: their rows add up from level to level, so
// without this a test would start behind the keys of the one before.
void StartOver()
{
    HudTables_Reset();
    LevelRadar = RadarConfig{};
    PlayerCtl = PlayerControlGlobals{};
    Game_Imports.player = PlayerLinks{};
}

// Classes can be mixed in one level and are added in list order, which decides the entity that
// wins where only the first active one counts. Tests that load more than one level in a fixture
// give the later ones a name of their own.
int LoadWith(Fixture& f, const std::vector<std::pair<std::string, ConfigFields>>& entities,
             const std::string& name = "hud")
{
    return LoadConfigLevel(f, name, [&](LevelDesc& d) {
        for (const auto& [cls, values] : entities)
            Config_Add(d, cls, values);
    });
}

// The screen size is packed into one number, the width in the upper 16 bits and the height in the
// lower 16. 640 x 480 is 0x028001E0: 0x0280 is 640 and 0x01E0 is 480.
int ScreenWidth(const Fixture& f) { return static_cast<int>(f.mgr->screenSize >> 16); }
int ScreenHeight(const Fixture& f) { return static_cast<int>(f.mgr->screenSize & 0xFFFF); }

TEST(Marcador, TheFirstActiveEntityGivesTheLayoutOverTheFirstLoadRows)
{
    Fixture f;
    StartOver();
    // The first entity is inactive and must be skipped, not taken as "the first". The third is
    // active but too late: its fila3_x of 1 must not replace the -50.
    ASSERT_EQ(LoadWith(f, {{"Marcador", {{"activo", "0"}, {"fila0_x", "999"}}},
                           {"Marcador", {{"activo", "1"}, {"fila3_x", "-50"}, {"fila3_y", "25"}, {"fila3_v", "2"},
                                         {"marcador", "1"}, {"fila16_x", "400"}, {"fila19_v", "1"}}},
                           {"Marcador", {{"activo", "1"}, {"fila3_x", "1"}}}}),
              1)
        << FirstError();
    const HudLayoutRow& r3 = HudLayout.rows[3];
    // The row keeps the numbers as given, the minus sign included.
    EXPECT_FLOAT_EQ(r3.givenX, -50.0f);
    EXPECT_FLOAT_EQ(r3.givenY, 25.0f);
    // The shown field holds a number and not just on or off, so the 2 has to come through as 2.
    EXPECT_FLOAT_EQ(r3.shown, 2.0f);
    EXPECT_FLOAT_EQ(HudLayout.rows[16].givenX, 400.0f);
    EXPECT_FLOAT_EQ(HudLayout.rows[19].shown, 1.0f);
    // Rows the entity leaves blank are 0.
    EXPECT_FLOAT_EQ(HudLayout.rows[0].givenX, 0.0f);
    EXPECT_EQ(ClientHudState.bloodSplashes, 1);
    EXPECT_EQ(HudLayout.computed, 0);
}

TEST(Marcador, WithoutTheClassTheFirstLoadLayoutStands)
{
    Fixture f;
    StartOver();
    // Written after StartOver, which would have reset it. The load has to leave the value alone.
    HudLayout.rows[19].givenX = 77;   // rows 18 and up are not the first load's
    ASSERT_EQ(LoadWith(f, {}), 1) << FirstError();
    EXPECT_FLOAT_EQ(HudLayout.rows[19].givenX, 77.0f);
    EXPECT_FLOAT_EQ(HudLayout.rows[0].givenX, 10.0f);
    EXPECT_FLOAT_EQ(HudLayout.rows[0].givenY, -65.0f);
    EXPECT_FLOAT_EQ(HudLayout.rows[9].givenX, -300.0f);
    EXPECT_FLOAT_EQ(HudLayout.rows[17].shown, 1.0f);
}

TEST(MarcadorBarra, ABarTakesItsRangeValueAndScreenPlace)
{
    Fixture f;
    StartOver();
    // The load centres the bar with the width of its picture, so the width has to be known before
    // the level is loaded.
    HudBars[4].imageWidth = 100;
    // Bar 4 is vertical and bar 2 horizontal, because the two directions take their range from
    // different fill values. Numbers 11 and 0 are outside the bars that a level may set, and
    // neither makes the load fail.
    ASSERT_EQ(LoadWith(f, {{"MarcadorBarra", {{"corriendo", "1"}, {"visible", "1"}, {"horizontal", "0"},
                                               {"numero", "4"}, {"x", "0"}, {"y", "-60"}, {"relleno1", "5"},
                                               {"relleno2", "-3"}, {"relleno3", "20"}, {"relleno4", "120"},
                                               {"valor", "500"}, {"direccion", "1"}, {"pasos", "1"},
                                               {"periodo", "0.2"}, {"fichero_lleno", "lleno.ini"},
                                               {"fichero_vacio", "vacio.ini"}}},
                           {"MarcadorBarra", {{"numero", "2"}, {"horizontal", "1"}, {"x", "30"}, {"relleno1", "80"},
                                              {"relleno2", "10"}, {"valor", "-4"}}},
                           {"MarcadorBarra", {{"numero", "11"}, {"visible", "1"}}},
                           {"MarcadorBarra", {{"numero", "0"}, {"visible", "1"}}}}),
              1)
        << FirstError();
    const HudBar& v = HudBars[4];
    EXPECT_EQ(v.active, 1);
    EXPECT_EQ(v.counting, 1);
    EXPECT_EQ(v.shown, 1);
    EXPECT_EQ(v.fill[1], 0);          // a negative second fill value is 0
    // A vertical bar runs from the third fill value to the fourth: 120 - 20 + 1 = 101. The 500 is
    // then cut to one below the maximum, and the offset is the lower end, 20.
    EXPECT_EQ(v.maximum, 101);
    EXPECT_EQ(v.value, 100);
    EXPECT_EQ(v.offset, 20);
    EXPECT_EQ(v.countUp, 1);
    EXPECT_EQ(v.countSwitch, 1);
    EXPECT_FLOAT_EQ(v.countPeriod, 0.2f);
    EXPECT_STREQ(v.fullFile, "lleno.ini");
    EXPECT_STREQ(v.emptyFile, "vacio.ini");
    // A bar that comes from a level has no owner.
    EXPECT_EQ(v.owner, nullptr);
    // An x of 0 centres the bar and a negative y counts up from the bottom. At 640 x 480 that
    // gives (640 - 100) / 2 = 270 and 480 - 60 = 420.
    EXPECT_EQ(v.x, (ScreenWidth(f) - 100) / 2);
    EXPECT_EQ(v.y, ScreenHeight(f) - 60);
    const HudBar& h = HudBars[2];
    // A horizontal bar uses the first two fill values: 80 - 10 + 1 = 71, with the offset at 10.
    // The value of -4 is raised to 1, the lower limit.
    EXPECT_EQ(h.maximum, 71);
    EXPECT_EQ(h.value, 1);
    EXPECT_EQ(h.offset, 10);
    // A positive x is used as it is, with no centring.
    EXPECT_EQ(h.x, 30);
    // Bar 11 is the flying player's: the level's bars stop at 10.
    EXPECT_EQ(HudBars[11].shown, 0);

    // The next level's bars start unconfigured.
    ASSERT_EQ(LoadWith(f, {}, "otro"), 1) << FirstError();
    EXPECT_EQ(HudBars[4].active, 0);
    EXPECT_STREQ(HudBars[4].fullFile, "");
    // The width belongs to the picture and not to the level's settings, so it outlasts the reset.
    // A bar centred in the next level still needs it.
    EXPECT_EQ(HudBars[4].imageWidth, 100);
}

TEST(HudBars, TheHealthAndArmourBarsArePlacedFromTheirLayoutRows)
{
    Fixture f;
    StartOver();
    // These two bars have no entity of their own here. Their places come from rows 18 and 19 of
    // the layout entity.
    ASSERT_EQ(LoadWith(f, {{"Marcador", {{"activo", "1"}, {"fila18_x", "0"}, {"fila18_y", "-50"},
                                         {"fila19_x", "20"}, {"fila19_y", "30"}}}}),
              1)
        << FirstError();
    const HudBar& health = HudBars[kHudHealthBar];
    const HudBar& armour = HudBars[kHudArmourBar];
    EXPECT_EQ(health.active, 1);
    EXPECT_EQ(health.shown, 1);
    EXPECT_EQ(health.counting, 0);
    EXPECT_EQ(health.horizontal, 1);
    EXPECT_EQ(health.maximum, 200);
    // Health starts full and armour starts empty, though both are bars of the same kind.
    EXPECT_EQ(health.value, 200);
    EXPECT_EQ(armour.value, 0);
    EXPECT_EQ(health.offset, 43);
    EXPECT_EQ(health.imageWidth, 252);
    // The row's x of 0 means centred: (640 - 252) / 2 = 194 on a 640 wide screen. The y of -50
    // gives 480 - 50 = 430.
    EXPECT_EQ(health.x, (ScreenWidth(f) - 252) / 2);
    EXPECT_EQ(health.y, ScreenHeight(f) - 50);
    EXPECT_EQ(armour.x, 20);
    // The computed place is written back into the row, so after the load it no longer holds the 0
    // and -50 of the level. Code that reads these rows later must not apply the edge rule again.
    EXPECT_FLOAT_EQ(HudLayout.rows[HudElem_HealthBar].givenX, static_cast<float>(health.x));
    EXPECT_FLOAT_EQ(HudLayout.rows[HudElem_HealthBar].givenY, static_cast<float>(health.y));
}

TEST(AccionMenu, TheWordsFollowTheLanguageAndALevelWordKeepsThirteenCharacters)
{
    // Both languages run from a fresh state, so a word that the level replaced in one round cannot
    // pass for the other round's default.
    for (int english : {0, 1}) {
        Fixture f;
        StartOver();
        Game_Imports.shell.english = english;
        // Only the first entity may change a word. The inactive one, the one for row 9 and the
        // blank word each leave the language's own word in place, and none of them fails the load.
        ASSERT_EQ(LoadWith(f, {{"AccionMenu", {{"activo", "1"}, {"fila", "2"}, {"palabra", "Intercambiar ya mismo"}}},
                               {"AccionMenu", {{"activo", "0"}, {"fila", "3"}, {"palabra", "Nada"}}},
                               {"AccionMenu", {{"activo", "1"}, {"fila", "9"}, {"palabra", "Fuera"}}},
                               {"AccionMenu", {{"activo", "1"}, {"fila", "4"}, {"palabra", ""}}}}),
                  1)
            << FirstError();
        EXPECT_STREQ(ActionWords[0], english ? "Use" : "Usar");
        // The fila field counts from 1, so 2 is entry 1. Thirteen characters keep the twelve
        // letters and the space after them, which is why the expected text ends in a space.
        EXPECT_STREQ(ActionWords[1], "Intercambiar ");
        EXPECT_STREQ(ActionWords[2], english ? "Take" : "Tomar");
        EXPECT_STREQ(ActionWords[3], english ? "Show" : "Mostrar");
        EXPECT_STREQ(ActionWords[7], english ? "Put" : "Poner");
    }
}

TEST(ConfigRadar, TheFirstActiveEntityAndTheDerivedValues)
{
    Fixture f;
    StartOver();
    // The second entity is active as well, and its size of 400 would show at once if the last
    // entity won.
    ASSERT_EQ(LoadWith(f, {{"ConfigRadar", {{"activo", "1"}, {"tamano", "100"}, {"alcance", "2000"},
                                            {"color", "10 20 30"}, {"valor1", "7"}, {"valor2", "180"},
                                            {"valor", "90"}, {"interruptor3", "0"}, {"interruptor4", "1"}}},
                           {"ConfigRadar", {{"activo", "1"}, {"tamano", "400"}}}}),
              1)
        << FirstError();
    const RadarConfig& r = LevelRadar;
    EXPECT_EQ(r.size, 100);
    EXPECT_FLOAT_EQ(r.range, 2000.0f);
    EXPECT_FLOAT_EQ(r.colour[1], 20.0f);
    // The 7 given as valor1 does not survive: after the load the first value equals the second,
    // 180.
    EXPECT_FLOAT_EQ(r.values[0], 180.0f);
    EXPECT_FLOAT_EQ(r.values[1], 180.0f);
    EXPECT_FLOAT_EQ(r.value, 90.0f);
    EXPECT_EQ(r.switches[2], 0);
    EXPECT_EQ(r.switches[3], 1);
    // Both values follow from the size. 40 is the range of 2000 over half the size, 50, and 33.33
    // is a third of 100.
    EXPECT_FLOAT_EQ(r.rangeScale, 40.0f);
    EXPECT_NEAR(r.third, 33.33f, 0.01f);
    // The load also passes the size and the alpha of the marks on to the scanner, so the two
    // records have to agree.
    EXPECT_EQ(Scanner.size, 100);
    EXPECT_FLOAT_EQ(Scanner.marksAlpha, 180.0f);

    // The defaults, and no division by a size of 0.
    ASSERT_EQ(LoadWith(f, {}, "sin"), 1) << FirstError();
    EXPECT_EQ(LevelRadar.size, 200);
    EXPECT_FLOAT_EQ(LevelRadar.range, 3000.0f);
    EXPECT_EQ(LevelRadar.switches[0], 1);
    ASSERT_EQ(LoadWith(f, {{"ConfigRadar", {{"activo", "1"}, {"tamano", "0"}}}}, "cero"), 1) << FirstError();
    // With a size of 0 the scale is set to 0, so code that uses it gets a plain number and no
    // infinity.
    EXPECT_FLOAT_EQ(LevelRadar.rangeScale, 0.0f);
}

// Stands in for the shell's key table and knows two names, answering with their Windows virtual
// key codes. For other names it answers 0, which sends the loader to its fallback, the first
// character of the name.
int FakeKeyCode(const char* name)
{
    if (std::strcmp(name, "F5") == 0)
        return 0x74;
    return std::strcmp(name, "IZQUIERDA") == 0 ? 0x25 : 0;
}

TEST(TeclaComandos, EachEntityTakesTheNextFreeRowAndItsKeyCode)
{
    Fixture f;
    StartOver();
    Game_Imports.shell.KeyCodeFromName = FakeKeyCode;
    // One entity for each way a key can be read: a single letter, a name in the table, a blank
    // name, a name that is not in the table, and a usable key with an empty file name.
    ASSERT_EQ(LoadWith(f, {{"TeclaComandos", {{"fichero", "a.ini"}, {"activo", "1"}, {"tecla", "f"},
                                              {"intervalo", "0.5"}}},
                           {"TeclaComandos", {{"fichero", "b.ini"}, {"activo", "1"}, {"tecla", "F5"}}},
                           {"TeclaComandos", {{"fichero", "c.ini"}, {"activo", "1"}, {"tecla", ""}}},
                           {"TeclaComandos", {{"fichero", "d.ini"}, {"activo", "1"}, {"tecla", "Zeta"}}},
                           {"TeclaComandos", {{"fichero", ".ini"}, {"activo", "1"}, {"tecla", "K"}}}}),
              1)
        << FirstError();
    const KeyCommandRow* k = PlayerCtl.keys;
    // The fallback character is stored in upper case, so f becomes F.
    EXPECT_EQ(k[0].key, 'F');
    EXPECT_STREQ(k[0].file, "a.ini");
    EXPECT_FLOAT_EQ(k[0].repeatInterval, 0.5f);
    EXPECT_EQ(k[1].key, 0x74);
    // The blank key name left row 2 free for the next entity: a name the
    // shell's table does not hold is its first character.
    EXPECT_EQ(k[2].key, 'Z');
    EXPECT_STREQ(k[2].file, "d.ini");
    // A file of only ".ini" leaves its row free too.
    EXPECT_EQ(k[3].key, kKeyCommandEnd);

    // A second level adds its keys after the first level's.
    ASSERT_EQ(LoadWith(f, {{"TeclaComandos", {{"fichero", "e.ini"}, {"activo", "1"}, {"tecla", "IZQUIERDA"}}}},
                       "segundo"),
              1)
        << FirstError();
    EXPECT_EQ(PlayerCtl.keys[3].key, 0x25);
    EXPECT_STREQ(PlayerCtl.keys[3].file, "e.ini");
    EXPECT_EQ(PlayerCtl.keys[0].key, 'F');
}

TEST(TeclaComandos, AnEighteenthEntityFindsNoRow)
{
    Fixture f;
    StartOver();
    std::vector<std::pair<std::string, ConfigFields>> keys;
    // Gives eighteen entities the keys A to R with files k0 to k17, so a row's content tells which
    // entity filled it.
    for (int i = 0; i < 18; ++i)
        keys.push_back({"TeclaComandos", {{"fichero", "k" + std::to_string(i) + ".ini"}, {"activo", "1"},
                                          {"tecla", std::string(1, static_cast<char>('A' + i))}}});
    ASSERT_EQ(LoadWith(f, keys), 1) << FirstError();
    // Q is the seventeenth letter and sits in row 16, the last one an entity can take. The load
    // still returns 1 although the eighteenth entity is dropped.
    EXPECT_EQ(PlayerCtl.keys[16].key, 'Q');
    EXPECT_STREQ(PlayerCtl.keys[16].file, "k16.ini");
    // Looks through the whole table, so the dropped entity cannot have overwritten an earlier row
    // either.
    for (const KeyCommandRow& row : PlayerCtl.keys)
        EXPECT_STRNE(row.file, "k17.ini");
}

} // namespace

namespace {

// Knows F1 to F9 and nothing else: F3 gives 0x70 + 2 = 0x72. The third character must end the
// name, so F10 answers 0. The tests run from left to right and stop at the end of a short name.
int DemoKeyCode(const char* name)
{
    if (name[0] == 'F' && name[1] >= '1' && name[1] <= '9' && name[2] == '\0')
        return 0x70 + name[1] - '1';
    return 0;
}

// The path has to match exactly. A file that is not there gives an empty text, so a search in it
// fails just as it does for a missing word. The text is built from the byte range, so zero bytes
// in a picture do not cut it short.
std::string DemoFile(const std::string& path)
{
    for (const DatakitEntry& e : datakit::Config_DemoFiles())
        if (e.path == path)
            return std::string(e.data.begin(), e.data.end());
    return {};
}

// The demo level as the program loads it: its key commands, bars, camera
// and fog, and the files they name in the demo folder.
TEST(DemoConfig, TheDemoLevelBindsItsKeysAndLaysOutItsDisplay)
{
    Fixture f;
    StartOver();
    // Needed before the load, which turns the key names into codes. If the function answered 0, F1
    // to F4 would all fall back to their first character and end up as the same key F.
    Game_Imports.shell.KeyCodeFromName = DemoKeyCode;
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1) << FirstError();
    const KeyCommandRow* k = PlayerCtl.keys;
    EXPECT_EQ(k[0].key, 0x70);
    EXPECT_EQ(k[0].active, 1);
    EXPECT_STREQ(k[0].file, "tecla_f1.ini");
    // A row holds the bare file name, and the folder is added here. Looking for a word inside the
    // file shows that the name leads to the right commands and not just to some file.
    EXPECT_NE(DemoFile("comandos\\tecla_f1.ini").find("text Tecla F1"), std::string::npos);
    EXPECT_EQ(k[1].key, 0x71);
    EXPECT_NE(DemoFile(std::string("comandos\\") + k[1].file).find("cam1 1"), std::string::npos);
    EXPECT_EQ(k[2].key, 0x72);
    EXPECT_NE(DemoFile(std::string("comandos\\") + k[2].file).find("cam0"), std::string::npos);
    EXPECT_EQ(k[3].key, 0x73);
    EXPECT_NE(DemoFile(std::string("comandos\\") + k[3].file).find("SALIRJUEGO 0 orvak"), std::string::npos);
    // The demo binds four keys, so the fifth row must be the end mark.
    EXPECT_EQ(k[4].key, kKeyCommandEnd);
    EXPECT_EQ(LevelScene.cameras[1].used, 1);
    EXPECT_EQ(HudBars[1].active, 1);
    EXPECT_EQ(HudBars[1].shown, 1);
    EXPECT_NE(DemoFile(std::string("comandos\\") + HudBars[1].emptyFile).find("texto_consola"), std::string::npos);
    EXPECT_FLOAT_EQ(HudLayout.rows[HudElem_HealthBar].shown, 1.0f);
    EXPECT_EQ(ClientHudState.bloodSplashes, 1);
    EXPECT_FALSE(DemoFile("bmp\\HUD\\barras\\barra_12_a.bmp").empty());
    EXPECT_EQ(LevelScene.fog.enabled, 1);
    EXPECT_EQ(GameVars.FirstPersonView, 1);
}

// Online, each team of the demo level starts at one of three points along
// the first room's far wall, a player's width apart, so that players who
// join do not stand inside each other on the single start.
TEST(DemoConfig, TheDemoLevelGivesEveryOnlineTeamThreeStartsAPlayerWidthApart)
{
    Fixture f;
    StartOver();
    Game_Imports.shell.KeyCodeFromName = DemoKeyCode;
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1) << FirstError();
    // Half of this width has to fit on each side of a start. In a room 256 wide that leaves x
    // between 40 and 216, a span of 176, and three starts 80 apart need 160 of it.
    constexpr float kOnlineWidth = 80;
    // Teams count from 1, so the loop ends on kTeamRows itself and row 0 is left out.
    for (int team = 1; team <= kTeamRows; ++team) {
        const TeamRow& row = PlayerSpawn.teams[team];
        EXPECT_NE(row.value, 0) << "team " << team;
        for (int a = 0; a < 3; ++a) {
            EXPECT_GT(row.points[a].x - kOnlineWidth / 2, 0.0f) << "team " << team << " point " << a;
            EXPECT_LT(row.points[a].x + kOnlineWidth / 2, 256.0f) << "team " << team << " point " << a;
            // Starting b after a compares each pair once: 0 with 1, 0 with 2 and 1 with 2. Only x
            // is compared, so two starts that differ just in depth would count as too close.
            for (int b = a + 1; b < 3; ++b)
                EXPECT_GE(std::abs(row.points[a].x - row.points[b].x), kOnlineWidth) << "team " << team;
        }
    }
}

// Where the head-up display puts an element of the level's layout on a
// width x height screen (both given coordinates set; negative ones count
// from the right or bottom edge).
int PlaceOf(float given, int size) { return given < 0 ? size + static_cast<int>(given) : static_cast<int>(given); }

// Reads the height from the picture's header, a 4 byte number at offset 22, so at least 26 bytes
// must be there. A shorter or missing picture gives 0, which the caller has to check for.
int BmpHeight(const std::string& name)
{
    const datakit::Bytes bmp = datakit::Hud_Picture("HUD\\online\\" + name + ".bmp");
    if (bmp.size() < 26)
        return 0;
    int32_t height = 0;
    // Copied byte by byte, because offset 22 is not aligned for a 32 bit read.
    std::memcpy(&height, bmp.data() + 22, sizeof height);
    // A bitmap stored from the top row down has a negative height, so the sign is dropped.
    return height < 0 ? -height : height;
}

// Online, the demo level shows its scoreboard and its chat, each where it
// is clear of the other and of the server's message pages.
TEST(DemoConfig, TheDemoLevelShowsTheScoreboardAndTheChatOnlineClearOfEachOther)
{
    Fixture f;
    StartOver();
    Game_Imports.shell.KeyCodeFromName = DemoKeyCode;
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1) << FirstError();
    const HudLayoutRow& board = HudLayout.rows[HudElem_Scoreboard];
    const HudLayoutRow& chat = HudLayout.rows[HudElem_Chat];
    EXPECT_NE(board.shown, 0.0f);
    EXPECT_NE(chat.shown, 0.0f);
    // The product is 0 as soon as one of the two coordinates is, so one check covers both.
    ASSERT_NE(board.givenX * board.givenY, 0.0f) << "a zero coordinate would fall back to the default place";
    ASSERT_NE(chat.givenX * chat.givenY, 0.0f);

    constexpr int kChatRows = 8, kChatLineHeight = 16;
    const int boardLine = BmpHeight("linea_marcador_frags");
    // With a height of 0 the scoreboard would take up no room, and the overlap check below would
    // pass without testing anything.
    ASSERT_GT(boardLine, 0);
    struct Screen {
        int width, height, players;
    };
    // The negative coordinates move with the screen's edges, so a gap that is wide enough on one
    // size can close on another. The smallest screen is checked with four players and the larger
    // ones with eight.
    for (const Screen s : {Screen{640, 480, 4}, Screen{800, 600, 8}, Screen{1024, 768, 8}}) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        const int boardTop = PlaceOf(board.givenY, s.height);
        const int chatTop = PlaceOf(chat.givenY, s.height);
        EXPECT_GE(boardTop, 0);
        EXPECT_GE(PlaceOf(board.givenX, s.width), 0);
        EXPECT_GE(PlaceOf(chat.givenX, s.width), 0);
        // From top to bottom the order is scoreboard, chat, message pages. Each block has to end
        // before the next begins, so they stay apart whatever their x. The chat takes 8 * 16 = 128
        // pixels.
        EXPECT_LE(boardTop + s.players * boardLine, chatTop);
        EXPECT_LE(chatTop + kChatRows * kChatLineHeight, s.height - kMessageBottomOffset);
    }
}

// Up from the bottom edge the demo's health and armour bars come above the
// server's message pages and below the chat, overlapping neither.
TEST(DemoConfig, TheDemoBarsSitBetweenTheMessagePagesAndTheChat)
{
    Fixture f;
    StartOver();
    Game_Imports.shell.KeyCodeFromName = DemoKeyCode;
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1) << FirstError();
    const std::string frame = DemoFile("bmp\\HUD\\barras\\barra_12_a.bmp");
    // Makes sure that the 4 bytes of the height at offset 22 are really there before they are
    // copied out.
    ASSERT_GE(frame.size(), 26u);
    int32_t barHeight = 0;
    std::memcpy(&barHeight, frame.data() + 22, sizeof barHeight);
    barHeight = barHeight < 0 ? -barHeight : barHeight;
    // The bars' rows hold the places computed for the level's screen.
    const int height = ScreenHeight(f);
    const int pagesTop = height - kMessageBottomOffset;
    // The chat's row still holds the level's own number, which may count from the bottom, so it
    // goes through PlaceOf. 8 * 16 is the chat's eight lines of 16 pixels, as in the test before.
    const int chatBottom = PlaceOf(HudLayout.rows[HudElem_Chat].givenY, height) + 8 * 16;
    for (const int element : {HudElem_HealthBar, HudElem_ArmourBar}) {
        SCOPED_TRACE(element);
        const HudLayoutRow& bar = HudLayout.rows[element];
        EXPECT_EQ(bar.shown, 1.0f);
        // Read directly and not through PlaceOf, because the load has already turned this row into
        // a screen position.
        const int top = static_cast<int>(bar.givenY);
        // y grows downwards, so the bar's lower edge must not pass the top of the message pages,
        // and its own top must not lie above the chat's last line.
        EXPECT_LE(top + barHeight, pagesTop);
        EXPECT_GE(top, chatBottom);
    }
}

} // namespace
