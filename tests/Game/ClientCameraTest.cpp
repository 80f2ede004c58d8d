// The client camera over the test room (x 0-512, y 0-512 up, z 0-256,
// walls 16 thick): first person with its head bob, the chase view held off
// the walls, the third view mode, the fixed point and the level's fixed
// cameras.
#include <cmath>

#include "Game/ClientCamera.h"
#include "Game/ClientSupport.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelConfigScene.h"
#include "Game/Movement.h"
#include "World/World.h"

namespace {
using clienttest::ClientRig;

constexpr int kView = 2;
constexpr veFloat kEye = 185.0f;   // a box 195 high, less 10
constexpr veFloat kTwoPi = 6.283184f;

class CameraRig : public ClientRig {
public:
    explicit CameraRig(const datakit::LevelDesc& level = datakit::Scene_Room()) : ClientRig(ClientMode_InProcess, level)
    {
        GameConfig = LevelGameConfig{};
        LevelScene = SceneConfig{};
        PlayerMovement = MovementGlobals{};
    }
    ~CameraRig()
    {
        GameConfig = LevelGameConfig{};
        LevelScene = SceneConfig{};
    }
    CameraRig(const CameraRig&) = delete;
    CameraRig& operator=(const CameraRig&) = delete;

    // The view element standing at p, looking along -z.
    Element* View(veVec3 p)
    {
        Element* view = &client->elements[kView];
        Client_InitElement(view);
        view->used = 1;
        view->position = p;
        view->bounds = veExtBox{{-30, -5, -30}, {30, 195, 30}};
        veXform_SetTranslation(&view->transform, p.x, p.y, p.z);
        client->viewElement = kView;
        client->inputYaw = 0.0f;
        client->inputPitch = 0.0f;
        return view;
    }
    veVec3 At() const { return veVec3{client->camera.TX, client->camera.TY, client->camera.TZ}; }
    // Where the camera looks: its rotation's -z column.
    veVec3 Forward() const { return veVec3{-client->camera.AZ, -client->camera.BZ, -client->camera.CZ}; }
};

void ExpectNear(veVec3 a, veVec3 b, veFloat tolerance = 0.05f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(ClientCamera, FirstPersonSitsInTheEyeCrouchedLower)
{
    CameraRig rig;
    ASSERT_TRUE(rig.Ready());
    GameVars.FirstPersonView = 1;
    rig.View({256, 20, 128});
    Client_UpdateCamera(rig.client);
    ExpectNear(rig.At(), {256, 20 + kEye, 128});
    ExpectNear(rig.Forward(), {0, 0, -1});
    PlayerMovement.crouched = 1;
    Client_UpdateCamera(rig.client);
    EXPECT_NEAR(rig.At().y, 20 + kEye - 75, 0.05f);
    ExpectNear(ClientCamera.viewPosition, {256, 20, 128});
    ExpectNear(ClientCamera.cameraPosition, rig.At());
}

TEST(ClientCamera, TheRulesHoldACarriedObjectBeforeTheLocalPlayerInEitherView)
{
    CameraRig rig;
    ASSERT_TRUE(rig.Ready());
    GameVars.FirstPersonView = 0;
    rig.View({256, 20, 128});
    Client_UpdateCamera(rig.client);
    veVec3 held{0, 0, 0};
    Player_ViewPoint(&held);
    ExpectNear(held, {256, 230, 128});

    GameVars.FirstPersonView = 1;
    Client_UpdateCamera(rig.client);
    EXPECT_EQ(PlayerMovement.camera.TY, rig.client->camera.TY);
    // From now on a shot of the local player may start at this camera.
    EXPECT_EQ(PlayerMovement.cameraPlaced, 1);
    Player_ViewPoint(&held);
    // 25 ahead along the view (-z here) and 10 down from the eye.
    ExpectNear(held, {256, 20 + kEye - 10, 128 - 25});
    GameVars.FirstPersonView = 0;
}

TEST(ClientCamera, TheHeadBobsByThreeEveryStepBetweenFourteenUpAndDown)
{
    CameraRig rig;
    ASSERT_TRUE(rig.Ready());
    GameVars.FirstPersonView = 1;
    GameConfig.headBob = 1;
    rig.View({256, 20, 128});
    rig.client->inputForward = 300.0f;
    const veFloat expected[] = {3, 6, 9, 12, 14, 11, 8, 5, 2, -1, -4, -7, -10, -13, -14, -11};
    for (const veFloat bob : expected) {
        rig.client->clientTime += 0.031f;
        Client_UpdateCamera(rig.client);
        EXPECT_NEAR(rig.At().y, 20 + kEye + bob, 0.05f) << bob;
    }
    // Standing still, the eye is back at its height; flying, it never bobs.
    rig.client->inputForward = 0.0f;
    rig.client->clientTime += 0.03f;
    Client_UpdateCamera(rig.client);
    EXPECT_NEAR(rig.At().y, 20 + kEye, 0.05f);
    rig.client->inputForward = 300.0f;
    PlayerMovement.flying = 1;
    rig.client->clientTime += 0.03f;
    Client_UpdateCamera(rig.client);
    EXPECT_NEAR(rig.At().y, 20 + kEye, 0.05f);
}

TEST(ClientCamera, TheChaseViewKeepsItsDistanceShortOfTheWallBehind)
{
    CameraRig rig;
    ASSERT_TRUE(rig.Ready());
    GameConfig.cameraValue[6] = 100;
    GameConfig.cameraAngle2 = kTwoPi;
    rig.View({256, 20, 60});
    Client_UpdateCamera(rig.client);
    ExpectNear(rig.At(), {256, 20 + kEye, 160});
    ExpectNear(rig.Forward(), {0, 0, -1});

    // The wall at z = 256 is 176 behind the trace's start at z = 80.
    GameConfig.cameraValue[6] = 300;
    Client_UpdateCamera(rig.client);
    EXPECT_NEAR(rig.At().z, 60 + 176, 0.5f);

    // Turned to face +z, the camera goes round behind, towards -z.
    rig.View({256, 20, 200});
    rig.client->inputYaw = kTwoPi / 2;
    GameConfig.cameraValue[6] = 100;
    Client_UpdateCamera(rig.client);
    EXPECT_NEAR(rig.At().z, 100, 0.5f);
    EXPECT_NEAR(rig.At().x, 256, 0.5f);
}

TEST(ClientCamera, WithItsBackToTheWallTheCameraStandsInFront)
{
    CameraRig rig;
    ASSERT_TRUE(rig.Ready());
    GameConfig.cameraValue[6] = 300;
    rig.View({256, 20, 250});
    Client_UpdateCamera(rig.client);
    EXPECT_NEAR(rig.At().z, 250 - 20, 0.05f);
}

TEST(ClientCamera, LookingStraightDownShortensTheChaseDistance)
{
    CameraRig rig;
    ASSERT_TRUE(rig.Ready());
    GameConfig.cameraValue[6] = 200;
    GameConfig.cameraAngle2 = kTwoPi;
    rig.View({256, 20, 60});
    rig.client->inputPitch = -kTwoPi / 4;
    Client_UpdateCamera(rig.client);
    EXPECT_NEAR(rig.At().z, 60 + 200 - 1000 / kTwoPi, 0.5f);
    EXPECT_NEAR(rig.Forward().y, -1.0f, 1e-4f);
}

TEST(ClientCamera, TheThirdViewModeLooksDownAtItsOwnPitchFromHigher)
{
    CameraRig rig;
    ASSERT_TRUE(rig.Ready());
    GameVars.CrosshairHiddenView = 1;
    GameConfig.cameraValue[3] = 150;
    GameConfig.cameraValue[4] = 100;
    GameConfig.cameraAngle1 = kTwoPi / 12;   // 30 degrees
    rig.View({256, 20, 60});
    rig.client->inputPitch = 0.7f;
    Client_UpdateCamera(rig.client);
    EXPECT_FLOAT_EQ(rig.client->inputPitch, 0.0f);
    EXPECT_NEAR(rig.Forward().y, -0.5f, 1e-4f);
    // Looking down, the preferred 100 less 1000 x sin 30 / 360 degrees.
    EXPECT_NEAR(rig.At().z, 60 + 100 - 1000 * 0.5f / kTwoPi, 0.5f);
    EXPECT_NEAR(rig.At().y, 20 + kEye + 150, 0.05f);
}

TEST(ClientCamera, TheFixedPointWatchesFromAboveAndKeepsItsLastPointInSight)
{
    CameraRig rig;
    ASSERT_TRUE(rig.Ready());
    GameVars.CrosshairHiddenView = 1;
    GameVars.ViewExtraSwitch = 1;
    GameConfig.cameraValue[1] = 200;
    GameConfig.cameraValue[2] = 100;
    rig.View({256, 20, 60});
    Client_UpdateCamera(rig.client);
    ExpectNear(rig.At(), {256, 220, 160});
    veVec3 look{0, -60 - 220, -100};
    veVec3_Normalize(&look);
    ExpectNear(rig.Forward(), look, 1e-4f);
    // The point behind the far wall is out of sight of the player: the
    // camera stays at the last point it had.
    rig.View({256, 20, 200});
    Client_UpdateCamera(rig.client);
    ExpectNear(rig.At(), {256, 220, 160});
}

TEST(ClientCamera, AFixedCameraLooksAtThePlayerOrAlongItsAngles)
{
    CameraRig rig;
    ASSERT_TRUE(rig.Ready());
    GameVars.FirstPersonView = 1;
    FixedCamera& row = LevelScene.cameras[5];
    row.used = 1;
    row.lookAtTarget = 1;
    row.position = {100, 300, 200};
    ClientCamera.fixedCamera = 5;
    rig.View({256, 20, 60});
    Client_UpdateCamera(rig.client);
    ExpectNear(rig.At(), {100, 300, 200});
    veVec3 look{156, 60 - 300, -140};
    veVec3_Normalize(&look);
    ExpectNear(rig.Forward(), look, 1e-4f);

    // A target point of its own, and then only its angles.
    row.target = {100, 0, 0};
    Client_UpdateCamera(rig.client);
    look = veVec3{0, 40 - 300, -200};
    veVec3_Normalize(&look);
    ExpectNear(rig.Forward(), look, 1e-4f);
    row.lookAtTarget = 0;
    row.target = {0, 0, 0};
    row.angles = {0, 90, 0};
    Client_UpdateCamera(rig.client);
    ExpectNear(rig.Forward(), {-1, 0, 0}, 1e-4f);

    // A camera that is not in the level leaves the player's own view.
    ClientCamera.fixedCamera = 6;
    Client_UpdateCamera(rig.client);
    ExpectNear(rig.At(), {256, 20 + kEye, 60});
}

TEST(ClientCamera, AFixedCameraOnAModelFollowsTheModel)
{
    CameraRig rig(datakit::Scene_TwoDoors());
    ASSERT_TRUE(rig.Ready());
    veBspModel* door = veWorld_NextModel(rig.gm->world, veWorld_NextModel(rig.gm->world, nullptr));
    ASSERT_NE(door, nullptr);
    FixedCamera& row = LevelScene.cameras[1];
    row.used = 1;
    row.position = {50, 100, 60};
    row.model = door;
    ClientCamera.fixedCamera = 1;
    rig.View({100, 20, 60});
    veXform at;
    veXform_SetTranslation(&at, 0, 0, 0);
    veWorld_PlaceModel(door, &at);
    Client_UpdateCamera(rig.client);
    ExpectNear(rig.At(), {50, 100, 60});
    veXform_SetTranslation(&at, 0, 64, 0);
    veWorld_PlaceModel(door, &at);
    Client_UpdateCamera(rig.client);
    ExpectNear(rig.At(), {50, 164, 60});
}

TEST(ClientCamera, AViewElementThatDiedInFirstPersonKeepsItsOwnTransform)
{
    CameraRig rig;
    ASSERT_TRUE(rig.Ready());
    GameVars.FirstPersonView = 1;
    Element* view = rig.View({256, 20, 128});
    view->flags |= ElementFlag_DiedInFirstPerson;
    veXform_RotateX(&view->transform, 1.0f);
    Client_UpdateCamera(rig.client);
    EXPECT_FLOAT_EQ(rig.client->camera.BY, view->transform.BY);
    EXPECT_FLOAT_EQ(rig.client->camera.TY, view->transform.TY);
}

TEST(ClientCamera, LookingAlongNothingIsTheIdentity)
{
    veXform x;
    Camera_LookAlong(&x, veVec3{0, 0, 0});
    EXPECT_FLOAT_EQ(x.AX, 1.0f);
    EXPECT_FLOAT_EQ(x.BY, 1.0f);
    EXPECT_FLOAT_EQ(x.CZ, 1.0f);
    Camera_LookAlong(&x, veVec3{0, 0, -5});
    EXPECT_NEAR(x.AX, 1.0f, 1e-6f);
    EXPECT_NEAR(x.CZ, 1.0f, 1e-6f);
}

} // namespace
