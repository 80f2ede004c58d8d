// The camera: sizes, scales, centres and side angles from the screen
// rectangle, projection, transforms.
#include "EngineTestSupport.h"
#include "Engine/Camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Radians in one degree: multiply to get radians, divide to get degrees.
constexpr float kDegree = 3.14159265f / 180.0f;

struct CameraDeleter {
    // The destroy call wants the address of a pointer, and the parameter provides one.
    void operator()(veCamera* c) const { veCamera_Destroy(&c); }
};
using CameraPtr = std::unique_ptr<veCamera, CameraDeleter>;

// Gives an empty pointer when the rectangle is refused.
CameraPtr NewCamera(veCameraRect rect) { return CameraPtr(veCamera_New(&rect)); }

} // namespace

// Both edges belong to the rectangle: 639 - 0 + 1 = 640 wide. Divided by the factor 2 that gives
// the scale 320, and the centre is (0 + 639) / 2 = 319.5.
TEST(Camera, ScreenRectangleGivesSizesScalesCentresAndSideAngles)
{
    CameraPtr c = NewCamera({0, 639, 0, 479});
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->factor, 2.0f);
    EXPECT_FLOAT_EQ(c->zScale, 0.5f);
    EXPECT_FLOAT_EQ(c->width, 640);
    EXPECT_FLOAT_EQ(c->height, 480);
    EXPECT_FLOAT_EQ(c->xScale, 320);
    EXPECT_FLOAT_EQ(c->yScale, 240);
    EXPECT_FLOAT_EQ(veCamera_GetScale(c.get()), 320);
    EXPECT_FLOAT_EQ(c->xCentre, 319.5f);
    EXPECT_FLOAT_EQ(c->yCentre, 239.5f);
    EXPECT_NEAR(std::atan2(c->sinH, c->cosH) / kDegree, 45.0f, 1e-3f);
    // The side angles follow from the horizontal scale: 320 / 240 is the tangent of 53.13 degrees,
    // and 320 / 320 that of 45.
    EXPECT_NEAR(std::atan2(c->sinV, c->cosV) / kDegree, 53.13f, 1e-2f);
    int l, r, t, b;
    ASSERT_EQ(veCamera_GetRect(c.get(), &l, &r, &t, &b), 1);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 639);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(b, 479);
}

TEST(Camera, FactorZeroIsKeptAsAHairAboveZero)
{
    CameraPtr c = NewCamera({0, 639, 0, 479});
    ASSERT_NE(c, nullptr);
    const veCameraRect rect{0, 639, 0, 479};
    // The scale is the width divided by the factor, so a plain zero could not be used.
    ASSERT_EQ(veCamera_Configure(&rect, c.get(), 0.0f), 1);
    EXPECT_FLOAT_EQ(c->factor, 0.0001f);
    EXPECT_FLOAT_EQ(c->xScale, 640 / 0.0001f);
}

TEST(Camera, ProjectionScalesByDistanceAndKeepsTheNearestDistance)
{
    CameraPtr c = NewCamera({0, 639, 0, 479});
    ASSERT_NE(c, nullptr);
    // The view looks along negative z. For (1, 1, -2) the distance is 2: x = 319.5 + 320 / 2, y =
    // 239.5 - 320 / 2, and depth 2 * 0.5. The clamped form keeps x and y on the screen: the last
    // point would have x = -640.5 and gets 0.
    struct Case {
        veVec3 view;
        veVec3 screen;
        bool clamped;
    } cases[] = {
        {{1, 1, -2}, {479.5f, 79.5f, 1.0f}, false},
        {{1, 0, 0}, {320 * 100 + 319.5f, 239.5f, 0.005f}, false},  // z = 0: distance 0.01
        {{1, 0, 0}, {639, 239.5f, 0.005f}, true},
        {{-3, -3, -1}, {0, 479, 0.5f}, true},
    };
    for (const Case& k : cases) {
        veVec3 out;
        ASSERT_EQ((k.clamped ? veCamera_ProjectClamped : veCamera_Project)(&out, &k.view, c.get()), 1);
        EXPECT_NEAR(out.x, k.screen.x, 1e-2f);
        EXPECT_NEAR(out.y, k.screen.y, 1e-3f);
        EXPECT_NEAR(out.z, k.screen.z, 1e-6f);
    }
}

// Takes a point out to the world and back again, so the camera must have stored the inverse of the
// given transform.
TEST(Camera, ViewTransformIsInvertedAndTheMirrorEyeIsUsedWhileFlagged)
{
    CameraPtr c = NewCamera({0, 319, 0, 239});
    ASSERT_NE(c, nullptr);
    veXform t;
    veXform_SetZRotation(&t, 30 * kDegree);
    t.TX = 10;
    t.TY = -20;
    t.TZ = 5;
    ASSERT_EQ(veCamera_SetViewTransform(&t, c.get()), 1);
    const veVec3 p{3, 4, 5};
    veVec3 world, back;
    veXform_TransformPoint(&t, &p, &world);
    ASSERT_EQ(veCamera_PointToView(&back, &world, c.get()), 1);
    EXPECT_NEAR(back.x, p.x, 1e-4f);
    EXPECT_NEAR(back.y, p.y, 1e-4f);
    EXPECT_NEAR(back.z, p.z, 1e-4f);

    veVec3 eye;
    ASSERT_EQ(veCamera_GetEyePosition(c.get(), &eye), 1);
    // The eye is the translation of the transform as it was given, not of its inverse.
    EXPECT_FLOAT_EQ(eye.x, 10);
    c->mirror.flags = veCameraMirror_Active;
    c->mirror.eye = veVec3{1, 2, 3};
    ASSERT_EQ(veCamera_GetEyePosition(c.get(), &eye), 1);
    EXPECT_FLOAT_EQ(eye.x, 1);
}

TEST(Camera, ARectangleEndingBeforeItStartsIsRefused)
{
    enginetest::ErrorTrail trail;
    // The width would be 99 - 100 + 1 = 0.
    EXPECT_EQ(NewCamera({100, 99, 0, 10}), nullptr);
    EXPECT_TRUE(trail.Has(" Camera "));
    // The second check must rest on the second refusal, not on the entry left by the first.
    trail.Mark();
    EXPECT_EQ(NewCamera({0, 10, 5, 4}), nullptr);
    EXPECT_TRUE(trail.Has(" Camera "));
    CameraPtr one = NewCamera({7, 7, 3, 3});  // a single pixel is a rectangle
    ASSERT_NE(one, nullptr);
    EXPECT_FLOAT_EQ(one->width, 1);
}
