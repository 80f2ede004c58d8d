// File names that a level's data gives stay inside the program's folder: an
// entity's actor, a configuration entity's model, sound or picture naming a
// file above it is refused with the error-log line, and the load fails as
// for a file it cannot open.
#include "Actor/Actor.h"
#include "Base/ErrorTrailSupport.h"
#include "Game/GameTestSupport.h"
#include "Game/Level.h"
#include "Game/LevelIndex.h"
#include "Rules/SpecificActor.h"
#include "datakit/ActorFigures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

constexpr const char* kRefusal = " [ERROR] Fichero fuera de la carpeta del juego: ";

TEST(LevelFileNames, OnlyNamesThatStayInsideTheFolderPass)
{
    const struct {
        const char* name;
        int inside;
    } cases[] = {
        {"actors\\guardian.act", 1},
        {"objetos/03_gema.act", 1},
        {"", 1},
        {"..\\outside_guardian.act", 0},
        {"objetos\\..\\..\\outside_guardian.act", 0},
        {"actors/../../outside.act", 0},
        {"\\outside.act", 0},
        {"/etc/passwd", 0},
        {"c:\\outside.act", 0},
        {"actors\\guardian.act:stream", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zvtest::ErrorTrail trail;
        EXPECT_EQ(Level_FileNameInside(c.name), c.inside);
        EXPECT_EQ(trail.Has(std::string(kRefusal) + c.name), c.inside == 0);
    }
    EXPECT_EQ(Level_FileNameInside(nullptr), 1);
}

// A valid actor above the program's folder, as a hostile level would name
// it, and the same actor inside it.
class OutsideActor : public ::testing::Test {
protected:
    void SetUp() override
    {
        const datakit::ActorBytes bytes = datakit::Actor_PlayerFile(datakit::Actor_PlayerShirt(2));
        outsideFile_ = "zv-outside-guardian-" + std::to_string(getpid()) + ".act";
        outsidePath_ = (std::filesystem::current_path().parent_path() / outsideFile_).string();
        std::ofstream(outsidePath_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              static_cast<std::streamsize>(bytes.size()));
        fx_.Write("actors/guardian.act", bytes);
    }
    void TearDown() override { std::filesystem::remove(outsidePath_); }

    gametest::Fixture fx_;
    std::string outsideFile_, outsidePath_;
};

TEST_F(OutsideActor, ASpecificActorNamingAFileAboveTheFolderIsRefused)
{
    veActorTemplate* t = nullptr;
    veActor* a = nullptr;
    ASSERT_EQ(SpecificActor_ReadActor("actors\\guardian.act", &t, &a), 1);
    veActor_Destroy(&a);
    veActor_DestroyTemplate(&t);

    const std::string name = "..\\" + outsideFile_;
    zvtest::ErrorTrail trail;
    EXPECT_EQ(SpecificActor_ReadActor(name.c_str(), &t, &a), 0);
    EXPECT_EQ(a, nullptr);
    EXPECT_TRUE(trail.Has(kRefusal + name)) << trail.Newest();
    EXPECT_EQ(SpecificActor_LoadTexture(("..\\" + outsideFile_ + ".bmp").c_str(), nullptr), nullptr);
}

TEST_F(OutsideActor, AnItemObjectsActorRowNamingAFileAboveTheFolderIsTheCriticalError)
{
    ASSERT_EQ(GameMgr_LoadLevel(fx_.mgr, "levels\\orvak"), 1);
    // What an ItemObject whose actor field is "..\..\NAME" asks for.
    const std::string name = "objetos\\..\\..\\" + outsideFile_;
    zvtest::ErrorTrail trail;
    EXPECT_EQ(GameMgr_SetActorIndex(kItemObjectActorFirst, fx_.mgr, name.c_str()), 0);
    EXPECT_EQ(fx_.mgr->actorRows[kItemObjectActorFirst].used, 0);
    EXPECT_TRUE(trail.Has(kRefusal + name)) << trail.Newest();
    ASSERT_FALSE(gametest::Errors().empty());
    EXPECT_EQ(gametest::Errors().back(), "[ERROR] Abriendo el fichero: " + name + " \n");
    GameMgr_FreeWorld(fx_.mgr);
}

} // namespace
