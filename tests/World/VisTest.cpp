// Visibility: doors and areas, the stamps the render reads, leaving the
// level, fog lights in view.
#include "RenderTestSupport.h"

#include "World/Fog.h"
#include "Engine/EngineRecord.h"
#include "World/WorldRecord.h"

using namespace rendertest;

namespace {

// Three rooms in a row, doors 1 and 2 between them; the camera in the first
// room looks through both doorways.
class VisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.Ready());
        scene.Look(eye, veVec3{800, 128, 48});
    }
    veBspModel& Door(int m) { return scene.world->bsp->bspModels[m]; }
    int FacesDrawn(float x0, float x1)
    {
        int n = 0;
        for (int32_t f : FacesWithin(scene.world, veVec3{x0, -16, -16}, veVec3{x1, 272, 144}))
            n += scene.Drew(f);
        return n;
    }
    int32_t LeafIn(float x) const
    {
        const veVec3 p{x, 128, 48};
        return veWorld_LeafAtPoint(scene.world, &p);
    }

    const veVec3 eye{64, 128, 48};
    Scene scene{datakit::Scene_TwoDoors()};
};

int32_t ModelNodes(const veBspData* b, int32_t root)
{
    std::vector<int32_t> stack{root};
    int32_t n = 0;
    while (!stack.empty()) {
        const int32_t node = stack.back();
        stack.pop_back();
        if (node < 0)
            continue;
        ++n;
        stack.push_back(b->nodes[node].children[0]);
        stack.push_back(b->nodes[node].children[1]);
    }
    return n;
}

} // namespace

TEST_F(VisTest, DoorsJoinTheirTwoAreasOnlyWhenTheStateChanges)
{
    const int32_t a = Door(1).record->areaA, b = Door(1).record->areaB;
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    ASSERT_NE(a, b);
    uint8_t (*matrix)[kMaxAreas] = scene.world->bsp->areaMatrix;
    EXPECT_EQ(matrix[a][b], 0);
    EXPECT_EQ(matrix[a][a], 1);
    scene.world->visDirty = 0;
    ASSERT_EQ(veWorld_ConnectModelAreas(&Door(1), 1, scene.world), 1);
    EXPECT_EQ(matrix[a][b], 1);
    EXPECT_EQ(matrix[b][a], 1);
    EXPECT_EQ(scene.world->visDirty, 1);
    scene.world->visDirty = 0;
    ASSERT_EQ(veWorld_ConnectModelAreas(&Door(1), 1, scene.world), 1);
    EXPECT_EQ(scene.world->visDirty, 0) << "the same state again changes nothing";

    // The leaf test follows chains of open doors as the render does: with
    // both open the first room sees the third, and so hears it and its bots
    // see into it; closing either door cuts it off again.
    EXPECT_EQ(veWorld_TestLeafVisibility(scene.world, LeafIn(64), LeafIn(700)), 0);
    ASSERT_EQ(veWorld_ConnectModelAreas(&Door(2), 1, scene.world), 1);
    EXPECT_EQ(veWorld_TestLeafVisibility(scene.world, LeafIn(64), LeafIn(400)), 1);
    EXPECT_EQ(veWorld_TestLeafVisibility(scene.world, LeafIn(64), LeafIn(700)), 1);
    EXPECT_EQ(veWorld_TestLeafVisibility(scene.world, LeafIn(700), LeafIn(64)), 1);
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_GT(FacesDrawn(576, 832), 0) << "the render floods into the third room too";
    ASSERT_EQ(veWorld_ConnectModelAreas(&Door(2), 0, scene.world), 1);
    EXPECT_EQ(veWorld_TestLeafVisibility(scene.world, LeafIn(64), LeafIn(700)), 0);
    ASSERT_EQ(veWorld_ConnectModelAreas(&Door(2), 1, scene.world), 1);
    ASSERT_EQ(veWorld_ConnectModelAreas(&Door(1), 0, scene.world), 1);
    EXPECT_EQ(veWorld_TestLeafVisibility(scene.world, LeafIn(64), LeafIn(400)), 0);
    EXPECT_EQ(veWorld_TestLeafVisibility(scene.world, LeafIn(64), LeafIn(700)), 0);
    EXPECT_EQ(veWorld_TestLeafVisibility(scene.world, LeafIn(64), LeafIn(100)), 1);
    const veVec3 inWall{272, 40, 40};
    EXPECT_EQ(veWorld_TestLeafVisibility(scene.world, veWorld_LeafAtPoint(scene.world, &inWall), LeafIn(64)), 0);
}

TEST_F(VisTest, FacesBehindAClosedDoorAreNotHandedToTheDriver)
{
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_GT(FacesDrawn(0, 256), 0);
    EXPECT_EQ(FacesDrawn(288, 544), 0);
    EXPECT_EQ(FacesDrawn(576, 832), 0);
    const int closed = scene.WorldPolys();
    const int32_t frame = scene.world->visFrame;
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(scene.world->visFrame, frame) << "same leaf, no door change: nothing recomputed";

    veWorld_ConnectModelAreas(&Door(1), 1, scene.world);
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(scene.world->visFrame, frame + 1);
    EXPECT_GT(FacesDrawn(288, 544), 0);
    EXPECT_EQ(FacesDrawn(576, 832), 0);
    EXPECT_GT(scene.WorldPolys(), closed);

    veWorld_ConnectModelAreas(&Door(2), 1, scene.world);
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_GT(FacesDrawn(576, 832), 0);

    veWorld_ConnectModelAreas(&Door(1), 0, scene.world);
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(FacesDrawn(288, 544), 0);
    EXPECT_EQ(FacesDrawn(576, 832), 0);
}

TEST_F(VisTest, DoorModelsAreDrawnOnlyWhereTheirLeavesAreSeen)
{
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(Door(1).visibleRenderFrame, scene.world->renderFrame);
    EXPECT_NE(Door(2).visibleRenderFrame, scene.world->renderFrame) << "behind the closed first door";
    EXPECT_EQ(scene.engine->counters[veCounter_Models], 1);
}

TEST_F(VisTest, LeavingTheLevelDrawsEverythingButStillStampsTheWorldModel)
{
    const veVec3 fogAt{100, 128, 48}, colour{255, 255, 255};
    ASSERT_NE(veWorld_NewFogLight(scene.world, &fogAt, &colour, 1000, 60), nullptr);
    ASSERT_EQ(scene.Render(), 1);
    ASSERT_EQ(scene.world->visActive, 1);
    ASSERT_EQ(scene.world->visibleFogCount, 1);
    const int insideNodes = scene.world->statNodesVisited + scene.world->statCollectNodes;

    // Inside the wall between the first two rooms: a solid leaf, no cluster.
    scene.Look(veVec3{272, 40, 64}, veVec3{800, 128, 48});
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(scene.world->visActive, 0);
    EXPECT_EQ(scene.world->bsp->bspModels[0].visibleRenderFrame, scene.world->renderFrame)
        << "the lights mark the world's faces in this frame too";
    EXPECT_EQ(scene.world->visibleFogCount, 0) << "the previous frame's fog lights are not kept";
    EXPECT_NE(Door(1).visibleRenderFrame, scene.world->renderFrame);
    EXPECT_EQ(scene.engine->counters[veCounter_Models], 0);
    // A node outside the view is counted by both walks: at least every node.
    const veBspData* b = scene.world->bsp;
    const int32_t nodes = ModelNodes(b, b->models[0].rootNode);
    EXPECT_GE(scene.world->statNodesVisited + scene.world->statCollectNodes, nodes)
        << "every node of the world is walked, none skipped by the stamps";
    EXPECT_LT(insideNodes, nodes) << "inside, the rooms behind the doors are skipped";
    EXPECT_GT(scene.WorldPolys(), 0);
}

TEST_F(VisTest, ACameraInAreaZeroSeesNothing)
{
    const int32_t leaf = LeafIn(eye.x);
    ASSERT_GE(leaf, 0);
    scene.world->bsp->leaves[leaf].area = 0;
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(scene.world->visActive, 1);
    EXPECT_EQ(scene.WorldPolys(), 0);
}

TEST(Vis, OnlyTheFirstTwelveFogLightsInViewAreCollected)
{
    Scene scene(datakit::Scene_TwoDoors());
    ASSERT_TRUE(scene.Ready());
    const veVec3 colour{0, 255, 0};
    for (int i = 0; i < 13; ++i) {
        const veVec3 at{120.0f + 8 * i, 100, 40};
        ASSERT_NE(veWorld_NewFogLight(scene.world, &at, &colour, 100, 20), nullptr);
    }
    const veVec3 behind{20, 100, 40};
    ASSERT_NE(veWorld_NewFogLight(scene.world, &behind, &colour, 100, 10), nullptr);  // behind the camera
    scene.Look(veVec3{40, 100, 40}, veVec3{800, 100, 40});
    ASSERT_EQ(scene.Render(), 1);
    // Newest first in the list; the one behind the camera is out of view.
    EXPECT_EQ(scene.world->visibleFogCount, kWorldMaxVisibleFog);
    EXPECT_EQ(scene.engine->counters[veCounter_FogLights], kWorldMaxVisibleFog);
    const veFogVolume* fog = scene.world->fogVolumes->next;
    for (int i = 0; i < scene.world->visibleFogCount; ++i, fog = fog->next)
        EXPECT_EQ(scene.world->visibleFog[i], fog) << i;
}

// A mirror on a door shows its view with the visibility of the world: what
// lies behind the closed door stays hidden in it, as in the main view.
TEST(Vis, AMirrorOnADoorSeesOnlyWhatTheWorldSees)
{
    datakit::LevelDesc d = datakit::Scene_TwoDoors();
    for (datakit::LevelBrush& b : d.brushes)
        if (b.model == 1) {
            b.texFlags = veTexInfo_Mirror;
            b.alpha = 100;
        }
    Scene scene(d);
    ASSERT_TRUE(scene.Ready());
    scene.Look(veVec3{100, 128, 48}, veVec3{800, 128, 48});
    // Behind the closed door, between it and where the mirror's eye stands,
    // facing the door.
    const veUserVertex quad[4] = {{380, 120, 40, 0, 0, 255, 255, 255, 255},
                                  {380, 136, 40, 0, 0, 255, 255, 255, 255},
                                  {380, 136, 56, 0, 0, 255, 255, 255, 255},
                                  {380, 120, 56, 0, 0, 255, 255, 255, 255}};
    ASSERT_NE(veUserPoly_New(scene.world, quad, 4, nullptr, veUserPoly_Shaded, veUserRender_NoDepthTest, 1.0f),
              nullptr);
    ASSERT_EQ(scene.Render(), 1);
    ASSERT_EQ(scene.engine->counters[veCounter_Mirrors], 1) << "the door's mirror";
    EXPECT_EQ(scene.driver.Count(DriverCall::ShadedPoly), 0);
    EXPECT_EQ(scene.world->visActive, 1);

    // Opened, the room behind it is seen, in the main view at least.
    ASSERT_EQ(veWorld_ConnectModelAreas(&scene.world->bsp->bspModels[1], 1, scene.world), 1);
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_GE(scene.driver.Count(DriverCall::ShadedPoly), 1);
}
