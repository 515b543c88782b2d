// CameraPick: the same projection as drawing, nearest hit in range, hidden and mode-0 entities skipped,
// the box in local space under the world matrix but not under the sprite scale.

#include "platform/scene/camera.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/sprite.h"
#include "platform/scene/world.h"

#include <gtest/gtest.h>

namespace lumivane
{
namespace
{

// 800 x 400: W/H = 2, so at depth z the view is z wide on each side and z/2 high on each side.
constexpr int32_t width = 800;
constexpr int32_t height = 400;

class CameraPicking : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseNullBackend(width, height);
        cam = CreateCamera();
        CameraRange(cam, 0.1f, 1000.0f);
    }
    void TearDown() override { ClearWorld(1, 1, 1); }

    static Entity PickableAt(float x, float y, float z, Entity parent = Entity{})
    {
        const Entity e = CreatePivot(parent);
        PositionEntity(e, x, y, z);
        EntityPickMode(e, 3, 1);
        return e;
    }

    Entity cam;
};

TEST_F(CameraPicking, ReturnsTheNearestHitAndSkipsHiddenAndUnpickable)
{
    const Entity farBox = PickableAt(0, 0, 10);
    const Entity nearBox = PickableAt(0, 0, 5);
    EXPECT_EQ(CameraPick(cam, 400, 200), nearBox);
    EXPECT_NEAR(PickedZ(), 4.0f, 1e-4f); // the near box's front face

    HideEntity(nearBox);
    EXPECT_EQ(CameraPick(cam, 400, 200), farBox);
    ShowEntity(nearBox);

    EntityPickMode(nearBox, 0);
    EXPECT_EQ(CameraPick(cam, 400, 200), farBox);
    EntityPickMode(nearBox, 3, 1);

    // A hidden ancestor hides the subtree from picking too.
    const Entity hiddenParent = CreatePivot();
    HideEntity(hiddenParent);
    PickableAt(0, 0, 2, hiddenParent);
    EXPECT_EQ(CameraPick(cam, 400, 200), nearBox);

    // Nothing under an empty pixel.
    EXPECT_FALSE(CameraPick(cam, 10, 10));
    EXPECT_EQ(PickedZ(), 0.0f);
}

TEST_F(CameraPicking, HitsBeyondTheFarRangeAreMissed)
{
    const Entity farBox = PickableAt(0, 0, 30);
    CameraRange(cam, 0.1f, 20.0f);
    EXPECT_FALSE(CameraPick(cam, 400, 200));
    CameraRange(cam, 0.1f, 40.0f);
    EXPECT_EQ(CameraPick(cam, 400, 200), farBox);
}

TEST_F(CameraPicking, SpriteScaleDoesNotScaleTheBoxButEntityScaleDoes)
{
    const Entity sprite = CreateSprite();
    PositionEntity(sprite, 0, 0, 5);
    ScaleSprite(sprite, 10, 10);
    EntityPickMode(sprite, 3, 1);
    EntityBox(sprite, -0.5f, -0.5f, -0.01f, 1, 1, 0.01f);
    // World x = 2 at depth 5 is ndc 0.4, pixel 560.
    EXPECT_EQ(CameraPick(cam, 400, 200), sprite);
    EXPECT_FALSE(CameraPick(cam, 560, 200));
    ScaleEntity(sprite, 5, 5, 1);
    EXPECT_EQ(CameraPick(cam, 560, 200), sprite);
}

TEST_F(CameraPicking, UsesTheRenderingProjectionWithPixelYDown)
{
    // At depth 2W/H = 4 the view spans x -4..4 and y -2..2: pixel (0, 0) is (-4, 2).
    const Entity corner = CreatePivot();
    PositionEntity(corner, -4, 2, 4);
    EntityPickMode(corner, 3, 1);
    EntityBox(corner, -0.05f, -0.05f, -0.05f, 0.1f, 0.1f, 0.1f);
    EXPECT_EQ(CameraPick(cam, 1, 1), corner);
    EXPECT_FALSE(CameraPick(cam, 1, 399));
    EXPECT_FALSE(CameraPick(cam, 400, 200));
    float x = -1;
    float y = -1;
    ASSERT_TRUE(CameraProjectPoint(cam, -4, 2, 4, x, y));
    EXPECT_NEAR(x, 0.0f, 1e-3f);
    EXPECT_NEAR(y, 0.0f, 1e-3f);
    EXPECT_FALSE(CameraProjectPoint(cam, 0, 0, -1, x, y)); // behind the camera
}

TEST_F(CameraPicking, FollowsTheCameraAndTheEntityWorldMatrices)
{
    // A camera turned by yaw 90 looks along -x.
    const Entity carrier = CreatePivot();
    RotateEntity(carrier, 0, 90, 0);
    const Entity turned = CreateCamera(carrier);
    const Entity box = PickableAt(-5, 0, 0);
    EXPECT_EQ(CameraPick(turned, 400, 200), box);
    EXPECT_FALSE(CameraPick(cam, 400, 200));

    // A box under a scaled parent grows with it.
    const Entity parent = CreatePivot();
    ScaleEntity(parent, 3, 3, 3);
    PositionEntity(parent, 0, 0, 10);
    const Entity child = PickableAt(0, 0, 0, parent);
    // World x = 2.5 at depth 7 (the box front) is inside the 3-unit half-width: ndc 2.5/7.
    EXPECT_EQ(CameraPick(cam, 400.0f + 400.0f * 2.5f / 7.0f, 200), child);
}

TEST_F(CameraPicking, NeedsALiveCameraAndAGraphicsSize)
{
    PickableAt(0, 0, 5);
    EXPECT_FALSE(CameraPick(CreatePivot(), 400, 200));
    EndGraphics();
    EXPECT_FALSE(CameraPick(cam, 400, 200));
}

} // namespace
} // namespace lumivane
