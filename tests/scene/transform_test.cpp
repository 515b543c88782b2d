// The kit's conventions: left-handed frame, yaw-pitch-roll order, stored unwrapped angles, world flags.

#include "platform/scene/entity.h"
#include "platform/scene/world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumivane
{
namespace
{

// Default tolerance for positions and angles. Tests that chain several rotations, or turn a matrix
// back into angles, pass a looser one because float error builds up.
constexpr float eps = 1e-4f;

struct Vec
{
    float x, y, z;
};

// The flag 1 asks for world coordinates. Without it the getters return the values relative to the
// parent, which differ as soon as the parent is moved, turned or scaled.
Vec WorldPos(Entity e)
{
    return {EntityX(e, 1), EntityY(e, 1), EntityZ(e, 1)};
}

void ExpectNear(Vec got, Vec want, float tolerance = eps)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// Pivots are never freed in the tests; clearing the world after each one removes them.
class SceneTransforms : public ::testing::Test
{
protected:
    void TearDown() override { ClearWorld(1, 1, 1); }
};

// One row of the rotation table. Angles are in degrees in the order RotateEntity takes them, and
// `local` serves both as a child's position and as a step for MoveEntity, since both must be
// turned the same way.
struct AxisCase
{
    float pitch, yaw, roll;
    Vec local;
    Vec want;
    const char* why;
};

// A child at `local` under a turned pivot lands where the rotation sends that axis.
constexpr AxisCase axisCases[] = {
    {0, 90, 0, {0, 0, 1}, {-1, 0, 0}, "positive yaw turns +z toward -x"},
    {0, -90, 0, {0, 0, 1}, {1, 0, 0}, "negative yaw turns +z toward +x"},
    {90, 0, 0, {0, 0, 1}, {0, -1, 0}, "positive pitch tilts +z down"},
    {0, 0, 90, {1, 0, 0}, {0, 1, 0}, "positive roll turns +x toward +y"},
    {0, 90, 0, {1, 0, 0}, {0, 0, 1}, "yaw 90 sends +x to +z"},
    {90, 90, 0, {0, 0, 1}, {0, -1, 0}, "pitch after yaw: straight down whatever the yaw"},
    {0, 90, 90, {1, 0, 0}, {0, 1, 0}, "roll is applied first, in the entity's own plane"},
    {45, 90, 0, {0, 0, 1}, {-0.70710678f, -0.70710678f, 0}, "yaw then pitch: R = Ry * Rx"},
};

TEST_F(SceneTransforms, RotationSendsAxesByTheConventionTable)
{
    for (const AxisCase& c : axisCases)
    {
        SCOPED_TRACE(c.why);
        const Entity pivot = CreatePivot();
        RotateEntity(pivot, c.pitch, c.yaw, c.roll);
        // The pivot stays at the origin with its default scale, so the child's world position is
        // exactly its local vector after rotation. In the yaw 90 row, (1, 0, 0) must come out as
        // (0, 0, 1).
        const Entity child = CreatePivot(pivot);
        PositionEntity(child, c.local.x, c.local.y, c.local.z);
        ExpectNear(WorldPos(child), c.want);
        // MoveEntity follows the same axes.
        const Entity mover = CreatePivot();
        // The mover has no parent and starts at the origin, so its position after one step equals
        // the turned step itself and can be held against the same expected vector.
        RotateEntity(mover, c.pitch, c.yaw, c.roll);
        MoveEntity(mover, c.local.x, c.local.y, c.local.z);
        ExpectNear(WorldPos(mover), c.want);
    }
}

TEST_F(SceneTransforms, TurnEntityAddsToStoredAnglesUnwrapped)
{
    const Entity e = CreatePivot();
    // Two turns of 200 add up to a stored 400. The world reading comes from the rotation itself,
    // which cannot tell 400 from 400 - 360 = 40.
    TurnEntity(e, 0, 200, 0);
    TurnEntity(e, 0, 200, 0);
    EXPECT_FLOAT_EQ(EntityYaw(e), 400.0f);
    // The world reading is the canonical angle of the same rotation.
    EXPECT_NEAR(EntityYaw(e, 1), 40.0f, eps);
    // RotateEntity replaces the stored angles, so nothing of the earlier 400 remains, and values
    // beyond a full turn in either direction are kept as given.
    RotateEntity(e, 10, 725, -370);
    EXPECT_FLOAT_EQ(EntityPitch(e), 10.0f);
    EXPECT_FLOAT_EQ(EntityYaw(e), 725.0f);
    EXPECT_FLOAT_EQ(EntityRoll(e), -370.0f);
}

TEST_F(SceneTransforms, MoveEntityFollowsTheTurnedAxesInParentSpace)
{
    const Entity parent = CreatePivot();
    // The offset makes the world result 5 + 2 = 7, so a step that ignored the parent's position or
    // its half turn would land elsewhere.
    PositionEntity(parent, 5, 0, 0);
    RotateEntity(parent, 0, 180, 0);
    const Entity e = CreatePivot(parent);
    TurnEntity(e, 0, 90, 0);
    MoveEntity(e, 0, 0, 2);
    // Local: +z turned by yaw 90 is -x, so the local position is (-2, 0, 0) ...
    EXPECT_NEAR(EntityX(e), -2.0f, eps);
    EXPECT_NEAR(EntityZ(e), 0.0f, eps);
    // ... and the parent's yaw 180 sends that to +x in the world.
    ExpectNear(WorldPos(e), {7, 0, 0});
    // The entity's own scale does not stretch the step.
    const Entity scaled = CreatePivot();
    // If the step were multiplied by the entity's own scale, y would come out as 3 instead of 1.
    ScaleEntity(scaled, 3, 3, 3);
    MoveEntity(scaled, 0, 1, 0);
    EXPECT_NEAR(EntityY(scaled), 1.0f, eps);
}

TEST_F(SceneTransforms, PointEntityAimsPlusZAtTheTarget)
{
    const Entity e = CreatePivot();
    PositionEntity(e, 1, 1, 1);
    const Entity origin = CreatePivot();
    // The direction to the target is (-1, -1, -1). It drops 1 over a horizontal run of sqrt(2), so
    // pitch is atan(1 / sqrt(2)) = 35.2644, positive for down. Yaw 90 faces -x and 180 faces -z,
    // so halfway between them is 135.
    PointEntity(e, origin);
    EXPECT_NEAR(EntityPitch(e), 35.2644f, 1e-3f);
    EXPECT_NEAR(EntityYaw(e), 135.0f, 1e-3f);
    EXPECT_NEAR(EntityRoll(e), 0.0f, eps);
    // One unit forward now heads straight for the target.
    MoveEntity(e, 0, 0, std::sqrt(3.0f));
    // The distance from (1, 1, 1) to the origin is sqrt(3), so a step of that length along the
    // aimed axis must end on the target.
    ExpectNear(WorldPos(e), {0, 0, 0}, 1e-3f);

    // The roll argument is stored as given.
    const Entity rolled = CreatePivot();
    // From z = -5 the target is straight along +z, so pitch and yaw need no turn and the roll can
    // be checked by itself.
    PositionEntity(rolled, 0, 0, -5);
    PointEntity(rolled, origin, 30);
    EXPECT_NEAR(EntityRoll(rolled), 30.0f, eps);
    EXPECT_NEAR(EntityYaw(rolled), 0.0f, eps);
}

TEST_F(SceneTransforms, PointEntityAtItsOwnPositionKeepsTheRotation)
{
    const Entity e = CreatePivot();
    PositionEntity(e, 2, 3, 4);
    // Yaw 400 is chosen because a recomputed rotation would read back as 40. With no direction to
    // aim along, the whole call is dropped, including the roll of 77.
    RotateEntity(e, 10, 400, 5);
    const Entity same = CreatePivot();
    PositionEntity(same, 2, 3, 4);
    PointEntity(e, same, 77);
    EXPECT_FLOAT_EQ(EntityPitch(e), 10.0f);
    EXPECT_FLOAT_EQ(EntityYaw(e), 400.0f);
    EXPECT_FLOAT_EQ(EntityRoll(e), 5.0f);
    PointEntity(e, Entity{}); // a null target changes nothing either
    EXPECT_FLOAT_EQ(EntityYaw(e), 400.0f);
}

TEST_F(SceneTransforms, PointEntityUnderATurnedParentAimsInTheWorld)
{
    // The parent is turned about all three axes, so an aim worked out in world space but stored
    // without converting it into parent space would miss the target.
    const Entity parent = CreatePivot();
    PositionEntity(parent, 3, -2, 1);
    RotateEntity(parent, 20, 70, -15);
    const Entity e = CreatePivot(parent);
    PositionEntity(e, 1, 2, 3);
    const Entity target = CreatePivot();
    PositionEntity(target, -4, 5, 9);
    PointEntity(e, target);
    // The distance is measured in the world, yet it can be used as a step in parent space because
    // this parent has no scale.
    const float d = EntityDistance(e, target);
    MoveEntity(e, 0, 0, d); // parent space move along the stored rotation...
    // ... which in the world runs along the world +z of e: it reaches the target.
    ExpectNear(WorldPos(e), {-4, 5, 9}, 1e-3f);
}

TEST_F(SceneTransforms, ChildFollowsRotatedScaledParent)
{
    const Entity parent = CreatePivot();
    PositionEntity(parent, 10, 0, 0);
    RotateEntity(parent, 0, 90, 0);
    ScaleEntity(parent, 2, 2, 2);
    const Entity child = CreatePivot(parent);
    // Scale comes first, then rotation, then position: (0, 1, 1) doubles to (0, 2, 2), yaw 90
    // sends the z part to x = -2, and adding 10 gives (8, 2, 0). The distance is therefore sqrt(4
    // + 4).
    PositionEntity(child, 0, 1, 1);
    ExpectNear(WorldPos(child), {8, 2, 0});
    EXPECT_NEAR(EntityDistance(parent, child), std::sqrt(8.0f), eps);
    // Local values are read back as stored.
    EXPECT_FLOAT_EQ(EntityY(child), 1.0f);
    EXPECT_FLOAT_EQ(EntityZ(child), 1.0f);
}

TEST_F(SceneTransforms, ReparentingWithGlobalKeepsTheWorldPose)
{
    const Entity e = CreatePivot();
    PositionEntity(e, 1, 2, 3);
    RotateEntity(e, 10, 20, 30);
    // The world pose has to be read before the parent changes, as it is the reference for the
    // checks that follow.
    const Vec pos = WorldPos(e);
    const float pitch = EntityPitch(e, 1);
    const float yaw = EntityYaw(e, 1);
    const float roll = EntityRoll(e, 1);

    const Entity parent = CreatePivot();
    PositionEntity(parent, 5, -1, 2);
    // Turning the new parent about all three axes means that every local angle of the child has to
    // be worked out again to hold its world pose.
    RotateEntity(parent, -30, 45, 15);
    EntityParent(e, parent, 1);
    EXPECT_EQ(GetParent(e), parent);
    ExpectNear(WorldPos(e), pos, 1e-3f);
    EXPECT_NEAR(EntityPitch(e, 1), pitch, 1e-2f);
    EXPECT_NEAR(EntityYaw(e, 1), yaw, 1e-2f);
    EXPECT_NEAR(EntityRoll(e, 1), roll, 1e-2f);
    // The parent moving now carries the child along.
    TranslateEntity(parent, 0, 10, 0);
    // The parent has no parent of its own, so its move is a world move and the child shifts by
    // exactly 10 in y, whatever the rotations are.
    ExpectNear(WorldPos(e), {pos.x, pos.y + 10, pos.z}, 1e-3f);

    // Detaching with global keeps the pose too.
    const Vec before = WorldPos(e);
    EntityParent(e, Entity{}, 1);
    EXPECT_FALSE(GetParent(e));
    ExpectNear(WorldPos(e), before, 1e-3f);
    // With no parent left, local and world space are the same, so the local yaw must now equal the
    // world yaw recorded at the start.
    EXPECT_NEAR(EntityYaw(e), yaw, 1e-2f);
}

TEST_F(SceneTransforms, ReparentingWithoutGlobalKeepsTheLocalPose)
{
    const Entity parent = CreatePivot();
    PositionEntity(parent, 0, 0, 10);
    RotateEntity(parent, 0, 90, 0);
    const Entity e = CreatePivot();
    // The local position (0, 0, 1) survives the new parent unchanged, so the world position jumps:
    // yaw 90 sends +z to -x, which added to (0, 0, 10) gives (-1, 0, 10). Yaw 400 shows that the
    // stored angle is not normalised on the way.
    PositionEntity(e, 0, 0, 1);
    RotateEntity(e, 0, 400, 0);
    EntityParent(e, parent, 0);
    EXPECT_FLOAT_EQ(EntityZ(e), 1.0f);
    EXPECT_FLOAT_EQ(EntityYaw(e), 400.0f);
    ExpectNear(WorldPos(e), {-1, 0, 10});
}

TEST_F(SceneTransforms, ParentingIntoOwnSubtreeIsRefused)
{
    const Entity a = CreatePivot();
    const Entity b = CreatePivot(a);
    const Entity c = CreatePivot(b);
    // The chain is a, b, c from the top. Hanging a under c, or under itself, would close a loop
    // with no root, so both calls must leave the parents and child lists as they were.
    EntityParent(a, c, 1);
    EntityParent(a, a, 1);
    EXPECT_FALSE(GetParent(a));
    EXPECT_EQ(GetParent(c), b);
    EXPECT_EQ(CountChildren(a), 1);
    // Children are numbered from 1, and a number past the last child gives an empty entity.
    EXPECT_EQ(GetChild(a, 1), b);
    EXPECT_FALSE(GetChild(a, 2));
}

TEST_F(SceneTransforms, WorldFlagSettersConvertIntoParentSpace)
{
    const Entity parent = CreatePivot();
    PositionEntity(parent, 4, 5, 6);
    RotateEntity(parent, 0, 90, 0);
    // Scale 2 together with yaw 90 makes a missed conversion visible in both length and direction.
    ScaleEntity(parent, 2, 2, 2);
    const Entity e = CreatePivot(parent);

    PositionEntity(e, 1, 2, 3, 1);
    ExpectNear(WorldPos(e), {1, 2, 3}, 1e-3f);

    // The step of 1 has to be divided by the parent's scale and turned back by its yaw before it
    // is stored, so that world x goes from 1 to 2.
    TranslateEntity(e, 1, 0, 0, 1); // world x
    ExpectNear(WorldPos(e), {2, 2, 3}, 1e-3f);
    TranslateEntity(e, 0, 0, 1, 0); // parent z: world -x, twice as long
    ExpectNear(WorldPos(e), {0, 2, 3}, 1e-3f);

    // The stored local yaw is the wanted world yaw less the parent's: 30 - 90 = -60.
    RotateEntity(e, 0, 30, 0, 1);
    EXPECT_NEAR(EntityYaw(e, 1), 30.0f, 1e-3f);
    EXPECT_NEAR(EntityYaw(e), -60.0f, 1e-3f);

    // A world turn adds to the world yaw, 30 + 15 = 45.
    TurnEntity(e, 0, 15, 0, 1);
    EXPECT_NEAR(EntityYaw(e, 1), 45.0f, 1e-3f);

    // A world scale of 6 under a parent scaled by 2 is stored as 6 / 2 = 3.
    ScaleEntity(e, 6, 6, 6, 1);
    EXPECT_NEAR(EntityScaleX(e), 3.0f, eps);
    EXPECT_NEAR(EntityScaleX(e, 1), 6.0f, eps);
}

TEST_F(SceneTransforms, RootRotationWithGlobalIsStoredAsGiven)
{
    const Entity e = CreatePivot();
    // Without a parent there is nothing to convert, so the angle must skip the matrix round trip,
    // which would turn 540 into 180.
    RotateEntity(e, 0, 540, 0, 1);
    EXPECT_FLOAT_EQ(EntityYaw(e), 540.0f);
    PositionEntity(e, 1, 2, 3, 1);
    EXPECT_FLOAT_EQ(EntityX(e), 1.0f);
}

} // namespace
} // namespace lumivane
