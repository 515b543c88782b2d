/*
 * Drives the camera rig on a null display backend and compares the resulting positions and angles
 * with hand-worked numbers. The rig lives in globals that outlast a test, so the fixture tears it
 * down and builds it again before each fixture test, and a test that needs another display size
 * does the same in its loop. A typical test chooses a shape, runs UpdateCamera for some delta
 * units and then reads the carrier, the look-at target or the camera tilt. In the entity getters
 * the last argument selects local (0) or world (1) coordinates.
 */
#include "engine/camera.h"
#include "engine/track.h"
#include "platform/scene/camera.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/sprite.h"
#include "platform/scene/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>

namespace lumivane
{
namespace
{

constexpr float tolerance = 1e-4f;

// Open can be called again inside a test: it frees the old rig and world first, so no handle from
// the earlier display size survives. The backend gets its size before InitCameras, and the shape,
// count and tilt are zeroed because they are globals. The tilt test, for one, counts on starting
// from exactly 0 degrees.
class Cameras : public ::testing::Test
{
protected:
    void SetUp() override { Open(1920, 1080); }
    void TearDown() override
    {
        FreeCameras();
        ClearWorld(1, 1, 1);
    }
    void Open(int32_t w, int32_t h)
    {
        FreeCameras();
        ClearWorld(1, 1, 1);
        UseNullBackend(w, h);
        InitCameras();
        camShape = 0;
        camCount = 0;
        camTiltPitch = camTiltYaw = camTiltRoll = 0.0f;
    }
    // A framed shape with the look-at point free at the origin.
    void Frame(int32_t shape, int32_t count) { SetCameraShape(shape, count, 1); }
};

// max2 is the larger of the two doubled ratios. For 1920 x 1080, 2 * 1920 / 1080 = 3.5556 and 2 *
// 1080 / 1920 = 1.125, so max2 equals wh2; in portrait the two swap places and max2 equals hw2.
struct AspectCase
{
    int32_t w, h;
    float max2, wh2, hw2;
    const char* why;
};
const AspectCase aspectCases[] = {
    {1920, 1080, 3.5555556f, 3.5555556f, 1.125f, "landscape: the larger ratio is W/H"},
    {1000, 1000, 2.0f, 2.0f, 2.0f, "square: all three are 2"},
    {1080, 1920, 3.5555556f, 1.125f, 3.5555556f, "portrait: the larger ratio is H/W"},
};

TEST_F(Cameras, AspectsFollowTheDisplay)
{
    for (const AspectCase& c : aspectCases)
    {
        SCOPED_TRACE(c.why);
        Open(c.w, c.h);
        EXPECT_NEAR(aspectMax2, c.max2, tolerance);
        EXPECT_NEAR(aspectWH2, c.wh2, tolerance);
        EXPECT_NEAR(aspectHW2, c.hw2, tolerance);
    }
}

TEST_F(Cameras, RigStandsReadyAfterInit)
{
    // The camera hangs under the carrier, so moving camPivot moves the view while the camera's own
    // angles stay free for the tilt. The carrier, the target, the origin pivot and the overlay
    // camera have no parent, so moving one of them does not drag another along.
    EXPECT_EQ(GetParent(cam), camPivot);
    EXPECT_FALSE(GetParent(camPivot));
    EXPECT_EQ(EntityKindOf(cam), EntityKind::Camera);
    EXPECT_EQ(EntityKindOf(overlayCam), EntityKind::Camera);
    EXPECT_FLOAT_EQ(EntityZ(camPivot, 0), -10.0f);
    EXPECT_FLOAT_EQ(EntityX(camPivot, 0), 0.0f);
    for (const Entity e : {camTarget, originPivot})
    {
        EXPECT_FALSE(GetParent(e));
        EXPECT_EQ(EntityX(e, 1), 0.0f);
        EXPECT_EQ(EntityY(e, 1), 0.0f);
        EXPECT_EQ(EntityZ(e, 1), 0.0f);
    }
    EXPECT_FALSE(GetParent(overlayCam));
    EXPECT_FLOAT_EQ(EntityX(overlayCam, 1), 1000.0f);
    EXPECT_FLOAT_EQ(EntityY(overlayCam, 1), 1000.0f);
    EXPECT_FLOAT_EQ(EntityZ(overlayCam, 1), 1000.0f);
}

TEST(CameraFarClips, GrowOnlyForVeryWideOrTallDisplays)
{
    // At 16:9 the base values already suffice: 3.5556 * 250 = 889 is below 1000 and 3.5556 * 5 =
    // 17.8 is below 20. At 21:9 the same products are 1167 and 23.3, beyond the base values, so
    // the clip distance has to grow or the background and menus would be cut away.
    EXPECT_FLOAT_EQ(MainCameraFarClip(3.5555556f), 1000.0f) << "16:9 keeps 1000";
    EXPECT_FLOAT_EQ(OverlayCameraFarClip(3.5555556f), 20.0f) << "16:9 keeps 20";
    // 21:9 and the 4:1 virtual screen of two monitors: backgrounds at aspectMax2 * 250, menus at
    // 5 * aspectMax2 must stay inside.
    for (float max2 : {4.6666667f, 8.0f})
    {
        EXPECT_GT(MainCameraFarClip(max2), max2 * 250.0f);
        EXPECT_GT(OverlayCameraFarClip(max2), max2 * 5.0f);
    }
}

TEST_F(Cameras, FreeingEmptiesThePathAndKillsTheRig)
{
    // Shape 9 fills camPath with waypoints. The first handle is copied before the teardown because
    // the vector is empty afterwards; the copy then tests false, which shows that the entity
    // itself died and not just the list entry.
    SetCameraShape(9, 24, 0);
    const Entity waypoint = camPath.front();
    const Entity sprite = CreateSprite(cam);
    FreeCameras();
    EXPECT_TRUE(camPath.empty());
    EXPECT_FALSE(waypoint);
    EXPECT_FALSE(cam);
    EXPECT_FALSE(camPivot);
    EXPECT_FALSE(overlayCam);
    EXPECT_FALSE(sprite) << "freed with its parent";
    FreeEntity(sprite); // its owner frees it again: harmless
    FreeCameras();      // and a second teardown too
    EXPECT_EQ(EntityX(sprite, 1), 0.0f);
    InitCameras();
    EXPECT_TRUE(cam);
}

TEST_F(Cameras, TiltEasesTowardTheOpenPictureOffset)
{
    // One delta unit closes 5 % of the gap to 30 degrees: 0 + 0.05 * 30 = 1.5, then 1.5 + 0.05 *
    // 28.5 = 2.925. With no picture open the goal is 0, so 5 % of the angle goes. For 64 units the
    // share would be 3.2; it is capped at 1, which lands on 30 exactly.
    UpdateCamera(1.0f, 1);
    EXPECT_NEAR(EntityYaw(cam, 0), 1.5f, tolerance);
    UpdateCamera(1.0f, 1);
    EXPECT_NEAR(EntityYaw(cam, 0), 2.925f, tolerance);
    UpdateCamera(1.0f, 0);
    EXPECT_NEAR(EntityYaw(cam, 0), 2.925f * 0.95f, tolerance);
    // A long frame at high show speed lands on the offset, never beyond it.
    UpdateCamera(64.0f, 1);
    EXPECT_NEAR(EntityYaw(cam, 0), 30.0f, tolerance);
    EXPECT_NEAR(EntityPitch(cam, 0), 0.0f, tolerance);
}

// One expected framing for a shape and picture count. The distance is the straight line from
// carrier to target, not the z offset, and the height is the carrier's y.
struct FramingCase
{
    int32_t shape;
    int32_t count;
    float distance;
    float height;
    const char* why;
};
// 1920 x 1080: aspectWH2 = 3.5556, aspectHW2 = 1.125.
const FramingCase framingCases[] = {
    {1, 40, 16.732395f, 1.5f, "circle: radius + 4, a little above"},
    {2, 9, 6.7386544f, 0.0f, "tube of 9: c div 10 = 0"},
    {2, 10, 8.5164322f, 0.0f, "tube of 10: one aspectWH2 / 2 farther"},
    {3, 20, 12.072f, 0.0f, "vertical spiral"},
    {4, 16, 5.5f, 1.5f, "flats: fourth root * 0.75 + 4"},
    {5, 10, 4.6830989f, 0.0f, "close circle: radius + 1.5"},
    {6, 39, 7.5809863f, 0.0f, "horizontal tube up to 39: the aspect floor"},
    {6, 40, 8.3830989f, 0.0f, "horizontal tube of 40: the count term takes over"},
    {7, 40, 10.183099f, 0.0f, "horizontal spiral"},
    {8, 10, 7.1111112f, 0.0f, "wall: ceil(sqrt 10) columns"},
    {14, 18, 5.3333335f, 0.0f, "rotating cube: ceil(sqrt 3) * aspect / 2 * 1.5"},
    {17, 7, 3.5555556f, 0.0f, "crossed walls: ceil(sqrt 3.5) * aspect / 2"},
    {18, 36, 3.0f, 0.0f, "inside cube: ceil(sqrt 6), no aspect"},
    {18, 5, 1.0f, 0.0f, "inside cube under six: one unit out, not onto the target"},
};

TEST_F(Cameras, FramingDistancesPerShape)
{
    // Two rows by hand: 40 pictures on shape 1 give a radius of 40 / pi = 12.732, plus 4 = 16.732.
    // Shape 18 divides by six in whole numbers, so 5 pictures give 0 and the result is raised to
    // 1; at distance 0 the carrier would sit on its target.
    for (const FramingCase& c : framingCases)
    {
        SCOPED_TRACE(c.why);
        CameraFraming framing;
        ASSERT_TRUE(FramingForShape(c.shape, c.count, framing));
        EXPECT_NEAR(framing.distance, c.distance, 1e-3f);
        EXPECT_NEAR(framing.height, c.height, tolerance);
    }
    // Shapes without a framing return false, among them the track (9) and the corner cubes (13 and
    // 15), whose carriers are placed by other means.
    CameraFraming framing;
    for (int32_t shape : {0, 9, 10, 11, 12, 13, 15, 16, 19, 100})
        EXPECT_FALSE(FramingForShape(shape, 20, framing)) << shape;
}

TEST_F(Cameras, CircleFramingConverges)
{
    Frame(1, 40);
    for (int frame = 0; frame < 2000; ++frame)
        UpdateCamera(1.0f, 0);
    // The height takes part of the distance, so z is not -16.7324: sqrt(16.7324^2 - 1.5^2) =
    // 16.665. The last check confirms that the straight line still has the full length.
    EXPECT_NEAR(EntityX(camPivot, 0), 0.0f, 1e-3f);
    EXPECT_NEAR(EntityY(camPivot, 0), 1.5f, 1e-3f);
    EXPECT_NEAR(EntityZ(camPivot, 0), -16.665f, 1e-3f);
    EXPECT_NEAR(EntityDistance(camPivot, camTarget), 16.7324f, 1e-3f);
}

TEST_F(Cameras, LongFramesStillConverge)
{
    // At show speed x32 a frame can be 50 delta units: an uncapped 5 % per unit would swing ever wider.
    Frame(1, 40);
    // With 50 units the raw share would be 50 * 0.05 = 2.5, which multiplies the remaining gap by
    // -1.5 each frame. Starting the target off the origin makes its own easing face the same long
    // frames.
    PositionEntity(camTarget, 3.0f, 2.0f, 1.0f, 0);
    for (int frame = 0; frame < 50; ++frame)
        UpdateCamera(50.0f, 1);
    EXPECT_NEAR(EntityY(camPivot, 0), 1.5f, 1e-3f);
    EXPECT_NEAR(EntityZ(camPivot, 0), -16.665f, 1e-3f);
    EXPECT_NEAR(EntityX(camTarget, 1), 0.0f, tolerance);
    EXPECT_NEAR(EntityYaw(cam, 0), 30.0f, tolerance);
}

// The carrier ends at 2n on each axis, with signs set by the corner. Shape 13 takes n from the
// whole count, shape 15 from the count divided by 3 in whole numbers: 27 gives 9 and n = 3, while
// 2 gives 0 and n = 0.
struct CornerCase
{
    int32_t shape;
    int32_t count;
    float x, y, z;
    const char* why;
};
const CornerCase cornerCases[] = {
    {13, 1, 2, 2, -2, "front corner, one picture: n = 1, at the corner"},
    {13, 5, 6, 6, -6, "front corner, 5 pictures: n = ceil(sqrt 5) = 3"},
    {15, 27, -6, -6, 6, "back corner, 27 pictures: n = ceil(sqrt 9) = 3"},
    {15, 2, 0, 0, 0, "back corner under 3: n = 0 puts the carrier on its target"},
};

TEST_F(Cameras, CornerCubesPlaceTheCarrier)
{
    for (const CornerCase& c : cornerCases)
    {
        SCOPED_TRACE(c.why);
        Frame(c.shape, c.count);
        // Three frames are enough because the carrier is placed, not eased; at 5 % per unit it
        // would still be far away. The finite checks matter for the n = 0 row, where the aim has
        // no direction and must not yield NaN angles.
        for (int frame = 0; frame < 3; ++frame)
            UpdateCamera(1.0f, 0);
        EXPECT_NEAR(EntityX(camPivot, 0), c.x, tolerance);
        EXPECT_NEAR(EntityY(camPivot, 0), c.y, tolerance);
        EXPECT_NEAR(EntityZ(camPivot, 0), c.z, tolerance);
        EXPECT_TRUE(std::isfinite(EntityPitch(camPivot, 0)));
        EXPECT_TRUE(std::isfinite(EntityYaw(camPivot, 0)));
    }
}

TEST_F(Cameras, FreeTargetDriftsHomeAndIsAimedAt)
{
    // The shape is still 0, so nothing moves the carrier and the target's motion stands alone. It
    // gives up 0.65 of its 10 units before the carrier aims, so the expected yaw uses 9.35 and
    // comes to about -43.08 degrees. The aim also levels the 20 degree roll.
    PositionEntity(camTarget, 10.0f, 0.0f, 0.0f, 0);
    RotateEntity(camPivot, 0.0f, 0.0f, 20.0f, 0);
    UpdateCamera(1.0f, 0);
    EXPECT_NEAR(EntityX(camTarget, 1), 9.35f, tolerance);
    EXPECT_NEAR(EntityRoll(camPivot, 0), 0.0f, tolerance);
    // Aimed from (0, 0, -10) at (9.35, 0, 0): yaw = atan2(-9.35, 10).
    EXPECT_NEAR(EntityYaw(camPivot, 0),
                static_cast<float>(std::atan2(-9.35, 10.0) * 180.0 / std::numbers::pi), 1e-3f);

    // On a track the target rides on the carrier: neither eased nor aimed at.
    SetCameraShape(9, 24, 1);
    // The waypoints are freed one by one because clearing the vector drops only the handles and
    // would leave the entities in the world.
    for (const Entity waypoint : camPath)
        FreeEntity(waypoint);
    camPath.clear(); // the track is over: only the aim step could still move anything
    const float yaw = EntityYaw(camPivot, 0);
    UpdateCamera(1.0f, 0);
    EXPECT_EQ(GetParent(camTarget), camPivot);
    EXPECT_FLOAT_EQ(EntityZ(camTarget, 0), 10.0f);
    EXPECT_FLOAT_EQ(EntityYaw(camPivot, 0), yaw);
}

TEST_F(Cameras, PositionAtScreenMapsPixelsOntoTheScreenPlane)
{
    const Entity e = CreatePivot(cam);
    // The screen plane lies at depth aspectMax2 and is 4 units high here, so one pixel is 4 / 1080
    // units and y runs upward. Pixel (100, 900) maps to x = 4 * -860 / 1080 = -3.185 and y = 2 -
    // 3.333 = -1.333. With keepDepth at twice that depth both offsets double, which keeps the
    // entity on the same line of sight.
    PositionAtScreen(e, 960.0f, 540.0f, 0);
    EXPECT_NEAR(EntityX(e, 0), 0.0f, tolerance);
    EXPECT_NEAR(EntityY(e, 0), 0.0f, tolerance);
    EXPECT_NEAR(EntityZ(e, 0), aspectMax2, tolerance);

    PositionAtScreen(e, 0.0f, 0.0f, 0);
    EXPECT_NEAR(EntityX(e, 0), -2.0f * 1920.0f / 1080.0f, tolerance);
    EXPECT_NEAR(EntityY(e, 0), 2.0f, tolerance);

    PositionAtScreen(e, 100.0f, 900.0f, 0);
    const float x = EntityX(e, 0);
    const float y = EntityY(e, 0);
    EXPECT_NEAR(x, 4.0f * (100.0f - 960.0f) / 1080.0f, tolerance);
    EXPECT_NEAR(y, 2.0f - 4.0f * 900.0f / 1080.0f, tolerance);
    PositionAtScreen(e, 100.0f, 900.0f, 1);
    EXPECT_NEAR(EntityX(e, 0), x, tolerance) << "at depth aspectMax2 keepDepth changes nothing";
    PositionEntity(e, 0.0f, 0.0f, 2.0f * aspectMax2, 0);
    PositionAtScreen(e, 100.0f, 900.0f, 1);
    EXPECT_NEAR(EntityX(e, 0), 2.0f * x, tolerance);
    EXPECT_NEAR(EntityY(e, 0), 2.0f * y, tolerance);
    EXPECT_NEAR(EntityZ(e, 0), 2.0f * aspectMax2, tolerance);
}

TEST_F(Cameras, PositionAtScreenStaysUnderThePointer)
{
    // What the camera shows at the pixel is where the entity goes, landscape or portrait.
    for (const auto& size : {std::pair{1920, 1080}, std::pair{1080, 1920}})
    {
        Open(size.first, size.second);
        const Entity e = CreatePivot(cam);
        for (const auto& pixel : {std::pair{10.0f, 20.0f}, std::pair{700.0f, 1000.0f}})
        {
            for (int32_t keepDepth : {0, 1})
            {
                // The depth is set back to 7.5 on each pass because a call with keepDepth 0 moves
                // the entity onto the screen plane. World coordinates go into the projection, and
                // the pixel that comes out must be the one that went in.
                PositionEntity(e, 0.0f, 0.0f, 7.5f, 0);
                PositionAtScreen(e, pixel.first, pixel.second, keepDepth);
                float px = 0.0f;
                float py = 0.0f;
                ASSERT_TRUE(CameraProjectPoint(cam, EntityX(e, 1), EntityY(e, 1), EntityZ(e, 1), px, py));
                EXPECT_NEAR(px, pixel.first, 1e-2f) << size.first << "x" << size.second;
                EXPECT_NEAR(py, pixel.second, 1e-2f) << size.first << "x" << size.second;
            }
        }
    }
}

} // namespace
} // namespace lumivane
