// The decorations read back from the written level source: lamps where the
// room's size puts them and a light for each, box stacks that narrow
// upwards, props facing away from their wall, pictures that show one face,
// and what a maze (which has no rooms) may hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Dungeon/DungeonTestSupport.h"
#include "Dungeon/Mazmorra.h"
#include "datakit/DungeonMaps.h"

using dungeontest::Brush;
using dungeontest::CheckBoxBrush;
using dungeontest::Entity;
using dungeontest::GeneratorTest;
using dungeontest::ParseMap;

namespace {
// Builds a map that is a single room: sizeY rows of sizeX floor characters inside a one-cell
// border. OneRoom(3, 3) gives "#####", three times "#888#", then "#####".
std::vector<std::string> OneRoom(int sizeX, int sizeY)
{
    std::vector<std::string> rows(1, std::string(static_cast<size_t>(sizeX + 2), '#'));
    for (int y = 0; y < sizeY; ++y)
        rows.push_back("#" + std::string(static_cast<size_t>(sizeX), '8') + "#");
    rows.push_back(rows[0]);
    return rows;
}

struct Extent {
    double lo[3], hi[3];
};
Extent BrushExtent(const Brush& b)
{
    // The box starts inside out, so the first point replaces both bounds on each axis. A brush
    // without points would keep lo above hi.
    Extent e {{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}};
    for (const auto& f : b.faces)
        for (const auto& p : f.p)
            for (int i = 0; i < 3; ++i) {
                e.lo[i] = std::min(e.lo[i], p[i]);
                e.hi[i] = std::max(e.hi[i], p[i]);
            }
    return e;
}

// Searching backwards from position 0 can match at the start of the string only, so a prefix
// further in does not count.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
} // namespace

// Runs one room at a time and compares the whole set of lit cells, so a lamp too many fails as
// surely as a missing one.
TEST_F(GeneratorTest, RoomCeilingLampsSitWhereTheRoomsSizePutsThem)
{
    const struct {
        int sizeX, sizeY;
        std::set<std::pair<int, int>> cells;   // offsets in the room
    } cases[] = {
        {6, 9, {{2, 2}, {2, 6}}},
        {9, 5, {{2, 2}, {6, 2}}},
        {3, 3, {{1, 1}}},
    };
    for (const auto& c : cases) {
        Ini("luces_pasillos=0\r\n");
        DungeonMap(datakit::Dungeon_TextMap(OneRoom(c.sizeX, c.sizeY)));
        ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
        std::set<std::pair<int, int>> lit;
        for (int x = 0; x < kMazGrid; ++x)
            for (int y = 0; y < kMazGrid; ++y)
                if (state->occupied[x][y].r1 == 500)
                    lit.insert({x - 3, y - 3});
        EXPECT_EQ(lit, c.cells) << c.sizeX << " x " << c.sizeY;
        int roomLights = 0;
        for (const GenLight& l : state->lights)
            roomLights += l.height == 600 - 32 - 25;
        EXPECT_EQ(roomLights, static_cast<int>(c.cells.size()));
    }
}

// With the panels switched off the level text has none of their texture, yet the marks in the
// occupied grid and the lights have to stay paired.
TEST_F(GeneratorTest, LampsWithoutPanelsStillAddTheirLights)
{
    Ini("poner_luces_techo=no\r\n");
    DungeonMap(datakit::Dungeon_DemoTextMap());
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    EXPECT_EQ(MapText().find("luzcuadro"), std::string::npos);
    int lamps = 0;
    for (int x = 0; x < kMazGrid; ++x)
        for (int y = 0; y < kMazGrid; ++y)
            lamps += state->occupied[x][y].r1 == 500 || state->occupied[x][y].r1 == 501;
    int ceilingLights = 0;
    // Two heights are accepted, 543 and 559, to go with the two marks, 500 and 501, counted above.
    for (const GenLight& l : state->lights)
        ceilingLights += l.height == 600 - 32 - 25 || l.height == 600 - 16 - 25;
    // Without this lower bound a level with no lamps and no lights would pass the equality below
    // as 0 == 0.
    EXPECT_GT(lamps, 5);
    EXPECT_EQ(ceilingLights, lamps);
}

// A maze has no props, no box textures and no picture from outside a fixed list.
TEST_F(GeneratorTest, MazeHoldsOnlyPicturesMeantForOutsideRooms)
{
    const std::set<std::string> allowed = {"cuadropared00", "cuadropared08", "cuadropared10", "cuadropared11",
                                           "cuadropared13", "cuadropared18", "cuadropared19", "cuadropared29",
                                           "cuadropared30"};
    Ini("ancho_laberinto=51\r\nlargo_laberinto=51\r\n");
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Maze), 1);
    EXPECT_TRUE(state->props.empty());
    const std::vector<Entity> entities = ParseMap(MapText());
    ASSERT_FALSE(entities.empty());
    int pictures = 0;
    // The level's brushes are read from the first entity; the prop and light entities follow it.
    for (const Brush& b : entities[0].brushes)
        for (const auto& f : b.faces) {
            EXPECT_FALSE(StartsWith(f.texture, "caja")) << f.texture;
            if (StartsWith(f.texture, "cuadropared")) {
                EXPECT_EQ(allowed.count(f.texture), 1u) << f.texture;
                ++pictures;
            }
        }
    // The checks in the loop run only on faces that are found, so at least one picture must have
    // turned up.
    EXPECT_GT(pictures, 0);
}

// Parses the written level and checks its brushes and entities against each other and against the
// state. Several seeds are used because the placing differs from one to the next.
TEST_F(GeneratorTest, DecoratedDungeonReadsBackWhole)
{
    const uint32_t seeds[] = {3, 77, 2024};
    for (uint32_t seed : seeds) {
        Mazmorra_Module.seed = seed;
        // Showing the collision boxes gives them the caja00 texture on every face, which is how
        // the brush loop tells them from the other brushes.
        Ini("ver_bloques_colision=si\r\ncajas_suelo=12\r\nreloj_pared.act=6\r\n");
        DungeonMap(datakit::Dungeon_DemoTextMap());
        ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
        const std::vector<Entity> entities = ParseMap(MapText());
        ASSERT_FALSE(entities.empty());
        const std::vector<Brush>& brushes = entities[0].brushes;
        // The upper corner of the first brush serves as half the level's size; the clock check
        // below uses it to turn world positions into distances from the level's edges.
        const double halfX = BrushExtent(brushes[0]).hi[0];
        const double halfY = BrushExtent(brushes[0]).hi[1];

        // Boxes are grouped by the sum of their bounds, which is twice their centre. A box from 10
        // to 74 and a narrower one from 18 to 66 both give 84 and so fall into one stack.
        std::map<std::pair<double, double>, std::vector<Extent>> stacks;
        int collisionBoxes = 0;
        for (const Brush& b : brushes) {
            ASSERT_EQ(CheckBoxBrush(b), "") << seed;
            const Extent e = BrushExtent(b);
            const std::string top = b.faces[0].texture;
            // caja00 is left out because it belongs to the collision boxes, which would otherwise
            // be taken for part of a stack.
            if (StartsWith(top, "caja") && top != "caja00")
                stacks[{e.lo[0] + e.hi[0], e.lo[1] + e.hi[1]}].push_back(e);
            bool allCrate = true;
            int shown = 0;
            bool standOff = false;
            for (const auto& f : b.faces) {
                allCrate = allCrate && f.texture == "caja00";
                shown += f.texture != "transparente";
                standOff = standOff || f.texture == "cuadropared14" || f.texture == "cuadropared15" ||
                           f.texture == "cuadropared16" || f.texture == "cuadropared17";
            }
            collisionBoxes += allCrate;
            // These four pictures must have one textured face, the other faces of their brush
            // being transparent.
            if (standOff) {
                EXPECT_EQ(shown, 1) << seed;
            }
        }
        // Each box of a stack sits on the one below and is no larger.
        for (auto& [centre, boxes] : stacks) {
            // The brushes are grouped in file order, so they are sorted by height first; only then
            // is boxes[i - 1] the one directly below.
            std::sort(boxes.begin(), boxes.end(), [](const Extent& a, const Extent& b) { return a.lo[2] < b.lo[2]; });
            // The lowest box has to stand at height 9, the same height at which the clocks are
            // expected further down.
            EXPECT_EQ(boxes[0].lo[2], 9) << seed;
            for (size_t i = 1; i < boxes.size(); ++i) {
                // Exact equality rules out both a gap and an overlap between two boxes.
                EXPECT_EQ(boxes[i].lo[2], boxes[i - 1].hi[2]) << seed;
                EXPECT_LE(boxes[i].hi[0] - boxes[i].lo[0], boxes[i - 1].hi[0] - boxes[i - 1].lo[0]) << seed;
            }
        }
        // An empty map of stacks would skip the loop above and pass unnoticed.
        EXPECT_FALSE(stacks.empty()) << seed;
        EXPECT_EQ(collisionBoxes, static_cast<int>(state->props.size())) << seed;

        int dynamic = 0, clocks = 0;
        // Entity 0 held the brushes and is passed over.
        for (size_t i = 1; i < entities.size(); ++i) {
            const Entity& e = entities[i];
            const std::string cls = e.Value("classname");
            if (cls == "DynamicLight") {
                // The counter is raised inside the comparison, so the lights must be numbered from
                // 1 in the order of the file, without gaps.
                EXPECT_EQ(e.Value("Num_luz"), std::to_string(++dynamic)) << seed;
                EXPECT_TRUE(e.Has("origin") && e.Has("Color") && e.Has("MaxRadius") && e.Has("MinRadius") &&
                            e.Has("RadiusFunction") && e.Has("RadiusSpeed"));
                // The two radii may differ by 150 or by 75 and by nothing else.
                EXPECT_EQ(std::stoi(e.Value("MaxRadius")) - std::stoi(e.Value("MinRadius")) == 150 ||
                              std::stoi(e.Value("MaxRadius")) - std::stoi(e.Value("MinRadius")) == 75,
                          true);
            } else if (cls == "light") {
                EXPECT_TRUE(e.Has("origin") && e.Has("color") && e.Has("light")) << seed;
            } else if (cls == "SpecificActor" && e.Has("Bloqueo") && !e.Has("Sombra")) {
                const std::string actor = e.Value("ActorFile");
                if (actor == "barril6.ACT" || actor == "mesa3.ACT") {
                    // These two models carry a fixed turn; the other props except the clock must
                    // have no Orientation at all.
                    EXPECT_EQ(e.Value("Orientation"), "-90 0 0");
                } else if (actor != "reloj_pared.ACT") {
                    EXPECT_FALSE(e.Has("Orientation")) << actor;
                }
                EXPECT_EQ(e.Value("scale"), "1.0 1.0 1.0") << actor;
                if (actor != "reloj_pared.ACT")
                    continue;
                // A clock hangs 64 units from its cell's centre towards its
                // wall and faces away from it.
                ++clocks;
                double x = 0, y = 0, z = 0;
                std::sscanf(e.Value("Origin").c_str(), "%lf %lf %lf", &x, &y, &z);
                const std::string turn = e.Value("Orientation");
                double cx = x, cy = y;
                // Takes the 64 units back out to get the cell's centre. A clock at y = 162 with no
                // turn belongs to a centre at y = 98; the other three turns undo the shift along
                // their own direction.
                if (turn.empty())
                    cy -= 64;
                else if (turn == "0 180 0")
                    cy += 64;
                else if (turn == "0 -90 0")
                    cx -= 64;
                else if (turn == "0 90 0")
                    cx += 64;
                else
                    ADD_FAILURE() << "clock turned " << turn;
                // Cell centres lie 98 units past a multiple of 196 from the level's edge. With
                // halfX = 980 and cx = -686 the sum is 196 before the padding, remainder 0. The
                // added 196 * 100 keeps the dividend positive without changing the remainder.
                EXPECT_EQ(std::fmod(cx + halfX - 98 + 196 * 100, 196), 0) << seed;
                // Rows are counted from the north edge downwards, hence halfY - cy rather than a
                // sum.
                EXPECT_EQ(std::fmod(halfY - cy - 98 + 196 * 100, 196), 0) << seed;
                EXPECT_EQ(z, 9);
            }
        }
        EXPECT_GT(clocks, 0) << seed;
    }
}

// Hiding the boxes must not drop them: each prop still has its brush, now transparent on all six
// faces.
TEST_F(GeneratorTest, CollisionBoxesAreInvisibleWhenTheSettingIsOff)
{
    Ini("ver_bloques_colision=no\r\n");
    DungeonMap(datakit::Dungeon_DemoTextMap());
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    ASSERT_FALSE(state->props.empty());
    const std::vector<Entity> entities = ParseMap(MapText());
    ASSERT_FALSE(entities.empty());
    int crates = 0, invisible = 0;
    for (const Brush& b : entities[0].brushes) {
        int c = 0, t = 0;
        for (const auto& f : b.faces) {
            c += f.texture == "caja00";
            t += f.texture == "transparente";
        }
        // A brush counts only when all six faces agree, so pictures with five transparent faces
        // are not mistaken for collision boxes.
        crates += c == 6;
        invisible += t == 6;
    }
    EXPECT_EQ(crates, 0);
    EXPECT_EQ(invisible, static_cast<int>(state->props.size()));
}

// Sets every picture from 01 to 30 to zero except number 10, which is asked for three times.
TEST_F(GeneratorTest, WallPictureCountOptionOverridesTheTable)
{
    std::string ini;
    // Numbers below 10 need a leading zero to match the option names: 7 becomes cuadropared07=0,
    // while 10 becomes cuadropared10=3.
    for (int n = 1; n <= 30; ++n)
        ini += "cuadropared" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "=" + (n == 10 ? "3" : "0") + "\r\n";
    Ini(ini + "ancho_laberinto=61\r\nlargo_laberinto=61\r\n");
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Maze), 1);
    const std::vector<Entity> entities = ParseMap(MapText());
    ASSERT_FALSE(entities.empty());
    int pictures = 0;
    for (const Brush& b : entities[0].brushes) {
        // Only face 2 is looked at, so a brush adds at most one to the count even if it repeats
        // the texture on other faces.
        pictures += b.faces[2].texture == "cuadropared10";
        for (const auto& f : b.faces)
            if (StartsWith(f.texture, "cuadropared") && f.texture != "cuadropared00") {
                // Texture 00 is exempt because the loop above starts at 1 and sets no count for
                // it.
                EXPECT_EQ(f.texture, "cuadropared10");
            }
    }
    EXPECT_EQ(pictures, 3);
}
