/*
 * Checks the shape tables and the turn that TurnAnchorForShape gives an anchor entity for one
 * frame. Expected angles sit in row tables; the tests put the anchor at known angles, make the
 * call and read its local angles back. Shapes 17 and 18 take their rate from the global camCount
 * instead of the count argument, so it has to be set before the call. That global and the shape
 * tables outlive a test, so whatever a test changes in them is put back.
 */
#include "engine/camera.h"
#include "engine/shapes.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>

namespace lumivane
{
namespace
{

constexpr float tolerance = 1e-4f;

class AnchorSpin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseNullBackend(1920, 1080);
        InitShapeModule();
        // Tests overwrite camCount, so its value is kept here for TearDown, which runs even when a
        // test stops at a failed assertion.
        savedCamCount = camCount;
        anchor = CreatePivot();
    }
    void TearDown() override
    {
        camCount = savedCamCount;
        ClearWorld(1, 1, 1);
    }
    Entity anchor;
    int32_t savedCamCount = 0;
};

TEST(ShapeTables, HoldTheNamesCountsAndTrackFlags)
{
    InitShapeModule();
    EXPECT_EQ(shapeNames[0], "Unused");
    EXPECT_EQ(shapeNames[3], "Sprial - Vertical");
    EXPECT_EQ(shapeNames[13], std::string("Corner Cube -") + '\x10' + " Front");
    EXPECT_EQ(shapeNames[15], std::string("Corner Cube -") + '\x10' + " Back");
    // The character 0x10 counts as one: 13 + 1 + 6 = 20 for the front name and 13 + 1 + 5 = 19 for
    // the back name.
    EXPECT_EQ(shapeNames[13].size(), 20u);
    EXPECT_EQ(shapeNames[15].size(), 19u);
    EXPECT_EQ(shapeNames[18], "Inside Cube");

    EXPECT_EQ(minPictures[4], 40);
    EXPECT_EQ(minPictures[5], 3);
    EXPECT_EQ(maxPictures[14], 150);
    EXPECT_EQ(maxPictures[16], 149);
    EXPECT_EQ(maxPictures[18], 149);

    // Indices outside this set must hold 0, so a shape that gains a track has to be added here
    // too.
    const std::set<int> tracks = {0, 9, 10, 11, 12, 16};
    for (int shape = 0; shape < shapeTableSize; ++shape)
        EXPECT_EQ(trackShape[shape], tracks.count(shape) != 0 ? 1 : 0) << "shape " << shape;
}

TEST(ShapeTables, InitialisingAgainKeepsLoweredLimits)
{
    InitShapeModule();
    const int32_t saved = maxPictures[1];
    maxPictures[1] = 12; // the home window lowers entries to its texture budget
    InitShapeModule();
    EXPECT_EQ(maxPictures[1], 12);
    // The table is global, so the lowered limit would otherwise reach the tests that run later.
    maxPictures[1] = saved;
}

// One row gives the inputs of a call and the local angles expected after it. Starting from zero,
// the angle read back is the rate itself, as in 0.5 pi / 40 = 0.03927 for shape 1. For shape 17
// the two rows differ by a divisor of 2: 0.625 / 2 = 0.3125 with 8 pictures.
struct RateCase
{
    int32_t shape;
    int32_t count;
    int32_t cameraCount;
    float pitch; // the turn after one delta unit from rest
    float yaw;
    const char* why;
};
const RateCase rateCases[] = {
    {1, 40, 1, 0.0f, 0.0392699f, "circle: 0.5 pi / n"},
    {1, 0, 1, 0.0f, 1.5707963f, "a count of 0 counts as 1"},
    {1, -5, 1, 0.0f, 1.5707963f, "a negative count counts as 1"},
    {2, 40, 1, 0.0f, 0.0785398f, "vertical tube: fixed 0.25 pi / 10"},
    {3, 9, 1, 0.0f, 0.0785398f, "vertical spiral: same as the tube"},
    {4, 16, 1, 0.0f, 0.125f, "flats: 0.25 / fourth root of n"},
    {5, 10, 1, 0.0f, 0.0785398f, "close circle: 0.25 pi / n"},
    {6, 40, 1, -0.0785398f, 0.0f, "horizontal tube turns about its own axis: pitch"},
    {7, 40, 1, -0.0785398f, 0.0f, "horizontal spiral: pitch"},
    {8, 36, 1, 0.0f, 1.0f / 6.0f, "wall: 1 / sqrt(n)"},
    {14, 50, 1, 0.0f, 0.125f, "rotating cube: 1.25 / ceil(sqrt(2n))"},
    {17, 100, 8, 0.0f, 0.3125f, "crossed walls read camCount, not count"},
    {18, 100, 36, 0.0f, 1.0f / 6.0f, "inside cube reads camCount"},
    {17, 100, 1, 0.0f, 0.625f, "crossed walls with one picture: divisor raised to 1, finite"},
    {18, 100, 5, 0.0f, 0.5f, "inside cube with under six pictures: divisor raised to 1, finite"},
    {9, 100, 1, 0.0f, 0.0f, "a track shape has no spin"},
};

TEST_F(AnchorSpin, TurnsEachShapeAtItsRate)
{
    for (const RateCase& c : rateCases)
    {
        SCOPED_TRACE(c.why);
        // Each row starts from rest, otherwise the turn of the row before would add to this one.
        RotateEntity(anchor, 0.0f, 0.0f, 0.0f, 0);
        camCount = c.cameraCount;
        EXPECT_EQ(TurnAnchorForShape(1.0f, c.shape, anchor, c.count), 0);
        EXPECT_NEAR(EntityPitch(anchor, 0), c.pitch, tolerance);
        EXPECT_NEAR(EntityYaw(anchor, 0), c.yaw, tolerance);
        EXPECT_NEAR(EntityRoll(anchor, 0), 0.0f, tolerance);
    }
}

TEST_F(AnchorSpin, RateScalesWithDelta)
{
    // Shape 8 with 36 pictures turns 1 / 6 per delta unit, so 2.5 units give about 0.4167.
    TurnAnchorForShape(2.5f, 8, anchor, 36);
    EXPECT_NEAR(EntityYaw(anchor, 0), 2.5f / 6.0f, tolerance);
}

// The expected angles are the start angles 10, 20 and 30 times 1 - 0.05 * delta, with the factor
// held at 0. Delta 2 leaves 90 %, while delta 64 would give a factor of -2.2 and throw the anchor
// to the other side without that limit.
struct EaseCase
{
    int32_t shape;
    float delta;
    float pitch, yaw, roll;
    const char* why;
};
const EaseCase easeCases[] = {
    {0, 1.0f, 9.5f, 19.0f, 28.5f, "shape 0 closes 5 % per delta unit"},
    {50, 1.0f, 9.5f, 19.0f, 28.5f, "an unknown number eases like shape 0"},
    {0, 2.0f, 9.0f, 18.0f, 27.0f, "two delta units close 10 %"},
    {-3, 20.0f, 0.0f, 0.0f, 0.0f, "at delta 20 the ease reaches rest exactly"},
    {0, 64.0f, 0.0f, 0.0f, 0.0f, "a long frame at high show speed stops at rest, never swings past it"},
};

TEST_F(AnchorSpin, ShapesWithoutSpinEaseToRest)
{
    for (const EaseCase& c : easeCases)
    {
        SCOPED_TRACE(c.why);
        RotateEntity(anchor, 10.0f, 20.0f, 30.0f, 0);
        TurnAnchorForShape(c.delta, c.shape, anchor, 10);
        EXPECT_NEAR(EntityPitch(anchor, 0), c.pitch, tolerance);
        EXPECT_NEAR(EntityYaw(anchor, 0), c.yaw, tolerance);
        EXPECT_NEAR(EntityRoll(anchor, 0), c.roll, tolerance);
    }
}

// A spin drives one axis while the other two still close 5 % per delta unit: yaw spins for shape
// 1, pitch for shape 6. The spinning axis starts at 0 and is left unchecked, since the rate table
// covers it.
TEST_F(AnchorSpin, SpinningShapesEaseTheOtherAxes)
{
    RotateEntity(anchor, 10.0f, 0.0f, 30.0f, 0);
    TurnAnchorForShape(1.0f, 1, anchor, 40);
    EXPECT_NEAR(EntityPitch(anchor, 0), 9.5f, tolerance);
    EXPECT_NEAR(EntityRoll(anchor, 0), 28.5f, tolerance);

    RotateEntity(anchor, 0.0f, 20.0f, 30.0f, 0);
    TurnAnchorForShape(1.0f, 6, anchor, 40);
    EXPECT_NEAR(EntityYaw(anchor, 0), 19.0f, tolerance);
    EXPECT_NEAR(EntityRoll(anchor, 0), 28.5f, tolerance);
}

TEST_F(AnchorSpin, LeavingShapeWrapsWithoutTurning)
{
    // 190 - 360 = -170 and -200 + 360 = 160. Delta 5 would close a quarter of each angle if this
    // shape eased, so the unchanged size shows that it only wraps.
    RotateEntity(anchor, 0.0f, 190.0f, -200.0f, 0);
    TurnAnchorForShape(5.0f, leavingShapeNumber, anchor, 10);
    EXPECT_NEAR(EntityPitch(anchor, 0), 0.0f, tolerance);
    EXPECT_NEAR(EntityYaw(anchor, 0), -170.0f, tolerance);
    EXPECT_NEAR(EntityRoll(anchor, 0), 160.0f, tolerance);
}

TEST_F(AnchorSpin, WrapAtHalfTurnKeepsChildrenInPlace)
{
    const Entity child = CreatePivot(anchor);
    PositionEntity(child, 0.0f, 1.0f, -5.0f, 0);
    RotateEntity(anchor, 0.0f, 179.99f, 0.0f, 0);
    // Where the child will stand after the unwrapped turn.
    TurnEntity(anchor, 0.0f, static_cast<float>(0.5 / (40.0 / std::numbers::pi)), 0.0f, 0);
    const float x = EntityX(child, 1);
    const float y = EntityY(child, 1);
    const float z = EntityZ(child, 1);
    // Back to the start yaw, so that the call below makes the same turn from the same place:
    // 179.99 + 0.03927 = 180.02927, which wraps to -179.97073. The child's world position must not
    // notice the jump of 360 degrees.
    RotateEntity(anchor, 0.0f, 179.99f, 0.0f, 0);

    TurnAnchorForShape(1.0f, 1, anchor, 40);
    EXPECT_NEAR(EntityYaw(anchor, 0), -179.9707f, tolerance);
    EXPECT_NEAR(EntityX(child, 1), x, 1e-5f);
    EXPECT_NEAR(EntityY(child, 1), y, 1e-5f);
    EXPECT_NEAR(EntityZ(child, 1), z, 1e-5f);
}

TEST_F(AnchorSpin, StaysFiniteOverManyFrames)
{
    // With camCount and the count argument both 0, the divisors are at their lowest. At delta 32
    // shape 1 turns about 50 degrees a frame, some 25000 over the loop, so the half-open range
    // below holds only if the yaw is wrapped along the way.
    camCount = 0; // before any shape started
    for (int shape : {1, 4, 8, 14, 17, 18})
    {
        SCOPED_TRACE(shape);
        RotateEntity(anchor, 0.0f, 0.0f, 0.0f, 0);
        for (int frame = 0; frame < 500; ++frame)
            TurnAnchorForShape(32.0f, shape, anchor, 0);
        EXPECT_TRUE(std::isfinite(EntityYaw(anchor, 0)));
        EXPECT_GE(EntityYaw(anchor, 0), -180.0f);
        EXPECT_LT(EntityYaw(anchor, 0), 180.0f);
    }
}

TEST_F(AnchorSpin, DeadAnchorIsHarmless)
{
    // Two kinds of dead handle are tried: one whose entity has been freed and one that was
    // default-constructed.
    const Entity dead = CreatePivot();
    FreeEntity(dead);
    EXPECT_EQ(TurnAnchorForShape(1.0f, 1, dead, 40), 0);
    EXPECT_EQ(TurnAnchorForShape(1.0f, 1, Entity{}, 40), 0);
}

} // namespace
} // namespace lumivane
