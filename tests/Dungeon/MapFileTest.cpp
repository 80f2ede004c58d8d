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

using dungeontest::CheckBoxBrush;
using dungeontest::Entity;
using dungeontest::GeneratorTest;
using dungeontest::ParseMap;

namespace {
std::vector<std::string> gFatal;
void RecordFatal(const char* text) { gFatal.push_back(text); }

const std::string kSmallDungeon = std::string("==============\n") +   // 14 with its line end
                                  "|| \xB0\xB0\xB0\xB0\xB0\xB0\xB0 ||\n"
                                  "|| \xB0" "888" "A1\xB0 ||\n"
                                  "|| \xB0" "888" "\xB0" "1\xB0 ||\n"
                                  "|| \xB0" "888" "\xB0" "1\xB0 ||\n"
                                  "|| \xB0\xB0\xB0\xB0\xB0\xB0\xB0 ||\n"
                                  "==============\n";
} // namespace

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
    EXPECT_EQ(top.p[0][0], -3046);
    EXPECT_EQ(top.p[0][1], 2850);
    EXPECT_EQ(top.p[0][2], 608);
    EXPECT_EQ(top.p[2][0], 3046);
    EXPECT_EQ(top.p[2][1], -2850);
    EXPECT_EQ(top.texture.rfind("techomaz", 0), 0u);
    EXPECT_EQ(world.brushes[0].faces[1].p[0][2], 600);
    EXPECT_EQ(world.brushes[1].faces[0].p[0][2], 0);
    EXPECT_EQ(world.brushes[1].faces[1].p[0][2], -8);
    for (int wall = 2; wall <= 5; ++wall)
        EXPECT_EQ(world.brushes[wall].faces[0].texture, "muronorte01");
    // One wall block per wall cell, 0..600 high.
    int wallCells = 0;
    for (int y = 1; y <= 30; ++y)
        for (int x = 1; x <= 30; ++x)
            wallCells += state->cells[x][y] == MazCell_Wall;
    int blocks = 0;
    for (size_t i = 6; i < world.brushes.size(); ++i)
        blocks += world.brushes[i].faces[0].p[0][2] == 600 && world.brushes[i].faces[1].p[0][2] == 0;
    EXPECT_EQ(blocks, wallCells);

    std::multiset<std::string> classes;
    int skeletons = 0;
    for (size_t i = 1; i < entities.size(); ++i) {
        classes.insert(entities[i].Value("classname"));
        EXPECT_TRUE(entities[i].brushes.empty());
        const std::string actor = entities[i].Value("ActorFile");
        skeletons += actor.rfind("esquesuelo", 0) == 0 || actor == "calavera1.ACT";
    }
    EXPECT_EQ(classes.count("DeathMatchStart"), 1u);
    EXPECT_EQ(classes.count("Fx_Niebla"), 1u);
    EXPECT_EQ(entities[1].Value("classname"), "DeathMatchStart");
    // Fans hang in rooms only: a maze has none.
    EXPECT_EQ(skeletons, state->options.skeletons);
    EXPECT_GT(skeletons, 0);
    EXPECT_EQ(static_cast<int>(classes.count("SpecificActor")), skeletons + static_cast<int>(state->props.size()));
    const std::string opening = "{\r\n\"classname\" \"worldspawn\"\r\n";
    EXPECT_EQ(text.substr(0, opening.size()), opening);
}

TEST_F(GeneratorTest, FaceLinesAndKeyLinesHaveTheCompilersSpelling)
{
    DungeonMap(kSmallDungeon);
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    const std::string text = MapText();
    // A point is written with a blank after its closing parenthesis, and a
    // face ends in rotation 0 and two scales of 1.
    EXPECT_NE(text.find("( -"), std::string::npos);
    EXPECT_NE(text.find(" 0 0 0 1.000000 1.000000\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"classname\" \"DeathMatchStart\"\r\n\"Origin\" \""), std::string::npos);
    EXPECT_NE(text.find("\"classname\" \"Fx_Niebla\"\r\n\"Color\" \"0 0 0\"\r\n\"DistFinalNiebla\" \"2000.0\"\r\n"
                        "\"DistIncioNiebla\" \"900.0\"\r\n"),
              std::string::npos);
    const std::vector<Entity> entities = ParseMap(text);
    ASSERT_FALSE(entities.empty());
    for (const auto& b : entities[0].brushes)
        ASSERT_EQ(CheckBoxBrush(b), "");
}

TEST_F(GeneratorTest, DungeonRoomGetsItsFloorOnceAndADoorItsLintelAndBand)
{
    Ini("altura_habitaciones=700\r\n");
    DungeonMap(kSmallDungeon);
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    const DungeonRoom& r = state->room[1];
    const std::vector<Entity> entities = ParseMap(MapText());
    ASSERT_FALSE(entities.empty());
    int floors = 0, ceilings = 0, lintels = 0, bands = 0;
    for (const auto& b : entities[0].brushes) {
        const double zt = b.faces[0].p[0][2], zb = b.faces[1].p[0][2];
        floors += b.faces[0].texture == r.floor && zb == 0 && zt == 8;
        ceilings += b.faces[1].texture == r.ceiling && zb == 692 && zt == 700;
        lintels += zb == 344 && zt == 700;
        if (zb == 280 && zt == 344) {
            ++bands;
            EXPECT_EQ(b.faces[2].texture.rfind("montante", 0), 0u);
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

TEST_F(GeneratorTest, NoCeilingSlabsWhenCeilingsAreOff)
{
    Ini("poner_techos=no\r\n");
    DungeonMap(kSmallDungeon);
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    EXPECT_EQ(Mazmorra_Module.ceilings, 0);
    EXPECT_EQ(MapText().find(std::string(" ") + state->room[1].ceiling + " "), std::string::npos);
    // An empty value keeps the switch as it was.
    Ini("poner_techos=\r\n");
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    EXPECT_EQ(Mazmorra_Module.ceilings, 0);
    Ini("");
    ASSERT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 1);
    EXPECT_EQ(Mazmorra_Module.ceilings, 1);
}

TEST_F(GeneratorTest, BadTextMapsAreFatalAndLeaveThePreviousLevelSource)
{
    Mazmorra_Module.links.Error = RecordFatal;
    const std::string missing = "[ERROR] No se ha podido encontrar el fichero 'vaultsmith\\dungeon.txt'\n";
    const std::string bad = "[ERROR] Leyendo fichero 'vaultsmith\\dungeon.txt'\n";
    const std::string wide = std::string(255, '=') + "\n";
    std::string tall = "=====================\n";
    for (int i = 0; i < 260; ++i)
        tall += "|| \xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0 ||\n";
    tall += "=====================\n";
    const struct {
        const char* name;
        bool present;
        std::string text;
        std::string fatal;
    } cases[] = {
        {"missing", false, "", missing},
        {"empty", true, "", bad},
        {"empty first line", true, "\n|| 888 ||\n\n", bad},
        {"no closing border line", true, kSmallDungeon.substr(0, kSmallDungeon.size() - 15), bad},
        {"cut inside a row", true, kSmallDungeon.substr(0, 40), bad},
        {"too narrow", true, "===\n|| ||\n===\n", bad},
        {"too few rows", true, "=============\n|| 8888888 ||\n=============\n", bad},
        {"more rows than the grid", true, tall, bad},
        {"border without rows", true, wide + wide, bad},
    };
    for (const auto& c : cases) {
        dungeontest::WriteText("levels/mazmorra.map", "old level");
        std::filesystem::remove_all("vaultsmith");
        if (c.present)
            DungeonMap(c.text);
        gFatal.clear();
        zvtest::ErrorTrail trail;
        EXPECT_EQ(Mazmorra_Run(state.get(), Mazmorra_Dungeon), 0) << c.name;
        EXPECT_EQ(gFatal, std::vector<std::string> {c.fatal}) << c.name;
        ASSERT_FALSE(trail.Since().empty()) << c.name;
        EXPECT_NE(trail.Since()[0].find(c.fatal), std::string::npos) << c.name;
        EXPECT_EQ(MapText(), "old level") << c.name;
    }
}

TEST_F(GeneratorTest, GenerateShowsNothingAndWritesNothingForAnUnknownKind)
{
    const int before = Mazmorra_RunCount();
    Mazmorra_Generate(3);
    EXPECT_EQ(Mazmorra_RunCount(), before + 1);
    EXPECT_FALSE(std::filesystem::exists("levels/mazmorra.map"));
    Mazmorra_Generate(Mazmorra_Maze);
    EXPECT_TRUE(std::filesystem::exists("levels/mazmorra.map"));
}
