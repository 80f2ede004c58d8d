// The written level source read back: the world entity's brushes, the point
// entities with their keys, the numbers of the frame, and what a failed
// generation leaves on the disk.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Base/ErrorTrailSupport.h"
#include "Dungeon/DungeonTestSupport.h"
#include "Dungeon/Mazmorra.h"
#include "datakit/DungeonMaps.h"

using dungeontest::CheckBoxBrush;
using dungeontest::Entity;
using dungeontest::GeneratorTest;
using dungeontest::ParseMap;

namespace {
// The list outlives a single test and the fixture does not reset it, so a test that compares it
// must clear it before the run.
std::vector<std::string> gFatal;
// Stands in for the shell's error exit. It returns to the caller, so a failed Mazmorra_Run can go
// on to give back 0 and the test can look at what was left.
void RecordFatal(const char* text) { gFatal.push_back(text); }

// Each row has seven cells between "|| " and " ||". The digits and the A stand in literals of
// their own because a hex escape takes in every hex digit that follows: "\xB0888" would be read as
// one character. The 8s form a room of 3 x 3 cells, and the A is its door to the corridor of 1s.
const std::string kSmallDungeon = std::string("==============\n") +   // 14 with its line end
                                  "|| \xB0\xB0\xB0\xB0\xB0\xB0\xB0 ||\n"
                                  "|| \xB0" "888" "A1\xB0 ||\n"
                                  "|| \xB0" "888" "\xB0" "1\xB0 ||\n"
                                  "|| \xB0" "888" "\xB0" "1\xB0 ||\n"
                                  "|| \xB0\xB0\xB0\xB0\xB0\xB0\xB0 ||\n"
                                  "==============\n";
} // namespace

// The checks lean on the order in which the world's brushes are written: 0 is the ceiling slab, 1
// the floor slab, 2 to 5 the border walls, and the rest start at 6. In each of them face 0 is the
// top and face 1 the underside. A change of that order in the writer needs the same change here.
TEST_F(GeneratorTest, MazeLevelSourceReadsBackAsClosedBoxesAndItsEntities)
{
    Ini("ancho_laberinto=31\r\nlargo_laberinto=31\r\n");
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Maze), 1);
    const std::string text = MapText();
    ASSERT_FALSE(text.empty());
    const std::vector<Entity> entities = ParseMap(text);
    ASSERT_GE(entities.size(), 2u);
    const Entity& world = entities[0];
    ASSERT_EQ(world.keys.size(), 1u);
    EXPECT_EQ(world.Value("classname"), "worldspawn");
    for (size_t i = 0; i < world.brushes.size(); ++i)
        EXPECT_EQ(CheckBoxBrush(world.brushes[i]), "") << "brush " << i;

    // 31 x 31: EX = 6092, EY = 5700; the scene is 608 high by default.
    const auto& top = world.brushes[0].faces[0];
    // The level is centred on the origin, so its edges lie at half the extents: 6092 / 2 = 3046
    // and 5700 / 2 = 2850. Points 0 and 2 of the top face are opposite corners, which is enough to
    // fix the whole slab.
    EXPECT_EQ(top.p[0][0], -3046);
    EXPECT_EQ(top.p[0][1], 2850);
    EXPECT_EQ(top.p[0][2], 608);
    EXPECT_EQ(top.p[2][0], 3046);
    EXPECT_EQ(top.p[2][1], -2850);
    // rfind with position 0 can only match at the start, so this is a prefix test; the rest of the
    // name is left open.
    EXPECT_EQ(top.texture.rfind("techomaz", 0), 0u);
    // The ceiling's underside is at 608 - 8 = 600, the height at which the wall blocks end.
    EXPECT_EQ(world.brushes[0].faces[1].p[0][2], 600);
    EXPECT_EQ(world.brushes[1].faces[0].p[0][2], 0);
    EXPECT_EQ(world.brushes[1].faces[1].p[0][2], -8);
    for (int wall = 2; wall <= 5; ++wall)
        EXPECT_EQ(world.brushes[wall].faces[0].texture, "muronorte01");
    // One wall block per wall cell, 0..600 high.
    int wallCells = 0;
    // The count stops at 30 of 31, so wall cells in column or row 31 are not among those that must
    // have a block.
    for (int y = 1; y <= 30; ++y)
        for (int x = 1; x <= 30; ++x)
            wallCells += state->cells[x][y] == MazCell_Wall;
    int blocks = 0;
    // A block is known by its heights alone, from the floor's top at 0 to the ceiling's underside
    // at 600. Starting at 6 keeps the slabs and border walls out of the sum.
    for (size_t i = 6; i < world.brushes.size(); ++i)
        blocks += world.brushes[i].faces[0].p[0][2] == 600 && world.brushes[i].faces[1].p[0][2] == 0;
    EXPECT_EQ(blocks, wallCells);

    // A multiset keeps repeats, so a second start or a second fog entity would show as a count of
    // 2.
    std::multiset<std::string> classes;
    int skeletons = 0;
    for (size_t i = 1; i < entities.size(); ++i) {
        classes.insert(entities[i].Value("classname"));
        EXPECT_TRUE(entities[i].brushes.empty());
        const std::string actor = entities[i].Value("ActorFile");
        // Value gives an empty text for an entity without the key, so starts, lights and fog add 0
        // here.
        skeletons += actor.rfind("esquesuelo", 0) == 0 || actor == "calavera1.ACT";
    }
    EXPECT_EQ(classes.count("DeathMatchStart"), 1u);
    EXPECT_EQ(classes.count("Fx_Niebla"), 1u);
    // The start must come directly after the world entity; the test of the large level also looks
    // for it at index 1.
    EXPECT_EQ(entities[1].Value("classname"), "DeathMatchStart");
    // Fans hang in rooms only: a maze has none.
    EXPECT_EQ(skeletons, state->options.skeletons);
    EXPECT_GT(skeletons, 0);
    // Skeletons and props share one class. The sum therefore catches a prop that was placed but
    // not written, as well as an actor written twice.
    EXPECT_EQ(static_cast<int>(classes.count("SpecificActor")), skeletons + static_cast<int>(state->props.size()));
    const std::string opening = "{\r\n\"classname\" \"worldspawn\"\r\n";
    EXPECT_EQ(text.substr(0, opening.size()), opening);
}

// ParseMap reads faces through sscanf, which accepts any run of blanks between fields. The exact
// spelling therefore has to be looked up in the raw text.
TEST_F(GeneratorTest, FaceLinesAndKeyLinesHaveTheCompilersSpelling)
{
    DungeonMap(kSmallDungeon);
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    const std::string text = MapText();
    // A point is written with a blank after its closing parenthesis, and a
    // face ends in rotation 0 and two scales of 1.
    EXPECT_NE(text.find("( -"), std::string::npos);
    // The first two zeros are the texture offsets; only the third is the rotation.
    EXPECT_NE(text.find(" 0 0 0 1.000000 1.000000\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"classname\" \"DeathMatchStart\"\r\n\"Origin\" \""), std::string::npos);
    // The three fog keys must follow each other in this order, since the search is for one
    // unbroken piece of text.
    EXPECT_NE(text.find("\"classname\" \"Fx_Niebla\"\r\n\"Color\" \"0 0 0\"\r\n\"DistFinalNiebla\" \"2000.0\"\r\n"
                        "\"DistIncioNiebla\" \"900.0\"\r\n"),
              std::string::npos);
    const std::vector<Entity> entities = ParseMap(text);
    ASSERT_FALSE(entities.empty());
    for (const auto& b : entities[0].brushes)
        ASSERT_EQ(CheckBoxBrush(b), "");
}

// Sorts the world's brushes by their lower and upper heights and counts each sort. With the room
// 700 high, the ceiling slab lies at 692 to 700, the band over the door at 280 to 344, and the
// lintel fills 344 to 700 above it.
TEST_F(GeneratorTest, DungeonRoomGetsItsFloorOnceAndADoorItsLintelAndBand)
{
    Ini("altura_habitaciones=700\r\n");
    DungeonMap(kSmallDungeon);
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    // Rooms are numbered from 1, because 0 in the rooms grid means that a cell belongs to no room.
    const DungeonRoom& r = state->room[1];
    const std::vector<Entity> entities = ParseMap(MapText());
    ASSERT_FALSE(entities.empty());
    int floors = 0, ceilings = 0, lintels = 0, bands = 0;
    for (const auto& b : entities[0].brushes) {
        const double zt = b.faces[0].p[0][2], zb = b.faces[1].p[0][2];
        // The room covers nine cells, so a slab written for each cell would give 9 instead of 1.
        floors += b.faces[0].texture == r.floor && zb == 0 && zt == 8;
        // The ceiling is seen from below, so its texture is looked for on face 1, while the
        // floor's is on face 0.
        ceilings += b.faces[1].texture == r.ceiling && zb == 692 && zt == 700;
        lintels += zb == 344 && zt == 700;
        if (zb == 280 && zt == 344) {
            ++bands;
            EXPECT_EQ(b.faces[2].texture.rfind("montante", 0), 0u);
            // "montante" has 8 letters, so a length of 10 leaves exactly two characters for the
            // variant.
            EXPECT_EQ(b.faces[2].texture.size(), 10u);
            EXPECT_EQ(b.faces[0].texture, "pasillo00");
        }
    }
    EXPECT_EQ(floors, 1);
    EXPECT_EQ(ceilings, 1);
    EXPECT_EQ(lintels, 1);
    EXPECT_EQ(bands, 1);
    EXPECT_EQ(r.height, 700);
    // The room's walls face it with its wall texture.
    EXPECT_NE(MapText().find(std::string(" ") + r.wall + " 0 0 0 1"), std::string::npos);
}

// The three runs depend on their order, because the module keeps its switches from one run to the
// next: "no" sets 0, an empty value leaves that 0, and a file without the key brings back 1.
TEST_F(GeneratorTest, NoCeilingSlabsWhenCeilingsAreOff)
{
    Ini("poner_techos=no\r\n");
    DungeonMap(kSmallDungeon);
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    EXPECT_EQ(Mazmorra_Module.ceilings, 0);
    // The blanks on both sides make the search match a whole texture field, not a longer name that
    // contains this one.
    EXPECT_EQ(MapText().find(std::string(" ") + state->room[1].ceiling + " "), std::string::npos);
    // An empty value keeps the switch as it was.
    Ini("poner_techos=\r\n");
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    EXPECT_EQ(Mazmorra_Module.ceilings, 0);
    Ini("");
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    EXPECT_EQ(Mazmorra_Module.ceilings, 1);
}

// Every case must fail in the same way: Run gives 0, the error link is called once with the
// expected text, and the level source already on the disk stays as it was.
TEST_F(GeneratorTest, BadTextMapsAreFatalAndLeaveThePreviousLevelSource)
{
    Mazmorra_Module.links.Error = RecordFatal;
    const std::string missing = "[ERROR] No se ha podido encontrar el fichero 'vaultsmith\\dungeon.txt'\n";
    const std::string bad = "[ERROR] Leyendo fichero 'vaultsmith\\dungeon.txt'\n";
    // With 255 signs the line end is the 256th character, one past what the line reader accepts.
    const std::string wide = std::string(255, '=') + "\n";
    std::string tall = "=====================\n";
    for (int i = 0; i < 260; ++i)
        tall += "|| \xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0 ||\n";
    tall += "=====================\n";
    // Rows three characters longer than the border line reach its last
    // column: a map of walls only.
    std::string walled = "============\n";
    for (int i = 0; i < 6; ++i)
        walled += "|| " + std::string(8, '\xB0') + " ||\n";
    walled += "============\n";
    std::string longRow = kSmallDungeon;
    // The border line ends at byte 14, so a search from byte 20 finds the end of the first row.
    // That row grows from 13 to 263 characters, over the limit of 255.
    longRow.insert(longRow.find("\n", 20), std::string(250, '1'));
    const struct {
        const char* name;
        bool present;
        std::string text;
        std::string fatal;
        std::string why;   // the entry ahead of a bad map's fatal text
    } cases[] = {
        {"missing", false, "", missing, ""},
        {"empty", true, "", bad, "dungeon.txt: the file is empty"},
        {"empty first line", true, "\n|| 888 ||\n\n", bad, "line 1, the border line, is empty"},
        {"no closing border line", true, kSmallDungeon.substr(0, kSmallDungeon.size() - 15), bad,
         "the text ends after line 6 without a line equal to line 1"},
        {"cut inside a row", true, kSmallDungeon.substr(0, 40), bad, "the text ends after line 3"},
        {"last row without its line end", true, kSmallDungeon.substr(0, kSmallDungeon.size() - 16), bad,
         "the text ends after line 6"},
        {"too narrow", true, "===\n|| ||\n===\n", bad, "line 1, the border line, gives a level 2 columns wide; it must be 5 to 253"},
        {"too few rows", true, "=============\n|| 8888888 ||\n=============\n", bad,
         "line 3 closes the map after 1 rows; it needs at least 3"},
        {"more rows than the grid", true, tall, bad, "line 253 is past the 251 rows a level holds"},
        {"border without rows", true, wide + wide, bad, "line 1 has no line end within 255 characters"},
        {"a row too long for the line reader", true, longRow, bad, "line 2 has no line end within 255 characters"},
        {"no floor for the start", true, walled,
         "[ERROR] No se ha podido encontrar una posici\xF3n libre para la zorvane 'DeathMatchStart'\n", ""},
    };
    for (const auto& c : cases) {
        // A known text is put there anew for each case, so that the last check can tell an
        // untouched file from one emptied or rewritten.
        dungeontest::WriteText("levels/mazmorra.map", "old level");
        // Clears the text map of the case before; otherwise the case without a file would read it.
        std::filesystem::remove_all("vaultsmith");
        if (c.present)
            DungeonMap(c.text);
        gFatal.clear();
        zvtest::ErrorTrail trail;
        EXPECT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 0) << c.name;
        // Comparing the whole list also fails when the error is reported twice or not at all.
        EXPECT_EQ(gFatal, std::vector<std::string> {c.fatal}) << c.name;
        ASSERT_FALSE(trail.Since().empty()) << c.name;
        // The trail holds the fatal text at index 0 and the detailed cause at index 1. Cases with
        // an empty why are only held to the first.
        EXPECT_NE(trail.Since()[0].find(c.fatal), std::string::npos) << c.name;
        if (!c.why.empty()) {
            ASSERT_GE(trail.Since().size(), 2u) << c.name;
            EXPECT_NE(trail.Since()[1].find(c.why), std::string::npos) << c.name << ": " << trail.Since()[1];
        }
        EXPECT_EQ(MapText(), "old level") << c.name;
    }
}

TEST_F(GeneratorTest, GenerateShowsNothingAndWritesNothingForAnUnknownKind)
{
    // The counter is compared with its value beforehand, so runs made earlier in the process do
    // not matter.
    const int before = Mazmorra_RunCount();
    Mazmorra_Generate(3);
    EXPECT_EQ(Mazmorra_RunCount(), before + 1);
    EXPECT_FALSE(std::filesystem::exists("levels/mazmorra.map"));
    // Shows that the refused kind leaves the generator usable, and that the path checked above is
    // the one a good run writes.
    Mazmorra_Generate(Mazmorra_Maze);
    EXPECT_TRUE(std::filesystem::exists("levels/mazmorra.map"));
}

TEST_F(GeneratorTest, ASecondGenerationStartsFromEmptyGridsAndLists)
{
    DungeonMap(datakit::Dungeon_DemoTextMap());
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    ASSERT_GT(state->roomCount, 0);
    ASSERT_FALSE(state->props.empty());
    // The second level is much smaller than the first, so whatever the dungeon left outside 11 x
    // 11 would still be in the grid.
    Ini("ancho_laberinto=11\r\nlargo_laberinto=11\r\n");
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Maze), 1);
    EXPECT_EQ(state->roomCount, 0);
    EXPECT_TRUE(state->props.empty());
    // Walks the whole grid, not just the level: rooms must be 0 everywhere, cells only beyond 11,
    // where the maze has nothing of its own.
    for (int x = 0; x < kMazGrid; ++x)
        for (int y = 0; y < kMazGrid; ++y) {
            ASSERT_EQ(state->rooms[x][y], 0);
            if (x > 11 || y > 11) {
                ASSERT_EQ(state->cells[x][y], 0);
            }
        }
    // The 3 are the world, the start and the fog. Each light and each skeleton adds one entity,
    // and the props add none, being empty here.
    EXPECT_EQ(ParseMap(MapText()).size(), state->lights.size() + 3 + static_cast<size_t>(state->options.skeletons));
}

TEST_F(GeneratorTest, FreeCellSearchKinds)
{
    // On a 5 x 5 level every try draws the cell (3, 3); only the side varies.
    enum Setup { Plain, Taken, Corridor, Wall, RoomCell, RoomByDoor, RoomPair, RoomAlone };
    // Each row prepares the one cell that can be drawn and says whether that kind may stand there.
    // Read in pairs, the rows give the rules: kind 2 wants a room cell with no door beside it,
    // kind 3 also wants a neighbour of the same room, and kind 15 takes the maze's floor but in a
    // dungeon only a corridor.
    const struct {
        const char* name;
        int type;
        Setup setup;
        int kind;
        bool found;
        int side;   // 0: any
    } cases[] = {
        {"floor", Mazmorra_Maze, Plain, 1, true, 0},
        {"floor taken", Mazmorra_Maze, Taken, 1, false, 0},
        {"corridor", Mazmorra_Dungeon, Corridor, 1, true, 0},
        {"wall", Mazmorra_Maze, Wall, 1, false, 0},
        {"room", Mazmorra_Dungeon, RoomCell, 2, true, 0},
        {"room beside a door", Mazmorra_Dungeon, RoomByDoor, 2, false, 0},
        {"outside rooms", Mazmorra_Dungeon, Plain, 2, false, 0},
        {"two room cells", Mazmorra_Dungeon, RoomPair, 3, true, 0},
        {"one room cell", Mazmorra_Dungeon, RoomAlone, 3, false, 0},
        {"maze corridor lamp", Mazmorra_Maze, Plain, 15, true, 0},
        {"dungeon lamp off corridors", Mazmorra_Dungeon, Plain, 15, false, 0},
        {"dungeon corridor lamp", Mazmorra_Dungeon, Corridor, 15, true, 0},
        {"hanging outside rooms", Mazmorra_Dungeon, Plain, 17, false, 0},
        {"corridor picture faces north only", Mazmorra_Dungeon, Corridor, 10, true, 1},
        {"wall clock in a room", Mazmorra_Dungeon, RoomCell, 14, true, 0},
    };
    for (const auto& c : cases) {
        *state = MazmorraState {};
        MazmorraState& s = *state;
        s.type = c.type;
        s.W = s.L = 5;
        s.random = 99;
        // Covers 0 to 6, one cell beyond the level on each side, so that the cell under test has
        // walls all round until a setup opens a neighbour.
        for (int x = 0; x <= 6; ++x)
            for (int y = 0; y <= 6; ++y)
                s.cells[x][y] = MazCell_Wall;
        s.cells[3][3] = c.setup == Wall ? MazCell_Wall : c.setup == Corridor ? MazCell_Corridor : MazCell_Open;
        if (c.setup == Taken)
            s.occupied[3][3].r0 = 1;
        // Relies on the order of the enum: RoomCell and all after it are setups inside a room. A
        // new setup must be put on the right side of it.
        if (c.setup >= RoomCell) {
            s.rooms[3][3] = 1;
            s.roomCount = 1;
        }
        if (c.setup == RoomByDoor)
            s.cells[3][4] = MazCell_Door;
        // Both setups open the neighbour, but only RoomPair gives it the room's number. The pair
        // of cases shows that an open neighbour alone is not enough for kind 3.
        if (c.setup == RoomPair || c.setup == RoomAlone)
            s.cells[4][3] = MazCell_Open;
        if (c.setup == RoomPair)
            s.rooms[4][3] = 1;
        Mazmorra_FindFreeCell(&s, c.kind);
        // Side 0 is the sign of a search without result; the coordinates are then 0 as well, which
        // the last branch checks.
        EXPECT_EQ(s.found.side != 0, c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(s.found.x, 3) << c.name;
            EXPECT_EQ(s.found.y, 3) << c.name;
            if (c.side) {
                EXPECT_EQ(s.found.side, c.side) << c.name;
            }
        } else {
            EXPECT_EQ(s.found.x + s.found.y, 0) << c.name;
        }
    }
}

namespace {
// The language link is a plain function without arguments, so the value it gives has to come from
// a global. 1 selects the Spanish messages and 2 the English ones.
int gLanguage = 1;
int TestLanguage() { return gLanguage; }
} // namespace

// The dungeon has no text map in the scratch folder, so Generate must end in the error link. The
// maze needs none and succeeds afterwards through the same links.
TEST_F(GeneratorTest, GenerateRunsThroughTheShellsLinks)
{
    Mazmorra_Module.links.Error = RecordFatal;
    Mazmorra_Module.links.Language = TestLanguage;
    gFatal.clear();
    gLanguage = 2;
    Mazmorra_Generate(Mazmorra_Dungeon);
    // The fatal text stays Spanish although the language link answers 2; only the result message
    // follows the language.
    EXPECT_EQ(gFatal, std::vector<std::string> {"[ERROR] No se ha podido encontrar el fichero 'vaultsmith\\dungeon.txt'\n"});
    EXPECT_FALSE(std::filesystem::exists("levels/mazmorra.map"));
    gFatal.clear();
    Mazmorra_Generate(Mazmorra_Maze);
    EXPECT_TRUE(gFatal.empty());
    EXPECT_TRUE(std::filesystem::exists("levels/mazmorra.map"));
}

TEST_F(GeneratorTest, BrushPointsAreRoundedAsTheFormatRoundsThem)
{
    // Open comes first, then the texture, then the box; WriteBox puts the brush together from what
    // the two calls before it set, and the text collects in mapText.
    MapFile_Open(state.get());
    MapFile_SetAllFaces(state.get(), "caja00");
    // Halves go to the even neighbour, as "%.0f" rounds; no "-0".
    const float x0 = -24.5f, y0 = 39.5f, top = 0.4f;
    // The right edge is -24.5 + 1 = -23.5 and the far edge 39.5 + 100.25 = 139.75. Written out,
    // -24.5 and -23.5 both become -24, 39.5 becomes 40, 139.75 becomes 140 and the top of 0.4
    // becomes 0.
    MapFile_SetBoxFaces(state.get(), x0, y0, top, 1.0f, 2.5f, 100.25f);
    MapFile_WriteBox(state.get(), -70, 3, 255);
    char want[160];
    // The expected line is made by the C library itself, so its rounding is the measure and not
    // numbers worked out by hand.
    std::snprintf(want, sizeof want, "( %.0f %.0f %.0f ) ( %.0f %.0f %.0f ) ( %.0f %.0f %.0f ) caja00 -70 255 0 1.000000 1.000000\r\n",
                  -24.0, 139.75, 0.0, -23.5, 139.75, 0.0, -23.5, 39.5, 0.0);
    const std::string text = state->mapText;
    // Starting at byte 3 steps over the world's own brace and its CR LF; the next brace opens the
    // brush, and the first "( " after it is the top face.
    const size_t face = text.find("( ", text.find("{\r\n", 3));
    ASSERT_NE(face, std::string::npos);
    EXPECT_EQ(text.substr(face, text.find("\r\n", face) + 2 - face), want);
    // The blank after the 0 and the minus before it keep an offset such as -70 from matching.
    EXPECT_EQ(text.find("-0 "), std::string::npos);
}

TEST_F(GeneratorTest, ResultMessageFollowsTheKindAndTheInterfaceLanguage)
{
    Mazmorra_Module.links.Language = TestLanguage;
    DungeonMap(datakit::Dungeon_DemoTextMap());
    const struct {
        int language, kind;
        const char* shown;   // the headless message box: "caption: text", UTF-8
    } cases[] = {
        {2, Mazmorra_Maze, "Maze generator: Maze generated correctly in 'levels\\mazmorra.map'\n"},
        {2, Mazmorra_Dungeon, "Dungeon generator: Dungeon generated correctly in 'levels\\mazmorra.map'\n"},
        {1, Mazmorra_Maze, "Generador de laberintos: Laberinto generado correctamente en 'levels\\mazmorra.map'\n"},
        {1, Mazmorra_Dungeon, "Generador de mazmorras: Vezuzedu generada correctamente en 'levels\\mazmorra.map'\n"},
    };
    for (const auto& c : cases) {
        gLanguage = c.language;
        // The headless message box writes to the error stream, so the capture must begin before
        // Generate. It is taken anew for each case, which keeps the texts apart.
        testing::internal::CaptureStderr();
        Mazmorra_Generate(c.kind);
        // The message brings its own line end and the box adds another, hence the extra one.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.shown) + "\n");
    }
}

TEST_F(GeneratorTest, PlayerStartFindsTheOnlyFloorCellOfALargeLevel)
{
    // 40,000 cells and one of them floor: random tries alone all but
    // always miss it.
    std::vector<std::string> rows(200, std::string(200, '#'));
    // The first index is the row and the second the column, so this is x = 77, y = 120 before the
    // shift of 2 into the grid.
    rows[120][77] = '1';
    DungeonMap(datakit::Dungeon_TextMap(rows));
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    const std::vector<Entity> entities = ParseMap(MapText());
    ASSERT_GE(entities.size(), 2u);
    ASSERT_EQ(entities[1].Value("classname"), "DeathMatchStart");
    // Column 77 of the rows is cell x 79, row 120 is cell y 122.
    const int x = static_cast<int>(Mazmorra_CellX0(state.get(), 79) + 98);
    // The 98 is added to the cell's lower edge before the cast, so the fraction is dropped from
    // the sum, as the written whole numbers require.
    const int y = static_cast<int>(Mazmorra_CellY0(state.get(), 122) + 98);
    EXPECT_EQ(entities[1].Value("Origin"), std::to_string(x) + " " + std::to_string(y) + " 25");
}

// Blocks the output in two ways that give the same fatal text; only the cause in the trail's
// second entry tells them apart.
TEST_F(GeneratorTest, ALevelSourceThatCannotBeWrittenIsFatalAndKeepsWhatWasThere)
{
    Mazmorra_Module.links.Error = RecordFatal;
    const std::string fatal = "[ERROR] Creando el fichero 'levels\\mazmorra.map'\n";
    const struct {
        const char* name;
        bool folderIsAFile;
        const char* why;
    } cases[] = {
        {"levels is a file", true, "levels: the folder is missing and cannot be made"},
        {"the level source is a folder", false, "levels\\mazmorra.map: cannot be written there"},
    };
    for (const auto& c : cases) {
        // The first case leaves a plain file named levels, which would keep the second from making
        // its folder.
        std::filesystem::remove_all("levels");
        // The folder in the second case has a folder inside it, so it cannot be removed as an
        // empty one, and its content shows afterwards that nothing was replaced.
        if (c.folderIsAFile)
            dungeontest::WriteText("levels", "not a folder");
        else
            std::filesystem::create_directories("levels/mazmorra.map/kept");
        gFatal.clear();
        zvtest::ErrorTrail trail;
        EXPECT_EQ(Mazmorra_Run(state.get(), Mazmorra_Maze), 0) << c.name;
        EXPECT_EQ(gFatal, std::vector<std::string> {fatal}) << c.name;
        ASSERT_GE(trail.Since().size(), 2u) << c.name;
        EXPECT_NE(trail.Since()[1].find(c.why), std::string::npos) << c.name << ": " << trail.Since()[1];
        if (c.folderIsAFile)
            EXPECT_EQ(dungeontest::ReadText("levels"), "not a folder");
        else
            EXPECT_TRUE(std::filesystem::is_directory("levels/mazmorra.map/kept"));
        // Nothing half-written is left beside it.
        if (!c.folderIsAFile) {
            // Only mazmorra.map itself may be in the folder; a temporary file left behind would
            // make it 2.
            int entries = 0;
            for (const auto& e : std::filesystem::directory_iterator("levels")) {
                (void)e;
                ++entries;
            }
            EXPECT_EQ(entries, 1);
        }
    }
}

TEST_F(GeneratorTest, TheShellsLinksAreRefusedWithoutTheErrorExitAndNameIt)
{
    // Goes through Mazmorra_SetLinks, where the other tests write to the module directly. The
    // fixture resets the module afterwards, so these links do not reach the next test.
    const MazmorraLinks complete {RecordFatal, nullptr};
    ASSERT_EQ(Mazmorra_SetLinks(&complete), 1) << "the language is optional";
    // A lambda without captures converts to the plain function pointer that the link needs.
    const MazmorraLinks noError {nullptr, [] { return 2; }};
    zvtest::ErrorTrail trail;
    EXPECT_EQ(Mazmorra_SetLinks(&noError), 0);
    EXPECT_TRUE(trail.Has("falta la entrada Error"));
    EXPECT_EQ(Mazmorra_SetLinks(nullptr), 0);
    EXPECT_TRUE(trail.Has("no hay enlaces"));
    EXPECT_EQ(Mazmorra_Module.links.Error, RecordFatal) << "a refused hand-over leaves the links in use";
    // The refused set did carry a language function. That the link is still null shows that no
    // part of it was taken over.
    EXPECT_EQ(Mazmorra_Module.links.Language, nullptr);
}
