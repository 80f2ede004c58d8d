// The grids: the maze's size rules, frame and connectivity, the dungeon text
// map with its two layouts, rooms and doors, the counts, the options and
// the failures of a bad map.
#include <gtest/gtest.h>

#include <cstring>
#include <queue>
#include <string>
#include <vector>

#include "Base/ErrorTrailSupport.h"
#include "Dungeon/DungeonTestSupport.h"
#include "Dungeon/Mazmorra.h"
#include "datakit/DungeonMaps.h"

using dungeontest::GeneratorTest;

namespace {
// A grid cell; x is the first index of the state's arrays and y the second.
struct Point {
    int x, y;
};

// Open cells reachable from the first open cell inside the frame.
int ReachableOpen(const MazmorraState& s, int* openTotal)
{
    *openTotal = 0;
    // A negative x means that no open cell has been found yet.
    Point start {-1, -1};
    // The frame stands on 2 and on L - 1 or W - 1, so the inside runs from 3 to L - 2 and W - 2.
    for (int y = 3; y <= s.L - 2; ++y)
        for (int x = 3; x <= s.W - 2; ++x)
            if (s.cells[x][y] == 0) {
                ++*openTotal;
                if (start.x < 0)
                    start = {x, y};
            }
    // With nothing open both results are 0 and would compare equal, so a caller needs a lower
    // bound on the total as well.
    if (start.x < 0)
        return 0;
    std::vector<std::vector<bool>> seen(kMazGrid, std::vector<bool>(kMazGrid));
    std::queue<Point> todo;
    todo.push(start);
    // Cells are marked when they are queued, not when they are taken out. Otherwise two neighbours
    // could queue the same cell and it would be counted twice.
    seen[start.x][start.y] = true;
    int count = 0;
    while (!todo.empty()) {
        const Point p = todo.front();
        todo.pop();
        ++count;
        // Only the four sides connect; cells that touch at a corner do not count as reachable from
        // each other.
        const Point next[] = {{p.x + 1, p.y}, {p.x - 1, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}};
        for (const Point& q : next)
            if (q.x >= 3 && q.y >= 3 && q.x <= s.W - 2 && q.y <= s.L - 2 && !seen[q.x][q.y] && s.cells[q.x][q.y] == 0) {
                seen[q.x][q.y] = true;
                todo.push(q);
            }
    }
    return count;
}
} // namespace

// Gives both sides the same text and reads back the corrected size.
TEST_F(GeneratorTest, MazeSidesAreCorrectedToOddSizesFromElevenToOneHundredAndOne)
{
    // An even size drops by one (40 gives 39), 5 and -7 rise to 11, and 150 falls to 101. Zero, an
    // empty value and a word give the default 31. The eleven-digit number must end at the upper
    // limit too, not wrap round to something small.
    const struct {
        const char* given;
        int want;
    } cases[] = {{"0", 31}, {"40", 39}, {"150", 101}, {"5", 11}, {"", 31}, {"abc", 31}, {"-7", 11}, {"99999999999", 101}, {"57", 57}};
    for (const auto& c : cases) {
        Ini(std::string("ancho_laberinto=") + c.given + "\r\nlargo_laberinto=" + c.given + "\r\n");
        ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Maze), 1) << c.given;
        EXPECT_EQ(state->W, c.want) << c.given;
        EXPECT_EQ(state->L, c.want) << c.given;
    }
}

// Checks several seeds for a closed frame, empty cells outside it, and a single connected set of
// passages.
TEST_F(GeneratorTest, MazeKeepsItsFrameAndEveryOpenCellIsReachable)
{
    const uint32_t seeds[] = {1, 7, 99, 4242, 31337};
    for (uint32_t seed : seeds) {
        Mazmorra_Module.seed = seed;
        // The sides differ on purpose: with a square maze, swapped x and y would go unnoticed.
        Ini("ancho_laberinto=41\r\nlargo_laberinto=23\r\n");
        ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Maze), 1);
        const MazmorraState& s = *state;
        ASSERT_EQ(s.W, 41);
        ASSERT_EQ(s.L, 23);
        for (int x = 2; x <= s.W - 1; ++x) {
            EXPECT_NE(s.cells[x][2], 0) << seed << " north frame " << x;
            EXPECT_NE(s.cells[x][s.L - 1], 0) << seed << " south frame " << x;
        }
        for (int y = 2; y <= s.L - 1; ++y) {
            EXPECT_NE(s.cells[2][y], 0) << seed;
            EXPECT_NE(s.cells[s.W - 1][y], 0) << seed;
        }
        // Rows 0, 1 and L lie outside the frame and must stay untouched over the full width.
        for (int x = 0; x <= s.W; ++x)
            EXPECT_TRUE(s.cells[x][0] == 0 && s.cells[x][1] == 0 && s.cells[x][s.L] == 0) << seed;
        int open = 0;
        // gtest takes its arguments by reference, so the total is compared after the call has
        // filled it in.
        EXPECT_EQ(ReachableOpen(s, &open), open) << seed;
        // A carved maze opens most of its rooms: (W - 3) / 2 by (L - 3) / 2.
        EXPECT_GT(open, 19 * 10) << seed;
        // In a maze every open cell is counted as a corridor cell as well, which makes the total
        // twice the open count.
        EXPECT_EQ(s.corridorCount, s.openCount) << seed;
        EXPECT_EQ(s.totalCount, 2 * s.openCount) << seed;
        EXPECT_EQ(s.roomCount, 0);
    }
}

// A single wall with no wall on any side gets a second one at x + 1; the cell at x - 1 stays open.
TEST_F(GeneratorTest, ThinWallsBetweenFourOpenCellsGetANeighbour)
{
    state->W = state->L = 11;
    state->cells[5][5] = MazCell_Wall;
    Mazmorra_FixThinCells(state.get());
    EXPECT_EQ(state->cells[6][5], MazCell_Wall);
    EXPECT_EQ(state->cells[4][5], 0);
}

// Follows one small map through the whole run: sizes, room records, doors, cell kinds, counts and
// texture names.
TEST_F(GeneratorTest, DungeonMapGivesRoomsDoorsCorridorsAndEnclosedWalls)
{
    DungeonMap(datakit::Dungeon_TextMap({
        "#########",
        "#888#####",
        "#888A1111",
        "#888#####",
        "####9####",
        "#88888###",
        "#########",
    }));
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    const MazmorraState& s = *state;
    // Both sides are the text's size plus 2. The character in column c of row r lands on cell (c +
    // 2, r + 2), so the 'A' in column 4 of row 2 is cells[6][4].
    EXPECT_EQ(s.W, 9 + 2);
    EXPECT_EQ(s.L, 9);
    ASSERT_EQ(s.roomCount, 2);
    // Room records are numbered from 1, so that 0 in the rooms grid can mean no room.
    const DungeonRoom& a = s.room[1];
    EXPECT_EQ(a.gridX, 3);
    EXPECT_EQ(a.gridY, 3);
    EXPECT_EQ(a.sizeX, 3);
    EXPECT_EQ(a.sizeY, 3);
    EXPECT_EQ(a.doorEast, 1);
    // The '9' stands at x = 6, while this room covers x from 3 to 5. It touches only the corner
    // and is no door of this room.
    EXPECT_EQ(a.doorSouth, 0);
    EXPECT_EQ(a.doorNorth + a.doorWest, 0);
    const DungeonRoom& b = s.room[2];
    EXPECT_EQ(b.gridX, 3);
    EXPECT_EQ(b.gridY, 7);
    EXPECT_EQ(b.sizeX, 5);
    EXPECT_EQ(b.sizeY, 1);
    EXPECT_EQ(b.doorNorth, 1);   // the door above its fourth cell
    EXPECT_EQ(b.doorSouth + b.doorEast + b.doorWest, 0);
    EXPECT_EQ(s.cells[6][4], MazCell_Door);   // 'A'
    EXPECT_EQ(s.cells[6][6], MazCell_Door);   // '9'
    EXPECT_EQ(s.cells[7][4], MazCell_Corridor);
    EXPECT_EQ(s.cells[2][3], MazCell_Wall);
    EXPECT_EQ(s.rooms[4][4], 1);
    // A finished run leaves room cells as plain open ones; that they belong to a room is known
    // from the rooms grid alone.
    EXPECT_EQ(s.cells[4][4], MazCell_Open);
    EXPECT_EQ(s.rooms[7][7], 2);
    EXPECT_EQ(s.rooms[7][4], 0);
    // A wall with four wall neighbours is enclosed; one beside the corridor
    // is not.
    EXPECT_EQ(s.cells[9][6], MazCell_Enclosed);
    // The cell below it, (9, 4), is the corridor.
    EXPECT_EQ(s.cells[9][3], MazCell_Wall);
    // Counted inside the frame: the rooms' cells and the corridor but its
    // last cell, in column W - 1.
    EXPECT_EQ(s.openCount, 9 + 5);
    // The four '1' characters land on x = 7 to 10, and 10 is W - 1, which is not counted.
    EXPECT_EQ(s.corridorCount, 3);
    // Every texture name of the room must have been filled in; an empty one would have length 0.
    for (const char* name : {a.floor, a.ceiling, a.wall, a.trimV1, a.trimV2, a.trimH1, a.trimH2, a.pillar1, a.pillar2})
        EXPECT_GT(std::strlen(name), 5u) << name;
    // The two pillar textures must stand out from the wall and from each other.
    EXPECT_STRNE(a.pillar1, a.wall);
    EXPECT_STRNE(a.pillar2, a.wall);
    EXPECT_STRNE(a.pillar2, a.pillar1);
}

// Pins the demo map's rooms in the order of their numbers, with position, size and the door value
// of each side.
TEST_F(GeneratorTest, DemoDungeonHasItsFiveRoomsWithTheirDoors)
{
    DungeonMap(datakit::Dungeon_DemoTextMap());
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    ASSERT_EQ(state->roomCount, 5);
    const struct {
        int x, y, sizeX, sizeY, north, south, east, west;
    } want[] = {{3, 3, 6, 5, 0, 1, 1, 0}, {14, 3, 8, 4, 0, 0, 1, 1}, {25, 3, 6, 8, 0, 1, 0, 1},
                {3, 11, 9, 8, 1, 0, 1, 0}, {16, 12, 8, 6, 0, 0, 1, 1}};
    for (int n = 1; n <= 5; ++n) {
        const DungeonRoom& r = state->room[n];
        // The table starts at 0 and the room records at 1.
        const auto& w = want[n - 1];
        EXPECT_EQ(r.gridX, w.x) << n;
        EXPECT_EQ(r.gridY, w.y) << n;
        EXPECT_EQ(r.sizeX, w.sizeX) << n;
        EXPECT_EQ(r.sizeY, w.sizeY) << n;
        EXPECT_EQ(r.doorNorth, w.north) << n;
        EXPECT_EQ(r.doorSouth, w.south) << n;
        EXPECT_EQ(r.doorEast, w.east) << n;
        EXPECT_EQ(r.doorWest, w.west) << n;
    }
}

// Cuts the end off the last line in both line-end styles; the map must come out with the same
// rooms and size either way.
TEST_F(GeneratorTest, ClosingBorderLineWithoutItsLineEndStillClosesTheMap)
{
    const std::string demo = datakit::Dungeon_DemoTextMap();
    const std::string bare = demo.substr(0, demo.size() - 1);
    // Builds the same text with two-character line ends, which is why two characters are cut from
    // it below.
    const std::string crlf = [&demo] {
        std::string t;
        for (char c : demo)
            t += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return t;
    }();
    for (const std::string& text : {bare, crlf.substr(0, crlf.size() - 2)}) {
        DungeonMap(text);
        ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
        EXPECT_EQ(state->roomCount, 5);
        EXPECT_EQ(state->L, 20);
        EXPECT_EQ(state->W, 32);
    }
}

// Calls the text reader directly, without the rest of the run, so the cells still carry the marks
// it sets.
TEST_F(GeneratorTest, TwoCharacterLayoutTakesEveryOtherCharacterAcrossRows)
{
    // The fifth character of the border line is a blank: two characters a
    // cell. Each row examines nine characters, so the flag that takes every
    // other one starts the second row off and the third on again.
    const std::string border = "+--- ----------\n";   // width (16 - 2) / 2 = 7
    // In the first row the nine characters "8x8x8x8x8" give five taken ones. Nine flips leave the
    // flag off, so the second row skips its first character and takes four. After eighteen flips
    // it is on again and the third row takes five.
    std::string text = border;
    text += "|| 8x8x8x8x8 ||\n";
    text += "|| y8y8y8y8y8||\n";
    text += "|| 8z8z8z8z8z||\n";
    text += border;
    MazmorraState& s = *state;
    // The reader is called without Mazmorra_Run, so the test sets the type itself.
    s.type = Mazmorra_Dungeon;
    ASSERT_EQ(Mazmorra_ReadDungeonText(&s, text.data(), text.size()), 1);
    EXPECT_EQ(s.W, 9);
    EXPECT_EQ(s.L, 5);
    for (int x = 2; x <= 6; ++x) {
        EXPECT_EQ(s.cells[x][2], MazCell_Room) << x;
        // The second row has only four taken characters, so its fifth cell is plain floor.
        EXPECT_EQ(s.cells[x][3], x <= 5 ? MazCell_Room : MazCell_Open) << x;
        EXPECT_EQ(s.cells[x][4], MazCell_Room) << x;
    }
}

// Runs past the number of rooms that can have a record and checks that the level still comes out
// with well-formed brushes.
TEST_F(GeneratorTest, RoomsFromTheHundredAndTwentyEighthOnShareOneNumberAndLayOutAsFloor)
{
    // 130 one-cell rooms in a row pattern: 13 rows of 10.
    std::vector<std::string> rows;
    for (int r = 0; r < 13; ++r) {
        rows.push_back(std::string(21, '#'));
        std::string line;
        // Each '8' has walls on all sides, so every one is a room of its own, at grid (3 + 2c, 3 +
        // 2r).
        for (int c = 0; c < 10; ++c)
            line += "#8";
        rows.push_back(line + "#");
    }
    // The props and columns fill the small rooms: the player starts in the
    // corridor.
    rows.push_back("#" + std::string(19, '1') + "#");
    rows.push_back(std::string(21, '#'));
    DungeonMap(datakit::Dungeon_TextMap(rows));
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    // The count stops at 127 although the map holds 130 rooms.
    EXPECT_EQ(state->roomCount, 127);
    EXPECT_EQ(state->rooms[3][3], 1);
    // Rooms are numbered along the rows: column 6 of row 12 is 12 * 10 + 6 + 1 = 127, the last
    // with a number to itself. The 128th and the 130th below both get 128.
    EXPECT_EQ(state->rooms[3 + 2 * 6][3 + 2 * 12], 127);
    EXPECT_EQ(state->rooms[3 + 2 * 7][3 + 2 * 12], 128);
    EXPECT_EQ(state->rooms[3 + 2 * 9][3 + 2 * 12], 128);
    const std::vector<dungeontest::Entity> entities = dungeontest::ParseMap(MapText());
    ASSERT_FALSE(entities.empty());
    for (const auto& b : entities[0].brushes)
        ASSERT_EQ(dungeontest::CheckBoxBrush(b), "");
}

// Sets the cell counts by hand and reads the options, without building a level.
TEST_F(GeneratorTest, AutoCountsFollowTheCellCounts)
{
    // Automatic counts use whole hundreds of cells: 350 open cells give 30 boxes, not 35, and 900
    // give 90. An empty value or AUTO means automatic, text after the digits is dropped, a
    // negative count becomes 0 and a huge one is capped. A switch set to no beats a given count.
    // The scene is kept at least 8 above the rooms: 800 gives 808.
    const struct {
        const char* ini;
        int open, corridor;
        // A pointer to member lets one loop check a different option in each row.
        int MazmorraOptions::*field;
        int want;
    } cases[] = {
        {"", 350, 0, &MazmorraOptions::chairs, 1},
        {"", 350, 0, &MazmorraOptions::clocks, 1},
        {"", 350, 350, &MazmorraOptions::skeletons, 14},
        {"", 350, 350, &MazmorraOptions::fans, 7},
        {"", 350, 350, &MazmorraOptions::hangings, 21},
        {"", 350, 0, &MazmorraOptions::boxes, 30},
        {"", 0, 250, &MazmorraOptions::corridorLamps, 20},
        {"ventiladores_techo=5\r\n", 0, 0, &MazmorraOptions::fans, 5},
        {"ventiladores_techo=5\r\nponer_elementos_techo=no\r\n", 0, 0, &MazmorraOptions::fans, 0},
        {"cajas_suelo=-4\r\n", 900, 0, &MazmorraOptions::boxes, 0},
        {"cajas_suelo=AUTO\r\n", 900, 0, &MazmorraOptions::boxes, 90},
        {"cajas_suelo=\r\n", 900, 0, &MazmorraOptions::boxes, 90},
        {"cajas_suelo=12abc\r\n", 900, 0, &MazmorraOptions::boxes, 12},
        {"cajas_suelo=2000000000\r\n", 900, 0, &MazmorraOptions::boxes, kMazMaxCount},
        {"altura_habitaciones=350\r\n", 0, 0, &MazmorraOptions::roomHeight, 600},
        {"altura_habitaciones=800\r\n", 0, 0, &MazmorraOptions::sceneHeight, 808},
        {"altura_escenario=500\r\n", 0, 0, &MazmorraOptions::sceneHeight, 608},
        {"altura_escenario=1000\r\n", 0, 0, &MazmorraOptions::sceneHeight, 1000},
    };
    for (const auto& c : cases) {
        // The switch lives in the module, not in the state, so it is set back each time; a case
        // that turns it off would otherwise spoil the next.
        Mazmorra_Module.ceilingItems = 1;
        Ini(c.ini);
        Mazmorra_Begin(state.get(), Mazmorra_Maze);
        // The counts go in after Mazmorra_Begin and before the options are read, because the
        // automatic values are worked out from them.
        state->openCount = c.open;
        state->corridorCount = c.corridor;
        state->totalCount = c.open + c.corridor;
        Mazmorra_ReadOptions(state.get());
        EXPECT_EQ(state->options.*c.field, c.want) << c.ini << " " << c.open;
    }
    // Each barrel: (350 / 100) x 1.5 = 4.5, cut to 4.
    Ini("barril3.act=2\r\n");
    Mazmorra_Begin(state.get(), Mazmorra_Maze);
    state->openCount = 350;
    Mazmorra_ReadOptions(state.get());
    // Only the third barrel has a count of its own; the other five keep the automatic 4.
    EXPECT_EQ(std::vector<int>(state->options.barrels, state->options.barrels + 6),
              (std::vector<int> {4, 4, 2, 4, 4, 4}));
}

TEST_F(GeneratorTest, RoomCellsTheScanNeverReachesBecomeFloor)
{
    // The last row before the border line is outside the room scan.
    DungeonMap(datakit::Dungeon_TextMap({"#####", "#   #", "#####", "88###"}));
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    // Four text rows plus 2. The "88" row is therefore y = 5, which is L - 1.
    ASSERT_EQ(state->L, 6);
    EXPECT_EQ(state->roomCount, 0);
    // No leftover room mark may remain anywhere in the grid once the run is over.
    for (int x = 0; x < kMazGrid; ++x)
        for (int y = 0; y < kMazGrid; ++y)
            ASSERT_NE(state->cells[x][y], MazCell_Room) << x << "," << y;
    EXPECT_EQ(state->cells[2][5], MazCell_Open);
    // The cell is floor but belongs to no room.
    EXPECT_EQ(state->rooms[2][5], 0);
}

// Writes one map with one and with two characters per cell and compares the results cell by cell
// and as level text. The seed is not touched between the two runs, so any difference comes from
// the reading.
TEST_F(GeneratorTest, BothTextMapLayoutsOfOneMapGiveOneLevel)
{
    const std::vector<std::string> rows = {
        "##########", "#888######", "#888A11111", "#888#####1", "####9####1", "#88888###1", "#88888A111", "##########",
    };
    std::string level[2];
    std::vector<int32_t> cells[2];
    const std::string maps[2] = {datakit::Dungeon_TextMap(rows), datakit::Dungeon_TextMapTwoPerCell(rows)};
    for (int i = 0; i < 2; ++i) {
        DungeonMap(maps[i]);
        ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1) << i;
        EXPECT_EQ(state->roomCount, 2) << i;
        level[i] = MapText();
        // The state is used again for the second run, so its cells are copied out here, one column
        // after the other.
        for (int x = 0; x < kMazGrid; ++x)
            cells[i].insert(cells[i].end(), state->cells[x], state->cells[x] + kMazGrid);
    }
    // The blank as fifth character is what marks the second text as having two characters per
    // cell.
    EXPECT_EQ(maps[1][4], ' ');
    EXPECT_TRUE(cells[0] == cells[1]);
    EXPECT_TRUE(level[0] == level[1]);
}

// Runs once with an empty settings file and once with the demo's, then compares the options that
// result.
TEST_F(GeneratorTest, DemoSettingsHoldTheGeneratorsDefaults)
{
    DungeonMap(datakit::Dungeon_DemoTextMap());
    MazmorraOptions options[2];
    for (int i = 0; i < 2; ++i) {
        dungeontest::WriteText("mazmorra.ini", i == 0 ? std::string() : datakit::Dungeon_DemoSettings());
        ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1) << i;
        options[i] = state->options;
        // A sum of 4 expects all four module switches to be on, with either file.
        EXPECT_EQ(Mazmorra_Module.ceilings + Mazmorra_Module.ceilingLamps + Mazmorra_Module.ceilingItems +
                      Mazmorra_Module.fog,
                  4)
            << i;
    }
    // The demo hides the collision boxes; everything else is as unset.
    EXPECT_EQ(options[1].showCollision, 0);
    // The one intended difference is levelled out first, so the comparison of the whole structure
    // covers every other option.
    options[1].showCollision = options[0].showCollision;
    EXPECT_EQ(std::memcmp(&options[0], &options[1], sizeof options[0]), 0);
}

TEST_F(GeneratorTest, RoomsWithoutARecordTakeNothingMeantForRooms)
{
    // 127 one-cell rooms, then a large 128th room, which has no record and
    // is laid out as plain floor: no room slab under it, so nothing that
    // stands on a room floor or hangs from a room ceiling goes there (the
    // hanging cloths go anywhere under the level's ceiling).
    std::vector<std::string> rows;
    for (int r = 0; r < 13; ++r) {
        rows.push_back(std::string(21, '#'));
        std::string line;
        // The last row of small rooms leaves out three, which makes 13 * 10 - 3 = 127 and so uses
        // up every record.
        for (int c = 0; c < 10; ++c)
            line += r == 12 && c >= 7 ? "##" : "#8";
        rows.push_back(line + "#");
    }
    rows.push_back(std::string(21, '#'));
    for (int r = 0; r < 10; ++r)
        rows.push_back("#" + std::string(19, '8') + "#");
    rows.push_back("#" + std::string(19, '1') + "#");
    rows.push_back(std::string(21, '#'));
    // High counts are asked for so that the large room would very likely receive something if it
    // were not ruled out.
    Ini("cajas_suelo=40\r\nbarril1.act=40\r\nreloj_pared.act=20\r\nventiladores_techo=40\r\n");
    DungeonMap(datakit::Dungeon_TextMap(rows));
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    ASSERT_EQ(state->roomCount, 127);
    int recordless = 0;
    for (int x = 0; x < kMazGrid; ++x)
        for (int y = 0; y < kMazGrid; ++y) {
            // All rooms without a record share this number, which here picks out the cells of the
            // large room.
            if (state->rooms[x][y] != kMazMaxRooms)
                continue;
            ++recordless;
            EXPECT_EQ(state->occupied[x][y].r0, 0) << x << "," << y;
        }
    // Nineteen by ten cells; this also shows that the loop really met the large room.
    EXPECT_EQ(recordless, 190);
    // The fans hang in the small rooms only.
    const float north = Mazmorra_CellY0(state.get(), 28);
    for (const dungeontest::Entity& e : dungeontest::ParseMap(MapText())) {
        if (e.Value("ActorFile") != "ventilador.ACT")
            continue;
        double x = 0, y = 0;
        std::sscanf(e.Value("Origin").c_str(), "%lf %lf", &x, &y);
        EXPECT_GT(y, north) << e.Value("Origin");
    }
}
