// The demo folder's data as the program reads it: the level orvak with its
// model motion through the real motion reader, and the player actors.
#include "Actor/Actor.h"

#include "Actor/Body.h"
#include "Actor/Motion.h"
#include "ActorTestSupport.h"
#include "datakit/ActorFigures.h"
#include "datakit/LevelWriter.h"

#include <string>

namespace {
// Opens the directory ZV_BIN_DIR on disk, read-only. The result can be null, so both tests assert
// on it before opening anything under it, and each closes it itself with veVfs_Close.
veVFile* OpenDemoFolder()
{
    return veVfs_OpenSystem(nullptr, veVfsKind_Disk, ZV_BIN_DIR, nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
}
} // namespace

TEST(DemoData, OrvakBuildsWithItsModelMotion)
{
    const std::vector<uint8_t> level = datakit::Level_Write(datakit::Level_DemoDesc());
    actortest::MemFile f{level};
    veWorld* w = veWorld_Build(f, actortest::TestEngine());
    ASSERT_NE(w, nullptr);
    int motions = 0;
    // A null model starts the walk and a null result ends it. Models without a motion are skipped,
    // so the count after the loop is what proves that the checks inside ran at least once.
    for (veBspModel* m = veWorld_NextModel(w, nullptr); m; m = veWorld_NextModel(w, m))
        if (veMotion* motion = veWorld_GetModelMotion(w, m)) {
            EXPECT_EQ(motion->self, motion);
            EXPECT_EQ(motion->type, veMotionType_Leaf);
            ++motions;
        }
    EXPECT_GE(motions, 1);
    veWorld_Free(&w);

    // The copy the build wrote into the demo folder reads the same way.
    veVFile* root = OpenDemoFolder();
    ASSERT_NE(root, nullptr);
    veVFile* file = veVfs_OpenFile("levels\\orvak.bsp", root, veVfsFlag_ReadOnly);
    ASSERT_NE(file, nullptr);
    // The first world is already freed, so w can be used again. The file stays open until this
    // world is freed, and the folder is closed last.
    w = veWorld_Build(file, actortest::TestEngine());
    EXPECT_NE(w, nullptr);
    veWorld_Free(&w);
    veVfs_Close(file);
    veVfs_Close(root);
}

TEST(DemoData, ThePlayerActorsReadUnderTheGamesNames)
{
    veVFile* root = OpenDemoFolder();
    ASSERT_NE(root, nullptr);
    for (const char* name : {"actors\\player1.act", "actors\\player4.act", "actors\\player15.act", "actors\\onlineplayer2.act",
                             "actors\\onlineplayer_3.act"}) {
        veVFile* file = veVfs_OpenFile(name, root, veVfsFlag_ReadOnly);
        ASSERT_NE(file, nullptr) << name;
        veActorTemplate* t = veActor_ReadTemplate(file);
        // Closed before the assertion, so a refused template leaves no open file. The checks below
        // also show that the template works once its file is gone.
        veVfs_Close(file);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->body->boneCount, datakit::kFigureBoneCount);
        // A missing motion doesn't stop the loop, so one run reports each absent name together
        // with its actor.
        for (const char* motion : datakit::kFigureMotionNames)
            EXPECT_NE(veActor_GetMotionByName(t, motion), nullptr) << name << " " << motion;
        veActor_DestroyTemplate(&t);
    }
    veVfs_Close(root);
}
